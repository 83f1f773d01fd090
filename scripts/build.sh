#!/usr/bin/env bash
# Configures and builds one preset (default: debug).
#   scripts/build.sh [PRESET] [-j N]
# The job count is -j N, else $PLAYNEST_JOBS, else every core.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=debug
jobs="${PLAYNEST_JOBS:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="${2:?-j needs a number}"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    -h | --help) sed -n '2,4p' "$0"; exit 0 ;;
    *) preset="$1"; shift ;;
  esac
done
[ -n "$jobs" ] || jobs="$(nproc)"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "build.sh: the job count must be a whole number from 1, not '$jobs'" >&2
  exit 2
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
