"""The two drivers of the end-to-end scenarios.

WineDriver runs build/windows/gyrosav.scr under Wine in a prefix of its
own and reads its windows with tools/winlist (winlist.exe, run in the
same prefix and on the same display). LinuxDriver runs build/linux/gyrosav
with XDG_CONFIG_HOME and XDG_RUNTIME_DIR in a private directory and reads
its windows from the X server, and the GTK widgets inside them through
AT-SPI (atspi_dump.py). Both send input with xdotool and take screenshots
of the root window. They present windows in one form (Window, Control),
so that a scenario does not know which program it drives.

What the drivers do not see: the inside of the program. Nothing here asks
the program itself; every observation is one a user or an assistive tool
could make.
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import xscreen


class Control:
    """A control inside a window. kind: groupbox, label, slider, button,
    icon or other; rect: screen pixels (x, y, width, height); scroll:
    (minimum, maximum, position) for sliders; font: (face, points,
    charset) where the driver can tell."""

    def __init__(self, kind, caption, rect, scroll=None, font=None,
                 raw=None):
        self.kind = kind
        self.caption = caption
        self.rect = rect
        self.scroll = scroll
        self.font = font
        self.raw = raw

    def __repr__(self):
        extra = ""
        if self.scroll:
            extra += " scroll=%r" % (self.scroll,)
        if self.font:
            extra += " font=%r" % (self.font,)
        return "Control(%s %r %r%s)" % (self.kind, self.caption, self.rect,
                                         extra)


class Window:
    """A top-level window of the program. rect: the whole window, client:
    its client area, both in screen pixels. style flags are None where the
    driver cannot tell."""

    def __init__(self, title, rect, client=None, controls=(), topmost=None,
                 borderless=None, has_close_box=None, has_minimize=None,
                 has_maximize=None, raw=None, xid=None):
        self.title = title
        self.rect = rect
        self.client = client or rect
        self.controls = list(controls)
        self.topmost = topmost
        self.borderless = borderless
        self.has_close_box = has_close_box
        self.has_minimize = has_minimize
        self.has_maximize = has_maximize
        self.raw = raw
        self.xid = xid

    def on_screen(self, width, height):
        x, y, w, h = self.rect
        return w > 0 and h > 0 and x < width and y < height \
            and x + w > 0 and y + h > 0

    def __repr__(self):
        return "Window(%r rect=%r client=%r topmost=%s controls=%d)" % (
            self.title, self.rect, self.client, self.topmost,
            len(self.controls))


class Process:
    def __init__(self, popen, log_path):
        self.popen = popen
        self.log_path = log_path
        self.started = time.monotonic()

    @property
    def pid(self):
        return self.popen.pid

    def poll(self):
        return self.popen.poll()

    def wait(self, timeout):
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass


class Driver:
    """What both drivers share: the X screen, input, screenshots."""

    name = "?"
    # How long a start may take before the first window shows, with room
    # for a busy machine.
    start_timeout = 60.0
    poll_interval = 0.05

    def __init__(self, source_dir, build_dir, work_dir):
        self.source_dir = source_dir
        self.build_dir = build_dir
        self.work_dir = work_dir
        self.processes = []
        self.x = xscreen.XServer()
        self.screen_size = self._screen_size()
        self.baseline = set()

    def _screen_size(self):
        out = subprocess.run(["xdpyinfo"], capture_output=True, text=True,
                             check=True, timeout=30).stdout
        for line in out.splitlines():
            line = line.strip()
            if line.startswith("dimensions:"):
                w, h = line.split()[1].split("x")
                return int(w), int(h)
        raise RuntimeError("no screen dimensions from xdpyinfo")

    # ---- set-up and tear-down ---------------------------------------------

    def prepare(self):
        """Readies the driver for one scenario; remembers which X windows
        exist before the program starts."""
        self.baseline = {t.xid for t in self.x.top_levels() if t.mapped}

    def cleanup(self):
        for p in self.processes:
            p.kill()
        self.x.close()

    # ---- the settings file --------------------------------------------------

    @property
    def settings_path(self):
        raise NotImplementedError

    def write_settings(self, text):
        path = self.settings_path
        self.remove_settings()
        if text is None:
            return None
        data = text.replace("\n", self.newline).encode("ascii")
        with open(path, "wb") as f:
            f.write(data)
        return data

    def remove_settings(self):
        path = self.settings_path
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.remove(path)

    newline = "\n"

    # ---- the program ----------------------------------------------------------

    def command(self, args):
        raise NotImplementedError

    def environment(self):
        return dict(os.environ)

    def limited(self, command, memory_limit):
        """The command with its address space limited to `memory_limit`
        bytes."""
        return ["prlimit", "--as=%d" % memory_limit, "--", *command]

    def start(self, argument_text, memory_limit=None):
        # The argument text reaches the program as the system's screen
        # saver machinery passes it: words separated by single blanks.
        args = argument_text.split(" ") if argument_text else []
        command = self.command(args)
        if memory_limit is not None:
            command = self.limited(command, memory_limit)
        log_path = os.path.join(self.work_dir,
                                "program-%d.log" % len(self.processes))
        log = open(log_path, "wb")
        popen = subprocess.Popen(command, env=self.environment(),
                                 stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT,
                                 start_new_session=True)
        log.close()
        process = Process(popen, log_path)
        self.processes.append(process)
        return process

    def exit_code(self, process, timeout):
        """The process's exit code once it has ended, or None if it still
        runs after `timeout` seconds."""
        return process.wait(timeout)

    def wait_gone(self, window, timeout):
        """True once no window of the program stands where `window` stood
        with its title; False if one still does after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            if not any(w.title == window.title and w.rect == window.rect
                       for w in self.windows()):
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(self.poll_interval)

    def new_x_windows(self):
        """Mapped top-level X windows that were not there before the
        program started."""
        return [t for t in self.x.top_levels()
                if t.mapped and t.xid not in self.baseline]

    def windows(self):
        """The program's visible top-level windows."""
        raise NotImplementedError

    # ---- input and output --------------------------------------------------

    def key(self, *keys):
        """Sends the keys one after the other; gives the time at which the
        first one had been sent."""
        sent = None
        for k in keys:
            xscreen.xdotool("key", "--delay", "0", k)
            sent = sent or time.monotonic()
            time.sleep(0.08)
        return sent

    def click(self, x, y, button=1):
        xscreen.xdotool("mousemove", "--sync", x, y)
        time.sleep(0.05)
        xscreen.xdotool("click", button)

    def mouse_button(self, button=1):
        xscreen.xdotool("click", button)

    def move(self, dx, dy):
        xscreen.xdotool("mousemove_relative", "--", dx, dy)

    def move_to(self, x, y):
        xscreen.xdotool("mousemove", "--sync", x, y)

    def screenshot(self):
        return xscreen.screenshot()

    def cursor_visible(self):
        return self.x.cursor_visible()

    def close_window(self, window):
        raise NotImplementedError

    def focused_control(self, window):
        """The control that has the keyboard focus, or None where the
        driver cannot tell (then the scenario's check is skipped)."""
        return None


# ---- Wine --------------------------------------------------------------------

def _rect(value):
    """A rectangle from winlist as (x, y, width, height). winlist writes
    left, top, right, bottom, as a list or as an object."""
    if value is None:
        return None
    if isinstance(value, dict):
        l, t = value["left"], value["top"]
        r, b = value["right"], value["bottom"]
    else:
        l, t, r, b = value
    return (l, t, r - l, b - t)


BS_TYPEMASK = 0x0F
BS_GROUPBOX = 0x07
SS_TYPEMASK = 0x1F
SS_ICON = 0x03
WS_EX_TOPMOST = 0x00000008
WS_CAPTION = 0x00C00000
WS_BORDER = 0x00800000
WS_THICKFRAME = 0x00040000
WS_DLGFRAME = 0x00400000
WS_SYSMENU = 0x00080000
WS_MINIMIZEBOX = 0x00020000
WS_MAXIMIZEBOX = 0x00010000
WS_VISIBLE = 0x10000000


def wine_environment(prefix):
    env = dict(os.environ)
    env["GYROSAV_WINEPREFIX"] = prefix
    env["WINEPREFIX"] = prefix
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    return env


def ensure_wine_prefix(source_dir, prefix):
    """The scenarios' prefix, made by script/wine-prefix: Japanese fonts,
    and windows that Wine draws and focuses itself, as Windows does (the
    test screens have no window manager to decorate or focus them)."""
    subprocess.run([os.path.join(source_dir, "script", "wine-prefix")],
                   env=wine_environment(prefix), check=True, timeout=300,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


class WineDriver(Driver):
    name = "wine"
    newline = "\r\n"

    def __init__(self, source_dir, build_dir, work_dir, prefix):
        super().__init__(source_dir, build_dir, work_dir)
        self.prefix = prefix
        self.program = os.path.join(build_dir, "gyrosav.scr")
        self.winlist = self._find_winlist()

    def _find_winlist(self):
        path = os.path.join(self.build_dir, "winlist.exe")
        return path if os.path.exists(path) else None

    def environment(self):
        return wine_environment(self.prefix)

    def wine_exec(self):
        return os.path.join(self.source_dir, "script", "wine-exec")

    def command(self, args):
        return [self.wine_exec(), self.program, *args]

    def limited(self, command, memory_limit):
        # Wine itself reserves far more address space than any useful
        # limit; the 32-bit program's own address space is its limit.
        return command

    @property
    def settings_path(self):
        return os.path.join(self.prefix, "drive_c", "windows", "gyrosav.ini")

    def prepare(self):
        if not os.path.exists(self.program):
            raise MissingPart("the Windows program %s is not built"
                              % self.program)
        if not self.winlist:
            raise MissingPart("tools/winlist (winlist.exe) is not built")
        ensure_wine_prefix(self.source_dir, self.prefix)
        # The first Wine process starts the server, the desktop and the
        # services; do that before the program runs, so that its own start
        # is quick, and keep the server until the scenario ends.
        subprocess.run(["wineserver", "-p"], env=self.environment(),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        self._winlist()
        super().prepare()

    def cleanup(self):
        super().cleanup()
        # Everything of this prefix that still runs was started by this
        # scenario (the prefix is the end-to-end tests' own).
        subprocess.run(["wineserver", "-k"], env=self.environment(),
                       capture_output=True, timeout=60)

    def _winlist(self, *options):
        # The output goes to a file, not a pipe: a Wine process that
        # winlist happens to start (the desktop, a service) would hold a
        # pipe open long after winlist has ended.
        with tempfile.TemporaryFile() as out:
            subprocess.run([self.wine_exec(), self.winlist, *options],
                           env=self.environment(), stdin=subprocess.DEVNULL,
                           stdout=out, stderr=subprocess.DEVNULL, timeout=60)
            out.seek(0)
            text = out.read().decode("utf-8", "replace")
        records = []
        for line in text.splitlines():
            line = line.strip()
            if line.startswith("{"):
                records.append(json.loads(line))
        return records

    def _control(self, record):
        cls = record.get("class", "")
        style = record.get("style", 0) or 0
        caption = record.get("caption", record.get("text", "")) or ""
        low = cls.lower()
        if low == "button":
            kind = "groupbox" if style & BS_TYPEMASK == BS_GROUPBOX \
                else "button"
        elif low == "static":
            kind = "icon" if style & SS_TYPEMASK == SS_ICON else "label"
        elif low == "scrollbar":
            kind = "slider"
        else:
            kind = "other"
        scroll = None
        sc = record.get("scroll")
        if isinstance(sc, dict):
            scroll = (sc.get("min"), sc.get("max"), sc.get("pos"))
        font = None
        f = record.get("font")
        if isinstance(f, dict):
            # A negative height is the character height in pixels; at 96
            # dots per inch 4 pixels make 3 points.
            height = f.get("height")
            points = -height * 72 / 96 if height and height < 0 else None
            font = (f.get("face"), points, f.get("charset"))
        return Control(kind, caption, _rect(record.get("rect")), scroll,
                       font, raw=record)

    def _flatten(self, records):
        out = []
        for r in records:
            out.append(self._control(r))
            out.extend(self._flatten(r.get("children", [])))
        return out

    def windows(self):
        result = []
        for r in self._winlist():
            style = r.get("style", 0) or 0
            exstyle = r.get("exstyle", 0) or 0
            visible = r.get("visible", bool(style & WS_VISIBLE))
            if not visible:
                continue
            caption = r.get("caption", r.get("text", "")) or ""
            if caption != "Whirlpane":
                continue
            result.append(Window(
                caption, _rect(r.get("rect")), _rect(r.get("client")),
                self._flatten(r.get("children", [])),
                topmost=bool(exstyle & WS_EX_TOPMOST),
                borderless=not (style & (WS_CAPTION | WS_BORDER |
                                         WS_THICKFRAME | WS_DLGFRAME)),
                has_close_box=bool(style & WS_SYSMENU),
                has_minimize=bool(style & WS_MINIMIZEBOX),
                has_maximize=bool(style & WS_MAXIMIZEBOX),
                raw=r))
        return result

    def cursor_visible(self):
        for r in self._winlist("--cursor"):
            cursor = r.get("cursor")
            if isinstance(cursor, dict) and "showing" in cursor:
                return bool(cursor["showing"])
        raise RuntimeError("winlist --cursor gave no answer")

    def focused_control(self, window):
        records = self._winlist("--focus")
        focus = records[0].get("focus") if records else None
        if not focus:
            return Control("none", "", None)
        for c in self.windows():
            for control in c.controls:
                if control.raw and control.raw.get("hwnd") == focus["hwnd"]:
                    return control
        return Control("other", focus.get("text", ""), None, raw=focus)

    def close_window(self, window):
        # The close box in the caption bar: the right-most caption button,
        # as tall as the caption, beside the right border.
        x, y, w, h = window.rect
        cx, cy, cw, ch = window.client
        border = cx - x
        caption = cy - y - border
        self.click(x + w - border - caption // 2 - 1,
                   y + border + caption // 2)


# ---- Linux -------------------------------------------------------------------

class LinuxDriver(Driver):
    name = "linux"

    def __init__(self, source_dir, build_dir, work_dir):
        super().__init__(source_dir, build_dir, work_dir)
        self.program = os.path.join(build_dir, "gyrosav")
        self.config_dir = os.path.join(work_dir, "config")
        self.runtime_dir = os.path.join(work_dir, "runtime")
        os.makedirs(self.config_dir, exist_ok=True)
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        os.chmod(self.runtime_dir, 0o700)

    def environment(self):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = self.config_dir
        # The system's settings folders are the scenario's own and empty:
        # a machine's /etc/xdg/gyrosav.ini (an installed package's) would
        # answer for the missing file.
        env["XDG_CONFIG_DIRS"] = os.path.join(self.work_dir, "system-config")
        env["XDG_RUNTIME_DIR"] = self.runtime_dir
        env["GDK_BACKEND"] = "x11"
        env.pop("NO_AT_BRIDGE", None)
        env["GTK_A11Y"] = "atspi"
        return env

    def command(self, args):
        return [self.program, *args]

    @property
    def settings_path(self):
        return os.path.join(self.config_dir, "gyrosav.ini")

    def prepare(self):
        if not os.path.exists(self.program):
            raise MissingPart("the Linux program %s is not built"
                              % self.program)
        if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
            raise RuntimeError("no D-Bus session: run under dbus-run-session")
        super().prepare()

    def _accessible(self):
        pids = [str(p.pid) for p in self.processes if p.poll() is None]
        if not pids:
            return []
        out = subprocess.run(
            ["/usr/bin/python3",
             os.path.join(os.path.dirname(__file__), "atspi_dump.py"),
             *pids], capture_output=True, timeout=60)
        windows = []
        for line in out.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("{"):
                windows.append(json.loads(line))
        return windows

    def windows(self):
        self._focus_newest()
        tops = self.new_x_windows()
        if not tops:
            return []
        mapped = [t for t in self.x.top_levels() if t.mapped]
        topmost_xid = mapped[-1].xid if mapped else None
        accessible = self._accessible()
        result = []
        for t in tops:
            controls = []
            for a in accessible:
                # GTK names a message box after its kind ("Error"); the
                # title is the X window's.
                if tuple(a["rect"] or ()) == t.rect:
                    controls = [Control(c["kind"], c["caption"],
                                        tuple(c["rect"]),
                                        tuple(c["scroll"]) if c.get("scroll")
                                        else None,
                                        (c["font"], None, None)
                                        if c.get("font") else None, raw=c)
                                for c in a["controls"]]
                    break
            result.append(Window(
                t.name, t.rect, t.rect, controls,
                topmost=t.xid == topmost_xid,
                # Without a window manager nothing decorates a window; one
                # that asks no manager in (override-redirect) or none at all
                # is borderless either way.
                borderless=True, raw=t, xid=t.xid))
        return result

    def focused_control(self, window):
        for a in self._accessible():
            for c in a["controls"]:
                if c.get("focused"):
                    return Control(c["kind"], c["caption"], tuple(c["rect"]))
        return Control("none", "", None)

    def close_window(self, window):
        self.x.send_delete_window(window.xid)

    def key(self, *keys):
        self._focus_newest()
        return super().key(*keys)

    def _focus_newest(self):
        """The test screen has no window manager; do what one does when a
        window is mapped: give the newest managed window the keyboard
        focus. (The saver window grabs the keyboard, which outranks it.)"""
        managed = [t for t in self.new_x_windows() if not t.override_redirect]
        if managed and self.x.input_focus() != managed[-1].xid:
            self.x.set_input_focus(managed[-1].xid)
            time.sleep(0.05)


class MissingPart(Exception):
    """The program, or a tool the driver needs, is not there yet."""
