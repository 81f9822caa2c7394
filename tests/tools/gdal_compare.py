#!/usr/bin/python3
"""What a conversion keeps of a drawing as GDAL's DXF driver (python3-gdal's ogr) reads both files: feature by feature.

  gdal_compare.py compare REFERENCE.dxf CONVERTED.dxf [--accept TABLE.tsv] [--route NAME] [--warnings FILE] [--all]
      One drawing: the totals and the differences (below) of the pair.
  gdal_compare.py pairs PAIRS.tsv [--accept TABLE.tsv] [--all]
      Many drawings in one run: each line of PAIRS.tsv is ROUTE, a tab, REFERENCE.dxf, a tab, CONVERTED.dxf, and
      optionally a tab and the GROUP the pair is counted under (its sample folder) and a tab and WARNINGS, a file of
      the warnings the conversions that made CONVERTED printed (as property_compare.py reads them). An empty
      REFERENCE: the converted file is only opened.
  gdal_compare.py selftest
      Two small drawings made with ezdxf, one changed in known ways: the comparison must find exactly those changes.

A DWG file (R2000 and older) is read by GDAL's CAD driver instead: the features of every layer, without handles
(matched by place), the driver's type (CADCircle, ...) as their kind, the layer's name as their Layer.
GDAL reads a DXF file as one layer of features: every entity of model and paper space, the entities of the blocks
inserted put in place (an INSERT becomes the features of its block), curves as line strings. What is compared:
  - the features, matched by the handle of the entity they come from (EntityHandle) and their place among the
    features of that handle (a block inserted twice gives its entities' features twice); where either file gives
    features without handles (R12 and older files may hold none), by their place among the features of their
    geometry type; a feature the converted file lacks is attribute "(missing)", one it adds "(added)";
  - of each pair of features: the geometry type ("geometry"), the number of points ("points"), the coordinates rounded
    to 1e-6 (relative above 1) ("coordinates"), the text (Text), the layer (Layer, its \\U+XXXX escapes read and
    upper-cased a character for a character: the programs match layer names so), the line type (Linetype, upper-cased;
    none is BYLAYER, the DXF default), paper space (PaperSpace) and the style string (OGR_STYLE: pen, brush and label:
    colour, width, font, size, angle; a label's text is the Text) ("style").
The kind of a difference is the entity's last subclass (AcDbCircle, ...) as the reference gives it, as the converted
file gives it where the reference gives none, else the geometry type.

The accepted differences (TABLE.tsv, one row a line, tabs between): LIST, ROUTE, KIND, ATTRIBUTE, WHEN, WARNING,
REASON, as property_compare.py reads them: WARNING is the pattern of the warning a row that accepts a loss needs the
conversion to have printed, or "(no loss)"; a difference taken by a row whose warning none of the pair's warnings
matches is "unwarned". ROUTE, KIND and ATTRIBUTE are shell patterns (fnmatch, case-sensitive), each also
several separated by "|"; WHEN is "any" or conditions separated by ";" (so no pattern holds ";"), all of which must hold:
  ours:PATTERN  the converted file's value, as printed, matches PATTERN
  ref:PATTERN   the reference's value, as printed, matches PATTERN
  file:PATTERNS the reference's file name (without its folder) matches one of the patterns (separated by ",")
  key:PATTERNS  the feature's key (its handle, "HANDLE#N" for the N-th feature of one entity after the first,
                "TYPE#N" where it is matched by place) matches one of the patterns (separated by ",")
  text:PATTERN  the feature's text (either file's) matches PATTERN
  recoded       the texts are the same once either, read as the ANSI_1252 (or ISO 8859-1, or GBK) bytes GDAL took it as, is decoded as
                UTF-8, its control characters 0x80-0x9F are read as the ANSI_1252 characters of those bytes (GDAL
                decodes ANSI_1252 as ISO 8859-1: a bullet 0x95 comes back as U+0095), and "\\U+XXXX" escapes are read
                as the characters they stand for
  prefix        the converted file's text is the start of the reference's from its first line that holds text (that
                line as written; empty only where no line holds text; GDAL keeps an MTEXT's column break "\\N" as
                text, which holds none)
  r12name       the converted file's value is the reference's name as an R12 file holds it (drawing_compare.r12_name,
                with "_2" ... where another name took it), compared without case
  colour        the style strings are the same once their colours (c:) are left out
  ring          the coordinates are the same closed rings, each from another point or in the other direction, the
                rings in the same or another order
  noweight      the style strings are the same once the reference's pen width (w:) is left out
  plain         the style strings are the same once the colours and the reference's pen width are left out
  nopattern     the style strings are the same once the reference's dash pattern (p:) is left out
  bare          the style strings are the same once their colours and pen widths and the reference's dash pattern
                are left out
  generated     a feature matched by handle whose handle is above every handle under which both files hold
                features: the conversion numbered it after all it read
  blockless     the feature comes from a DIMENSION the reference file gives without the name of its block (group 2),
                which GDAL draws by a rule of its own (the readers make the block, which the converted file holds)
The first row that matches a difference takes it.

Output, tabs between the fields:
  "error", ROUTE, REFERENCE, CONVERTED, "converted: " or "reference: " and the reason: a file GDAL cannot open (the
    converted file is opened first);
  "diff", ROUTE, LIST ("other" when no row took it), KIND, ATTRIBUTE, the count, then one example: the converted
    file, the feature's key, the reference's value and the converted file's; accepted rows only with --all;
  "unused", LIST, ROUTE, KIND, ATTRIBUTE, WHEN: an accepted row that took no difference;
  "unwarned" and "warned" as property_compare.py writes them (the example: the converted file and the feature's key,
    the kind and attribute, both values);
  "route", ROUTE, pairs, features compared, then "equal=N" (features alike) and the features with differences only
    of accepted rows by list as LIST=N, separated by "|", then the features with another difference.
  "group", GROUP, ROUTE and the figures of "route" for the pairs of that group.
A feature counts once in the route's figures: in the first list of its differences in the order of the table's
lists, or "other" when any of them is taken by no row.
Exit 0 (1 on a wrong command line).

Run it with /usr/bin/python3 (the system python that has python3-gdal), never a python found first on PATH.
"""
import fnmatch
import os
import re
import sys
from collections import defaultdict

from osgeo import gdal, ogr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# (one reader of the accepted-row tables and of a pair's warnings, one check of the rows' warnings)
from property_compare import WarningCheck, read_table, read_warnings  # noqa: E402
from drawing_compare import dxf_records, is_r12_form, unescaped  # noqa: E402  (records, R12 names, \U+ escapes)

gdal.UseExceptions()
gdal.PushErrorHandler("CPLQuietErrorHandler")


# The text a LABEL style repeats: compared as the Text.
LABEL_TEXT = re.compile(r't:"(?:[^"\\]|\\.)*",?')


def number(v):
    """A coordinate rounded to 1e-6, relative above 1."""
    if v != v:
        return "nan"
    if abs(v) >= 1:
        return "%.7g" % v if abs(v) < 1e7 else "%.7e" % v
    text = "%.6f" % v
    return "0.000000" if text == "-0.000000" else text


def points_of(geometry, out):
    if geometry is None:
        return out
    count = geometry.GetGeometryCount()
    if count:
        for i in range(count):
            points_of(geometry.GetGeometryRef(i), out)
        return out
    for i in range(geometry.GetPointCount()):
        p = geometry.GetPoint(i)
        out.append(tuple(number(c) for c in p))
    return out


def name_key(name):
    """A name as the programs match it: its \\U+XXXX escapes read as the characters they stand for (GDAL keeps them as
    written), each character upper-cased where its capital is one character (a German sharp s stays itself)."""
    return "".join(c.upper() if len(c.upper()) == 1 else c for c in unescaped(name))


def close(a, b):
    """Two coordinate lists alike to their rounding (a last digit apart)."""
    if len(a) != len(b):
        return False
    for pa, pb in zip(a, b):
        for x, y in zip(pa, pb):
            if x == y:
                continue
            try:
                fx, fy = float(x), float(y)
            except ValueError:
                return False
            if abs(fx - fy) > 2e-6 * max(1.0, abs(fx), abs(fy)):
                return False
    return True


class Feature:
    __slots__ = ("handle", "kind", "geometry", "points", "values")

    def __init__(self, f, layer_name=None):
        g = f.GetGeometryRef()
        self.geometry = g.GetGeometryName() if g is not None else "NONE"
        self.points = points_of(g, [])
        if layer_name is not None:
            # GDAL's CAD driver (a DWG file): features by layer, without handles; the kind is the driver's type
            # (CADCircle, ...).
            self.handle = ""
            self.kind = f.GetField("cadgeom_type") or ""
            self.values = {"Text": f.GetField("text") or "", "Layer": name_key(layer_name), "Linetype": "BYLAYER",
                           "PaperSpace": "0", "style": LABEL_TEXT.sub("", f.GetStyleString() or "")}
            return
        self.handle = (f.GetField("EntityHandle") or "").upper().lstrip("0") or ""
        subclasses = f.GetField("SubClasses") or ""
        self.kind = subclasses.split(":")[-1] if subclasses else ""
        self.values = {
            "Text": f.GetField("Text") or "",
            "Layer": name_key(f.GetField("Layer") or ""),
            "Linetype": (f.GetField("Linetype") or "BYLAYER").upper(),
            "PaperSpace": str(f.GetField("PaperSpace") or 0),
            "style": LABEL_TEXT.sub("", f.GetStyleString() or ""),
        }


def load(path):
    """The features of a DXF file (GDAL's DXF driver: one layer), or of a DWG file (its CAD driver, which reads R2000
    and older: every layer's)."""
    try:
        ds = ogr.Open(path)
    except RuntimeError as e:
        raise RuntimeError("GDAL cannot open the file: %s" % e)
    if ds is None:
        raise RuntimeError("GDAL cannot open the file")
    if path.lower().endswith(".dwg"):
        return [Feature(f, ds.GetLayer(i).GetName()) for i in range(ds.GetLayerCount()) for f in ds.GetLayer(i)]
    layer = ds.GetLayer(0)
    return [Feature(f) for f in layer]


def is_hex(text):
    try:
        int(text, 16)
        return True
    except ValueError:
        return False


def keyed(features, by_place):
    keys = {}
    seen = defaultdict(int)
    for f in features:
        base = f.geometry if by_place else f.handle
        n = seen[base]
        seen[base] += 1
        keys[(base, n)] = f
    return keys


class Totals:
    def __init__(self, table):
        self.table = table
        self.lists = []
        for row in table:
            if row[0] not in self.lists:
                self.lists.append(row[0])
        self.rows = defaultdict(lambda: [0, None])  # (route, list, kind, attribute) -> count, example
        self.used = set()
        self.routes = defaultdict(lambda: [0, 0, 0, defaultdict(int), 0])  # pairs, features, equal, by list, other
        self.group = ""  # the folder of the pair being compared
        self.groups = defaultdict(lambda: [0, 0, 0, defaultdict(int), 0])  # (group, route) -> as routes
        self.warnings = WarningCheck(table)
        self.converted = ""  # the converted file of the pair being compared

    def classify(self, route, kind, attribute, a, b, key, ref_file, texts, generated=False, blockless=()):
        """The list of the first row that takes the difference ("other": none); a row that names a warning is held to
        the pair's warnings."""
        for i, (lst, r_route, r_kind, r_attr, when, _warning, _reason) in enumerate(self.table):
            if not (matches(route, r_route) and matches(kind, r_kind) and matches(attribute, r_attr)):
                continue
            if when != "any" and not all(holds(c, a, b, key, ref_file, texts, generated, blockless)
                                         for c in when.split(";")):
                continue
            self.used.add(i)
            self.warnings.check(route, i, (os.path.basename(self.converted) + " " + key, kind, attribute, shown(a),
                                           shown(b)))
            return lst
        return "other"


def matches(value, patterns):
    return any(fnmatch.fnmatchcase(value, p) for p in patterns.split("|"))


def same_ring(a, b):
    """Two closed rings of the same points in the same cyclic order, from another start or in the other direction."""
    if not isinstance(a, list) or not isinstance(b, list) or len(a) != len(b) or len(a) < 4:
        return False
    if a[0] != a[-1] or b[0] != b[-1]:
        return False
    ring, other = a[:-1], b[:-1]
    return any(close(ring, turned[k:] + turned[:k]) for turned in (other, other[::-1]) for k in range(len(ring)))


def rings_of(points):
    """The coordinates of a feature as closed rings one after the other (each ends on its first point, after three
    others at least), or None where they are not."""
    if not isinstance(points, list):
        return None
    rings, start = [], 0
    for i in range(len(points)):
        if i - start >= 3 and points[i] == points[start]:
            rings.append(points[start:i + 1])
            start = i + 1
    return rings if rings and start == len(points) else None


def same_rings(a, b):
    """The same closed rings (as same_ring takes two), in the same or another order."""
    ra, rb = rings_of(a), rings_of(b)
    if ra is None or rb is None or len(ra) != len(rb):
        return False
    left = list(rb)
    for ring in ra:
        k = next((k for k, other in enumerate(left) if same_ring(ring, other)), None)
        if k is None:
            return False
        del left[k]
    return True


def holds(condition, a, b, key, ref_file, texts, generated, blockless=()):
    name, _, pattern = condition.partition(":")
    if name == "generated":
        return generated
    if name == "blockless":
        return key.split("#")[0] in blockless
    if name == "ring":
        return same_rings(a, b)
    if name == "prefix":
        lines = unescaped(str(a)).split("\n")
        empty = lambda line: line.replace("\\N", "").strip() == ""
        while lines and empty(lines[0]):
            lines.pop(0)
        rest, start = "\n".join(lines), unescaped(str(b))
        return rest.startswith(start) and (start != "" or rest == "")
    if name == "r12name":
        return str(a).upper() != str(b).upper() and is_r12_form(str(a), str(b))
    if name == "colour":
        return re.sub(r"c:#[0-9a-fA-F]+", "", str(a)) == re.sub(r"c:#[0-9a-fA-F]+", "", str(b))
    if name == "noweight":
        return re.sub(r",w:[-0-9.e]+g", "", str(a)) == str(b)
    if name == "plain":
        return re.sub(r"c:#[0-9a-fA-F]+", "", re.sub(r",w:[-0-9.e]+g", "", str(a))) == re.sub(r"c:#[0-9a-fA-F]+", "", str(b))
    if name == "nopattern":
        return re.sub(r',p:"[^"]*"', "", str(a)) == str(b)
    if name == "bare":
        strip = lambda v: re.sub(r"c:#[0-9a-fA-F]+", "", re.sub(r",w:[-0-9.e]+g", "", v))
        return strip(re.sub(r',p:"[^"]*"', "", str(a))) == strip(str(b))
    if name == "recoded":
        # Names (Layer) are compared upper-cased: GDAL's reading of them is decoded before it is upper-cased again.
        names = str(a) == name_key(str(a)) and str(b) == name_key(str(b))
        return decoded(str(a)) == decoded(str(b)) or (names and name_key(decoded(str(a))) == name_key(decoded(str(b))))
    if name == "ours":
        return fnmatch.fnmatchcase(str(b), pattern)
    if name == "ref":
        return fnmatch.fnmatchcase(str(a), pattern)
    if name == "file":
        return any(fnmatch.fnmatchcase(ref_file, p) for p in pattern.split(","))
    if name == "key":
        return any(fnmatch.fnmatchcase(key, p) for p in pattern.split(","))
    if name == "text":
        return any(fnmatch.fnmatchcase(t, pattern) for t in texts)
    return False


C1_CONTROL = re.compile("[\u0080-\u009f]")


# A run of the characters GDAL gives for the bytes of a file it reads as ISO 8859-1.
LATIN_RUN = re.compile("[\u0001-\u00ff]+")


def utf8_again(text, code_pages):
    """TEXT as UTF-8 once more, read as the bytes of the first of CODE_PAGES that gives UTF-8; None when none does."""
    for code_page in code_pages:
        try:
            return text.encode(code_page).decode("utf-8")
        except (UnicodeEncodeError, UnicodeDecodeError):
            pass
    return None


def decoded(text):
    """A text as it was meant: UTF-8 bytes GDAL read as ANSI_1252 decoded again (the whole text, or else each run of
    the characters of the bytes, among which GDAL puts characters of its own, such as the diameter sign of %%c), the
    ANSI_1252 characters GDAL read as ISO 8859-1 control characters taken back, \\U+XXXX escapes read."""
    whole = utf8_again(text, ("cp1252", "latin-1", "gbk"))
    if whole is not None:
        text = whole
    else:
        text = LATIN_RUN.sub(lambda m: utf8_again(m.group(0), ("latin-1",)) or m.group(0), text)
    text = C1_CONTROL.sub(lambda m: m.group(0).encode("latin-1").decode("cp1252", errors="replace"), text)
    return unescaped(text)


BLOCKLESS = {}  # a reference -> its blockless_dimensions


def blockless_dimensions(path):
    """The handles of the DIMENSIONs a DXF file gives without the name of their block (group 2), as the features name
    them (upper-case, without leading zeros)."""
    if path not in BLOCKLESS:
        BLOCKLESS.clear()
        BLOCKLESS[path] = {next((v.strip().upper().lstrip("0") for c, v in groups if c == 5), "")
                           for name, groups in dxf_records(path)
                           if name == "DIMENSION" and not any(c == 2 and v.strip() for c, v in groups)} - {""}
    return BLOCKLESS[path]


def shown(v):
    text = str(v)
    return text if len(text) <= 160 else text[:157] + "..."


def compare(route, reference, converted, totals, references=None):
    """Adds the differences of one pair to totals; REFERENCES, when given, keeps the features of the last reference
    read (the pairs of one reference follow each other)."""
    try:
        ours = load(converted)
    except RuntimeError as e:
        raise RuntimeError("converted: %s" % e)
    if not reference:  # no reference: the converted file is only opened
        totals.routes[route][0] += 1
        totals.groups[(totals.group, route)][0] += 1
        return
    try:
        if references is None or reference not in references:
            ref = load(reference)
            if references is not None:
                references.clear()
                references[reference] = ref
        else:
            ref = references[reference]
    except RuntimeError as e:
        raise RuntimeError("reference: %s" % e)
    ref_file = os.path.basename(reference)
    totals.converted = converted
    blockless = blockless_dimensions(reference) if not reference.lower().endswith(".dwg") else set()
    by_place = any(not f.handle for f in ref) or any(not f.handle for f in ours)
    ref_keys, our_keys = keyed(ref, by_place), keyed(ours, by_place)
    shared = [int(k[0], 16) for k in ref_keys if k in our_keys and not by_place and is_hex(k[0])]
    above = max(shared) if shared else -1
    figures = totals.routes[route]
    group = totals.groups[(totals.group, route)]
    figures[0] += 1
    group[0] += 1

    def kind_of(a, b):
        return (a.kind if a is not None and a.kind else "") or (b.kind if b is not None and b.kind else "") or \
            (a or b).geometry

    order = list(ref_keys) + [k for k in our_keys if k not in ref_keys]
    for key in order:
        a, b = ref_keys.get(key), our_keys.get(key)
        kind = kind_of(a, b)
        name = key[0] + "#" + str(key[1]) if by_place or key[1] else key[0]
        diffs = []
        if a is None:
            diffs.append(("(added)", "", b.geometry + " " + shown(b.values["Text"] or b.points[:2])))
        elif b is None:
            diffs.append(("(missing)", a.geometry + " " + shown(a.values["Text"] or a.points[:2]), ""))
        else:
            if a.geometry != b.geometry:
                diffs.append(("geometry", a.geometry, b.geometry))
            elif len(a.points) != len(b.points):
                diffs.append(("points", len(a.points), len(b.points)))
            elif not close(a.points, b.points):
                diffs.append(("coordinates", a.points, b.points))
            for attribute in ("Text", "Layer", "Linetype", "PaperSpace", "style"):
                if a.values[attribute] != b.values[attribute]:
                    diffs.append((attribute, a.values[attribute], b.values[attribute]))
        figures[1] += 1
        group[1] += 1
        if not diffs:
            figures[2] += 1
            group[2] += 1
            continue
        texts = [f.values["Text"] for f in (a, b) if f is not None]
        generated = not by_place and is_hex(key[0]) and int(key[0], 16) > above
        lists = []
        for attribute, va, vb in diffs:
            lst = totals.classify(route, kind, attribute, va, vb, name, ref_file, texts, generated, blockless)
            lists.append(lst)
            row = totals.rows[(route, lst, kind, attribute)]
            row[0] += 1
            if row[1] is None:
                row[1] = (converted, name, shown(va), shown(vb))
        for f in (figures, group):
            if "other" in lists:
                f[4] += 1
            else:
                f[3][min(lists, key=totals.lists.index)] += 1


def write(fields):
    sys.stdout.write("\t".join(str(f).replace("\t", " ").replace("\n", " ") for f in fields) + "\n")


def report(totals, show_all):
    for (route, lst, kind, attribute), (count, example) in sorted(totals.rows.items(), key=lambda r: -r[1][0]):
        if lst == "other" or show_all:
            write(("diff", route, lst, kind, attribute, count) + tuple(example))
    for i, row in enumerate(totals.table):
        if i not in totals.used:
            write(("unused",) + tuple(row[:5]))
    totals.warnings.report(write)
    for route, (pairs, features, equal, by_list, other) in sorted(totals.routes.items()):
        write(("route", route, pairs, features,
               "|".join(["equal=%d" % equal] + ["%s=%d" % (lst, n) for lst, n in sorted(by_list.items())]), other))
    for (group, route), (pairs, features, equal, by_list, other) in sorted(totals.groups.items()):
        write(("group", group, route, pairs, features,
               "|".join(["equal=%d" % equal] + ["%s=%d" % (lst, n) for lst, n in sorted(by_list.items())]), other))


def selftest():
    import tempfile
    import ezdxf
    folder = tempfile.mkdtemp()
    a = ezdxf.new("R2000")
    msp = a.modelspace()
    msp.add_line((0, 0), (1, 1), dxfattribs={"layer": "A", "color": 1})
    msp.add_text("hello", dxfattribs={"insert": (2, 2), "height": 1})
    msp.add_circle((5, 5), 1)
    msp.add_point((9, 9))
    a.saveas(os.path.join(folder, "a.dxf"))
    msp = a.modelspace()
    entities = list(msp)
    entities[0].dxf.color = 3           # style
    entities[1].dxf.text = "world"      # Text
    entities[2].dxf.center = (5, 6)     # coordinates
    msp.delete_entity(entities[3])      # (missing)
    msp.add_line((7, 7), (8, 8))        # (added)
    a.saveas(os.path.join(folder, "b.dxf"))
    totals = Totals([])
    compare("test", os.path.join(folder, "a.dxf"), os.path.join(folder, "b.dxf"), totals)
    found = sorted((kind, attribute) for (_route, _lst, kind, attribute) in totals.rows)
    expected = sorted([("AcDbLine", "style"), ("AcDbText", "Text"), ("AcDbCircle", "coordinates"),
                       ("AcDbPoint", "(missing)"), ("AcDbLine", "(added)")])
    ok = found == expected and totals.routes["test"][1] == 5 and totals.routes["test"][2] == 0
    # The conditions of the table: each holds where it should and not beside it.
    cases = [("recoded", "45\u00c2\u00b0", "45\u00b0", True), ("recoded", "a\\U+00B0", "a\u00b0", True),
             ("recoded", "45", "46", False), ("recoded", "\u00e2\u0080\u00a2 item", "\u0095 item", True),
             ("recoded", "\u2022", "\u0096", False), ("recoded", "\u2300 \u00c3\u0097", "\u2300 \u00d7", True),
             ("recoded", "D\u00dcNN", "D\u00c3\u00bcNN", True),
             ("recoded", "D\u00fcnn", "D\u00c3\u00bcNN", False), ("prefix", "Line 1\nLine 2", "Line 1", True),
             ("prefix", "Line 1", "", False), ("prefix", "\nLine 2", "Line 2", True),
             ("prefix", "\nLine 2", "", False), ("prefix", "\n", "", True), ("prefix", "\\N", "", True),
             ("prefix", "\\N\nLine 3\\N\nLine 4", "Line 3", True), ("prefix", "O\u0160 Kranj", "O\\U+0160", True),
             ("r12name", "A B", "A_B", True),
             ("r12name", "A B", "AXB", False), ("r12name", "3/2 Valve", "3_2_VALVE_2", True),
             ("r12name", "L" * 40, "L" * 31, True), ("r12name", "AB", "AB_2", False),
             ("noweight", "PEN(c:#000000,w:0.05g)", "PEN(c:#000000)", True),
             ("colour", "PEN(c:#f26722)", "PEN(c:#ff7f00)", True), ("colour", "PEN(c:#f26722)", "BRUSH(fc:#f)", False),
             ("plain", "PEN(c:#a0a0a4,w:0.7g)", "PEN(c:#bababa)", True), ("plain", "PEN(c:#a0a0a4,w:0.7g)", "BRUSH(fc:#b)", False),
             ("nopattern", 'PEN(c:#ff0000,p:"0.125g 0.0625g")', "PEN(c:#ff0000)", True),
             ("nopattern", 'PEN(c:#ff0000,p:"0.125g 0.0625g")', "PEN(c:#00ff00)", False),
             ("bare", 'PEN(c:#ff0000,w:0.09g,p:"12g 5.95g")', "PEN(c:#ff0000)", True),
             ("bare", 'PEN(c:#000000,w:0.18g,p:"12g 6g")', "PEN(c:#000026,w:0.18g)", True),
             ("bare", 'PEN(c:#ff0000,w:0.09g,p:"12g 5.95g")', "BRUSH(fc:#ff0000)", False),
             ("ring", [("0", "0"), ("1", "0"), ("1", "1"), ("0", "0")], [("1", "1"), ("0", "0"), ("1", "0"), ("1", "1")],
              True),
             ("ring", [("0", "0"), ("1", "0"), ("1", "1"), ("0", "0")], [("0", "0"), ("1", "1"), ("1", "0"), ("0", "0")],
              True),
             ("ring", [("0", "0"), ("1", "0"), ("1", "1"), ("0", "0")], [("0", "0"), ("1", "0"), ("2", "2"), ("0", "0")],
              False),
             ("ring", [("0", "0"), ("1", "0"), ("1", "1"), ("0", "0"), ("5", "5"), ("6", "5"), ("6", "6"), ("5", "5")],
              [("6", "6"), ("5", "5"), ("6", "5"), ("6", "6"), ("0", "0"), ("1", "0"), ("1", "1"), ("0", "0")], True),
             ("ring", [("0", "0"), ("1", "0"), ("1", "1"), ("0", "0"), ("5", "5"), ("6", "5"), ("6", "6"), ("5", "5")],
              [("0", "0"), ("1", "0"), ("1", "1"), ("0", "0"), ("0", "0"), ("1", "0"), ("1", "1"), ("0", "0")], False)]
    wrong = [c for c in cases if holds(c[0], c[1], c[2], "1", "x.dxf", [], False) != c[3]]
    # A DIMENSION without the name of its block, beside one with it: only the first is blockless.
    dimensions = os.path.join(folder, "dimensions.dxf")
    with open(dimensions, "w", encoding="ascii") as f:
        f.write("0\nSECTION\n2\nENTITIES\n0\nDIMENSION\n5\n1A\n8\n0\n0\nDIMENSION\n5\n1B\n2\n*D1\n8\n0\n"
                "0\nENDSEC\n0\nEOF\n")
    blockless = blockless_dimensions(dimensions)
    wrong += [c for c in (("1A#2", True), ("1B", False))
              if holds("blockless", "", "", c[0], "", [], False, blockless) != c[1]]
    ok = ok and not wrong
    print("selftest", "passed" if ok else "failed", found, wrong)
    return 0 if ok else 1


def main(argv):
    args = list(argv)
    show_all = "--all" in args
    if show_all:
        args.remove("--all")
    table_path, route = None, "compare"
    warnings_path = ""
    for option in ("--accept", "--route", "--warnings"):
        if option in args:
            at = args.index(option)
            if at + 1 >= len(args):
                print(__doc__)
                return 1
            if option == "--accept":
                table_path = args[at + 1]
            elif option == "--warnings":
                warnings_path = args[at + 1]
            else:
                route = args[at + 1]
            del args[at:at + 2]
    if args == ["selftest"]:
        return selftest()
    if len(args) == 3 and args[0] == "compare":
        pairs = [(route, args[1], args[2], "", warnings_path)]
    elif len(args) == 2 and args[0] == "pairs":
        with open(args[1], encoding="utf-8") as listing:
            pairs = [tuple(line.rstrip("\n").split("\t")[:5]) for line in listing if line.strip()]
    else:
        print(__doc__)
        return 1
    totals = Totals([tuple(row) for row in read_table(table_path)])
    references = {}
    for fields in pairs:
        route_name, reference, converted = fields[:3]
        totals.group = fields[3] if len(fields) > 3 else ""
        totals.warnings.pair(read_warnings(fields[4]) if len(fields) > 4 and fields[4] else None)
        try:
            compare(route_name, reference, converted, totals, references)
        except Exception as e:  # a file GDAL cannot read: listed, the others go on
            write(("error", route_name, reference, converted, e))
    report(totals, show_all)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
