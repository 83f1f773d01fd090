#!/usr/bin/env python3
"""Finds statements that draw two or more random numbers.

C++ leaves the order of a call's arguments (and of the operands of most operators) to the
compiler, and x86-64 and aarch64 GCC take them in opposite orders: `Vec2(r(), r())` gives the
same seed a different layout on each processor. Draws go into named variables, one a statement.
The two branches of `c ? r() : r()` are counted apart (only one runs).

usage: scripts/check-draws.py [PATH ...]   (default: engine src apps; exit 1 on a finding)
"""
import os
import re
import sys

# Every random source of the engine, the scenes and the player.
DRAW = re.compile(r"\b(?:[ldm]rand48|rand|random\w*|uniform|below)\s*\(")
SUFFIXES = (".cpp", ".h", ".cc", ".hpp")


def strip(text):
    """Blanks out comments and string and character literals, keeping the line breaks."""
    out = re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                 lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return out


def findings(path):
    text = strip(open(path, encoding="utf-8", errors="replace").read())
    line = 1
    for piece in re.split(r"([;{}])", text):
        start = line
        line += piece.count("\n")
        # A conditional's condition and branches are sequenced: count each on its own.
        parts = re.split(r"\?|(?<!:):(?!:)", piece)
        if any(len(DRAW.findall(p)) >= 2 for p in parts):
            yield start + piece[: len(piece) - len(piece.lstrip())].count("\n"), " ".join(piece.split())


def main(argv):
    roots = argv or ["engine", "src", "apps"]
    bad = 0
    for root in roots:
        files = [root] if os.path.isfile(root) else sorted(
            os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs if f.endswith(SUFFIXES))
        for path in files:
            for line, stmt in findings(path):
                print(f"{path}:{line}: two random draws in one statement: {stmt}")
                bad += 1
    if bad:
        print(f"check-draws: {bad} statement(s) draw more than once; draw into named variables,"
              " one a statement, so a seed plays the same on every processor")
        return 1
    print("check-draws: every statement draws at most once")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
