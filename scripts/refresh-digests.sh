#!/usr/bin/env bash
# Rewrites the digest of every play script for each of its seeds (scripts/play/digests/), after a
# change that is meant to alter what the scripts see and hear: builds the preset, plays every
# script with PLAYNEST_UPDATE_DIGESTS=1, and removes the digests no script plays any more.
#   scripts/refresh-digests.sh [PRESET] [-j N]
# The job count is -j N, else $PLAYNEST_JOBS, else every core. A run that fails keeps its old
# digest; the script then exits 1. Look at `git diff scripts/play/digests` before committing.
set -euo pipefail
cd "$(dirname "$0")/.."
usage_end=7
source scripts/preset-and-jobs.sh
bash scripts/build.sh "$preset" -j "$jobs"
digests=scripts/play/digests
mkdir -p "$digests"

status=0
PLAYNEST_UPDATE_DIGESTS=1 ctest --preset "$preset" -R '^play_' -j "$jobs" --output-on-failure ||
  status=1

# The digests the play tests name: play_KEY plays seed 1, play_KEY_seedN seed N.
declare -A wanted=()
while read -r name; do
  if [[ "$name" =~ ^play_(.+)_seed([0-9]+)$ ]]; then
    wanted["${BASH_REMATCH[1]}.seed${BASH_REMATCH[2]}.digest"]=1
  else
    wanted["${name#play_}.seed1.digest"]=1
  fi
done < <(ctest --preset "$preset" -N -R '^play_' | sed -n 's/^ *Test *#[0-9]*: *\(play_[^ ]*\).*/\1/p')
if [ "${#wanted[@]}" -eq 0 ]; then
  echo "refresh-digests: ctest lists no play test; nothing removed" >&2
  exit 1
fi
for f in "$digests"/*.digest; do
  [ -e "$f" ] || continue
  if [ -z "${wanted[$(basename "$f")]:-}" ]; then
    echo "refresh-digests: removing $f (no script plays it)"
    rm -f "$f"
  fi
done
git status --short -- "$digests" | sed 's/^/refresh-digests: /' || true
exit "$status"
