#!/usr/bin/python3
"""Runs one end-to-end scenario (scenarios.py) with one driver.

  run_e2e.py --driver wine|linux --source DIR --build DIR [--prefix DIR]
             [--artefacts DIR] SCENARIO
  run_e2e.py --list
  run_e2e.py --screens

Run it on a display of its own (script/with-xvfb), and for the Linux
driver inside a D-Bus session (dbus-run-session) so that AT-SPI can read
the GTK widgets. Exits 0 when every step held, 1 when one did not (the
message says which and why), 2 when the program or a tool is missing.
Whatever the scenario started is ended before it returns.
"""

import argparse
import os
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import drivers  # noqa: E402
import expected  # noqa: E402
import scenarios  # noqa: E402
import xscreen  # noqa: E402
from waits import PATIENCE, Failed, wait_until  # noqa: E402,F401


def read_ini(path):
    """The keys of [screen] as a dict (first of duplicates wins)."""
    values = {}
    section = None
    with open(path, "rb") as f:
        text = f.read().decode("latin-1")
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1].strip().lower()
        elif "=" in line and section == "screen":
            k, v = line.split("=", 1)
            values.setdefault(k.strip().lower(), v.strip())
    return values


class Runner:
    def __init__(self, driver, scenario, messages, dialog, artefacts):
        self.d = driver
        self.s = scenario
        self.messages = messages
        self.dialog_table = dialog
        self.artefacts = artefacts
        self.main = None
        self.written = None
        self.dialog = None
        self.message_window = None
        self.input_time = None

    def log(self, text):
        print("[%s %s] %s" % (self.d.name, self.s.name, text), flush=True)

    # ---- helpers ------------------------------------------------------------

    def program_windows(self):
        wins = self.d.windows()
        w, h = self.d.screen_size
        return [x for x in wins if x.on_screen(w, h)]

    def is_saver(self, win):
        return win.rect == (0, 0) + self.d.screen_size

    def is_dialog(self, win):
        return win.title == self.dialog_table.caption and \
            len([c for c in win.controls if c.kind == "slider"]) >= 4

    def is_message(self, win, text):
        return win.title == "Whirlpane" and any(
            c.kind == "label" and c.caption.replace("\r", "").strip() == text
            for c in win.controls)

    def current_dialog(self):
        for win in self.program_windows():
            if self.is_dialog(win):
                return win
        return None

    def find_control(self, win, name):
        """The control of the window that stands where the table puts
        `name`, of the same kind."""
        planned = self.dialog_table.control(name)
        for c in win.controls:
            if c.kind == planned.kind and c.rect == planned.rect:
                return c
        return None

    def slider_values(self, win):
        out = {}
        for planned in self.dialog_table.controls:
            if planned.kind == "slider":
                c = self.find_control(win, planned.name)
                out[planned.name] = c.scroll[2] if c and c.scroll else None
        return out

    def label_texts(self, win):
        out = {}
        for planned in self.dialog_table.controls:
            if planned.letter == "V":
                c = self.find_control(win, planned.name)
                out[planned.name] = c.caption if c else None
        return out

    # ---- steps ------------------------------------------------------------------

    def step_expect_exit(self, code, within=None):
        timeout = within if within is not None else PATIENCE
        started = self.input_time or time.monotonic()
        remaining = max(0.0, started + timeout - time.monotonic())
        rc = self.d.exit_code(self.main, remaining)
        if rc is None:
            raise Failed("the program still runs %.1f s after %s"
                         % (timeout, "the input" if self.input_time
                            else "the step began"))
        elapsed = time.monotonic() - started
        if code == "nonzero":
            if rc == 0:
                raise Failed("exit code 0, expected a nonzero code")
        elif rc != code:
            raise Failed("exit code %d, expected %d" % (rc, code))
        self.log("ended with code %d after %.2f s" % (rc, elapsed))

    def step_expect_no_output(self):
        """Nothing printed on stdout or stderr (both go to one log)."""
        with open(self.main.log_path, "rb") as f:
            out = f.read()
        if out:
            raise Failed("the program printed %r" % out[:400])

    def step_expect_no_window(self):
        # The watcher saw every window mapped since the start.
        seen = self.watcher.windows()
        if seen:
            raise Failed("a window was shown: %s" % seen)

    def step_expect_settings_unchanged(self):
        path = self.d.settings_path
        if not os.path.isfile(path):
            raise Failed("the settings file is gone")
        with open(path, "rb") as f:
            now = f.read()
        if now != self.written:
            raise Failed("the settings file changed: %r, was %r"
                         % (now, self.written))

    def step_expect_no_settings_file(self):
        if os.path.lexists(self.d.settings_path):
            raise Failed("a settings file was created: %s"
                         % self.d.settings_path)

    def step_expect_settings(self, values):
        got = read_ini(self.d.settings_path)
        if got != values:
            raise Failed("settings file holds %r, expected %r"
                         % (got, values))

    def step_wait_dialog(self):
        self.dialog = wait_until("the settings dialog", self.current_dialog,
                                 self.d.start_timeout)
        self.log("dialog at %r" % (self.dialog.client,))

    def step_expect_dialog_open(self):
        # Esc or a second start must change nothing: wait a moment so that
        # a reaction would have come, then look again.
        time.sleep(0.7)
        if self.main.poll() is not None:
            raise Failed("the program ended (code %d)" % self.main.poll())
        if not self.current_dialog():
            raise Failed("the dialog is no longer shown")

    def step_second_instance(self, text):
        before = {repr(w) for w in self.program_windows()}
        second = self.d.start(text)
        t0 = time.monotonic()
        # "At once": it ends by itself, showing nothing; a Wine process
        # needs most of a second to start, and more on a busy machine.
        rc = self.d.exit_code(second, PATIENCE)
        if rc is None:
            raise Failed("the second instance (%r) still runs after %.0f s"
                         % (text, PATIENCE))
        if rc != 0:
            raise Failed("the second instance (%r) ended with code %d"
                         % (text, rc))
        after = [w for w in self.program_windows() if repr(w) not in before]
        if after:
            raise Failed("the second instance showed %r" % after)
        self.log("second instance %r ended with 0 after %.2f s"
                 % (text, time.monotonic() - t0))

    def step_wait_message(self, message_name):
        text = self.messages[message_name]

        def find():
            for w in self.program_windows():
                if self.is_message(w, text):
                    return w
            return None
        self.message_window = wait_until(
            "a message box \"Whirlpane\" saying %s" % text, find,
            self.d.start_timeout)
        buttons = [c for c in self.message_window.controls
                   if c.kind == "button"]
        if len(buttons) != 1 or buttons[0].caption.replace("_", "") != "OK":
            raise Failed("the message box should have one OK button: %r"
                         % buttons)

    def step_expect_message_gone(self):
        if not self.d.wait_gone(self.message_window, PATIENCE):
            raise Failed("the message box is still shown")

    def step_expect_no_saver_window(self):
        for w in self.program_windows():
            if self.is_saver(w):
                raise Failed("a saver window covers the screen: %r" % w)

    def step_expect_cursor(self, visible):
        if visible:
            # After the program has ended, whatever shows the pointer now.
            ok = wait_until("the cursor to show", self.d.cursor_visible,
                            PATIENCE, 0.1)
        else:
            ok = wait_until("the cursor to hide",
                            lambda: not self.d.cursor_visible(), PATIENCE,
                            0.1)
        self.log("cursor %s" % ("visible" if visible else "hidden"))
        return ok

    def step_wait_saver(self):
        def find():
            for w in self.program_windows():
                if self.is_saver(w):
                    return w
            return None
        self.saver = wait_until("a window covering the screen", find,
                                self.d.start_timeout)

    def step_expect_saver_window(self):
        # Shown first, then made topmost: look until all holds, or say
        # what does not.
        problems = []

        def holds():
            problems.clear()
            wins = [w for w in self.program_windows() if self.is_saver(w)]
            if not wins:
                problems.append("no window covers the screen")
                return False
            w = wins[0]
            if w.title != "Whirlpane":
                problems.append("title %r" % w.title)
            if w.topmost is False:
                problems.append("not topmost")
            if w.borderless is False:
                problems.append("has a border or caption")
            if w.controls:
                problems.append("has controls %r" % w.controls)
            return not problems
        try:
            wait_until("the saver window", holds, PATIENCE, 0.1)
        except Failed:
            raise Failed("saver window: " + ", ".join(problems))

    def step_wait_first_frame(self):
        # The window is black until the first frame is presented, and the
        # desktop shows until the window is; a frame is neither.
        def shows_frame():
            shot = self.d.screenshot()
            if self.desktop and shot.data == self.desktop.data:
                return False
            return any(shot.data)
        wait_until("a frame on the screen", shows_frame,
                   self.d.start_timeout, 0.2)

    def step_expect_still_reduction(self, scale):
        w, h = self.d.screen_size
        s = expected.single(scale)
        _, sw = expected.scaled_span(w, s)
        _, sh = expected.scaled_span(h, s)
        want = expected.stretch(self.desktop, sw, sh)
        shot = self.d.screenshot()
        where, why = expected.find_picture(shot, want)
        if why:
            shot.save(os.path.join(self.artefacts, "%s-%s-screen.png"
                                   % (self.d.name, self.s.name)))
            want.save(os.path.join(self.artefacts, "%s-%s-expected.png"
                                   % (self.d.name, self.s.name)))
            raise Failed("screen is not the desktop reduced to %dx%d: %s"
                         % (sw, sh, why))
        self.log("reduced desktop %dx%d shown at %r" % (sw, sh, where))
        time.sleep(0.5)
        again = self.d.screenshot()
        if again.data != shot.data:
            raise Failed("the picture does not stay still")

    # The time of an input is taken once xdotool has sent it: on a busy
    # machine starting xdotool takes a while of its own.
    def step_move(self, dx, dy):
        self.d.move(dx, dy)
        self.input_time = time.monotonic()

    def step_mouse_button(self, button):
        self.d.mouse_button(button)
        self.input_time = time.monotonic()

    def step_pause(self, seconds):
        # Only where an event must be given the time to have no effect.
        time.sleep(seconds)

    def step_key(self, *keys):
        self.input_time = self.d.key(*keys)

    def step_click_control(self, name):
        win = self.current_dialog()
        if not win:
            raise Failed("no dialog to click %s on" % name)
        c = self.find_control(win, name)
        if not c:
            raise Failed("no %s at %r in the dialog"
                         % (name, self.dialog_table.control(name).rect))
        x, y, cw, ch = c.rect
        self.input_time = time.monotonic()
        self.d.click(x + cw // 2, y + ch // 2)

    def step_wheel_control(self, name, button, turns):
        """Turns the wheel (X buttons 4 to 7) over a control."""
        win = self.current_dialog()
        c = self.find_control(win, name) if win else None
        if not c:
            raise Failed("no %s to turn the wheel over" % name)
        x, y, cw, ch = c.rect
        self.input_time = time.monotonic()
        self.d.move_to(x + cw // 2, y + ch // 2)
        time.sleep(0.05)
        for _ in range(turns):
            self.d.mouse_button(button)
            time.sleep(0.05)

    def step_close_dialog(self):
        win = self.current_dialog()
        if not win:
            raise Failed("no dialog to close")
        self.input_time = time.monotonic()
        self.d.close_window(win)

    def step_expect_sliders(self, values):
        def matches():
            win = self.current_dialog()
            got = self.slider_values(win) if win else {}
            return all(got.get(k) == v for k, v in values.items()) or None
        try:
            wait_until("the sliders", matches, PATIENCE, 0.1)
        except Failed:
            win = self.current_dialog()
            raise Failed("sliders %r, expected %r"
                         % (self.slider_values(win) if win else None, values))

    def step_expect_labels(self, values):
        got = self.label_texts(self.current_dialog())
        for k, v in values.items():
            if got.get(k) != v:
                raise Failed("label %s shows %r, expected %r"
                             % (k, got.get(k), v))

    def step_expect_focus(self, name):
        win = self.current_dialog()
        planned = self.dialog_table.control(name)

        def on_it():
            c = self.d.focused_control(win)
            if c is None:
                return "unknown"
            return c.rect == planned.rect and c
        got = None
        try:
            got = wait_until("the focus on %s" % name, on_it, PATIENCE, 0.1)
        except Failed:
            raise Failed("the focus is on %r, expected %s at %r"
                         % (self.d.focused_control(win), name, planned.rect))
        if got == "unknown":
            self.log("focus: the driver cannot tell; not checked")

    def step_expect_layout(self):
        win = self.dialog
        planned = self.dialog_table
        problems = []
        if win.title != planned.caption:
            problems.append("caption %r" % win.title)
        if win.client != planned.client:
            problems.append("client area %r, expected %r"
                            % (win.client, planned.client))
        for flag, want in (("has_minimize", False), ("has_maximize", False),
                           ("has_close_box", True)):
            have = getattr(win, flag)
            if have is not None and have != want:
                problems.append("%s is %s" % (flag, have))
        unmatched = list(win.controls)
        for c in planned.controls:
            found = None
            for a in unmatched:
                if a.kind == c.kind and a.rect == c.rect:
                    found = a
                    break
            if not found:
                near = [a for a in win.controls if a.kind == c.kind and (
                    a.caption == c.caption and c.caption)]
                problems.append("%s: no %s at %r%s" % (
                    c.name, c.kind, c.rect,
                    " (one with its caption is at %r)" % (near[0].rect,)
                    if near else ""))
                continue
            unmatched.remove(found)
            if c.letter != "V" and found.caption != c.caption:
                problems.append("%s: caption %r, expected %r"
                                % (c.name, found.caption, c.caption))
            if c.scroll:
                lo, hi, _, _ = c.scroll
                if not found.scroll or found.scroll[:2] != (lo, hi):
                    problems.append("%s: range %r, expected %r"
                                    % (c.name, found.scroll, (lo, hi)))
            if c.letter == "R":
                # Points and character set where the driver can tell them.
                want = planned.credit_font
                face, points, charset = found.font or (None, None, None)
                if face != want[0] or (
                        points is not None and abs(points - want[1]) > 0.01
                ) or (charset is not None and charset != want[2]):
                    problems.append("%s: font %r, expected %r"
                                    % (c.name, found.font, want))
        extra = [a for a in unmatched if a.kind != "other"]
        if extra:
            problems.append("controls not in the table: %r" % extra)
        # The background colour, at a point of the client area that no
        # control covers (the gap left of the two buttons).
        shot = self.d.screenshot()
        x = planned.client[0] + planned.client[2] - 3
        y = planned.client[1] + 3
        if shot.pixel(x, y) != planned.background:
            problems.append("background at (%d,%d) is %06x, expected %06x"
                            % (x, y, shot.pixel(x, y), planned.background))
        if problems:
            raise Failed("dialog layout:\n  " + "\n  ".join(problems))
        self.log("dialog layout matches the table (%d controls)"
                 % len(planned.controls))

    def step_artefact(self, name):
        """Keeps a picture of the dialog (its whole window) for the
        README, and one of the whole screen."""
        shot = self.d.screenshot()
        base = os.path.join(self.artefacts, "%s-%s" % (name, self.d.name))
        shot.save(base + "-screen.png")
        win = self.current_dialog()
        if win:
            shot.crop(*win.rect).save(base + ".png")
        self.log("screenshot kept in %s.png" % base)

    def step_limit_file_size(self, size):
        """Lets the running program write files of `size` bytes at most."""
        subprocess.run(["prlimit", "--pid", str(self.main.pid),
                        "--fsize=%d:" % size], check=True)

    def step_expect_nothing_beside_settings(self):
        folder = os.path.dirname(self.d.settings_path)
        names = sorted(os.listdir(folder))
        if names != [os.path.basename(self.d.settings_path)]:
            raise Failed("beside the settings file: %r" % names)

    def step_expect_settings_fifo(self):
        if not stat.S_ISFIFO(os.lstat(self.d.settings_path).st_mode):
            raise Failed("the FIFO in the settings file's place is gone")

    def step_make_settings_unwritable(self):
        path = self.d.settings_path
        os.remove(path)
        os.mkdir(path)

    # ---- the run -----------------------------------------------------------------

    def run(self):
        d, s = self.d, self.s
        if s.screen:
            want = tuple(int(n) for n in s.screen.split("x")[:2])
            if d.screen_size != want:
                raise Failed("the scenario needs a %dx%d screen, this one "
                             "is %dx%d" % (want + d.screen_size))
        d.prepare()
        if s.settings is scenarios.FIFO:
            d.remove_settings()
            os.mkfifo(d.settings_path)
        else:
            self.written = d.write_settings(s.settings)
        if s.desktop:
            self.desktop = xscreen.desktop_picture(*d.screen_size)
            xscreen.draw_desktop(self.desktop)
        else:
            self.desktop = None
        # The pointer rests near the bottom-right corner, away from the
        # dialog and the message boxes.
        d.move_to(d.screen_size[0] - 20, d.screen_size[1] - 20)
        self.watcher = WindowWatcher(d.baseline)
        self.watcher.start()
        try:
            self.main = d.start(s.args, s.memory_limit)
            self.log("started %r (pid %d)" % (s.args, self.main.pid))
            for step in s.steps:
                getattr(self, "step_" + step[0])(*step[1:])
        finally:
            self.watcher.stop()


class WindowWatcher(threading.Thread):
    """Records every top-level X window that gets mapped while the
    scenario runs, however briefly, on a connection of its own."""

    def __init__(self, baseline):
        super().__init__(daemon=True)
        self.baseline = set(baseline)
        self.seen = {}
        self._stop_event = threading.Event()
        self.x = xscreen.XServer()

    def run(self):
        while not self._stop_event.is_set():
            for t in self.x.top_levels():
                if t.mapped and t.xid not in self.baseline:
                    self.seen.setdefault(t.xid, repr(t))
            self._stop_event.wait(0.01)

    def stop(self):
        self._stop_event.set()
        self.join(5)
        self.x.close()

    def windows(self):
        return list(self.seen.values())



def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--driver", choices=["wine", "linux"])
    ap.add_argument("--source")
    ap.add_argument("--build")
    ap.add_argument("--prefix")
    ap.add_argument("--artefacts")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--screens", action="store_true",
                    help="list the scenarios that need a screen size of "
                         "their own, with the size")
    ap.add_argument("--prepare-prefix", action="store_true",
                    help="only make the Wine prefix ready")
    ap.add_argument("scenario", nargs="?")
    a = ap.parse_args()
    if a.list:
        for s in scenarios.SCENARIOS:
            if a.driver is None or s.drivers is None or a.driver in s.drivers:
                print(s.name)
        return 0
    if a.screens:
        for s in scenarios.SCENARIOS:
            if s.screen:
                print("%s %s" % (s.name, s.screen))
        return 0
    if a.prepare_prefix:
        drivers.ensure_wine_prefix(a.source, a.prefix)
        return 0
    scenario = scenarios.by_name(a.scenario)
    artefacts = a.artefacts or os.path.join(a.source, "build", "artefacts")
    os.makedirs(artefacts, exist_ok=True)
    messages = expected.read_messages(a.source)
    dialog = expected.read_dialog_table(a.source)
    failure_picture = os.path.join(artefacts, "fail-%s-%s.png"
                                   % (a.driver, scenario.name))
    if os.path.exists(failure_picture):
        os.remove(failure_picture)
    work = tempfile.mkdtemp(prefix="gyrosav-e2e-")
    driver = None
    try:
        if a.driver == "wine":
            driver = drivers.WineDriver(a.source, a.build, work, a.prefix)
        else:
            driver = drivers.LinuxDriver(a.source, a.build, work)
        runner = Runner(driver, scenario, messages, dialog, artefacts)
        runner.run()
        print("PASS %s %s" % (a.driver, scenario.name))
        return 0
    except drivers.MissingPart as e:
        print("MISSING %s %s: %s" % (a.driver, scenario.name, e))
        return 2
    except Failed as e:
        print("FAIL %s %s: %s" % (a.driver, scenario.name, e))
        diagnose(driver, artefacts, a.driver, scenario.name)
        return 1
    except Exception:
        traceback.print_exc()
        print("FAIL %s %s: the harness raised an error" % (a.driver,
                                                         scenario.name))
        diagnose(driver, artefacts, a.driver, scenario.name)
        return 1
    finally:
        if driver:
            driver.cleanup()
            for p in driver.processes:
                try:
                    with open(p.log_path, "rb") as f:
                        out = f.read().decode("utf-8", "replace").strip()
                    if out:
                        print("program output (pid %d):\n%s" % (p.pid, out))
                except OSError:
                    pass
        import shutil
        shutil.rmtree(work, ignore_errors=True)


def diagnose(driver, artefacts, driver_name, name):
    if driver is None:
        return
    try:
        print("windows now: %r" % driver.windows())
        for w in driver.windows():
            for c in w.controls:
                print("   ", c)
        print("X windows: %r" % driver.new_x_windows())
        path = os.path.join(artefacts, "fail-%s-%s.png" % (driver_name, name))
        driver.screenshot().save(path)
        print("screen at the failure: %s" % path)
    except Exception as e:
        print("(no diagnosis: %s)" % e)


if __name__ == "__main__":
    sys.exit(main())
