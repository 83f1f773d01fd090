"""Simple labelled pictures drawn with PIL: every picture shows its own name."""

import colorsys
import hashlib
import io
import math
import os

from PIL import Image, ImageChops, ImageColor, ImageDraw, ImageFilter, ImageFont

FONT_DIRS = ("/usr/share/fonts/truetype/nanum", "/usr/share/fonts/truetype", "/usr/share/fonts")
_font_cache = {}


def find_font(name):
    for d in FONT_DIRS:
        for root, _dirs, files in os.walk(d):
            if name in files:
                return os.path.join(root, name)
    raise FileNotFoundError(f"font {name} not found (install fonts-nanum)")


def font(size, bold=True):
    key = (int(size), bold)
    if key not in _font_cache:
        _font_cache[key] = ImageFont.truetype(find_font("NanumGothicBold.ttf" if bold else "NanumGothic.ttf"), int(size))
    return _font_cache[key]


def name_color(name):
    """A distinct, fairly bright colour derived from the name's hash."""
    h = hashlib.sha1(name.encode("utf-8")).digest()
    hue = int.from_bytes(h[:2], "big") / 65536.0
    sat = 0.45 + h[2] / 255.0 * 0.3
    val = 0.78 + h[3] / 255.0 * 0.17
    r, g, b = colorsys.hsv_to_rgb(hue, sat, val)
    return (int(r * 255), int(g * 255), int(b * 255))


def parse_color(value, name):
    if value is None:
        return name_color(name)
    if isinstance(value, (list, tuple)):
        return tuple(int(v) for v in value[:3])
    return ImageColor.getrgb(value)[:3]


def shade(c, f):
    """f < 1 darkens, f > 1 lightens towards white."""
    if f <= 1:
        return tuple(int(v * f) for v in c)
    t = f - 1
    return tuple(int(v + (255 - v) * t) for v in c)


def luminance(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def text_colors(bg):
    return ((20, 20, 20), (255, 255, 255)) if luminance(bg) > 140 else ((255, 255, 255), (20, 20, 20))


def fit_font(draw, text, max_w, max_h, start):
    size = max(6, int(start))
    while size > 6:
        f = font(size)
        box = draw.multiline_textbbox((0, 0), text, font=f, stroke_width=max(1, size // 14), align="center")
        if box[2] - box[0] <= max_w and box[3] - box[1] <= max_h:
            return f, size
        size -= 1
    return font(6), 6


def label(draw, text, cx, cy, max_w, max_h, bg, start=None, fill=None):
    """Centred text fitted into max_w x max_h, split at '_' onto two lines if that reads better."""
    if not text or max_w < 6 or max_h < 6:
        return
    start = start or min(max_h * 0.8, 56)
    f, size = fit_font(draw, text, max_w, max_h, start)
    if size < 12 and "_" in text and "\n" not in text:
        i = text.rfind("_", 0, len(text) // 2 + 4)
        if i > 0:
            two = text[:i + 1] + "\n" + text[i + 1:]
            f2, size2 = fit_font(draw, two, max_w, max_h, start)
            if size2 > size:
                text, f, size = two, f2, size2
    fg, stroke = text_colors(bg)
    if fill is not None:
        fg = fill
    draw.multiline_text((cx, cy), text, font=f, fill=fg + (255,), anchor="mm", align="center",
                        stroke_width=max(1, size // 14), stroke_fill=stroke + (255,))


def _star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(n * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def draw_face(d, cx, cy, r, expression, skin=(255, 224, 189)):
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=skin + (255,), outline=shade(skin, 0.6) + (255,), width=max(1, int(r * 0.06)))
    ex, ey, er = r * 0.38, r * 0.2, max(1.5, r * 0.11)
    dark = (40, 30, 30, 255)
    if expression == "happy":
        for sx in (-1, 1):
            d.arc((cx + sx * ex - er * 1.5, cy - ey - er, cx + sx * ex + er * 1.5, cy - ey + er * 1.6), 200, 340, fill=dark, width=max(1, int(er * 0.7)))
        d.chord((cx - r * 0.45, cy + r * 0.05, cx + r * 0.45, cy + r * 0.62), 0, 180, fill=(200, 40, 60, 255))
    elif expression == "sad":
        for sx in (-1, 1):
            d.ellipse((cx + sx * ex - er, cy - ey - er, cx + sx * ex + er, cy - ey + er), fill=dark)
        d.ellipse((cx + ex - er * 0.5, cy - ey + er * 1.5, cx + ex + er * 0.5, cy - ey + er * 3.2), fill=(90, 160, 255, 255))
        d.arc((cx - r * 0.35, cy + r * 0.3, cx + r * 0.35, cy + r * 0.8), 200, 340, fill=dark, width=max(1, int(er * 0.7)))
    elif expression == "angry":
        for sx in (-1, 1):
            d.ellipse((cx + sx * ex - er, cy - ey - er * 0.6, cx + sx * ex + er, cy - ey + er * 1.2), fill=dark)
            d.line((cx + sx * ex * 1.6, cy - ey - er * 2.2, cx + sx * ex * 0.4, cy - ey - er * 1.0), fill=dark, width=max(1, int(er * 0.8)))
        d.line((cx - r * 0.3, cy + r * 0.48, cx + r * 0.3, cy + r * 0.48), fill=dark, width=max(1, int(er * 0.8)))
    elif expression == "surprised":
        for sx in (-1, 1):
            d.ellipse((cx + sx * ex - er * 1.3, cy - ey - er * 1.3, cx + sx * ex + er * 1.3, cy - ey + er * 1.3), fill=(255, 255, 255, 255), outline=dark, width=max(1, int(er * 0.5)))
            d.ellipse((cx + sx * ex - er * 0.5, cy - ey - er * 0.5, cx + sx * ex + er * 0.5, cy - ey + er * 0.5), fill=dark)
        d.ellipse((cx - r * 0.16, cy + r * 0.3, cx + r * 0.16, cy + r * 0.66), fill=(120, 20, 30, 255))
    else:
        for sx in (-1, 1):
            d.ellipse((cx + sx * ex - er, cy - ey - er, cx + sx * ex + er, cy - ey + er), fill=dark)
        d.arc((cx - r * 0.4, cy + r * 0.05, cx + r * 0.4, cy + r * 0.6), 20, 160, fill=dark, width=max(1, int(er * 0.7)))
    for sx in (-1, 1):
        d.ellipse((cx + sx * r * 0.6 - r * 0.12, cy + r * 0.22 - r * 0.08, cx + sx * r * 0.6 + r * 0.12, cy + r * 0.22 + r * 0.08), fill=(255, 150, 150, 140))


def _vehicle(d, w, h, c, variant):
    outline = shade(c, 0.55) + (255,)
    wheel_r = h * 0.16
    base = h - wheel_r * 1.1
    glass = (200, 235, 255, 255)
    if variant == "truck":
        d.rounded_rectangle((w * 0.03, h * 0.12, w * 0.66, base), radius=h * 0.05, fill=c + (255,), outline=outline, width=3)
        d.rounded_rectangle((w * 0.68, h * 0.34, w * 0.97, base), radius=h * 0.1, fill=shade(c, 1.25) + (255,), outline=outline, width=3)
        d.rectangle((w * 0.74, h * 0.42, w * 0.92, h * 0.6), fill=glass, outline=outline, width=2)
        wheels = (w * 0.18, w * 0.5, w * 0.82)
        text_box = (w * 0.05, h * 0.16, w * 0.64, base - 4)
    elif variant == "car":
        d.polygon([(w * 0.25, h * 0.45), (w * 0.35, h * 0.12), (w * 0.68, h * 0.12), (w * 0.8, h * 0.45)], fill=shade(c, 1.2) + (255,), outline=outline)
        d.polygon([(w * 0.33, h * 0.44), (w * 0.4, h * 0.2), (w * 0.5, h * 0.2), (w * 0.5, h * 0.44)], fill=glass)
        d.polygon([(w * 0.54, h * 0.44), (w * 0.54, h * 0.2), (w * 0.64, h * 0.2), (w * 0.72, h * 0.44)], fill=glass)
        d.rounded_rectangle((w * 0.03, h * 0.42, w * 0.97, base), radius=h * 0.12, fill=c + (255,), outline=outline, width=3)
        wheels = (w * 0.24, w * 0.76)
        text_box = (w * 0.08, h * 0.45, w * 0.92, base - 2)
    else:  # bus
        d.rounded_rectangle((w * 0.03, h * 0.08, w * 0.97, base), radius=h * 0.12, fill=c + (255,), outline=outline, width=3)
        for i in range(4):
            x0 = w * (0.08 + i * 0.2)
            d.rectangle((x0, h * 0.16, x0 + w * 0.15, h * 0.38), fill=glass, outline=outline, width=2)
        wheels = (w * 0.22, w * 0.78)
        text_box = (w * 0.06, h * 0.42, w * 0.94, base - 3)
    for x in wheels:
        d.ellipse((x - wheel_r, h - wheel_r * 2.1, x + wheel_r, h - 0.1 * wheel_r), fill=(40, 40, 40, 255), outline=(10, 10, 10, 255))
        d.ellipse((x - wheel_r * 0.4, h - wheel_r * 1.5, x + wheel_r * 0.4, h - wheel_r * 0.7), fill=(190, 190, 190, 255))
    return text_box


def piece_knobs(w, h, cell):
    """The knob ellipses (x0, y0, x1, y1) of a jigsaw piece w x h whose square cell is `cell`:
    one on every side of the picture that the cell does not reach."""
    x0, y0, x1, y1 = (float(v) for v in cell)
    mx, my = (x0 + x1) / 2, (y0 + y1) / 2
    kw, kh = (x1 - x0) * 0.22, (y1 - y0) * 0.22
    knobs = []
    if x0 > 0.5:
        knobs.append((0, my - kh, 2 * x0, my + kh))
    if x1 < w - 0.5:
        knobs.append((2 * x1 - w, my - kh, w - 1, my + kh))
    if y0 > 0.5:
        knobs.append((mx - kw, 0, mx + kw, 2 * y0))
    if y1 < h - 0.5:
        knobs.append((mx - kw, 2 * y1 - h, mx + kw, h - 1))
    return knobs


def _piece(d, w, h, cell, holes, c):
    """A jigsaw piece: the square cell (x0, y0, x1, y1 inside the picture) with its knobs,
    less the `holes` where the neighbours' knobs reach into the cell."""
    x0, y0, x1, y1 = (float(v) for v in cell)
    fill = c + (255,)
    d.rectangle((x0, y0, x1 - 1, y1 - 1), fill=fill)
    for k in piece_knobs(w, h, cell):
        d.ellipse(k, fill=fill)
    for hole in holes:
        d.ellipse(tuple(float(v) for v in hole), fill=(0, 0, 0, 0))


def render(spec, name):
    """Draws one picture. spec: size [w, h], shape, color, label, text, expression, alpha."""
    w, h = (int(v) for v in spec.get("size", [128, 128]))
    w, h = max(w, 2), max(h, 2)
    shape = spec.get("shape", "card")
    # "color_key" lets related pictures (a character's frames) share one hash colour.
    c = parse_color(spec.get("color"), spec.get("color_key", name))
    text = spec.get("label", name)
    big = spec.get("text")
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    m = max(1, int(min(w, h) * 0.04))
    outline = shade(c, 0.55) + (255,)
    lw = max(1, int(min(w, h) * 0.03))
    lbox = (m * 2, m * 2, w - m * 2, h - m * 2)

    if shape == "card":
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=min(w, h) * 0.12, fill=c + (255,), outline=outline, width=lw)
    elif shape == "panel":
        r = min(w, h) * 0.28
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=r, fill=shade(c, 1.5) + (255,), outline=outline, width=max(2, lw))
        lbox = (r, r * 0.5, w - r, h - r * 0.5)
    elif shape == "bubble":
        r = min(w, h) * 0.45
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=r, fill=(255, 255, 255, 245), outline=c + (255,), width=max(2, lw))
        text, lbox = None, None
    elif shape == "button":
        d.ellipse((m, m, w - m - 1, h - m - 1), fill=c + (255,), outline=outline, width=max(2, lw))
        d.ellipse((w * 0.22, h * 0.12, w * 0.6, h * 0.34), fill=(255, 255, 255, 90))
        lbox = (w * 0.12, h * 0.25, w * 0.88, h * 0.75)
    elif shape == "circle":
        d.ellipse((m, m, w - m - 1, h - m - 1), fill=c + (255,), outline=outline, width=lw)
        lbox = (w * 0.15, h * 0.3, w * 0.85, h * 0.7)
    elif shape == "backdrop":
        top, bottom = shade(c, 1.55), shade(c, 1.1)
        for y in range(h):
            t = y / max(1, h - 1)
            d.line((0, y, w, y), fill=tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,))
        for i in range(0, w + 128, 128):
            hill = shade(c, 0.8 + 0.08 * ((i // 128) % 3))
            top_y = h * (0.6 + 0.06 * ((i // 128) % 2))
            d.ellipse((i - 100, top_y, i + 140, h * 0.98), fill=hill + (255,))
        ground = shade(c, 0.62)
        d.rectangle((0, int(h * 0.86), w, h), fill=ground + (255,))
        for i in range(0, w + 1, 64):
            tick = 22 if i % 256 == 0 else 10
            d.line((i, h - 1, i, h - 1 - tick), fill=(255, 255, 255, 220), width=2)
            if i % 256 == 0 and i < w:
                d.text((i + 5, h - 30), str(i), font=font(16), fill=(255, 255, 255, 235))
        d.rectangle((0, 0, w - 1, h - 1), outline=outline, width=4)
        pane = 1024 if w > 1400 else w
        for x0 in range(0, w, pane):
            label(d, text, x0 + pane / 2, h * 0.38, pane * 0.8, h * 0.2, shade(c, 1.4))
        text = None
    elif shape == "dim":
        d.rectangle((0, 0, w, h), fill=(0, 0, 20, int(spec.get("alpha", 170))))
        label(d, text, w / 2, h * 0.1, w * 0.5, h * 0.06, (0, 0, 0))
        text = None
    elif shape == "figure":
        d.ellipse((w * 0.12, h * 0.88, w * 0.88, h * 0.99), fill=(0, 0, 0, 60))
        d.ellipse((w * 0.18, h * 0.42, w * 0.82, h * 0.94), fill=c + (255,), outline=outline, width=lw)
        r = min(w * 0.36, h * 0.24)
        draw_face(d, w / 2, h * 0.26, r, spec.get("expression", "basic"), skin=shade(c, 1.45))
        lbox = (w * 0.2, h * 0.55, w * 0.8, h * 0.82)
    elif shape == "vehicle":
        variant = spec.get("variant") or next((v for v in ("bus", "car", "truck") if v in name), "bus")
        lbox = _vehicle(d, w, h, c, variant)
    elif shape == "cart":
        d.polygon([(w * 0.04, h * 0.12), (w * 0.96, h * 0.12), (w * 0.86, h * 0.74), (w * 0.14, h * 0.74)], fill=c + (255,), outline=outline)
        for i in range(1, 6):
            x = w * (0.04 + 0.92 * i / 6)
            d.line((x, h * 0.14, w * 0.14 + (w * 0.72) * i / 6, h * 0.72), fill=outline, width=2)
        d.line((0, h * 0.05, w * 0.06, h * 0.13), fill=outline, width=max(3, lw))
        for x in (w * 0.25, w * 0.75):
            d.ellipse((x - h * 0.1, h * 0.78, x + h * 0.1, h * 0.98), fill=(50, 50, 50, 255))
        lbox = (w * 0.2, h * 0.25, w * 0.8, h * 0.6)
    elif shape == "shelf":
        d.rectangle((0, 0, w - 1, h - 1), fill=shade(c, 1.3) + (255,), outline=outline, width=max(3, lw))
        for frac in (0.42, 0.96):
            d.rectangle((0, h * frac - h * 0.05, w, h * frac), fill=shade(c, 0.7) + (255,))
        lbox = (w * 0.3, h * 0.43, w * 0.7, h * 0.52)
    elif shape == "item":
        d.ellipse((w * 0.1, h * 0.18, w * 0.9, h * 0.95), fill=c + (255,), outline=outline, width=lw)
        d.ellipse((w * 0.25, h * 0.28, w * 0.45, h * 0.42), fill=(255, 255, 255, 120))
        d.line((w * 0.5, h * 0.2, w * 0.56, h * 0.04), fill=(90, 60, 30, 255), width=max(2, lw))
        d.ellipse((w * 0.56, h * 0.02, w * 0.82, h * 0.16), fill=(60, 170, 60, 255))
        lbox = (w * 0.15, h * 0.45, w * 0.85, h * 0.8)
    elif shape == "cross":
        t = max(4, int(min(w, h) * 0.16))
        red = c if spec.get("color") else (230, 30, 30)
        d.line((w * 0.15, h * 0.15, w * 0.85, h * 0.85), fill=red + (255,), width=t)
        d.line((w * 0.85, h * 0.15, w * 0.15, h * 0.85), fill=red + (255,), width=t)
        lbox = (w * 0.1, h * 0.82, w * 0.9, h * 0.99)
    elif shape == "rays":
        cx, cy, r = w / 2, h / 2, min(w, h) / 2
        for i in range(12):
            a0, a1 = math.radians(i * 30), math.radians(i * 30 + 14)
            d.polygon([(cx, cy), (cx + r * math.cos(a0), cy + r * math.sin(a0)), (cx + r * math.cos(a1), cy + r * math.sin(a1))], fill=c + (120,))
        d.ellipse((cx - r * 0.35, cy - r * 0.35, cx + r * 0.35, cy + r * 0.35), fill=shade(c, 1.5) + (200,))
        lbox = (w * 0.3, h * 0.85, w * 0.7, h * 0.98)
    elif shape == "star":
        d.polygon(_star_points(w / 2, h / 2, min(w, h) * 0.48, min(w, h) * 0.2), fill=c + (255,), outline=outline)
        lbox = (w * 0.3, h * 0.42, w * 0.7, h * 0.62)
    elif shape == "sparkle":
        d.polygon(_star_points(w / 2, h / 2, min(w, h) * 0.49, min(w, h) * 0.1, n=4), fill=c + (255,))
        d.ellipse((w * 0.4, h * 0.4, w * 0.6, h * 0.6), fill=(255, 255, 255, 255))
        text = None
    elif shape == "drop":
        d.polygon([(w / 2, 0), (w, h * 0.75), (0, h * 0.75)], fill=(170, 210, 255, 200))
        d.ellipse((0, h * 0.55, w - 1, h - 1), fill=(170, 210, 255, 200))
        text = None
    elif shape == "flake":
        cx, cy, r = w / 2, h / 2, min(w, h) * 0.46
        for i in range(6):
            a = math.radians(i * 60)
            d.line((cx, cy, cx + r * math.cos(a), cy + r * math.sin(a)), fill=(255, 255, 255, 255), width=max(2, int(r * 0.14)))
        d.ellipse((cx - r * 0.3, cy - r * 0.3, cx + r * 0.3, cy + r * 0.3), fill=(255, 255, 255, 255))
        text = None
    elif shape == "face":
        draw_face(d, w / 2, h / 2, min(w, h) * 0.47, spec.get("expression", "basic"), skin=parse_color(spec.get("color", "#ffe0bd"), name))
        lbox = (w * 0.15, h * 0.82, w * 0.85, h * 0.97) if spec.get("show_label", True) else None
    elif shape == "shadow":
        d.ellipse((0, 0, w - 1, h - 1), fill=(0, 0, 0, int(spec.get("alpha", 80))))
        text = None
    elif shape == "bar":
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=h * 0.45, fill=c + (255,), outline=outline, width=max(1, lw))
        d.rounded_rectangle((h * 0.3, h * 0.15, w - h * 0.3, h * 0.4), radius=h * 0.12, fill=(255, 255, 255, 90))
    elif shape == "arrow":
        d.rounded_rectangle((0, 0, w - 1, h - 1), radius=min(w, h) * 0.1, fill=shade(c, 1.4) + (235,), outline=outline, width=lw)
        y = h * 0.66
        d.line((w * 0.2, y, w * 0.8, y), fill=outline, width=max(4, int(h * 0.05)))
        for sx, x in ((1, w * 0.2), (-1, w * 0.8)):
            d.polygon([(x - sx * h * 0.02, y), (x + sx * h * 0.12, y - h * 0.1), (x + sx * h * 0.12, y + h * 0.1)], fill=outline)
        lbox = (w * 0.1, h * 0.74, w * 0.9, h * 0.94)
    elif shape == "ring":
        t = int(spec.get("line", max(3, min(w, h) * 0.1)))
        d.ellipse((m, m, w - m - 1, h - m - 1), outline=c + (255,), width=t)
        text = spec.get("label")
        lbox = (w * 0.25, h * 0.4, w * 0.75, h * 0.6)
    elif shape == "grid":
        cols, rows = (int(v) for v in spec.get("cells", [3, 3]))
        t = int(spec.get("line", 3))
        for i in range(cols + 1):
            x = min(w - t, i * w / cols)
            d.rectangle((x, 0, x + t - 1, h - 1), fill=c + (230,))
        for j in range(rows + 1):
            y = min(h - t, j * h / rows)
            d.rectangle((0, y, w - 1, y + t - 1), fill=c + (230,))
        text = None
    elif shape == "piece":
        _piece(d, w, h, spec.get("cell", [0, 0, w, h]), spec.get("holes", []), c)
        lbox = tuple(spec.get("cell", [0, 0, w, h]))
    elif shape == "bomb":
        r = min(w, h) * 0.36
        cx, cy = w / 2, h * 0.58
        d.line((cx, cy - r, cx + r * 0.5, h * 0.08), fill=(120, 80, 40, 255), width=max(2, lw))
        d.ellipse((cx + r * 0.35, h * 0.02, cx + r * 0.7, h * 0.02 + r * 0.35), fill=c + (255,))
        d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(45, 45, 55, 255), outline=(10, 10, 10, 255), width=lw)
        d.ellipse((cx - r * 0.6, cy - r * 0.6, cx - r * 0.2, cy - r * 0.2), fill=(255, 255, 255, 90))
        lbox = (cx - r * 0.7, cy - r * 0.1, cx + r * 0.7, cy + r * 0.6)
    elif shape == "burst":
        d.polygon(_star_points(w / 2, h / 2, min(w, h) * 0.49, min(w, h) * 0.28, n=10), fill=c + (255,), outline=outline)
        d.polygon(_star_points(w / 2, h / 2, min(w, h) * 0.3, min(w, h) * 0.16, n=8, rot=-70), fill=(255, 240, 120, 255))
        lbox = (w * 0.3, h * 0.42, w * 0.7, h * 0.58)
    else:
        raise ValueError(f"{name}: unknown shape {shape!r}")

    hollow = int(spec.get("hollow", 0))
    if hollow > 0:
        # Keep only a band of the given width along the shape's edge, so that the picture
        # can lie over what it marks without hiding it.
        # The alpha is framed by a transparent margin first: a shape that touches the picture's
        # border keeps its edge there too.
        alpha = Image.new("L", (w + 2 * hollow + 2, h + 2 * hollow + 2), 0)
        alpha.paste(img.getchannel("A"), (hollow + 1, hollow + 1))
        inner = alpha.filter(ImageFilter.MinFilter(2 * hollow + 1))
        band = ImageChops.subtract(alpha, inner).crop((hollow + 1, hollow + 1, hollow + 1 + w, hollow + 1 + h))
        img.putalpha(band)
        if "label" not in spec:
            text = None

    if big:
        cy = h * 0.42 if text and lbox else h / 2
        bb = (lbox or (0, 0, w, h))
        label(d, str(big), (bb[0] + bb[2]) / 2, cy, (bb[2] - bb[0]), h * 0.5, c)
        if text and lbox:
            label(d, text, w / 2, h * 0.8, w * 0.8, h * 0.12, c)
    elif text and lbox:
        x0, y0, x1, y1 = lbox
        label(d, text, (x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0, c)
    return img


def encode(img, path):
    buf = io.BytesIO()
    if str(path).lower().endswith((".jpg", ".jpeg")):
        bg = Image.new("RGB", img.size, (255, 255, 255))
        bg.paste(img, mask=img.split()[3])
        bg.save(buf, "JPEG", quality=88)
    else:
        img.save(buf, "PNG", optimize=False, compress_level=6)
    return buf.getvalue()
