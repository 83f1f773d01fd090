#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   1. the debug build and its test suite;
#   2. the release build, a picture of every key's scenes (scripts/gallery.sh) linking the
#      frame-time plots of two keys (the plot page of scripts/bench.sh), both checked in
#      headless Chromium (tests/gallery/check_gallery.py, check_plots.py);
#   3. the arm64 cross build, its unit tests and one seed of every play script under qemu-user,
#      and the comparison of its play-script traces and snapshots with the debug build's
#      (scripts/cross-arm64.sh; --all there runs the whole suite under emulation);
#   4. short fuzz runs of every reader of outside bytes (scripts/fuzz.sh, preset fuzz);
#   5. a short monkey soak of every content key under the sanitizers (scripts/soak.sh);
#   6. the whole test suite again under AddressSanitizer, UndefinedBehaviorSanitizer and leak
#      detection (preset asan). It runs last so that the output ends with its summary.
# scripts/test.sh --quick: the debug build and its tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
for a in "$@"; do
  case "$a" in
    --quick) quick=1 ;;
    *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
  esac
done
start=$SECONDS
stage() { echo "== test.sh: $1 (at $((SECONDS - start)) s)"; }

bash scripts/install-deps.sh
stage "one random draw a statement"
/usr/bin/python3 scripts/check-draws.py
stage "includes keep the order of the floors"
/usr/bin/python3 scripts/check-layers.py
stage "debug build"
bash scripts/build.sh debug
stage "debug tests"
ctest --preset debug
[ $quick -eq 1 ] && exit 0

stage "release build and gallery"
bash scripts/build.sh release
rm -rf build/gallery-frames && mkdir -p build/gallery-frames/tsv
PN_BENCH_ROUNDS=1 PN_BENCH_FRAMES=build/gallery-frames/tsv PN_BENCH_DEMO=build/release/demo \
  build/release/bench/bench_play Zubi01_01 Aesop_grape >/dev/null
/usr/bin/python3 tools/gallery/frames.py build/gallery-frames/tsv build/gallery-frames/frames.html
/usr/bin/python3 tests/gallery/check_plots.py build/gallery-frames/frames.html --keys Zubi01_01,Aesop_grape
bash scripts/gallery.sh --no-build --frames build/gallery-frames/frames.html
/usr/bin/python3 tests/gallery/check_gallery.py build/gallery

stage "arm64 cross build and its tests under emulation"
bash scripts/cross-arm64.sh
stage "asan build"
bash scripts/build.sh asan
stage "fuzz runs"
bash scripts/fuzz.sh --seconds "${PN_FUZZ_SECONDS:-10}"
stage "monkey soak"
bash scripts/soak.sh --seconds "${PN_SOAK_SECONDS:-60}"
stage "asan tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ctest --preset asan
