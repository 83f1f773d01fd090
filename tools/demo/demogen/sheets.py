"""Sprite sheets: frames packed onto one texture, listed in a property-list file."""

import plistlib

from PIL import Image

from . import draw

PAD = 2


def pack(sizes, max_width=2048):
    """Shelf packing, tallest first. Returns (positions in input order, (width, height))."""
    order = sorted(range(len(sizes)), key=lambda i: (-sizes[i][1], -sizes[i][0], i))
    area = sum((w + PAD) * (h + PAD) for w, h in sizes)
    widest = max((w for w, _ in sizes), default=1) + 2 * PAD
    width = max(widest, min(max_width, 1 << max(6, int(area ** 0.5 * 1.15).bit_length())))
    pos = [None] * len(sizes)
    x, y, shelf = PAD, PAD, 0
    for i in order:
        w, h = sizes[i]
        if x + w + PAD > width:
            x, y, shelf = PAD, y + shelf + PAD, 0
        pos[i] = (x, y)
        x += w + PAD
        shelf = max(shelf, h)
    height = y + shelf + PAD
    return pos, (width, max(height, 1))


def plist_bytes(frames, texture_name, size):
    """frames: list of (name, (x, y), (w, h))."""
    doc = {"frames": {}, "metadata": {
        "format": 2,
        "realTextureFileName": texture_name,
        "size": "{%d,%d}" % size,
        "textureFileName": texture_name,
    }}
    for name, (x, y), (w, h) in frames:
        doc["frames"][name] = {
            "frame": "{{%d,%d},{%d,%d}}" % (x, y, w, h),
            "offset": "{0,0}",
            "rotated": False,
            "sourceColorRect": "{{0,0},{%d,%d}}" % (w, h),
            "sourceSize": "{%d,%d}" % (w, h),
        }
    return plistlib.dumps(doc, fmt=plistlib.FMT_XML, sort_keys=True)


def build_sheet(spec):
    """spec: path (stem, no extension), frames [{name, size, shape, ...}]. Returns {path: bytes}."""
    stem = spec["path"]
    base = stem.rsplit("/", 1)[-1]
    frames = spec["frames"]
    names = [f["name"] for f in frames]
    if len(set(names)) != len(names):
        dup = sorted({n for n in names if names.count(n) > 1})
        raise ValueError(f"{stem}: frame names listed twice: {dup}")
    images = [draw.render(f, f.get("label_of", f["name"])) for f in frames]
    pos, size = pack([im.size for im in images])
    page = Image.new("RGBA", size, (0, 0, 0, 0))
    for im, p in zip(images, pos):
        page.paste(im, p)
    listed = [(n, p, im.size) for n, p, im in zip(names, pos, images)]
    return {
        stem + ".png": draw.encode(page, stem + ".png"),
        stem + ".plist": plist_bytes(listed, base + ".png", size),
    }
