#!/bin/bash
# check_program.sh OBJDUMP PROGRAM
# The shipped program is a PE32 GUI executable for i386 that imports only
# Windows system DLLs (no compiler runtime DLL beside it).
set -euo pipefail
objdump="$1"
program="$2"
header="$("$objdump" -p "$program")"
grep -q 'file format pei-i386' <<<"$header" || { echo "not PE32 for i386"; exit 1; }
grep -q 'Magic.*010b' <<<"$header" || { echo "not a PE32 image"; exit 1; }
grep -q 'Subsystem.*(Windows GUI)' <<<"$header" || { echo "not a GUI program"; exit 1; }
allowed='^(KERNEL32|USER32|GDI32|msvcrt|ADVAPI32|SHELL32|COMCTL32)\.dll$'
status=0
while read -r dll; do
  if [[ "$dll" =~ $allowed ]]; then
    echo "imports $dll"
  else
    echo "imports $dll, which is not a Windows system DLL"
    status=1
  fi
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$header")
exit $status
