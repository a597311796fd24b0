#!/usr/bin/python3
"""Module mode against hostile windows, pictures and faults, end to end.

  module_faults.py --build DIR CASE
  module_faults.py --list

Cases:
  hostile        one table: whatever another client names as the
                 screenshot (a window, the root, a pixmap beyond the size
                 limit) and whatever --image names (a file declaring a
                 huge size, a FIFO): the saver's own picture, one line on
                 stderr, nothing of what was named on the screen, the first
                 frame soon and little memory.
  image_helper   XScreenSaver's marks on the display with an image helper
                 of the test's own first on PATH: a helper that fails
                 gives the saver's own picture and one line; SIGTERM while
                 a helper hangs ends the saver by the signal at once and
                 the helper with it.
  start_signals  SIGTERM at several moments of start-up in a 3840 x 2160
                 window: the saver dies by it within a moment each time.
  out_of_memory  a window too large for the address space the saver is
                 given (prlimit): exit code 1 and one line on stderr.

Run on a display of its own (script/with-xvfb). Exits 0 when every check
held, 1 when one did not.
"""

import argparse
import os
import signal
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xscreen  # noqa: E402
from daemons import (FLAT, OwnWindows, census, check, end, ends_with,  # noqa
                     log, window_census)
from run_e2e import Failed, wait_until  # noqa: E402
from waits import PATIENCE  # noqa: E402


def stderr_lines(saver):
    return saver.stderr.read().decode(errors="replace").splitlines()


def peak_memory_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def png_declaring(path, width, height):
    """A PNG of a few bytes whose header declares width x height pixels."""
    def chunk(kind, data):
        body = kind + data
        return (struct.pack(">I", len(data)) + body
                + struct.pack(">I", zlib.crc32(body)))
    row = b"\0" + b"\0" * 3 * 16
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                             0, 0, 0))
                + chunk(b"IDAT", zlib.compress(row * 16))
                + chunk(b"IEND", b""))


# ---- Hostile names and pictures ---------------------------------------------

def case_hostile(program):
    with OwnWindows(program) as own:
        server = own.server
        # Something no picture of the saver's may show: the desktop on the
        # root, and a window of a colour of its own.
        xscreen.draw_desktop(xscreen.desktop_picture(640, 480))
        secret = own.window(500, 10, 120, 90, background=FLAT)
        fifo = os.path.join(own.work, "picture.fifo")
        os.mkfifo(fifo)
        huge = os.path.join(own.work, "huge.png")
        png_declaring(huge, 20000, 20000)

        def named(xid):
            return lambda window: server.set_property(
                window.xid, "_SCREENSAVER_SCREENSHOT", "PIXMAP", [xid])

        def wide_pixmap(window):
            window.set_screenshot(16385, 2, [(0, 16385, FLAT)])

        # name, the screenshot property's setter, --image, line on stderr
        table = (
            ("another window as the screenshot", named(secret.xid), None,
             "names a window"),
            ("the root as the screenshot", named(server.root), None,
             "names a window"),
            ("a pixmap beyond the size limit", wide_pixmap, None,
             "larger than 16384 x 16384"),
            ("a PNG declaring 20000 x 20000", None, huge,
             "declares 20000 x 20000 pixels"),
            ("a FIFO as the picture", None, fifo, "is not a regular file"),
        )
        for name, set_screenshot, image, line in table:
            # Inside another window, as a settings panel's preview is.
            panel = own.window(20, 20, 300, 220)
            window = own.window(10, 10, 240, 180, parent=panel)
            if set_screenshot:
                set_screenshot(window)
            arguments = ["--image", image] if image else []
            started = time.monotonic()
            saver = own.start(window, "--max", "100", "--min", "100",
                              *arguments)
            try:
                def drawn():
                    counts = window_census(window)
                    shot = xscreen.screenshot().crop(
                        window.x, window.y, window.width, window.height)
                    check(FLAT.to_bytes(3, "big") not in shot.data
                          and counts["desktop"] == 0,
                          "%s: what was named shows: %s" % (name, counts))
                    return counts["built_in"] > counts["total"] // 4
                wait_until("%s: the saver's own picture" % name, drawn)
                took = time.monotonic() - started
                peak = peak_memory_kb(saver.pid) / 1024
                log("%s: first frame after %.2f s, peak %.0f MB"
                    % (name, took, peak))
                check(peak < 400, "%s: %.0f MB" % (name, peak))
            finally:
                end(saver)
            lines = stderr_lines(saver)
            check(len(lines) == 1 and line in lines[0],
                  "%s: stderr %r, wanted one line with %r"
                  % (name, lines, line))
            panel.destroy()


# ---- XScreenSaver's image helper ------------------------------------------------

def fake_daemon_marks(server):
    """The marks XScreenSaver's daemon leaves on the display."""
    server.set_property(server.root, "_SCREENSAVER_STATUS", "INTEGER",
                        [0, 0, 0])
    mark = xscreen.TestWindow(server, -10, -10, 1, 1)
    server.set_property(mark.xid, "_SCREENSAVER_VERSION", "STRING", "6.06")
    return mark


def helper_processes(tag):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/cmdline" % name, "rb") as f:
                    if tag in f.read():
                        found.append(int(name))
            except OSError:
                pass
    return found


def case_image_helper(program):
    with OwnWindows(program) as own:
        fake_daemon_marks(own.server)
        folder = os.path.join(own.work, "helpers")
        os.mkdir(folder)
        helper = os.path.join(folder, "xscreensaver-getimage")
        path = folder + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        window = own.window(20, 20, 240, 180)
        # The desktop's picture, left as the daemon leaves it: the saver
        # must not take it past the helper.
        window.set_screenshot(640, 480, [(0, 640, FLAT)])

        with open(helper, "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(helper, 0o755)
        saver = own.start(window, PATH=path)
        try:
            def own_picture():
                counts = window_census(window)
                shot = xscreen.screenshot().crop(
                    window.x, window.y, window.width, window.height)
                check(FLAT.to_bytes(3, "big") not in shot.data,
                      "the daemon's picture shows past a failed helper")
                return counts["built_in"] > counts["total"] // 8
            wait_until("the saver's own picture after the helper failed",
                       own_picture)
        finally:
            end(saver)
        lines = stderr_lines(saver)
        check(len(lines) == 1 and "xscreensaver-getimage failed" in lines[0],
              "a failed helper: stderr %r" % lines)

        # The helper's shell and the program it waits for, both to be
        # killed with the saver.
        tags = (helper.encode(), b"sleep\0" + b"607.25")
        with open(helper, "w") as f:
            f.write("#!/bin/sh\nsleep 607.25\n")
        saver = own.start(window, PATH=path)
        wait_until("the hanging helper to start",
                   lambda: all(helper_processes(tag) for tag in tags))
        code, took = ends_with(saver, lambda: saver.send_signal(
            signal.SIGTERM), "SIGTERM")
        log("SIGTERM while the helper hangs: exit code %d after %.3f s"
            % (code, took))
        check(code == -signal.SIGTERM, "exit code %d" % code)
        check(took < 0.5, "SIGTERM took %.2f s" % took)
        wait_until("the helper to be gone with the saver",
                   lambda: not any(helper_processes(tag) for tag in tags),
                   PATIENCE)


# ---- SIGTERM while starting ---------------------------------------------------

def case_start_signals(program):
    with OwnWindows(program) as own:
        # Larger than the screen, as a 4K monitor's window is.
        window = own.window(0, 0, 3840, 2160)
        times = []
        for moment in (0.0, 0.05, 0.15, 0.3, 0.6, 1.0):
            saver = own.start(window)
            time.sleep(moment)
            code, took = ends_with(saver, lambda: saver.send_signal(
                signal.SIGTERM), "SIGTERM")
            times.append(took)
            log("SIGTERM %.2f s after the start: exit code %d after %.3f s"
                % (moment, code, took))
            check(code == -signal.SIGTERM,
                  "SIGTERM at %.2f s gave exit code %d" % (moment, code))
            check(took < 0.25, "SIGTERM at %.2f s took %.3f s"
                  % (moment, took))
        log("longest end: %.3f s" % max(times))


# ---- Out of memory ------------------------------------------------------------

def case_out_of_memory(program):
    with OwnWindows(program) as own:
        small = own.window(20, 20, 160, 120)
        saver = own.start(small)
        wait_until("frames in a small window",
                   lambda: window_census(small)["built_in"] > 0)
        with open("/proc/%d/status" % saver.pid) as f:
            peak = next(int(line.split()[1]) * 1024 for line in f
                        if line.startswith("VmPeak:"))
        end(saver)
        # Room for the program as it runs in a small window, and less than
        # one picture of the large one (1 GiB).
        limit = peak + (512 << 20)
        large = own.window(0, 0, 16384, 16384)
        env = dict(os.environ, XSCREENSAVER_WINDOW="0x%x" % large.xid,
                   XDG_CONFIG_HOME=own.work, XDG_RUNTIME_DIR=own.work)
        result = subprocess.run(
            ["prlimit", "--as=%d" % limit, "--", program, "--root"], env=env,
            capture_output=True, text=True, timeout=PATIENCE)
        log("16384 x 16384 under %d MB: exit code %d, stderr %r"
            % (limit >> 20, result.returncode, result.stderr))
        lines = result.stderr.splitlines()
        check(result.returncode == 1, "exit code %d" % result.returncode)
        check(lines == ["gyrosav: out of memory"], "stderr %r" % lines)


CASES = {
    "hostile": case_hostile,
    "image_helper": case_image_helper,
    "start_signals": case_start_signals,
    "out_of_memory": case_out_of_memory,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(CASES))
        return 0
    if options.case not in CASES or not options.build:
        parser.error("give --build DIR and one of: %s" % ", ".join(CASES))
    program = os.path.join(os.path.abspath(options.build), "gyrosav")
    try:
        CASES[options.case](program)
    except Failed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    log("%s: every check held" % options.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
