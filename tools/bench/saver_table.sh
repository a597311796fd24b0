#!/bin/bash
# saver_table.sh [--seconds N] PROGRAM... : the speed section's table, from
# outside, for each program given (an older build and this one, say) side
# by side: saver_cost's lines for the saver under a daemon (--root, the
# default delay) at 3840 x 2160 with the program's own threads and with
# one, under a daemon at 1920 x 1080, and "gyrosav /s" at 1920 x 1080;
# settings max 95, min 60, speed 2, depth 3. A benchmark, not a test.
# With --same-cycles, every program and run draws the same cycles.
#
#   tools/bench/saver_table.sh /tmp/old/build/linux/gyrosav build/linux/gyrosav
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cost="${SAVER_COST:-$root/build/linux/tools/bench/saver_cost}"
seconds=10
same=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --same-cycles) same=(--same-cycles); shift ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: saver_table.sh [--seconds N] [--same-cycles] PROGRAM..." >&2
  exit 2
fi
run() { "$cost" --seconds "$seconds" "${same[@]}" "$@"; }
run --size 3840x2160 --mode root "$@"
run --size 3840x2160 --mode root --threads 1 "$@"
run --size 1920x1080 --mode root "$@"
run --size 1920x1080 --mode window "$@"
