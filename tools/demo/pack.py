#!/usr/bin/python3
"""Packs every content directory of the demo content into the zip package the loading
scene downloads, under <out>/server/Interactive_data/.

The package's file name and top directory come from playnest-pack (apps/pack), the program
content authors use, so the demo packages follow the device's own naming rule: this script
only decides which packages are out of date.

    pack.py OUT --packer PLAYNEST_PACK    pack the content under OUT/minigame_assets
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys

SHARED_DIRS = {"sound", "default_face"}
# The game template's directories: its test reads them in place, and no content key downloads them.
UNPACKED_DIRS = {"game_Template", "game_Template_EN"}


def quiz_keys():
    return ["BobuQuiz_%02d" % i for i in range(1, 9)]


def package_files(packer, keys):
    """The package file name of each key, as the device names it."""
    if not keys:
        return []
    out = subprocess.run([packer, "name", *keys], check=True, capture_output=True, text=True).stdout
    return out.split()


def content_dirs(assets):
    """(content key, directory name) for each game and story directory under assets."""
    out = []
    for name in sorted(os.listdir(assets)):
        if name in SHARED_DIRS or name in UNPACKED_DIRS or name.startswith(".") or not os.path.isdir(os.path.join(assets, name)):
            continue
        key = name[len("game_"):] if name.startswith("game_") else name
        out.append((key, name))
    return out


def _files(root):
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            yield os.path.join(base, f)


def write_zip(packer, assets, top, key, server):
    subprocess.run([packer, "build", os.path.join(assets, top), key, "--out", server],
                   check=True, stdout=subprocess.DEVNULL)


def _digest(root):
    h = hashlib.sha256()
    for path in _files(root):
        st = os.stat(path)
        h.update(f"{os.path.relpath(path, root)}\0{st.st_size}\0{st.st_mtime_ns}\n".encode())
    return h.hexdigest()


def pack(out, packer):
    """Writes the zips that are missing or out of date; returns the package list."""
    assets = os.path.join(out, "minigame_assets")
    server = os.path.join(out, "server", "Interactive_data")
    os.makedirs(server, exist_ok=True)
    state_path = os.path.join(out, "server", ".pack-state.json")
    try:
        with open(state_path) as f:
            state = json.load(f)
    except (OSError, ValueError):
        state = {}
    packages = {}
    by_file = {}
    dirs = content_dirs(assets)
    names = package_files(packer, [key for key, _ in dirs])
    for (key, top), zname in zip(dirs, names):
        if zname in by_file:
            raise SystemExit(f"pack: {top} and {by_file[zname]} would both be {zname}")
        by_file[zname] = top
        zpath = os.path.join(server, zname)
        digest = _digest(os.path.join(assets, top))
        if state.get(zname) != digest or not os.path.exists(zpath):
            write_zip(packer, assets, top, key, server)
            state[zname] = digest
        entry = {"zip": "Interactive_data/" + zname, "top": zname[:-len(".zip")] + "/"}
        # The shared quiz directory is listed under the content keys that open it.
        for k in quiz_keys() if key == "BobuQuiz" else [key]:
            packages[k] = entry
    for stale in set(state) - set(by_file):
        state.pop(stale)
        if os.path.exists(os.path.join(server, stale)):
            os.unlink(os.path.join(server, stale))
    with open(state_path + ".tmp", "w") as f:
        json.dump(state, f, indent=1, sort_keys=True)
    os.replace(state_path + ".tmp", state_path)
    listing = json.dumps(packages, indent=1, sort_keys=True) + "\n"
    lpath = os.path.join(out, "server", "packages.json")
    if not os.path.exists(lpath) or open(lpath).read() != listing:
        with open(lpath, "w") as f:
            f.write(listing)
    return packages


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out")
    ap.add_argument("--packer", required=True, help="the playnest-pack program")
    ap.add_argument("--stamp", help="file to touch after a successful run")
    args = ap.parse_args(argv)
    pack(args.out, args.packer)
    if args.stamp:
        os.makedirs(os.path.dirname(args.stamp) or ".", exist_ok=True)
        open(args.stamp, "a").close()
        os.utime(args.stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
