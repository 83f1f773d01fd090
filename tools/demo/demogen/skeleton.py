"""Skeletons in the JSON skeleton export format, with a text atlas and its page.

Every skeleton is a simple figure: a shadow on the root, a body on a bone that points up,
and for characters a head bone carrying the head and, optionally, a face slot whose
placeholder the scenes replace by the child's face photo. Animations move these bones
(rotate, translate, scale timelines), show a spark through a slot attachment timeline and
fire integer "face" events where a face slot exists.
"""

import hashlib
import json

from PIL import Image

from . import draw, sheets

FACE_TEXTURE = 128  # pixel size of the default face pictures; the placeholder matches it

MOTION_WORDS = (
    (("walk", "run", "move", "drag", "go"), "bob"),
    (("jump", "happy", "yaho", "joy", "ok", "hop"), "hop"),
    (("cry", "sad", "no", "angry", "fall", "shake"), "shake"),
    (("spin", "turn", "roll"), "spin"),
    (("stand", "idle", "first", "wait", "stay"), "breathe"),
)
NUMBERED = {"1": "breathe", "2": "hop", "3": "shake", "4": "spin", "5": "nod", "6": "bob"}
FACE_EVENT = {"hop": 1, "shake": 2, "nod": 3, "spin": 4}


def motion_for(name, kind):
    base = name[:-2] if name.endswith("_2") else name
    low = base.lower()
    if low in NUMBERED:
        m = NUMBERED[low]
    else:
        m = next((mo for words, mo in MOTION_WORDS if any(w in low for w in words)), None)
        if m is None:
            m = ("nod", "hop", "bob", "shake")[hashlib.sha1(low.encode()).digest()[0] % 4]
    if kind == "vehicle" and m == "breathe":
        m = "bounce"
    return m


def _r(v):
    return round(float(v), 3)


def _timelines(motion, t, h, has_head):
    """Bone timelines for one motion of duration t on a figure h units high."""
    k = lambda f: _r(t * f)
    bones = {}
    if motion == "breathe":
        bones["body"] = {"scale": [{"time": 0, "x": 1, "y": 1}, {"time": k(0.5), "x": 1.06, "y": 0.97}, {"time": k(1), "x": 1, "y": 1}]}
        if has_head:
            bones["head"] = {"rotate": [{"time": 0, "angle": 0}, {"time": k(0.25), "angle": 6}, {"time": k(0.75), "angle": -6}, {"time": k(1), "angle": 0}]}
    elif motion == "bounce":
        bones["body"] = {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": k(0.25), "x": 0, "y": _r(h * 0.05)}, {"time": k(0.5), "x": 0, "y": 0},
                                       {"time": k(0.75), "x": 0, "y": _r(h * 0.05)}, {"time": k(1), "x": 0, "y": 0}],
                         "rotate": [{"time": 0, "angle": 0}, {"time": k(0.5), "angle": 2}, {"time": k(1), "angle": 0}]}
    elif motion == "bob":
        bones["body"] = {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": k(0.25), "x": 0, "y": _r(h * 0.06)}, {"time": k(0.5), "x": 0, "y": 0},
                                       {"time": k(0.75), "x": 0, "y": _r(h * 0.06)}, {"time": k(1), "x": 0, "y": 0}],
                         "rotate": [{"time": 0, "angle": 0}, {"time": k(0.25), "angle": 5}, {"time": k(0.5), "angle": 0}, {"time": k(0.75), "angle": -5}, {"time": k(1), "angle": 0}]}
    elif motion == "hop":
        bones["body"] = {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": k(0.15), "x": 0, "y": 0}, {"time": k(0.5), "x": 0, "y": _r(h * 0.3)},
                                       {"time": k(0.85), "x": 0, "y": 0}, {"time": k(1), "x": 0, "y": 0}],
                         "scale": [{"time": 0, "x": 1, "y": 1}, {"time": k(0.15), "x": 0.88, "y": 1.08}, {"time": k(0.5), "x": 1.06, "y": 0.96},
                                   {"time": k(0.85), "x": 0.9, "y": 1.06}, {"time": k(1), "x": 1, "y": 1}]}
        if has_head:
            bones["head"] = {"rotate": [{"time": 0, "angle": 0}, {"time": k(0.5), "angle": 12}, {"time": k(1), "angle": 0}]}
    elif motion == "shake":
        bones["body"] = {"rotate": [{"time": k(i / 6), "angle": a} for i, a in enumerate((0, 9, -9, 9, -9, 5, 0))]}
        if has_head:
            bones["head"] = {"rotate": [{"time": 0, "angle": 0}, {"time": k(0.3), "angle": -14}, {"time": k(0.7), "angle": -14}, {"time": k(1), "angle": 0}]}
    elif motion == "spin":
        bones["body"] = {"rotate": [{"time": k(i / 4), "angle": -90 * i} for i in range(5)],
                         "translate": [{"time": 0, "x": 0, "y": 0}, {"time": k(0.5), "x": 0, "y": _r(h * 0.15)}, {"time": k(1), "x": 0, "y": 0}]}
    elif motion == "nod":
        target = "head" if has_head else "body"
        bones[target] = {"rotate": [{"time": 0, "angle": 0}, {"time": k(0.25), "angle": 15}, {"time": k(0.5), "angle": -5},
                                    {"time": k(0.75), "angle": 15}, {"time": k(1), "angle": 0}]}
    else:
        raise ValueError(f"unknown motion {motion!r}")
    return bones


def _animation_specs(spec, kind):
    anims = spec.get("animations", ["1"])
    if isinstance(anims, list):
        anims = {a: {} for a in anims}
    out = {}
    for name, a in anims.items():
        a = dict(a or {})
        a.setdefault("motion", motion_for(name, kind))
        a.setdefault("duration", 0.8 if a["motion"] == "hop" else 1.0)
        out[name] = a
    return out


def build_skeleton(spec):
    """spec: path (stem), kind, size [w, h], color, animations, face_slot, expression, label, offset.

    Returns {stem.json, stem.atlas, stem.png: bytes}.
    """
    stem = spec["path"]
    base = stem.rsplit("/", 1)[-1]
    kind = spec.get("kind", "character")
    w, h = (float(v) for v in spec.get("size", [160, 220]))
    color = draw.parse_color(spec.get("color"), base)
    label = spec.get("label", base)
    face_slot = spec.get("face_slot")
    has_head = kind == "character"
    if face_slot and not has_head:
        raise ValueError(f"{stem}: a face slot needs kind 'character'")

    # Geometry in skeleton units, y up, root at the feet.
    sw, sh = w * 0.8, max(8.0, h * 0.1)
    base_y = h * 0.04
    if has_head:
        bw, bh = w * 0.72, h * 0.56
        body_cy = h * 0.31
        hd = min(w * 0.68, h * 0.42)
        head_cy = h - hd / 2
    else:
        bw, bh = w, h * 0.94
        body_cy = base_y + bh / 2
        hd, head_cy = 0, 0

    regions = {"shadow": ({"shape": "shadow", "size": [int(sw), int(sh)]}, None)}
    if kind == "vehicle":
        regions["body"] = ({"shape": "vehicle", "size": [int(bw), int(bh)], "color": list(color), "label": label,
                            "variant": spec.get("variant")}, None)
    elif kind == "prop":
        regions["body"] = ({"shape": spec.get("shape", "card"), "size": [int(bw), int(bh)], "color": list(color), "label": label}, None)
    else:
        regions["body"] = ({"shape": "circle", "size": [int(bw), int(bh)], "color": list(color), "label": label}, None)
        # Without a face slot the head carries its own simple face.
        head = {"shape": "circle", "label": ""} if face_slot else {"shape": "face", "show_label": False, "expression": spec.get("expression", "basic")}
        regions["head"] = (dict(head, size=[int(hd), int(hd)], color=list(draw.shade(color, 1.4))), None)
        if face_slot:
            regions[face_slot] = ({"shape": "face", "size": [FACE_TEXTURE, FACE_TEXTURE], "expression": spec.get("expression", "basic"),
                                   "show_label": False}, None)
    regions["spark"] = ({"shape": "star", "size": [int(max(24, w * 0.25))] * 2, "color": [255, 220, 40], "label": ""}, None)

    # The face photo is drawn at the bone origin, moved up by its region offset
    # (int(F * (1 - s)) * s for a placeholder scale s < 1); the head bone sits that far
    # below the head's centre so that the photo lands on the head.
    face_scale = round(hd * 0.8 / FACE_TEXTURE, 4) if face_slot else 1.0
    shift = int(FACE_TEXTURE * (1 - face_scale)) * face_scale if face_slot and face_scale < 1 else (
        int(FACE_TEXTURE * 0.5) * face_scale if face_slot else 0)
    head_bone_y = head_cy - shift

    # "offset" [x, y] moves the whole figure away from the node's position, for skeletons
    # that a scene places at one point (often the origin) while their figure belongs over a
    # touch region elsewhere.
    root = {"name": "root"}
    ox, oy = (float(v) for v in spec.get("offset", [0, 0]))
    if ox or oy:
        root.update(x=_r(ox), y=_r(oy))
    bones = [root,
             {"name": "body", "parent": "root", "y": _r(base_y), "rotation": 90, "length": _r(h * 0.5)}]
    if has_head:
        bones.append({"name": "head", "parent": "body", "x": _r(head_bone_y - base_y), "length": _r(hd / 2)})
    top_bone = "head" if has_head else "body"
    top_y = (h - head_bone_y) if has_head else (h - base_y)

    slots = [{"name": "shadow", "bone": "root", "color": "ffffffff", "attachment": "shadow"},
             {"name": "body", "bone": "body", "attachment": "body"}]
    skin = {"shadow": {"shadow": {"x": 0, "y": _r(sh * 0.2), "width": _r(sw), "height": _r(sh)}},
            "body": {"body": {"x": _r(body_cy - base_y), "y": 0, "rotation": -90, "width": _r(bw), "height": _r(bh)}}}
    if has_head:
        slots.append({"name": "head", "bone": "head", "attachment": "head"})
        skin["head"] = {"head": {"x": _r(shift), "y": 0, "rotation": -90, "width": _r(hd), "height": _r(hd)}}
        if face_slot:
            slots.append({"name": face_slot, "bone": "head", "attachment": face_slot})
            skin[face_slot] = {face_slot: {"x": _r(shift), "y": 0, "rotation": -90, "scaleX": face_scale, "scaleY": face_scale,
                                           "width": FACE_TEXTURE, "height": FACE_TEXTURE}}
    spark_d = regions["spark"][0]["size"][0]
    slots.append({"name": "spark", "bone": top_bone})
    skin["spark"] = {"spark": {"x": _r(top_y + spark_d * 0.3), "y": _r(w * 0.3), "rotation": -90, "width": spark_d, "height": spark_d}}

    animations = {}
    uses_events = False
    for name, a in _animation_specs(spec, kind).items():
        t, motion = float(a["duration"]), a["motion"]
        anim = {"bones": _timelines(motion, t, h, has_head)}
        if motion in ("hop", "spin"):
            anim["slots"] = {"spark": {"attachment": [{"time": 0, "name": None}, {"time": _r(t * 0.3), "name": "spark"},
                                                      {"time": _r(t * 0.8), "name": None}]}}
        events = a.get("events")
        if events is None and face_slot and motion in FACE_EVENT:
            events = [{"time": _r(t * 0.1), "int": FACE_EVENT[motion]}, {"time": _r(t * 0.9), "int": 0}]
        if events:
            uses_events = True
            anim["events"] = [{"time": _r(e["time"]), "name": e.get("name", "face"), "int": int(e.get("int", 0))} for e in events]
        animations[name] = anim

    skeleton = {
        "skeleton": {"hash": hashlib.sha1(stem.encode()).hexdigest()[:12], "width": _r(w), "height": _r(h), "images": "./"},
        "bones": bones,
        "slots": slots,
        "skins": {"default": skin},
    }
    if uses_events:
        skeleton["events"] = {"face": {"int": 0}}
    skeleton["animations"] = animations

    # Atlas page.
    names = list(regions)
    images = [draw.render(regions[n][0], n) for n in names]
    pos, size = sheets.pack([im.size for im in images], max_width=1024)
    page = Image.new("RGBA", size, (0, 0, 0, 0))
    for im, p in zip(images, pos):
        page.paste(im, p)
    atlas = ["", base + ".png", "size: %d,%d" % size, "format: RGBA8888", "filter: Linear,Linear", "repeat: none"]
    for n, p, im in zip(names, pos, images):
        atlas += [n, "  rotate: false", "  xy: %d, %d" % p, "  size: %d, %d" % im.size, "  orig: %d, %d" % im.size,
                  "  offset: 0, 0", "  index: -1"]
    return {
        stem + ".json": (json.dumps(skeleton, indent=1) + "\n").encode(),
        stem + ".atlas": ("\n".join(atlas) + "\n").encode(),
        stem + ".png": draw.encode(page, stem + ".png"),
    }
