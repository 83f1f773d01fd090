#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds the consumer project against it twice (through
# find_package and through pkg-config) and runs both.
#   consumer_test.sh BUILD_DIR SOURCE_DIR DEMO_DIR WORK_DIR
set -euo pipefail
build="$1" source="$2" demo="$3" work="$4"
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
# A sanitizer build's runtime, preloaded into the consumers only (PN_CONSUMER_PRELOAD).
run() { LD_PRELOAD="${PN_CONSUMER_PRELOAD:-}" "$@"; }
run "$work/build/consumer" "$demo" "$work/writable-cmake"
libdir="$(dirname "$(find "$work/prefix" -name playnest.pc)")/.."
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -o "$work/consumer-pc" "$source/main.c" $(pkg-config --cflags --libs playnest) \
  -Wl,-rpath,"$(pkg-config --variable=libdir playnest)"
run "$work/consumer-pc" "$demo" "$work/writable-pc"
