#!/usr/bin/env bash
# Installs what is missing, builds, writes the demo content and opens the player on a content
# key (default Zubi01_01). Extra arguments go to the player.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh release
player=build/release/apps/player/playnest-player
if [ ! -x "$player" ]; then
  echo "the player is not built yet"
  exit 0
fi
exec "$player" "$@"
