#!/bin/bash
# depth_cost.sh [--seconds N] [--size WxH] PROGRAM... [-- SAVER OPTION...]
# A benchmark, not a test: the CPU that the saver takes in module mode
# (--root) on screens of 16, 24 and 30 bits, as a share of one core over
# N seconds (default 30) at WxH (default 1024x768), with each depth's
# ratio to the 24-bit screen. Every program given (say an older build and
# this one) runs on all three depths at once, each on an Xvfb of its own,
# so that all are measured over the same seconds of the same machine. The
# cycles are random, and their cost with them: fix the size (-- --min 90
# --max 90) for figures that repeat.
#
#   tools/bench/depth_cost.sh build/linux/gyrosav -- --min 90 --max 90
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
seconds=30
size=1024x768
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    *) break ;;
  esac
done
programs=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  programs+=("$1")
  shift
done
[ "${1:-}" = "--" ] && shift
if [ "${#programs[@]}" -eq 0 ]; then
  echo "usage: depth_cost.sh [--seconds N] [--size WxH] PROGRAM... [-- SAVER OPTION...]" >&2
  exit 2
fi
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

# One saver on one screen: its user and system time from /proc, in clock
# ticks, over the seconds after a start-up of 3 s.
measure() {
  local program=$1 depth=$2 out=$3
  shift 3
  "$root/script/with-xvfb" --size "${size}x$depth" bash -c '
    "$0" --root "${@:3}" >/dev/null 2>&1 &
    pid=$!
    sleep 3
    before=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
    sleep "$1"
    after=$(awk "{print \$14 + \$15}" /proc/$pid/stat)
    kill $pid
    wait $pid || true
    echo $((after - before)) >"$2"
  ' "$program" "$seconds" "$out" "$@"
}

for i in "${!programs[@]}"; do
  for depth in 16 24 30; do
    measure "${programs[$i]}" "$depth" "$results/$i-$depth" "$@" &
  done
done
wait

ticks=$(getconf CLK_TCK)
echo "module mode (--root) at $size over $seconds s, share of one core${*:+, options: $*}"
for i in "${!programs[@]}"; do
  echo "${programs[$i]}:"
  base=$(cat "$results/$i-24")
  for depth in 16 24 30; do
    used=$(cat "$results/$i-$depth")
    awk -v used="$used" -v base="$base" -v ticks="$ticks" -v s="$seconds" \
        -v depth="$depth" 'BEGIN {
      printf "  %2d-bit screen: %5.1f %%", depth, used * 100 / ticks / s
      if (depth != 24 && base > 0) printf "  (%.2f x the 24-bit)", used / base
      printf "\n"
    }'
  done
done
