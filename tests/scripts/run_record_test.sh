#!/bin/bash
# script/run without a display, as a new user runs it: the saver recorded
# on a screen of its own into whole 512x384 GIF frames, then the settings
# dialog's picture, each with the paths of what it made and nothing of
# the X server's going in the output. Settings, lock and recording in a
# directory of the test's own.
# run_record_test.sh SCRIPT_RUN
set -uo pipefail
run=$1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "run_record_test: $*" >&2; failures=$((failures + 1)); }

unset DISPLAY WAYLAND_DISPLAY
export GYROSAV_RUN_DIR="$work/run" GYROSAV_RUN_SECONDS=2
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

# The paths after "name:" in the list of what it made.
made() { sed -n "s|^  $1: *\([^ ]*\).*|\1|p" "$work/out"; }

"$run" >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 0 ] || fail "the saver run ended with code $rc: $(tail -n 5 "$work/err")"
grep -q 'X connection' "$work/out" "$work/err" && fail "X's noise in the output"
grep -q '^script/run: recording 2 s on a 1024×768 screen' "$work/err" ||
  fail "no line before the recording"
gif="$(made animation)"
[ "$gif" = "$work/run/gyrosav.gif" ] || fail "the animation is listed as '$gif'"
for path in "$gif" "$(made desktop)" "$(made settings)"; do
  [ -f "$path" ] || fail "listed '$path' is not there"
done
[ "$(made settings)" = "$XDG_CONFIG_HOME/gyrosav.ini" ] || fail "the starter file is not listed"
frames="$(identify -format '%w %h %W %H %X %Y\n' "$gif" 2>/dev/null)"
count=$(printf '%s\n' "$frames" | grep -c .)
[ "$count" -ge 2 ] || fail "the GIF has $count frames"
whole=$(printf '%s\n' "$frames" | grep -c '^512 384 512 384 +0 +0$')
[ "$whole" -eq "$count" ] || fail "$((count - whole)) of $count frames are not whole 512x384 pictures"
convert "$gif[1]" "$work/frame.png" &&
  [ "$(identify -format '%wx%h' "$work/frame.png")" = 512x384 ] ||
  fail "frame 1 read alone is not 512x384"

"$run" --config >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 0 ] || fail "the dialog run ended with code $rc: $(tail -n 5 "$work/err")"
grep -q 'X connection' "$work/out" "$work/err" && fail "X's noise in the output"
dialog="$(made dialog)"
[ "$dialog" = "$work/run/dialog.png" ] || fail "the dialog picture is listed as '$dialog'"
grep -q '^  animation:' "$work/out" && fail "--config lists an animation"
[ -e "$work/run/gyrosav.gif" ] && fail "--config left a GIF"
# The client area is 374x201 pixels; the frame adds a caption bar.
read -r width height < <(identify -format '%w %h' "$dialog" 2>/dev/null || echo 0 0)
{ [ "$width" -ge 374 ] && [ "$width" -le 400 ] &&
  [ "$height" -ge 215 ] && [ "$height" -le 260 ]; } ||
  fail "the dialog picture is ${width}x$height, not the dialog in its frame"

[ "$failures" -eq 0 ] && echo "script/run: recording and dialog picture as a user gets them"
[ "$failures" -eq 0 ]
