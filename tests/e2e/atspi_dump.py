"""Prints the GTK windows of the given processes as JSON lines, read
through AT-SPI (the accessibility bus of the D-Bus session), the way a
screen reader sees them: one line per window with its name, screen
rectangle and the controls inside it (kind, caption, rectangle, slider
range and value, focus).

Run as a separate process per look, so that nothing is cached between
two looks.  Usage: atspi_dump.py PID...
"""

import json
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)

WINDOW_ROLES = {"frame", "dialog", "alert", "window", "file chooser"}
KINDS = {
    "label": "label",
    "push button": "button",
    "toggle button": "button",
    "scroll bar": "slider",
    "slider": "slider",
    "icon": "icon",
    "image": "icon",
}


def extents(obj):
    try:
        e = obj.get_extents(Atspi.CoordType.SCREEN)
        return [e.x, e.y, e.width, e.height]
    except Exception:
        return None


def showing(obj):
    try:
        return obj.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


def focused(obj):
    try:
        return obj.get_state_set().contains(Atspi.StateType.FOCUSED)
    except Exception:
        return False


def value_of(obj):
    """[minimum, maximum, value] of a slider (the Value interface)."""
    try:
        if obj.get_value_iface() is None:
            return None
        return [int(round(obj.get_minimum_value())),
                int(round(obj.get_maximum_value())),
                int(round(obj.get_current_value()))]
    except Exception:
        return None


def font_of(obj):
    """The first family asked for, as the text attributes name it (GTK
    gives the size only in whole points, so it is left out)."""
    try:
        if obj.get_text_iface() is None:
            return None
        attributes = Atspi.Text.get_default_attributes(obj)
    except Exception:
        return None
    family = attributes.get("family-name")
    return family.split(",")[0].strip() if family else None


def walk(obj, frames, out):
    """Collects the controls below obj. A named panel is a group box; the
    label that merely carries a group box's caption is left out."""
    try:
        count = obj.get_child_count()
    except Exception:
        return
    for i in range(count):
        child = obj.get_child_at_index(i)
        if child is None or not showing(child):
            continue
        role = child.get_role_name()
        name = child.get_name() or ""
        if role == "panel" and name:
            out.append({"kind": "groupbox", "caption": name,
                        "rect": extents(child), "role": role})
            walk(child, frames + [name], out)
            continue
        kind = KINDS.get(role)
        if kind == "label" and frames and name == frames[-1] and \
                obj.get_role_name() == "panel" and obj.get_name() == name:
            continue
        if kind:
            entry = {"kind": kind, "caption": name, "rect": extents(child),
                     "role": role, "focused": focused(child)}
            if kind == "slider":
                entry["scroll"] = value_of(child)
            if kind == "label":
                entry["font"] = font_of(child)
            out.append(entry)
        walk(child, frames, out)


def main():
    pids = {int(p) for p in sys.argv[1:]}
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            if app.get_process_id() not in pids:
                continue
        except Exception:
            continue
        for j in range(app.get_child_count()):
            win = app.get_child_at_index(j)
            if win is None or win.get_role_name() not in WINDOW_ROLES:
                continue
            if not showing(win):
                continue
            controls = []
            walk(win, [], controls)
            print(json.dumps({"name": win.get_name() or "",
                              "role": win.get_role_name(),
                              "rect": extents(win),
                              "controls": controls}, ensure_ascii=False))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
