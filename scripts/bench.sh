#!/usr/bin/env bash
# Builds the release preset and runs every benchmark, printing each figure as a ratio measured
# side by side in this one run (bench/README.md keeps the latest figures):
#   - unpacking a 50 MB package and a package of 5,000 files of 2 KB: MyDownloader::uncompress
#     against Python's zipfile, unzip and bsdtar;
#   - a transfer of 500 MB from a local nginx on 127.0.0.1, whole and resumed from half: the
#     downloader against curl -o and curl -C -; fetch and unpack against curl + bsdtar and
#     curl + unzip (both sides whole processes, each pair alternated run by run, medians with
#     their spread; see bench/package.cpp);
#   - frame cost, update and software render separately, of the demo scenes against 16.7 ms;
#   - every frame (update + render) of each play script of scripts/play/: first, median, 95th
#     percentile and worst, page-turn frames, launch to the first frame of the routed scene, the
#     decode workers' processor time beside the main thread's; and build/bench/frames.html, a
#     plot of each script's frame times, checked in headless Chromium;
#   - bench_play --screens: the play scripts on every backend built (software, GLES on Mesa's
#     llvmpipe) at 1024 x 614 and at a phone's 2340 x 1080: the main thread's processor time
#     per frame, the GLES renderer's counters per frame (draw calls, texture-and-blend runs,
#     uploads, state changes, framebuffer switches), median and worst, with their goals. The
#     GPU stand-in is slow at 2340 x 1080 (tens of ms of processor time a frame on its own
#     threads), so its keys are PN_BENCH_SCREEN_KEYS (default: a story, a quiz and six games;
#     "all" for every script, hours on two cores);
#   - launch to that frame as a whole headless process, and peak memory of a whole run of each
#     content key with every frame drawn, as on a screen;
#   - bench_render: each case against Cairo doing the same drawing, the page turn, in
#     alternating rounds; bench_frame (synthetic update).
#   scripts/bench.sh [--preset P] [--mb N] [--big-mb N] [--runs N] [--no-build]
#   (defaults: release, 50, 500, 7; PN_BENCH_ROUNDS sets the rounds of bench_play, default 3;
#   PN_BENCH_SCREEN_ROUNDS those of bench_play --screens, default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=release
mb=50
big_mb=500
runs=7
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --preset) preset="$2"; shift 2 ;;
    --mb) mb="$2"; shift 2 ;;
    --big-mb) big_mb="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    -h | --help) sed -n '2,28p' "$0"; exit 0 ;;
    *) echo "bench: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $build -eq 1 ] && bash scripts/build.sh "$preset" >/dev/null
bin="build/$preset"
demo="$bin/demo"
work="$bin/bench-work"
rm -rf "$work"
mkdir -p "$work/server/Interactive_data" "$work/results"
python=/usr/bin/python3

# The package: the demo content copied over and over under one top folder, as the real
# packages are laid out, until the zip reaches the size asked for.
pkg="$work/server/Interactive_data/game_Bench.zip"
"$python" - "$demo/minigame_assets" "$pkg" "$mb" <<'EOF'
import os, sys, zipfile
src, out, mb = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = []
for d, _, fs in os.walk(src):
    for f in sorted(fs):
        files.append(os.path.join(d, f))
files.sort()
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(zipfile.ZipInfo("game_Bench/"), "")
    n = 0
    while os.path.getsize(out) < mb * 1000 * 1000 and n < 100:
        for f in files:
            z.write(f, "game_Bench/copy%02d/%s" % (n, os.path.relpath(f, src)))
        z.fp.flush()
        n += 1
print("bench: package %s, %.1f MB, %d entries" % (out, os.path.getsize(out) / 1e6, len(files) * n + 1))
EOF
# 5,000 files of 2 KB of text in 50 folders, deflated.
small="$work/server/Interactive_data/game_Small.zip"
"$python" - "$small" <<'EOF'
import random, sys, zipfile
rng = random.Random(5000)
words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))))
         for _ in range(500)]
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for i in range(5000):
        text = " ".join(rng.choice(words) for _ in range(400)).encode()[:2048]
        z.writestr("game_Small/d%02d/f%04d.txt" % (i // 100, i), text)
print("bench: package %s, 5,000 files of 2 KB" % sys.argv[1])
EOF
# A large file for the transfer alone (random bytes; what it holds does not matter).
big="$work/server/Interactive_data/big.bin"
head -c "$((big_mb * 1000 * 1000))" /dev/urandom >"$big"

port=$("$python" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
bash scripts/serve-content.sh --background "$port" "$work/server" >/dev/null
trap 'bash scripts/serve-content.sh stop "$port" >/dev/null 2>&1 || true' EXIT
url="http://127.0.0.1:$port/Interactive_data/game_Bench.zip"
big_url="http://127.0.0.1:$port/Interactive_data/big.bin"

keys=$("$python" -c 'import json,sys; print("\n".join(sorted(json.load(open(sys.argv[1])))))' \
  "$demo/server/packages.json" | "$bin/tools/soak/playnest-openable-keys" | paste -sd, -)

json() { "$1" --benchmark_format=json --benchmark_out="$work/results/$2.json" \
  --benchmark_out_format=json >/dev/null; }
PN_BENCH_PACKAGE="$pkg" PN_BENCH_SMALL="$small" PN_BENCH_URL="$url" PN_BENCH_BIG_URL="$big_url" \
  PN_BENCH_RUNS="$runs" "$bin/bench/bench_package" "$work/results/package.tsv" >/dev/null
rm -f "$big"
PN_BENCH_DEMO="$demo" PN_BENCH_KEYS="$keys" json "$bin/bench/bench_scenes" scenes
[ -x "$bin/bench/bench_frame" ] && json "$bin/bench/bench_frame" frame
"$bin/bench/bench_render" >"$work/results/render.txt"
mkdir -p "$work/results/frames"
PN_BENCH_DEMO="$demo" PN_BENCH_FRAMES="$work/results/frames" "$bin/bench/bench_play" \
  >"$work/results/play.txt"
screen_keys=${PN_BENCH_SCREEN_KEYS:-Aesop_grape Talmud_king BobuQuiz_01 Kitoki03_06 Kitoki04_06 Zubi01_01 Zubi01_03 SongToad}
[ "$screen_keys" = all ] && screen_keys=
# shellcheck disable=SC2086  # the keys are words
PN_BENCH_DEMO="$demo" PN_BENCH_ROUNDS="${PN_BENCH_SCREEN_ROUNDS:-1}" "$bin/bench/bench_play" --screens \
  $screen_keys >"$work/results/screens.txt"
"$python" tools/gallery/frames.py "$work/results/frames" build/bench/frames.html
"$python" tests/gallery/check_plots.py build/bench/frames.html

# Whole processes: launch to the first frame that shows the routed scene (a snapshot of it,
# taken after as many frames as bench_play found), median of five; peak memory of a run of the
# key's play script, or of a 120 s monkey run when there is none.
player="$bin/apps/player/playnest-player"
: >"$work/results/process.tsv"
for key in ${keys//,/ }; do
  dir="$work/run-$key"
  mkdir -p "$dir"
  routed=$(awk -v k="$key" '$1 == k {f = 1} f && /launch to the first frame/ {print $10; exit}' \
    "$work/results/play.txt")
  printf 'wait %s\nsnapshot first.png\nquit\n' "${routed:-0}" >"$dir/first.txt"
  launch=$("$python" - "$player" "$key" "$dir" <<'EOF'
import subprocess, sys, time
player, key, d = sys.argv[1:4]
runs = []
for i in range(5):
    t0 = time.perf_counter()
    subprocess.run([player, "--headless", "--key", key, "--seed", "1", "--script", d + "/first.txt",
                    "--snapshot-dir", d, "--writable", d + "/w"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    runs.append(time.perf_counter() - t0)
runs.sort()
print("%.1f [%.1f-%.1f]" % (runs[2] * 1000, runs[0] * 1000, runs[4] * 1000))
EOF
)
  script="scripts/play/$key.txt"
  if [ -f "$script" ]; then how="$script"; args=(--script "$script"); else how="monkey 120 s"; args=(--monkey 120); fi
  /usr/bin/time -f '%M %e' -o "$dir/time.txt" "$player" --headless --draw-every-frame --key "$key" --seed 1 \
    --writable "$dir/w2" --snapshot-dir "$dir" "${args[@]}" >/dev/null 2>&1 || true
  read -r rss wall <"$dir/time.txt"
  printf '%s\t%s\t%s\t%s\t%s\n' "$key" "$launch" "$rss" "$wall" "$how" >>"$work/results/process.tsv"
done

"$python" - "$work/results" "$mb" <<'EOF'
import json, os, re, sys
res, mb = sys.argv[1], sys.argv[2]
def load(name):
    p = os.path.join(res, name + ".json")
    if not os.path.exists(p):
        return {}
    return {re.split(r"/(?:iterations|min_time|manual_time)", b["name"])[0]: b
            for b in json.load(open(p))["benchmarks"]}
def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale
print()
print("== package of %s MB; medians of alternating runs, spread lowest-highest, in ms" % mb)
tsv = os.path.join(res, "package.tsv")
for line in open(tsv) if os.path.exists(tsv) else []:
    f = line.rstrip("\n").split("\t")
    if f[1] == "failed":
        print("%-20s failed" % f[0])
        continue
    what, a, am, asp, b, bm, bsp, r, goal = f
    print("%-18s %-12s %8s (%s)  %-14s %8s (%s)  ratio %s  goal %s"
          % (what, a, am, asp, b, bm, bsp, r, goal or "-"))
sc = load("scenes")
print()
print("== frame cost against 16.7 ms (share of the budget)")
for name, b in sc.items():
    if name.startswith("BM_Scene"):
        print("%-44s %8.3f ms   %6.2f %%" % (name, ms(b), b.get("budget_pct", 0)))
for name, b in load("frame").items():
    print("%-44s %8.3f ms   %6.2f %%" % (name, ms(b), b.get("budget_pct", 0)))
print()
print("== software render: renderer / reference, alternating rounds, median [25th-75th]")
print(open(os.path.join(res, "render.txt")).read().rstrip())
print()
print("== play scripts: every frame, update + render")
print(open(os.path.join(res, "play.txt")).read().rstrip())
print()
print("== play scripts on every backend at 1024 x 614 and 2340 x 1080: processor time and GLES counters")
print(open(os.path.join(res, "screens.txt")).read().rstrip())
print()
print("== launch to the first frame of the routed scene (headless process) and memory")
for line in open(os.path.join(res, "process.tsv")):
    key, launch, rss, wall, how = line.rstrip("\n").split("\t")
    print("%-44s %8s ms (whole process); peak %.1f MB over %s s (%s)"
          % (key, launch, int(rss) / 1024, wall, how))
EOF
