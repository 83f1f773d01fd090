"""Turns a story entry (its pages and a few hints) into the files the story scenes read.

Everything a page names is derived from the page data itself: the background and prop
pictures, one skeleton per character with every animation the page asks of it, the tap,
drag, run and ambient sounds, the narration (the page's text spoken), the music, the
thumbnail sheet, the title files and the hero skeleton.
"""

import hashlib

BACK_SIZES = {1: [1280, 614], 2: [1280, 614], 3: [1400, 614], 4: [1024, 800], 5: [1024, 800], 6: [1200, 700], 7: [1024, 800]}
PLAY_MODE_EXTRA = {4: "3", 5: "1"}
DEFAULT_MUSIC = [["C5", "E5", "G5", "E5", "F5", "A5", "G5", "-"], ["A4", "C5", "E5", "C5", "D5", "F5", "E5", "-"],
                 ["G4", "B4", "D5", "B4", "C5", "E5", "D5", "-"]]


def _hash_int(s, mod):
    return int.from_bytes(hashlib.sha1(s.encode("utf-8")).digest()[:4], "big") % mod


def _chirp(stem):
    lo = 300 + _hash_int(stem, 500)
    return {"tone": {"wave": "triangle", "freq": [lo, lo * 1.8], "dur": 0.35 + _hash_int(stem + "d", 30) / 100}}


def _ambient(stem):
    low = stem.lower()
    if "rain" in low:
        return {"noise": {"color": "pink", "dur": 3, "lowpass": 3000}, "vol": 0.4}
    if "wind" in low or "snow" in low:
        return {"noise": {"color": "brown", "dur": 3}, "vol": 0.5}
    return {"noise": {"color": "pink", "dur": 2.5, "lowpass": 1200}, "vol": 0.35}


class _Chars:
    def __init__(self):
        self.anims = {}

    def add(self, name, anim):
        if name is None:
            return
        s = self.anims.setdefault(name, [])
        if anim and anim not in s:
            s.append(anim)


def _numbered(obj):
    out = []
    if not isinstance(obj, dict):
        return out
    for i in range(100):
        if str(i) not in obj:
            break
        out.append(obj[str(i)])
    return out


def expand_story(story):
    """Returns {section: [entries]} for one story entry."""
    d = story["dir"].rstrip("/")
    lang = story.get("_lang", "ko")
    pages = story.get("pages", [])
    sizes = story.get("sizes", {})
    faces = set(story.get("faces", []))
    sk_over = story.get("skeletons", {})
    snd_over = story.get("sounds", {})
    out = {"pictures": [], "sheets": [], "skeletons": [], "sounds": [], "json": [], "texts": []}
    pics, sounds, musics = {}, {}, set()
    chars = _Chars()

    def picture(name, default, shape):
        pics.setdefault(name, {"path": f"{d}/{name}", "size": sizes.get(name, default), "shape": shape})

    def sound(stem, default):
        if stem:
            sounds.setdefault(stem, dict(default(stem), **snd_over.get(stem, {})))

    for n, page in enumerate(pages, start=1):
        page = dict(page)
        page.setdefault("total", len(pages))
        page.setdefault("music", 1)
        page.setdefault("weather", 0)
        page.setdefault("backVar", 0)
        out["json"].append({"path": f"{d}/story{n}_data.json", "data": page})
        musics.add(int(page["music"]))
        bv = int(page["backVar"])
        picture(page["back"], BACK_SIZES.get(bv, [1024, 614]), "backdrop")
        for key in ("effect", "effectOnce"):
            sound(page.get(key), _ambient)

        char_list = []
        ch = page.get("char", {})
        if isinstance(ch, dict) and "show" in ch:
            chars.add(ch["show"]["name"], "1")
        for c in _numbered(ch):
            char_list.append(c["name"])
            for key in ("first", "second", "runAfter", "a_runAfter"):
                chars.add(c["name"], c.get(key))
            for key in ("secondVar", "runVar", "a_runVar"):
                chars.add(c["name"], PLAY_MODE_EXTRA.get(c.get(key)))
            if c.get("effect", c["name"]) != "":
                sound(c.get("effect", c["name"]), _chirp)
            sound(c.get("runEffect"), _chirp)
        by_pos = lambda i: char_list[i] if 0 <= i < len(char_list) else None

        def drag_targets(drag, holder):
            if drag.get("effect"):
                sound(drag["effect"], _chirp)
            if holder and drag.get("dragAction"):
                chars.add(holder, drag["dragAction"])
            for num in drag.get("charData", []):
                target = by_pos(int(num) - 1)
                if int(drag.get("special", -1)) == 0:
                    chars.add(target, drag.get("action"))
                    chars.add(target, PLAY_MODE_EXTRA.get(drag.get("actionVar")))
                elif int(drag.get("special", -1)) == 1 and target:
                    dark_chars.add(target)

        dark_chars = set()
        for c in _numbered(ch):
            if isinstance(c.get("drag"), dict):
                drag_targets(c["drag"], c["name"])
            t = c.get("a_target", [])
            for i in range(0, len(t) - 2, 4):
                chars.add(by_pos(int(t[i]) - 1), t[i + 1])
                chars.add(by_pos(int(t[i]) - 1), PLAY_MODE_EXTRA.get(t[i + 2]))
            t = c.get("a_targetMove", [])
            for i in range(0, len(t) - 3, 12):
                chars.add(by_pos(int(t[i]) - 1), t[i + 1])
                chars.add(by_pos(int(t[i]) - 1), PLAY_MODE_EXTRA.get(t[i + 2]))
                picture(str(t[i + 3]) + ".png", [60, 60], "item")
        for s in _numbered(page.get("sprite", {})):
            picture(s["name"], [120, 120], "card")
            if isinstance(s.get("drag"), dict):
                drag_targets(s["drag"], None)
        for t in _numbered(page.get("touch", {})):
            chars.add(by_pos(int(t.get("index", -1))), t.get("action"))
            chars.add(by_pos(int(t.get("index", -1))), PLAY_MODE_EXTRA.get(t.get("actionVar")))
        # The dark toggle plays "<first>_2" and "<second>_2" and their sound "<effect>_2".
        for c in _numbered(ch):
            if c["name"] in dark_chars:
                for key in ("first", "second"):
                    if c.get(key):
                        chars.add(c["name"], c[key] + "_2")
                eff = c.get("effect", c["name"])
                if eff:
                    sound(eff + "_2", _chirp)

        text = page.get("text1") or story.get("title", d)
        out["sounds"].append({"path": f"{d}/narr_{n}.mp3", "say": text, "voice": story.get("voice", lang)})

    for name, anims in chars.anims.items():
        spec = {"path": f"{d}/{name}", "kind": "character", "animations": anims or ["1"], "size": [170, 230]}
        if name in faces:
            spec["face_slot"] = "face0_0"
        spec.update(sk_over.get(name, {}))
        if isinstance(spec["animations"], list):
            spec["animations"] = list(dict.fromkeys(list(spec["animations"]) + anims))
        out["skeletons"].append(spec)
    out["pictures"].extend(pics.values())
    for stem, spec in sounds.items():
        out["sounds"].append(dict(spec, path=f"{d}/{stem}.mp3"))
    for m in sorted(musics):
        spec = story.get("music", {}).get(str(m)) or {"notes": DEFAULT_MUSIC[(m - 1) % len(DEFAULT_MUSIC)], "note": 0.3, "wave": "pluck"}
        out["sounds"].append(dict(spec, path=f"{d}/music_{m}.mp3"))

    title = story.get("title", d)
    out["sounds"].append({"path": f"{d}/title.mp3", "say": title, "voice": story.get("voice", lang)})
    out["pictures"].append({"path": f"{d}/main_title.png", "size": [620, 150], "shape": "panel", "text": title, "label": "main_title.png"})
    out["pictures"].append({"path": f"{d}/main_icon.png", "size": [230, 230], "shape": "card", "text": d, "label": "main_icon.png"})
    out["sheets"].append({"path": f"{d}/story_thumb", "frames": [
        {"name": f"sum_p{n}.png", "size": [120, 72], "shape": "card", "text": str(n)} for n in range(1, len(pages) + 1)]})
    hero = story.get("hero", {})
    if hero is not False:
        spec = {"path": f"{d}/char_0", "kind": "character", "size": [130, 190], "animations": ["stand"], "face_slot": "face0"}
        spec.update(hero or {})
        out["skeletons"].append(spec)
    if story.get("texts"):
        out["texts"].append({"path": f"{d}/strings_story.xml", "entries": story["texts"]})
    return out
