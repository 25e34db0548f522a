#!/usr/bin/env python3
"""Draws Kryvon's padlock icon and writes the two icon files of resources/.

    python3 resources/tools/make_icons.py

kryvon.ico (group 110, the program's icon in the shell):
    16x16 32-bit, 16x16 256 colours, 32x32 24-bit, 32x32 16 colours
kryvon_small.ico (group 112, the main window's own icon):
    16x16 16 colours, 16x16 32-bit

Every image is a device-independent bitmap as icon files hold them: a
BITMAPINFOHEADER with twice the image height, the colour table (paletted
depths only), the colour bitmap and the 1-bit AND mask, rows bottom-up and
padded to 4 bytes. The AND mask is set (transparent) where less than half of a
pixel is covered, and the colour there is black, so that AND and XOR leave the
background untouched; the 32-bit images add the exact coverage as alpha.

The 16-colour images use the 16 standard system colours and the 256-colour
images the 16 system colours, a 6x6x6 colour cube and greys, each colour
once, so that the icons look the same on a palette display. Only the
standard library is used, and the output is the same byte for byte on every
run; the build takes the committed .ico files and needs no Python.
"""

import math
import os
import struct
import sys

# ---- the drawing ------------------------------------------------------------
# The padlock in unit coordinates (0..1, y downwards): a steel shackle, a
# golden body with rounded corners and a dark keyhole. Each sample point is
# classified into one of these parts; the outline is one pixel wide at every
# size.
TRANSPARENT, SHACKLE, SHACKLE_EDGE, BODY, BODY_EDGE, KEYHOLE = range(6)

SHACKLE_CENTRE = (0.5, 0.40)
SHACKLE_RADIUS = 0.235      # radius of the shackle's centre line
SHACKLE_HALF_WIDTH = 0.075
SHACKLE_LEG_END = 0.62      # the legs run down into the body
BODY_BOX = (0.10, 0.45, 0.90, 0.95)  # left, top, right, bottom
BODY_CORNER = 0.10
KEYHOLE_CENTRE = (0.5, 0.64)
KEYHOLE_RADIUS = 0.08
KEYHOLE_SLOT = (0.46, 0.64, 0.54, 0.82)


def RoundedBoxDistance(x, y, box, corner):
    """Signed distance to a rounded rectangle: negative inside."""
    left, top, right, bottom = box
    cx, cy = (left + right) / 2, (top + bottom) / 2
    hx, hy = (right - left) / 2 - corner, (bottom - top) / 2 - corner
    dx, dy = abs(x - cx) - hx, abs(y - cy) - hy
    outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
    return outside + min(max(dx, dy), 0.0) - corner


def ShackleDistance(x, y):
    """Signed distance to the U-shaped shackle: an upper half ring and two legs."""
    cx, cy = SHACKLE_CENTRE
    if y <= cy:
        line = abs(math.hypot(x - cx, y - cy) - SHACKLE_RADIUS)
    else:
        yy = min(y, SHACKLE_LEG_END)
        line = min(math.hypot(x - (cx - SHACKLE_RADIUS), y - yy),
                   math.hypot(x - (cx + SHACKLE_RADIUS), y - yy))
    return line - SHACKLE_HALF_WIDTH


def InKeyhole(x, y):
    kx, ky = KEYHOLE_CENTRE
    if math.hypot(x - kx, y - ky) <= KEYHOLE_RADIUS:
        return True
    left, top, right, bottom = KEYHOLE_SLOT
    return left <= x <= right and top <= y <= bottom


def Classify(x, y, edge):
    """The part of the padlock at (x, y); `edge` is one pixel in unit coordinates."""
    body = RoundedBoxDistance(x, y, BODY_BOX, BODY_CORNER)
    if body <= 0.0:
        if InKeyhole(x, y):
            return KEYHOLE
        return BODY_EDGE if body > -edge else BODY
    shackle = ShackleDistance(x, y)
    if shackle <= 0.0:
        return SHACKLE_EDGE if shackle > -edge else SHACKLE
    return TRANSPARENT


# Ties between parts within one pixel go to the later part of this list.
TIE_ORDER = [TRANSPARENT, SHACKLE, BODY, SHACKLE_EDGE, BODY_EDGE, KEYHOLE]


def TrueColour(part, x, y):
    """The full-colour look: shaded gold and steel."""
    if part == BODY:
        light = 1.0 - 0.3 * (y - BODY_BOX[1]) / (BODY_BOX[3] - BODY_BOX[1])
        light -= 0.1 * max(0.0, x - 0.5)
        return (int(250 * light), int(196 * light), int(48 * light))
    if part == BODY_EDGE:
        return (110, 70, 10)
    if part == KEYHOLE:
        return (40, 26, 8)
    if part == SHACKLE:
        shade = 0.75 + 0.25 * (1.0 - x)
        return (int(200 * shade), int(208 * shade), int(218 * shade))
    if part == SHACKLE_EDGE:
        return (70, 76, 88)
    return (0, 0, 0)


# ---- palettes ---------------------------------------------------------------
# The 16 standard colours of a 16-colour display, in their usual order.
SYSTEM_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# What each part becomes with only the 16 standard colours.
PART_IN_16 = {
    TRANSPARENT: (0, 0, 0),
    SHACKLE: (192, 192, 192),
    SHACKLE_EDGE: (128, 128, 128),
    BODY: (255, 255, 0),
    BODY_EDGE: (128, 128, 0),
    KEYHOLE: (0, 0, 0),
}


def Palette256():
    """The 16 system colours, the rest of a 6x6x6 colour cube, then greys."""
    levels = [0, 51, 102, 153, 204, 255]
    palette = list(SYSTEM_16)
    for colour in [(r, g, b) for r in levels for g in levels for b in levels]:
        if colour not in palette:
            palette.append(colour)
    step = 0
    while len(palette) < 256:
        step += 1
        grey = (step * 255 // 40,) * 3
        if grey not in palette:
            palette.append(grey)
    return palette


def Nearest(palette, colour):
    """The palette index closest to `colour`, weighted as the eye sees it."""
    best, bestDistance = 0, None
    for index, entry in enumerate(palette):
        meanRed = (entry[0] + colour[0]) / 2
        dr, dg, db = (a - b for a, b in zip(entry, colour))
        distance = (2 + meanRed / 256) * dr * dr + 4 * dg * dg + (2 + (255 - meanRed) / 256) * db * db
        if bestDistance is None or distance < bestDistance:
            best, bestDistance = index, distance
    return best


# ---- rendering --------------------------------------------------------------
SUBSAMPLES = 8  # per axis

# Parts that the 256-colour images draw in their own colour, unblended.
FLAT_PARTS = (KEYHOLE, BODY_EDGE, SHACKLE_EDGE)


def Render(size):
    """Rows top-down of (coverage 0..1, average colour, main part, flat colour)."""
    edge = 1.0 / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            covered = 0
            sums = [0, 0, 0]
            partCounts = {}
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    x = (px + (sx + 0.5) / SUBSAMPLES) / size
                    y = (py + (sy + 0.5) / SUBSAMPLES) / size
                    part = Classify(x, y, edge)
                    if part == TRANSPARENT:
                        continue
                    covered += 1
                    partCounts[part] = partCounts.get(part, 0) + 1
                    colour = TrueColour(part, x, y)
                    for i in range(3):
                        sums[i] += colour[i]
            coverage = covered / (SUBSAMPLES * SUBSAMPLES)
            if covered:
                average = tuple(int(round(s / covered)) for s in sums)
                # The part that covers most of the pixel; a tie goes to the
                # part drawn on top, so that mirrored pixels agree.
                main = max(partCounts, key=lambda p: (partCounts[p], TIE_ORDER.index(p)))
            else:
                average, main = (0, 0, 0), TRANSPARENT
            # The flat colour of the main part, for the 256-colour images: a
            # blend of dark and gold has no good match in the palette.
            centre = ((px + 0.5) / size, (py + 0.5) / size)
            flat = TrueColour(main, *centre) if main in FLAT_PARTS else average
            row.append((coverage, average, main, flat))
        rows.append(row)
    return rows


def Opaque(coverage):
    return coverage >= 0.5


# ---- bitmap encoding --------------------------------------------------------
def RowStride(width, bitCount):
    return ((width * bitCount + 31) // 32) * 4


def PackIndices(indices, bitCount, width):
    out = bytearray()
    if bitCount == 8:
        out.extend(indices)
    elif bitCount == 4:
        for i in range(0, width, 2):
            high = indices[i]
            low = indices[i + 1] if i + 1 < width else 0
            out.append((high << 4) | low)
    elif bitCount == 1:
        for i in range(0, width, 8):
            byte = 0
            for bit in range(8):
                if i + bit < width and indices[i + bit]:
                    byte |= 0x80 >> bit
            out.append(byte)
    return out


def Pad(row, stride):
    return bytes(row) + bytes(stride - len(row))


def EncodeImage(size, bitCount):
    """One icon image: BITMAPINFOHEADER, colour table, colour bitmap, AND mask."""
    pixels = Render(size)
    palette = []
    if bitCount == 4:
        palette = SYSTEM_16
    elif bitCount == 8:
        palette = Palette256()

    colourRows = []
    maskRows = []
    for row in pixels:  # top-down here; written bottom-up below
        line = bytearray()
        mask = []
        indices = []
        for coverage, average, main, flat in row:
            opaque = Opaque(coverage)
            mask.append(0 if opaque else 1)
            if bitCount == 32:
                alpha = int(round(coverage * 255))
                if not opaque:
                    # Keep faint edge pixels for alpha blending, but make sure
                    # the AND mask and the alpha tell the same story.
                    alpha = min(alpha, 127)
                else:
                    alpha = max(alpha, 128)
                colour = average if alpha else (0, 0, 0)
                line.extend((colour[2], colour[1], colour[0], alpha))
            elif bitCount == 24:
                colour = average if opaque else (0, 0, 0)
                line.extend((colour[2], colour[1], colour[0]))
            elif bitCount == 4:
                colour = PART_IN_16[main] if opaque else (0, 0, 0)
                indices.append(SYSTEM_16.index(colour))
            elif bitCount == 8:
                indices.append(Nearest(palette, flat) if opaque else 0)
        if bitCount in (4, 8):
            line = PackIndices(indices, bitCount, size)
        colourRows.append(Pad(line, RowStride(size, bitCount)))
        maskRows.append(Pad(PackIndices(mask, 1, size), RowStride(size, 1)))

    colourBits = b"".join(reversed(colourRows))
    maskBits = b"".join(reversed(maskRows))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bitCount, 0,
                         len(colourBits) + len(maskBits), 0, 0, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + colourBits + maskBits


def WriteIconFile(path, formats):
    """An icon file with one image per (size, bitCount), in the given order."""
    images = [(size, bitCount, EncodeImage(size, bitCount)) for size, bitCount in formats]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, bitCount, data in images:
        colourCount = 16 if bitCount == 4 else 0
        entries += struct.pack("<BBBBHHII", size, size, colourCount, 0, 1, bitCount,
                               len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(directory + entries + b"".join(data for _, _, data in images))


def Main():
    resources = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    WriteIconFile(os.path.join(resources, "kryvon.ico"),
                  [(16, 32), (16, 8), (32, 24), (32, 4)])
    WriteIconFile(os.path.join(resources, "kryvon_small.ico"),
                  [(16, 4), (16, 32)])
    return 0


if __name__ == "__main__":
    sys.exit(Main())
