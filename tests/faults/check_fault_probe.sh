#!/bin/bash
# check_fault_probe.sh PROBE [RUNNER...]: every fault ends the process
# with exit code 1 and prints nothing; without a fault it ends with 0.
set -uo pipefail
probe="$1"
shift
status=0
for fault in allocation strips unwindable none; do
  expected=1
  [ "$fault" = none ] && expected=0
  output="$("$@" "$probe" "$fault" 2>&1)"
  rc=$?
  if [ "$rc" -ne "$expected" ] || [ -n "$output" ]; then
    echo "$fault: exit code $rc (expected $expected), printed: ${output:-nothing}"
    status=1
  else
    echo "$fault: exit code $rc, nothing printed"
  fi
done
exit $status
