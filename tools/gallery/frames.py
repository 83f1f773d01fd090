#!/usr/bin/python3
"""Writes an HTML page with a frame-time plot per key from the frame lists bench_play writes
(PN_BENCH_FRAMES=DIR: DIR/KEY.tsv, each frame's virtual time and its processor and wall
milliseconds): the main thread's processor time of every frame over the script, with the lines
at 8.35 ms (half a 60 Hz frame, the games' own limit) and 16.7 ms (a whole frame). Each plot is
inline SVG, so the page is one file. Each key's section carries data-frames with its count.

    frames.py DIR OUT.html
"""

import html
import os
import sys

WIDTH, HEIGHT, PAD, RIGHT = 900, 220, 40, 70  # RIGHT: room for the lines' labels
LINES = ((8.35, "#e8b34b", "8.35 ms"), (16.7, "#e05050", "16.7 ms"))


def read(path):
    frames = []
    with open(path, encoding="utf-8") as f:
        next(f, None)  # header
        for line in f:
            t, cpu, _wall = line.split("\t")
            frames.append((float(t), float(cpu)))
    return frames


def plot(frames):
    t_end = max(t for t, _ in frames) or 1.0
    top = max(20.0, max(c for _, c in frames) * 1.1)
    x = lambda t: PAD + (WIDTH - PAD - RIGHT) * t / t_end
    y = lambda ms: HEIGHT - PAD + (2 * PAD - HEIGHT) * min(ms, top) / top
    points = " ".join(f"{x(t):.1f},{y(c):.1f}" for t, c in frames)
    parts = [f'<svg width="{WIDTH}" height="{HEIGHT}" viewBox="0 0 {WIDTH} {HEIGHT}">',
             f'<rect x="{PAD}" y="{PAD}" width="{WIDTH - PAD - RIGHT}" height="{HEIGHT - 2 * PAD}" '
             'fill="#181818" stroke="#555"/>']
    for ms, colour, label in LINES:
        parts.append(f'<line class="limit" data-ms="{ms}" x1="{PAD}" x2="{WIDTH - RIGHT}" '
                     f'y1="{y(ms):.1f}" y2="{y(ms):.1f}" stroke="{colour}" stroke-dasharray="6 4"/>'
                     f'<text x="{WIDTH - RIGHT + 4}" y="{y(ms) + 4:.1f}" fill="{colour}" '
                     f'font-size="11">{label}</text>')
    parts.append(f'<polyline class="frames" points="{points}" fill="none" stroke="#7fc7ff" '
                 'stroke-width="1"/>')
    parts.append(f'<text x="{PAD}" y="{HEIGHT - 12}" fill="#aaa" font-size="11">0 s</text>'
                 f'<text x="{WIDTH - RIGHT}" y="{HEIGHT - 12}" fill="#aaa" font-size="11" '
                 f'text-anchor="end">{t_end:.1f} s of play</text>'
                 f'<text x="4" y="{PAD + 4}" fill="#aaa" font-size="11">{top:.0f} ms</text>')
    parts.append("</svg>")
    return "".join(parts)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    src, out = argv[1], argv[2]
    sections = []
    for name in sorted(f for f in os.listdir(src) if f.endswith(".tsv")):
        key = name[:-4]
        frames = read(os.path.join(src, name))
        if not frames:
            continue
        cpu = sorted(c for _, c in frames)
        over_half = sum(c > 8.35 for c in cpu)
        over = sum(c > 16.7 for c in cpu)
        k = html.escape(key)
        sections.append(
            f'<section id="{k}" class="plot" data-frames="{len(frames)}">\n'
            f"<h2>{k}</h2><p>{len(frames)} frames; median {cpu[len(cpu) // 2]:.2f} ms, worst "
            f"{cpu[-1]:.2f} ms of processor time; {over_half} over 8.35 ms, {over} over 16.7 ms</p>\n"
            f"{plot(frames)}\n</section>")
    page = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>playnest frame times</title>
<style>
body {{ font-family: sans-serif; background: #222; color: #eee; margin: 16px; }}
h2 {{ margin-bottom: 2px; }} p {{ margin-top: 2px; font-size: 13px; }}
</style></head><body>
<h1>playnest: processor time of every frame of each play script</h1>
<p>The main thread's processor time of each frame (update and a 1024 x 614 software render) over
the script, one round of bench_play; the dashed lines are half a 60 Hz frame and a whole one.</p>
{chr(10).join(sections)}
<script>window.addEventListener("load", () => {{ document.body.dataset.ready = "1"; }});</script>
</body></html>
"""
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)
    print(f"frames: {out}, {len(sections)} keys")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
