"""Headless Wayland compositors for the tests, run as the unprivileged user
nobody (sway refuses root) with a private runtime directory, and what the
tests do on them: start programs as the session does, take screenshots,
type and point.

Every wait polls with a generous limit; nothing sleeps a fixed time as its
only synchronisation.
"""

import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import xscreen  # noqa: E402
from run_e2e import Failed, wait_until  # noqa: E402
from waits import PATIENCE  # noqa: E402

NOBODY_UID = 65534
NOBODY_GID = 65534


class Missing(Exception):
    """A program the test needs is not installed."""


def log(text):
    print("[wayland] %s" % text, flush=True)


def check(condition, message):
    if not condition:
        raise Failed(message)


def require(*programs):
    for program in programs:
        if not shutil.which(program):
            raise Missing(program)


# ---- Pixels ---------------------------------------------------------------
# desktop_window's census picture keeps the top bits of every channel, as
# the X11 tests' desktop picture does, so the daemon tests' census applies.
from daemons import census, is_built_in, is_desktop  # noqa: E402,F401


# ---- The user -------------------------------------------------------------

class Nobody:
    """A home and a private runtime directory (0700) for user nobody."""

    def __init__(self, artefacts):
        self.artefacts = artefacts
        os.makedirs(artefacts, exist_ok=True)
        self.base = tempfile.mkdtemp(prefix="gyrosav-wayland-")
        os.chmod(self.base, 0o755)
        self.home = os.path.join(self.base, "home")
        self.runtime = os.path.join(self.base, "run")
        for path in (self.home, self.runtime):
            os.mkdir(path, 0o700)
            os.chown(path, NOBODY_UID, NOBODY_GID)
        self.processes = []

    def path(self, name):
        return os.path.join(self.home, name)

    def write(self, name, text):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        for where in (os.path.dirname(path), path):
            os.chown(where, NOBODY_UID, NOBODY_GID)
        return path

    def environment(self, **variables):
        env = {"HOME": self.home, "PATH": "/usr/bin:/bin",
               "LANG": "C.UTF-8", "XDG_RUNTIME_DIR": self.runtime}
        env.update({k: v for k, v in variables.items() if v is not None})
        return env

    def command(self, args, **variables):
        env = ["%s=%s" % item for item in self.environment(**variables).items()]
        return (["setpriv", "--reuid=%d" % NOBODY_UID,
                 "--regid=%d" % NOBODY_GID, "--clear-groups", "env", "-i"]
                + env + list(args))

    def run(self, args, timeout=PATIENCE, **variables):
        return subprocess.run(self.command(args, **variables),
                              capture_output=True, timeout=timeout)

    def start(self, args, log_name, stdin=None, stdout=None, **variables):
        log_file = open(os.path.join(self.artefacts, log_name), "w")
        try:
            process = subprocess.Popen(
                self.command(args, **variables), stdin=stdin,
                stdout=stdout if stdout is not None else log_file,
                stderr=log_file, start_new_session=True)
        finally:
            log_file.close()
        self.processes.append(process)
        return process

    def stop_all(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=10)

    def cleanup(self):
        self.stop_all()
        shutil.rmtree(self.base, ignore_errors=True)


# ---- Compositors ----------------------------------------------------------

class Sway:
    """A headless sway of its own, with the pixman renderer."""

    def __init__(self, user, xwayland=True, outputs=("HEADLESS-1 mode 1280x720 position 0 0",),
                 extra=""):
        require("sway", "swaymsg", "grim")
        self.user = user
        config = ["xwayland %s" % ("enable" if xwayland else "disable"),
                  "default_border none"]
        config += ["output %s" % line for line in outputs]
        config.append(extra)
        self.config = user.write("sway.config", "\n".join(config) + "\n")
        self.process = user.start(
            ["sway", "-c", self.config], "sway.log",
            WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
            WLR_RENDERER="pixman")
        self.socket = os.path.join(user.runtime, "wayland-1")
        self.ipc = wait_until(
            "sway's sockets",
            lambda: self._ipc() if os.path.exists(self.socket) else None, 20)
        wait_until("sway to answer", lambda: self.msg("-t", "get_version",
                                                      check_ok=False), 20)

    def _ipc(self):
        found = glob.glob(os.path.join(self.user.runtime, "sway-ipc.*.sock"))
        return found[0] if found else None

    def variables(self):
        return {"WAYLAND_DISPLAY": "wayland-1", "SWAYSOCK": self.ipc}

    def msg(self, *args, check_ok=True):
        result = self.user.run(["swaymsg", "-r"] + list(args),
                               **self.variables())
        if result.returncode != 0:
            if check_ok:
                raise Failed("swaymsg %s: %s" % (" ".join(args),
                                                  result.stdout.decode()
                                                  + result.stderr.decode()))
            return None
        return json.loads(result.stdout or b"null")

    def outputs(self):
        return self.msg("-t", "get_outputs")

    def tree(self):
        return self.msg("-t", "get_tree")

    def views(self):
        """Every window of the tree, with its shell and names."""
        found = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return found

    def screenshot(self, output=None):
        args = ["grim", "-t", "ppm"] + (["-o", output] if output else []) + ["-"]
        result = self.user.run(args, **self.variables())
        check(result.returncode == 0, "grim failed: %s" % result.stderr.decode())
        return xscreen.Image.from_ppm(result.stdout)

    def session_start(self, command, name):
        """Runs a shell command the way the session does (swaymsg exec: the
        session's environment, XWayland's DISPLAY included). Its exit code
        lands in <name>.rc and its stderr in <name>.err in nobody's home."""
        rc = self.user.path(name + ".rc")
        err = self.user.path(name + ".err")
        for path in (rc, err):
            if os.path.exists(path):
                os.remove(path)
        self.msg("exec", "sh -c '%s 2>%s; echo $? >%s'" % (command, err, rc))
        return SessionProgram(rc, err)


class SessionProgram:
    def __init__(self, rc, err):
        self.rc_path = rc
        self.err_path = err

    def code(self):
        try:
            with open(self.rc_path) as f:
                text = f.read().strip()
            return int(text) if text else None
        except (OSError, ValueError):
            return None

    def stderr(self):
        try:
            with open(self.err_path) as f:
                return f.read()
        except OSError:
            return ""

    def wait(self, timeout, what="the program to end"):
        wait_until(what, lambda: self.code() is not None, timeout,
                   interval=0.01)
        return self.code()


def runtime_of(pid):
    try:
        with open("/proc/%d/environ" % pid, "rb") as f:
            for item in f.read().split(b"\0"):
                if item.startswith(b"XDG_RUNTIME_DIR="):
                    return item.split(b"=", 1)[1].decode(errors="replace")
    except OSError:
        pass
    return None


def programs_running(executable, runtime):
    """Pids of live processes of `executable` in the session whose runtime
    directory is `runtime` (other tests run their own beside)."""
    target = os.path.realpath(executable)
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.path.realpath("/proc/%s/exe" % name) != target:
                continue
            with open("/proc/%s/stat" % name) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
        except OSError:
            continue
        if runtime_of(int(name)) == runtime:
            pids.append(int(name))
    return sorted(pids)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class VirtualPointer:
    """tests/wayland/virtual_pointer, kept connected, one command a time."""

    def __init__(self, user, program, variables):
        self.process = user.start([program], "virtual_pointer.log",
                                  stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, **variables)
        line = self.process.stdout.readline().decode().strip()
        check(line == "ready", "virtual_pointer did not start: %r" % line)

    def send(self, command):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        line = self.process.stdout.readline().decode().strip()
        check(line == "ok", "virtual_pointer: %r for %r" % (line, command))

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


class Weston:
    """weston's headless backend: xdg-shell only (no layer shell, no
    screencopy, no seat); screenshots by weston-screenshooter, which
    weston allows with --debug."""

    def __init__(self, user):
        require("weston", "weston-screenshooter", "convert")
        self.user = user
        self.process = user.start(
            ["weston", "--backend=headless-backend.so", "--use-pixman",
             "--socket=wayland-1", "--debug", "--idle-time=0"], "weston.log")
        self.socket = os.path.join(user.runtime, "wayland-1")
        wait_until("weston's socket", lambda: os.path.exists(self.socket),
                   PATIENCE)

    def variables(self):
        return {"WAYLAND_DISPLAY": "wayland-1"}

    def screenshot(self):
        shots = os.path.join(self.user.home, "shots")
        if not os.path.isdir(shots):
            os.mkdir(shots)
            os.chown(shots, NOBODY_UID, NOBODY_GID)
        for old in glob.glob(os.path.join(shots, "*.png")):
            os.remove(old)
        result = self.user.run(["sh", "-c", "cd %s && weston-screenshooter"
                                % shots], **self.variables())
        check(result.returncode == 0,
              "weston-screenshooter: %s" % result.stderr.decode())
        found = glob.glob(os.path.join(shots, "*.png"))
        check(found, "weston-screenshooter wrote no picture")
        ppm = subprocess.run(["convert", found[0], "-depth", "8", "ppm:-"],
                             capture_output=True, check=True, timeout=60)
        return xscreen.Image.from_ppm(ppm.stdout)
