"""What the program must show, computed independently of the program.

- The settings dialog's layout, read from resources/setup_layout.cpp (the
  one table every platform's dialog is built from) and converted from
  twips to pixels at 96 dots per inch.
- The desktop reduced the way GDI's default stretch mode does it, axis by
  axis: shrinking n pixels to m, source pixel i lands on destination pixel
  ((2i+1)m-1) div 2n and each destination pixel is the bitwise AND of the
  pixels that land on it (shrinking to one pixel ANDs pixels 0..n-2 only);
  enlarging, destination pixel j copies source pixel ((2j+1)n-1) div 2m.
- ScaledSpan, for the size of the snapshot and of the cycle image.
"""

import os
import re

from xscreen import Image

TWIPS_PER_PIXEL = 15  # at 96 dots per inch

KIND_BY_LETTER = {
    "G": "groupbox", "V": "label", "C": "label", "S": "slider",
    "B": "button", "R": "label",
}


class PlannedControl:
    def __init__(self, name, kind, letter, parent, caption, rect, scroll,
                 tab):
        self.name = name
        self.kind = kind          # groupbox, label, slider, button
        self.letter = letter      # the table's kind: G V C S B R
        self.parent = parent      # name of the enclosing group box, or None
        self.caption = caption
        self.rect = rect          # screen pixels: x, y, width, height
        self.scroll = scroll      # (minimum, maximum, large change, initial)
        self.tab = tab

    def center(self):
        x, y, w, h = self.rect
        return x + w // 2, y + h // 2

    def __repr__(self):
        return "%s(%s %r %r)" % (self.name, self.kind, self.caption, self.rect)


class PlannedDialog:
    def __init__(self, caption, client, background, credit_font, controls):
        self.caption = caption
        self.client = client          # screen pixels: x, y, width, height
        self.background = background  # 0xRRGGBB
        self.credit_font = credit_font  # (name, points, charset)
        self.controls = controls      # list of PlannedControl, table order

    def control(self, name):
        for c in self.controls:
            if c.name == name:
                return c
        raise KeyError(name)


def _pixels(twips):
    if twips % TWIPS_PER_PIXEL:
        raise ValueError("%d twips is not a whole pixel at 96 DPI" % twips)
    return twips // TWIPS_PER_PIXEL


def read_dialog_table(source_dir):
    path = os.path.join(source_dir, "resources", "setup_layout.cpp")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    row = re.compile(
        r'\{\s*"(\w+)",\s*([GVCSBR]),\s*(\w+),\s*"((?:[^"\\]|\\.)*)",'
        r'\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),'
        r'\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+)\s*\}')
    form = re.search(
        r'kSetupForm\s*=\s*\{\s*"([^"]*)",\s*(\d+),\s*(\d+),\s*(\d+),'
        r'\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+),\s*"([^"]*)",\s*([\d.]+),'
        r'\s*(\d+)', text)
    if not form:
        raise ValueError("kSetupForm not found in %s" % path)
    caption = form.group(1)
    left, top, width, height = (_pixels(int(form.group(i)))
                                for i in range(2, 6))
    background = ((int(form.group(6)) << 16) | (int(form.group(7)) << 8)
                  | int(form.group(8)))
    credit_font = (form.group(9), float(form.group(10)), int(form.group(11)))
    rows = row.findall(text)
    if len(rows) != 23:
        raise ValueError("expected 23 controls in %s, found %d"
                         % (path, len(rows)))
    by_name = {}
    controls = []
    for (name, letter, parent, cap, l, t, w, h, lo, hi, large, init,
         tab) in rows:
        px, py = left, top
        parent_name = None
        if parent != "W":
            parent_name = parent
            frame = by_name[parent]
            px, py = frame.rect[0], frame.rect[1]
        rect = (px + _pixels(int(l)), py + _pixels(int(t)),
                _pixels(int(w)), _pixels(int(h)))
        scroll = None
        if letter == "S":
            scroll = (int(lo), int(hi), int(large), int(init))
        planned = PlannedControl(name, KIND_BY_LETTER[letter], letter,
                                 parent_name, cap, rect, scroll, int(tab))
        by_name[name] = planned
        controls.append(planned)
    return PlannedDialog(caption, (left, top, width, height), background,
                         credit_font, controls)


def read_messages(source_dir):
    path = os.path.join(source_dir, "resources", "messages.inc")
    with open(path, encoding="utf-8") as f:
        return dict(re.findall(r'MESSAGE\(\d+,\s*(\w+),\s*"([^"]*)"\)',
                               f.read()))


# ---- Pictures --------------------------------------------------------------

def scaled_span(span, scale):
    """margin and odd extent of a centred piece of span at scale; scale is
    the single-precision value (passed as the float nearest to it)."""
    margin = round((span - span * scale) / 2)  # halves to even, like C's rint
    far = span - margin
    if (far - margin) % 2 == 0:
        far += 1
    return margin, far - margin


def single(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


def _axis_sources(n, m):
    """For each destination pixel, the source pixels it is made of."""
    if m == n:
        return [[i] for i in range(n)]
    if m < n:
        groups = [[] for _ in range(m)]
        last = n - 1 if m == 1 and n > 1 else n
        for i in range(last):
            groups[((2 * i + 1) * m - 1) // (2 * n)].append(i)
        return groups
    return [[((2 * j + 1) * n - 1) // (2 * m)] for j in range(m)]


def stretch(image, width, height):
    """image resized to width x height by the default stretch mode."""
    cols = _axis_sources(image.width, width)
    rows = _axis_sources(image.height, height)
    src_rows = [image.row(y) for y in range(image.height)]
    out = bytearray(width * height * 3)
    i = 0
    for group in rows:
        acc = None
        for y in group:
            r = src_rows[y]
            line = []
            for c in cols:
                v = 0xFFFFFF
                for x in c:
                    v &= r[x]
                line.append(v)
            acc = line if acc is None else [a & b for a, b in zip(acc, line)]
        for v in acc:
            out[i] = v >> 16
            out[i + 1] = (v >> 8) & 0xFF
            out[i + 2] = v & 0xFF
            i += 3
    return Image(width, height, out)


def find_picture(screen, picture, background=0):
    """Where picture stands on screen, everything else being background:
    returns (x, y) or a text saying what differs. The picture may reach
    past the right and bottom edges of the screen (the canvas is one pixel
    larger than the screen along an even side)."""
    # The bounding box of the pixels that are not background.
    xs, ys = [], []
    for y in range(screen.height):
        row = screen.row(y)
        hits = [x for x, v in enumerate(row) if v != background]
        if hits:
            ys.append(y)
            xs.append(hits[0])
            xs.append(hits[-1])
    if not ys:
        return None, "the screen shows only background"
    left, top = min(xs), min(ys)
    right, bottom = max(xs) + 1, max(ys) + 1
    x0, y0 = left, top
    # A picture clipped on the left or top cannot happen (positions are
    # never negative below scale 1); clipped on the right or bottom it
    # still starts at the box's corner.
    w = min(picture.width, screen.width - x0)
    h = min(picture.height, screen.height - y0)
    if right - left != w or bottom - top != h:
        return None, ("the shown picture occupies %dx%d at (%d,%d); "
                      "expected %dx%d (of %dx%d, clipped by the screen)"
                      % (right - left, bottom - top, left, top, w, h,
                         picture.width, picture.height))
    bad = 0
    first = None
    for y in range(h):
        srow = screen.row(y0 + y)[x0:x0 + w]
        prow = picture.row(y)[:w]
        if srow != prow:
            for x, (a, b) in enumerate(zip(srow, prow)):
                if a != b:
                    bad += 1
                    if first is None:
                        first = (x, y, a, b)
    if bad:
        x, y, a, b = first
        return None, ("%d pixels differ from the expected reduction; first "
                      "at picture (%d,%d): shown %06x, expected %06x"
                      % (bad, x, y, a, b))
    return (x0, y0), None
