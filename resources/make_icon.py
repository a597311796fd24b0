#!/usr/bin/env python3
"""Draws the program icon and writes it as a Windows .ico file.

The picture: a glass pane turning about its vertical axis (drawn
foreshortened, its near edge on the left), ringed by an orbit arrow whose far
half passes behind the pane and whose near half passes in front of it.
One image, 32 x 32 pixels, 4 bits per pixel in the standard 16-colour
palette, with an AND mask for the transparent background. No scaling, no
other sizes: the icon is shared by the saver window and the settings
dialog, which both ask for 32 x 32.

Usage: make_icon.py OUTPUT.ico [PREVIEW.ppm]
       make_icon.py --pixels OUTPUT.inc
       make_icon.py --png OUTPUT.png
The second form writes the same picture as C++ initialiser text, 1024
values 0xAARRGGBB row by row (alpha 0 where transparent), for the
platforms that have no resource files. The third writes it as a PNG with
an alpha channel, for the desktop's menus.
"""
import math
import struct
import sys
import zlib

SIZE = 32

# The standard 16-colour palette, in the order of the Windows VGA palette.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, OLIVE, NAVY, TEAL = 0, 3, 4, 6
YELLOW, AQUA, WHITE = 11, 14, 15
CLEAR = None

# The pane: a rectangle seen turned about its vertical axis. Its near edge
# (left) is tall, its far edge (right) short.
PANE_LEFT, PANE_RIGHT = 8.0, 23.0
PANE_NEAR_TOP, PANE_NEAR_BOTTOM = 3.0, 29.0
PANE_FAR_TOP, PANE_FAR_BOTTOM = 9.0, 23.0

# The orbit: a flat ellipse around the axis, slightly below the middle.
ORBIT_X, ORBIT_Y = 16.0, 17.5
ORBIT_RX, ORBIT_RY = 13.0, 5.5
ORBIT_HALF_WIDTH = 1.25


def pane_edges(x):
    """Top and bottom of the pane at x, or None outside it."""
    if x < PANE_LEFT or x > PANE_RIGHT:
        return None
    t = (x - PANE_LEFT) / (PANE_RIGHT - PANE_LEFT)
    top = PANE_NEAR_TOP + (PANE_FAR_TOP - PANE_NEAR_TOP) * t
    bottom = PANE_NEAR_BOTTOM + (PANE_FAR_BOTTOM - PANE_NEAR_BOTTOM) * t
    return top, bottom, t


def pane_colour(x, y):
    edges = pane_edges(x)
    if edges is None:
        return CLEAR
    top, bottom, t = edges
    if y < top or y > bottom:
        return CLEAR
    # A dark frame, one pixel wide.
    if x - PANE_LEFT < 1.0 or PANE_RIGHT - x < 1.0 or y - top < 1.0 or bottom - y < 1.0:
        return NAVY
    v = (y - top) / (bottom - top)
    # Two diagonal glints across the glass.
    glint = v * 1.0 + t * 0.9
    if 0.42 < glint < 0.56 or 0.66 < glint < 0.72:
        return WHITE
    # The far side of the turning glass is in shade.
    return TEAL if t > 0.62 else AQUA


def orbit_distance(x, y):
    """Approximate distance of (x, y) from the orbit ellipse, and its angle."""
    dx, dy = x - ORBIT_X, y - ORBIT_Y
    f = (dx / ORBIT_RX) ** 2 + (dy / ORBIT_RY) ** 2 - 1.0
    gx, gy = 2.0 * dx / ORBIT_RX ** 2, 2.0 * dy / ORBIT_RY ** 2
    g = math.hypot(gx, gy) or 1.0
    return abs(f) / g, math.atan2(dy / ORBIT_RY, dx / ORBIT_RX)


def arrow_head(x, y):
    """The head at the right end of the near half, pointing up into the far half."""
    right = ORBIT_X + ORBIT_RX
    tip = (right, ORBIT_Y - 7.0)
    base_a = (right - 3.6, ORBIT_Y - 1.0)
    base_b = (right + 3.6, ORBIT_Y - 1.0)
    return inside_triangle((x, y), tip, base_a, base_b)


def inside_triangle(p, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    negative = d1 < 0 or d2 < 0 or d3 < 0
    positive = d1 > 0 or d2 > 0 or d3 > 0
    return not (negative and positive)


def draw():
    image = [[CLEAR] * SIZE for _ in range(SIZE)]
    front = [[False] * SIZE for _ in range(SIZE)]
    for row in range(SIZE):
        for col in range(SIZE):
            x, y = col + 0.5, row + 0.5
            distance, angle = orbit_distance(x, y)
            on_orbit = distance <= ORBIT_HALF_WIDTH
            far_half = angle < 0.0  # above the centre line: behind the pane
            # Painter's order: far half of the orbit, pane, near half, head.
            colour = CLEAR
            if on_orbit and far_half:
                colour = OLIVE
            pane = pane_colour(x, y)
            if pane is not CLEAR:
                colour = pane
            if on_orbit and not far_half:
                colour = YELLOW
                front[row][col] = True
            if arrow_head(x, y):
                colour = YELLOW
                front[row][col] = True
            image[row][col] = colour
    # A black outline around the near half and the head, where they border
    # the background or the pane, keeps them readable on any desktop.
    outlined = [r[:] for r in image]
    for row in range(SIZE):
        for col in range(SIZE):
            if front[row][col]:
                continue
            near = any(
                0 <= row + dr < SIZE and 0 <= col + dc < SIZE and front[row + dr][col + dc]
                for dr, dc in ((-1, 0), (1, 0), (0, -1), (0, 1)))
            if near and image[row][col] in (CLEAR, OLIVE, AQUA, TEAL, WHITE):
                outlined[row][col] = BLACK
    return outlined


def ico_bytes(image):
    # Bitmap rows are stored bottom-up; 4 bits per pixel, high nibble first;
    # the AND mask has 1 bits where the background shows through. Each row of
    # both maps is padded to a multiple of 4 bytes.
    xor_rows, and_rows = [], []
    for row in reversed(image):
        xor = bytearray()
        for col in range(0, SIZE, 2):
            hi = row[col] if row[col] is not CLEAR else 0
            lo = row[col + 1] if row[col + 1] is not CLEAR else 0
            xor.append((hi << 4) | lo)
        xor_rows.append(bytes(xor))
        mask = 0
        for col in range(SIZE):
            mask = (mask << 1) | (1 if row[col] is CLEAR else 0)
        and_rows.append(mask.to_bytes(SIZE // 8, "big"))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor_data, and_data = b"".join(xor_rows), b"".join(and_rows)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         len(xor_data) + len(and_data), 0, 0, 16, 0)
    dib = header + palette + xor_data + and_data
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(dib), 6 + 16)
    return directory + entry + dib


def ppm_bytes(image):
    # The preview shows the background as a mid grey.
    pixels = bytearray()
    for row in image:
        for colour in row:
            pixels += bytes(PALETTE[colour] if colour is not CLEAR else (0x60, 0x60, 0x60))
    return b"P6 %d %d 255\n" % (SIZE, SIZE) + bytes(pixels)


def pixels_text(image):
    values = []
    for row in image:
        for colour in row:
            if colour is CLEAR:
                values.append("0x00000000")
            else:
                r, g, b = PALETTE[colour]
                values.append("0xFF%02X%02X%02X" % (r, g, b))
    lines = [", ".join(values[i:i + 8]) + "," for i in range(0, len(values), 8)]
    return "// Generated by resources/make_icon.py.\n" + "\n".join(lines) + "\n"


def png_bytes(image):
    # 8-bit RGBA, no interlace; each row starts with filter type 0 (none).
    rows = bytearray()
    for row in image:
        rows.append(0)
        for colour in row:
            rows += bytes(PALETTE[colour] + (0xFF,) if colour is not CLEAR else (0, 0, 0, 0))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) == 3 and argv[1] == "--pixels":
        with open(argv[2], "w") as out:
            out.write(pixels_text(draw()))
        return 0
    if len(argv) == 3 and argv[1] == "--png":
        with open(argv[2], "wb") as out:
            out.write(png_bytes(draw()))
        return 0
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    image = draw()
    with open(argv[1], "wb") as out:
        out.write(ico_bytes(image))
    if len(argv) == 3:
        with open(argv[2], "wb") as out:
            out.write(ppm_bytes(image))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
