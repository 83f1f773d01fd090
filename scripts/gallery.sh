#!/usr/bin/env bash
# A picture of every scene: plays every key's script in scripts/play/ headless (with the first
# seed of its "# seeds:" line, else 1) and writes OUT/index.html with each key's snapshots in
# playing order, and OUT/KEY.png, a contact sheet of them.
#   scripts/gallery.sh [--preset P] [--out DIR] [--frames PAGE] [--no-build]
# Defaults: preset release, OUT build/gallery. A key whose script fails is shown with its error
# and makes the script exit 1 once every key was played. Keys plotted on the frame-time page of
# scripts/bench.sh (--frames PAGE, default build/bench/frames.html) link to their plot.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=release
out=build/gallery
frames=build/bench/frames.html
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --frames) frames="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    -h | --help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "usage: scripts/gallery.sh [--preset P] [--out DIR] [--frames PAGE] [--no-build]" >&2; exit 2 ;;
  esac
done
[ $build -eq 1 ] && bash scripts/build.sh "$preset"
player="build/$preset/apps/player/playnest-player"
[ -x "$player" ] || { echo "gallery: no $player; build the preset $preset first" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
failed=0
for script in scripts/play/*.txt; do
  key=$(basename "$script" .txt)
  seed=$(sed -n 's/^# seeds:[ ]*\([0-9]*\).*/\1/p' "$script" | head -n 1)
  mkdir -p "$out/$key"
  if "$player" --headless --key "$key" --seed "${seed:-1}" --script "$script" \
      --snapshot-dir "$out/$key" --writable "$out/$key/writable" \
      --trace "$out/$key/trace.jsonl" > "$out/$key/player.log" 2>&1; then
    echo "gallery: $key"
  else
    echo "gallery: $key failed (see $out/$key/player.log)" >&2
    failed=1
  fi
  rm -rf "$out/$key/writable"
done
/usr/bin/python3 tools/gallery/gallery.py "$out" "$frames"
echo "gallery: $out/index.html"
exit $failed
