#!/usr/bin/env python3
"""Writes the small pictures and the box sheet the widget tests load (standard library only)."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "minigame_assets")


def write_png(path, w, h, pixel):
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows.extend(bytes(pixel(x, y)))

    def chunk(tag, data):
        c = tag + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rounded(w, h, radius, fill, border, bw=3):
    def pixel(x, y):
        cx = min(max(x, radius), w - 1 - radius)
        cy = min(max(y, radius), h - 1 - radius)
        d = math.hypot(x - cx, y - cy)
        if d > radius:
            return (0, 0, 0, 0)
        return border if d > radius - bw or x < bw or y < bw or x >= w - bw or y >= h - bw else fill

    return pixel


def star(size, colour):
    c = (size - 1) / 2

    def pixel(x, y):
        dx, dy = abs(x - c), abs(y - c)
        # a four-pointed sparkle: bright cross with a soft core
        core = math.hypot(dx, dy) < size * 0.18
        arm = (dx < size * 0.08 and dy < c) or (dy < size * 0.08 and dx < c)
        return colour if core or arm else (0, 0, 0, 0)

    return pixel


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "tooltip.png"), 48, 48,
              rounded(48, 48, 16, (255, 255, 240, 255), (120, 90, 60, 255)))
    write_png(os.path.join(OUT, "twinkle.png"), 32, 32, star(32, (255, 230, 60, 255)))
    write_png(os.path.join(OUT, "blingbling.png"), 24, 24, star(24, (120, 220, 255, 255)))
    # A strip whose halves differ, so a scroll jump would show.
    write_png(os.path.join(OUT, "strip.png"), 64, 32,
              lambda x, y: (40 + x * 3, 120, 200 - x * 3, 255))

    # Sheet "img_box": the panel (box_7.png, 64 x 64) and the button (box_12.png, 100 x 44).
    panel = rounded(64, 64, 20, (255, 250, 235, 255), (150, 110, 70, 255), 4)
    button = rounded(100, 44, 18, (250, 160, 40, 255), (190, 100, 20, 255), 3)
    sheet_w, sheet_h = 168, 64

    def sheet(x, y):
        if x < 64:
            return panel(x, y)
        if y < 44:
            return button(x - 64, y)
        return (0, 0, 0, 0)

    write_png(os.path.join(OUT, "img_box.png"), sheet_w, sheet_h, sheet)

    def frame(name, x, y, w, h):
        return f"""        <key>{name}</key>
        <dict>
            <key>frame</key><string>{{{{{x},{y}}},{{{w},{h}}}}}</string>
            <key>offset</key><string>{{0,0}}</string>
            <key>rotated</key><false/>
            <key>sourceColorRect</key><string>{{{{0,0}},{{{w},{h}}}}}</string>
            <key>sourceSize</key><string>{{{w},{h}}}</string>
        </dict>
"""

    plist = f"""<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>frames</key>
    <dict>
{frame("box_7.png", 0, 0, 64, 64)}{frame("box_12.png", 64, 0, 100, 44)}    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>2</integer>
        <key>realTextureFileName</key><string>img_box.png</string>
        <key>size</key><string>{{{sheet_w},{sheet_h}}}</string>
        <key>textureFileName</key><string>img_box.png</string>
    </dict>
</dict>
</plist>
"""
    with open(os.path.join(OUT, "img_box.plist"), "w") as f:
        f.write(plist)


if __name__ == "__main__":
    main()
