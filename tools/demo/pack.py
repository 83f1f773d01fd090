#!/usr/bin/python3
"""Packs every content directory of the demo content into the zip package the loading
scene downloads, under <out>/server/Interactive_data/.

Package rules: the package name is the content key, except that every key containing
"BobuQuiz" shares the one package "BobuQuiz"; the file name has the prefix "game_" unless
the key contains "Aesop" or "Talmud". Entries carry the content's top directory
("game_<key>/" for games, "<key>/" for stories), because the zip is unpacked into the
asset root.

    pack.py OUT                 pack the content under OUT/minigame_assets
    pack.py --name KEY...       print the package file name of each content key
"""

import argparse
import hashlib
import json
import os
import sys
import zipfile

ZIP_TIME = (1980, 1, 1, 0, 0, 0)
SHARED_DIRS = {"sound", "default_face"}


def package_name(key):
    return "BobuQuiz" if "BobuQuiz" in key else key


def quiz_keys():
    return ["BobuQuiz_%02d" % i for i in range(1, 9)]


def package_file(key):
    prefix = "" if ("Aesop" in key or "Talmud" in key) else "game_"
    return prefix + package_name(key) + ".zip"


def content_dirs(assets):
    """(content key, directory name) for each game and story directory under assets."""
    out = []
    for name in sorted(os.listdir(assets)):
        if name in SHARED_DIRS or name.startswith(".") or not os.path.isdir(os.path.join(assets, name)):
            continue
        key = name[len("game_"):] if name.startswith("game_") else name
        out.append((key, name))
    return out


def _files(root):
    for base, dirs, files in os.walk(root):
        dirs.sort()
        for f in sorted(files):
            yield os.path.join(base, f)


def write_zip(assets, top, zip_path):
    tmp = zip_path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        seen_dirs = set()
        for path in _files(os.path.join(assets, top)):
            rel = os.path.relpath(path, assets).replace(os.sep, "/")
            parts = rel.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                d = "/".join(parts[:i]) + "/"
                if d not in seen_dirs:
                    seen_dirs.add(d)
                    info = zipfile.ZipInfo(d, ZIP_TIME)
                    info.external_attr = (0o40755 << 16) | 0x10
                    z.writestr(info, b"")
            info = zipfile.ZipInfo(rel, ZIP_TIME)
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read())
    os.replace(tmp, zip_path)


def _digest(root):
    h = hashlib.sha256()
    for path in _files(root):
        st = os.stat(path)
        h.update(f"{os.path.relpath(path, root)}\0{st.st_size}\0{st.st_mtime_ns}\n".encode())
    return h.hexdigest()


def pack(out):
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
    for key, top in content_dirs(assets):
        zname = package_file(key)
        if zname in by_file:
            raise SystemExit(f"pack: {top} and {by_file[zname]} would both be {zname}")
        by_file[zname] = top
        zpath = os.path.join(server, zname)
        digest = _digest(os.path.join(assets, top))
        if state.get(zname) != digest or not os.path.exists(zpath):
            write_zip(assets, top, zpath)
            state[zname] = digest
        entry = {"zip": "Interactive_data/" + zname, "top": top + "/"}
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
    ap.add_argument("out", nargs="?")
    ap.add_argument("--name", nargs="+", metavar="KEY", help="print package file names")
    args = ap.parse_args(argv)
    if args.name:
        for k in args.name:
            print(package_file(k))
        return 0
    if not args.out:
        ap.error("give OUT or --name")
    pack(args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
