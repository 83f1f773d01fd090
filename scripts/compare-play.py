#!/usr/bin/env python3
"""Compares the play-script runs of two builds: every trace and snapshot byte for byte.

usage: scripts/compare-play.py REFERENCE_E2E_DIR OTHER_E2E_DIR
Each play_* folder of OTHER (build/<preset>/tests/e2e/play_*) must be in REFERENCE with the
same files. A trace names its own snapshot paths, so each side's folder is read as one name.
Prints the counts; exit 1 on any difference, a missing file or nothing compared.
"""
import os
import sys


def read(path, folder):
    data = open(path, "rb").read()
    if path.endswith(".jsonl"):
        data = data.replace(os.path.abspath(folder).encode(), b"<run>")
    return data


def main(ref, other):
    runs = sorted(d for d in os.listdir(other) if d.startswith("play_")) if os.path.isdir(other) else []
    same, differ, missing = 0, [], []
    for run in runs:
        a_dir, b_dir = os.path.join(ref, run), os.path.join(other, run)
        names = sorted(f for f in os.listdir(b_dir) if f.endswith(".png") or f == "trace.jsonl")
        if "trace.jsonl" not in names:
            missing.append(os.path.join(b_dir, "trace.jsonl"))
        for name in names:
            a, b = os.path.join(a_dir, name), os.path.join(b_dir, name)
            if not os.path.exists(a):
                missing.append(a)
            elif read(a, a_dir) == read(b, b_dir):
                same += 1
            else:
                differ.append(os.path.join(run, name))
    for d in differ:
        print(f"differs: {d}")
    for m in missing:
        print(f"missing: {m}")
    print(f"compare-play: {len(runs)} runs, {same} files the same, {len(differ)} different,"
          f" {len(missing)} missing")
    if not runs:
        print(f"compare-play: no play_* runs in {other}")
    return 1 if differ or missing or not runs else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
