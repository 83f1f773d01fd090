# Sourced by the scripts that take "[PRESET] [-j N]": sets $preset (default debug) and $jobs
# (-j N, else $PLAYNEST_JOBS, else every core); --help prints lines 2 to $usage_end of the
# calling script.
preset=debug
jobs="${PLAYNEST_JOBS:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    -j) jobs="${2:?-j needs a number}"; shift 2 ;;
    -j*) jobs="${1#-j}"; shift ;;
    -h | --help) sed -n "2,${usage_end:-4}p" "$0"; exit 0 ;;
    *) preset="$1"; shift ;;
  esac
done
[ -n "$jobs" ] || jobs="$(nproc)"
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$(basename "$0"): the job count must be a whole number from 1, not '$jobs'" >&2
  exit 2
fi
