#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz) and runs each for a set time against its seeds:
# the hand-made ones in fuzz/corpus/<target>/ and files of the demo content. What a run adds
# to the corpus stays in build/fuzz-work/corpus/ for the next run.
#   scripts/fuzz.sh [--seconds N] [--jobs N] [--no-build] [TARGET...]
# Defaults: 60 s per target, targets side by side on all cores, every target. A crash, leak or
# time-out leaves its input in build/fuzz-work/artifacts/<target>/ and makes the script fail; commit
# that input under tests/regressions/inputs/<target>/ and fix the reader.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=60
jobs=$(nproc)
build=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    -h | --help) sed -n '2,8p' "$0"; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done

if [ $build -eq 1 ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$(nproc)"
fi
bin=build/fuzz/fuzz
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin"/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

# Demo content of whichever build made it last.
demo=""
for d in build/debug/demo build/asan/demo build/release/demo build/*/demo; do
  if [ -d "$d/minigame_assets" ]; then demo="$d"; break; fi
done

# Copies up to 40 demo files of one kind into a seed folder (small ones: big seeds slow the
# mutations down without reaching more code).
seed_demo() {
  local out="$1" pattern="$2"
  [ -n "$demo" ] || return 0
  find "$demo/minigame_assets" -name "$pattern" -size -64k 2>/dev/null | sort | sed -n '1,40p' |
    while read -r f; do cp "$f" "$out/$(echo "${f#"$demo"/}" | tr '/' '_')"; done
}

seeds_for() {
  local t="$1" out="build/fuzz-work/seeds/$t"
  rm -rf "$out"
  mkdir -p "$out"
  case "$t" in
    text_table) seed_demo "$out" 'strings*.xml' ;;
    sheet) seed_demo "$out" '*.plist' ;;
    atlas) seed_demo "$out" '*.atlas' ;;
    skeleton)
      [ -n "$demo" ] && find "$demo/minigame_assets" -name '*.atlas' -size -64k | sort | sed -n '1,40p' |
        while read -r a; do
          j="${a%.atlas}.json"
          [ -f "$j" ] && cp "$j" "$out/$(echo "${j#"$demo"/}" | tr '/' '_')"
        done
      ;;
    page) seed_demo "$out" 'story*_data.json' ;;
    unpack)
      # Small zips with the layout of the real packages, made from demo files (the target
      # unpacks pkg.zip, so its entries belong under pkg/).
      if [ -n "$demo" ]; then
        /usr/bin/python3 - "$demo/minigame_assets" "$out" <<'EOF'
import os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
tops = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
for n, top in enumerate(tops[:6]):
    files = sorted(f for f in os.listdir(os.path.join(src, top))
                   if os.path.getsize(os.path.join(src, top, f)) < 4096)[:4]
    with zipfile.ZipFile(os.path.join(out, "demo_%d.zip" % n), "w") as z:
        z.writestr(zipfile.ZipInfo("pkg/" + top + "/"), "")
        for i, f in enumerate(files):
            z.write(os.path.join(src, top, f), "pkg/" + top + "/" + f,
                    compress_type=zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)
EOF
      fi
      ;;
  esac
}

mkdir -p build/fuzz-work/logs
pids=()
names=()
status=0
run_one() {
  local t="$1"
  local corpus="build/fuzz-work/corpus/$t" art="build/fuzz-work/artifacts/$t/"
  mkdir -p "$corpus" "$art"
  seeds_for "$t"
  local dirs=("$corpus" "build/fuzz-work/seeds/$t")
  [ -d "fuzz/corpus/$t" ] && dirs+=("fuzz/corpus/$t")
  [ -d "tests/regressions/inputs/$t" ] && dirs+=("tests/regressions/inputs/$t")
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:${ASAN_OPTIONS:-}" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$art" "${dirs[@]}" >"build/fuzz-work/logs/$t.log" 2>&1
}

for t in "${targets[@]}"; do
  if [ ! -x "$bin/fuzz_$t" ]; then echo "fuzz: no target fuzz_$t" >&2; exit 2; fi
  while [ ${#pids[@]} -ge "$jobs" ]; do
    wait "${pids[0]}" || { status=1; echo "fuzz: ${names[0]} FAILED (build/fuzz-work/logs/${names[0]}.log)"; }
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  done
  echo "fuzz: $t for ${seconds}s"
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { status=1; echo "fuzz: ${names[$i]} FAILED (build/fuzz-work/logs/${names[$i]}.log)"; }
done

for t in "${targets[@]}"; do
  log="build/fuzz-work/logs/$t.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  echo "fuzz: $t ${runs:-?} inputs, ${cov:-no coverage line}"
  if grep -q -E '^==[0-9]+==ERROR|^SUMMARY: |deadly signal|Test unit written' "$log"; then
    status=1
    grep -E "^==[0-9]+==ERROR|^SUMMARY: |Test unit written|^$t: " "$log" | head -5
  fi
done
if [ $status -ne 0 ]; then
  echo "fuzz: a target failed; its input is in build/fuzz-work/artifacts/ (see $root/scripts/fuzz.sh)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets clean"
