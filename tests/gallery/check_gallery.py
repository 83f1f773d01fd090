#!/usr/bin/python3
"""Opens a gallery (scripts/gallery.sh) in headless Chromium: every key with a script in
scripts/play/ has its section, every section shows all its snapshots (no broken picture, and
each file decodes in full), every link to a file of ours leads to it (and to its section, such
as a key's frame-time plot), and a screenshot of the page is taken and holds a picture, not a
blank page.

    check_gallery.py OUT [--scripts DIR]        exit 0 when the gallery is whole
"""

import argparse
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image


class Sections(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.sections = {}
        self.images = []
        self.links = []
        self.ready = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "body" and a.get("data-ready") == "1":
            self.ready = True
        if tag == "img" and a.get("src"):
            self.images.append(a["src"])
        if tag == "a" and a.get("href") and "://" not in a["href"]:
            self.links.append(a["href"])
        if tag == "section" and "key" in (a.get("class") or "").split():
            self.sections[a.get("id")] = (a.get("data-snapshots"), a.get("data-loaded"))


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def open_page(browser, page, shot, window, budget_ms):
    """The page's DOM after loading in headless Chromium, and a screenshot of it at `shot`."""
    url = "file://" + os.path.abspath(page)
    with tempfile.TemporaryDirectory(prefix="pn-gallery-") as profile:
        # --no-sandbox: CI runs as root, where the sandbox cannot start; the page is our own file.
        common = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                  "--allow-file-access-from-files", f"--user-data-dir={profile}",
                  f"--virtual-time-budget={budget_ms}"]
        dom = subprocess.run(common + ["--dump-dom", url], capture_output=True, text=True, timeout=300)
        subprocess.run(common + [f"--window-size={window}", f"--screenshot={shot}", url],
                       capture_output=True, timeout=300)
    return dom


def screenshot_problem(shot, fewest_colours):
    """Why the screenshot is no picture of the page, or None."""
    if not os.path.exists(shot):
        return "no screenshot"
    with Image.open(shot) as im:
        colours = im.convert("RGB").resize((64, 64)).getcolors(64 * 64)
        if colours is not None and len(colours) < fewest_colours:
            return f"the screenshot {shot} looks blank"
    return None


def report(name, problems, done):
    """Prints the problems, or `done` when there are none; the exit code."""
    for p in problems:
        print(f"{name}: {p}", file=sys.stderr)
    if not problems:
        print(f"{name}: {done}")
    return 1 if problems else 0


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--scripts", default=os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "play"))
    args = ap.parse_args(argv)
    browser = chromium()
    if not browser:
        print("check_gallery: no chromium; run scripts/install-deps.sh", file=sys.stderr)
        return 1
    shot = os.path.join(args.out, "index-screenshot.png")
    dom = open_page(browser, os.path.join(args.out, "index.html"), shot, "1400,3000", 20000)
    parser = Sections()
    parser.feed(dom.stdout)
    problems = []
    if not parser.ready:
        problems.append("the page did not finish loading in Chromium:\n" + dom.stderr[-2000:])
    keys = sorted(f[:-4] for f in os.listdir(args.scripts) if f.endswith(".txt"))
    for key in keys:
        if key not in parser.sections:
            problems.append(f"{key}: no section")
            continue
        count, loaded = parser.sections[key]
        if not count or int(count) == 0:
            problems.append(f"{key}: no snapshots")
        elif loaded != count:
            problems.append(f"{key}: {loaded} of {count} pictures shown; the others are broken")
    # A file cut short can still show its top rows in a browser: every picture decodes in full.
    for src in parser.images:
        try:
            with Image.open(os.path.join(args.out, src)) as im:
                im.load()
        except OSError as e:
            problems.append(f"{src}: {e}")
    for href in parser.links:
        path, _, section = href.partition("#")
        target = os.path.join(args.out, path)
        if not os.path.exists(target):
            problems.append(f"{href}: no such file")
        elif section:
            with open(target, encoding="utf-8", errors="replace") as f:
                if f'id="{section}"' not in f.read():
                    problems.append(f"{href}: no section {section} there")
    problem = screenshot_problem(shot, 16)
    if problem:
        problems.append(problem)
    return report("check_gallery", problems, f"{len(keys)} keys, every snapshot shown; screenshot {shot}")


if __name__ == "__main__":
    sys.exit(main())
