#!/usr/bin/env bash
# Plays one script twice, in the player and in the JVM host, and compares the snapshots and the
# host calls of the two runs.
#   compare.sh PLAYER JAVA CLASSES LIBDIR ASSETS KEY SCRIPT WORKDIR DRAW_EVERY
set -euo pipefail
player="$1" java="$2" classes="$3" libdir="$4" assets="$5" key="$6" script="$7" work="$8"
draw="$9"
rm -rf "$work"
mkdir -p "$work/player" "$work/host"
"$player" --headless --key "$key" --seed 1 --assets "$assets" --script "$script" --audit \
  --trace "$work/trace.jsonl" --snapshot-dir "$work/player" --writable "$work/player-writable" \
  >"$work/player.log" 2>&1 || { echo "FAIL: the player failed"; cat "$work/player.log"; exit 1; }
"$java" -Xcheck:jni -Djava.library.path="$libdir" -cp "$classes" com.playnest.jvmhost.JvmHost \
  --assets "$assets" --writable "$work/host-writable" --key "$key" --seed 1 --script "$script" \
  --snapshot-dir "$work/host" --calls "$work/calls.txt" --draw-every "$draw" \
  >"$work/host.log" 2>&1 || { echo "FAIL: the JVM host failed"; cat "$work/host.log"; exit 1; }
if grep -q "WARNING in native method\|FATAL ERROR" "$work/host.log"; then
  echo "FAIL: JNI checks"; cat "$work/host.log"; exit 1
fi
"$java" -cp "$classes" com.playnest.jvmhost.Compare "$work/player" "$work/host" \
  "$work/trace.jsonl" "$work/calls.txt"
