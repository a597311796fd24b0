"""The X screen that an end-to-end scenario runs on, seen from outside.

Both drivers run the program on a private Xvfb (script/with-xvfb) and look
at it the way a user would: top-level windows and their stacking order,
the pointer's cursor image (XFixes), screenshots, and input through XTEST
(xdotool). Xlib and XFixes are reached with ctypes so that only Debian's
Python and its X libraries are needed.
"""

import ctypes
import ctypes.util
import os
import subprocess
import tempfile


class Image:
    """An RGB picture, 3 bytes per pixel, rows top to bottom."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = bytes(data)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        d = self.data
        return (d[i] << 16) | (d[i + 1] << 8) | d[i + 2]

    def row(self, y):
        """The pixels of row y as 0xRRGGBB integers."""
        d = self.data
        start = y * self.width * 3
        return [(d[i] << 16) | (d[i + 1] << 8) | d[i + 2]
                for i in range(start, start + self.width * 3, 3)]

    def crop(self, x, y, width, height):
        """The piece inside the rectangle, cut to the picture's edges."""
        x0, y0 = max(0, x), max(0, y)
        x1 = min(self.width, x + width)
        y1 = min(self.height, y + height)
        rows = [self.data[(r * self.width + x0) * 3:(r * self.width + x1) * 3]
                for r in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def to_ppm(self):
        return b"P6\n%d %d\n255\n" % (self.width, self.height) + self.data

    def save(self, path):
        """Writes the picture; PNG by way of ImageMagick, else PPM."""
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        if path.endswith(".ppm"):
            with open(path, "wb") as f:
                f.write(self.to_ppm())
            return
        subprocess.run(["convert", "ppm:-", path], input=self.to_ppm(),
                       check=True, timeout=60)

    @staticmethod
    def from_ppm(blob):
        # P6, optional comments, maxval 255.
        fields = []
        pos = 0
        while len(fields) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos) + 1
                continue
            end = pos
            while not blob[end:end + 1].isspace():
                end += 1
            fields.append(blob[pos:end])
            pos = end
        pos += 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError("not an 8-bit PPM picture")
        width, height = int(fields[1]), int(fields[2])
        data = blob[pos:pos + width * height * 3]
        if len(data) != width * height * 3:
            raise ValueError("short PPM picture")
        return Image(width, height, data)


def screenshot():
    """The whole screen as it shows now (the root window with everything
    mapped on it)."""
    out = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                         capture_output=True, check=True, timeout=60).stdout
    return Image.from_ppm(out)


def desktop_picture(width, height):
    """A busy picture for the desktop: every channel keeps its top bit, so
    no pixel and no AND of pixels is black, and neighbouring pixels differ
    so that a reduction that picks instead of ANDing shows."""
    data = bytearray(width * height * 3)
    i = 0
    for y in range(height):
        for x in range(width):
            data[i] = 0x80 | ((x * 7 + y * 3) & 0x7F)
            data[i + 1] = 0x80 | (((x ^ y) * 5) & 0x7F)
            data[i + 2] = 0x80 | ((x * x + y * 11) & 0x7F)
            i += 3
    return Image(width, height, data)


def draw_desktop(picture):
    """Puts the picture on the root window (its background), and checks
    that the screen shows it."""
    with tempfile.NamedTemporaryFile(suffix=".ppm") as f:
        f.write(picture.to_ppm())
        f.flush()
        # display(1) sets the root background and returns; its exit status
        # is not meaningful here, the screenshot below is.
        subprocess.run(["display", "-window", "root", f.name],
                       capture_output=True, timeout=60)
    shown = screenshot()
    if shown.data != picture.data:
        raise RuntimeError("the desktop picture did not reach the screen")


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True,
                   capture_output=True, timeout=30)


# ---- Xlib through ctypes ---------------------------------------------------

class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short), ("y", ctypes.c_short),
        ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p),
    ]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class TopLevel:
    """A child of the root window, as the X server sees it."""

    def __init__(self, xid, name, x, y, width, height, mapped,
                 override_redirect, pid):
        self.xid = xid
        self.name = name
        self.rect = (x, y, width, height)
        self.mapped = mapped
        self.override_redirect = override_redirect
        self.pid = pid

    def __repr__(self):
        return ("TopLevel(0x%x %r rect=%r mapped=%s override=%s)"
                % (self.xid, self.name, self.rect, self.mapped,
                   self.override_redirect))


class XServer:
    """One connection to the scenario's display."""

    def __init__(self):
        self._x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self._xf = ctypes.CDLL(ctypes.util.find_library("Xfixes")
                               or "libXfixes.so.3")
        x = self._x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
            ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong,
            ctypes.POINTER(_XWindowAttributes)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                  ctypes.c_int]
        x.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
            ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_void_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                 ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_XEvent)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p,
                                     ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int)]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                     ctypes.c_int, ctypes.c_ulong]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        # Windows come and go while we look; a vanished window must not
        # end the test runner through Xlib's default error handler.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p,
                                         ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(self._handler)
        self._xf.XFixesGetCursorImage.restype = ctypes.POINTER(
            _XFixesCursorImage)
        self._xf.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
        self.display = x.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self.display:
            raise RuntimeError("cannot open display %s" % os.environ["DISPLAY"])
        self.root = x.XDefaultRootWindow(self.display)
        self._atoms = {}

    def close(self):
        if self.display:
            self._x.XCloseDisplay(self.display)
            self.display = None

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self._x.XInternAtom(self.display,
                                                    name.encode(), 0)
        return self._atoms[name]

    def _property(self, xid, name):
        actual_type = ctypes.c_ulong()
        actual_format = ctypes.c_int()
        count = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        status = self._x.XGetWindowProperty(
            self.display, xid, self.atom(name), 0, 4096, 0, 0,
            ctypes.byref(actual_type), ctypes.byref(actual_format),
            ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        if status != 0 or not data.value:
            return None, None
        fmt = actual_format.value
        n = count.value
        try:
            if fmt == 8:
                return ctypes.string_at(data.value, n), fmt
            if fmt == 32:
                arr = ctypes.cast(data.value, ctypes.POINTER(ctypes.c_ulong))
                return [arr[i] for i in range(n)], fmt
            return None, fmt
        finally:
            self._x.XFree(data)

    def window_name(self, xid):
        raw, _ = self._property(xid, "_NET_WM_NAME")
        if raw is None:
            raw, _ = self._property(xid, "WM_NAME")
        if raw is None:
            return ""
        for enc in ("utf-8", "latin-1"):
            try:
                return raw.decode(enc)
            except UnicodeDecodeError:
                pass
        return ""

    def top_levels(self):
        """Children of the root, bottom of the stack first."""
        root_ret = ctypes.c_ulong()
        parent_ret = ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        if not self._x.XQueryTree(self.display, self.root,
                                  ctypes.byref(root_ret),
                                  ctypes.byref(parent_ret),
                                  ctypes.byref(children),
                                  ctypes.byref(count)):
            return []
        ids = [children[i] for i in range(count.value)]
        if children:
            self._x.XFree(children)
        result = []
        for xid in ids:
            attrs = _XWindowAttributes()
            if not self._x.XGetWindowAttributes(self.display, xid,
                                                ctypes.byref(attrs)):
                continue
            pid, _ = self._property(xid, "_NET_WM_PID")
            result.append(TopLevel(
                xid, self.window_name(xid), attrs.x, attrs.y, attrs.width,
                attrs.height, attrs.map_state == 2,
                bool(attrs.override_redirect),
                pid[0] if pid else None))
        return result

    def cursor_visible(self):
        """Whether the pointer shows any pixel: a hidden cursor is an
        entirely transparent one."""
        image = self._xf.XFixesGetCursorImage(self.display)
        if not image:
            return True
        c = image.contents
        try:
            n = c.width * c.height
            return any((c.pixels[i] >> 24) & 0xFF for i in range(n))
        finally:
            self._x.XFree(image)

    def send_delete_window(self, xid):
        """What a window manager sends for a click on the close box."""
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = xid
        event.xclient.message_type = self.atom("WM_PROTOCOLS")
        event.xclient.format = 32
        event.xclient.data[0] = self.atom("WM_DELETE_WINDOW")
        event.xclient.data[1] = 0  # CurrentTime
        self._x.XSendEvent(self.display, xid, 0, 0, ctypes.byref(event))
        self._x.XFlush(self.display)

    def input_focus(self):
        """The window with the keyboard focus: 0 for none, 1 for
        PointerRoot (whatever lies under the pointer)."""
        window = ctypes.c_ulong()
        revert = ctypes.c_int()
        self._x.XGetInputFocus(self.display, ctypes.byref(window),
                               ctypes.byref(revert))
        return window.value

    def set_input_focus(self, xid):
        self._x.XSetInputFocus(self.display, xid, 2, 0)  # RevertToParent
        self._x.XSync(self.display, 0)

    def sync(self):
        self._x.XSync(self.display, 0)

    def set_property(self, xid, name, type_name, values):
        """Sets a property of 32-bit items (`values`, integers) or, for
        the type STRING, of the text `values`."""
        x11 = self._x
        x11.XChangeProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
            ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        if type_name == "STRING":
            data = ctypes.create_string_buffer(values.encode())
            x11.XChangeProperty(self.display, xid, self.atom(name),
                                self.atom(type_name), 8, 0, data,
                                len(values))
        else:
            data = (ctypes.c_ulong * len(values))(*values)
            x11.XChangeProperty(self.display, xid, self.atom(name),
                                self.atom(type_name), 32, 0, data,
                                len(values))
        self.sync()


class TestWindow:
    """A plain window of the test's own, on its own connection, for a
    saver to draw on as it would on a daemon's window."""

    def __init__(self, server, x, y, width, height, parent=None,
                 background=0):
        self._server = server
        x11 = server._x
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
            ctypes.c_ulong]
        for name in ("XMapWindow", "XUnmapWindow", "XDestroyWindow"):
            getattr(x11, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.c_uint, ctypes.c_uint]
        self.xid = x11.XCreateSimpleWindow(
            server.display, parent.xid if parent else server.root, x, y,
            width, height, 0, 0, background)
        # Where it shows on the screen.
        self.x = x + (parent.x if parent else 0)
        self.y = y + (parent.y if parent else 0)
        self.width, self.height = width, height
        server.sync()

    def map(self):
        self._server._x.XMapWindow(self._server.display, self.xid)
        self._server.sync()

    def unmap(self):
        self._server._x.XUnmapWindow(self._server.display, self.xid)
        self._server.sync()

    def resize(self, width, height):
        self._server._x.XResizeWindow(self._server.display, self.xid, width,
                                      height)
        self.width, self.height = width, height
        self._server.sync()

    def destroy(self):
        self._server._x.XDestroyWindow(self._server.display, self.xid)
        self._server.sync()

    def set_screenshot(self, width, height, bands):
        """Leaves a picture on the window as XScreenSaver does: a pixmap
        of the screen's depth, named by _SCREENSAVER_SCREENSHOT. `bands`
        are (x, width, 0xRRGGBB) stripes from top to bottom."""
        server, x11 = self._server, self._server._x
        x11.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCreatePixmap.restype = ctypes.c_ulong
        x11.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                      ctypes.c_uint, ctypes.c_uint,
                                      ctypes.c_uint]
        x11.XCreateGC.restype = ctypes.c_void_p
        x11.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                  ctypes.c_ulong, ctypes.c_void_p]
        x11.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p,
                                       ctypes.c_ulong]
        x11.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                       ctypes.c_void_p, ctypes.c_int,
                                       ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint]
        x11.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XChangeProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
            ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        depth = x11.XDefaultDepth(server.display, 0)
        pixmap = x11.XCreatePixmap(server.display, server.root, width, height,
                                   depth)
        gc = x11.XCreateGC(server.display, pixmap, 0, None)
        for x, band_width, colour in bands:
            x11.XSetForeground(server.display, gc, colour)
            x11.XFillRectangle(server.display, pixmap, gc, x, 0, band_width,
                               height)
        x11.XFreeGC(server.display, gc)
        value = ctypes.c_ulong(pixmap)
        x11.XChangeProperty(server.display, self.xid,
                            server.atom("_SCREENSAVER_SCREENSHOT"),
                            20, 32, 0, ctypes.byref(value), 1)  # XA_PIXMAP
        server.sync()
        return pixmap


def grab_keyboard(server):
    """Whether this client gets the keyboard (a grab on the root, let go
    at once): no other client holds it."""
    x11 = server._x
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    status = x11.XGrabKeyboard(server.display, server.root, 1, 1, 1, 0)
    if status == 0:  # GrabSuccess
        x11.XUngrabKeyboard(server.display, 0)
    server.sync()
    return status == 0
