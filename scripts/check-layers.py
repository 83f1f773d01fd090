#!/usr/bin/env python3
"""Lists the includes between floors and fails on one that runs back up.

The engine's folders and the library's floors stand on each other in the order of FLOORS below
(the build gives each floor of src/ its own include root, so there an include back up does not
even compile; in the engine, whose folders share one root, this check is what holds the order).
A file may include headers of its own folder and of every folder its folder reaches downward
through the table. An include of a folder the table does not know fails too: a new folder
takes its place in the table first.

usage: scripts/check-layers.py [--list] [--root DIR]
  --list      print every include between two folders, not only the count of each pair
  --root DIR  check the tree at DIR instead of this checkout
Exit 1, naming file and line, on an include that runs back up or names an unknown folder.
"""
import os
import re
import sys

# Each folder and the folders directly under it. The engine's scene-facing folders end at
# skeleton and audio; raster, gles, sdl and testing are back-ends and test tools that only the
# host, the programs and the tests see. The packer stands on the content floor alone.
FLOORS = {
    "engine/base": [],
    "engine/core": ["engine/base"],
    "engine/platform": ["engine/core"],
    "engine/audio": ["engine/platform"],
    "engine/nodes": ["engine/platform"],
    "engine/skeleton": ["engine/nodes"],
    "engine/jni": ["engine/platform"],
    "engine/gles": ["engine/nodes"],
    "engine/raster": ["engine/gles"],
    "engine/sdl": ["engine/audio", "engine/raster"],
    "engine/testing": ["engine/raster"],
    "src/common": ["engine/audio", "engine/skeleton"],
    "src/content": ["engine/audio", "engine/skeleton"],
    "src/widgets": ["src/common"],
    "src/story": ["src/widgets", "src/content"],
    "src/framework": ["src/widgets"],
    "src/games": ["src/framework"],
    "src/shell": ["src/games", "src/story"],
    "src/host": ["src/shell", "engine/raster", "include/playnest"],
    "include/playnest": [],
    "apps/pack": ["src/content", "src/common"],
}
# Where a folder's headers are found: "core/Node.h" is engine/core, "games/X.h" src/games.
ROOTS = ("engine", "src", "include")
SUFFIXES = (".cpp", ".h", ".cc", ".hpp", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def below(floor, seen=None):
    """Every folder under floor, through the table."""
    seen = set() if seen is None else seen
    for f in FLOORS[floor]:
        if f not in seen:
            seen.add(f)
            below(f, seen)
    return seen


def folder_of(name):
    """The folder of the table that an include name reaches, or None for a name in no folder."""
    first = name.split("/", 1)[0]
    if "/" not in name:
        return None
    for root in ROOTS:
        if f"{root}/{first}" in FLOORS:
            return f"{root}/{first}"
    return "?" + first


def main(argv):
    listing = "--list" in argv
    root = "."
    if "--root" in argv:
        root = argv[argv.index("--root") + 1]
    reach = {f: below(f) for f in FLOORS}
    pairs = {}
    problems = []
    for floor in sorted(FLOORS):
        top = os.path.join(root, floor)
        if not os.path.isdir(top):
            continue
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                shown = os.path.relpath(path, root)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = folder_of(m.group(1))
                        if target is None or target == floor:
                            continue
                        if target.startswith("?"):
                            problems.append(f"{shown}:{number}: includes \"{m.group(1)}\": "
                                            f"{target[1:]}/ is no folder of the table")
                            continue
                        pairs.setdefault((floor, target), []).append(f"{shown}:{number}")
                        if target not in reach[floor]:
                            why = (f"{floor} stands below {target}" if floor in reach[target]
                                   else f"{target} is not under {floor}")
                            problems.append(f'{shown}:{number}: includes "{m.group(1)}": {why}')
    for (floor, target), where in sorted(pairs.items()):
        print(f"{floor} -> {target}: {len(where)}")
        if listing:
            for w in where:
                print(f"    {w}")
    for p in problems:
        print(p)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the order of the floors")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
