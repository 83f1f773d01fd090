#!/usr/bin/env bash
# Monkey soak: every content key of the demo content that this build can open is played
# headless under the sanitizers (preset asan) with random taps, drags, several fingers, back
# presses, trips to the background and host video ends, for a budget of virtual seconds per
# key. When the engine ends early (the child left), the key starts again with the next seed
# until the budget is spent. A run fails on a crash, a sanitizer report (leaks included), a
# hang, a missing asset or an error in the log. The first round of every key runs twice and
# must give the same trace: a seed reproduces a run.
#   scripts/soak.sh [--seconds N] [--seed S] [--preset P] [--no-build] [KEY...]
# Defaults: 600 s per key, seed 1, preset asan. Work files: build/soak/<key>/.
# Replay one round:  build/asan/apps/player/playnest-player --key KEY --seed SEED --monkey S
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
seed=1
preset=asan
build=1
keys=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --preset) preset="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    -h | --help) sed -n '2,12p' "$0"; exit 0 ;;
    *) keys+=("$1"); shift ;;
  esac
done

[ $build -eq 1 ] && bash scripts/build.sh "$preset"
bin="build/$preset"
player="$bin/apps/player/playnest-player"
demo="$bin/demo"
if [ ${#keys[@]} -eq 0 ]; then
  mapfile -t keys < <(/usr/bin/python3 -c 'import json,sys; print("\n".join(sorted(json.load(open(sys.argv[1])))))' \
    "$demo/server/packages.json" | "$bin/tools/soak/playnest-openable-keys")
fi
if [ ${#keys[@]} -eq 0 ]; then
  echo "soak: no content key can be opened by this build" >&2
  exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Log lines that mean something went wrong inside the engine or the scenes.
errors='error|fail|cannot|can not|invalid|null|not found|missing|unknown|refus|out of range|negative|overflow'

# Plays one round; prints the virtual seconds it used. Fails with a message on any fault.
round() {
  local key="$1" s="$2" budget="$3" dir="$4" name="$5"
  rm -rf "$dir/writable"
  local limit
  limit=$(awk -v b="$budget" 'BEGIN { l = 60 + b; print int(l) }')
  local rc=0
  timeout --kill-after=10 "$limit" "$player" --key "$key" --seed "$s" --monkey "$budget" --audit \
    --writable "$dir/writable" --trace "$dir/$name.jsonl" >"$dir/$name.out" 2>"$dir/$name.err" || rc=$?
  local why=""
  if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
    why="hung (no end within $limit s of real time)"
  elif [ $rc -eq 3 ]; then
    why="missing assets: $(grep '^missing' "$dir/$name.out" | head -3 | tr '\n' ' ')"
  elif [ $rc -ne 0 ]; then
    why="exit code $rc"
  elif grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$dir/$name.err"; then
    why="sanitizer report"
  elif grep '"ev":"log"' "$dir/$name.jsonl" | grep -q -i -E "$errors"; then
    why="error in the log: $(grep '"ev":"log"' "$dir/$name.jsonl" | grep -i -E "$errors" | head -1)"
  fi
  if [ -n "$why" ]; then
    echo "soak: $key seed $s FAILED: $why" >&2
    grep -E 'ERROR|SUMMARY|runtime error|#[0-9] ' "$dir/$name.err" | head -20 >&2 || true
    echo "soak: replay: $player --key $key --seed $s --monkey $budget   (files in $dir)" >&2
    return 1
  fi
  sed -n 's/^monkey: [0-9]* actions in \([0-9.]*\) s$/\1/p' "$dir/$name.out" | tail -1
}

status=0
for key in "${keys[@]}"; do
  dir="build/soak/$key"
  rm -rf "$dir"
  mkdir -p "$dir"
  left="$seconds"
  n=0
  actions=0
  while awk -v l="$left" 'BEGIN { exit !(l >= 1) }'; do
    s=$((seed * 1000 + n))
    if ! used=$(round "$key" "$s" "$left" "$dir" "round$n"); then status=1; break; fi
    if [ $n -eq 0 ]; then
      if ! round "$key" "$s" "$left" "$dir" "again" >/dev/null; then status=1; break; fi
      if ! cmp -s "$dir/round0.jsonl" "$dir/again.jsonl"; then
        echo "soak: $key seed $s FAILED: the same seed gave another trace (diff $dir/round0.jsonl $dir/again.jsonl)" >&2
        status=1
        break
      fi
    fi
    a=$(sed -n 's/^monkey: \([0-9]*\) actions.*/\1/p' "$dir/round$n.out" | tail -1)
    actions=$((actions + ${a:-0}))
    # A round that ended at once would spin: count at least one frame.
    left=$(awk -v l="$left" -v u="${used:-0}" 'BEGIN { u = (u < 0.0167 ? 0.0167 : u); printf "%.4f", l - u }')
    n=$((n + 1))
  done
  [ $status -ne 0 ] && break
  echo "soak: $key ok: ${seconds} s in $n rounds, $actions actions (seeds $((seed * 1000))-$((seed * 1000 + n - 1)))"
done
exit $status
