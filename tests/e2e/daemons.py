#!/usr/bin/python3
"""The Linux saver under the screen-saver programs that run it, end to end.

  daemons.py --build DIR [--artefacts DIR] CASE
  daemons.py --list
  daemons.py --build DIR --pictures DIR   (the README's pictures)

Cases:
  xscreensaver  XScreenSaver 6 with a private ~/.xscreensaver that lists
                only gyrosav, activated and deactivated by
                xscreensaver-command: the saver runs in the daemon's window,
                turns the desktop picture that the daemon grabbed, is
                started once, and is gone within a second of -deactivate.
  xsecurelock   xsecurelock with XSECURELOCK_SAVER=gyrosav, ended by a
                signal: the saver draws its own picture, not one pixel of
                the desktop reaches the screen, and it is started once.
  screenshot    the daemon's desktop picture, cut to a monitor's window,
                shrunk into a preview window.
  host_window   $XSCREENSAVER_WINDOW naming a window of the test's own:
                frames in that window, a resize changes the drawn area,
                another client can grab the keyboard, SIGTERM, SIGINT and
                SIGHUP end it by that signal (as the daemons' own display
                modes end), the window's destruction with code 0; a tiny or unmapped window costs next to no
                time.

XScreenSaver starts no saver for root, so both daemons, and with them the
saver, run as the unprivileged user nobody with a temporary home. Run this
on a display of its own (script/with-xvfb). Exits 0 when every check held,
1 when one did not (the message says which), 2 when a program is missing.
Every check polls with a generous limit rather than sleeping a fixed time
(tests/e2e/waits.py), so that it holds on a busy machine too.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import xscreen  # noqa: E402
from run_e2e import Failed, wait_until  # noqa: E402
from waits import PATIENCE, EndWatch, wait_ready  # noqa: E402

NOBODY_UID = 65534
NOBODY_GID = 65534


class Missing(Exception):
    pass


def log(text):
    print("[daemons] %s" % text, flush=True)


def check(condition, message):
    if not condition:
        raise Failed(message)


# ---- Pixels ---------------------------------------------------------------

def is_desktop(pixel):
    """Every pixel of xscreen.desktop_picture, and every AND of such pixels
    (the saver's shrinking), keeps the top bit of all three channels."""
    return (pixel & 0x808080) == 0x808080


def is_built_in(pixel):
    """The saver's own picture keeps its blue below 0x80 (and so does any
    AND of its pixels); black is the saver's background."""
    return pixel != 0 and (pixel & 0x80) == 0


# A colour that neither the desktop picture nor the built-in one has.
FLAT = 0x2040C0


def census(image):
    counts = {"black": 0, "desktop": 0, "built_in": 0, "other": 0}
    data = image.data
    for i in range(0, len(data), 3):
        pixel = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2]
        if pixel == 0:
            counts["black"] += 1
        elif is_desktop(pixel):
            counts["desktop"] += 1
        elif is_built_in(pixel):
            counts["built_in"] += 1
        else:
            counts["other"] += 1
    counts["total"] = image.width * image.height
    return counts


# ---- Processes ------------------------------------------------------------

class Saver:
    """The saver's processes on this display."""

    def __init__(self, program):
        self.program = os.path.realpath(program)
        self.display = os.environ["DISPLAY"]

    def environment_of(self, pid):
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                items = f.read().split(b"\0")
        except OSError:
            return None
        env = {}
        for item in items:
            if b"=" in item:
                key, value = item.split(b"=", 1)
                env[key.decode(errors="replace")] = value.decode(
                    errors="replace")
        return env

    def running(self):
        """Pids of live (not zombie) saver processes on our display."""
        pids = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            pid = int(name)
            try:
                if os.path.realpath("/proc/%d/exe" % pid) != self.program:
                    continue
                with open("/proc/%d/stat" % pid) as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if state == "Z":
                continue
            env = self.environment_of(pid)
            # XScreenSaver names the screen too: ":1.0" for ":1".
            shown = (env or {}).get("DISPLAY", "")
            if shown == self.display or shown.startswith(self.display + "."):
                pids.append(pid)
        return sorted(pids)

    @staticmethod
    def cpu_seconds(pid):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks


class StartCounter:
    """Counts the saver's processes seen while polling."""

    def __init__(self, saver):
        self.saver = saver
        self.seen = set()

    def poll(self):
        pids = self.saver.running()
        self.seen.update(pids)
        return pids


class Nobody:
    """The unprivileged user the daemons run as, with a home of its own."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="gyrosav-daemon-home-")
        os.chown(self.home, NOBODY_UID, NOBODY_GID)

    def write(self, name, text):
        path = os.path.join(self.home, name)
        with open(path, "w") as f:
            f.write(text)
        os.chown(path, NOBODY_UID, NOBODY_GID)
        return path

    def command(self, args, **variables):
        env = ["HOME=" + self.home, "DISPLAY=" + os.environ["DISPLAY"],
               "PATH=/usr/bin:/bin", "LANG=C.UTF-8"]
        env += ["%s=%s" % item for item in variables.items()]
        return (["setpriv", "--reuid=%d" % NOBODY_UID,
                 "--regid=%d" % NOBODY_GID, "--clear-groups", "env", "-i"]
                + env + list(args))

    def run(self, args, timeout=PATIENCE):
        try:
            return subprocess.run(self.command(args), capture_output=True,
                                  text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failed("%s did not end within %.0f s" % (args[0], timeout))

    def start(self, args, log_path, **variables):
        log_file = open(log_path, "w")
        try:
            return subprocess.Popen(self.command(args, **variables),
                                    stdout=log_file, stderr=subprocess.STDOUT)
        finally:
            log_file.close()

    def cleanup(self, failed):
        """Removes the home; after a failure, first shows its logs."""
        if failed:
            for name in sorted(os.listdir(self.home)):
                if name.endswith(".log"):
                    with open(os.path.join(self.home, name),
                              errors="replace") as f:
                        lines = f.readlines()[-40:]
                    print("---- %s (last lines)\n%s" % (name, "".join(lines)),
                          file=sys.stderr)
        shutil.rmtree(self.home, ignore_errors=True)


def end(process, timeout=PATIENCE):
    """Ends a process we started: TERM, then KILL; waits for it."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout)


def end_leftovers(saver):
    """Savers of ours still running on this display (a failed check may
    leave one): ended by their pids."""
    for pid in saver.running():
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def screen_size():
    shot = xscreen.screenshot()
    return shot.width, shot.height


def save(image, artefacts, name):
    if artefacts:
        path = os.path.join(artefacts, name)
        image.save(path)
        log("kept %s" % path)


# ---- XScreenSaver -----------------------------------------------------------

XSCREENSAVER_SETTINGS = """\
# Written by the test: gyrosav, alone, at once, without a lock.
timeout: 0:30:00
cycle: 0:00:00
lock: False
fade: False
unfade: False
splash: False
dpmsEnabled: False
grabDesktopImages: True
mode: one
selected: 0
programs: %s --root \\n
"""


def xscreensaver_settings(program, lock=False, grab=True, folder=None):
    """XSCREENSAVER_SETTINGS with the user's choices of what savers may
    show: the desktop (grab), pictures of a folder, or neither."""
    text = XSCREENSAVER_SETTINGS % program
    text = text.replace("lock: False", "lock: %s" % lock)
    text = text.replace("grabDesktopImages: True",
                        "grabDesktopImages: %s\nchooseRandomImages: %s\n"
                        "imageDirectory: %s"
                        % (grab, folder is not None, folder or ""))
    return text


class UnderDaemon:
    """What a case under a daemon or locker starts from: the desktop
    picture on the root, the saver to watch and the user nobody to run the
    daemon as. On leaving, the daemon (`process`, once started) and any
    saver left are ended, and the home is removed, its logs shown first
    when the case failed."""

    def __init__(self, program, *tools):
        for tool in tools:
            if not shutil.which(tool):
                raise Missing(tool)
        self.program = program

    def __enter__(self):
        width, height = screen_size()
        xscreen.draw_desktop(xscreen.desktop_picture(width, height))
        self.saver = Saver(self.program)
        self.user = Nobody()
        self.process = None
        return self

    def __exit__(self, failure, *details):
        end_leftovers(self.saver)
        if self.process:
            end(self.process)
        self.user.cleanup(failure is not None)


def case_xscreensaver(program, artefacts):
    with UnderDaemon(program, "xscreensaver", "xscreensaver-command") as case:
        saver, user = case.saver, case.user
        user.write(".xscreensaver", XSCREENSAVER_SETTINGS % program)
        log_path = os.path.join(user.home, "xscreensaver.log")
        daemon = case.process = user.start(
            ["xscreensaver", "-no-splash", "-verbose"], log_path)
        wait_until("the XScreenSaver daemon to answer",
                   lambda: daemon.poll() is None
                   and user.run(["xscreensaver-command", "-time"]).returncode
                   == 0, PATIENCE, 0.2)
        result = user.run(["xscreensaver-command", "-activate"])
        check(result.returncode == 0, "-activate failed: %s" % result.stderr)
        starts = StartCounter(saver)
        pid = wait_until("gyrosav to start under XScreenSaver",
                         lambda: starts.poll(), PATIENCE)[0]
        started = time.monotonic()
        # Its end, as the kernel tells it, whenever the next look comes.
        ending = EndWatch(pid)
        window = (saver.environment_of(pid) or {}).get("XSCREENSAVER_WINDOW")
        check(window, "gyrosav got no $XSCREENSAVER_WINDOW")
        log("gyrosav runs as pid %d in the daemon's window %s" % (pid, window))

        # Frames made of the desktop picture, on black: the daemon's grab,
        # since under a daemon the root is never read and the saver's own
        # picture has other colours.
        def frame_of_desktop():
            counts = census(xscreen.screenshot())
            check(counts["built_in"] == 0,
                  "pixels of the saver's own picture on the screen: %s"
                  % counts)
            return (counts["desktop"] > counts["total"] // 100
                    and counts["black"] > counts["total"] // 10) and counts
        first = wait_until("a frame made from the desktop picture",
                           frame_of_desktop, PATIENCE, 0.2)
        log("frame: %s" % first)
        shot = xscreen.screenshot()
        save(shot, artefacts, "xscreensaver.png")
        wait_until("the frames to change",
                   lambda: xscreen.screenshot().data != shot.data, PATIENCE)

        # Started once: the same process over ten seconds.
        while time.monotonic() - started < 10:
            check(starts.poll() == [pid],
                  "gyrosav restarted: processes %s" % sorted(starts.seen))
            time.sleep(0.25)
        forks = sum(1 for line in open(log_path, errors="replace")
                    if "forked" in line and program in line)
        check(forks == 1, "XScreenSaver started gyrosav %d times" % forks)
        log("started once in %.1f s" % (time.monotonic() - started))

        sent = time.monotonic()
        result = user.run(["xscreensaver-command", "-deactivate"])
        check(result.returncode == 0, "-deactivate failed: %s"
              % result.stderr)
        answered = time.monotonic()
        gone = ending.wait(PATIENCE)
        ending.close()
        check(gone is not None, "gyrosav still runs %.0f s after -deactivate"
              % PATIENCE)
        log("gone %.3f s after -deactivate returned (%.3f s after it was "
            "sent)" % (gone - answered, gone - sent))
        # At once, with room for a busy machine (idle: a few hundredths).
        check(gone - answered <= 3.0,
              "gyrosav took %.2f s to end" % (gone - answered))
        time.sleep(0.5)
        check(not saver.running(), "gyrosav runs again: %s"
              % saver.running())
        user.run(["xscreensaver-command", "-exit"])
        wait_until("the daemon to exit", lambda: daemon.poll() is not None)


# The user's choices: with desktop grabs off, no pixel of the desktop on
# the screen, locked or not; XScreenSaver's colour bars where nothing else
# is allowed, the folder's picture where pictures are.
DESKTOP = 0xD0A0F0  # flat, so every AND of it is the same colour
BARS = (0xFFFF00, 0x00FFFF)  # two of the colour bars


def near(pixel, colour, slack=8):
    return all(abs((pixel >> s & 0xFF) - (colour >> s & 0xFF)) <= slack
               for s in (0, 8, 16))


def case_xscreensaver_choices(program, artefacts):
    width, height = 640, 480
    flat_desktop = xscreen.Image(width, height,
                                 DESKTOP.to_bytes(3, "big") * width * height)
    for name, lock, folder, wanted in (
            ("grabs off, locked", True, False, "bars"),
            ("grabs off, a picture folder", False, True, "folder")):
        with UnderDaemon(program, "xscreensaver",
                         "xscreensaver-command") as case:
            xscreen.draw_desktop(flat_desktop)
            saver, user = case.saver, case.user
            pictures = None
            if folder:
                pictures = os.path.join(user.home, "Pictures")
                os.mkdir(pictures)
                subprocess.run(["convert", "-size", "800x600",
                                "xc:#%06x" % FLAT,
                                os.path.join(pictures, "lake.png")],
                               check=True, timeout=60)
                subprocess.run(["chown", "-R", "%d:%d" % (NOBODY_UID,
                                                          NOBODY_GID),
                                pictures], check=True)
            user.write(".xscreensaver", xscreensaver_settings(
                program, lock=lock, grab=False, folder=pictures))
            log_path = os.path.join(user.home, "xscreensaver.log")
            daemon = case.process = user.start(
                ["xscreensaver", "-no-splash", "-verbose"], log_path)
            wait_until("the XScreenSaver daemon to answer",
                       lambda: daemon.poll() is None
                       and user.run(["xscreensaver-command",
                                     "-time"]).returncode == 0, PATIENCE, 0.2)
            command = "-lock" if lock else "-activate"
            result = user.run(["xscreensaver-command", command])
            check(result.returncode == 0, "%s failed: %s"
                  % (command, result.stderr))
            wait_until("gyrosav to start (%s)" % name, saver.running)

            def counts():
                shot = xscreen.screenshot()
                pixels = [int.from_bytes(shot.data[i:i + 3], "big")
                          for i in range(0, len(shot.data), 3)]
                return shot, {
                    "desktop": pixels.count(DESKTOP),
                    "bars": sum(pixels.count(c) for c in BARS),
                    "folder": sum(1 for p in pixels if near(p, FLAT))}

            def showing():
                shot, seen = counts()
                return seen[wanted] > width * height // 100 and (shot, seen)
            shot, seen = wait_until("%s: the %s picture" % (name, wanted),
                                    showing, PATIENCE, 0.2)
            log("%s: %s" % (name, seen))
            save(shot, artefacts, "xscreensaver-%s.png" % wanted)
            # From then on, for a few seconds of frames, no desktop pixel.
            until = time.monotonic() + 4
            while time.monotonic() < until:
                _, seen = counts()
                check(seen["desktop"] == 0,
                      "%s: desktop pixels on the screen: %s" % (name, seen))
                time.sleep(0.2)


# ---- xsecurelock ------------------------------------------------------------

def case_xsecurelock(program, artefacts):
    with UnderDaemon(program, "xsecurelock") as case:
        saver, user = case.saver, case.user
        locker = case.process = user.start(
            ["xsecurelock"], os.path.join(user.home, "xsecurelock.log"),
            XSECURELOCK_SAVER=program, XSECURELOCK_NO_COMPOSITE="1")
        starts = StartCounter(saver)
        wait_until("gyrosav to start under xsecurelock",
                   lambda: locker.poll() is None and starts.poll())
        started = time.monotonic()
        # From the moment the lock hides the desktop, no pixel of it may
        # come back: the saver never reads what is behind the lock.
        wait_until("the lock to hide the desktop",
                   lambda: census(xscreen.screenshot())["desktop"] == 0,
                   PATIENCE, 0.1)
        samples = []

        def drawing():
            counts = census(xscreen.screenshot())
            samples.append(counts)
            check(counts["desktop"] == 0,
                  "desktop pixels behind the lock: %s" % counts)
            return counts["built_in"] > counts["total"] // 100
        wait_until("gyrosav to draw its own picture", drawing, PATIENCE, 0.1)
        save(xscreen.screenshot(), artefacts, "xsecurelock.png")
        # Started once: the same process over ten seconds.
        while time.monotonic() - started < 10:
            drawing()
            starts.poll()
            time.sleep(0.1)
        check(len(starts.seen) == 1, "gyrosav started %d times"
              % len(starts.seen))
        log("drew its own picture in %d samples, no desktop pixel, started "
            "once in %.1f s" % (len(samples), time.monotonic() - started))

        locker.send_signal(signal.SIGTERM)
        wait_until("xsecurelock to end on SIGTERM",
                   lambda: locker.poll() is not None)
        wait_until("gyrosav to end with the lock",
                   lambda: not saver.running(), PATIENCE, 0.02)


# ---- A window of the test's own ---------------------------------------------

class OwnWindows:
    """For the cases without a daemon: a connection of the test's own for
    its windows, a scratch directory for the settings file and the
    instance lock, and the savers started in its windows; all ended and
    removed on leaving."""

    def __init__(self, program):
        self.program = program

    def __enter__(self):
        self.server = xscreen.XServer()
        self.work = tempfile.mkdtemp(prefix="gyrosav-own-windows-")
        self.savers = []
        return self

    def __exit__(self, *failure):
        for saver in self.savers:
            end(saver)
        self.server.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def window(self, x, y, width, height, parent=None, mapped=True,
               background=0):
        window = xscreen.TestWindow(self.server, x, y, width, height, parent,
                                    background)
        if mapped:
            window.map()
        return window

    def start(self, window, *arguments, **variables):
        """The saver in `window`, as a daemon starts it."""
        env = dict(os.environ, **variables)
        env["XSCREENSAVER_WINDOW"] = "0x%x" % window.xid
        env["XDG_CONFIG_HOME"] = self.work
        env["XDG_RUNTIME_DIR"] = self.work
        saver = subprocess.Popen([self.program, "--root", *arguments],
                                 env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
        self.savers.append(saver)
        return saver


def cpu_share(pid, seconds):
    """The share of one core that a process takes over `seconds`."""
    before, clock = Saver.cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (Saver.cpu_seconds(pid) - before) / (time.monotonic() - clock)


def window_census(window):
    return census(xscreen.screenshot().crop(window.x, window.y, window.width,
                                            window.height))


def ends_with(process, sending, what):
    """Sends a signal (or does something else) and gives the exit code
    and the time the process took to end."""
    sent = time.monotonic()
    sending()
    try:
        process.wait(PATIENCE)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failed("gyrosav did not end within %.0f s after %s"
                     % (PATIENCE, what))
    return process.returncode, time.monotonic() - sent


def case_host_window(program, artefacts):
    width, height = screen_size()
    desktop = xscreen.desktop_picture(width, height)
    xscreen.draw_desktop(desktop)
    with OwnWindows(program) as own:
        # Frames in the window, at its size; the desktop around it stays.
        window = own.window(40, 30, 240, 180)
        saver = own.start(window, "--max", "100", "--min", "100")
        wait_until("frames in the window",
                   lambda: window_census(window)["built_in"]
                   > window.width * window.height // 4)
        shot = xscreen.screenshot()
        outside = shot.crop(window.x + window.width + 10, 0,
                            width - window.x - window.width - 10, height)
        check(outside.data == desktop.crop(window.x + window.width + 10, 0,
                                           outside.width, height).data,
              "gyrosav drew outside its window")
        check(xscreen.grab_keyboard(own.server),
              "another client cannot grab the keyboard while gyrosav runs")
        # No instance claim: a second saver (a preview beside it) runs too.
        beside_window = own.window(300, 320, 120, 90)
        beside = own.start(beside_window)
        wait_until("frames of the second saver",
                   lambda: beside.poll() is not None
                   or window_census(beside_window)["built_in"] > 0)
        check(beside.poll() is None and saver.poll() is None,
              "a second saver beside the first ended")
        end(beside)

        # A larger window: the frames follow it into the new area.
        old_width, old_height = window.width, window.height
        window.resize(400, 300)

        def drawn_in_new_area():
            counts = census(xscreen.screenshot().crop(
                window.x + old_width, window.y + old_height,
                window.width - old_width, window.height - old_height))
            return counts["built_in"] > counts["total"] // 4
        wait_until("frames in the window's new area", drawn_in_new_area)
        check(saver.poll() is None, "gyrosav ended on the resize")
        save(xscreen.screenshot(), artefacts, "host_window.png")
        # Paced: at the default delay a window of this size costs a few
        # per cent of a core, where the free-running loop takes it whole.
        share = cpu_share(saver.pid, 3.0)
        log("400 x 300 at the default delay: %.1f %% of a core"
            % (share * 100))
        check(share < 0.5, "gyrosav uses %.0f %% of a core at the default "
              "delay" % (share * 100))
        code, took = ends_with(saver, lambda: saver.send_signal(
            signal.SIGTERM), "SIGTERM")
        log("SIGTERM: exit code %d after %.3f s" % (code, took))
        if code != -signal.SIGTERM:
            raise Failed("SIGTERM gave exit code %d: %s"
                         % (code, saver.stderr.read()))
        # At once, with room for a busy machine (idle: a few thousandths).
        check(took < 3.0, "SIGTERM took %.2f s" % took)

        # Each end signal ends it by that signal, the window's destruction
        # with 0.
        # Each in a fresh window, whose first frame shows that this saver
        # is up (the last one's frames stay on a window it leaves).
        window.destroy()
        for name in ("SIGINT", "SIGHUP", "destroy"):
            window = own.window(40, 30, 240, 180)
            saver = own.start(window)
            wait_until("frames in the window (for %s)" % name,
                       lambda: window_census(window)["built_in"] > 0)
            if name == "destroy":
                sending = window.destroy
            else:
                sending = (lambda s=getattr(signal, name), p=saver:
                           p.send_signal(s))
            code, took = ends_with(saver, sending, name)
            log("%s: exit code %d after %.3f s" % (name, code, took))
            wanted = 0 if name == "destroy" else -getattr(signal, name)
            check(code == wanted, "%s gave exit code %d" % (name, code))
            if name != "destroy":
                window.destroy()

        # A window of a few pixels, and an unmapped one: no crash, no spin.
        for name, size, mapped in (("tiny", (3, 2), True),
                                   ("unmapped", (200, 150), False)):
            window = own.window(300, 200, *size, mapped=mapped)
            saver = own.start(window)
            # Started up: it has its handler for the end signals.
            wait_ready(saver, signal.SIGTERM)
            if saver.poll() is not None:
                raise Failed("gyrosav ended in a %s window: %s"
                             % (name, saver.stderr.read()))
            share = cpu_share(saver.pid, 2.0)
            log("%s window: %.1f %% of a core" % (name, share * 100))
            check(share < 0.25, "gyrosav uses %.0f %% of a core in a %s "
                  "window" % (share * 100, name))
            code, _ = ends_with(saver, lambda p=saver: p.send_signal(
                signal.SIGTERM), "SIGTERM")
            check(code == -signal.SIGTERM, "SIGTERM gave exit code %d" % code)
            window.destroy()


# ---- The command line ----------------------------------------------------------

def case_command_line(program, artefacts):
    """--help, --version, refused command lines (exit code 2, one line on
    stderr), and the settings under a daemon: the file's values, the
    command line's over them, the dialog's first values for keys that
    neither gives, and the file's faults as fatal as they are for /s."""
    def run(*arguments, **variables):
        env = dict(os.environ, **variables)
        try:
            return subprocess.run([program, *arguments], env=env,
                                  capture_output=True, text=True,
                                  timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            raise Failed("gyrosav %s did not end within %.0f s"
                         % (" ".join(arguments), PATIENCE))

    # The command line is main's, also where no /proc is mounted (an
    # empty file system in its place, in a mount namespace of its own).
    without_proc = ["unshare", "--mount", "--fork", "sh", "-c",
                    'mount -t tmpfs none /proc && exec "$0" "$@"', program]

    def run_without_proc(*arguments):
        return subprocess.run([*without_proc, *arguments], capture_output=True,
                              text=True, timeout=PATIENCE)
    for how, result in (("--help", run("--help")), ("-h", run("-h")),
                        ("--help without /proc", run_without_proc("--help"))):
        check(result.returncode == 0, "%s gave %d: %r"
              % (how, result.returncode, result.stderr))
        for option in ("--root", "--window-id", "--max", "--min", "--speed",
                       "--threed", "--delay", "--image", "--help",
                       "--version", "/s", "/c"):
            check(option in result.stdout, "%s does not name %s"
                  % (how, option))
    result = run_without_proc("--bogus")
    check(result.returncode == 2 and result.stderr.startswith(
        "gyrosav: unknown option --bogus"),
        "--bogus without /proc: %d %r" % (result.returncode, result.stderr))
    result = run("--version")
    check(result.returncode == 0 and result.stdout.startswith("gyrosav "),
          "--version: %d %r" % (result.returncode, result.stdout))
    for arguments in (["--bogus"], ["--root", "--max", "101"],
                      ["--root", "--speed", "0"], ["--root", "--delay", "x"],
                      ["--max", "50"], ["--window-id", "nonsense"]):
        result = run(*arguments)
        check(result.returncode == 2, "%s gave exit code %d"
              % (" ".join(arguments), result.returncode))
        lines = result.stderr.splitlines()
        check(len(lines) == 1 and lines[0].startswith("gyrosav: "),
              "%s: stderr %r" % (" ".join(arguments), result.stderr))
    result = run("--root", XSCREENSAVER_WINDOW="0x1ffffff0")
    check(result.returncode == 1 and "no window 0x1ffffff0" in result.stderr,
          "a daemon's window that does not exist: %d %r"
          % (result.returncode, result.stderr))
    for arguments in (["/p", "123"], ["-x"]):
        result = run(*arguments)
        check(result.returncode == 0 and not result.stderr,
              "%s is not the silent end it was" % " ".join(arguments))

    with OwnWindows(program) as own:
        settings = os.path.join(own.work, "gyrosav.ini")
        for text, arguments, runs in (
                (None, [], True),
                ("[screen]\nmax=80\nspeed=5\n", ["--min", "50"], True),
                ("[screen]\nmax=90\nmin=10\nspeed=1\nthreed=deep\n", [],
                 False),
                ("[screen]\nthreed=deep\n", ["--threed", "3"], True)):
            if os.path.exists(settings):
                os.unlink(settings)
            if text is not None:
                with open(settings, "w") as f:
                    f.write(text)
            # A window of its own each time: the last saver's frames stay
            # on a window it leaves.
            window = own.window(20, 20, 160, 120)
            saver = own.start(window, *arguments)
            what = "settings %r with %s" % (text, arguments)
            if runs:
                # It runs: its frames show, and it is still there.
                wait_until("frames with %s" % what,
                           lambda: saver.poll() is not None
                           or window_census(window)["built_in"] > 0)
                code = saver.poll()
                if code is not None:
                    raise Failed("%s: ended with %s: %s"
                                 % (what, code, saver.stderr.read()))
            else:
                code = wait_until("the fatal end with %s" % what,
                                  lambda: saver.poll() is not None
                                  and [saver.returncode])[0]
                check(code == 1, "%s: exit code %s, not the fatal 1"
                      % (what, code))
            end(saver)
            window.destroy()

        # --image under a daemon: the named picture, scaled to the window;
        # one that cannot be read leaves the saver's own, with a warning.
        if os.path.exists(settings):
            os.unlink(settings)
        window = own.window(20, 20, 160, 120)
        image = os.path.join(own.work, "flat.png")
        subprocess.run(["convert", "-size", "64x48", "xc:#%06x" % FLAT,
                        image], check=True, timeout=60)
        for path, expected in ((image, "flat"),
                               (os.path.join(own.work, "missing.png"),
                                "built_in")):
            saver = own.start(window, "--max", "100", "--min", "100",
                              "--image", path)
            try:
                def shows():
                    shot = xscreen.screenshot().crop(
                        window.x, window.y, window.width, window.height)
                    flat = shot.data.count(FLAT.to_bytes(3, "big"))
                    built_in = census(shot)["built_in"]
                    seen = flat if expected == "flat" else built_in
                    return seen > window.width * window.height // 4
                wait_until("the %s picture with --image %s"
                           % (expected, os.path.basename(path)), shows)
            finally:
                end(saver)
            warning = saver.stderr.read().decode(errors="replace")
            if expected == "built_in":
                check("gyrosav: the picture " + path in warning,
                      "no warning for an unreadable picture: %r" % warning)


# ---- The daemon's picture on a window ---------------------------------------

def case_screenshot(program, artefacts):
    """A desktop picture left on the window as XScreenSaver leaves it: a
    top-level window inside it shows its own part (one monitor's), a
    window inside another (the settings panel's preview) all of it,
    shrunk."""
    width, height = screen_size()
    left, right = 0x2040C0, 0xC04020
    bands = [(0, width // 2, left), (width // 2, width - width // 2, right)]

    def colours_in(window):
        shot = xscreen.screenshot().crop(window.x, window.y, window.width,
                                         window.height)
        return {name: shot.data.count(colour.to_bytes(3, "big"))
                for name, colour in (("left", left), ("right", right))}
    with OwnWindows(program) as own:
        monitor = own.window(width // 2 + 20, 40, 200, 150)
        monitor.set_screenshot(width, height, bands)
        panel = own.window(20, 240, 280, 200)
        preview = own.window(20, 20, 200, 150, parent=panel)
        preview.set_screenshot(width, height, bands)
        for window, expected in ((monitor, "its part"), (preview, "all")):
            saver = own.start(window, "--max", "100", "--min", "100")
            area = window.width * window.height

            def shown():
                counts = colours_in(window)
                if expected == "its part":
                    check(counts["left"] == 0, "a monitor's window shows "
                          "another part of the picture: %s" % counts)
                    return counts["right"] > area // 2
                return counts["left"] > area // 8 and \
                    counts["right"] > area // 8
            wait_until("%s of the daemon's picture in the window" % expected,
                       shown)
            end(saver)


# ---- Pictures for the README ----------------------------------------------

def make_pictures(program, directory):
    """What each daemon shows over a desktop like script/run's: the
    pictures of the README (docs/xscreensaver.png, docs/xsecurelock.png)."""
    width, height = screen_size()
    desktop = os.path.join(tempfile.mkdtemp(prefix="gyrosav-pictures-"),
                           "desktop.png")
    subprocess.run([
        "convert", "-size", "%dx%d" % (width, height),
        "gradient:#2f6fb0-#0a1f3d",
        "-fill", "#e8b030", "-draw", "circle 760,250 760,130",
        "-fill", "#d04040", "-draw", "rectangle 80,460 420,700",
        "-fill", "#f4f4f4", "-draw", "rectangle 120,90 560,380",
        "-fill", "#1c3f8a", "-draw", "rectangle 120,90 560,116",
        "-fill", "white", "-pointsize", "40", "-annotate", "+110+600",
        "desktop", desktop], check=True, timeout=60)
    subprocess.run(["display", "-window", "root", desktop],
                   capture_output=True, timeout=60)
    saver = Saver(program)
    user = Nobody()
    try:
        for name in ("xscreensaver", "xsecurelock"):
            if name == "xscreensaver":
                user.write(".xscreensaver", XSCREENSAVER_SETTINGS % program)
                process = user.start(["xscreensaver", "-no-splash"],
                                     os.path.join(user.home, "daemon.log"))
                wait_until("the daemon", lambda: user.run(
                    ["xscreensaver-command", "-time"]).returncode == 0)
                user.run(["xscreensaver-command", "-activate"])
            else:
                process = user.start(["xsecurelock"],
                                     os.path.join(user.home, "locker.log"),
                                     XSECURELOCK_SAVER=program,
                                     XSECURELOCK_NO_COMPOSITE="1")
            wait_until("gyrosav under %s" % name, saver.running)
            # A moment into a cycle, when the picture is well in view.
            time.sleep(2.5)
            wait_until("a large enough picture", lambda: census(
                xscreen.screenshot())["black"] < 0.8 * width * height, 60,
                0.02)
            xscreen.screenshot().save(os.path.join(directory, name + ".png"))
            log("kept %s/%s.png" % (directory, name))
            if name == "xscreensaver":
                user.run(["xscreensaver-command", "-exit"])
            end(process)
            wait_until("gyrosav to end", lambda: not saver.running())
    finally:
        end_leftovers(saver)
        user.cleanup(False)
        shutil.rmtree(os.path.dirname(desktop), ignore_errors=True)


CASES = {
    "command_line": case_command_line,
    "xscreensaver": case_xscreensaver,
    "xscreensaver_choices": case_xscreensaver_choices,
    "xsecurelock": case_xsecurelock,
    "host_window": case_host_window,
    "screenshot": case_screenshot,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--artefacts")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--pictures", metavar="DIR",
                        help="keep what each daemon shows in DIR instead")
    parser.add_argument("case", nargs="?")
    options = parser.parse_args()
    if options.list:
        print("\n".join(CASES))
        return 0
    if options.pictures and options.build:
        make_pictures(os.path.join(os.path.abspath(options.build), "gyrosav"),
                      options.pictures)
        return 0
    if options.case not in CASES or not options.build:
        parser.error("give --build DIR and one of: %s" % ", ".join(CASES))
    program = os.path.join(os.path.abspath(options.build), "gyrosav")
    if not os.access(program, os.X_OK):
        print("no program %s" % program, file=sys.stderr)
        return 2
    try:
        CASES[options.case](program, options.artefacts)
    except Missing as missing:
        print("missing: %s" % missing, file=sys.stderr)
        return 2
    except Failed as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        return 1
    log("%s: every check held" % options.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
