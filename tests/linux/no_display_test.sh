#!/bin/sh
# Without a display every mode that shows a window ends with code 1 and
# one line on stderr naming the display (or saying DISPLAY is not set);
# an argument text that selects no mode still ends silently with 0.
# Usage: no_display_test.sh PROGRAM
set -u
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A display number no server listens on.
number=64999
while [ -e /tmp/.X11-unix/X$number ] || [ -e /tmp/.X$number-lock ]; do
  number=$((number - 1))
done

settings='[screen]
max=90
min=10
speed=1
threed=1
'

# check DISPLAY-or-"unset" SETTINGS(file|none) ARGUMENT CODE EXPECTED-LINE
check() {
  display=$1 state=$2 argument=$3 code=$4 expected=$5
  rm -rf "$scratch/config" "$scratch/runtime"
  mkdir -p "$scratch/config" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  if [ "$state" = file ]; then
    printf '%s' "$settings" > "$scratch/config/gyrosav.ini"
  fi
  if [ "$display" = unset ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/system" \
      XDG_RUNTIME_DIR="$scratch/runtime" \
      timeout 60 "$program" $argument 2> "$scratch/stderr" > /dev/null
  else
    env -u WAYLAND_DISPLAY DISPLAY="$display" \
      XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/system" XDG_RUNTIME_DIR="$scratch/runtime" \
      timeout 60 "$program" $argument 2> "$scratch/stderr" > /dev/null
  fi
  result=$?
  said=$(cat "$scratch/stderr")
  case="DISPLAY=$display, settings $state, argument '$argument'"
  if [ "$result" != "$code" ]; then
    echo "FAIL $case: exit code $result, expected $code"
    failures=$((failures + 1))
  fi
  if [ "$said" != "$expected" ]; then
    echo "FAIL $case: stderr"
    echo "  said:     $said"
    echo "  expected: $expected"
    failures=$((failures + 1))
  fi
  if [ "$state" = none ] && [ -e "$scratch/config/gyrosav.ini" ]; then
    echo "FAIL $case: a settings file was made"
    failures=$((failures + 1))
  fi
}

message='gyrosav.iniのmax値が不正です'
for display in ":$number" unset; do
  if [ "$display" = unset ]; then
    line='gyrosav: cannot open display: DISPLAY is not set'
  else
    line="gyrosav: cannot open display \"$display\""
  fi
  for argument in /s -S /c -C; do
    check "$display" file "$argument" 1 "$line"
  done
  # The stop message of saver mode cannot be shown: the line holds it.
  check "$display" none /s 1 "$line; message not shown: $message"
  check "$display" none /c 1 "$line"
  # Module mode (a daemon's window, or the root) needs the display too.
  check "$display" none --root 1 "$line"
  # No mode, no window: the silent end needs no display.
  check "$display" file "" 0 ""
  check "$display" file "/p 1234" 0 ""
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "all cases pass"
