#!/usr/bin/python3
"""Opens the frame-time page (tools/gallery/frames.py) in headless Chromium: the page loads,
every key's plot draws one point per frame and both limit lines (8.35 and 16.7 ms), and a
screenshot of the page holds a picture, not a blank page.

    check_plots.py PAGE.html [--keys KEY,KEY...]     exit 0 when every plot is whole
"""

import argparse
import html.parser
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_gallery import chromium, open_page, report, screenshot_problem  # noqa: E402


class Plots(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.plots = {}  # key -> [frames stated, points drawn, limit lines]
        self.current = None
        self.ready = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "body" and a.get("data-ready") == "1":
            self.ready = True
        if tag == "section" and a.get("class") == "plot":
            self.current = a.get("id")
            self.plots[self.current] = [int(a.get("data-frames") or 0), 0, set()]
        if self.current and tag == "polyline" and a.get("class") == "frames":
            self.plots[self.current][1] = len((a.get("points") or "").split())
        if self.current and tag == "line" and a.get("class") == "limit":
            self.plots[self.current][2].add(a.get("data-ms"))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("page")
    ap.add_argument("--keys", default="")
    args = ap.parse_args(argv)
    browser = chromium()
    if not browser:
        print("check_plots: no chromium; run scripts/install-deps.sh", file=sys.stderr)
        return 1
    shot = os.path.splitext(os.path.abspath(args.page))[0] + "-screenshot.png"
    dom = open_page(browser, args.page, shot, "1000,1200", 10000)
    parser = Plots()
    parser.feed(dom.stdout)
    problems = []
    if not parser.ready:
        problems.append("the page did not finish loading in Chromium:\n" + dom.stderr[-2000:])
    if not parser.plots:
        problems.append("no plot on the page")
    for key in filter(None, args.keys.split(",")):
        if key not in parser.plots:
            problems.append(f"{key}: no plot")
    for key, (frames, points, limits) in sorted(parser.plots.items()):
        if frames == 0 or points != frames:
            problems.append(f"{key}: {points} points drawn for {frames} frames")
        if limits != {"8.35", "16.7"}:
            problems.append(f"{key}: limit lines {sorted(limits)}, not 8.35 and 16.7 ms")
    problem = screenshot_problem(shot, 8)
    if problem:
        problems.append(problem)
    return report("check_plots", problems, f"{len(parser.plots)} plots, each whole; screenshot {shot}")


if __name__ == "__main__":
    sys.exit(main())
