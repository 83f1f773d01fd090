#!/usr/bin/env bash
# Installs what is missing, builds (with the demo content) and opens the player on a content key
# (default Zubi01_01). Without a display the run is headless: it plays the key's script from
# scripts/play/ (or a short look around) and prints where its snapshots went. Player options
# pass through unchanged, e.g.
#   scripts/run.sh --key Aesop_grape
#   scripts/run.sh --list-keys            (what can be played)
#   scripts/run.sh --monkey 60 --seed 3   (random input, no script)
# The build's job count: PLAYNEST_JOBS (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
player=build/release/apps/player/playnest-player
args=("$@")
has() {
  local a
  for a in "${args[@]}"; do [ "$a" = "$1" ] && return 0; done
  return 1
}
value() {
  local i
  for ((i = 0; i + 1 < ${#args[@]}; i++)); do
    [ "${args[$i]}" = "$1" ] && { echo "${args[$((i + 1))]}"; return 0; }
  done
  return 1
}

if has --help || has -h; then
  sed -n '2,9p' "$0"
  if [ -x "$player" ]; then
    echo
    "$player" --help
  else
    echo
    echo "The player's own options are in README.md (section 'The player'), and in"
    echo "$player --help once it is built."
  fi
  exit 0
fi

bash scripts/install-deps.sh
bash scripts/build.sh release
if has --list-keys; then exec "$player" "${args[@]}"; fi
key="$(value --key || echo Zubi01_01)"
has --key || args+=(--key "$key")
if ! has --headless && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$player" "${args[@]}"
fi

# Headless: what the user did not choose is filled in.
out="$(value --snapshot-dir || echo "build/release/snapshots/$key")"
mkdir -p "$out"
extra=(--headless)
has --snapshot-dir || extra+=(--snapshot-dir "$out")
has --writable || extra+=(--writable build/release/writable)
has --trace || extra+=(--trace "$out/trace.jsonl")
has --seed || extra+=(--seed 1)
has --audit || extra+=(--audit)
what="a monkey run"
if ! has --monkey; then
  script="$(value --script || true)"
  if [ -z "$script" ]; then
    script="scripts/play/$key.txt"
    if [ ! -f "$script" ]; then
      script="$out/look.txt"
      printf 'wait 1\nsnapshot start.png\nwait 4\nsnapshot later.png\nwait 10\nsnapshot end.png\n' >"$script"
    fi
    extra+=(--script "$script")
  fi
  what="$script"
fi
echo "no display: playing $key headless with $what"
rc=0
"$player" "${extra[@]}" "${args[@]}" || rc=$?
trace="$(value --trace || echo "$out/trace.jsonl")"
echo "snapshots in $out, trace in $trace (the player exited with $rc)"
exit $rc
