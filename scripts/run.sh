#!/usr/bin/env bash
# Installs what is missing, builds (with the demo content) and opens the player on a content key
# (default Zubi01_01). Without a display the run is headless: it plays the key's script from
# scripts/play/ (or a short look around) and prints where its snapshots went.
# Any argument is passed to the player, e.g.  scripts/run.sh --key Aesop_grape
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
player=build/release/apps/player/playnest-player
args=("$@")
key=Zubi01_01
for ((i = 0; i < ${#args[@]}; i++)); do
  if [ "${args[$i]}" = "--key" ] && [ $((i + 1)) -lt ${#args[@]} ]; then key="${args[$((i + 1))]}"; fi
done
has_key=0
for a in "${args[@]}"; do [ "$a" = "--key" ] && has_key=1; done
[ $has_key -eq 1 ] || args+=(--key "$key")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" "${args[@]}"
fi
out="build/release/snapshots/$key"
mkdir -p "$out"
script="scripts/play/$key.txt"
if [ ! -f "$script" ]; then
  script="$out/look.txt"
  printf 'wait 1\nsnapshot start.png\nwait 4\nsnapshot later.png\nwait 10\nsnapshot end.png\n' >"$script"
fi
echo "no display: playing $key headless with $script"
"$player" --headless --audit --seed 1 --script "$script" --snapshot-dir "$out" \
  --writable "build/release/writable" --trace "$out/trace.jsonl" "${args[@]}"
echo "snapshots and trace in $out"
