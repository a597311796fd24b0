#!/bin/bash
# saver_table.sh [--seconds N] PROGRAM... : the speed section's table, from
# outside, for each program given (an older build and this one, say) side
# by side: saver_cost's lines for the saver under a daemon (--root, the
# default delay) at 3840 x 2160 with the program's own threads and with
# one, under a daemon at 1920 x 1080, and "gyrosav /s" at 1920 x 1080;
# settings max 95, min 60, speed 2, depth 3. A benchmark, not a test.
#
#   tools/bench/saver_table.sh /tmp/old/build/linux/gyrosav build/linux/gyrosav
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cost="${SAVER_COST:-$root/build/linux/tools/bench/saver_cost}"
seconds=10
if [ "${1:-}" = "--seconds" ]; then seconds=$2; shift 2; fi
if [ $# -eq 0 ]; then
  echo "usage: saver_table.sh [--seconds N] PROGRAM..." >&2
  exit 2
fi
"$cost" --seconds "$seconds" --size 3840x2160 --mode root "$@"
"$cost" --seconds "$seconds" --size 3840x2160 --mode root --threads 1 "$@"
"$cost" --seconds "$seconds" --size 1920x1080 --mode root "$@"
"$cost" --seconds "$seconds" --size 1920x1080 --mode window "$@"
