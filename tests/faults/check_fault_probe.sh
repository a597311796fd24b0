#!/bin/bash
# check_fault_probe.sh FAULTS PROBE [RUNNER...]: each of the blank-separated
# FAULTS ends the process with exit code 1 and prints nothing; without a
# fault ("none") it ends with 0.
set -uo pipefail
faults="$1"
probe="$2"
shift 2
status=0
for fault in $faults none; do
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
