#!/usr/bin/python3
"""Writes the demo content (pictures, sprite sheets, skeletons, sounds, fonts and texts)
described by the manifests, then packs the downloadable zip packages.

    generate.py [OUT] [--manifests DIR ...] [--cache DIR] [--no-pack | --packer PLAYNEST_PACK] [-v]
"""

import argparse
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

try:
    from demogen import build, manifest, sound  # noqa: E402
    import pack  # noqa: E402
except ImportError as e:
    print(f"demo content: {e}; run scripts/install-deps.sh (python3-pil) and use /usr/bin/python3", file=sys.stderr)
    sys.exit(2)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("out", nargs="?", default=str(HERE.parents[1] / "build" / "demo"), help="output directory")
    ap.add_argument("--manifests", action="append", metavar="DIR",
                    help="manifest directory (repeatable; default tools/demo/manifests)")
    ap.add_argument("--cache", help="cache of generated sounds (default OUT/../demo-cache)")
    ap.add_argument("--jobs", type=int, help="worker processes")
    ap.add_argument("--no-pack", action="store_true", help="do not write the zip packages")
    ap.add_argument("--packer", help="the playnest-pack program that writes the packages")
    ap.add_argument("--stamp", help="file to touch after a successful run")
    ap.add_argument("-v", "--verbose", action="store_true")
    args = ap.parse_args(argv)

    missing = sound.tools_missing()
    if missing:
        print(f"demo content: missing programs {missing}; run scripts/install-deps.sh", file=sys.stderr)
        return 2
    if not args.no_pack and not args.packer:
        ap.error("give --packer (build/<preset>/apps/pack/playnest-pack) or --no-pack")
    out = Path(args.out).resolve()
    cache = Path(args.cache) if args.cache else out.parent / "demo-cache"
    dirs = args.manifests or [str(HERE / "manifests")]
    log = (lambda m: print(m)) if args.verbose else (lambda m: None)
    try:
        build.generate(out, manifest.find_manifests(dirs), cache, args.jobs, log)
        if not args.no_pack:
            pack.pack(str(out), args.packer)
    except manifest.ManifestError as e:
        print(f"demo content: {e}", file=sys.stderr)
        return 1
    if args.stamp:
        Path(args.stamp).parent.mkdir(parents=True, exist_ok=True)
        Path(args.stamp).touch()
    return 0


if __name__ == "__main__":
    sys.exit(main())
