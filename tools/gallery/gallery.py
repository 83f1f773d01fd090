#!/usr/bin/python3
"""Writes OUT/index.html and one contact sheet OUT/KEY.png per key from the runs under
OUT/KEY/ (scripts/gallery.sh): the snapshots each run's trace lists, in the order they were
taken. Each key's section carries data-snapshots with its count; the page marks the section
data-loaded with how many of its pictures decoded, for the check in tests/gallery. A key
with a plot on the frame-time page of scripts/bench.sh (FRAMES, default
OUT/../bench/frames.html) links to it.

    gallery.py OUT [FRAMES]
"""

import html
import json
import os
import re
import sys

from PIL import Image, ImageDraw

THUMB_W = 320
COLUMNS = 4


def snapshots(run_dir):
    """The snapshot files of one run, in playing order (a name taken twice appears once, at its
    last taking, which is the picture on disk)."""
    order = []
    trace = os.path.join(run_dir, "trace.jsonl")
    if os.path.exists(trace):
        with open(trace, encoding="utf-8") as f:
            for line in f:
                try:
                    ev = json.loads(line)
                except ValueError:
                    continue
                if ev.get("ev") == "snapshot" and ev.get("path"):
                    name = os.path.basename(ev["path"])
                    if name in order:
                        order.remove(name)
                    order.append(name)
    return [n for n in order if os.path.exists(os.path.join(run_dir, n))]


def contact_sheet(run_dir, names, path):
    if not names:
        return False
    thumbs = []
    for n in names:
        try:
            with Image.open(os.path.join(run_dir, n)) as im:
                im = im.convert("RGB")
                h = max(1, im.height * THUMB_W // max(1, im.width))
                thumbs.append((n, im.resize((THUMB_W, h))))
        except OSError as e:
            # Left as a red cell: the page shows the same file broken.
            print(f"gallery: {run_dir}/{n}: {e}", file=sys.stderr)
            thumbs.append((n, Image.new("RGB", (THUMB_W, THUMB_W * 614 // 1024), (160, 0, 0))))
    cell_h = max(t.height for _, t in thumbs) + 20
    cols = min(COLUMNS, len(thumbs))
    rows = (len(thumbs) + cols - 1) // cols
    sheet = Image.new("RGB", (cols * (THUMB_W + 8) + 8, rows * (cell_h + 8) + 8), (40, 40, 40))
    draw = ImageDraw.Draw(sheet)
    for i, (n, t) in enumerate(thumbs):
        x = 8 + (i % cols) * (THUMB_W + 8)
        y = 8 + (i // cols) * (cell_h + 8)
        sheet.paste(t, (x, y))
        draw.text((x + 2, y + t.height + 4), f"{i + 1}. {n}", fill=(230, 230, 230))
    sheet.save(path)
    return True


def plotted_keys(page):
    """The keys that have a plot on the frame-time page (tools/gallery/frames.py)."""
    try:
        with open(page, encoding="utf-8") as f:
            return set(re.findall(r'<section id="([^"]+)" class="plot"', f.read()))
    except OSError:
        return set()


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    frames_page = argv[2] if len(argv) == 3 else os.path.join(out, "..", "bench", "frames.html")
    plotted = plotted_keys(frames_page)
    frames_link = os.path.relpath(frames_page, out)
    keys = sorted(d for d in os.listdir(out) if os.path.isdir(os.path.join(out, d)))
    sections = []
    for key in keys:
        run_dir = os.path.join(out, key)
        names = snapshots(run_dir)
        has_sheet = contact_sheet(run_dir, names, os.path.join(out, key + ".png"))
        k = html.escape(key)
        figures = "\n".join(
            f'<figure><img src="{html.escape(key + "/" + n)}" alt="{html.escape(n)}" width="320">'
            f"<figcaption>{i + 1}. {html.escape(n)}</figcaption></figure>"
            for i, n in enumerate(names))
        log = ""
        if not names:
            try:
                with open(os.path.join(run_dir, "player.log"), encoding="utf-8", errors="replace") as f:
                    log = "<pre>" + html.escape(f.read()[-2000:]) + "</pre>"
            except OSError:
                log = "<p>no run</p>"
        sheet = f' · <a href="{k}.png">contact sheet</a>' if has_sheet else ""
        if key in plotted:
            sheet += f' · <a href="{html.escape(frames_link)}#{k}">frame times</a>'
        sections.append(
            f'<section id="{k}" class="key" data-snapshots="{len(names)}">\n'
            f"<h2>{k}</h2><p>{len(names)} snapshots in playing order{sheet}</p>\n"
            f'<div class="row">{figures}</div>{log}\n</section>')
    page = f"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>playnest gallery</title>
<style>
body {{ font-family: sans-serif; background: #222; color: #eee; margin: 16px; }}
.row {{ display: flex; flex-wrap: wrap; gap: 8px; }}
figure {{ margin: 0; }} figcaption {{ font-size: 12px; }}
img {{ display: block; background: #000; }}
a {{ color: #9cf; }}
</style></head><body>
<h1>playnest: every key's scenes</h1>
<p>{len(keys)} keys, each played with its script from scripts/play/.</p>
{chr(10).join(sections)}
<script>
// Marks each section with how many of its pictures the browser could show, then the page.
window.addEventListener("load", () => {{
  for (const s of document.querySelectorAll("section.key")) {{
    const ok = [...s.querySelectorAll("img")].filter(i => i.complete && i.naturalWidth > 0);
    s.dataset.loaded = String(ok.length);
  }}
  document.body.dataset.ready = "1";
}});
</script>
</body></html>
"""
    with open(os.path.join(out, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
