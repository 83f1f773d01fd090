#!/usr/bin/env bash
# Configures and builds one preset (default: debug).
#   scripts/build.sh [PRESET] [-j N]
# The job count is -j N, else $PLAYNEST_JOBS, else every core.
set -euo pipefail
cd "$(dirname "$0")/.."
usage_end=4
source scripts/preset-and-jobs.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
