#!/bin/bash
# frames_parity.sh LINUX_DUMP HEADLESS_DUMP WORKDIR
# Runs the saver's cycles on X11 (DISPLAY must be a 640x480 screen of its
# own), replays the same cycles on the headless platform and requires the
# two dumps to be identical: the parameters of every cycle, the canvas and
# the window pixels. On a difference it names the first differing pixel.
set -euo pipefail
linux_dump="$1"
headless_dump="$2"
work="$3"
mkdir -p "$work"
x11="$work/x11.txt"
headless="$work/headless.txt"

"$linux_dump" >"$x11"
grep '^cycle [0-9]* step ' "$x11" | "$headless_dump" >"$headless"

cycles=$(grep -c '^cycle [0-9]* step ' "$x11")
motions=$(grep '^cycle [0-9]* step ' "$x11" | sed 's/.* motion //' | sort -u | tr '\n' ' ')
echo "cycles compared: $cycles, motions seen: $motions"

if cmp -s "$x11" "$headless"; then
  echo "X11 and headless frames are identical ($(wc -c <"$x11") bytes)"
  rm -f "$x11" "$headless"  # tens of megabytes; kept only when they differ
  exit 0
fi

line=$( (cmp "$x11" "$headless" 2>&1 || true) | sed -n 's/.* line \([0-9]*\).*/\1/p')
if [ -z "$line" ]; then
  echo "the dumps differ in length:" >&2
  cmp "$x11" "$headless" >&2 || true
  exit 1
fi
# A pixel row reads "cycle C canvas y Y: p0 p1 ...", so field 6 is x = 0.
awk -v line="$line" '
  FNR == line { row[FILENAME == ARGV[1] ? 1 : 2] = $0 }
  END {
    n = split(row[1], a, " "); m = split(row[2], b, " ")
    for (i = 1; i <= (n > m ? n : m); ++i) {
      if (a[i] == b[i]) continue
      if (a[4] == "y" && i >= 6)
        printf "first difference: cycle %s %s pixel (%d, %d): X11 %s, headless %s\n",
               a[2], a[3], i - 6, a[5] + 0, a[i], b[i]
      else
        printf "first difference, line %d field %d:\n  X11:      %s\n  headless: %s\n",
               line, i, row[1], row[2]
      exit
    }
  }' "$x11" "$headless" >&2
exit 1
