#!/usr/bin/env python3
"""Draws the bitmaps of the Morvaly Preislisten Viewer.

Run from the repository root:

    python3 resources/draw_images.py

and it (re)writes, next to this script:

    logo.bmp        supplier logo, 264 x 124, 16-colour BMP
    mainicon.png    application icon, 32 x 32
    glyph-load.png  16 x 16 menu glyph "Preisliste laden"
    glyph-exit.png  16 x 16 menu glyph "Beenden"
    glyph-info.png  16 x 16 menu glyph "Info"
    glyph-find.png, glyph-find-next.png, glyph-find-previous.png,
    glyph-copy.png, glyph-select-all.png
                    16 x 16 menu glyphs of the "Bearbeiten" menu
    glyph-print.png, glyph-print-preview.png
                    16 x 16 menu glyphs "Drucken" and "Seitenansicht"
    glyph-*@2x.png  the glyphs at 32 x 32 for screens scaled to 200 %: every
                    pixel doubled, so they stay crisp instead of blurred
    hicolor/NxN/apps/morvaly-viewer.png
                    the application icon at the sizes a desktop's menus,
                    docks and software centres ask for (16 to 256); 16 has
                    letters of its own, the others are the 32 x 32 icon
                    resized
    hicolor/scalable/apps/morvaly-viewer.svg
                    the same icon as a vector picture, for any other size

Only the Python standard library is used; the BMP, ICO and PNG bytes are
put together by hand.  The output is deterministic, so running the script
again gives byte-identical files.
"""

import math
import os
import struct
import zlib

OUT_DIR = os.path.dirname(os.path.abspath(__file__))

# ---------------------------------------------------------------------------
# Colours: the classic 16-colour palette (in the usual Windows order).
# ---------------------------------------------------------------------------

BLACK = (0x00, 0x00, 0x00)
MAROON = (0x80, 0x00, 0x00)
GREEN = (0x00, 0x80, 0x00)
OLIVE = (0x80, 0x80, 0x00)
NAVY = (0x00, 0x00, 0x80)
PURPLE = (0x80, 0x00, 0x80)
TEAL = (0x00, 0x80, 0x80)
SILVER = (0xC0, 0xC0, 0xC0)
GREY = (0x80, 0x80, 0x80)
RED = (0xFF, 0x00, 0x00)
LIME = (0x00, 0xFF, 0x00)
YELLOW = (0xFF, 0xFF, 0x00)
BLUE = (0x00, 0x00, 0xFF)
FUCHSIA = (0xFF, 0x00, 0xFF)
AQUA = (0x00, 0xFF, 0xFF)
WHITE = (0xFF, 0xFF, 0xFF)

PALETTE16 = [BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER,
             GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE]

# The Morvaly violet.  In the logo's colour table it takes the slot of the
# standard fuchsia.
VIOLET = (0xE5, 0x00, 0xFF)
LOGO_PALETTE = [VIOLET if c == FUCHSIA else c for c in PALETTE16]

CLEAR = None  # a transparent pixel


# ---------------------------------------------------------------------------
# A tiny canvas with the drawing helpers used below.
# Pixels hold an (r, g, b) tuple, or CLEAR for "nothing drawn here".
# ---------------------------------------------------------------------------

class Canvas:
    def __init__(self, width, height, fill=CLEAR):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        return self.pixels[y][x]

    def doubled(self):
        """The same picture at twice the size, each pixel as a 2 x 2 block."""
        big = Canvas(self.width * 2, self.height * 2)
        for y in range(big.height):
            for x in range(big.width):
                big.pixels[y][x] = self.pixels[y // 2][x // 2]
        return big

    def resized(self, width, height):
        """The picture at another size, each new pixel the average of the
        old area it covers.  Whole multiples come out as crisp pixel blocks;
        halving or 1.5 times blends a thin stroke into grey instead of
        dropping or thickening it at random."""
        big = Canvas(width, height)
        for y in range(height):
            rows = covered(y, height, self.height)
            for x in range(width):
                total = [0, 0, 0]
                for sx, wx in covered(x, width, self.width):
                    for sy, wy in rows:
                        colour = self.pixels[sy][sx]
                        if colour is CLEAR:
                            raise ValueError("resizing a transparent pixel")
                        for i in range(3):
                            total[i] += colour[i] * wx * wy
                area = self.width * self.height
                big.pixels[y][x] = tuple((c + area // 2) // area for c in total)
        return big

    def rect(self, x0, y0, x1, y1, colour):
        """Filled rectangle, both corners inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        """One pixel wide rectangle outline, both corners inclusive."""
        self.line(x0, y0, x1, y0, colour)
        self.line(x0, y1, x1, y1, colour)
        self.line(x0, y0, x0, y1, colour)
        self.line(x1, y0, x1, y1, colour)

    def line(self, x0, y0, x1, y1, colour):
        """One pixel wide line (Bresenham)."""
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx = 1 if x0 < x1 else -1
        sy = 1 if y0 < y1 else -1
        err = dx + dy
        while True:
            self.set(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, points, colour):
        """Filled polygon; a pixel is painted when its centre lies inside."""
        for y in range(self.height):
            for x in range(self.width):
                if inside_polygon(x + 0.5, y + 0.5, points):
                    self.set(x, y, colour)

    def sketch(self, x0, y0, rows, legend):
        """Copies a hand-drawn character picture onto the canvas.

        Every character of `rows` is looked up in `legend`; characters that
        are not in the legend (e.g. '.') leave the canvas untouched.
        """
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch in legend:
                    self.set(x0 + dx, y0 + dy, legend[ch])

    def colours(self):
        return {c for row in self.pixels for c in row}


def covered(target, target_size, source_size):
    """The source pixels under pixel `target` of a row resized from
    `source_size` to `target_size`, each with the width it covers, in units
    of 1 / target_size of a source pixel so the sums stay whole numbers."""
    start = target * source_size
    end = start + source_size
    spans = []
    for source in range(start // target_size, (end - 1) // target_size + 1):
        lo = max(start, source * target_size)
        hi = min(end, (source + 1) * target_size)
        spans.append((source, hi - lo))
    return spans


# ---------------------------------------------------------------------------
# Geometry helpers for the smooth shapes of the logo.
# ---------------------------------------------------------------------------

def inside_polygon(px, py, points):
    """Even-odd test of the point (px, py) against a closed polygon."""
    inside = False
    n = len(points)
    for i in range(n):
        x0, y0 = points[i]
        x1, y1 = points[(i + 1) % n]
        if (y0 > py) != (y1 > py):
            xc = x0 + (py - y0) * (x1 - x0) / (y1 - y0)
            if px < xc:
                inside = not inside
    return inside


def segment_distance(px, py, a, b):
    """Distance from the point (px, py) to the segment a-b."""
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    if length2 == 0.0:
        t = 0.0
    else:
        t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def polyline_distance(px, py, segments):
    return min(segment_distance(px, py, a, b) for a, b in segments)


def segments_of(polyline, closed=False):
    pts = list(polyline)
    if closed:
        pts.append(pts[0])
    return [(pts[i], pts[i + 1]) for i in range(len(pts) - 1)]


def arc(cx, cy, rx, ry, start_deg, end_deg, steps=24):
    """Points along an elliptic arc (angles counter-clockwise, y up)."""
    pts = []
    for i in range(steps + 1):
        a = math.radians(start_deg + (end_deg - start_deg) * i / steps)
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


# ---------------------------------------------------------------------------
# File writers.
# ---------------------------------------------------------------------------

def palette_index(palette, colour):
    try:
        return palette.index(colour)
    except ValueError:
        raise ValueError("colour %r is not in the palette" % (colour,))


def pack_4bpp_rows(canvas, palette):
    """Bottom-up rows of 4-bit palette indices, each padded to 4 bytes."""
    row_bytes = ((canvas.width * 4 + 31) // 32) * 4
    data = bytearray()
    for y in range(canvas.height - 1, -1, -1):
        row = bytearray(row_bytes)
        for x in range(canvas.width):
            index = palette_index(palette, canvas.get(x, y))
            if x % 2 == 0:
                row[x // 2] |= index << 4
            else:
                row[x // 2] |= index
        data += row
    return bytes(data), row_bytes


def colour_table(palette):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)


def write_bmp4(path, canvas, palette):
    """Uncompressed 4 bits-per-pixel Windows BMP (BI_RGB, 16 colours)."""
    pixels, _ = pack_4bpp_rows(canvas, palette)
    table = colour_table(palette)
    offset = 14 + 40 + len(table)
    info = struct.pack("<IiiHHIIiiII",
                       40,             # biSize
                       canvas.width,   # biWidth
                       canvas.height,  # biHeight (positive: bottom-up)
                       1,              # biPlanes
                       4,              # biBitCount
                       0,              # biCompression = BI_RGB
                       len(pixels),    # biSizeImage
                       0, 0,           # resolution: unspecified
                       len(palette),   # biClrUsed
                       0)              # biClrImportant: all
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + table + pixels)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + \
        struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, canvas, alpha):
    """8-bit RGBA (alpha=True) or RGB PNG; CLEAR pixels become transparent."""
    raw = bytearray()
    for y in range(canvas.height):
        raw.append(0)  # filter type: none
        for x in range(canvas.width):
            c = canvas.get(x, y)
            if alpha:
                raw += bytes((0, 0, 0, 0)) if c is CLEAR else bytes(c + (255,))
            else:
                if c is CLEAR:
                    raise ValueError("opaque PNG with a transparent pixel")
                raw += bytes(c)
    colour_type = 6 if alpha else 2
    ihdr = struct.pack(">IIBBBBB", canvas.width, canvas.height,
                       8, colour_type, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", ihdr)
            + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def write_svg(path, canvas):
    """The canvas as a vector picture: one square per pixel, with runs of a
    colour along a row joined into one rectangle."""
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
             'viewBox="0 0 %d %d" shape-rendering="crispEdges">'
             % (canvas.width, canvas.height, canvas.width, canvas.height)]
    for y in range(canvas.height):
        x = 0
        while x < canvas.width:
            colour = canvas.get(x, y)
            run = 1
            while x + run < canvas.width and canvas.get(x + run, y) == colour:
                run += 1
            if colour is not CLEAR:
                parts.append('<rect x="%d" y="%d" width="%d" height="1" '
                             'fill="#%02x%02x%02x"/>' % ((x, y, run) + colour))
            x += run
    parts.append("</svg>")
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(parts) + "\n")


# ---------------------------------------------------------------------------
# The logo: a faceted star and the word "Morvaly" on a rising baseline.
# ---------------------------------------------------------------------------

# Stroke font for the logo lettering.  Units: baseline at y = 0, y points
# up, capitals are 10 high, the x-height is 7.  Each letter is a list of
# polylines and an advance width.
def logo_letters():
    o = arc(3.8, 3.5, 3.8, 3.5, 0, 360, 32)
    a_bowl = arc(3.4, 3.5, 3.4, 3.5, 0, 360, 32)
    r_shoulder = [(0.0, 4.2)] + arc(3.6, 4.0, 3.6, 3.0, 170, 60, 10)
    y_tail = [(6.0, 7.0), (2.2, -2.0)] + arc(0.8, -2.0, 1.4, 1.4, 0, -110, 6)
    return {
        "M": ([[(0, 0), (0, 10), (4.5, 3.2), (9, 10), (9, 0)]], 9.0),
        "o": ([o], 7.6),
        "r": ([[(0, 0), (0, 7)], r_shoulder], 5.2),
        "v": ([[(0, 7), (3, 0), (6, 7)]], 6.0),
        "a": ([a_bowl, [(6.8, 7), (6.8, 0)]], 6.8),
        "l": ([[(0, 0), (0, 10.6)]], 0.8),
        "y": ([[(0, 7), (3.2, 0.3)], y_tail], 6.0),
    }


def layout_word(word, gap):
    """Polylines of `word` in font units, letters side by side."""
    letters = logo_letters()
    lines = []
    x = 0.0
    for ch in word:
        strokes, advance = letters[ch]
        for stroke in strokes:
            lines.append([(x + px, py) for px, py in stroke])
        x += advance + gap
    return lines


def star_outline(cx, cy, radii, inner, rotation=0.0):
    """Star polygon: one tip per entry of `radii`, valleys at `inner`."""
    n = len(radii)
    pts = []
    for i in range(n):
        a = math.radians(rotation + 360.0 * i / n)
        pts.append((cx + radii[i] * math.sin(a), cy - radii[i] * math.cos(a)))
        a = math.radians(rotation + 360.0 * (i + 0.5) / n)
        pts.append((cx + inner * math.sin(a), cy - inner * math.cos(a)))
    return pts


def draw_logo():
    width, height = 264, 124
    img = Canvas(width, height, SILVER)

    # --- the word ---------------------------------------------------------
    unit = 2.8           # pixels per font unit
    pen = 3.1            # stroke half-width in pixels
    rim = 1.5            # black outline around the strokes
    slope = 0.16         # the baseline rises by this much per pixel
    italic = 0.18        # letters lean to the right
    x0, y0 = 84.0, 94.0  # start of the baseline

    def place(p):
        gx, gy = p
        px = gx * unit + italic * gy * unit
        return (x0 + px, y0 - gy * unit - slope * px)

    word = []
    for stroke in layout_word("Morvaly", gap=2.7):
        word += segments_of([place(p) for p in stroke])

    # --- the emblem: an eight-pointed, faceted star -----------------------
    ecx, ecy = 38.0, 61.0
    tips = [47, 25, 32, 25, 47, 25, 32, 25]
    star = star_outline(ecx, ecy, tips, 14.5)
    edges = segments_of(star, closed=True)

    for y in range(height):
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            colour = SILVER

            # drop shadow of the lettering, down and to the right
            if polyline_distance(px - 2.5, py - 2.5, word) <= pen + rim:
                colour = BLACK
            d = polyline_distance(px, py, word)
            if d <= pen + rim:
                colour = BLACK
            if d <= pen:
                colour = VIOLET

            # the emblem casts the same shadow
            if (inside_polygon(px - 2.5, py - 2.5, star)
                    or polyline_distance(px - 2.5, py - 2.5, edges) <= 0.9):
                colour = BLACK
            if inside_polygon(px, py, star):
                colour = VIOLET
                # every other 45-degree sector gets a fine dither, which
                # cuts the points into light and dark facets
                angle = math.atan2(px - ecx, ecy - py) % (math.pi / 2)
                if angle > math.pi / 4 and (x + y) % 2 == 0:
                    colour = BLACK
            if polyline_distance(px, py, edges) <= 0.9:
                colour = BLACK
            img.set(x, y, colour)
    return img


# ---------------------------------------------------------------------------
# The application icon: "Morv" in thin white strokes on black.
# ---------------------------------------------------------------------------

ICON_LETTERS = [
    # capital M: the full height, rows 9..20
    ["#.....#",
     "##...##",
     "#.#.#.#",
     "#..#..#",
     "#.....#",
     "#.....#",
     "#.....#",
     "#.....#",
     "#.....#",
     "#.....#",
     "#.....#",
     "#.....#"],
    # o: x-height, rows 13..20
    [".###.",
     "#...#",
     "#...#",
     "#...#",
     "#...#",
     "#...#",
     "#...#",
     ".###."],
    # r
    ["#.##",
     "##..",
     "#...",
     "#...",
     "#...",
     "#...",
     "#...",
     "#..."],
    # v
    ["#...#",
     "#...#",
     "#...#",
     ".#.#.",
     ".#.#.",
     ".#.#.",
     "..#..",
     "..#.."],
]


def draw_icon():
    img = Canvas(32, 32, BLACK)
    img.frame(0, 0, 31, 31, WHITE)
    baseline = 20            # bottom pixel row of the lettering
    gaps = [2, 2, 1]         # blank columns between the letters
    total = sum(len(g[0]) for g in ICON_LETTERS) + sum(gaps)
    x = (32 - total) // 2
    for i, glyph in enumerate(ICON_LETTERS):
        img.sketch(x, baseline + 1 - len(glyph), glyph, {"#": WHITE})
        x += len(glyph[0]) + (gaps[i] if i < len(gaps) else 0)
    return img


# Halved, the one-pixel strokes above would blur into grey, so the smallest
# size has letters of its own, three pixels wide, that fill the inside of
# the frame.
ICON_SMALL = [
    "WWWWWWWWWWWWWWWW",
    "W..............W",
    "W..............W",
    "W..............W",
    "W..............W",
    "W#.#...........W",
    "W###...........W",
    "W###.###.##.#.#W",
    "W#.#.#.#.#..#.#W",
    "W#.#.###.#...#.W",
    "W..............W",
    "W..............W",
    "W..............W",
    "W..............W",
    "W..............W",
    "WWWWWWWWWWWWWWWW",
]


def draw_small_icon():
    img = Canvas(16, 16, BLACK)
    img.sketch(0, 0, ICON_SMALL, {"W": WHITE, "#": WHITE})
    return img


def theme_icon(icon, size):
    return draw_small_icon() if size == 16 else icon.resized(size, size)


# ---------------------------------------------------------------------------
# 16 x 16 menu glyphs, drawn pixel by pixel.
# ---------------------------------------------------------------------------

GLYPH_LEGEND = {
    "K": BLACK,
    "W": WHITE,
    "s": SILVER,
    "g": GREY,
    "B": BLUE,
    "n": NAVY,
    "R": RED,
    "o": OLIVE,
}

# "Preisliste laden": a cut stone standing on one corner, lit from the upper
# left, with a dark facet holding a black spot toward the lower right and a
# black point at each of its four tips.
GLYPH_LOAD = [
    ".......K........",
    "......gsg.......",
    ".....gsWsg......",
    "....gsWWWsg.....",
    "...gsWWWWssg....",
    "..gsWWWWssssg...",
    ".gsWWWWssssssg..",
    "KsWWWWssssssssK.",
    ".gsWWsssgggssg..",
    "..gsssssgKgsg...",
    "...gssssggsg....",
    "....gsssssg.....",
    ".....gsssg......",
    "......gsg.......",
    ".......K........",
    "................",
]

# "Beenden": an open door.  The leaf (light grey, dark grey edge, olive knob)
# has swung inward and shows the blue doorway; a red arrow leaves through it
# to the right and turns upward.
GLYPH_EXIT = [
    "................",
    "............RR..",
    ".KKKKKKKK..RRRR.",
    ".KsBBBBBK.RRRRRR",
    ".KssgBBBK...RR..",
    ".KsssgBBK...RR..",
    ".KsssgBBK...RR..",
    ".KsssgBBK...RR..",
    ".KsssgBBK...RR..",
    ".KssogBRRRRRRR..",
    ".KsssgBRRRRRRR..",
    ".KsssgBBK.......",
    ".KsssgBBK.......",
    ".KssgBBBK.......",
    ".KsBBBBBK.......",
    ".KKKKKKKK.......",
]

# "Info": an eye with lashes and grey lids, a navy iris and a bright blue
# highlight.
GLYPH_INFO = [
    "................",
    "................",
    "................",
    "...K..K..K..K...",
    "....K.K..K.K....",
    "...KKKKKKKKKK...",
    ".KKggggggggggKK.",
    "KggggWnnnnWggggK",
    "KWWWWnBBnnnWWWWK",
    "KWWWWnBnnnnWWWWK",
    ".KWWWnnnnnnWWWK.",
    "..KggWnnnnWggK..",
    "...KKKKKKKKKK...",
    "................",
    "................",
    "................",
]


# "Suchen": a magnifying glass, a black rim around a light lens with a white
# glint, and an olive handle toward the lower right.
GLYPH_FIND = [
    "................",
    "....KKKKK.......",
    "...KsWWssK......",
    "..KsWWsssgK.....",
    "..KWWssssgK.....",
    "..KWsssssgK.....",
    "..KssssssgK.....",
    "..KsssssggK.....",
    "...KgggggK......",
    "....KKKKKoo.....",
    "..........ooo...",
    "...........ooo..",
    "............ooo.",
    ".............oo.",
    "................",
    "................",
]

# "Weitersuchen": the glass, with a blue arrow pointing down beside it.
GLYPH_FIND_NEXT = [
    "................",
    "...KKKKK........",
    "..KsWWssK....BB.",
    ".KsWWsssgK...BB.",
    ".KWWssssgK...BB.",
    ".KWsssssgK...BB.",
    ".KssssssgK...BB.",
    ".KsssssggK...BB.",
    "..KgggggK..BBBBB",
    "...KKKKKoo..BBB.",
    ".........ooo.B..",
    "..........ooo...",
    "...........ooo..",
    "............oo..",
    "................",
    "................",
]

# "Rückwärts suchen": the glass, with a blue arrow pointing up beside it.
GLYPH_FIND_PREVIOUS = [
    "................",
    "...KKKKK.....B..",
    "..KsWWssK...BBB.",
    ".KsWWsssgK.BBBBB",
    ".KWWssssgK...BB.",
    ".KWsssssgK...BB.",
    ".KssssssgK...BB.",
    ".KsssssggK...BB.",
    "..KgggggK....BB.",
    "...KKKKKoo...BB.",
    ".........ooo....",
    "..........ooo...",
    "...........ooo..",
    "............oo..",
    "................",
    "................",
]

# "Kopieren": two sheets of paper with lines of navy text, the front one
# overlapping the back one toward the lower right.
GLYPH_COPY = [
    "................",
    "KKKKKKK.........",
    "KWWWWWK.........",
    "KWnnnWK.........",
    "KWWWWWKKKKKKK...",
    "KWnnnWKWWWWWKK..",
    "KWWWWWKWnnnWKWK.",
    "KWnnnWKWWWWWKKKK",
    "KWWWWWKWnnnnnnWK",
    "KKKKKKKWWWWWWWWK",
    "......KWnnnnnnWK",
    "......KWWWWWWWWK",
    "......KWnnnnnnWK",
    "......KWWWWWWWWK",
    "......KKKKKKKKKK",
    "................",
]

# "Alles auswählen": a sheet whose lines of text are all highlighted in navy,
# inside a dotted selection frame.
GLYPH_SELECT_ALL = [
    "K.K.K.K.K.K.K.K.",
    "................",
    "K.KKKKKKKKKKK..K",
    "..KWWWWWWWWWK...",
    "K.KnnnnnnnnnK..K",
    "..KWWWWWWWWWK...",
    "K.KnnnnnnnnnK..K",
    "..KWWWWWWWWWK...",
    "K.KnnnnnnnnnK..K",
    "..KWWWWWWWWWK...",
    "K.KnnnnnnnnnK..K",
    "..KWWWWWWWWWK...",
    "K.KKKKKKKKKKK..K",
    "................",
    "K.K.K.K.K.K.K.K.",
    "................",
]


# "Drucken": a printer, a white sheet with navy lines coming out of its top, a light grey body
# with a dark grey slot and a small red lamp, on black edges.
GLYPH_PRINT = [
    "................",
    "....KKKKKKKK....",
    "....KWWWWWWK....",
    "....KWnnnnWK....",
    "....KWWWWWWK....",
    "....KWnnnWWK....",
    ".KKKKKKKKKKKKKK.",
    "KWWWWWWWWWWWWWgK",
    "KWssssssssssRsgK",
    "KWssssssssssssgK",
    "KWsKKKKKKKKKKsgK",
    "KWsgggggggggssgK",
    "KggggggggggggggK",
    ".KKKKKKKKKKKKKK.",
    "................",
    "................",
]

# "Seitenansicht": a page with navy lines of text under a magnifying glass with an olive
# handle.
GLYPH_PRINT_PREVIEW = [
    "KKKKKKKKKK......",
    "KWWWWWWWWKK.....",
    "KWnnnnnWWKWK....",
    "KWWWWWWWWKKKK...",
    "KWnnnKKKKKWWK...",
    "KWWWKsWWssKWK...",
    "KWnKsWWsssgKK...",
    "KWWKWWssssgKK...",
    "KWnKWsssssgKK...",
    "KWWKssssssgKK...",
    "KWWWKgggggKoo...",
    "KWWWWKKKKKWWoo..",
    "KWWWWWWWWWWWKoo.",
    "KKKKKKKKKKKKK.oo",
    "................",
    "................",
]


def draw_glyph(rows):
    assert len(rows) == 16 and all(len(r) == 16 for r in rows)
    img = Canvas(16, 16, CLEAR)
    img.sketch(0, 0, rows, GLYPH_LEGEND)
    return img


# ---------------------------------------------------------------------------

QRC = """<!DOCTYPE RCC>
<RCC version="1.0">
    <qresource prefix="/images">
        <file>logo.bmp</file>
        <file>mainicon.png</file>
        <file>glyph-load.png</file>
        <file>glyph-exit.png</file>
        <file>glyph-info.png</file>
        <file>glyph-load@2x.png</file>
        <file>glyph-exit@2x.png</file>
        <file>glyph-info@2x.png</file>
        <file>glyph-find.png</file>
        <file>glyph-find-next.png</file>
        <file>glyph-find-previous.png</file>
        <file>glyph-copy.png</file>
        <file>glyph-select-all.png</file>
        <file>glyph-find@2x.png</file>
        <file>glyph-find-next@2x.png</file>
        <file>glyph-find-previous@2x.png</file>
        <file>glyph-copy@2x.png</file>
        <file>glyph-select-all@2x.png</file>
        <file>glyph-print.png</file>
        <file>glyph-print-preview.png</file>
        <file>glyph-print@2x.png</file>
        <file>glyph-print-preview@2x.png</file>
    </qresource>
</RCC>
"""


# The sizes of the icon theme's folders that desktops look in.
THEME_SIZES = (16, 32, 48, 64, 128, 256)
THEME_NAME = "morvaly-viewer"


def out(name):
    path = os.path.join(OUT_DIR, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return path


def main():
    write_bmp4(out("logo.bmp"), draw_logo(), LOGO_PALETTE)

    icon = draw_icon()
    write_png(out("mainicon.png"), icon, alpha=False)
    for size in THEME_SIZES:
        write_png(out("hicolor/%dx%d/apps/%s.png" % (size, size, THEME_NAME)),
                  theme_icon(icon, size), alpha=False)
    write_svg(out("hicolor/scalable/apps/%s.svg" % THEME_NAME), icon)

    for name, rows in (("load", GLYPH_LOAD), ("exit", GLYPH_EXIT), ("info", GLYPH_INFO),
                       ("find", GLYPH_FIND), ("find-next", GLYPH_FIND_NEXT),
                       ("find-previous", GLYPH_FIND_PREVIOUS), ("copy", GLYPH_COPY),
                       ("select-all", GLYPH_SELECT_ALL), ("print", GLYPH_PRINT),
                       ("print-preview", GLYPH_PRINT_PREVIEW)):
        glyph = draw_glyph(rows)
        write_png(out("glyph-%s.png" % name), glyph, alpha=True)
        write_png(out("glyph-%s@2x.png" % name), glyph.doubled(), alpha=True)

    with open(out("resources.qrc"), "w", newline="\n") as f:
        f.write(QRC)


if __name__ == "__main__":
    main()
