#!/bin/bash
# run_parity.sh NATIVE_TOOL WINDOWS_TOOL WORK_DIR
# The CTest test "parity" of the Windows build: draws the frames with the
# native tool (software surfaces) and with the Windows tool under Wine on
# a private Xvfb, and compares the two files byte for byte. Exit 77 (a
# skip) when the native build has no tool.
set -uo pipefail
native="$1"
windows="$2"
work="$3"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

if [ ! -x "$native" ]; then
  echo "parity: no native tool at $native; build the linux preset first" \
       "(or point GYROSAV_NATIVE_BUILD at a native build tree)"
  exit 77
fi
mkdir -p "$work"
rm -f "$work/parity-native.bin" "$work/parity-windows.bin"

if ! "$native" "$work/parity-native.bin"; then
  echo "parity: the native tool failed"
  exit 1
fi
# The Windows tool writes into the current directory: no path to translate.
if ! (cd "$work" && "$root/script/with-xvfb" "$root/script/wine-exec" "$windows" parity-windows.bin); then
  echo "parity: the Windows tool failed under Wine"
  exit 1
fi
if cmp -s "$work/parity-native.bin" "$work/parity-windows.bin"; then
  "$native" --compare "$work/parity-native.bin" "$work/parity-windows.bin"
  exit 0
fi
cmp "$work/parity-native.bin" "$work/parity-windows.bin" | head -n 1
"$native" --compare "$work/parity-native.bin" "$work/parity-windows.bin"
exit 1
