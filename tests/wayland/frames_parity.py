#!/usr/bin/python3
"""The saver's frames on Wayland against the headless platform's.

  frames_parity.py WAYLAND_DUMP HEADLESS_DUMP DESKTOP_WINDOW WORKDIR

Starts a headless sway (compositors.py) with one 640x480 output at scale
1 and XWayland off, shows desktop_window's distinct picture on it (the
frame dump's desktop picture, which the dump requires the backend's
screencopy to give exactly), runs the Wayland frame dump there as the
session does, with the Wayland backend forced (GDK_BACKEND=wayland),
replays its cycles on the headless platform and requires the two texts
to be identical: each cycle's parameters, its canvas, the buffers last
committed to the compositor (window) and grim's screenshot of the output
after the cycle's last frame (screen). On a difference it names the
first differing pixel. Exits 0 when they are identical, 1 when not, 2
when a program is missing.
"""

import os
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compositors as c  # noqa: E402
from compositors import Failed, check, log, wait_until  # noqa: E402

WIDTH, HEIGHT = 640, 480
# A busy machine may take this long to start sway or to run the cycles.
START = c.PATIENCE
RUN = 180


def known_picture():
    """desktop_window's distinct picture as RGB bytes (frame_dump.cpp's
    Desktop)."""
    data = bytearray(WIDTH * HEIGHT * 3)
    for i in range(WIDTH * HEIGHT):
        p = (i * 0x9E3779) & 0xFFFFFF
        data[3 * i:3 * i + 3] = bytes((p >> 16, (p >> 8) & 0xFF, p & 0xFF))
    return bytes(data)


def first_difference(wayland, headless):
    """The first line on which the two dumps differ, named as a pixel where
    it is a row of pixels ("cycle C NAME y Y: p0 p1 ...")."""
    a_lines, b_lines = wayland.split(b"\n"), headless.split(b"\n")
    for number, (a, b) in enumerate(zip(a_lines, b_lines), 1):
        if a == b:
            continue
        a_fields, b_fields = a.decode().split(), b.decode().split()
        for i in range(max(len(a_fields), len(b_fields))):
            x = a_fields[i] if i < len(a_fields) else "(none)"
            y = b_fields[i] if i < len(b_fields) else "(none)"
            if x == y:
                continue
            if len(a_fields) > 5 and a_fields[3] == "y" and i >= 5:
                return ("first difference: cycle %s %s pixel (%d, %s): "
                        "Wayland %s, headless %s"
                        % (a_fields[1], a_fields[2], i - 5,
                           a_fields[4].rstrip(":"), x, y))
            break
        return ("first difference, line %d:\n  Wayland:  %s\n  headless: %s"
                % (number, a.decode(), b.decode()))
    return ("the dumps differ in length: %d and %d lines"
            % (len(a_lines), len(b_lines)))


def run(wayland_dump, headless_dump, desktop_window, work):
    user = c.Nobody(work)
    try:
        sway = c.Sway(user, xwayland=False,
                      outputs=("HEADLESS-1 mode %dx%d position 0 0 scale 1"
                               % (WIDTH, HEIGHT),))
        outputs = sway.outputs()
        check(len(outputs) == 1 and outputs[0]["rect"]["width"] == WIDTH
              and outputs[0]["rect"]["height"] == HEIGHT
              and outputs[0]["scale"] == 1,
              "sway's output is not one %dx%d at scale 1: %s"
              % (WIDTH, HEIGHT, outputs))
        desktop = user.start([desktop_window, "distinct"], "desktop_window.log",
                             stdout=subprocess.PIPE, **sway.variables())
        line = desktop.stdout.readline().decode().strip()
        check(line.startswith("shown"), "desktop_window: %r" % line)
        picture = known_picture()
        wait_until("sway to show the known picture",
                   lambda: sway.screenshot().data == picture, START,
                   interval=0.1)

        dump_path = os.path.join(work, "wayland.txt")
        headless_path = os.path.join(work, "headless.txt")
        with open(dump_path, "wb") as out:
            dump = user.start([wayland_dump], "frame_dump_wayland.log",
                              stdout=out, GDK_BACKEND="wayland",
                              **sway.variables())
        wait_until("the Wayland frame dump to end",
                   lambda: dump.poll() is not None, RUN, interval=0.1)
        with open(os.path.join(work, "frame_dump_wayland.log")) as f:
            dump_log = f.read().strip()
        log("frame_dump_wayland: %s" % dump_log)
        check(dump.returncode == 0,
              "the Wayland frame dump failed (code %s)" % dump.returncode)

        with open(dump_path, "rb") as f:
            wayland = f.read()
        cycle_lines = b"".join(l + b"\n" for l in wayland.split(b"\n")
                               if l.startswith(b"cycle ") and b" step " in l)
        with open(headless_path, "wb") as out:
            replay = subprocess.run([headless_dump, "screen"],
                                    input=cycle_lines, stdout=out,
                                    stderr=subprocess.PIPE, timeout=RUN)
        check(replay.returncode == 0, "the headless replay failed: %s"
              % replay.stderr.decode())
        with open(headless_path, "rb") as f:
            headless = f.read()

        cycles = cycle_lines.count(b"\n")
        motions = sorted({l.rsplit(b" ", 1)[1].decode()
                          for l in cycle_lines.split(b"\n") if l})
        screens = wayland.count(b" screen %d %d\n" % (WIDTH, HEIGHT))
        log("cycles compared: %d, motions seen: %s, screenshots: %d"
            % (cycles, " ".join(motions), screens))
        check(cycles > 0 and screens == cycles,
              "%d cycles, %d screenshots" % (cycles, screens))
        if wayland != headless:
            raise Failed(first_difference(wayland, headless)
                         + " (dumps kept in %s)" % work)
        log("Wayland and headless frames are identical (%d bytes)"
            % len(wayland))
        # Tens of megabytes; kept only when they differ.
        os.remove(dump_path)
        os.remove(headless_path)
    finally:
        user.cleanup()


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        run(*sys.argv[1:])
    except c.Missing as missing:
        print("missing program: %s" % missing, file=sys.stderr)
        return 2
    except Failed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
