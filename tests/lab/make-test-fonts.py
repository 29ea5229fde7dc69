#!/usr/bin/python3
"""Write the fonts datecolor's font tests load instead of DejaVuSans.ttf.

Usage: tests/lab/make-test-fonts.py OUT_DIR [DEJAVU_TTF]

The seed-*.ttf/otf fonts are built from scratch and cover exactly the
characters the program draws; they are also where the font fuzzer starts.
The scratch-*.ttf fonts are built from scratch too, each with one oddity
the font rule must see. The dejavu-*.ttf fonts are DejaVu Sans with a few
numbers changed, to reproduce fonts that make the program slow or
memory-hungry. Output is byte-for-byte reproducible: timestamps are fixed and
nothing depends on the clock, the host or dict ordering.

The fonts, by what they hold:

From nothing:

- TrueType outlines with a `kern` table;
- composite glyphs nested two deep with scales and shears;
- a variable font (`fvar`, `gvar`, `avar`, `HVAR`, `STAT`, named
  instances);
- a CFF-flavoured OpenType font;
- a bitmap-only font;
- `unitsPerEm` 16 and 16384;
- two with one oddity each: the drawn glyphs moved 1875 ems right of their
  origin, beyond the reach of FreeType's rasteriser; and every printable
  character the program does not draw a 14-em square, with a 300-em
  `.notdef`.

From DejaVu Sans with a few numbers changed:

- `unitsPerEm` 16 and 64;
- the drawn characters' outlines 1.5, 2, 3, 4 and 14 times larger (and 14
  times with `unitsPerEm` 16), 14 times taller only and 14 times wider
  only;
- one character alone 14 times larger: the caption's L, the labels' Y, the
  digit 9, and the space given a 14-em square;
- every drawn character a box of exactly two ems each way, and one a font
  unit taller or wider (a pixel past two ems once rendered, at every size);
- the drawn characters unmapped, every advance 65535, and extreme ascent,
  descent and line gap.

Needs Debian's python3-fonttools (fontTools 4.38), which is why the shebang
names /usr/bin/python3 rather than whatever python3 comes first in PATH.
"""

import os
import struct
import sys

from fontTools.agl import UV2AGL
from fontTools.designspaceLib import (AxisDescriptor, DesignSpaceDocument,
                                      InstanceDescriptor, SourceDescriptor)
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.roundTools import otRound
from fontTools.misc.timeTools import timestampFromString
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import E_B_D_T_, E_B_L_C_
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
from fontTools.ttLib.tables.ttProgram import Program
from fontTools import varLib

DEFAULT_DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# Every text datecolor draws; the fonts only need to cover these characters.
DRAWN_TEXTS = ("L or R click in field", "Month", "Day", "Year", "0123456789")
DRAWN = sorted(set("".join(DRAWN_TEXTS)))

# All generated files carry this creation/modification time so that
# rebuilding them gives identical bytes.
FIXED_TIME = timestampFromString("Mon Jan  1 00:00:00 2024")

# Vertical metrics of the seed fonts, in units of a 1000-unit em.
ASCENT, DESCENT = 800, -200
CAP_HEIGHT, X_HEIGHT, ASCENDER_HEIGHT, DESCENDER_DEPTH = 700, 520, 740, -200

# Kerning pairs of seed-glyf; a few occur in the drawn texts ("Day",
# "Year", "11"), the others just exercise the lookup.
KERN_PAIRS = {("L", "o"): -80, ("D", "a"): -30, ("Y", "e"): -70,
              ("one", "one"): -60, ("seven", "four"): -70, ("f", "i"): 20}

# Outline scale factors (percent) of the dejavu-scaled-XXX.ttf family.
SCALED_PERCENTS = (150, 200, 300, 400)

# How many times larger the giant fonts' outlines are, as in the report of
# a font that froze the program.
GIANT = 14

# One drawn character of each kind, for the fonts oversized in that
# character alone: the caption's first letter, a letter only the labels
# draw, a digit no value shows at start, and the space between the
# caption's words.
ONE_OF_EACH_KIND = (("L", "L"), ("Y", "Y"), ("9", "9"), ("space", " "))

# Every printable ASCII character, as an allegro5.cfg's cache_text may list.
PRINTABLE = [chr(c) for c in range(0x21, 0x7f)]

# How far right scratch-far-glyphs.ttf moves its drawn outlines, in units
# of its 16-unit em: 1875 ems, beyond the 32767 pixels FreeType renders to
# even at 25 px.
FAR_SHIFT = 30000

# The em of scratch-giant-undrawn.ttf, and its .notdef's size in ems:
# rendered, a solid square that size takes over 50 MB at 25 px and 900 MB
# at 100 px, yet stays within the 32767 pixels FreeType renders to.
GIANT_UNDRAWN_UPEM = 100
GIANT_NOTDEF_EMS = 300

# Glyphs without a counter: a plain bar, with a dot on top for "i".
NARROW = set("ilft1")


# --- Outlines shared by the seed fonts --------------------------------------

# Return the AGL glyph name of a character ("space", "zero", "L", ...).
def glyph_name(ch):
    return UV2AGL[ord(ch)]


# Return a rectangle as a clockwise contour with one corner cut off.
def chamfered_rect(x0, y0, x1, y1, cut, corner):
    cut = min(cut, (x1 - x0) // 2, (y1 - y0) // 2)
    if cut <= 0:
        corner = None
    # Clockwise in y-up coordinates: bottom-left, top-left, top-right,
    # bottom-right. The chosen corner is replaced by two points.
    corners = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    points = []
    for i, (x, y) in enumerate(corners):
        if i != corner:
            points.append((x, y))
            continue
        for nx, ny in (corners[i - 1], corners[(i + 1) % 4]):
            points.append((x + cut * _sign(nx - x), y + cut * _sign(ny - y)))
    return points


# Return -1, 0 or 1 according to the sign of v.
def _sign(v):
    return (v > 0) - (v < 0)


# Return (advance, contours) of a character in a 1000-unit em; stem sets the
# weight and wscale the width, and neither changes the number of points, so
# outlines made with different values are interpolation-compatible.
def seed_outline(ch, stem=100, wscale=1.0):
    k = ord(ch)
    if ch == " ":
        return otRound(280 * wscale), []
    if ch.isdigit():
        advance = 560
    elif ch == "M":
        advance = 780
    elif ch.isupper():
        advance = 600 + (k % 3) * 40
    elif ch in NARROW:
        advance = 300
    else:
        advance = 480 + (k % 4) * 30
    if ch.isupper() or ch.isdigit():
        top = CAP_HEIGHT
    elif ch in "bdfhklt":
        top = ASCENDER_HEIGHT
    else:
        top = X_HEIGHT
    bottom = DESCENDER_DEPTH if ch in "gjpqy" else 0
    # The chamfer size and corner vary per character so no two glyphs match.
    cut = stem * (4 + 3 * (k % 5)) // 10
    corner = k % 4
    contours = []
    if ch in NARROW:
        middle = advance // 2
        body_top = X_HEIGHT if ch == "i" else top
        contours.append(chamfered_rect(middle - stem, bottom, middle + stem,
                                       body_top, cut, corner))
        if ch == "i":
            dot = stem * 6 // 5
            contours.append(chamfered_rect(middle - dot // 2, X_HEIGHT + 80,
                                           middle + dot - dot // 2,
                                           X_HEIGHT + 80 + dot, 0, 0))
    else:
        x0, x1 = 60, advance - 60
        contours.append(chamfered_rect(x0, bottom, x1, top, cut, corner))
        # The counter is the whole inside, its upper half or its lower half.
        middle = (bottom + top) // 2
        cy0, cy1 = [(bottom + stem, top - stem),
                    (middle + stem // 2, top - stem),
                    (bottom + stem, middle - stem // 2)][k % 3]
        cx0, cx1 = x0 + stem, x1 - stem
        # Counters run counter-clockwise, the opposite way to filled parts.
        contours.append([(cx0, cy0), (cx1, cy0), (cx1, cy1), (cx0, cy1)])
        if k % 2:
            # An island inside the counter: a clockwise triangle.
            mx, my = (cx1 - cx0) // 4, (cy1 - cy0) // 4
            contours.append([(cx0 + mx, cy0 + my),
                             ((cx0 + cx1) // 2, cy1 - my),
                             (cx1 - mx, cy0 + my)])
    if wscale != 1.0:
        advance = otRound(advance * wscale)
        contours = [[(otRound(x * wscale), y) for x, y in c] for c in contours]
    return advance, contours


# Return the outline of .notdef: an empty box, as most fonts draw it.
def notdef_outline(stem=100):
    outer = [(50, 0), (50, CAP_HEIGHT), (450, CAP_HEIGHT), (450, 0)]
    inner = [(50 + stem, stem), (450 - stem, stem),
             (450 - stem, CAP_HEIGHT - stem), (50 + stem, CAP_HEIGHT - stem)]
    return 500, [outer, inner]


# Return {glyph name: (advance, contours)} for .notdef and DRAWN.
def seed_outlines(stem=100, wscale=1.0):
    advance, contours = notdef_outline(stem)
    outlines = {".notdef": (otRound(advance * wscale),
                            [[(otRound(x * wscale), y) for x, y in c]
                             for c in contours])}
    for ch in DRAWN:
        outlines[glyph_name(ch)] = seed_outline(ch, stem, wscale)
    return outlines


# Return the contours scaled by factor and rounded to whole units.
def scale_contours(contours, factor):
    return [[(otRound(x * factor), otRound(y * factor)) for x, y in c]
            for c in contours]


# Return a TrueType glyph drawing the given contours.
def tt_glyph(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        pen.moveTo(contour[0])
        for point in contour[1:]:
            pen.lineTo(point)
        pen.closePath()
    return pen.glyph()


# Return the smallest x of the contours, which becomes the left side bearing.
def contours_xmin(contours):
    return min((x for c in contours for x, _ in c), default=0)


# --- Table set-up shared by the seed fonts ----------------------------------

# Return a FontBuilder with glyph order, cmap and fixed timestamps set up.
def new_builder(upem, glyph_order, is_ttf=True):
    fb = FontBuilder(upem, isTTF=is_ttf)
    fb.updateHead(created=FIXED_TIME, modified=FIXED_TIME)
    fb.setupGlyphOrder(glyph_order)
    fb.setupCharacterMap({ord(ch): glyph_name(ch) for ch in DRAWN})
    return fb


# Add hhea, name, OS/2 and post tables scaled to the font's em size.
def finish_builder(fb, family):
    upem = fb.font["head"].unitsPerEm
    s = upem / 1000
    fb.setupHorizontalHeader(ascent=otRound(ASCENT * s),
                             descent=otRound(DESCENT * s), lineGap=0)
    ps_family = family.replace(" ", "")
    fb.setupNameTable({
        "familyName": family,
        "styleName": "Regular",
        "uniqueFontIdentifier": "datecolor-tests: %s Regular" % family,
        "fullName": family + " Regular",
        "psName": ps_family + "-Regular",
        "version": "Version 1.000",
    }, mac=False)
    fb.setupOS2(version=4, achVendID="TEST", fsType=0,
                sTypoAscender=otRound(ASCENT * s),
                sTypoDescender=otRound(DESCENT * s), sTypoLineGap=0,
                usWinAscent=otRound(ASCENT * s),
                usWinDescent=otRound(-DESCENT * s),
                sxHeight=otRound(X_HEIGHT * s),
                sCapHeight=otRound(CAP_HEIGHT * s),
                usDefaultChar=0, usBreakChar=32, usMaxContext=2)
    fb.setupPost(underlinePosition=otRound(-100 * s),
                 underlineThickness=otRound(50 * s))


# Set hmtx from advances and the glyphs' real left edges in the glyf table.
def setup_tt_metrics(fb, advances):
    glyf = fb.font["glyf"]
    metrics = {}
    for name, advance in advances.items():
        glyph = glyf[name]
        glyph.recalcBounds(glyf)
        lsb = glyph.xMin if glyph.numberOfContours else 0
        metrics[name] = (advance, lsb)
    fb.setupHorizontalMetrics(metrics)


# Return a format 0 'kern' table with the given pairs, scaled to the em.
def kern_table(pairs, scale):
    subtable = KernTable_format_0()
    subtable.version = 0
    subtable.coverage = 1       # horizontal kerning, values are adjustments
    subtable.tupleIndex = None
    subtable.kernTable = {pair: otRound(v * scale)
                          for pair, v in pairs.items()}
    kern = newTable("kern")
    kern.version = 0
    kern.kernTables = [subtable]
    return kern


# Return a glyf-flavoured seed font with the given em size, optionally kerned.
def glyf_seed(upem, family, kern=True, stem=100, wscale=1.0):
    scale = upem / 1000
    outlines = seed_outlines(stem, wscale)
    fb = new_builder(upem, list(outlines))
    glyphs, advances = {}, {}
    for name, (advance, contours) in outlines.items():
        glyphs[name] = tt_glyph(scale_contours(contours, scale))
        advances[name] = otRound(advance * scale)
    fb.setupGlyf(glyphs)
    setup_tt_metrics(fb, advances)
    finish_builder(fb, family)
    if kern:
        fb.font["kern"] = kern_table(KERN_PAIRS, scale)
    return fb.font


# --- Seed fonts built from scratch -----------------------------------------

# Build seed-glyf.ttf: plain TrueType outlines plus a format 0 'kern' table.
def build_seed_glyf(_dejavu):
    return glyf_seed(1000, "Datecolor Test Glyf")


# Build seed-upem16.ttf: seed-glyf on a 16-unit em, so outlines are tiny.
def build_seed_upem16(_dejavu):
    return glyf_seed(16, "Datecolor Test Upem16")


# Build seed-upem16384.ttf: seed-glyf on the largest em FreeType accepts.
def build_seed_upem16384(_dejavu):
    return glyf_seed(16384, "Datecolor Test Upem16384")


# Return a TrueType composite glyph from (component, transform) pairs, where
# transform is (xx, xy, yx, yy, dx, dy) as in fontTools pens.
def composite_glyph(parts, known_glyphs):
    pen = TTGlyphPen(known_glyphs)
    for component, transform in parts:
        pen.addComponent(component, transform)
    return pen.glyph()


# Return the component recipe of a character in seed-composite: a list of
# (component, transform) pairs and the advance width.
def composite_recipe(ch):
    k = ord(ch)
    tall = ch.isupper() or ch.isdigit()
    height = CAP_HEIGHT if tall else (ASCENDER_HEIGHT if ch in "bdfhklt"
                                      else X_HEIGHT)
    yy = height / CAP_HEIGHT        # vertical scale of the 700-unit parts
    if ch == "L":
        return 560, [("stem", (1, 0, 0, 1, 60, 0)),
                     ("bar", (1, 0, 0, 1, 60, 0))]
    if ch == "i":
        return 300, [("stem", (1, 0, 0, X_HEIGHT / CAP_HEIGHT, 100, 0)),
                     ("dot", (1, 0, 0, 1, 90, X_HEIGHT + 80))]
    if ch in NARROW:
        return 300, [("stem", (1, 0, 0, yy, 100, 0))]
    if ch == "M":
        # Two upright stems and two sheared ones (a 2x2 transform).
        return 780, [("stem", (1, 0, 0, 1, 60, 0)),
                     ("stem", (1, 0, 0, 1, 620, 0)),
                     ("stem", (1, 0, 0.3, 1, 120, 0)),
                     ("stem", (1, 0, -0.3, 1, 560, 0))]
    recipe = k % 4
    if recipe == 0:
        return 560, [("ring", (1, 0, 0, yy, 60, 0))]
    if recipe == 1:
        # ringdot is itself a composite, so this glyph nests two levels deep.
        return 560, [("ringdot", (1, 0, 0, yy, 60, 0))]
    if recipe == 2:
        # A bar rotated by 90 degrees and stretched to the glyph's height
        # makes the right-hand stem.
        return 560, [("stem", (1, 0, 0, yy, 60, 0)),
                     ("bar", (1, 0, 0, 1, 60, otRound(height) - 100)),
                     ("bar", (0, height / 440, -1, 0, 500, 0))]
    return 560, [("ring", (1, 0, 0, yy / 2, 60, 0)),
                 ("ring", (1, 0, 0, yy / 2, 60, otRound(height / 2)))]


# Build seed-composite.ttf: most glyphs are composites of a few simple parts,
# with offsets, scales, 2x2 transforms and one level of nesting.
def build_seed_composite(_dejavu):
    parts = {
        "stem": [[(0, 0), (0, 700), (100, 700), (100, 0)]],
        "bar": [[(0, 0), (0, 100), (440, 100), (440, 0)]],
        "dot": [[(0, 0), (0, 120), (120, 120), (120, 0)]],
        "ring": [[(0, 0), (0, 700), (440, 700), (440, 0)],
                 [(100, 100), (340, 100), (340, 600), (100, 600)]],
    }
    glyphs, advances = {}, {}
    notdef_advance, notdef_contours = notdef_outline()
    glyphs[".notdef"] = tt_glyph(notdef_contours)
    advances[".notdef"] = notdef_advance
    for name, contours in parts.items():
        glyphs[name] = tt_glyph(contours)
        advances[name] = 500
    glyphs["ringdot"] = composite_glyph(
        [("ring", (1, 0, 0, 1, 0, 0)), ("dot", (1, 0, 0, 1, 160, 290))],
        glyphs)
    advances["ringdot"] = 500
    for ch in DRAWN:
        name = glyph_name(ch)
        if ch == " ":
            glyphs[name] = Glyph()
            advances[name] = 280
            continue
        advance, recipe = composite_recipe(ch)
        glyphs[name] = composite_glyph(recipe, glyphs)
        advances[name] = advance
    # Character glyphs first (as in seed-glyf), the parts after them.
    order = [".notdef"] + [glyph_name(ch) for ch in DRAWN] + \
        list(parts) + ["ringdot"]
    fb = new_builder(1000, order)
    fb.setupGlyf(glyphs)
    setup_tt_metrics(fb, advances)
    finish_builder(fb, "Datecolor Test Composite")
    return fb.font


# Return one master of the variable seed font at a weight and width.
def variable_master(weight, width):
    # Stem thickness follows the weight; width scales all x coordinates.
    stem = {100: 40, 400: 100, 900: 160}[weight]
    return glyf_seed(1000, "Datecolor Test Variable", kern=False,
                     stem=stem, wscale=width / 100)


# Build seed-variable.ttf: a TrueType GX font with 'wght' and 'wdth' axes,
# made by merging four masters with fontTools.varLib (fvar, gvar, avar,
# HVAR, STAT and named instances).
def build_seed_variable(_dejavu):
    doc = DesignSpaceDocument()
    # The weight map is non-linear so that the font gets an 'avar' table.
    doc.addAxis(AxisDescriptor(tag="wght", name="Weight", minimum=100,
                               default=400, maximum=900,
                               map=[(100, 100), (400, 400), (700, 800),
                                    (900, 900)]))
    doc.addAxis(AxisDescriptor(tag="wdth", name="Width", minimum=75,
                               default=100, maximum=100))
    for style, weight, width in (("Regular", 400, 100), ("Thin", 100, 100),
                                 ("Black", 900, 100),
                                 ("Condensed", 400, 75)):
        source = SourceDescriptor()
        source.name = "master-" + style
        source.styleName = style
        source.familyName = "Datecolor Test Variable"
        source.location = {"Weight": weight, "Width": width}
        source.font = variable_master(weight, width)
        doc.addSource(source)
        instance = InstanceDescriptor()
        instance.familyName = "Datecolor Test Variable"
        instance.styleName = style
        instance.location = {"Weight": weight, "Width": width}
        doc.addInstance(instance)
    font, _model, _paths = varLib.build(doc)
    font.recalcTimestamp = False
    font["head"].created = font["head"].modified = FIXED_TIME
    return font


# Build seed-cff.otf: the seed outlines as CFF (Type 2) charstrings.
def build_seed_cff(_dejavu):
    outlines = seed_outlines()
    fb = new_builder(1000, list(outlines), is_ttf=False)
    charstrings, metrics = {}, {}
    for name, (advance, contours) in outlines.items():
        pen = T2CharStringPen(advance, None)
        # PostScript outlines run counter-clockwise, so each contour is
        # drawn backwards.
        for contour in contours:
            points = contour[::-1]
            pen.moveTo(points[0])
            for point in points[1:]:
                pen.lineTo(point)
            pen.closePath()
        charstrings[name] = pen.getCharString()
        metrics[name] = (advance, contours_xmin(contours))
    fb.setupCFF("DatecolorTestCFF-Regular",
                {"FullName": "Datecolor Test CFF Regular",
                 "FamilyName": "Datecolor Test CFF", "Weight": "Regular"},
                charstrings, {})
    fb.setupHorizontalMetrics(metrics)
    finish_builder(fb, "Datecolor Test CFF")
    return fb.font


# Return a 1-bit bitmap of the contours at the given ppem as
# (width, rows, left, top, row bytes), sampling pixel centres with the
# non-zero winding rule.
def rasterize(contours, ppem, upem=1000):
    if not contours:
        return 0, 0, 0, 0, []
    s = ppem / upem
    xs = [x * s for c in contours for x, _ in c]
    ys = [y * s for c in contours for _, y in c]
    left, right = int(min(xs) // 1), -int(-max(xs) // 1)
    bottom, top = int(min(ys) // 1), -int(-max(ys) // 1)
    width, rows = right - left, top - bottom
    edges = [((x0 * s, y0 * s), (x1 * s, y1 * s))
             for c in contours for (x0, y0), (x1, y1) in zip(c, c[1:] + c[:1])]
    bitmap = []
    for row in range(rows):
        py = top - row - 0.5
        line = bytearray((width + 7) // 8)
        for col in range(width):
            px = left + col + 0.5
            winding = 0
            for (ax, ay), (bx, by) in edges:
                if (ay <= py) != (by <= py):
                    cross_x = ax + (py - ay) * (bx - ax) / (by - ay)
                    if cross_x > px:
                        winding += 1 if by > ay else -1
            if winding:
                line[col // 8] |= 0x80 >> (col % 8)
        bitmap.append(bytes(line))
    return width, rows, left, top, bitmap


# Return an EBLC line-metrics record summarising one strike's glyphs.
def sbit_line_metrics(ppem, glyph_metrics):
    m = E_B_L_C_.SbitLineMetrics()
    m.ascender = otRound(ASCENT * ppem / 1000)
    m.descender = otRound(DESCENT * ppem / 1000)
    m.widthMax = max(g.Advance for g in glyph_metrics)
    m.caretSlopeNumerator, m.caretSlopeDenominator, m.caretOffset = 1, 0, 0
    m.minOriginSB = min(g.BearingX for g in glyph_metrics)
    m.minAdvanceSB = min(g.Advance - g.BearingX - g.width
                         for g in glyph_metrics)
    m.maxBeforeBL = max(g.BearingY for g in glyph_metrics)
    m.minAfterBL = min(g.BearingY - g.height for g in glyph_metrics)
    m.pad1 = m.pad2 = 0
    return m


# Return an (EBLC strike, EBDT glyph dict) pair holding the outlines
# rendered at one ppem as byte-aligned bitmaps with small metrics.
def bitmap_strike(font, outlines, ppem):
    glyph_dict, metrics = {}, []
    for name, (advance, contours) in outlines.items():
        width, rows, left, top, bitmap = rasterize(contours, ppem)
        gm = E_B_D_T_.SmallGlyphMetrics()
        gm.width, gm.height = width, rows
        gm.BearingX, gm.BearingY = left, top
        gm.Advance = otRound(advance * ppem / 1000)
        metrics.append(gm)
        data = struct.pack(">BBbbB", rows, width, left, top, gm.Advance)
        # Image format 1: small metrics followed by byte-aligned rows.
        glyph_dict[name] = E_B_D_T_.ebdt_bitmap_format_1(
            data + b"".join(bitmap), font)
    # One index subtable (format 1: 4-byte offsets) covers all glyphs.
    index = E_B_L_C_.eblc_index_sub_table_1(None, None)
    del index.data, index.ttFont
    index.indexFormat, index.imageFormat = 1, 1
    index.names = list(outlines)
    strike = E_B_L_C_.Strike()
    size = strike.bitmapSizeTable
    size.colorRef = 0
    size.hori = sbit_line_metrics(ppem, metrics)
    size.vert = sbit_line_metrics(ppem, metrics)
    size.ppemX = size.ppemY = ppem
    size.bitDepth = 1
    size.flags = 1              # horizontal metrics
    strike.indexSubTables = [index]
    return strike, glyph_dict


# Build seed-bitmap-only.ttf: EBLC/EBDT strikes at 25 and 13 ppem and no
# outline table at all (no glyf/loca/CFF, maxp version 0.5), so FreeType
# opens it as a fixed-size, non-scalable face.
def build_seed_bitmap_only(_dejavu):
    outlines = seed_outlines()
    fb = new_builder(1000, list(outlines))
    maxp = fb.font["maxp"]
    maxp.tableVersion = 0x00005000
    maxp.numGlyphs = len(outlines)
    fb.setupHorizontalMetrics({name: (advance, contours_xmin(contours))
                               for name, (advance, contours)
                               in outlines.items()})
    finish_builder(fb, "Datecolor Test Bitmap")
    # Without outlines fontTools cannot work out the hhea extents itself.
    hhea = fb.font["hhea"]
    hhea.advanceWidthMax = max(a for a, _ in outlines.values())
    hhea.minLeftSideBearing = hhea.minRightSideBearing = 0
    hhea.xMaxExtent = hhea.advanceWidthMax
    head = fb.font["head"]
    head.xMin, head.yMin = 0, DESCENT
    head.xMax, head.yMax = hhea.advanceWidthMax, ASCENT
    eblc, ebdt = newTable("EBLC"), newTable("EBDT")
    eblc.version = ebdt.version = 2.0
    eblc.strikes, ebdt.strikeData = [], []
    for ppem in (25, 13):
        strike, glyph_dict = bitmap_strike(fb.font, outlines, ppem)
        eblc.strikes.append(strike)
        ebdt.strikeData.append(glyph_dict)
    fb.font["EBLC"], fb.font["EBDT"] = eblc, ebdt
    return fb.font


# --- Fonts from scratch with one oddity -------------------------------------

# Build scratch-far-glyphs.ttf: seed-upem16 with every drawn outline moved
# 1875 ems to the right of its origin. Each glyph is small and loads, but
# lies beyond the reach of FreeType's rasteriser, which then refuses to
# render it.
def build_scratch_far_glyphs(_dejavu):
    font = glyf_seed(16, "Datecolor Test Far Glyphs")
    glyf, hmtx = font["glyf"], font["hmtx"]
    for ch in DRAWN:
        glyph = glyf[glyph_name(ch)]
        if glyph.numberOfContours == 0:
            continue
        glyph.coordinates.translate((FAR_SHIFT, 0))
        glyph.recalcBounds(glyf)
        advance, _lsb = hmtx[glyph_name(ch)]
        hmtx[glyph_name(ch)] = (advance, glyph.xMin)
    return font


# Build scratch-giant-undrawn.ttf: the seed outlines for the drawn
# characters, every other printable ASCII character a solid square of 14
# ems (each its own glyph, so each would be cached on its own), and a solid
# .notdef of 300 ems. The program draws none of those, so they cost
# nothing unless something caches them ahead of drawing: an allegro5.cfg's
# cache_text (one glyph cache page each) or its skip_cache_misses (which
# caches .notdef).
def build_scratch_giant_undrawn(_dejavu):
    upem = GIANT_UNDRAWN_UPEM
    scale = upem / 1000
    undrawn = [ch for ch in PRINTABLE if ch not in DRAWN]
    giant, notdef = GIANT * upem, GIANT_NOTDEF_EMS * upem
    glyphs = {".notdef": tt_glyph([[(0, 0), (0, notdef), (notdef, notdef),
                                    (notdef, 0)]])}
    advances = {".notdef": upem}
    for ch in DRAWN:
        advance, contours = seed_outline(ch)
        glyphs[glyph_name(ch)] = tt_glyph(scale_contours(contours, scale))
        advances[glyph_name(ch)] = otRound(advance * scale)
    for ch in undrawn:
        glyphs[glyph_name(ch)] = tt_glyph([[(0, 0), (0, giant),
                                            (giant, giant), (giant, 0)]])
        advances[glyph_name(ch)] = giant
    fb = FontBuilder(upem, isTTF=True)
    fb.updateHead(created=FIXED_TIME, modified=FIXED_TIME)
    fb.setupGlyphOrder(list(glyphs))
    fb.setupCharacterMap({ord(ch): glyph_name(ch) for ch in DRAWN + undrawn})
    fb.setupGlyf(glyphs)
    setup_tt_metrics(fb, advances)
    finish_builder(fb, "Datecolor Test Giant Undrawn")
    return fb.font


# --- DejaVu Sans with a few numbers changed --------------------------------

# Return a fresh, lazily decoded copy of DejaVu Sans. Bounding boxes are not
# recomputed on save, so glyphs left alone keep their exact original bytes.
def open_dejavu(path):
    return TTFont(path, recalcTimestamp=False, recalcBBoxes=False)


# Return the glyph names the font file maps the drawn characters to. The
# cmap is read from a separate copy: once a table is decoded fontTools
# re-encodes it on save, and the cmap should keep its original bytes.
def drawn_glyphs(path):
    cmap = TTFont(path).getBestCmap()
    return sorted({cmap[ord(ch)] for ch in DRAWN})


# Replace a composite glyph by a simple glyph with the same outline, so it
# can be scaled on its own without touching glyphs it shares parts with.
def decompose_glyph(font, name):
    glyf = font["glyf"]
    glyph = glyf[name]
    coords, end_pts, flags = glyph.getCoordinates(glyf)
    simple = Glyph()
    simple.numberOfContours = len(end_pts)
    simple.coordinates = GlyphCoordinates(coords)
    simple.endPtsOfContours = list(end_pts)
    simple.flags = flags
    simple.program = Program()
    simple.program.fromBytecode(b"")
    glyf[name] = simple
    maxp = font["maxp"]
    maxp.maxPoints = max(maxp.maxPoints, len(coords))
    maxp.maxContours = max(maxp.maxContours, len(end_pts))


# Scale one glyph's outline about the origin by factor, or by fy upwards
# if given, keep its advance, move its left side bearing to the new left
# edge; return how many coordinates had to be clamped to the int16 range.
def scale_glyph(font, name, factor, fy=None):
    glyf = font["glyf"]
    if glyf[name].isComposite():
        decompose_glyph(font, name)
    glyph = glyf[name]
    if glyph.numberOfContours == 0:
        return 0
    clamped = 0
    points = []
    for x, y in glyph.coordinates:
        sx, sy = otRound(x * factor), otRound(y * (factor if fy is None
                                                   else fy))
        cx, cy = max(-32768, min(32767, sx)), max(-32768, min(32767, sy))
        clamped += (cx != sx) + (cy != sy)
        points.append((cx, cy))
    glyph.coordinates = GlyphCoordinates(points)
    glyph.recalcBounds(glyf)
    advance, _lsb = font["hmtx"][name]
    font["hmtx"][name] = (advance, glyph.xMin)
    return clamped


# Return a glyph's stored bounding box, or None if it has no outline,
# without decoding glyphs nobody changed.
def stored_bounds(glyf, name):
    glyph = glyf.glyphs[name]
    data = glyph.__dict__.get("data")
    if data is not None:
        n, x0, y0, x1, y1 = struct.unpack(">hhhhh", data[:10])
        return (x0, y0, x1, y1) if n else None
    if glyph.numberOfContours == 0:
        return None
    return glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax


# Recompute the font bounding box in head and the extents in hhea from the
# glyph boxes, as a font compiler would after outlines change.
def refresh_font_bounds(font):
    glyf, hmtx = font["glyf"], font["hmtx"]
    head, hhea = font["head"], font["hhea"]
    boxes = {}
    for name in font.getGlyphOrder():
        box = stored_bounds(glyf, name)
        if box is not None:
            boxes[name] = box
    head.xMin = min(b[0] for b in boxes.values())
    head.yMin = min(b[1] for b in boxes.values())
    head.xMax = max(b[2] for b in boxes.values())
    head.yMax = max(b[3] for b in boxes.values())
    lsbs, rsbs, extents = [], [], []
    for name, (x0, _y0, x1, _y1) in boxes.items():
        advance, lsb = hmtx[name]
        lsbs.append(lsb)
        rsbs.append(advance - lsb - (x1 - x0))
        extents.append(lsb + (x1 - x0))
    hhea.minLeftSideBearing = min(lsbs)
    hhea.minRightSideBearing = min(rsbs)
    hhea.xMaxExtent = max(extents)


# Scale the drawn glyphs (and optionally .notdef), or the glyph of the one
# character only, by factor (upwards by fy if given) and refresh the
# font-wide boxes; warn if any coordinate had to be clamped.
def scale_drawn(font, path, factor, label, with_notdef=False, fy=None,
                only=None):
    if only is not None:
        names = [TTFont(path).getBestCmap()[ord(only)]]
    else:
        names = drawn_glyphs(path) + ([".notdef"] if with_notdef else [])
    clamped = sum(scale_glyph(font, name, factor, fy) for name in names)
    if clamped:
        print("%s: %d coordinates clamped to int16" % (label, clamped),
              file=sys.stderr)
    refresh_font_bounds(font)


# Build dejavu-upem16-giant.ttf: a 16-unit em and the drawn glyphs and
# .notdef 14 times larger, so each of them is about 1300 ems tall.
def build_dejavu_upem16_giant(dejavu):
    font = open_dejavu(dejavu)
    font["head"].unitsPerEm = 16
    scale_drawn(font, dejavu, 14, "dejavu-upem16-giant", with_notdef=True)
    return font


# Build dejavu-upem16.ttf: only unitsPerEm set to 16 (glyphs 128 times
# larger than intended).
def build_dejavu_upem16(dejavu):
    font = open_dejavu(dejavu)
    font["head"].unitsPerEm = 16
    return font


# Build dejavu-upem64.ttf: only unitsPerEm set to 64.
def build_dejavu_upem64(dejavu):
    font = open_dejavu(dejavu)
    font["head"].unitsPerEm = 64
    return font


# Build dejavu-giant.ttf: only the drawn glyphs' outlines 14 times larger.
def build_dejavu_giant(dejavu):
    font = open_dejavu(dejavu)
    scale_drawn(font, dejavu, 14, "dejavu-giant")
    return font


# Build dejavu-unmapped.ttf: the drawn characters taken out of every cmap
# subtable, so they all fall back to .notdef.
def build_dejavu_unmapped(dejavu):
    font = open_dejavu(dejavu)
    for subtable in font["cmap"].tables:
        for ch in DRAWN:
            subtable.cmap.pop(ord(ch), None)
    return font


# Return a table that is written out as exactly the given bytes.
def raw_table(tag, data):
    table = DefaultTable(tag)
    table.data = bytes(data)
    return table


# Build dejavu-huge-advances.ttf: every advance width 65535. The hmtx bytes
# are patched in place, because fontTools would otherwise shrink the table
# to a single long metric (all advances now being equal) and change
# hhea.numberOfHMetrics with it.
def build_dejavu_huge_advances(dejavu):
    font = open_dejavu(dejavu)
    hhea = font["hhea"]
    hmtx = bytearray(font.reader["hmtx"])
    for i in range(hhea.numberOfHMetrics):
        struct.pack_into(">H", hmtx, 4 * i, 65535)
    font["hmtx"] = raw_table("hmtx", hmtx)
    hhea.advanceWidthMax = 65535
    return font


# Build dejavu-extreme-metrics.ttf: line metrics in hhea and OS/2 set to the
# largest values their fields hold.
def build_dejavu_extreme_metrics(dejavu):
    font = open_dejavu(dejavu)
    hhea = font["hhea"]
    hhea.ascent, hhea.descent, hhea.lineGap = 32767, -32767, 32767
    # OS/2 is patched in place: compiling it through fontTools would also
    # recompute usFirstCharIndex/usLastCharIndex and re-encode the cmap.
    # sTypoAscender, sTypoDescender, sTypoLineGap, usWinAscent and
    # usWinDescent are consecutive fields at offset 68.
    os2 = bytearray(font.reader["OS/2"])
    struct.pack_into(">hhhHH", os2, 68, 32767, -32767, 32767, 65535, 65535)
    font["OS/2"] = raw_table("OS/2", os2)
    return font


# Build dejavu-tall.ttf: the drawn glyphs' outlines 14 times taller and no
# wider, so each is far over two ems high yet under one em wide.
def build_dejavu_tall(dejavu):
    font = open_dejavu(dejavu)
    scale_drawn(font, dejavu, 1, "dejavu-tall", fy=GIANT)
    return font


# Build dejavu-wide.ttf: the drawn glyphs' outlines 14 times wider and no
# taller, so each is far over two ems wide yet under one em high.
def build_dejavu_wide(dejavu):
    font = open_dejavu(dejavu)
    scale_drawn(font, dejavu, GIANT, "dejavu-wide", fy=1)
    return font


# Replace a glyph's outline by a w x h box on the origin, drawn with no
# hinting instructions, and move its left side bearing to 0.
def box_glyph(font, name, w, h):
    glyf = font["glyf"]
    glyph = tt_glyph([[(0, 0), (0, h), (w, h), (w, 0)]])
    glyph.recalcBounds(glyf)
    glyf[name] = glyph
    advance, _lsb = font["hmtx"][name]
    font["hmtx"][name] = (advance, 0)


# Return a builder for dejavu-giant-NAME.ttf: DejaVu Sans with one drawn
# character 14 times larger and every other one left alone. The space has
# no outline to scale, so it gets a box 14 ems square.
def dejavu_giant_one_builder(ch):
    def build(dejavu):
        font = open_dejavu(dejavu)
        if ch == " ":
            em = font["head"].unitsPerEm
            name = TTFont(dejavu).getBestCmap()[ord(ch)]
            box_glyph(font, name, GIANT * em, GIANT * em)
            refresh_font_bounds(font)
        else:
            scale_drawn(font, dejavu, GIANT, "dejavu-giant-" + ch, only=ch)
        return font
    return build


# Return a builder for dejavu-box-NAME.ttf: every drawn character a box of
# two ems each way, plus extra_w and extra_h font units. DejaVu Sans's em is
# 2048 units, a power of two, so two ems scale to exactly twice the size
# in pixels at every whole size, and one unit more reaches one pixel past.
def dejavu_box_builder(extra_w, extra_h):
    def build(dejavu):
        font = open_dejavu(dejavu)
        ems = 2 * font["head"].unitsPerEm
        for name in drawn_glyphs(dejavu):
            box_glyph(font, name, ems + extra_w, ems + extra_h)
        refresh_font_bounds(font)
        return font
    return build


# Return a builder for dejavu-scaled-XXX.ttf: the drawn glyphs' outlines
# scaled to the given percentage.
def dejavu_scaled_builder(percent):
    def build(dejavu):
        font = open_dejavu(dejavu)
        scale_drawn(font, dejavu, percent / 100,
                    "dejavu-scaled-%d" % percent)
        return font
    return build


# Every file this script writes, with the function that builds it; the
# builders of the dejavu-* files need DejaVu Sans, the seeds do not.
SEED_FONTS = [
    ("seed-glyf.ttf", build_seed_glyf),
    ("seed-composite.ttf", build_seed_composite),
    ("seed-variable.ttf", build_seed_variable),
    ("seed-cff.otf", build_seed_cff),
    ("seed-bitmap-only.ttf", build_seed_bitmap_only),
    ("seed-upem16.ttf", build_seed_upem16),
    ("seed-upem16384.ttf", build_seed_upem16384),
]
SCRATCH_FONTS = [
    ("scratch-far-glyphs.ttf", build_scratch_far_glyphs),
    ("scratch-giant-undrawn.ttf", build_scratch_giant_undrawn),
]
DEJAVU_FONTS = [
    ("dejavu-upem16-giant.ttf", build_dejavu_upem16_giant),
    ("dejavu-upem16.ttf", build_dejavu_upem16),
    ("dejavu-upem64.ttf", build_dejavu_upem64),
    ("dejavu-giant.ttf", build_dejavu_giant),
    ("dejavu-unmapped.ttf", build_dejavu_unmapped),
    ("dejavu-huge-advances.ttf", build_dejavu_huge_advances),
    ("dejavu-extreme-metrics.ttf", build_dejavu_extreme_metrics),
    ("dejavu-tall.ttf", build_dejavu_tall),
    ("dejavu-wide.ttf", build_dejavu_wide),
    ("dejavu-box-2em.ttf", dejavu_box_builder(0, 0)),
    ("dejavu-box-2em-taller.ttf", dejavu_box_builder(0, 1)),
    ("dejavu-box-2em-wider.ttf", dejavu_box_builder(1, 0)),
] + [("dejavu-giant-%s.ttf" % name, dejavu_giant_one_builder(ch))
     for name, ch in ONE_OF_EACH_KIND] + \
    [("dejavu-scaled-%d.ttf" % p, dejavu_scaled_builder(p))
     for p in SCALED_PERCENTS]


# Write one font; tables are written in the standard sorted order.
def write_font(font, path):
    font.recalcTimestamp = False
    font.save(path, reorderTables=True)


# Build every font into OUT_DIR; the DejaVu-based ones only if DejaVu exists.
def main(argv):
    if len(argv) not in (2, 3):
        sys.exit("usage: %s OUT_DIR [DEJAVU_TTF]" % os.path.basename(argv[0]))
    out_dir = argv[1]
    dejavu = argv[2] if len(argv) == 3 else DEFAULT_DEJAVU
    os.makedirs(out_dir, exist_ok=True)
    for name, build in SEED_FONTS + SCRATCH_FONTS:
        write_font(build(None), os.path.join(out_dir, name))
    # These are written first so they exist even when DejaVu is missing.
    if not os.path.isfile(dejavu):
        sys.exit("make-test-fonts: DejaVu Sans not found at %s "
                 "(install fonts-dejavu-core or pass its path)" % dejavu)
    for name, build in DEJAVU_FONTS:
        write_font(build(dejavu), os.path.join(out_dir, name))


if __name__ == "__main__":
    main(sys.argv)
