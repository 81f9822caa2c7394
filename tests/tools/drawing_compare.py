#!/usr/bin/python3
"""The one test-side comparison of drawings, read by Debian's python3-ezdxf (an independent DXF reader).

  drawing_compare.py names [--tsv] FILE.dxf [FILE.dxf ...]
      JSON: for each file the names of its layers, line types, text styles and blocks (all blocks, anonymous and
      layout blocks included; names the file does not hold, which ezdxf made on loading, apart as KIND_added), or
      "error" with the reason ezdxf refused the file. With --tsv one line per name:
      file, kind (layers, linetypes, styles, blocks, has_block_records, error), name, separated by tabs.
  drawing_compare.py audit FILE.dxf [FILE.dxf ...]
  drawing_compare.py audit --list LIST.txt
      Every file (those named one per line in LIST.txt) as a strict reader takes it: ezdxf.readfile, then audit; exit 1
      when the strict read fails (recover then says why), the audit reports an error or repairs anything (see
      counted_fixes) for any of them, or when a polyline carries what its kind does not hold (polyline_faults: the
      subclass markers and groups of each kind of POLYLINE and VERTEX, the widths of an LWPOLYLINE on all vertices or
      none). A line of LIST.txt may add, after tabs, the file's reference and the version
      it was written for: from the same read, the per-kind counts per space (as the manifest check takes them) are
      then compared with the reference's (kind_differences: a kind the conversion drops or changes by design,
      BY_DESIGN for the version, is not compared; a kind read as another is counted as that one; an insert of an
      anonymous block the converted space draws in place is kept; up to AC1009 a reference's block is taken under its
      R12 name, r12_name, after it under its name as later versions hold it, allowed_name). One line "differs", FILE,
      SPACE, KIND, the reference's count, ours, per difference, and a last line "kinds total", the (space, kind)
      cells compared and the differences.
  drawing_compare.py summary FILE.dxf
      JSON: version, layers, named blocks, per-kind counts per space and per named block.
  drawing_compare.py counts FILE.dxf
      The summary as tab-separated lines: "layer NAME", "block NAME" and "count SPACE KIND N" (spaces as in the
      summary: *MODEL_SPACE, LAYOUT:NAME, BLOCK:NAME).
  drawing_compare.py handles FILE.dxf
      One line per entity of every block and layout (block begin and end, entities, polyline vertices, attributes
      and their SEQEND): the handle in upper-case hexadecimal and the kind.
  drawing_compare.py tables FILE.dxf
      One line per table entry and header value, fields separated by tabs: "layer", name, colour number (ACI,
      absolute), line type, on (1/0), frozen (1/0), locked (1/0); "linetype" and "dimstyle" with the name; "style" with the name and its shape-file
      and vertical flags (group 70 and 5);
      "block" with the name (the true name a writer that renamed the block kept in its extended data) and the handle
      of its block record, for every block, layout and anonymous blocks included; "header" with the variable name and its
      value ($CLAYER, $LTSCALE, $TEXTSIZE, $INSUNITS, $MEASUREMENT, $EXTMIN, $EXTMAX; points as three numbers, numbers
      in repr form, a variable the file lacks is not listed). A name that appears nowhere in the file as a value of
      its own (ezdxf makes some on loading) gets a last field "added".
  drawing_compare.py views FILE.dxf [FILE.dxf ...]
      The four views above of each file from one load: for each file and view (summary, counts, tables, handles) a
      line "view", the view, FILE, the length in bytes of what the subcommand prints (-1 when it fails; tabs
      between), then those bytes.
  drawing_compare.py compare REFERENCE.dxf CONVERTED.dxf [--json OUT] [--min-recall 0.995]
      What CONVERTED keeps of REFERENCE's graphical entities: per-kind counts, layers, named blocks and geometry
      rounded to 1e-3 of the drawing's size (an insert of an anonymous block names the block by its content, as
      writers number anonymous blocks each their own way; a spline made from fit points by its fit points and
      whether its curve passes them). Kinds dropped by design (BY_DESIGN below) are reported, not counted; kinds
      read as something else by design are counted by what they become there. An insert of an anonymous block is
      also kept when the converted space draws its whole content in place.
      Named blocks a file does not hold (ezdxf makes the arrow blocks on reading an R13 or R14 file) are left out.
      Exit 1 when the recall of the counted kinds is below --min-recall.
  drawing_compare.py compare-pairs PAIRS.tsv
      The comparison above for many files in one run: each line of PAIRS.tsv is REFERENCE.dxf, a tab, CONVERTED.dxf.
      One line per pair on standard output: CONVERTED, the recall, the layers missing and the named blocks missing,
      each list separated by "|" (tabs between); or CONVERTED, "error" and the reason when ezdxf could not read either
      file. Exit 0.
  drawing_compare.py recall PAIRS.tsv
      The comparison above over many files, summed: for each pair a line "pair", CONVERTED, entities counted, kept,
      and the misses as KIND:N separated by spaces (or "error" and the reason when ezdxf could not read either
      file); then a line "dropped" per kind dropped by design with its count and reason, a line "empty" per kind
      read as its graphics whose references stored empty graphics (not counted), and a last line "total",
      entities counted, kept (tabs between the fields). Exit 0.
  drawing_compare.py kindcounts FILE [FILE ...]
      Per-kind counts of the files as ezdxf's plain reader reads them, taken as the manifest check takes them (model
      space, the paper layouts together as "*PAPER", each
      named block): for each file a line of the file and "loaded", then one line per kind: file, space, kind, count,
      separated by tabs; a file ezdxf cannot read gives one line: file, "error", the reason.
  drawing_compare.py dwgkinds FILE [FILE ...]
      The entities of model space and of the paper layouts, with the attributes of their inserts, per kind as a DWG
      reader names the kinds of a DWG's objects (libredwg's type names: POLYLINE2D, POLYLINE3D, POLYLINE_MESH,
      POLYLINE_PFACE, MINSERT ...; the lone viewport of a paper layout that holds nothing else, which the DXF writer
      adds, left out): for each file one line per kind: file, kind, count (or file, "error", the reason), tabs
      between.
  drawing_compare.py manifest DIR
      For every FILE.dxf in DIR with a FILE.dxf.manifest.json beside it (written by the test that wrote the file):
      audit as above (strict), then the layer names and the per-kind counts of model space, of all paper layouts together
      and of each named block must equal the manifest's. Exit 1 on any difference, or when DIR holds no such pair.

Run it with /usr/bin/python3 (the system python that has python3-ezdxf), never a python found first on PATH.
"""
import json
import logging
import math
import re
import struct
import sys
from collections import Counter

import ezdxf
from ezdxf import recover

# What ezdxf logs while it reads a damaged file (a handle it skips, ...) is no output of the tools: the comparisons
# print their findings in lines of their own.
logging.getLogger("ezdxf").addHandler(logging.NullHandler())
logging.getLogger("ezdxf").propagate = False

# Kinds that a conversion drops or changes by design: kind -> (how, reason). Readers and writers add their rows
# here, nowhere else. How:
#   "dropped"   nothing of the kind reaches the converted drawing: reported, not counted;
#   "graphics"  read as the entities of the graphics the file stores with it (its proxy graphics): counted, and kept
#               when every point of the outlines of those graphics (as python3-ezdxf decodes them from the reference,
#               or by decode_proxy_graphics below when they hold records ezdxf refuses or misplaces) lies within
#               the rounding unit of an outline of the same space in the converted drawing (arcs and circles flattened
#               within a quarter of the unit); a reference whose graphics cannot be decoded is not kept; one whose
#               stored graphics are empty draws nothing anywhere and is not counted;
#   "insert"    read as an insert of its anonymous block: counted, and kept as an INSERT of that block would be;
#   "in place"  (INSERT) an insert of an anonymous block, whose content is generated (a dimension's or a proxy's
#               drawing, an exploded entity), is also kept when the converted space draws all of that content in place;
#   "as LINE"   read as a LINE: the per-kind counts take the reference's records of the kind as lines (python3-ezdxf
#               removes them on reading, so they are counted from its repairs, reference_counts).
BY_DESIGN = {
    "RAY": ("dropped", "no reader: the DWG reader drops rays"),
    "XLINE": ("dropped", "no reader: the DWG reader drops construction lines"),
    "REGION": ("dropped", "the ACIS body is written to DXF as the lines of its wireframe"),
    "3DSOLID": ("dropped", "the ACIS body is written to DXF as the lines of its wireframe"),
    "BODY": ("dropped", "the ACIS body is written to DXF as the lines of its wireframe"),
    "LIGHT": ("graphics", "no model class: read as a proxy entity, as its graphics (those of the samples are empty)"),
    "PDFUNDERLAY": ("graphics", "no model class: read as a proxy entity, as its graphics (those of the samples are "
                                "empty: the PDF is not drawn)"),
    "ACAD_PROXY_ENTITY": ("graphics", "read as the entities of its proxy graphics"),
    "MULTILEADER": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "ARC_DIMENSION": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "LARGE_RADIAL_DIMENSION": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "HELIX": ("graphics", "no model class in the DWG reader: read as a proxy entity, as its graphics"),
    "SECTIONOBJECT": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "EXTRUDEDSURFACE": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "LOFTEDSURFACE": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "PLANESURFACE": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "REVOLVEDSURFACE": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "SWEPTSURFACE": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "NURBSURFACE": ("graphics", "no model class: read as a proxy entity, as its graphics"),
    "MESH": ("graphics", "read as the faces of the mesh"),
    "ACAD_TABLE": ("insert", "read as an insert of its block"),
    "INSERT": ("in place", "an R13 or R14 DXF holds an entity that version has no record for as an insert of the "
                           "anonymous block of its drawing, where the DWG holds the entity itself (the ARC_DIMENSION "
                           "of dwg-dxf/example_r13 and example_r14, read as its graphics)"),
    "3DLINE": ("as LINE", "the DWG reader of R12 and older files reads a 3DLINE as a LINE of its two corners"),
    # The DXF writer's version gates: a version that lacks a record writes what stands for it ("before AC10xx": the
    # first version that has the record; the kind is not compared in older files, and the kinds it becomes may grow).
    "LWPOLYLINE": ("before AC1014", "a POLYLINE before R14"),
    "HATCH": ("before AC1014", "each boundary a closed 3D POLYLINE before R14 (the fill is not kept)"),
    "MPOLYGON": ("before AC1014", "each boundary a closed 3D POLYLINE before R14"),
    "IMAGE": ("before AC1014", "its frame a closed 3D POLYLINE before R14 (the picture is not kept)"),
    "WIPEOUT": ("before AC1014", "its frame a closed 3D POLYLINE before R14"),
    "OLE2FRAME": ("before AC1014", "left out before R14"),
    "MTEXT": ("before AC1013", "TEXT records before R13"),
    "TOLERANCE": ("before AC1013", "texts before R13"),
    "LEADER": ("before AC1013", "its path a 3D POLYLINE before R13"),
    "MLINE": ("before AC1013", "the POLYLINEs of its elements before R13"),
    "SPLINE": ("before AC1013", "a 3D POLYLINE of its points before R13"),
    "ELLIPSE": ("before AC1013", "a 3D POLYLINE of its points before R13"),
}

# What python3-ezdxf adds to a drawing by itself when it reads and audits one (never in a manifest): the layer
# DEFPOINTS, and the blocks of the standard arrow heads ("_CLOSED", "_DOT", ...) that its dimension styles name.
READER_ADDED_LAYERS = {"DEFPOINTS"}
READER_ADDED_BLOCK_PREFIX = "BLOCK:_"

# Kinds that are not graphical entities of the drawing (they are never counted).
NOT_GRAPHICAL = {"ATTRIB", "SEQEND", "VERTEX", "ENDBLK", "BLOCK", "VIEWPORT"}


# The characters of other scripts that are no letters, which an R12 name does not hold (the DXF writer's
# IsR12NameChar): Latin-1's signs, general punctuation and symbols, CJK punctuation, private characters, the
# compatibility, small and full-width forms of punctuation, the specials.
R12_NO_LETTERS = [(0x80, 0xA9), (0xAB, 0xB4), (0xB6, 0xB9), (0xBB, 0xBF), (0xD7, 0xD7), (0xF7, 0xF7), (0x2000, 0x2BFF),
                  (0x3000, 0x3004), (0x3008, 0x3020), (0x3030, 0x3030), (0xD800, 0xF8FF), (0xFE10, 0xFE6F),
                  (0xFF00, 0xFF0F), (0xFF1A, 0xFF20), (0xFF3B, 0xFF40), (0xFF5B, 0xFF65), (0xFFF0, 0xFFFF)]


def r12_name(name):
    """NAME as an R12 file holds it (the DXF writer's rule): letters, digits, "$", "-", "_" and "|", every other
    character "_", at most 31 characters; an anonymous block's "*" stays."""
    star = "*" if name.startswith("*") else ""
    out = ""
    for c in name[len(star):]:
        if ord(c) > 0xFFFF:
            out += "__"  # two UTF-16 units, surrogates
        elif ord(c) < 0x80:
            out += c if c.isalnum() or c in "$-_|" else "_"
        else:
            out += "_" if any(first <= ord(c) <= last for first, last in R12_NO_LETTERS) else c
    return star + out[:31 - len(star)]


# A \U+XXXX escape of a text or a name: the format's form of a character the file's code page does not hold.
UNICODE_ESCAPE = re.compile(r"\\U\+([0-9A-Fa-f]{4})")


def unescaped(text):
    """TEXT with its \\U+XXXX escapes read as the characters they stand for (python3-ezdxf keeps them as written)."""
    return UNICODE_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


# The characters no name of a table or a block may hold from R13 on: the writer writes each as "_".
NAME_FORBIDDEN = '"*,/:;<=>?\\`|'


def allowed_name(name):
    """NAME as a file of R13 or later holds it (the DXF writer's rule): each character no name may hold, and each
    control character but the tab, as "_"; a leading "*" stays, and so does a single "|" between two parts of the
    name (an entry of an external reference)."""
    one_bar = name.count("|") == 1
    return "".join(c if (c not in NAME_FORBIDDEN and (ord(c) >= 0x20 or c == "\t")) or (c == "*" and i == 0) or
                   (c == "|" and one_bar and 0 < i < len(name) - 1) else "_" for i, c in enumerate(name))


def is_name_form(reference, converted, form_of, limit=None):
    """Whether CONVERTED is REFERENCE's name as form_of writes it, or that name (cut to LIMIT characters with its
    number) with "_2", "_3" ... where another name of its table took it, compared without case."""
    form, converted = form_of(reference), converted.upper()
    if form == reference or converted == form.upper():
        return converted == form.upper()  # a name the file holds keeps itself
    match = re.fullmatch(r".*(_(?:[2-9]|[1-9][0-9]+))", converted)
    keep = len(form) if limit is None else limit - len(match.group(1)) if match else 0
    return bool(match) and converted == form.upper()[:keep] + match.group(1)


def is_r12_form(reference, converted):
    """Whether CONVERTED names what REFERENCE names in an R12 file: its R12 name (r12_name), or that name with "_2",
    "_3" ... where another name of its table took it, compared without case."""
    return is_name_form(reference, converted, r12_name, 31)


def is_allowed_form(reference, converted):
    """Whether CONVERTED names what REFERENCE names in a file of R13 or later: its allowed name (allowed_name), or
    that name with "_2", "_3" ... where another name of its table took it, compared without case."""
    return is_name_form(reference, converted, allowed_name)


def load(path):
    with open(path, "rb") as f:
        binary = f.read(18) == b"AutoCAD Binary DXF"
    if binary:  # the recover loader reads text DXF only
        doc = ezdxf.readfile(path)
        return doc, doc.audit()
    try:
        doc, auditor = recover.readfile(path)
    except Exception as exc:  # recover fails on some forms its strict reader takes (a \U+ escape in lower-case hex)
        try:
            doc = ezdxf.readfile(path)
        except Exception:
            raise exc from None  # what recover said
        return doc, doc.audit()
    return doc, auditor


def mtext_sections(items):
    """An MTEXT's "ACAD" data without the sections that hold its columns and its defined height in the form R2007 to
    R2013 files keep them (ACAD_MTEXT_COLUMN_INFO_BEGIN ... _END, ACAD_MTEXT_DEFINED_HEIGHT_BEGIN, 1070 46, the height,
    ..._END): the columns are compared as the text's columns (ezdxf reads them from either form), the height as its
    defined height. Answers the rest and the height (None when the data holds none)."""
    rest, height, end = [], None, None
    for i, (code, value) in enumerate(items):
        if end is not None:
            if code == 1000 and value == end:
                end = None
            elif code == 1040 and end == "ACAD_MTEXT_DEFINED_HEIGHT_END" and i > 0 and items[i - 1] == (1070, 46):
                height = value
            continue
        if code == 1000 and value in ("ACAD_MTEXT_COLUMN_INFO_BEGIN", "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"):
            end = value.replace("_BEGIN", "_END")
            continue
        rest.append((code, value))
    return rest, height


def spaces(doc):
    """(name, entity container) for model space, each paper layout and each named block."""
    out = [("*MODEL_SPACE", doc.modelspace())]
    for layout in doc.layouts:
        if layout.name != "Model":
            out.append(("LAYOUT:" + layout.name.upper(), layout))
    for block in doc.blocks:
        name = block.name
        if name.startswith("*"):
            continue  # layout blocks and anonymous (generated) blocks: their contents are generated
        out.append(("BLOCK:" + name.upper(), block))
    return out


def extent_scale(doc):
    lo = [math.inf] * 3
    hi = [-math.inf] * 3
    for e in doc.modelspace():
        for p in points_of(e):
            for i in range(3):
                lo[i] = min(lo[i], p[i])
                hi[i] = max(hi[i], p[i])
    size = max((hi[i] - lo[i] for i in range(3) if hi[i] >= lo[i]), default=1.0)
    return size if size > 0 and math.isfinite(size) else 1.0


def points_of(e):
    t = e.dxftype()
    d = e.dxf
    try:
        if t == "LINE":
            return [tuple(d.start), tuple(d.end)]
        if t in ("CIRCLE", "ARC"):
            return [tuple(d.center)]
        if t == "POINT":
            return [tuple(d.location)]
        if t in ("TEXT", "MTEXT", "INSERT", "ATTDEF", "SHAPE", "TOLERANCE"):
            return [tuple(d.insert)]
        if t == "ELLIPSE":
            return [tuple(d.center)]
        if t in ("SOLID", "TRACE", "3DFACE"):
            return [tuple(d.get(k)) for k in ("vtx0", "vtx1", "vtx2", "vtx3") if d.hasattr(k)]
        if t == "LWPOLYLINE":
            return [(p[0], p[1], 0.0) for p in e.get_points("xy")]
        if t == "POLYLINE":
            return [tuple(v.dxf.location) for v in e.vertices]
        if t in ("SPLINE", "HELIX"):
            return [tuple(p) for p in e.control_points] or [tuple(p) for p in e.fit_points]
    except Exception:
        return []
    return []


def block_key(doc, name):
    """What names an inserted block in a signature: a named block by its name; an anonymous block ("*X15", "*T3",
    ...), whose number each writer gives anew, by its content: the kind counts of its entities."""
    if not name.startswith("*"):
        return name.upper()
    block = doc.blocks.get(name) if doc is not None else None
    if block is None:
        return ("*", name[:2].upper())
    return ("*", name[:2].upper(), tuple(sorted(Counter(e.dxftype() for e in block).items())))


def table_reference(e):
    """(block name, insertion point) of an ACAD_TABLE: its block reference part."""
    try:
        tags = {t.code: t.value for t in e.xtags.get_subclass("AcDbBlockReference")}
        return tags.get(2), tuple(tags.get(10, (0.0, 0.0, 0.0)))
    except Exception:
        return None, None


def distance_to_polyline(p, vertices):
    best = math.inf
    for a, b in zip(vertices, vertices[1:]):
        d = [b[i] - a[i] for i in range(3)]
        length2 = sum(c * c for c in d)
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, sum((p[i] - a[i]) * d[i] for i in range(3)) / length2))
        best = min(best, math.dist(p, [a[i] + t * d[i] for i in range(3)]))
    return best


def spline_passes_fit_points(e, unit):
    """Whether the curve a spline draws (its control points, knots and weights) passes every fit point it stores
    within the rounding unit."""
    try:
        if not e.control_points:
            return False
        curve = [tuple(v) for v in e.construction_tool().flattening(unit / 4)]
        return all(distance_to_polyline(tuple(q), curve) <= unit for q in e.fit_points)
    except Exception:
        return False


def signature(e, unit, as_written=False):
    """The rounded geometry of an entity, or its kind alone when the kind has no geometry rule; a kind read as an
    insert by design is taken as that insert unless as_written."""
    t = e.dxftype()

    def r(v):
        return round(v / unit) if math.isfinite(v) else 0

    if t == "ACAD_TABLE" and BY_DESIGN.get(t, ("",))[0] == "insert" and not as_written:
        name, point = table_reference(e)
        if name is None:
            return (t,)
        return ("INSERT", tuple(r(c) for c in point), block_key(e.doc, name))
    pts = points_of(e)
    if t == "SPLINE" and len(e.fit_points):
        # A spline made from fit points is the curve through them (within its fit tolerance): its control points are
        # derived, and two writers derive them differently. Its geometry is its fit points, and whether the curve it
        # draws passes them.
        pts = [tuple(p) for p in e.fit_points]
    sig = [t] + [tuple(r(c) for c in p) for p in pts]
    d = e.dxf
    try:
        if t in ("CIRCLE", "ARC"):
            sig.append(r(d.radius))
        if t == "ARC":
            sig += [round(d.start_angle % 360, 1), round(d.end_angle % 360, 1)]
        if t in ("TEXT", "ATTDEF"):
            sig.append(d.text)
        if t == "MTEXT":
            sig.append(e.text)
        if t == "INSERT":
            sig.append(block_key(e.doc, d.name))
        if t == "SPLINE" and len(e.fit_points):
            sig.append(spline_passes_fit_points(e, unit))
    except Exception:
        pass
    return tuple(sig)


def outline(e, unit):
    """Vertex runs that trace what an entity draws, within a quarter of the rounding unit (curves flattened); a run of
    one vertex is a point (texts and inserts by their insertion point)."""
    t = e.dxftype()
    try:
        if t in ("CIRCLE", "ARC", "ELLIPSE", "SPLINE", "HELIX"):
            return [[tuple(v) for v in e.flattening(unit / 4)]]
        if t == "LWPOLYLINE":
            if any(e.get_points("b")):  # its arcs, in the world
                from ezdxf import path
                return [[tuple(v) for v in path.make_path(e).flattening(unit / 4)]]
            pts = [(p[0], p[1], 0.0) for p in e.get_points("xy")]
            return [pts + pts[:1] if e.closed else pts]
        if t == "POLYLINE":
            pts = [tuple(v.dxf.location) for v in e.vertices]
            return [pts + pts[:1] if e.is_closed else pts]
        if t in ("SOLID", "TRACE", "3DFACE"):
            pts = points_of(e)
            return [pts + pts[:1]]
        if t == "LINE":
            return [points_of(e)]
    except Exception:
        return []
    return [[p] for p in points_of(e)]


class Coverage:
    """The outlines of a drawing's entities in a grid of cells, to find whether a point lies within the rounding unit
    of any of them."""

    def __init__(self, entities, unit):
        self.unit = unit
        self.size = 2 * unit  # a point within the unit of a segment is in a cell next to one of its samples
        self.segments = []
        self.cells = {}
        for e in entities:
            for run in outline(e, unit):
                run = [p for p in run if all(math.isfinite(c) for c in p)]
                for a, b in zip(run, run[1:] or run):
                    self._add(a, b)

    def _cell(self, p):
        return tuple(math.floor(c / self.size) for c in p)

    def _add(self, a, b):
        index = len(self.segments)
        self.segments.append((a, b))
        steps = min(int(math.dist(a, b) / self.unit) + 1, 100000)
        cells = set()
        for k in range(steps + 1):
            x, y, z = self._cell([a[i] + (b[i] - a[i]) * k / steps for i in range(3)])
            cells.update((x + i, y + j, z + l) for i in (-1, 0, 1) for j in (-1, 0, 1) for l in (-1, 0, 1))
        for cell in cells:
            self.cells.setdefault(cell, []).append(index)

    def covers(self, p):
        if not all(math.isfinite(c) for c in p):
            return False
        return any(distance_to_polyline(p, self.segments[i]) <= self.unit for i in self.cells.get(self._cell(p), ()))


def insert_covered(e, unit, coverage):
    """Whether every point of the outlines of an insert's block content, placed as the insert places it, lies within
    the rounding unit of an outline of the converted drawing."""
    try:
        points = [p for v in e.virtual_entities() for run in outline(v, unit) for p in run]
    except Exception:
        return False
    return bool(points) and all(coverage.covers(p) for p in points)


# --- Proxy graphics the comparison decodes itself ------------------------------------------------------------------
# python3-ezdxf refuses or misplaces some records of the proxy graphics a drawing program writes (EZDXF_MISREAD_RECORDS
# below). For graphics that hold them the comparison reads the record stream itself, from the format: a 32-bit total size and record count, then records of a 32-bit size (these 8 bytes
# included) and a 32-bit type. It yields the points each record draws (what the outline of its entity would hold);
# attribute records draw nothing, unknown types are passed over by their size.

class ProxyGraphicsError(Exception):
    pass


# Records python3-ezdxf refuses or misplaces: a lightweight polyline (33) stops its decoder; a circle or arc through
# three points (3, 5) it draws in the XY plane at elevation 0 (the arcs of 2004/Surface's SWEPTSURFACE lie at Z 175,
# those of its REVOLVEDSURFACE in vertical planes, where ezdxf stops). Graphics that hold any of them are decoded here.
EZDXF_MISREAD_RECORDS = {3, 5, 33}


def proxy_record_types(data):
    """The record types of a proxy graphics stream (as far as its record sizes lead)."""
    types = set()
    if len(data) < 8:
        return types
    count = struct.unpack_from("<i", data, 4)[0]
    pos = 8
    for _ in range(max(0, count)):
        if pos + 8 > len(data):
            break
        size, kind = struct.unpack_from("<ii", data, pos)
        types.add(kind)
        if size < 8:
            break
        pos += size
    return types


class _BitReader:
    """The DWG bit codes a lightweight polyline record holds (bits most significant first, multi-byte values
    little-endian)."""

    def __init__(self, data):
        self.data = data
        self.bit = 0

    def bits(self, n):
        if self.bit + n > 8 * len(self.data):
            raise ProxyGraphicsError("lightweight polyline runs past its byte count")
        value = 0
        for _ in range(n):
            value = (value << 1) | ((self.data[self.bit >> 3] >> (7 - (self.bit & 7))) & 1)
            self.bit += 1
        return value

    def raw(self, n):
        return bytes(self.bits(8) for _ in range(n))

    def BS(self):
        code = self.bits(2)
        if code == 0:
            return int.from_bytes(self.raw(2), "little", signed=True)
        return self.bits(8) if code == 1 else (0, 256)[code - 2]

    def BL(self):
        code = self.bits(2)
        if code == 3:
            raise ProxyGraphicsError("bit long with code 3")
        return int.from_bytes(self.raw(4), "little", signed=True) if code == 0 else (self.bits(8) if code == 1 else 0)

    def RD(self):
        return struct.unpack("<d", self.raw(8))[0]

    def BD(self):
        code = self.bits(2)
        if code == 3:
            raise ProxyGraphicsError("bit double with code 3")
        return self.RD() if code == 0 else (1.0, 0.0)[code - 1]

    def DD(self, default):
        code = self.bits(2)
        if code == 0:
            return default
        if code == 3:
            return self.RD()
        image = bytearray(struct.pack("<d", default))
        if code == 2:  # bytes 4 and 5 first, then bytes 0 to 3
            image[4:6] = self.raw(2)
        image[0:4] = self.raw(4)
        return struct.unpack("<d", bytes(image))[0]


def _lw_polyline_run(data, unit):
    """The path a lightweight polyline record's bit-coded polyline draws, in world coordinates before the transform
    (its plane from the elevation and normal; a segment with a bulge as its arc, flattened within a quarter of the
    unit)."""
    from ezdxf.math import OCS, bulge_to_arc
    b = _BitReader(data)
    flags = b.BS()
    if flags & 4:
        b.BD()  # constant width
    elevation = b.BD() if flags & 8 else 0.0
    if flags & 2:
        b.BD()  # thickness
    normal = (b.BD(), b.BD(), b.BD()) if flags & 1 else (0.0, 0.0, 1.0)
    count = b.BL()
    bulge_count = b.BL() if flags & 16 else 0
    id_count = b.BL() if flags & 1024 else 0
    width_count = b.BL() if flags & 32 else 0
    left = 8 * len(data) - b.bit
    if min(count, bulge_count, id_count, width_count) < 0 or count * 4 + bulge_count * 2 > left:
        raise ProxyGraphicsError("lightweight polyline counts beyond its bytes")
    points = []
    for i in range(count):
        if i == 0:
            points.append((b.RD(), b.RD()))
        else:
            points.append((b.DD(points[-1][0]), b.DD(points[-1][1])))
    bulges = [b.BD() for _ in range(bulge_count)]
    for _ in range(id_count):
        b.BL()
    for _ in range(width_count):
        b.BD(), b.BD()
    bulges = (bulges + [0.0] * count)[:count]
    closed = bool(flags & 512)
    run = points[:1]
    for i in range(count - 1 + (1 if closed and count > 1 else 0)):
        a, z = points[i], points[(i + 1) % count]
        if bulges[i] and a != z:
            center, start, end, radius = bulge_to_arc(a, z, bulges[i])
            sweep = (end - start) % (2 * math.pi)
            arc = _circle_points((center.x, center.y, 0.0), radius, (0.0, 0.0, 1.0),
                                 (math.cos(start), math.sin(start), 0.0), sweep, unit)
            run += [p[:2] for p in (arc if bulges[i] > 0 else arc[::-1])[1:]]
        else:
            run.append(z)
    ocs = OCS(normal)
    return [tuple(ocs.to_wcs((x, y, elevation))) for x, y in run]


def _circle_points(center, radius, normal, start, sweep, unit):
    """Points along an arc (start: unit vector from the centre to its first point; sweep in radians, counter-clockwise
    about the normal), no further apart than keeps the chord within a quarter of the unit of the curve."""
    n = _unit(normal)
    second = _unit(_cross(n, start))
    step = 2 * math.acos(max(-1.0, min(1.0, 1 - unit / 4 / radius))) if radius > unit / 4 else math.pi
    parts = max(1, min(100000, math.ceil(abs(sweep) / max(step, 1e-9))))
    out = []
    for i in range(parts + 1):
        a = sweep * i / parts
        out.append(tuple(center[k] + radius * (math.cos(a) * start[k] + math.sin(a) * second[k]) for k in range(3)))
    return out


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _sub(a, b):
    return tuple(a[i] - b[i] for i in range(3))


def _dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def _unit(v):
    length = math.sqrt(_dot(v, v))
    if not length > 0:
        raise ProxyGraphicsError("zero vector")
    return tuple(c / length for c in v)


def _arc_through(p1, p2, p3, full, unit):
    """The points of the circle (full) or arc from p1 through p2 to p3; three points on one line draw the straight
    path through them (the arc of an infinite radius)."""
    a, b = _sub(p2, p1), _sub(p3, p1)
    normal = _cross(a, b)
    n2 = _dot(normal, normal)
    if not n2 > 1e-30 * max(_dot(a, a), _dot(b, b), 1e-300) ** 2:
        return [p1, p2, p3]
    w = _sub(tuple(c * _dot(a, a) for c in b), tuple(c * _dot(b, b) for c in a))
    center = tuple(p1[i] + c / (2 * n2) for i, c in enumerate(_cross(w, normal)))
    radius = math.dist(center, p1)
    start = _unit(_sub(p1, center))
    sweep = 2 * math.pi
    if not full:
        second = _cross(_unit(normal), start)
        to3 = _sub(p3, center)
        sweep = math.atan2(_dot(to3, second), _dot(to3, start))
        if sweep <= 0:
            sweep += 2 * math.pi
    return _circle_points(center, radius, normal, start, sweep, unit)


def decode_proxy_graphics(data, unit):
    """The point runs a proxy graphics stream draws, one per record that draws (a text by its insertion point, a
    shell or mesh by its vertices, arcs and circles flattened within a quarter of the unit)."""
    def need(pos, n):
        if pos + n > len(data):
            raise ProxyGraphicsError("record runs past the graphics")

    need(0, 8)
    _, count = struct.unpack_from("<ii", data, 0)
    pos = 8
    stack = []  # transforms: (3 x 3 rows, origin), the product with those pushed before
    runs = []

    def place(p):
        if not stack:
            return tuple(p)
        rows, origin = stack[-1]
        return tuple(_dot(rows[i], p) + origin[i] for i in range(3))

    def scale():  # the longest axis of the transform: how much it may stretch a length
        if not stack:
            return 1.0
        rows = stack[-1][0]
        return max(math.sqrt(sum(rows[i][j] ** 2 for i in range(3))) for j in range(3)) or 1.0

    def doubles(at, n):
        need(at, 8 * n)
        return struct.unpack_from("<%dd" % n, data, at)

    def points(at, n):
        v = doubles(at, 3 * n)
        return [place(tuple(v[3 * i:3 * i + 3])) for i in range(n)]

    def integer(at):
        need(at, 4)
        return struct.unpack_from("<i", data, at)[0]

    for _ in range(max(0, count)):
        need(pos, 8)
        size, kind = struct.unpack_from("<ii", data, pos)
        if size < 8:
            raise ProxyGraphicsError("record size below 8")
        need(pos, size)
        at = pos + 8
        if kind in (2, 4):  # circle; arc: centre, radius, normal (arc: start direction, sweep)
            center = doubles(at, 3)
            radius, = doubles(at + 24, 1)
            normal = doubles(at + 32, 3)
            if kind == 4:
                start, sweep = _unit(doubles(at + 56, 3)), doubles(at + 80, 1)[0]
            else:
                sweep = 2 * math.pi
                use_x = normal[0] > 1.000001 or abs(abs(normal[1]) - 1) <= 1e-9
                start = _unit(_cross(normal, (1.0, 0.0, 0.0) if use_x else (0.0, 1.0, 0.0)))
            local = _circle_points(center, radius, normal, start, sweep, unit / scale())
            runs.append([place(p) for p in local])
        elif kind in (3, 5):  # circle or arc through three points
            local = _arc_through(*[doubles(at + 24 * i, 3) for i in range(3)], kind == 3, unit / scale())
            runs.append([place(p) for p in local])
        elif kind in (6, 7, 32):  # polyline, polygon, polyline with normal: count, points
            n = integer(at)
            if n < 0 or 24 * n > size - 12:
                raise ProxyGraphicsError("point count beyond its record")
            run = points(at + 4, n)
            runs.append(run + run[:1] if kind == 7 else run)
        elif kind == 8:  # mesh: rows, columns, the points
            rows, columns = integer(at), integer(at + 4)
            if rows < 0 or columns < 0 or 24 * rows * columns > size - 16:
                raise ProxyGraphicsError("mesh size beyond its record")
            runs.append(points(at + 8, rows * columns))
        elif kind == 9:  # shell: vertex count, the vertices (the face list draws between them)
            n = integer(at)
            if n < 0 or 24 * n > size - 12:
                raise ProxyGraphicsError("vertex count beyond its record")
            runs.append(points(at + 4, n))
        elif kind in (11, 36, 38):  # texts: drawn at their position
            runs.append(points(at, 1))
        elif kind == 29:  # push a transform: rows of the X, Y, Z axis components and the origin
            v = doubles(at, 12)
            rows = [v[4 * i:4 * i + 3] for i in range(3)]
            origin = (v[3], v[7], v[11])
            if stack:  # the new transform applies first, then the one below it
                top_rows, top_origin = stack[-1]
                rows = [tuple(sum(top_rows[i][k] * rows[k][j] for k in range(3)) for j in range(3)) for i in range(3)]
                origin = tuple(_dot(top_rows[i], origin) + top_origin[i] for i in range(3))
            stack.append((rows, origin))
        elif kind == 31:
            if stack:
                stack.pop()
        elif kind == 33:  # lightweight polyline: byte count, then the polyline bit-coded as the DWG entity holds it
            length = integer(at)
            if length < 0 or length > size - 12:
                raise ProxyGraphicsError("polyline byte count beyond its record")
            run = _lw_polyline_run(data[at + 4:at + 4 + length], unit / scale())
            runs.append([place(p) for p in run])
        pos += size
    return runs


def graphics_points(e, unit):
    """The points an entity's stored proxy graphics draw (the outlines of their entities): decoded by python3-ezdxf,
    or by decode_proxy_graphics when the graphics hold records ezdxf refuses or misplaces; None when there are no
    graphics or they cannot be decoded."""
    from ezdxf.proxygraphic import ProxyGraphic
    data = getattr(e, "proxy_graphic", None)
    if not data:
        return None
    if proxy_record_types(bytes(data)) & EZDXF_MISREAD_RECORDS:
        try:
            return [p for points in decode_proxy_graphics(bytes(data), unit) for p in points]
        except Exception:
            return None
    try:
        entities = list(ProxyGraphic(data, e.doc).virtual_entities())
    except Exception:
        return None
    return [p for v in entities for run in outline(v, unit) for p in run]


def graphics_empty(e, unit):
    """Whether an entity stores proxy graphics that draw nothing at all."""
    return graphics_points(e, unit) == []


def graphics_covered(e, unit, coverage):
    """Whether every entity of an entity's stored proxy graphics (decoded from the reference) is drawn by the converted
    drawing: each point of its outline lies within the rounding unit of an outline there. False when it stores no
    graphics, or graphics that cannot be decoded or draw nothing."""
    points = graphics_points(e, unit)
    return bool(points) and all(coverage.covers(p) for p in points)


def summary(doc):
    out = {
        "version": doc.dxfversion,
        "layers": sorted(l.dxf.name.upper() for l in doc.layers),
        "blocks": sorted(b.name.upper() for b in doc.blocks if not b.name.startswith("*")),
        "counts": {},
    }
    for name, container in spaces(doc):
        c = Counter(e.dxftype() for e in container if e.dxftype() not in NOT_GRAPHICAL)
        if c:
            out["counts"][name] = dict(sorted(c.items()))
    return out


def name_in_file(doc, path):
    """A test whether a name is a value of its own in the file at path (a whole line of a text file, a whole string
    of a binary file): names that fail it were made by ezdxf on loading."""
    with open(path, "rb") as f:
        data = f.read()
    binary = data.startswith(b"AutoCAD Binary DXF")
    upper = data.upper()
    encodings = [e for e in (doc.encoding, "utf-8", "cp1252") if e]

    def in_file(name):
        for encoding in encodings:
            try:
                raw = name.encode(encoding)
            except (UnicodeEncodeError, LookupError):
                continue
            for text, value in ((data, raw), (upper, raw.upper())):
                if binary and value + b"\0" in text:
                    return True
                if not binary and re.search(rb"(^|[\r\n])[ \t]*" + re.escape(value) + rb"[ \t]*(\r|\n|$)", text):
                    return True
        return False

    return in_file


def names(doc, path):
    """The table names ezdxf finds; names the file does not hold anywhere (ezdxf makes some on loading, such as the
    layer "Defpoints" and, for R13 and R14 files, the arrow blocks) are listed apart, under KIND_added."""
    in_file = name_in_file(doc, path)
    found = {
        "layers": [l.dxf.name for l in doc.layers],
        "linetypes": [l.dxf.name for l in doc.linetypes],
        "styles": [s.dxf.name for s in doc.styles],
        "blocks": [b.name for b in doc.blocks],
    }
    out = {}
    for kind, values in found.items():
        out[kind] = [v for v in values if in_file(v)]
        out[kind + "_added"] = [v for v in values if not in_file(v)]
    with open(path, "rb") as f:
        out["has_block_records"] = b"BLOCK_RECORD" in f.read()
    return out


def file_spaces(doc, path):
    """The spaces of the drawing the file at path holds: the named blocks ezdxf made on loading are left out (for an
    R13 or R14 file it makes the arrow blocks its dimension styles name, with their entities)."""
    in_file = name_in_file(doc, path)
    return [(name, container) for name, container in spaces(doc)
            if not name.startswith("BLOCK:") or in_file(container.name)]


def release_names(entry):
    """The names (upper-cased) the round-trip record of a table entry (ACAD_XREC_ROUNDTRIP of its extension dictionary,
    102 EXTNAMES, pairs of 1 the name an R13 or R14 file holds and 2 the name given) says an older file holds it by,
    where the name given is the entry's own."""
    try:
        if not entry.has_extension_dict:
            return set()
        record = entry.get_extension_dict().dictionary.get("ACAD_XREC_ROUNDTRIP")
    except Exception:  # a dictionary ezdxf could not resolve holds no names
        return set()
    if record is None or record.dxftype() != "XRECORD":
        return set()
    names, group, stored = set(), None, None
    own = unescaped(entry.dxf.name).upper()
    for tag in record.tags:
        if tag.code == 102:
            group, stored = tag.value, None
        elif group == "EXTNAMES" and tag.code == 1:
            stored = tag.value
        elif group == "EXTNAMES" and tag.code == 2 and stored is not None:
            if unescaped(tag.value).upper() == own:
                names.add(unescaped(stored).upper())
            stored = None
    return names


def compare(ref_doc, our_doc, ref_path, our_path):
    unit = extent_scale(ref_doc) * 1e-3
    ours_by_space = dict(file_spaces(our_doc, our_path))
    kinds = Counter()
    kept_count = Counter()
    kept_geometry = Counter()
    empty = Counter()  # references of the "graphics" kinds whose stored graphics are empty
    for name, container in file_spaces(ref_doc, ref_path):
        ref_entities = [e for e in container if e.dxftype() not in NOT_GRAPHICAL]
        other = ours_by_space.get(name)
        our_entities = [e for e in other if e.dxftype() not in NOT_GRAPHICAL] if other is not None else []
        ref_kinds = Counter(e.dxftype() for e in ref_entities)
        our_kinds = Counter(e.dxftype() for e in our_entities)
        our_sigs = Counter(signature(e, unit) for e in our_entities)
        coverage = None
        drawn = Counter()
        for k, n in ref_kinds.items():
            kinds[k] += n
            how = BY_DESIGN.get(k, ("",))[0]
            if how == "insert":
                kept_count[k] += n  # counted by its INSERT signature below
        for e in ref_entities:
            t = e.dxftype()
            how = BY_DESIGN.get(t, ("",))[0]
            if how in ("graphics", "insert"):
                # A converted drawing that kept the kind itself (a conversion of DXF) keeps it as such.
                own = signature(e, unit, as_written=True)
                if our_sigs[own] > 0:
                    our_sigs[own] -= 1
                    kept_count[t] += 1 if how == "graphics" else 0
                    kept_geometry[t] += 1
                    continue
            if how == "graphics":
                if graphics_empty(e, unit):
                    empty[t] += 1
                    continue
                if coverage is None:
                    coverage = Coverage(our_entities, unit)
                if graphics_covered(e, unit, coverage):
                    kept_count[t] += 1
                    kept_geometry[t] += 1
                continue
            s = signature(e, unit)
            if our_sigs[s] > 0:
                our_sigs[s] -= 1
                kept_geometry[t] += 1
            elif how == "in place" and e.dxf.name.startswith("*"):
                # An anonymous block holds generated content (a dimension's or a proxy's drawing, an exploded
                # entity), which a reader may also bring in as loose entities: the insert is kept when the converted
                # space draws all of its content in place.
                if coverage is None:
                    coverage = Coverage(our_entities, unit)
                if insert_covered(e, unit, coverage):
                    drawn[t] += 1
                    kept_geometry[t] += 1
        for k, n in ref_kinds.items():
            if BY_DESIGN.get(k, ("",))[0] not in ("insert", "graphics"):
                kept_count[k] += min(n, our_kinds.get(k, 0) + drawn[k])
    counted = {k: n - empty[k] for k, n in kinds.items() if BY_DESIGN.get(k, ("",))[0] != "dropped"}
    total = sum(counted.values())
    kept = sum(min(kept_count[k], kept_geometry[k]) for k in counted)
    # Names compared as they read: a \U+XXXX escape (one program writes the umlauts of its names so) as its character.
    ref_layers = {unescaped(l.dxf.name).upper() for l in ref_doc.layers}
    our_layers = {unescaped(l.dxf.name).upper() for l in our_doc.layers}
    # An R13 or R14 file holds a name of a later release in its release's form ("TAVOLO_3"), and the later release
    # keeps the name it gave ("TAVOLO 3") in the layer's round-trip record: against such a reference, our layer is also
    # the name its own record says an R13 or R14 file holds it by.
    # (ezdxf gives such a file the version it upgrades it to; the version read is loaded_dxfversion.)
    if getattr(ref_doc, "loaded_dxfversion", None) in ("AC1012", "AC1014"):
        our_layers |= {stored for l in our_doc.layers for stored in release_names(l)}
    # (Blocks of R12's names of the spaces, $MODEL_SPACE and $PAPER_SPACE, are the spaces to our readers at every
    # version: a file of R13 or later that holds one beside its spaces has it taken as its space.)
    ref_blocks = {unescaped(name[len("BLOCK:"):]).upper() for name, _ in file_spaces(ref_doc, ref_path)
                  if name.startswith("BLOCK:") and name not in ("BLOCK:$MODEL_SPACE", "BLOCK:$PAPER_SPACE")}
    our_blocks = {unescaped(b.name).upper() for b in our_doc.blocks if not b.name.startswith("*")}
    # A block written under its name with "_" for the characters no name holds is there.
    name_form = r12_name if our_doc.dxfversion <= "AC1009" else allowed_name
    missing = sorted(name for name in ref_blocks if name not in our_blocks and name_form(name).upper() not in our_blocks)
    return {
        "entities": total,
        "kept": kept,
        "recall": (kept / total) if total else 1.0,
        "per_kind": {k: {"reference": kinds[k], "count_kept": kept_count[k], "geometry_kept": kept_geometry[k],
                         "empty_graphics": empty[k], "by_design": BY_DESIGN.get(k)} for k in sorted(kinds)},
        "layers_missing": sorted(ref_layers - our_layers),
        "blocks_missing": missing,
    }


def entity_handles(doc):
    """(handle, kind) of every entity in every block record, layout blocks included, with the sub-entities."""
    out = []

    def add(e):
        if e is not None and e.dxf.hasattr("handle"):
            out.append((e.dxf.handle.upper(), e.dxftype()))

    for block in doc.blocks:
        add(block.block)
        for e in block:
            add(e)
            if e.dxftype() == "POLYLINE":
                for v in e.vertices:
                    add(v)
                add(e.seqend)
            elif e.dxftype() == "INSERT" and e.attribs:
                for a in e.attribs:
                    add(a)
                add(e.seqend)
        add(block.endblk)
    return out


TABLE_HEADER_VARIABLES = ("$CLAYER", "$LTSCALE", "$TEXTSIZE", "$INSUNITS", "$MEASUREMENT", "$EXTMIN", "$EXTMAX")


def table_lines(doc, path):
    """The lines of the tables subcommand."""
    with open(path, "rb") as f:
        data = f.read().upper()
    values = set()
    for line in data.splitlines():
        values.add(line.strip())

    def mark(name):
        for encoding in (doc.encoding, "cp1252", "utf-8"):
            try:
                if name.upper().encode(encoding) in values:
                    return ""
            except (UnicodeEncodeError, LookupError, TypeError):
                continue
        return "\tadded"

    out = []
    for layer in doc.layers:
        d = layer.dxf
        out.append("layer\t%s\t%d\t%s\t%d\t%d\t%d%s" % (d.name, abs(d.get("color", 7)), d.get("linetype", ""),
                                                       0 if d.get("color", 7) < 0 else 1,
                                                       1 if d.get("flags", 0) & 1 else 0,
                                                       1 if d.get("flags", 0) & 4 else 0, mark(d.name)))
    for style in doc.styles:
        out.append("style\t%s\t%d%s" % (style.dxf.name, style.dxf.get("flags", 0) & 5, mark(style.dxf.name)))
    for kind, table in (("linetype", doc.linetypes), ("dimstyle", doc.dimstyles)):
        for entry in table:
            out.append("%s\t%s%s" % (kind, entry.dxf.name, mark(entry.dxf.name)))
    for block in doc.blocks:
        name = block.name
        record = block.block_record
        try:  # a writer that renames a block keeps its own name beside it
            true_name = [v for c, v in record.get_xdata("ACDBDYNAMICBLOCKTRUENAME2") if c == 1000]
        except Exception:
            true_name = []
        if true_name:
            name = true_name[0]
        out.append("block\t%s\t%s%s" % (name, record.dxf.get("handle", "0"), mark(block.name)))
    for name in TABLE_HEADER_VARIABLES:
        if name not in doc.header:
            continue
        value = doc.header[name]
        if isinstance(value, (tuple, list)) or hasattr(value, "x"):
            text = " ".join(repr(float(c)) for c in tuple(value))
        elif isinstance(value, float):
            text = repr(value)
        else:
            text = str(value)
        out.append("header\t%s\t%s" % (name, text))
    return out


def counted_fixes(path, auditor):
    """The repairs of an audit that count against a file: every one but python3-ezdxf's own. In a file without a
    BLOCK_RECORD table (R12 and older) it builds the block records and the SEQEND records of the polylines in blocks
    itself, and its audit then deletes those SEQENDs as ownerless (it does so on the authoring program's own R12
    files too); that one is not counted."""
    with open(path, "rb") as f:
        has_block_records = b"BLOCK_RECORD" in f.read()
    return [fix for fix in auditor.fixes if has_block_records or not fix.message.startswith("Deleted SEQEND(")]


def audit(path):
    """A file we wrote, as a strict reader takes it: ezdxf.readfile (no repair) must read it, and its audit must
    report no error and make none of the counted repairs. Recover only explains a file the strict reader refuses."""
    return strict_audit(path)[0]


# The groups a POLYLINE or VERTEX record of each kind holds of its own (besides the common entity groups), and the
# subclass markers it carries from R13: a reader takes the record's kind from its marker and refuses a group that
# kind does not hold (LibreDWG: "Invalid DXF code 42 for VERTEX_3D").
POLYLINE_KINDS = {  # kind: (marker, own groups)
    "2d": ("AcDb2dPolyline", {10, 39, 40, 41, 66, 70, 75, 210}),
    "3d": ("AcDb3dPolyline", {10, 66, 70, 75}),
    "mesh": ("AcDbPolygonMesh", {10, 66, 70, 71, 72, 73, 74, 75}),
    "polyface": ("AcDbPolyFaceMesh", {10, 66, 70, 71, 72}),
}
VERTEX_KINDS = {  # kind of the polyline (or "face", a polyface mesh's face record): (markers, own groups)
    "2d": (["AcDbEntity", "AcDbVertex", "AcDb2dVertex"], {10, 40, 41, 42, 50, 70, 91}),
    "3d": (["AcDbEntity", "AcDbVertex", "AcDb3dPolylineVertex"], {10, 70}),
    "mesh": (["AcDbEntity", "AcDbVertex", "AcDbPolygonMeshVertex"], {10, 70}),
    "polyface": (["AcDbEntity", "AcDbVertex", "AcDbPolyFaceMeshVertex"], {10, 70}),
    "face": (["AcDbEntity", "AcDbFaceRecord"], {10, 70, 71, 72, 73, 74}),
}


def dxf_records(path):
    """The records of a DXF file as (name, [(code, value), ...]), values as text: of an ASCII file Latin-1 for the
    bytes; of a binary file as ezdxf's binary tag loader decodes them, numbers as written by str, binary data in
    upper-case hexadecimal."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"AutoCAD Binary DXF"):
        from ezdxf.lldxf.tagger import binary_tags_loader
        try:
            pairs = [(tag.code, tag.value if isinstance(tag.value, str) else
                      tag.value.hex().upper() if isinstance(tag.value, (bytes, bytearray)) else str(tag.value))
                     for tag in binary_tags_loader(data)]
        except Exception:  # a damaged file: its records up to the damage are not worth a guess
            return
    else:
        lines = data.split(b"\n")
        pairs = ((lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2))
    record = None
    for code, value in pairs:
        if isinstance(code, bytes):
            try:
                code = int(code)
            except ValueError:
                return
            value = value.rstrip(b"\r").decode("latin-1")
        if code == 0:
            if record is not None:
                yield record
            record = (value, [])
        elif record is not None:
            record[1].append((code, value))
    if record is not None:
        yield record


def without_app_groups(groups):
    """A record's groups without its application-defined groups (102 {NAME ... 102 }), whose values are another
    application's, not the record's."""
    out, inside = [], False
    for code, value in groups:
        if code == 102:
            inside = value.strip().startswith("{")
            continue
        if not inside:
            out.append((code, value))
    return out


def own_groups(groups):
    """The codes of a record's own data: 10 to 99 but the other coordinates and the common entity groups, and 210;
    nothing of its extended data or its application-defined groups."""
    codes = set()
    for code, _ in without_app_groups(groups):
        if code == 1001:
            break
        if (10 <= code < 100 and not 20 <= code <= 37 and code not in (48, 60, 62, 67)) or code == 210:
            codes.add(code)
    return codes


def polyline_faults(path):
    """What a file we wrote gives a polyline that its kind does not hold: a POLYLINE or VERTEX record with another
    kind's subclass markers (from R13) or a group of its own data that its kind does not have (at every version),
    and an LWPOLYLINE with widths (40, 41) on some vertices but not on all. One line per fault."""
    faults = []
    kind = None
    for name, groups in dxf_records(path):
        groups = without_app_groups(groups)
        where = f"{name} {next((v for c, v in groups if c == 5), '?')}"
        markers = [v for c, v in groups if c == 100]
        if name == "POLYLINE":
            flags = next((int(v) for c, v in groups if c == 70), 0)
            kind = ("polyface" if flags & 64 else "mesh" if flags & 16 else "3d" if flags & 8 else "2d")
            marker, allowed = POLYLINE_KINDS[kind]
            if markers and markers != ["AcDbEntity", marker]:
                faults.append(f"{where}: a {kind} polyline with the markers {markers}")
            extra = own_groups(groups) - allowed
            if extra:
                faults.append(f"{where}: a {kind} polyline with the groups {sorted(extra)}")
        elif name == "VERTEX" and kind is not None:
            flags = next((int(v) for c, v in groups if c == 70), 0)
            vertex = "face" if kind == "polyface" and not flags & 64 else kind
            expected, allowed = VERTEX_KINDS[vertex]
            if markers and markers != expected:
                faults.append(f"{where}: a vertex of a {kind} polyline with the markers {markers}")
            extra = own_groups(groups) - allowed
            if extra:
                faults.append(f"{where}: a {vertex} vertex with the groups {sorted(extra)}")
        else:
            kind = None
            if name == "LWPOLYLINE":
                counts = Counter(c for c, _ in groups if c in (10, 40, 41))
                for code in (40, 41):
                    if counts[code] not in (0, counts[10]):
                        faults.append(f"{where}: {counts[code]} widths {code} for {counts[10]} vertices")
    return faults


def strict_audit(path):
    """audit's answer (0 or 1) and the drawing the strict reader read (None when it refused the file). The file's
    polylines must also carry only what their kinds hold (polyline_faults)."""
    messages, doc = strict_check(path)
    for message in messages:
        print(f"{path}: {message}")
    return (1 if messages else 0), doc


# What ezdxf's strict reader says of a layer or line type name that holds a \U+XXXX escape (it takes the name as given,
# where a file before R2007 escapes the characters outside its code page so): on a SEQEND's layer, or a LEADER's line
# type, it refuses the file, the one refusal recover answers for; on any other entity its audit calls a layer name
# invalid, the one error of the audit that recover answers for.
ESCAPED_NAME_REFUSED = re.compile(r'^Invalid value .*\\U\+[0-9A-Fa-f]{4}.* for attribute "(layer|linetype)" in entity ')
ESCAPED_LAYER_AUDIT = re.compile(r'^Invalid layer name ".*\\U\+[0-9A-Fa-f]{4}.*" in ')


def escaped_names_undefined(path):
    """The layer and line type names with \\U+XXXX escapes that entities of the file name (groups 8 and 6, as written)
    but its LAYER or LTYPE table does not define, as written."""
    tables = {"LAYER": 8, "LTYPE": 6}
    defined, named = set(), set()
    for name, groups in dxf_records(path):
        if name in tables:
            defined.update((tables[name], v) for c, v in groups if c == 2)
        else:
            named.update((c, v) for c, v in groups if c in (6, 8) and "\\U+" in v)
    return [f"{'layer' if c == 8 else 'line type'} {v}" for c, v in sorted(named - defined)]


def strict_check(path):
    """What a strict reader finds wrong with a file we wrote (at most 20 lines of each kind: polyline faults, the
    strict read's refusal with recover's explanation, the audit's errors and counted repairs) and the drawing it read
    (None when it refused the file). A file whose only refusal is a \\U+XXXX escape in the layer or line type name of
    an entity, or whose audit finds nothing but such escapes in the layer names of entities (a form the format defines,
    which ezdxf's strict reader takes as written), is read by recover instead, which decodes them, and audited; every
    escaped layer and line type name its entities give must name an entry of its table as written."""
    messages = [f"polyline: {fault}" for fault in polyline_faults(path)[:20]]
    try:
        doc = ezdxf.readfile(path)
    except Exception as exc:
        escaped = ESCAPED_NAME_REFUSED.match(str(exc))
        try:
            doc, auditor = recover.readfile(path)
        except Exception as exc2:  # recover raises on files it cannot structure at all
            return messages + [f"ezdxf.readfile refused it: {exc}", f"recover failed too: {exc2}"], None
        if not escaped:
            return (messages + [f"ezdxf.readfile refused it: {exc}"] +
                    [f"recover: {fix.message}" for fix in auditor.fixes[:20]]), None
        return messages + escaped_names_check(path, auditor), doc
    auditor = doc.audit()
    bad = auditor.errors + counted_fixes(path, auditor)
    if bad and all(ESCAPED_LAYER_AUDIT.match(err.message) for err in bad):
        try:
            doc, auditor = recover.readfile(path)
        except Exception as exc:
            return messages + [f"audit: {err.message}" for err in bad[:20]] + [f"recover failed: {exc}"], doc
        return messages + escaped_names_check(path, auditor), doc
    return messages + [f"audit: {err.message}" for err in bad[:20]], doc


def escaped_names_check(path, auditor):
    """What is wrong with a file recover read for its escaped layer and line type names (which it decodes): a name no
    entry of its table gives as written, and the errors and counted repairs of recover's audit."""
    undefined = escaped_names_undefined(path)
    bad = auditor.errors + counted_fixes(path, auditor)
    return ([f"an escaped name its table does not define: {name}" for name in undefined[:20]] +
            [f"audit: {err.message}" for err in bad[:20]])


def linked_columns(e):
    """The column records an MTEXT of a file before R2018 links to: each is an MTEXT record of its own in the file,
    which python3-ezdxf folds into the first column's entity."""
    try:
        return len(e.columns.linked_columns) if e.dxftype() == "MTEXT" and e.columns else 0
    except Exception:
        return 0


def manifest_counts(doc, count_linked_columns=False):
    """Per-kind counts of model space, of the paper layouts together, and of each named block (with
    count_linked_columns, the linked column records of MTEXT entities count as the MTEXT records they are)."""
    out = {}
    paper = Counter()
    for name, container in spaces(doc):
        c = Counter(e.dxftype() for e in container if e.dxftype() not in NOT_GRAPHICAL)
        if count_linked_columns:
            c["MTEXT"] += sum(linked_columns(e) for e in container)
            if c["MTEXT"] == 0:
                del c["MTEXT"]
        if name.startswith("LAYOUT:"):
            paper.update(c)
        elif name.startswith(READER_ADDED_BLOCK_PREFIX):
            continue
        elif c:
            out[name] = dict(sorted(c.items()))
    if paper:
        out["*PAPER"] = dict(sorted(paper.items()))
    return out


def check_manifests(folder):
    import glob
    import os
    pairs = [(f, f + ".manifest.json") for f in sorted(glob.glob(os.path.join(folder, "*.dxf")))
             if os.path.exists(f + ".manifest.json")]
    if not pairs:
        print(f"{folder}: no DXF file with a manifest")
        return 1
    failed = 0
    for path, manifest_path in pairs:
        if audit(path):
            failed += 1
            continue
        with open(manifest_path) as f:
            expected = json.load(f)
        doc = ezdxf.readfile(path)
        layers = sorted(n for n in (l.dxf.name.upper() for l in doc.layers)
                        if n not in READER_ADDED_LAYERS or n in expected["layers"])
        counts = manifest_counts(doc)
        problems = []
        if layers != sorted(expected["layers"]):
            problems.append(f"layers {layers} != {sorted(expected['layers'])}")
        if counts != expected["counts"]:
            problems.append(f"counts {counts} != {expected['counts']}")
        for p in problems:
            print(f"{path}: {p}")
        failed += 1 if problems else 0
    print(f"{len(pairs) - failed} passed, {failed} failed")
    return 1 if failed else 0


def kind_differences(ref_counts, our_counts, version, drawn_in_place=None):
    """The per-kind count differences of a converted file written for VERSION against its reference, per space
    (manifest_counts): a kind the conversion drops or changes by design (BY_DESIGN, for this version) is not compared;
    in a space whose reference holds such a kind the other kinds may grow (what it became), and must otherwise be
    equal. A kind read "as" another counts as that one. Of a kind kept "in place" fewer may be kept by as many as
    drawn_in_place(space, kind) answers (the references of the kind the converted space draws in place).
    Answers (compared cells, [(space, kind, reference count, our count)])."""
    def changed(kind):
        how = BY_DESIGN.get(kind, ("",))[0]
        if how in ("dropped", "graphics", "insert"):
            return True
        return how.startswith("before ") and version < how[len("before "):]

    compared = 0
    out = []
    # A block goes out under its R12 name up to R12, under its name with "_" for the characters no name holds later.
    name_form = r12_name if version <= "AC1009" else allowed_name
    ref_counts = {("BLOCK:" + name_form(space[len("BLOCK:"):]).upper() if space.startswith("BLOCK:") else space):
                  kinds for space, kinds in ref_counts.items()}
    if version < "AC1015":
        # R12 to R14 hold one paper space: the other paper layouts are written as blocks of their own
        # ($PAPER_SPACE2 ...), counted with the paper space here.
        our_counts = dict(our_counts)
        paper = Counter(our_counts.get("*PAPER", {}))
        for space in [s for s in our_counts if s.upper().startswith("BLOCK:$PAPER_SPACE")]:
            paper.update(our_counts.pop(space))
        if paper:
            our_counts["*PAPER"] = dict(paper)
    for space in sorted(set(ref_counts) | set(our_counts)):
        ref = Counter(ref_counts.get(space, {}))
        for kind, n in list(ref.items()):
            how = BY_DESIGN.get(kind, ("",))[0]
            if how.startswith("as "):
                ref[how[len("as "):]] += n
                del ref[kind]
        ours = our_counts.get(space, {})
        grows = any(changed(k) for k in ref)
        for kind in sorted(set(ref) | set(ours)):
            if changed(kind):
                continue
            r, o = ref.get(kind, 0), ours.get(kind, 0)
            compared += 1
            if o < r and drawn_in_place and BY_DESIGN.get(kind, ("",))[0] == "in place":
                o = min(r, o + drawn_in_place(space, kind))
            if o < r or (o > r and not grows):
                out.append((space, kind, r, ours.get(kind, 0)))
    return compared, out


# python3-ezdxf's repair of a record it does not read (a 3DLINE of an R12 file): "... 3DLINE(#23) from BLOCK 'NAME'.".
REMOVED_RECORD = re.compile(r"Removed invalid DXF entity (\w+)\(#\w*\) from BLOCK '(.*)'\.$")


# python3-ezdxf's repair of a DIMENSION that names no block (group 2), which files of a CAD program hold: our readers
# keep it and make its block.
REMOVED_BLOCKLESS = re.compile(r"Removed (DIMENSION)\(#(\w+)\) without valid geometry block\.$")


def owner_blocks(path):
    """The handle of every record of the file with the name of the block record its owner handle (330) names; a
    record without one: "*PAPER_SPACE" when it says it is in paper space (67 1), else "*MODEL_SPACE"."""
    records = list(dxf_records(path))
    names = {next((v.strip().upper() for c, v in g if c == 5), None): next((v for c, v in g if c == 2), "")
             for n, g in records if n == "BLOCK_RECORD"}
    out = {}
    for _, groups in records:
        handle = next((v.strip().upper() for c, v in groups if c == 5), None)
        owner = next((v.strip().upper() for c, v in groups if c == 330), None)
        paper = any(c == 67 and v.strip() == "1" for c, v in groups)
        if handle:
            out[handle] = names.get(owner, "*PAPER_SPACE" if paper else "*MODEL_SPACE")
    return out


def reference_counts(doc, auditor):
    """A reference's per-kind counts (manifest_counts, the linked MTEXT columns counted) with the records of a kind
    read "as" another (BY_DESIGN) and the DIMENSIONs without a block that python3-ezdxf removed on reading counted
    where they stood."""
    counts = manifest_counts(doc, count_linked_columns=True)
    owners = None
    for fix in auditor.fixes:
        match = REMOVED_RECORD.match(fix.message)
        blockless = REMOVED_BLOCKLESS.match(fix.message)
        if blockless and doc.filename:
            owners = owner_blocks(doc.filename) if owners is None else owners
            kind, block = blockless.group(1), owners.get(blockless.group(2).upper(), "*")
        elif match and BY_DESIGN.get(match.group(1), ("",))[0].startswith("as "):
            kind, block = match.group(1), match.group(2)
        else:
            continue
        block = block.upper()
        if block == "*MODEL_SPACE":
            space = "*MODEL_SPACE"
        elif block.startswith("*PAPER_SPACE"):
            space = "*PAPER"
        elif block.startswith("*"):
            continue  # an anonymous block's content is not counted
        else:
            space = "BLOCK:" + block
        kinds = counts.setdefault(space, {})
        kinds[kind] = kinds.get(kind, 0) + 1
    return counts


def manifest_space(doc, space):
    """The containers of a space of manifest_counts: model space, the paper layouts together ("*PAPER"), a block."""
    out = []
    for name, container in spaces(doc):
        if name == space or (space == "*PAPER" and name.startswith("LAYOUT:")):
            out.append(container)
    return out


def rough_box(e):
    """A box (low, high corners) that holds what an entity draws, cheaply: a polyline's by its vertices, grown by what
    its arcs can reach (an arc of bulge b over a chord c stays within max(|b|, 1) * c of it); others by ezdxf's fast
    box. None when there is nothing to bound."""
    from ezdxf import bbox
    t = e.dxftype()
    try:
        if t in ("LWPOLYLINE", "POLYLINE"):
            if t == "LWPOLYLINE":
                ocs = e.ocs()
                pts = [(tuple(ocs.to_wcs((x, y, e.dxf.elevation))), b) for x, y, b in e.get_points("xyb")]
            else:
                pts = [(tuple(v.dxf.location), v.dxf.get("bulge", 0.0)) for v in e.vertices]
                if e.get_mode() == "AcDb2dPolyline":
                    ocs = e.ocs()
                    pts = [(tuple(ocs.to_wcs(p)), b) for p, b in pts]
            if not pts:
                return None
            grow = 0.0
            for (a, b), (c, _) in zip(pts, pts[1:] + pts[:1]):
                if b:
                    grow = max(grow, max(abs(b), 1.0) * math.dist(a, c))
            return (tuple(min(p[i] for p, _ in pts) - grow for i in range(3)),
                    tuple(max(p[i] for p, _ in pts) + grow for i in range(3)))
        box = bbox.extents([e], fast=True)
        return (tuple(box.extmin), tuple(box.extmax)) if box.has_data else None
    except Exception:
        return None


def drawn_in_place_counter(ref_doc, our_doc):
    """drawn_in_place of kind_differences for a reference and a converted drawing: the anonymous-block inserts of a
    space of the reference that the same space of the converted drawing draws in place (compare's rule, over the
    entities of the converted space whose box meets the insert's)."""
    unit = extent_scale(ref_doc) * 1e-3

    def count(space, kind):
        ours = []
        for c in manifest_space(our_doc, space):
            for e in c:
                box = rough_box(e) if e.dxftype() not in NOT_GRAPHICAL else None
                if box:
                    ours.append((e, box))
        kept = 0
        for c in manifest_space(ref_doc, space):
            for e in c:
                if e.dxftype() != kind or not e.dxf.name.startswith("*"):
                    continue
                try:
                    boxes = [b for b in map(rough_box, e.virtual_entities()) if b]
                except Exception:
                    continue
                if not boxes:
                    continue
                lo = [min(b[0][i] for b in boxes) - unit for i in range(3)]
                hi = [max(b[1][i] for b in boxes) + unit for i in range(3)]
                near = [o for o, b in ours if all(b[0][i] <= hi[i] and b[1][i] >= lo[i] for i in range(3))]
                kept += insert_covered(e, unit, Coverage(near, unit))
        return kept

    return count


def counts_lines(doc):
    s = summary(doc)
    lines = [f"layer\t{n}" for n in s["layers"]] + [f"block\t{n}" for n in s["blocks"]]
    for space, kinds in s["counts"].items():
        lines += [f"count\t{space}\t{k}\t{n}" for k, n in kinds.items()]
    return lines


# The views of one file the subcommands summary, counts, tables and handles print (without the last newline).
VIEWS = {
    "summary": lambda doc, path: json.dumps(summary(doc), indent=1),
    "counts": lambda doc, path: "\n".join(counts_lines(doc)),
    "tables": lambda doc, path: "\n".join(table_lines(doc, path)),
    "handles": lambda doc, path: "\n".join(f"{h} {k}" for h, k in entity_handles(doc)),
}


def dwg_kinds(doc):
    """The entities of model space and the paper layouts, with the attributes of their inserts, per kind as a DWG
    reader names the kinds of a DWG's objects (libredwg's type names): a POLYLINE by its kind (POLYLINE2D,
    POLYLINE3D, POLYLINE_MESH, POLYLINE_PFACE), an INSERT of several columns or rows as MINSERT. The lone viewport of
    a paper layout that holds nothing else is not counted: the DXF writer gives a layout its overall viewport where
    the drawing holds none, a DWG holds none there."""
    counts = Counter()
    for layout in doc.layouts:
        entities = list(layout)
        if not layout.is_modelspace and [e.dxftype() for e in entities] == ["VIEWPORT"]:
            continue
        for e in entities:
            kind = e.dxftype()
            if kind == "POLYLINE":
                mode = e.get_mode()
                kind = {"AcDb2dPolyline": "POLYLINE2D", "AcDb3dPolyline": "POLYLINE3D",
                        "AcDbPolygonMesh": "POLYLINE_MESH", "AcDbPolyFaceMesh": "POLYLINE_PFACE"}.get(mode, kind)
            elif kind == "INSERT" and e.mcount > 1:
                kind = "MINSERT"
            counts[kind] += 1
            if e.dxftype() == "INSERT":
                counts["ATTRIB" if kind == "INSERT" else "MINSERT ATTRIB"] += len(e.attribs)
    return {kind: n for kind, n in counts.items() if n}


def main(argv):
    if len(argv) == 2 and argv[0] == "manifest":
        return check_manifests(argv[1])
    if len(argv) == 3 and argv[0] == "audit" and argv[1] == "--list":
        # A line is a file, or a file, its reference and the version it was written for (tabs between): the file's
        # per-kind counts are then compared with the reference's from the same read.
        with open(argv[2]) as f:
            lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        code = 0
        references = {}  # reference -> its counts; the last reference's drawing is kept too, for drawn_in_place
        last_reference = (None, None)
        compared_total = differences = 0
        for fields in lines:
            result, doc = strict_audit(fields[0])
            code = max(code, result)
            if doc is None or len(fields) < 3:
                continue
            ref_path, version = fields[1], fields[2]
            try:
                if ref_path not in references:
                    ref_doc, auditor = load(ref_path)
                    references[ref_path] = reference_counts(ref_doc, auditor)
                    last_reference = (ref_path, ref_doc)
            except Exception:  # a reference ezdxf cannot read: nothing to compare with
                references[ref_path] = None
            if references[ref_path] is None:
                continue

            def drawn_in_place(space, kind):
                nonlocal last_reference
                if last_reference[0] != ref_path:
                    last_reference = (ref_path, load(ref_path)[0])
                return drawn_in_place_counter(last_reference[1], doc)(space, kind)

            compared, diffs = kind_differences(references[ref_path],
                                               manifest_counts(doc, count_linked_columns=True), version,
                                               drawn_in_place)
            compared_total += compared
            differences += len(diffs)
            for space, kind, r, o in diffs:
                row = f"differs\t{fields[0]}\t{space}\t{kind}\t{r}\t{o}"
                sys.stdout.buffer.write((row + "\n").encode("utf-8", "surrogateescape"))
        print(f"kinds total\t{compared_total}\t{differences}")
        return code
    if len(argv) >= 2 and argv[0] == "audit":
        return max(audit(p) for p in argv[1:])
    if len(argv) == 2 and argv[0] == "compare-pairs":
        with open(argv[1]) as f:
            pairs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        for ref_path, our_path in pairs:
            try:
                ref, _ = load(ref_path)
                ours, _ = load(our_path)
                result = compare(ref, ours, ref_path, our_path)
                row = (f"{our_path}\t{result['recall']:.6f}\t{'|'.join(result['layers_missing'])}\t"
                       f"{'|'.join(result['blocks_missing'])}")
            except Exception as exc:  # a file ezdxf cannot read at all
                row = f"{our_path}\terror\t{str(exc)}".replace("\n", " ")
            sys.stdout.buffer.write((row + "\n").encode("utf-8", "surrogateescape"))
        return 0
    if len(argv) == 2 and argv[0] == "recall":
        with open(argv[1]) as f:
            pairs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
        total = kept = 0
        dropped = Counter()
        empties = Counter()
        for ref_path, our_path in pairs:
            try:
                ref, _ = load(ref_path)
                ours, _ = load(our_path)
                result = compare(ref, ours, ref_path, our_path)
            except Exception as exc:  # a file ezdxf cannot read at all
                row = f"pair\t{our_path}\terror\t{str(exc)}".replace("\n", " ")
                sys.stdout.buffer.write((row + "\n").encode("utf-8", "surrogateescape"))
                continue
            misses = []
            for k, v in result["per_kind"].items():
                if BY_DESIGN.get(k, ("",))[0] == "dropped":
                    dropped[k] += v["reference"]
                    continue
                lost = v["reference"] - v["empty_graphics"] - min(v["count_kept"], v["geometry_kept"])
                if lost:
                    misses.append(f"{k}:{lost}")
                if v["empty_graphics"]:
                    empties[k] += v["empty_graphics"]
            total += result["entities"]
            kept += result["kept"]
            row = f"pair\t{our_path}\t{result['entities']}\t{result['kept']}\t{' '.join(misses)}"
            sys.stdout.buffer.write((row + "\n").encode("utf-8", "surrogateescape"))
        for k, n in sorted(dropped.items()):
            print(f"dropped\t{k}\t{n}\t{BY_DESIGN[k][1]}")
        for k, n in sorted(empties.items()):
            print(f"empty\t{k}\t{n}\tits stored graphics are empty: it draws nothing")
        print(f"total\t{total}\t{kept}")
        return 0
    if len(argv) == 2 and argv[0] in VIEWS:
        doc, _ = load(argv[1])
        print(VIEWS[argv[0]](doc, argv[1]))
        return 0
    if len(argv) >= 2 and argv[0] == "views":
        for path in argv[1:]:
            try:
                doc, _ = load(path)
            except Exception:  # a file ezdxf cannot read at all: no view of it
                doc = None
            for name, view in VIEWS.items():
                try:
                    data = (view(doc, path) + "\n").encode("utf-8", "surrogateescape") if doc else None
                except Exception:
                    data = None
                head = f"view\t{name}\t{path}\t{-1 if data is None else len(data)}\n"
                sys.stdout.buffer.write(head.encode("utf-8", "surrogateescape") + (data or b""))
        return 0
    if len(argv) >= 3 and argv[0] == "compare":
        min_recall = 0.995
        out = None
        rest = argv[3:]
        while rest:
            if rest[0] == "--min-recall" and len(rest) > 1:
                min_recall = float(rest[1])
                rest = rest[2:]
            elif rest[0] == "--json" and len(rest) > 1:
                out = rest[1]
                rest = rest[2:]
            else:
                print(__doc__)
                return 2
        ref, _ = load(argv[1])
        ours, _ = load(argv[2])
        result = compare(ref, ours, argv[1], argv[2])
        text = json.dumps(result, indent=1)
        if out:
            with open(out, "w") as f:
                f.write(text)
        print(f"{argv[2]}: kept {result['kept']} of {result['entities']} entities "
              f"({100 * result['recall']:.2f}%), layers missing {len(result['layers_missing'])}, "
              f"blocks missing {len(result['blocks_missing'])}")
        return 0 if result["recall"] >= min_recall else 1
    if len(argv) >= 2 and argv[0] == "kindcounts":
        for path in argv[1:]:
            try:
                # The plain reader: the recovering one drops records it cannot audit (such as 3DLINE).
                doc = ezdxf.readfile(path)
            except Exception as exc:  # a file ezdxf cannot read at all
                text = str(exc).replace("\t", " ").replace("\n", " ").replace("\r", " ")
                sys.stdout.buffer.write(f"{path}\terror\t{text}\n".encode("utf-8", "surrogateescape"))
                continue
            sys.stdout.buffer.write(f"{path}\tloaded\n".encode("utf-8", "surrogateescape"))
            for space, kinds in manifest_counts(doc, count_linked_columns=True).items():
                for kind, n in kinds.items():
                    sys.stdout.buffer.write(f"{path}\t{space}\t{kind}\t{n}\n".encode("utf-8", "surrogateescape"))
        return 0
    if len(argv) >= 2 and argv[0] == "dwgkinds":
        for path in argv[1:]:
            try:
                counts = dwg_kinds(ezdxf.readfile(path))
            except Exception as exc:  # a file ezdxf cannot read at all
                text = str(exc).replace("\t", " ").replace("\n", " ").replace("\r", " ")
                sys.stdout.buffer.write(f"{path}\terror\t{text}\n".encode("utf-8", "surrogateescape"))
                continue
            for kind, n in sorted(counts.items()):
                sys.stdout.buffer.write(f"{path}\t{kind}\t{n}\n".encode("utf-8", "surrogateescape"))
        return 0
    if len(argv) >= 2 and argv[0] == "names":
        tsv = argv[1] == "--tsv"
        out = {}
        for path in argv[2:] if tsv else argv[1:]:
            try:
                doc, _ = load(path)
                out[path] = names(doc, path)
            except Exception as exc:  # a file ezdxf cannot read at all
                out[path] = {"error": str(exc)}
        if not tsv:
            print(json.dumps(out, indent=1))
            return 0
        for path, kinds in out.items():
            for kind, values in kinds.items():
                for value in values if isinstance(values, list) else [values]:
                    text = str(value).replace("\t", " ").replace("\n", " ").replace("\r", " ")
                    sys.stdout.buffer.write(f"{path}\t{kind}\t{text}\n".encode("utf-8", "surrogateescape"))
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
