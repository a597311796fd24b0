#!/usr/bin/python3
"""XScreenSaver's own settings panel with the installed option file.

  settings_panel.py --build DIR --sliders PROGRAM [--picture FILE]

Installs the build into a temporary prefix, lays that prefix's option
file over /usr/share/xscreensaver/config (in a mount namespace of its
own, by unshare), and opens the saver's settings in the real
xscreensaver-settings, read and driven through AT-SPI (run it on an X
display, inside dbus-run-session):

- the panel shows the dialog's four sliders, with the dialog's captions
  at their ends, ranges and initial values, and the frame-rate slider;
- moving two sliders writes exactly their options into the command line,
  and Save writes that line into ~/.xscreensaver;
- the installed program, started with that line as the daemon would, runs
  until SIGTERM and then dies by it;
- for a new user, who has no ~/.xscreensaver until the panel has saved a
  setting, the README's command adds the saver to the list that the panel
  wrote, and the panel lists it.
With --picture, the screen with the saver's settings is kept there (PNG).
"""
import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from waits import PATIENCE, wait_ready  # noqa: E402


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--sliders", required=True)
    parser.add_argument("--picture")
    parser.add_argument("--outer-namespace", help=argparse.SUPPRESS)
    return parser.parse_args()


# The option file is laid over the system's folder, so this runs itself
# again in a mount namespace of its own (private: nothing mounted there
# reaches the machine's), and checks that it is in one.
arguments = parse_arguments()
namespace = os.readlink("/proc/self/ns/mnt")
if arguments.outer_namespace is None:
    os.execvp("unshare", ["unshare", "--mount", "--map-root-user", "--propagation", "private",
                          sys.executable, os.path.abspath(__file__), *sys.argv[1:],
                          "--outer-namespace", namespace])
if namespace == arguments.outer_namespace:
    sys.exit("settings_panel.py: no mount namespace of its own")
# Without a session bus AT-SPI ends the process at its first call.
if "DBUS_SESSION_BUS_ADDRESS" not in os.environ or "DISPLAY" not in os.environ:
    sys.exit("settings_panel.py: run it on an X display inside dbus-run-session")

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# The panel's application name on the session bus.
PANEL_NAME = "org.jwz.xscreensaver.settings"

warnings.simplefilter("ignore", DeprecationWarning)

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def flatten(accessible, out):
    try:
        out.append((accessible.get_role_name(), accessible.get_name(), accessible))
        for index in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(index)
            if child is not None:
                flatten(child, out)
    except GLib.Error:
        pass  # a widget that went away while we looked
    return out


class Panel:
    def __init__(self, environment):
        self.process = subprocess.Popen(["xscreensaver-settings"], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def windows(self):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(index)
            if application is not None and application.get_process_id() == self.process.pid:
                return [application.get_child_at_index(i)
                        for i in range(application.get_child_count())]
        return []

    @staticmethod
    def wait_for(find, timeout=PATIENCE):
        """Polls find() until it gives something, for at most timeout s."""
        end = time.monotonic() + timeout
        while True:
            found = find()
            if found or time.monotonic() > end:
                return found
            time.sleep(0.2)

    def need(self, find, what):
        found = self.wait_for(find)
        if not found:
            raise RuntimeError(f"the panel never showed {what}")
        return found

    def window_with(self, role, name):
        for window in self.windows():
            for item in flatten(window, []):
                if item[0] == role and item[1] == name:
                    return window, item[2]
        return None

    def close(self):
        """Ends the panel and waits until the session bus has let go of its
        application name: a panel started while the name is still owned
        hands itself to the one that is going and ends at once ("Failed to
        register")."""
        self.process.kill()
        self.process.wait()
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def name_free():
            owned = bus.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (PANEL_NAME,)), None,
                Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
            return not owned
        if not self.wait_for(name_free):
            raise RuntimeError(f"the panel's name {PANEL_NAME} stayed on the bus")


def keep_picture(title, path):
    """The saver's settings window as the user sees it, as a PNG. The panel
    puts it beside its main window, partly off the screen: it is moved into
    view first (no window manager here to object)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                           capture_output=True, text=True).stdout.split()
    if not found:
        return
    window = found[-1]
    subprocess.run(["xdotool", "windowmove", "--sync", window, "0", "0"], check=False)
    time.sleep(0.5)
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    subprocess.run(["import", "-window", window, path], check=False)


def readme_command():
    """The README's command that adds the saver to ~/.xscreensaver."""
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
    with open(readme, encoding="utf-8") as text:
        for line in text:
            if line.startswith("sed ") and "~/.xscreensaver" in line:
                return line.strip()
    return None


def programs(path):
    """The entries of the programs: resource in ~/.xscreensaver, read as
    X resources are: a backslash at a line's end joins the next line, and
    the entries are separated by \\n."""
    with open(path) as preferences:
        text = preferences.read()
    start = re.search(r"^programs:", text, re.M)
    if not start:
        return []
    value = re.match(r"(?:[^\n\\]|\\.|\\\n)*", text[start.end():], re.S).group(0)
    value = value.replace("\\\n", "")
    return [" ".join(entry.split()) for entry in value.split("\\n") if entry.strip()]


def check_new_user(environment, home):
    """The README's step for a new user, in the panel itself."""
    os.makedirs(home)
    environment = dict(environment, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
    preferences = os.path.join(home, ".xscreensaver")
    panel = Panel(environment)
    try:
        # Any setting changed makes the panel write the whole file, with
        # every display mode it knows.
        _, lock = panel.need(lambda: panel.window_with("check box", "Lock Screen"),
                             "its Lock Screen setting")
        check(not os.path.exists(preferences), "a new user has a ~/.xscreensaver already")
        lock.do_action(0)
        if not check(panel.wait_for(lambda: os.path.exists(preferences)),
                     "the panel wrote no ~/.xscreensaver"):
            return
    finally:
        panel.close()
    command = readme_command()
    if not check(command, "the README gives no sed command for ~/.xscreensaver"):
        return
    before = programs(preferences)
    check(len(before) > 10, f"the panel's list holds {len(before)} display modes")
    result = subprocess.run(["bash", "-c", command], env=environment, capture_output=True, text=True)
    check(result.returncode == 0 and not result.stderr, f"{command}: {result.stderr}")
    # The list is the one before with the saver's entry added, and the
    # line added joins no other.
    after = programs(preferences)
    check(sorted(after) == sorted(before + ['"Whirlpane" gyrosav --root']),
          f"the README's command made the list {after[:3]}... of {len(after)}, "
          f"from {before[:2]}... of {len(before)}")
    panel = Panel(environment)
    try:
        listed = panel.wait_for(lambda: panel.window_with("table cell", "Whirlpane"))
        check(listed, "after the README's command the panel does not list Whirlpane")
    finally:
        panel.close()


def dialog_sliders(program):
    """name -> (caption, small end, large end, low, high, initial)."""
    table = {}
    for line in subprocess.run([program], capture_output=True, text=True, check=True).stdout.splitlines():
        name, caption, small, large, low, high, initial = line.split("\t")
        table[name] = (caption, small, large, int(low), int(high), int(initial))
    return table


def main():
    work = tempfile.mkdtemp(prefix="gyrosav-panel-")
    panel = None
    try:
        prefix, home = os.path.join(work, "prefix"), os.path.join(work, "home")
        os.makedirs(home)
        subprocess.run(["cmake", "--install", arguments.build, "--prefix", prefix],
                       check=True, capture_output=True)
        subprocess.run(["mount", "--bind", os.path.join(prefix, "share/xscreensaver/config"),
                        "/usr/share/xscreensaver/config"], check=True)
        base = dict(os.environ, GTK_A11Y="atspi", GDK_BACKEND="x11",
                    PATH=os.path.join(prefix, "bin") + ":" + os.environ["PATH"], XDG_RUNTIME_DIR=work)
        base.pop("NO_AT_BRIDGE", None)
        check_new_user(base, os.path.join(work, "new-user"))
        # The user's list holds only this saver, selected.
        with open(os.path.join(home, ".xscreensaver"), "w") as preferences:
            preferences.write('mode: one\nselected: 0\nprograms: "Whirlpane" gyrosav --root \\n\n')
        environment = dict(os.environ, HOME=home, GTK_A11Y="atspi", GDK_BACKEND="x11",
                           PATH=os.path.join(prefix, "bin") + ":" + os.environ["PATH"],
                           XDG_CONFIG_HOME=os.path.join(home, ".config"),
                           XDG_RUNTIME_DIR=work)
        environment.pop("NO_AT_BRIDGE", None)
        panel = Panel(environment)

        # No daemon runs: the panel asks whether to start one.
        _, cancel = panel.need(lambda: panel.window_with("push button", "Cancel"),
                               "its question about the daemon")
        cancel.do_action(0)
        _, settings = panel.need(lambda: panel.window_with("push button", "Settings..."),
                                 "the Settings button")
        settings.do_action(0)
        dialog, _ = panel.need(lambda: panel.window_with("push button", "Advanced >>"),
                               "the saver's settings")
        check(dialog.get_name() == "XScreenSaver: Whirlpane Settings",
              f"the settings are titled {dialog.get_name()!r}")

        # Each slider stands between the labels of its ends, after its caption.
        items = [i for i in flatten(dialog, []) if i[0] in ("label", "slider", "text", "push button")]
        shown, values = {}, {}
        for index, (role, _, accessible) in enumerate(items):
            if role == "slider":
                value = accessible.get_value_iface()
                caption, small, large = items[index - 2][1], items[index - 1][1], items[index + 1][1]
                shown[caption] = (caption, small, large, int(value.get_minimum_value()),
                                  int(value.get_maximum_value()), int(value.get_current_value()))
                values[caption] = value
        table = dialog_sliders(arguments.sliders)
        for name, wanted in sorted(table.items()):
            got = shown.pop(wanted[0], None)
            if check(got is not None, f"the panel has no slider {wanted[0]} ({name})"):
                check(got == wanted, f"the panel shows {got}, the dialog {wanted}")
        check(list(shown) == ["フレームレート"], f"other sliders in the panel: {list(shown)}")

        # Two sliders moved: only their options reach the command line.
        for name, value in (("hsbMAX", 95), ("hsb3D", 7)):
            if table[name][0] in values:
                values[table[name][0]].set_current_value(float(value))
        wanted_line = "gyrosav --root --max 95 --threed 7"
        if arguments.picture:
            keep_picture(dialog.get_name(), arguments.picture)
        next(i[2] for i in items if i[0] == "push button" and i[1] == "Advanced >>").do_action(0)
        text = next(i[2] for i in items if i[0] == "text").get_text_iface()
        shown_line = panel.wait_for(lambda: text.get_text(0, -1) == wanted_line) or text.get_text(0, -1)
        check(shown_line is True, f"the command line shows {shown_line!r}, not {wanted_line!r}")
        next(i[2] for i in items if i[0] == "push button" and i[1] == "Save").do_action(0)

        def saved_line():
            with open(os.path.join(home, ".xscreensaver")) as preferences:
                entry = re.search(r'"Whirlpane"\s+([^\n\\]*?)\s*\\n', preferences.read())
            return entry.group(1) if entry else None
        check(panel.wait_for(lambda: saved_line() == wanted_line),
              f"~/.xscreensaver holds {saved_line()!r}, not {wanted_line!r}")
        panel.close()
        panel = None

        # The daemon runs the line with the hacks' folder in front of PATH.
        config = os.path.join(home, ".config")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "gyrosav.ini"), "w") as ini:
            ini.write("[screen]\nmax=90\nmin=10\nspeed=1\nthreed=1\n")
        hacks = dict(environment,
                     PATH=os.path.join(prefix, "libexec/xscreensaver") + ":" + environment["PATH"])
        saver = subprocess.Popen(shlex.split(wanted_line), env=hacks, stderr=subprocess.PIPE, text=True)
        if wait_ready(saver, signal.SIGTERM):
            time.sleep(1.0)
        if saver.poll() is not None:
            failures.append(f"'{wanted_line}' ended with {saver.returncode}: {saver.stderr.read()}")
        else:
            saver.send_signal(signal.SIGTERM)
            try:
                check(saver.wait(timeout=PATIENCE) == -signal.SIGTERM,
                      f"'{wanted_line}' ended with {saver.returncode} on SIGTERM")
            except subprocess.TimeoutExpired:
                failures.append(f"'{wanted_line}' did not end on SIGTERM")
                saver.kill()
                saver.wait()
        saver.stderr.close()
    except RuntimeError as error:
        failures.append(str(error))
    finally:
        if panel is not None:
            panel.close()
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("settings panel: all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
