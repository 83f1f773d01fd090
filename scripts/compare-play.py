#!/usr/bin/env python3
"""Compares the play-script runs of two builds or two renderers: every trace and snapshot.

usage: scripts/compare-play.py [--within MEAN,SHARE --image-diff TOOL [--figures FILE]]
                               REFERENCE_E2E_DIR OTHER_E2E_DIR
Each play_* folder of OTHER (build/<preset>/tests/e2e/play_*) must be in REFERENCE with the
same files. A trace names its own snapshot paths, so each side's folder is read as one name.
Without --within every file must be the same byte for byte (two builds). With --within the
traces must be the same but for the renderer their first line names, and each snapshot pair is
measured by TOOL (playnest-image-diff): its mean absolute channel difference must be at most
MEAN levels and the share of its pixels more than 16 levels apart at most SHARE (0.005:
0.5 %). --figures writes a Markdown table of every content key over its runs: snapshots,
worst mean, worst share, met.
Prints the counts; exit 1 on any difference, a missing file or nothing compared.
"""
import argparse
import os
import re
import subprocess
import sys


def read(path, folder):
    data = open(path, "rb").read()
    if path.endswith(".jsonl"):
        data = data.replace(os.path.abspath(folder).encode(), b"<run>")
        # The renderer that drew is named on the first line; the run is the same for any.
        data = re.sub(rb'^(\{"t":0,"ev":"run"),"renderer":"[a-z]+"\}', rb"\1}", data)
    return data


def measure(tool, pairs):
    """Mean, share and largest delta of each (a, b) pair, by the image-diff tool."""
    text = "".join(f"{a}\t{b}\n" for a, b in pairs)
    out = subprocess.run([tool], input=text, capture_output=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        f = line.split("\t")
        if f[0] != "error":
            figures[(f[3], f[4])] = (float(f[0]), float(f[1]), int(f[2]))
    return figures


def main():
    ap = argparse.ArgumentParser(add_help=False)
    ap.add_argument("--within")
    ap.add_argument("--image-diff")
    ap.add_argument("--figures")
    ap.add_argument("ref")
    ap.add_argument("other")
    args, rest = ap.parse_known_args()
    if rest or (args.within and not args.image_diff):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    goal = tuple(float(v) for v in args.within.split(",")) if args.within else None
    ref, other = args.ref, args.other
    runs = sorted(d for d in os.listdir(other) if d.startswith("play_")) if os.path.isdir(other) else []
    same, differ, missing, pairs = 0, [], [], []
    for run in runs:
        a_dir, b_dir = os.path.join(ref, run), os.path.join(other, run)
        names = sorted(f for f in os.listdir(b_dir) if f.endswith(".png") or f == "trace.jsonl")
        if "trace.jsonl" not in names:
            missing.append(os.path.join(b_dir, "trace.jsonl"))
        for name in names:
            a, b = os.path.join(a_dir, name), os.path.join(b_dir, name)
            if not os.path.exists(a):
                missing.append(a)
            elif goal and name.endswith(".png"):
                pairs.append((run, a, b))
            elif read(a, a_dir) == read(b, b_dir):
                same += 1
            else:
                differ.append(os.path.join(run, name))
    if goal:
        figures = measure(args.image_diff, [(a, b) for _, a, b in pairs])
        # Per content key, over its seeds.
        key = lambda run: re.sub(r"_seed[0-9]+$", "", run[len("play_"):])
        table = {key(run): [] for run in runs}
        for run, a, b in pairs:
            f = figures.get((a, b))
            if f is None:
                differ.append(f"{os.path.join(run, os.path.basename(b))} (cannot be compared)")
                continue
            table[key(run)].append(f)
            if f[0] > goal[0] or f[1] > goal[1]:
                differ.append(f"{os.path.join(run, os.path.basename(b))}: mean {f[0]:.3f},"
                              f" {f[1] * 100:.3f} % over 16 levels")
            else:
                same += 1
        if args.figures:
            with open(args.figures, "w") as out:
                out.write("| key | snapshots | worst mean | worst share over 16 | met |\n")
                out.write("|---|---:|---:|---:|---|\n")
                for k, fs in table.items():
                    mean = max((f[0] for f in fs), default=0)
                    share = max((f[1] for f in fs), default=0)
                    met = "yes" if mean <= goal[0] and share <= goal[1] else "no"
                    out.write(f"| {k} | {len(fs)} | {mean:.3f} | {share * 100:.3f} % | {met} |\n")
    for d in differ:
        print(f"differs: {d}")
    for m in missing:
        print(f"missing: {m}")
    kind = "within tolerance" if goal else "the same"
    print(f"compare-play: {len(runs)} runs, {same} files {kind}, {len(differ)} different,"
          f" {len(missing)} missing")
    if not runs:
        print(f"compare-play: no play_* runs in {other}")
    return 1 if differ or missing or not runs else 0


if __name__ == "__main__":
    sys.exit(main())
