#!/usr/bin/env bash
# The arm64 build (the phones' processor) on an x86-64 machine, its tests under qemu-user, and a
# comparison of its play-script traces and snapshots with the x86-64 debug build's.
#
#   scripts/cross-arm64.sh          sysroot, build, the unit tests and one seed of every play
#                                   script under emulation, then the comparison (what CI runs)
#   scripts/cross-arm64.sh --all    the same with the whole test suite under emulation
#   scripts/cross-arm64.sh --sysroot-only
#
# Only Debian's cross compiler and qemu-user are installed into this machine. The arm64
# libraries the build links come from Debian's arm64 packages, fetched through a private apt
# configuration (its own sources, state folder and an empty status file: nothing is installed
# and no foreign architecture is added) and unpacked into build/arm64-sysroot.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=ci
for a in "$@"; do
  case "$a" in
    --all) mode=all ;;
    --sysroot-only) mode=sysroot ;;
    *) echo "usage: scripts/cross-arm64.sh [--all | --sysroot-only]" >&2; exit 2 ;;
  esac
done
start=$SECONDS
step() { echo "== cross-arm64: $1 (at $((SECONDS - start)) s)"; }
fail() { echo "cross-arm64: $1" >&2; exit 1; }
jobs=${PLAYNEST_JOBS:-$(nproc)}

# --- the cross compiler and the emulator, on this machine ----------------------------------
bash scripts/install-deps.sh g++-aarch64-linux-gnu qemu-user debian-archive-keyring ||
  fail "could not install the cross compiler and qemu-user from Debian's package registry"

# --- the arm64 sysroot ---------------------------------------------------------------------
# The -dev packages of what the build links (see scripts/install-deps.sh), arm64 builds.
target_pkgs=(
  libc6-dev libstdc++-12-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libfreetype-dev libpng-dev libstb-dev
  libpugixml-dev rapidjson-dev libcurl4-openssl-dev libminizip-dev zlib1g-dev libdeflate-dev
  libmpg123-dev libsdl2-dev libsdl2-mixer-dev
)
sysroot=$root/build/arm64-sysroot
apt_dir=$root/build/arm64-apt
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
want="$codename ${target_pkgs[*]}"
make_sysroot() {
  rm -rf "$sysroot" "$apt_dir"
  mkdir -p "$apt_dir"/{etc/preferences.d,etc/sources.list.d,lists/partial,archives/partial}
  : >"$apt_dir/status"
  local key=/usr/share/keyrings/debian-archive-keyring.gpg
  cat >"$apt_dir/etc/sources.list" <<SRC
deb [arch=arm64 signed-by=$key] http://deb.debian.org/debian $codename main
deb [arch=arm64 signed-by=$key] http://deb.debian.org/debian $codename-updates main
deb [arch=arm64 signed-by=$key] http://deb.debian.org/debian-security $codename-security main
SRC
  # The machine's own apt settings stay (how it reaches the registry); sources, preferences,
  # state and cache are the private ones.
  local apt=(apt-get -q -o Dir::Etc::SourceList="$apt_dir/etc/sources.list"
    -o Dir::Etc::SourceParts="$apt_dir/etc/sources.list.d"
    -o Dir::Etc::Preferences="$apt_dir/etc/preferences" -o Dir::Etc::PreferencesParts="$apt_dir/etc/preferences.d"
    -o Dir::State="$apt_dir" -o Dir::State::Lists="$apt_dir/lists" -o Dir::State::status="$apt_dir/status"
    -o Dir::Cache="$apt_dir" -o Dir::Cache::Archives="$apt_dir/archives"
    -o APT::Architecture=arm64 -o APT::Architectures::=arm64 -o APT::Sandbox::User=root
    -o Debug::NoLocking=1 -o APT::Install-Recommends=0)
  step "arm64 package lists (private apt state in build/arm64-apt)"
  "${apt[@]}" update >"$apt_dir/update.log" 2>&1 ||
    { cat "$apt_dir/update.log" >&2; fail "apt-get update of the arm64 lists failed: Debian's package registry cannot be reached"; }
  step "downloading the arm64 packages"
  "${apt[@]}" install -y --download-only "${target_pkgs[@]}" >"$apt_dir/download.log" 2>&1 ||
    { tail -30 "$apt_dir/download.log" >&2; fail "downloading the arm64 packages failed"; }
  step "unpacking $(ls "$apt_dir"/archives/*.deb | wc -l) packages into build/arm64-sysroot"
  mkdir -p "$sysroot"
  for deb in "$apt_dir"/archives/*.deb; do
    dpkg-deb -x "$deb" "$sysroot"
  done
  # Links that point at an absolute path would leave the sysroot: make them relative.
  find "$sysroot" -type l -lname '/*' | while read -r link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$target")" "$link"
  done
  echo "$want" >"$sysroot/.packages"
}
fresh=()
if [ ! -f "$sysroot/.packages" ] || [ "$(cat "$sysroot/.packages")" != "$want" ]; then
  make_sysroot
  fresh=(--fresh)  # what the configure step found in the old sysroot is stale
fi
[ "$mode" = sysroot ] && { step "sysroot ready"; exit 0; }

# --- configure and build -------------------------------------------------------------------
build=$root/build/arm64
# The JDK's jni.h and jni_md.h are the same on every Linux processor: this machine's serve.
jdk_include=/usr/lib/jvm/default-java/include
jni_args=()
if [ -f "$jdk_include/jni.h" ] && [ -f "$jdk_include/linux/jni_md.h" ]; then
  jni_args=(-DPLAYNEST_JNI_INCLUDE="$jdk_include" -DPLAYNEST_JNI_MD_INCLUDE="$jdk_include/linux")
fi
step "configure (cmake/aarch64-linux-gnu.cmake)"
cmake "${fresh[@]}" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DPLAYNEST_SYSROOT="$sysroot" \
  "${jni_args[@]}" >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; fail "configuring the arm64 build failed"; }
step "build (-j $jobs)"
cmake --build "$build" -j "$jobs" >"$build.build.log" 2>&1 ||
  { grep -B2 -A20 'FAILED' "$build.build.log" | head -60 >&2; fail "the arm64 build failed (log: $build.build.log)"; }
if grep -q 'warning:' "$build.build.log"; then
  grep 'warning:' "$build.build.log" | head -20 >&2
  fail "the arm64 build has warnings (log: $build.build.log)"
fi

# --- tests under emulation -----------------------------------------------------------------
# Tests that only the emulator breaks, by name, with the reason. They are not run here (and say
# so); they pass on arm64 hardware and in every native build.
emulator_breaks=(
  "ProcessTest.AProgramThatCannotBeStartedIsMinusOne|qemu-user runs glibc's posix_spawn as a fork and exec, so a program that cannot be started shows as exit 127 instead of a failed spawn"
  "Player.AWindowAtAnyFrameRateKeepsRealTime|an emulated software-rendered window frame takes several times a frame's real time, so a 3 s game wait takes 20 s or more of wall time"
)
# The play scripts drawn with GLES: Mesa's software GL driver under qemu-user takes seconds a frame,
# so each would run past its time limit. The GLES unit and golden-scene parity tests still run here;
# the play scripts' traces do not depend on the renderer, and their software runs are compared below.
echo "cross-arm64: not run under emulation: gles_play_* (Mesa's software GL driver under qemu-user draws a frame in seconds)"
exclude="^gles_play_"
for entry in "${emulator_breaks[@]}"; do
  name=${entry%%|*}
  echo "cross-arm64: not run under emulation: $name (${entry#*|})"
  exclude+="${exclude:+|}^${name//./\\.}\$"
done
if [ "$mode" = ci ]; then
  # One seed of every play script (its first); the other seeds run with --all. The bundled-assets
  # runs repeat every play script from a zip; the file layer they test is the same code on every
  # processor, so one story and one game stand for them here.
  for script in scripts/play/*.txt; do
    key=$(basename "$script" .txt)
    seeds=$(sed -n 's/^# seeds:[ ]*//p' "$script" | head -1)
    for seed in $(echo "$seeds" | cut -s -d' ' -f2-); do
      exclude+="|^play_${key}_seed${seed}\$"
    done
    case "$key" in Aesop_grape | Zubi01_01) ;; *) exclude+="|^bundle_assets_${key}\$" ;; esac
  done
fi
step "tests under qemu-aarch64 ($mode)"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 -E "$exclude" ||
  fail "tests failed under emulation (see above)"

# --- the same traces and pictures as x86-64 ------------------------------------------------
reference=$root/build/debug/tests/e2e
if [ "$mode" = all ] || ! ls -d "$reference"/play_* >/dev/null 2>&1; then
  step "x86-64 play scripts for the comparison"
  bash scripts/build.sh debug >/dev/null
  ctest --preset debug -R '^play_' -j "$jobs" >/dev/null || fail "x86-64 play scripts failed"
fi
step "comparing the play-script traces and snapshots with x86-64"
python3 scripts/compare-play.py "$reference" "$build/tests/e2e" ||
  fail "the arm64 traces or snapshots differ from the x86-64 ones (listed above)"
step "done"
