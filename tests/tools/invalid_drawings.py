#!/usr/bin/python3
"""The invalid drawings: for every attribute of every entity, table entry and object to which python3-ezdxf's
definitions give a validator, a record giving it a value that validator refuses; and for every header variable a value
outside its field; so that a conversion that writes a value its kind cannot hold, or changes one without a word, shows
it.

  invalid_drawings.py FOLDER [--limit N]
      Writes FOLDER/invalid_KIND_AC10xx.dxf (KIND: entities, tables, objects, header; AC1009 and AC1027) and
      FOLDER/invalid_records.tsv, the records swept: FILE, KIND, ATTRIBUTE, HANDLE (or the header variable), the value
      given (repr) and the validator that refuses it; prints each file written. With --limit, a drawing holds N
      records at most (invalid_KINDn_AC10xx.dxf): our reader names the first ten values it changes one by one and
      counts the rest per kind, which the judge takes for the changes of a kind no warning names one by one; drawings
      of 8 records show which attribute each change is of.
  invalid_drawings.py --not-swept
      Prints each attribute with a validator that no drawing holds a refused value of, and why.
  invalid_drawings.py judge RECORDS LIST
      LIST holds lines "STEM<tab>FORM<tab>OUTPUT<tab>WARNINGS" (a DXF written of the drawing STEM.dxf, the form of
      CorpusCompare.h, and a file of the conversions' warnings, one a line). Prints per output "audit<tab>OUTPUT<tab>
      WHAT" for what python3-ezdxf's strict read and audit find (drawing_compare.strict_check), and per record of the
      drawing "record<tab>STEM<tab>FORM<tab>KIND<tab>ATTRIBUTE<tab>OUTCOME<tab>DETAIL", OUTCOME one of:
        kept       the output holds the value given;
        mended     the output holds another value, and a warning names the record (its handle), its kind with the
                   attribute, or the value given;
        left out   the output holds no record of that handle (or of that kind under it: "written as"), and a warning
                   names it so;
        not held   the version written holds no such attribute (or no such header variable; through DWG, the
                   R2000 file written holds none of a later version's header variables): not judged;
        FAILED     a change or a loss no warning names (DETAIL says what).

How a refused value is found: each attribute's validator is probed with candidates of its value's type, and the first
it refuses is taken, written past the validator (dxf.unprotected_set, as broken_drawings.py does):
  - whole numbers: -1, 2, 3, -2, 5, 10, 100, 127, 255, 258, 1000, 32767, -32768 (kept within what the group code's
    field holds: 8 bits for 280-289, 16 bits for 60-79, 170-179 and 270-279);
  - reals: 0, -2.5, 1e20;
  - points and vectors: (0, 0, 0);
  - texts: a name of characters no name may hold, a text that ends with "^" (a one-line text ezdxf refuses).
NaN and infinity are not swept: a DXF real is a decimal number, and no version's files hold either (our reader and
python3-ezdxf refuse them as numbers, which the damaged-file checks judge). A text with a line break is not swept
either: a DXF value ends at the line's end, so the file cannot hold it (the damaged-file checks cut values so).
A header variable's field: of a dimension variable ($DIM...), the validator of its DIMSTYLE attribute; of a colour, a
line weight, a switch (290) or a name, ezdxf's validator of that kind of value; of a whole number our DXF reader gives
a range of its own, that range (Sources/dxf/DXFReaderHeader.cpp, read here); of any other whole number, the field its
group code holds (16 bits for 70). A real, a point or a free text has no field a value can be outside of.

Each record stands on a handle of its own, one refused value each, in a base record that is valid but for it (the
kinds made as sweep_drawings.py makes them; a filled area of a pattern for the pattern's attributes), so that one
value does not hide another. A value the file written does not hold under the attribute's group code in its record
(python3-ezdxf's writer leaves out an MPOLYGON's hatch style and the UCS of an R12 VIEWPORT, and writes a BLOCK's
paper space as 1) is not swept: no reader sees it. Deterministic; the drawings are broken by design, so they are not
audited.

Run it with /usr/bin/python3 (the system python that has python3-ezdxf).
"""
import ast
import math
import os
import re
import sys
import tempfile

import ezdxf
from ezdxf import recover
from ezdxf.entities import factory
from ezdxf.entities.dxfgfx import DXFGraphic
from ezdxf.lldxf import validator as validators
from ezdxf.lldxf.attributes import XType
from ezdxf.lldxf.tagwriter import TagCollector
from ezdxf.lldxf.types import TYPE_TABLE
from ezdxf.sections.headervars import HEADER_VAR_MAP

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drawing_compare import strict_check  # noqa: E402
from sweep_drawings import NOT_BUILT, Sweep  # noqa: E402

VERSIONS = ("AC1009", "AC1027")
SEED = 123
RECORDS = "invalid_records.tsv"
FORBIDDEN = 'Q"1/2<3>4'  # characters no table entry's name may hold
CARET = "ends with a caret^"  # a one-line text python3-ezdxf refuses
INT_CANDIDATES = (-1, 2, 3, -2, 5, 10, 100, 127, 255, 258, 1000, 32767, -32768)
REAL_CANDIDATES = (0.0, -2.5, 1e20)
TEXT_CANDIDATES = (FORBIDDEN, CARET)
# The values a record is written with where ezdxf's exporter refuses the value given, each then replaced in the text.
MARKERS = {"int": 4321, "real": 0.987654321, "point": (0.123456789, 0.234567891, 0.345678912), "text": "MARKER"}
SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Sources")
READER_HEADER = os.path.join(SOURCES, "dxf", "DXFReaderHeader.cpp")
HEADER_FIELDS = os.path.join(SOURCES, "document", "DXFConvHeaderFields.cpp")
# The version of the DWG written on the way to the forms "dwg_AC10xx" (CorpusCompare.h): R2000.
DWG_VERSION = "AC1015"

# -- what is not swept ----------------------------------------------------------------------------------------------
# (kind or "*", attribute) -> why no record gives it a refused value.
SKIPPED = {
    ("*", "handle"): "the record's own handle: given by the drawing",
    ("*", "owner"): "the record's owner: given by where the record stands",
    ("*", "version"): "the version of a record's format: another value is another record layout",
    ("*", "attribute_type"): "the kind of an attribute (71) came with R2018, which the converter does not read",
    ("DIMENSION", "geometry"): "the block of a dimension: a name of no block is a reference to nothing "
                               "(broken_drawings.py: dimension_missing_block)",
    ("INSERT", "name"): "the block of an INSERT: a name of no block is a reference to nothing "
                        "(broken_drawings.py: insert_missing_block)",
    ("ARC_DIMENSION", "geometry"): "the block of a dimension (as DIMENSION)",
    ("POLYLINE", "m_count"): "a polygon mesh's size: given by its vertices",
    ("POLYLINE", "n_count"): "a polygon mesh's size: given by its vertices",
    ("HATCH", "n_seed_points"): "a count of the hatch's seed points: written from the points",
    ("MPOLYGON", "n_seed_points"): "a count of the seed points: written from the points",
}
SKIPPED_KINDS = {k: NOT_BUILT[k] for k in ("ACAD_TABLE", "LARGE_RADIAL_DIMENSION", "ACAD_PROXY_ENTITY", "OLE2FRAME")}
SKIPPED_KINDS.update({
    "MLEADER": "python3-ezdxf writes a multileader as MULTILEADER (swept there)",
    "ACDBDICTIONARYWDFLT": "the plot style name dictionary: one per drawing, made by python3-ezdxf",
    "GEODATA": "one per layout and only from R2010: the sweep writes R12 and R2013 (ezdxf builds one for model space)",
    "SUN": "a viewport's sun: python3-ezdxf 0.18 builds none that a viewport names",
    "ENDBLK": "the end of a block: no values of its own (readers take its common groups from its block)",
    "SEQEND": "the end of a polyline's vertices or an INSERT's attributes: no values of its own",
    "VISUALSTYLE": "the model holds no visual styles: every VISUALSTYLE is left out, whatever its values, as a kind "
                   "whose loss loses nothing of the drawing (corpus_property_compare.cpp)",
})
SINGLETONS = {"WIPEOUTVARIABLES", "RASTERVARIABLES"}
# The attributes of a filled area that only a pattern fill holds (python3-ezdxf writes none of a solid fill).
PATTERN_ATTRIBUTES = {"pattern_scale", "pattern_double"}
TABLES = {"LAYER": "layers", "LTYPE": "linetypes", "STYLE": "styles", "DIMSTYLE": "dimstyles", "UCS": "ucs",
          "VIEW": "views", "VPORT": "viewports", "APPID": "appids"}

# Header variables given no value outside a field, and why.
HEADER_SKIPPED = {
    "$ACADVER": "the version of the file: another value is another file",
    "$DWGCODEPAGE": "the code page of the file's texts: a name of no code page is damage the reader names",
    "$HANDSEED": "the next free handle: given by the records",
    "$FINGERPRINTGUID": "an identity the file is given, of no field beyond its form",
    "$VERSIONGUID": "an identity the file is given, of no field beyond its form",
}
FREE_TEXTS = {"$LASTSAVEDBY", "$MENU", "$DIMPOST", "$DIMAPOST", "$HYPERLINKBASE", "$STYLESHEET", "$PROJECTNAME"}
BLOCK_NAME_VARIABLES = {"$DIMBLK", "$DIMBLK1", "$DIMBLK2", "$DIMLDRBLK"}


def int_field(code):
    """The whole numbers a group code holds: (lowest, highest)."""
    if 280 <= code <= 289:
        return -128, 127
    if 60 <= code <= 79 or 170 <= code <= 179 or 270 <= code <= 279 or 1060 <= code <= 1070:
        return -32768, 32767
    return -2 ** 31, 2 ** 31 - 1


def value_type(attr):
    if attr.xtype in (XType.point2d, XType.point3d, XType.any_point):
        return "point"
    t = TYPE_TABLE.get(attr.code, str)
    return "int" if t is int else "real" if t is float else "text"


def refused(check, code, kind):
    """The first candidate of the kind of value (int, real, point, text) that check refuses, or None."""
    if kind == "point":
        candidates = [(0.0, 0.0, 0.0)]
    elif kind == "int":
        low, high = int_field(code)
        candidates = [c for c in INT_CANDIDATES if low <= c <= high]
    elif kind == "real":
        candidates = list(REAL_CANDIDATES)
    else:
        candidates = list(TEXT_CANDIDATES)
    for c in candidates:
        try:
            if not check(c):
                return c
        except Exception:
            continue
    return None


def check_name(check):
    return getattr(check, "__name__", "validator")


# -- header fields --------------------------------------------------------------------------------------------------
def reader_int_ranges():
    """The whole-number header variables our DXF reader stores with a range of their own: name -> (min, max); every
    other integer variable it stores is a switch (0 or 1). Read from the reader's list of the variables it stores and
    the header's table of fields it reads them by, so that the sweep follows them."""
    try:
        with open(READER_HEADER, encoding="utf-8") as f:
            source = f.read()
        with open(HEADER_FIELDS, encoding="utf-8") as f:
            fields = f.read()
    except OSError:
        return {}
    names = re.findall(r'\{u"(\$[A-Z0-9_]+)",\s*(\w+)\}', source.split("HeaderVars = {{", 1)[-1].split("}};", 1)[0])
    ranges = dict((name, (low, high)) for name, low, high in
                  re.findall(r'\{u"(\$[A-Z0-9_]+)",\s*(-?\w+),\s*(-?\w+),\s*-?\w+\}', fields))
    if not names or not ranges:
        raise RuntimeError(f"no header variables or fields read from {READER_HEADER} and {HEADER_FIELDS}")
    limits = {"INT32_MIN": -2 ** 31, "INT32_MAX": 2 ** 31 - 1}
    out = {}
    for name, group in names:
        if group in ("70", "62", "370"):
            low, high = ranges.get(name, ("0", "1"))
            out[name] = (limits.get(low, None) or int(low), limits.get(high, None) or int(high))
    return out


def header_field(name, definition, dimstyle_attrs, reader_ranges):
    """(the value outside the variable's field, the field) or (None, why there is none)."""
    if name in HEADER_SKIPPED:
        return None, HEADER_SKIPPED[name]
    code = definition.code
    if name in FREE_TEXTS:
        return None, "a free text: no field a value can be outside of"
    if name.startswith("$DIM") and name[1:].lower() in dimstyle_attrs:
        attr = dimstyle_attrs[name[1:].lower()]
        if attr.validator is not None:
            value = refused(attr.validator, code, value_type(attr))
            if value is not None:
                return value, f"DIMSTYLE {attr.name}: {check_name(attr.validator)}"
    if name in BLOCK_NAME_VARIABLES:
        return FORBIDDEN, "a block name: is_valid_block_name"
    if code == 8:
        return FORBIDDEN, "a layer name: is_valid_layer_name"
    if code in (2, 6, 7):
        return FORBIDDEN, "a table entry's name: is_valid_table_name"
    if code == 62:
        return refused(validators.is_valid_aci_color, code, "int"), "a colour: is_valid_aci_color"
    if code == 370:
        return refused(validators.is_valid_lineweight, code, "int"), "a line weight: is_valid_lineweight"
    if code == 290:
        return 2, "a switch: is_integer_bool"
    if name in reader_ranges:
        low, high = reader_ranges[name]
        if high < 2 ** 31 - 1:
            return high + 1, f"our reader's field {low} to {high}"
        return None, "our reader's field is every whole number"
    if TYPE_TABLE.get(code) is int:
        low, high = int_field(code)
        if high >= 2 ** 31 - 1:
            return None, "a whole number of 32 bits or more: every value a file holds is in its field"
        return high + 1, f"the field of group {code}: {low} to {high}"
    if code == 10:
        return None, "a point: no field a value can be outside of"
    if TYPE_TABLE.get(code) is float:
        return None, "a real of no field python3-ezdxf's validators or our reader give"
    return None, "a handle or a text of no field"


# -- the drawings ---------------------------------------------------------------------------------------------------
class Invalid:
    """The drawings of one version: entities, tables, objects and header, each record holding one refused value."""

    def __init__(self, version, seed, limit=0):
        self.version = version
        self.limit = limit  # the records a drawing holds at most (0: no limit)
        self.docs = []  # (file stem, Sweep)
        self.records = []  # (file stem, kind, attribute, handle or header variable, value, validator)
        self.not_swept = []  # (kind, attribute, reason)
        self.count = 0
        self.seed = seed
        self.patches = {}  # file stem -> [(handle, group code, the marker written, the value to write instead)]

    def stem(self, part, index=1):
        return f"invalid_{part}{index if index > 1 else ''}_{self.version}"

    def new(self):
        sweep = Sweep(self.version, self.seed)
        doc = sweep.doc
        sweep.records.update({"LAYER": doc.layers.get("0"), "LTYPE": doc.linetypes.get("CONTINUOUS"),
                              "STYLE": doc.styles.get("Standard"), "DIMSTYLE": doc.dimstyles.get("Standard")})
        block = doc.blocks.new("INVALID_BLOCK")
        block.add_line((0, 0), (10, 5))
        sweep.records["BLOCK"] = block
        if self.version > "AC1009":
            sweep.records["MLINESTYLE"] = doc.mline_styles.get("Standard")
        return sweep

    def name(self):
        self.count += 1
        return f"INVALID_{self.count}"

    def attributes(self, kind, cls):
        """The attributes of a kind with a validator the version holds, each with a refused value (or noted)."""
        for name, attr in cls.DXFATTRIBS._attribs.items():
            if attr.validator is None:
                continue
            if attr.dxfversion > self.version:
                continue
            reason = SKIPPED.get((kind, name), SKIPPED.get(("*", name)))
            if reason:
                self.not_swept.append((kind, name, reason))
                continue
            value = refused(attr.validator, attr.code, value_type(attr))
            if value is None:
                self.not_swept.append((kind, name, f"{check_name(attr.validator)} refuses none of the candidates"))
                continue
            yield name, attr, value

    def give(self, stem, e, name, attr, value):
        e.dxf.unprotected_set(name, value)
        try:  # ezdxf's exporter of a few kinds asserts the value: it is then set into the file's text (patch)
            e.export_dxf(TagCollector(dxfversion=self.version))
        except Exception:
            marker = MARKERS[value_type(attr)]
            e.dxf.unprotected_set(name, marker)
            self.patches.setdefault(stem, []).append((e.dxf.handle, attr.code, marker, value))
        self.records.append((stem, e.dxftype(), name, e.dxf.handle, value, check_name(attr.validator)))

    def kinds(self, graphic):
        for kind, cls in sorted(factory.ENTITY_CLASSES.items()):
            if issubclass(cls, DXFGraphic) != graphic or not hasattr(cls, "DXFATTRIBS"):
                continue
            if kind in SINGLETONS:
                continue
            if kind in SKIPPED_KINDS:
                if any(a.validator for a in cls.DXFATTRIBS._attribs.values()):
                    self.not_swept.append((kind, "(kind)", SKIPPED_KINDS[kind]))
                continue
            if getattr(cls, "MIN_DXF_VERSION_FOR_EXPORT", "AC1009") > self.version:
                continue
            yield kind, cls

    # -- entities ---------------------------------------------------------------------------------------------------
    def base_entity(self, sweep, kind, attribute):
        """A valid record of the kind, made as sweep_drawings.py makes it (the first it makes; the others deleted),
        for the attribute: a filled area of a pattern where the attribute is one of its pattern's."""
        msp, doc = sweep.msp, sweep.doc
        if kind == "TEXT":
            return msp.add_text("invalid", dxfattribs={"insert": (1, 2), "height": 2.5})
        if kind == "DIMENSION":
            d = msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(10, 0))
            d.render()
            return d.dimension
        if kind == "ATTRIB":
            return msp.add_blockref("INVALID_BLOCK", (3, 4)).add_attrib("INVALID_TAG", "value", (3, 4))
        if kind == "ATTDEF":
            return sweep.records["BLOCK"].add_attdef("INVALID_TAG", (0, 0), "default")
        if kind == "VERTEX":
            return msp.add_polyline2d([(0, 0), (5, 5), (10, 0)]).vertices[0]
        if kind == "VIEWPORT":
            layout = doc.layouts.active_layout()
            return layout.add_viewport(center=(100, 100), size=(50, 40), view_center_point=(0, 0), view_height=50)
        maker = getattr(sweep, "make_" + kind.lower().replace("3d", "three_d"), None)
        made = maker() if maker else [msp.new_entity(kind, {})]
        if not made:
            return None
        for extra in made[1:]:
            msp.delete_entity(extra)
        if kind in ("HATCH", "MPOLYGON") and attribute in PATTERN_ATTRIBUTES:
            made[0].set_pattern_fill("ANSI31", scale=2)
        return made[0]

    def start(self, part):
        """The first drawing of a part (entities, tables, objects, header)."""
        self.part, self.part_index, self.part_count = part, 1, 0
        self.docs.append((self.stem(part), self.new()))

    def room(self):
        """The drawing the next record goes into: with a limit, a new one of the part once the last holds that many."""
        if self.limit and self.part_count >= self.limit:
            return self.new_drawing()
        self.part_count += 1
        return self.docs[-1]

    def entities(self):
        self.start("entities")
        for kind, cls in self.kinds(graphic=True):
            for name, attr, value in self.attributes(kind, cls):
                stem, sweep = self.room()
                try:
                    e = self.base_entity(sweep, kind, name)
                except ezdxf.DXFVersionError:
                    e = None
                if e is None:
                    self.not_swept.append((kind, name, "no record of the kind is made at this version"))
                    continue
                self.give(stem, e, name, attr, value)

    # -- table entries --------------------------------------------------------------------------------------------
    def tables(self):
        self.start("tables")
        for kind, cls in self.kinds(graphic=False):
            if kind not in TABLES and kind not in ("BLOCK_RECORD", "BLOCK"):
                continue
            if kind == "BLOCK_RECORD" and self.version <= "AC1009":
                self.not_swept.append((kind, "(kind)", "R12 holds no block records"))
                continue
            for name, attr, value in self.attributes(kind, cls):
                stem, sweep = self.room()
                doc = sweep.doc
                if kind in TABLES:
                    e = getattr(doc, TABLES[kind]).new(self.name())
                else:
                    block = doc.blocks.new(self.name())
                    block.add_circle((0, 0), 1)
                    e = block.block_record if kind == "BLOCK_RECORD" else block.block
                self.give(stem, e, name, attr, value)
                if kind == "APPID" and name == "name":
                    # The writers write the applications the drawing's extended data names (an entry that names
                    # nothing the drawing holds is no loss): a line's data names this one, so that it is judged.
                    doc.modelspace().add_line((0, 0), (1, 0)).set_xdata(value, [(1000, "invalid")])

    # -- objects ----------------------------------------------------------------------------------------------------
    def base_object(self, sweep, kind):
        doc = sweep.doc
        root = doc.rootdict
        if kind == "DICTIONARY":  # with an entry: an empty dictionary holds nothing a reader keeps
            dictionary = root.add_new_dict(self.name())
            dictionary.add_xrecord("INVALID_DATA").extend([(1, "data")])
            return dictionary
        if kind == "XRECORD":
            return root.add_xrecord(self.name())
        if kind == "GROUP":
            group = doc.groups.new(self.name())
            group.extend([sweep.msp.add_line((0, 0), (1, 1))])
            return group
        if kind == "IMAGEDEF":
            return doc.add_image_def(f"{self.name()}.png", size_in_pixel=(64, 32))
        if kind == "LAYOUT":
            return doc.layouts.new(self.name()).dxf_layout
        if kind == "MLINESTYLE":
            style = doc.mline_styles.new(self.name())
            style.elements.append(0.5, 1, "BYLAYER")
            style.elements.append(-0.5, 2, "BYLAYER")
            return style
        if kind == "PLOTSETTINGS":
            settings = doc.objects.new_entity("PLOTSETTINGS", {})
            name = self.name()
            settings.dxf.page_setup_name = name
            page_setups = root.get_required_dict("ACAD_PLOTSETTINGS")
            page_setups.add(name, settings)
            settings.dxf.owner = page_setups.dxf.handle
            return settings
        return None

    def objects(self):
        if self.version <= "AC1009":
            return
        self.start("objects")
        for kind, cls in self.kinds(graphic=False):
            if kind in TABLES or kind in ("BLOCK_RECORD", "BLOCK", "ENDBLK"):
                continue
            for name, attr, value in self.attributes(kind, cls):
                stem, sweep = self.room()
                e = self.base_object(sweep, kind)
                if e is None:
                    self.not_swept.append((kind, name, "the sweep makes no record of the kind"))
                    continue
                self.give(stem, e, name, attr, value)

    def singletons(self):
        """The objects of one per drawing (the image's and the wipeout's variables): each attribute in another drawing
        of the version (a drawing of its own when the drawings are limited)."""
        if self.version <= "AC1009":
            return
        at = 0
        for kind in sorted(SINGLETONS):
            for name, attr, value in self.attributes(kind, factory.ENTITY_CLASSES[kind]):
                stem, sweep = self.docs[at] if not self.limit and at < len(self.docs) else self.new_drawing()
                at += 1
                (sweep.make_image if kind == "RASTERVARIABLES" else sweep.make_wipeout)()
                self.give(stem, sweep.doc.objects.query(kind).first, name, attr, value)

    def new_drawing(self):
        self.part_index += 1
        self.part_count = 1
        self.docs.append((self.stem(self.part, self.part_index), self.new()))
        return self.docs[-1]

    # -- header -----------------------------------------------------------------------------------------------------
    def header(self):
        self.start("header")
        dimstyle_attrs = ezdxf.entities.DimStyle.DXFATTRIBS._attribs
        ranges = reader_int_ranges()
        for name, definition in HEADER_VAR_MAP.items():
            if not (definition.mindxf <= self.version <= definition.maxdxf):
                continue
            value, field = header_field(name, definition, dimstyle_attrs, ranges)
            if value is None:
                self.not_swept.append(("HEADER", name, field))
                continue
            stem, sweep = self.room()
            sweep.doc.header[name] = value
            self.records.append((stem, "HEADER", name, name, value, field))

    def build(self):
        self.entities()
        self.tables()
        self.objects()
        self.header()
        self.singletons()
        for _, sweep in self.docs:
            sweep.msp.add_line((0, 0), (10, 5))  # a drawing of no entities is one a reader may take for empty
        return [(stem, sweep.doc) for stem, sweep in self.docs]


def dxf_text(value):
    return repr(float(value)) if isinstance(value, float) else str(value)


def patch(text, patches):
    """The file's text with each marker of a record (by its handle) replaced by the value: of a point, each
    coordinate's group (the code, +10, +20)."""
    lines = text.split("\n")
    starts = {}
    for i in range(0, len(lines) - 1, 2):
        if lines[i].strip() in ("5", "105"):
            starts.setdefault(lines[i + 1].strip(), i)
    for handle, code, marker, value in patches:
        at = starts[handle]
        pairs = list(zip((code, code + 10, code + 20), marker, value)) if isinstance(marker, tuple) else \
            [(code, marker, value)]
        for c, m, v in pairs:
            i = at
            while lines[i].strip() != "0" or i == at - 1:
                if lines[i].strip() == str(c) and i % 2 == at % 2 and same(m, _number(lines[i + 1])):
                    lines[i + 1] = dxf_text(v)
                    break
                i += 2
            else:
                raise ValueError(f"no group {c} of {m!r} in the record {handle}")
    return "\n".join(lines)


def _number(text):
    try:
        return float(text) if any(ch in text for ch in ".eE") else int(text)
    except ValueError:
        return text.strip()


def record_code(kind, name):
    """The group code of a record's attribute (of a header variable: its own)."""
    if kind == "HEADER":
        return HEADER_VAR_MAP[name].code
    return factory.ENTITY_CLASSES[kind].DXFATTRIBS.get(name).code


def held(text, kind, handle, code, value):
    """Whether the record of the handle (of a header variable: the variable) in the file's text holds the value under
    the group code (a point: its coordinates under the code, +10 and +20). python3-ezdxf's writer leaves a few
    attributes out of some records (an MPOLYGON's hatch style, a solid HATCH's pattern scale, the UCS of an R12
    VIEWPORT), or writes another value (a BLOCK's paper space as 1): no reader sees the value given there."""
    lines = text.split("\n")
    at = None
    for i in range(0, len(lines) - 1, 2):
        if kind == "HEADER" and lines[i].strip() == "9" and lines[i + 1].strip() == handle:
            at = i + 2
            break
        if kind != "HEADER" and lines[i].strip() in ("5", "105") and lines[i + 1].strip() == handle:
            at = i
            break
    if at is None:
        return False
    wanted = dict(zip((code, code + 10, code + 20), value)) if isinstance(value, tuple) else {code: value}
    for i in range(at, len(lines) - 1, 2):
        group = lines[i].strip()
        if i > at and (group == "0" or (kind == "HEADER" and group == "9")):
            break
        if group.lstrip("-").isdigit() and int(group) in wanted and same(wanted[int(group)], _number(lines[i + 1])):
            del wanted[int(group)]
    return not wanted


def write_all(folder, seed=SEED, limit=0, not_swept=None):
    """Writes the drawings and the records they hold; a record whose value the file does not hold is no record of
    them, but one not swept (not_swept, when given, gets each: kind, attribute, why)."""
    os.makedirs(folder, exist_ok=True)
    written, records = [], []
    for version in VERSIONS:
        invalid = Invalid(version, seed, limit)
        texts = {}
        for stem, doc in invalid.build():
            path = os.path.join(folder, stem + ".dxf")
            doc.saveas(path)
            with open(path, encoding=doc.output_encoding, newline="") as f:
                texts[stem] = f.read()
            if stem in invalid.patches:
                texts[stem] = patch(texts[stem], invalid.patches[stem])
                with open(path, "w", encoding=doc.output_encoding, newline="") as f:
                    f.write(texts[stem])
            written.append(path)
        for record in invalid.records:
            stem, kind, name, handle, value, _ = record
            if held(texts[stem], kind, handle, record_code(kind, name), value):
                records.append(record)
            else:
                invalid.not_swept.append((kind, name, f"python3-ezdxf's writer gives the {version} record no "
                                                      f"{value!r} there"))
        if not_swept is not None:
            not_swept += invalid.not_swept
    with open(os.path.join(folder, RECORDS), "w", encoding="utf-8") as f:
        for stem, kind, name, handle, value, check in records:
            f.write(f"{stem}\t{kind}\t{name}\t{handle}\t{value!r}\t{check}\n")
    return written


# -- the judge ------------------------------------------------------------------------------------------------------
def read_records(path):
    out = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            stem, kind, name, handle, value, check = line.rstrip("\n").split("\t")
            out.setdefault(stem, []).append((kind, name, handle, ast.literal_eval(value), check))
    return out


def same(a, b):
    if isinstance(a, str) and isinstance(b, str):  # "^ " is the format's form of a caret (a "^" before a character
        return a == b.replace("^ ", "^")           # makes a control character)
    if isinstance(a, (tuple, list)) or hasattr(a, "x"):
        a, b = tuple(a), tuple(b) if b is not None else None
        return b is not None and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        try:
            return math.isclose(float(a), float(b), rel_tol=1e-9, abs_tol=1e-12)
        except (TypeError, ValueError):
            return False
    return a == b


def words(text):
    return set(re.findall(r"[a-z]+", text.lower()))


# The words a warning names records of a kind by besides its name (a whole word in capitals): lower case, as a
# writer's or reader's count of them gives them.
KIND_WORDS = {"LWPOLYLINE": {"polyline", "polylines"}, "POLYLINE": {"polyline", "polylines"},
              "VERTEX": {"vertex", "vertices"}, "ATTDEF": {"attribute", "attributes"},
              "ATTRIB": {"attribute", "attributes"}, "VPORT": {"viewport", "viewports"},
              "VIEWPORT": {"viewport", "viewports"}, "ELLIPSE": {"ellipse", "ellipses"},
              "SPLINE": {"spline", "splines"}, "DIMSTYLE": {"dimension style", "dimension styles"},
              "INSERT": {"insert", "inserts"}, "HATCH": {"hatch", "hatches"}, "LEADER": {"leader", "leaders"},
              "LAYOUT": {"layout", "layouts"}, "IMAGEDEF": {"image definition", "image definitions"},
              "IMAGE": {"image", "images"}, "WIPEOUT": {"wipeout", "wipeouts"},
              "TOLERANCE": {"tolerance", "tolerances"}, "STYLE": {"text style", "text styles"}}
# The words a warning names every entity by.
ENTITY_WORDS = {"entity", "entities"}
# The words of a warning that says values were changed.
VALUE_WORDS = {"value", "values", "field", "fields"}


def named_handles(text, kind):
    """The handles the warning names records of the kind by ("LINE 2F")."""
    return set(re.findall(r"\b" + re.escape(kind) + r"\s+([0-9A-F]+)\b", text))


def names_kind_of(text, kind, graphic):
    """Whether a warning names the kind (its name in capitals, or its words), or every entity for an entity."""
    if re.search(r"(?<![A-Z0-9_])" + re.escape(kind) + r"(?![A-Z0-9_])", text):
        return True
    lower = text.lower()
    if any(re.search(r"\b" + re.escape(w) + r"(\(s\))?\b", lower) for w in KIND_WORDS.get(kind, ())):
        return True
    return graphic and bool(ENTITY_WORDS & words(lower))


def names_record(warning, kind, name, handle, value, graphic):
    """Whether a warning names the change of the record: it names the record (its kind and handle), or the value given,
    or the kind (with no handle of another record of it) with the attribute or with values changed (the reader counts
    the values beyond their fields of each kind past its first ten)."""
    if isinstance(value, str) and value and value in warning:
        return True
    if kind == "HEADER":
        return re.search(r"(?<![A-Z0-9_])\$?" + re.escape(name[1:]) + r"(?![A-Z0-9_])", warning) is not None
    handles = named_handles(warning, kind)
    if handle in handles:
        return True
    if handles or not names_kind_of(warning, kind, graphic):
        return False
    attr_words = (set(name.lower().split("_")) - {"handle", "type", "flag", "flags", "x", "y", "z"}) | VALUE_WORDS
    return bool(attr_words & words(warning))


# The reader's count of the values beyond their fields past the first ten it names one by one: per kind, how many.
COUNTED = re.compile(r"^\d+ more values are no numbers, do not fit their fields")


def counted_by_kind(warnings):
    counts = {}
    for w in warnings:
        if COUNTED.match(w):
            for n, kind in re.findall(r"(\d+) in (?:the )?([A-Z0-9_]+)", w):
                counts[kind] = counts.get(kind, 0) + int(n)
    return counts


def names_left_out(warning, kind, handle, graphic):
    handles = named_handles(warning, kind)
    return handle in handles or (not handles and names_kind_of(warning, kind, graphic))


def judge_output(stem, form, path, warnings, records):
    out = []
    messages, _ = strict_check(path)
    for message in messages:
        out.append(f"audit\t{path}\t{message}")
    try:  # the values as written (strict_check's drawing is audited: its repairs are no values the file holds)
        doc = ezdxf.readfile(path)
    except Exception:
        try:
            doc, _ = recover.readfile(path)
        except Exception as exc:
            for kind, name, *_ in records:
                out.append(f"record\t{stem}\t{form}\t{kind}\t{name}\tFAILED\tthe output cannot be read: {exc}")
            return out
    version = doc.dxfversion
    counted = counted_by_kind(warnings)
    by_count = {}  # kind -> the changes of its records only the reader's count names: [index in out]
    for kind, name, handle, value, check in records:
        def result(outcome, detail=""):
            out.append(f"record\t{stem}\t{form}\t{kind}\t{name}\t{outcome}\t{detail}")

        if kind == "HEADER":
            definition = HEADER_VAR_MAP.get(name)
            versions = (version, DWG_VERSION) if form.startswith("dwg") else (version,)
            if definition is not None and not all(definition.mindxf <= v <= definition.maxdxf for v in versions):
                result("not held")
                continue
            got = doc.header.get(name)
            named = [w for w in warnings if names_record(w, kind, name, handle, value, False)]
            if same(value, got):
                result("kept", f"{value!r}")
            elif named:
                result("mended", f"{value!r} -> {got!r}: {named[0][:160]}")
            elif counted.get("HEADER"):
                by_count.setdefault("HEADER", []).append(len(out))
                result("mended", f"{value!r} -> {got!r}: the reader's count of values in the HEADER section")
            else:
                result("FAILED", f"{value!r} -> {got!r} with no warning naming {name}")
            continue
        graphic = issubclass(factory.ENTITY_CLASSES.get(kind, object), DXFGraphic)
        if version <= "AC1009" and kind not in TABLES and not graphic and kind not in ("BLOCK", "BLOCK_RECORD"):
            result("not held", "R12 holds no objects")
            continue
        e = doc.entitydb.get(handle)
        if e is None or e.dxftype() != kind:
            what = "no record" if e is None else f"a {e.dxftype()}"
            named = [w for w in warnings if names_left_out(w, kind, handle, graphic)]
            if named:
                result("left out", f"{kind} {handle}: {what}: {named[0][:160]}")
            else:
                result("FAILED", f"{kind} {handle} is {what} in the output, with no warning naming {kind}")
            continue
        attr = e.DXFATTRIBS.get(name)
        if attr is None or attr.dxfversion > version:
            result("not held")
            continue
        got = e.dxf.get(name, attr.default)
        named = [w for w in warnings if names_record(w, kind, name, handle, value, graphic)]
        if same(value, got):
            result("kept", f"{value!r}")
        elif named and all(COUNTED.match(w) for w in named):
            by_count.setdefault(kind, []).append(len(out))
            result("mended", f"{value!r} -> {got!r}: {named[0][:160]}")
        elif named:
            result("mended", f"{value!r} -> {got!r}: {named[0][:160]}")
        else:
            result("FAILED", f"{kind} {handle}: {value!r} -> {got!r} with no warning naming the record, its "
                             f"{name} or the value")
    # The reader's count names as many values of each kind as it changed: the changes past it are no warning's.
    for kind, places in by_count.items():
        for at in places[counted.get(kind, 0):]:
            fields = out[at].split("\t")
            fields[5], fields[6] = "FAILED", (f"{fields[6].split(': ')[0]}: {len(places)} changes of {kind} records "
                                              f"no warning names one by one, of which the reader counts "
                                              f"{counted.get(kind, 0)}")
            out[at] = "\t".join(fields)
    return out


def judge(records_path, list_path):
    records = read_records(records_path)
    with open(list_path, encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for stem, form, path, warnings_path in lines:
        with open(warnings_path, encoding="utf-8") as f:
            warnings = [w.rstrip("\n") for w in f if w.strip()]
        for line in judge_output(stem, form, path, warnings, records.get(stem, [])):
            print(line, flush=True)
    return 0


def main(argv):
    if len(argv) == 3 and argv[0] == "judge":
        return judge(argv[1], argv[2])
    if argv == ["--not-swept"]:
        seen, not_swept = set(), []
        with tempfile.TemporaryDirectory() as folder:
            write_all(folder, not_swept=not_swept)
        for kind, name, reason in not_swept:
            if (kind, name) not in seen:
                seen.add((kind, name))
                print(f"{kind}\t{name}\t{reason}")
        return 0
    limit = 0
    if len(argv) == 3 and argv[1] == "--limit":
        limit = int(argv[2])
        argv = argv[:1]
    if len(argv) != 1 or argv[0].startswith("-"):
        print(__doc__)
        return 2
    for path in write_all(argv[0], limit=limit):
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
