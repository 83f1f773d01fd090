#!/usr/bin/env bash
# Installs every Debian package the build, the demo content, the tests and the player need;
# with package names as arguments, those instead (scripts/cross-arm64.sh).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PKGS=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libfreetype-dev libpng-dev libstb-dev
  libpugixml-dev rapidjson-dev libcurl4-openssl-dev libminizip-dev zlib1g-dev libdeflate-dev
  libmpg123-dev libsdl2-dev libsdl2-mixer-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  default-jdk-headless
  nginx curl unzip zip python3 xvfb openssl xdotool libarchive-tools
  fonts-nanum espeak-ng lame sox
  python3-pil libsox-fmt-mp3
  chromium
)
if [ $# -gt 0 ]; then PKGS=("$@"); fi
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
