#!/usr/bin/python3
"""The saver on Wayland, end to end, on headless compositors.

  wayland_e2e.py --build DIR [--artefacts DIR] CASE
  wayland_e2e.py --list

Each case starts its own compositor as user nobody (see compositors.py),
puts a known picture on the desktop (desktop_window), runs the real
`gyrosav /s` the way the session runs programs, and looks at the result
with grim, the compositor's own IPC and the program's exit code. Exits 0
when every check held, 1 when one did not, 2 when a program is missing.
"""

import argparse
import os
import re
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import compositors as c  # noqa: E402
from compositors import Failed, check, log, wait_until  # noqa: E402

# A busy machine may take this long to start a compositor or a program.
START = c.PATIENCE
# Input ends the saver within this time of reaching the compositor (a few
# hundredths of a second on an idle machine: room for a busy one).
INPUT_END = 2.0


class Context:
    def __init__(self, build, artefacts):
        self.build = build
        self.artefacts = artefacts
        self.gyrosav = os.path.join(build, "gyrosav")
        tools = os.path.join(build, "tests", "wayland")
        self.desktop_window = os.path.join(tools, "wayland_desktop_window")
        self.virtual_pointer = os.path.join(tools, "wayland_virtual_pointer")
        self.user = c.Nobody(artefacts)
        # The settings the saver needs, as a user who confirmed the dialog
        # once has them.
        with open(os.path.join(build, "gyrosav.ini")) as f:
            self.user.write(".config/gyrosav.ini", f.read())

    def sway(self, **options):
        self.compositor = c.Sway(self.user, **options)
        return self.compositor

    def desktop(self, pattern="census"):
        """Known windows on every output, shown before the saver starts."""
        process = self.user.start([self.desktop_window, pattern],
                                  "desktop_window.log",
                                  stdout=__import__("subprocess").PIPE,
                                  **self.compositor.variables())
        line = process.stdout.readline().decode().strip()
        check(line.startswith("shown"), "desktop_window: %r" % line)
        return process

    def saver(self, name="saver", arguments="/s", prefix=""):
        return self.compositor.session_start(
            "%s%s %s" % (prefix, self.gyrosav, arguments), name)

    def running(self):
        return c.programs_running(self.gyrosav, self.user.runtime)


def saver_frames(sway, output=None, want_desktop=True, timeout=START):
    """Waits until the screen shows the saver: mostly black, pieces of the
    desktop's picture (or of the built-in one), nothing else; and two
    screenshots apart differ (it moves). Returns the last census."""
    kind = "desktop" if want_desktop else "built_in"

    def looks_like_saver():
        counts = c.census(sway.screenshot(output))
        ok = (counts["black"] > counts["total"] // 4 and counts[kind] > 100
              and counts["other"] == 0)
        return counts if ok else None
    first = wait_until("the saver's frames on %s" % (output or "the screen"),
                       looks_like_saver, timeout, interval=0.1)
    before = sway.screenshot(output)
    wait_until("the saver's frames to move",
               lambda: sway.screenshot(output).data != before.data, timeout,
               interval=0.05)
    return first


def ends_with(program, action, what):
    """Runs `action` (input reaching the compositor when it returns) and
    requires the saver to end with code 0 within INPUT_END."""
    action()
    reached = time.monotonic()
    code = program.wait(START, "the saver to end after %s" % what)
    took = time.monotonic() - reached
    log("%s ended the saver in %.3f s, code %s" % (what, took, code))
    check(code == 0, "%s: exit code %s, stderr %r" % (what, code,
                                                      program.stderr()))
    check(took <= INPUT_END, "%s: the saver took %.3f s to end" % (what, took))


def type_key(context):
    result = context.user.run(["wtype", "-s", "300", "x"],
                              **context.compositor.variables())
    check(result.returncode == 0, "wtype failed: %r" % result.stderr)


# ---- Cases ------------------------------------------------------------------

def case_layer_shell(context):
    """sway with XWayland as a desktop has it: the saver covers the desktop
    with its layer surface, turns the screencopy picture, and a key ends it
    (exit 0); nothing of XWayland's empty root shows."""
    sway = context.sway(xwayland=True)
    context.desktop()
    program = context.saver()
    counts = saver_frames(sway)
    log("frames: %s" % counts)
    check(len(context.running()) == 1, "one saver runs")
    check(program.code() is None, "the saver runs on")
    ends_with(program, lambda: type_key(context), "a key (wtype)")
    check(program.stderr() == "", "stderr: %r" % program.stderr())


def case_no_xwayland(context):
    """The same without XWayland (no DISPLAY at all)."""
    sway = context.sway(xwayland=False)
    context.desktop()
    program = context.saver()
    saver_frames(sway)
    ends_with(program, lambda: type_key(context), "a key (wtype)")


def case_pointer(context):
    """The pointer's first position (where it enters) does not end the
    saver; a motion of a pixel does; a button does."""
    sway = context.sway()
    context.desktop()
    pointer = c.VirtualPointer(context.user, context.virtual_pointer,
                               sway.variables())
    pointer.send("move 100 100")
    program = context.saver()
    saver_frames(sway)
    # Frames went by since the surface appeared under the pointer.
    pointer.send("sync")
    check(program.code() is None, "the pointer's entering ended the saver")
    ends_with(program, lambda: pointer.send("move 1 0"), "a motion of 1 pixel")
    program = context.saver("second")
    saver_frames(sway)
    check(program.code() is None, "the second saver ended early")
    ends_with(program, lambda: pointer.send("press"), "a button")
    pointer.close()


def case_outputs(context):
    """Two outputs, one at scale 2: both covered, the scaled one drawn at
    its physical pixels (neighbouring pixels of the picture differ, which
    a picture drawn at logical size and doubled would not)."""
    sway = context.sway(outputs=("HEADLESS-1 mode 1280x720 position 0 0 scale 2",))
    sway.msg("create_output")
    sway.msg("output", "HEADLESS-2", "mode", "800x600", "position", "640", "0")
    wait_until("two outputs", lambda: len(sway.outputs()) == 2, START)
    context.desktop()
    program = context.saver()
    for output in ("HEADLESS-1", "HEADLESS-2"):
        saver_frames(sway, output)
    def physical_pixels():
        # The turning picture is somewhere else now and then: look again.
        shot = sway.screenshot("HEADLESS-1")
        check((shot.width, shot.height) == (1280, 720),
              "grim gives HEADLESS-1 at %dx%d" % (shot.width, shot.height))
        pairs = differing = 0
        for y in range(0, shot.height, 3):
            row = shot.row(y)
            for x in range(0, shot.width - 1, 2):
                if c.is_desktop(row[x]) and c.is_desktop(row[x + 1]):
                    pairs += 1
                    differing += row[x] != row[x + 1]
        return (pairs, differing) if pairs > 500 else None
    pairs, differing = wait_until("the picture on HEADLESS-1",
                                  physical_pixels, START, interval=0.1)
    log("scale 2: %d of %d pixel pairs differ" % (differing, pairs))
    check(differing > pairs // 4,
          "HEADLESS-1 looks drawn at logical size (%d of %d pairs differ)"
          % (differing, pairs))
    ends_with(program, lambda: type_key(context), "a key")


def case_hotplug(context):
    """An output added while the saver runs gets a surface: it turns black
    over the desktop window there (it lies beyond the desktop the saver
    pictured), while the first output goes on showing frames."""
    sway = context.sway()
    context.desktop()
    program = context.saver()
    saver_frames(sway)
    sway.msg("create_output")
    sway.msg("output", "HEADLESS-2", "mode", "640x480", "position", "1280", "0")

    def covered():
        counts = c.census(sway.screenshot("HEADLESS-2"))
        return counts["black"] == counts["total"]
    wait_until("the new output covered by the saver", covered, START)
    saver_frames(sway, "HEADLESS-1")
    check(program.code() is None, "adding an output ended the saver")
    ends_with(program, lambda: type_key(context), "a key")


def case_instance_claim(context):
    """A second "/s" while one runs ends at once; the first runs on."""
    sway = context.sway()
    context.desktop()
    first = context.saver()
    saver_frames(sway)
    second = context.saver("second")
    check(second.wait(START, "the second saver to end") == 0,
          "the second saver: %s" % second.code())
    check(first.code() is None, "the first saver ended")
    check(len(context.running()) == 1, "one saver runs")
    ends_with(first, lambda: type_key(context), "a key")


def case_swayidle(context):
    """swayidle starts the saver when the session is idle."""
    c.require("swayidle")
    sway = context.sway()
    context.desktop()
    sway.msg("exec", "swayidle -w timeout 1 '%s /s'" % context.gyrosav)
    wait_until("swayidle to start the saver", context.running, START)
    saver_frames(sway)
    pids = context.running()
    type_key(context)
    wait_until("the saver to end", lambda: not any(
        pid in context.running() for pid in pids), START)


def case_dialog(context):
    """"/c" opens the settings dialog on the same compositor, as a Wayland
    window (not through XWayland), with and without XWayland."""
    for xwayland in (True, False):
        sway = context.sway(xwayland=xwayland)
        program = context.saver("dialog", "/c")

        def dialog():
            for view in sway.views():
                if view.get("name") == "Whirlpane":
                    return view
            return None
        view = wait_until("the dialog's window", dialog, START)
        log("dialog with XWayland %s: shell %s" % (xwayland, view.get("shell")))
        check(view.get("shell") == "xdg_shell",
              "the dialog came through %s" % view.get("shell"))
        check(program.code() is None, "the dialog ended: %r" % program.stderr())
        sway.msg("[title=Whirlpane]", "kill")
        program.wait(START, "the dialog to close")
        context.user.stop_all()


def start_portal(context):
    """A private session bus with the desktop portal (xdg-desktop-portal,
    its wlr backend for the screenshot, its gtk one for the permission
    dialog) and PipeWire, which the wlr backend needs; returns the bus's
    address."""
    c.require("dbus-daemon", "pipewire", "/usr/libexec/xdg-desktop-portal",
              "/usr/libexec/xdg-desktop-portal-wlr",
              "/usr/libexec/xdg-desktop-portal-gtk")
    bus = os.path.join(context.user.runtime, "bus")
    address = "unix:path=" + bus
    session = dict(context.compositor.variables(), XDG_CURRENT_DESKTOP="sway",
                   DBUS_SESSION_BUS_ADDRESS=address)
    context.user.start(["dbus-daemon", "--session", "--nofork",
                        "--address=" + address], "dbus.log", **session)
    wait_until("the session bus", lambda: os.path.exists(bus), START)
    context.user.start(["pipewire"], "pipewire.log", **session)
    wait_until("PipeWire", lambda: os.path.exists(
        os.path.join(context.user.runtime, "pipewire-0")), START)

    # A desktop session has its portal running before any saver starts;
    # started by the saver's own call, a busy machine may take longer than
    # the saver waits for a picture. The portal answers once its backends
    # have come up.
    def portal_answers():
        result = context.user.run(
            ["dbus-send", "--session", "--print-reply", "--reply-timeout=20000",
             "--dest=org.freedesktop.portal.Desktop",
             "/org/freedesktop/portal/desktop",
             "org.freedesktop.DBus.Properties.Get",
             "string:org.freedesktop.portal.Screenshot", "string:version"],
            **session)
        return result.returncode == 0
    wait_until("the desktop portal", portal_answers, START, interval=0.5)
    return address


def case_portal(context):
    """Without screencopy (barred, test-only), the picture comes from the
    desktop portal's Screenshot call: the saver turns the desktop."""
    sway = context.sway()
    context.desktop()
    address = start_portal(context)
    program = context.saver(prefix="env DBUS_SESSION_BUS_ADDRESS=%s "
                            "GYROSAV_WAYLAND_NO_SCREENCOPY=1 " % address)
    counts = saver_frames(sway)
    log("frames with the portal's picture: %s" % counts)
    ends_with(program, lambda: type_key(context), "a key")


def case_no_picture(context):
    """Neither screencopy nor a portal: the saver turns its own picture,
    after a bounded wait."""
    sway = context.sway()
    context.desktop()
    program = context.saver(prefix="env DBUS_SESSION_BUS_ADDRESS=unix:path=%s "
                            "GYROSAV_WAYLAND_NO_SCREENCOPY=1 "
                            % os.path.join(context.user.runtime, "no-bus"))
    counts = saver_frames(sway, want_desktop=False)
    log("frames with the built-in picture: %s" % counts)
    check(counts["desktop"] == 0, "pieces of the desktop shown: %s" % counts)
    ends_with(program, lambda: type_key(context), "a key")


def case_toplevel(context):
    """weston has no layer shell: the saver covers its output with a
    fullscreen xdg_toplevel. weston's screenshots show a fullscreen window
    of any client as black here, so what is seen is that weston's own
    desktop (its background and panel) is covered, and the protocol shows
    the rest: the toplevel made fullscreen on the output, configured at
    its size, and frame after frame of a new buffer, each on the
    compositor's call. weston gives no input here; its going away ends
    the saver with one line and exit code 1."""
    weston = c.Weston(context.user)
    context.compositor = weston
    wait_until("weston's desktop drawn", lambda: c.census(
        weston.screenshot())["black"] < 1000, START, interval=0.2)
    saver_log = os.path.join(context.artefacts, "saver.log")
    program = context.user.start(
        [context.gyrosav, "/s"], "saver.log", WAYLAND_DEBUG="client",
        **weston.variables())

    def protocol():
        with open(saver_log) as f:
            return f.read()

    def frames_called_for():
        text = protocol()
        done = len(re.findall(r"wl_callback@\d+\.done\(", text))
        return done if done >= 60 else None
    wait_until("60 frame callbacks", frames_called_for, START)
    text = protocol()
    done = len(re.findall(r"wl_callback@\d+\.done\(", text))
    check(re.search(r"xdg_toplevel@\d+\.set_fullscreen\(wl_output@\d+\)",
                    text), "no toplevel made fullscreen on the output")
    check(re.search(r"xdg_toplevel@\d+\.configure\(1024, 640,", text),
          "the toplevel was not configured at the output's size")
    check("zwlr_layer_shell" not in text, "layer shell on weston?")
    attaches = len(re.findall(r"wl_surface@\d+\.attach\(wl_buffer@", text))
    # Every frame callback but the last is answered by a new buffer
    # already; the three round trips of the connection count as callbacks.
    check(attaches >= done - 4, "%d buffers for %d callbacks" % (attaches, done))
    # Each commit damages what changed since the last, the box of the two
    # frames' pictures, not the whole output (the first frame and the
    # first of each cycle may).
    damaged = [int(w) * int(h) for w, h in re.findall(
        r"wl_surface@\d+\.damage_buffer\(-?\d+, -?\d+, (\d+), (\d+)\)", text)]
    whole = sum(area >= 1024 * 640 for area in damaged)
    check(len(damaged) >= attaches - 1 and whole <= len(damaged) // 4,
          "%d of %d commits damaged the whole output" % (whole, len(damaged)))
    counts = c.census(weston.screenshot())
    check(counts["black"] == counts["total"],
          "weston's desktop shows beside the saver: %s" % counts)
    log("weston: %d frame callbacks, %d buffers attached, %d of them damaging "
        "the whole output" % (done, attaches, whole))
    os.kill(weston.process.pid, c.signal.SIGTERM)
    program.wait(timeout=START)
    lines = [line for line in protocol().splitlines()
             if not line.startswith("[")]
    log("after weston went: code %s, %r" % (program.returncode, lines))
    check(program.returncode == 1,
          "exit code %s when the compositor went away" % program.returncode)
    check(len(lines) == 1 and lines[0].startswith("gyrosav: "),
          "not one line on stderr: %r" % lines)


CASES = {
    "toplevel": case_toplevel,
    "portal": case_portal,
    "no_picture": case_no_picture,
    "layer_shell": case_layer_shell,
    "no_xwayland": case_no_xwayland,
    "pointer": case_pointer,
    "outputs": case_outputs,
    "hotplug": case_hotplug,
    "instance_claim": case_instance_claim,
    "swayidle": case_swayidle,
    "dialog": case_dialog,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--artefacts")
    parser.add_argument("--list", action="store_true")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if args.case not in CASES:
        print("unknown case %r" % args.case, file=sys.stderr)
        return 2
    artefacts = args.artefacts or os.path.join(args.build, "wayland-e2e",
                                               args.case)
    context = Context(args.build, artefacts)
    failed = False
    try:
        CASES[args.case](context)
        log("%s: passed" % args.case)
    except c.Missing as missing:
        print("missing program: %s" % missing, file=sys.stderr)
        return 2
    except Failed as failure:
        print("FAILED %s: %s (logs in %s)" % (args.case, failure, artefacts),
              file=sys.stderr)
        failed = True
    except Exception:
        traceback.print_exc()
        failed = True
    finally:
        context.user.cleanup()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
