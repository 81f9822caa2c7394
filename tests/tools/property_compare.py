#!/usr/bin/python3
"""What a conversion keeps of a drawing, property by property, as Debian's python3-ezdxf reads both files.

  property_compare.py compare REFERENCE.dxf CONVERTED.dxf [--accept TABLE.tsv] [--route NAME] [--warnings FILE]
                      [--all]
      One drawing: the totals and the differences (below) of the pair.
  property_compare.py pairs PAIRS.tsv [--accept TABLE.tsv] [--all]
      Many drawings in one run: each line of PAIRS.tsv is ROUTE, a tab, REFERENCE.dxf, a tab, CONVERTED.dxf, and
      optionally a tab and the GROUP the pair is counted under (its sample folder) and a tab and WARNINGS, a file of
      the warnings the conversions that made CONVERTED printed (below). An empty REFERENCE: the converted file is only
      read and audited (below).
  property_compare.py summary PAIRS.tsv [--accept TABLE.tsv]
      The pairs as above, and per route and kind what the references hold other than at its default (the sweep
      drawings of tests/tools/sweep_drawings.py hold every attribute so): the attributes swept, kept, warned (each
      with the warnings its rows quote), no loss (the same value written another way, the judge's limit), open and
      other (below: "summary" and "attribute" lines).
  property_compare.py selftest
      Two small drawings made with ezdxf, one changed in known ways: the comparison must find exactly those changes.

What is compared:
  - every entity of every block and layout (model and paper space included), matched by handle (where either file is
    one of R12 or older without handles, by its kind and place among the entities of that kind in its block; one the
    reference gives no handle, which its reader numbered from $HANDSEED on, by its place among those), and
    their sub-entities (polyline vertices, attributes) by their entity and place, their handle as an attribute (an
    MTEXT's columns and defined height in its ACAD data, the form of R2007 to R2013 files, as its columns and defined
    height: mtext_sections):
    its kind, every DXF attribute ezdxf parses (numbers to 1e-6, relative above 1; points per coordinate; angles in
    degrees modulo 360; a handle by what it names: a table entry or block record by its kind and name, anything else
    by its handle), the data ezdxf keeps outside its attributes (polyline points, spline points, knots and weights,
    hatch boundary paths, the fit data of their spline edges, pattern and gradient, MTEXT text and columns, the multi-line text of an attribute of several
    lines, leader and multiline vertices, mesh vertices and faces,
    image clipping paths, a viewport's frozen layers), its extended data (per application, every value in order) and
    the objects of its extension dictionary; an entity the converted file lacks is attribute "(missing)", one it
    adds "(added)";
  - block definitions (kind BLOCK) by name (an anonymous block by its block record's handle; in a file of R12 or
    older, and in one compared with such a file, by its kind letter and place): the BLOCK entity's and the block
    record's attributes; a named block whose name the file does not hold is one ezdxf made on loading (the standard
    arrow blocks it adds to an R13 file) and is left out;
  - table entries (LAYER, LTYPE with its pattern: its tags, an element's flags 0 left out as their default; STYLE,
    DIMSTYLE, UCS, VIEW, VPORT, APPID) by upper-cased name;
  - header variables (kind HEADER, the variable as attribute), those of either file (one a file lacks is absent:
    None);
  - the objects of the named-object dictionary tree and of every extension dictionary (the root dictionary "/" and
    each extension dictionary "KEY/{xdict}" included), by dictionary path and name (upper-cased, as the program that
    reads them matches them), as entities are compared: their kind, every DXF attribute ezdxf parses, the data it
    keeps outside them (an XRECORD's values, a multiline style's elements, a material's matrices, a visual style's
    data, a group's entities, ...), their extended data; an object of a kind ezdxf does not model by its tags in
    order ("tags"); a dictionary that gives a key more than once (without case) has the attribute "(duplicate key)",
    those keys (ezdxf keeps only the last of them); an object the file does not hold, which ezdxf made on loading (the
    dictionaries, layouts and styles of a drawing it reads from an R12 file), is left out;
  - the application-defined groups of every entity, object, table entry and block record (102 {NAME ... 102 }, in
    any subclass, as the file gives them; "appdata:NAME"), but {ACAD_REACTORS and {ACAD_XDICTIONARY, whose targets
    are compared where they stand, and the data of an XRECORD (its values);
  - the THUMBNAILIMAGE section (kind THUMBNAILIMAGE: its "size" and its "bytes"), where a file has one.
A value present in one file and absent in the other is compared with the attribute's DXF default where ezdxf has one.

The accepted differences (TABLE.tsv, one row a line, tabs between): LIST, ROUTE, KIND, ATTRIBUTE, WHEN, WARNING,
REASON. LIST names the list the row belongs to (for example "by design", "open"); ROUTE, KIND and ATTRIBUTE are
shell patterns (fnmatch, case-sensitive), each also several separated by "|" (any of them); WARNING says what kind of
row it is: a row that accepts a loss gives the warning the conversion must have printed, a shell pattern (fnmatch,
case-sensitive; also several separated by "|", any of them) that one whole warning of the pair matches; a row of no
loss (the same value written another way, a
value the judge cannot read, what a writer gives anew) gives "(no loss)", and its REASON says why. WHEN is "any" or
conditions separated by ";", all of which must hold:
  absent        the converted file does not hold the value
  cut           the converted file's text is a start of the reference's, shorter (read as decoded reads them)
  new           the reference does not hold the value (the converted file adds it)
  unset         the reference file gives no value: what it is compared as is ezdxf's default of the attribute
  bits:MASK     both values are whole numbers that differ only in bits of MASK
  case          the values are equal but for upper and lower case
  decoded       two texts are equal once their \\U+XXXX escapes and special codes %%d, %%p, %%c are read as the
                characters they stand for; two lists (extended data, a group's values) whose texts are equal so
  palette       the reference's value is a true colour (0xRRGGBB) that the standard palette holds exactly, at an
                index from 1 to 255 (ezdxf's DXF_DEFAULT_COLORS): its index colour is the same colour
  r12name       the converted file's value is the reference's name as an R12 file holds it (drawing_compare.r12_name:
                the characters an R12 name cannot hold as "_", at most 31 characters, "_2" ... added where another
                name of its table took that), compared without case; a name by its table ("BLOCK_RECORD:A B") with
                its table's name alike
  renamed       the converted file's value is the reference's name as a file of R13 or later holds it
                (drawing_compare.allowed_name: the characters no name may hold as "_", "_2" ... added where another
                name of its table took that), compared without case; a name by its table alike
  misnamed      the key, a block's name, holds a character no name of R13 and later holds (allowed_name changes it)
  anonymous     both values name anonymous blocks ("*U12", "BLOCK_RECORD:*D3"), numbered by each writer anew
  below:AC10xx  the converted file's version is older than AC10xx
  from:AC10xx   the reference's version is AC10xx or newer
  ours:PATTERN  the converted file's value, as printed, matches PATTERN
  ref:PATTERN   the reference's value, as printed, matches PATTERN
  file:PATTERNS the reference's file name (without its folder) matches one of the patterns (separated by ",")
  like:PATTERN  both values, as printed and upper-cased, match PATTERN
  key:PATTERNS  the entity's handle (or the key it is matched by: a name, a dictionary path, "BLOCK#KIND#N(numbered)" for
                one the reference gives no handle) matches one of the patterns (separated by ",")
  notkey:PATTERNS  the key matches none of the patterns
  block:PATTERN the block of the entity (keyed alike) in either file, by its upper-cased name, matches PATTERN
  holdergone    the object stands in the extension dictionary of a record the converted file does not hold
  generated     an entity keyed by handle whose handle (a vertex's or attribute's: its entity's) is above every
                handle under which both files hold an entity: the conversion numbered it after all it read
The first row that matches a difference takes it.

The warnings of a pair (the file of its fifth field, or --warnings): one warning a line, as the converter printed it
after "warning: ", without the version a writer's warning begins with ("AC1009: "); through DWG the warnings of both
conversions. Where a pair gives its warnings, a difference taken by a row that names a warning no line of them matches
is "unwarned" (below); a pair without them is not checked.

The converted file is read as a strict reader takes it (drawing_compare.strict_check: ezdxf.readfile and its audit,
nothing repaired), and both files are compared as recover reads them.

Output, tabs between the fields:
  "audit", ROUTE, CONVERTED, what the strict read or the audit of the converted file found (a line each);
  "error", ROUTE, REFERENCE, CONVERTED, "reference: " or "converted: " and the reason: a file ezdxf cannot read;
  "diff", ROUTE, LIST ("other" when no row took it), KIND, ATTRIBUTE, the count, then one example: the converted
    file, the entity's handle (or name, path), the reference's value and the converted file's;
    the rows of each route sorted by count, largest first; accepted rows only with --all;
  "summary", ROUTE, KIND, "swept N", "kept N", "warned N", "no loss N", "open N", "other N" (summary only);
  "attribute", ROUTE, KIND, ATTRIBUTE, "warned", "no loss", "open" or "other", the warnings its rows quote or the
    reason of its first row (summary only: one line per attribute not kept);
  "unused", LIST, ROUTE, KIND, ATTRIBUTE, WHEN: an accepted row that took no difference;
  "unwarned", ROUTE, the row (LIST, ROUTE, KIND, ATTRIBUTE, WHEN, WARNING), the count of differences it took in pairs
    whose warnings none matches its WARNING, then one example: the converted file and the key (handle, name, path),
    the difference's kind and attribute, the reference's value and the converted file's;
  "warned", ROUTE, the row as above, the count of differences it took in pairs whose warnings one matches;
  "route", ROUTE, pairs, values compared, differences accepted by list as LIST=N separated by "|", other differences;
  "group", GROUP, ROUTE and the figures of "route" for the pairs of that group;
  "kept", ROUTE, WHAT, how many the references hold, how many of them the converted files keep: of the records that
    hold a true colour, their true colour and the index colour the file gives beside it; the line types whose pattern
    holds a text; the closed or periodic splines (kept: the same kind with its flags, degree, control points, knots
    and weights). A record counts as kept when the comparison found no difference, accepted or not, in those of its
    values.
Exit 0 (1 on a wrong command line).

Run it with /usr/bin/python3 (the system python that has python3-ezdxf), never a python found first on PATH.
"""
import fnmatch
import hashlib
import math
import os
import re
import sys
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# (load: the one loader of the tools, binary DXF, then recover; is_r12_form, allowed_name and is_allowed_form: the
# writer's rules of names, R12's and those of later versions)
from drawing_compare import (allowed_name, dxf_records, is_allowed_form, is_r12_form, load, mtext_sections,  # noqa: E402
                             name_in_file, strict_check)
from ezdxf.colors import DXF_DEFAULT_COLORS  # noqa: E402
from ezdxf.entities import DXFTagStorage  # noqa: E402
from ezdxf.math import Vec3  # noqa: E402

# Handles (group codes) whose value names another object.
HANDLE_CODES = set(range(320, 370)) | set(range(390, 400)) | {105, 480, 481, 1005}
# Attributes in degrees, compared modulo 360, and in radians, modulo 2 pi.
DEGREES = {"rotation", "start_angle", "end_angle", "oblique", "oblique_angle", "text_rotation", "angle",
           "pattern_angle", "view_twist_angle", "horizontal_direction", "text_direction_angle"}
RADIANS = {("ELLIPSE", "start_param"), ("ELLIPSE", "end_param")}
LAYOUT_NAMES = ("*MODEL_SPACE", "*PAPER_SPACE")
POINTS_2D = {"$LIMMIN", "$LIMMAX", "$PLIMMIN", "$PLIMMAX", "$VIEWCTR", "$SNAPBASE", "$SNAPUNIT", "$GRIDUNIT"}
# The kinds of dictionary whose entries the tree walk follows.
DICTIONARIES = ("DICTIONARY", "ACDBDICTIONARYWDFLT")
# The application-defined groups whose targets are compared where they stand (extension dictionary, owner), not as
# groups of their own.
OWN_GROUPS = ("{ACAD_REACTORS", "{ACAD_XDICTIONARY")


def upper(name):
    """A name upper-cased as the format compares names: each character by its simple mapping (a character whose
    upper case is more than one, such as "ß", stays as it is), not by Python's full case mapping."""
    return "".join(u if len(u := c.upper()) == 1 else c for c in name)


def is_anonymous(name):
    name = str(name)
    name = name.split(":", 1)[1] if ":" in name else name
    return name.startswith("*") and not upper(name).startswith(LAYOUT_NAMES)


def tag_value(code, value):
    """A group's value read from the file's text: a whole number or a number where it reads as one, else the text."""
    for kind in (int, float):
        try:
            return kind(value)
        except ValueError:
            pass
    return value


class FileTags:
    """What the comparison reads from the file's records itself, where ezdxf keeps no attribute of it or keeps one of
    several: the keys of each dictionary as given (ezdxf keeps the last of a key given twice), the
    application-defined groups of each record (ezdxf reads only those before a record's first subclass marker) and
    the THUMBNAILIMAGE section; and the handles of its records."""

    def __init__(self, path, encoding):
        self.handles = set()  # the handles (upper-cased) the file's records give themselves
        self.keys = {}  # a dictionary's handle (upper-cased) -> its keys, upper-cased, in the file's order
        self.groups = {}  # a record's handle (upper-cased) -> [(NAME, [(code, text), ...]), ...]
        self.thumbnail = None  # (size, the image's bytes) of the file's THUMBNAILIMAGE section
        with open(path, "rb") as f:
            binary = f.read(18) == b"AutoCAD Binary DXF"

        def text(value):  # an ASCII file's value, read as Latin-1, in the file's code page
            return value if binary else value.encode("latin-1").decode(encoding or "cp1252", errors="replace")

        for name, groups in dxf_records(path):
            if name == "SECTION":
                if any(code == 2 and value.strip() == "THUMBNAILIMAGE" for code, value in groups):
                    size = next((tag_value(90, value) for code, value in groups if code == 90), None)
                    try:
                        data = bytes.fromhex("".join(value.strip() for code, value in groups if code == 310))
                    except ValueError:
                        data = b"(not hexadecimal)"
                    self.thumbnail = (size, data)
                continue
            handle = next((value.strip().upper() for code, value in groups if code in (5, 105)), None)
            if handle is None:
                continue
            self.handles.add(handle)
            if name in DICTIONARIES:
                self.keys[handle] = [upper(text(value)) for code, value in groups if code == 3]
            app, markers = None, 0
            for code, value in groups:
                if code == 1001:
                    break  # extended data
                markers += code == 100
                if code != 102:
                    if app is not None:
                        app[1].append((code, text(value)))
                elif value.startswith("{") and not (name == "XRECORD" and markers):  # an XRECORD's data holds its own
                    app = None if value.strip() in OWN_GROUPS else (upper(text(value)[1:].strip()), [])
                    if app is not None:
                        self.groups.setdefault(handle, []).append(app)
                else:
                    app = None


class Drawing:
    """One file as the comparison sees it: key -> (kind, {attribute: value}, the ezdxf entity or None) for entities, blocks, table entries,
    header variables and objects."""

    def __init__(self, path, doc=None):
        self.path = path
        self.doc = doc if doc is not None else load(path)[0]
        # The oldest releases name themselves by release ("AC2.10", "AC1.40"): they come before every "AC10xx".
        version = self.doc.dxfversion or ""
        self.version = version if version.startswith("AC10") else "AC1000"
        self.db = self.doc.entitydb
        # A file of R12 or older written without handles (handling off, or no $HANDLING at all: files older than R10
        # have no handles): ezdxf numbered its entities itself.
        self.has_handles = self.version > "AC1009" or bool(self.doc.header.get("$HANDLING", 0))
        self.built = {}
        self.entity_blocks = {}  # an entity's key (by handle or by place) -> the upper-cased name of its block
        self.in_file = name_in_file(self.doc, path)
        self.tags = FileTags(path, getattr(self.doc, "encoding", None))

    def escaped_texts(self):
        """Whether ezdxf kept the \\U+XXXX escapes of the file's texts as written: in a binary file before R2007
        (recover, which reads a text file so, decodes them; ezdxf's binary reader does not)."""
        with open(self.path, "rb") as f:
            binary = f.read(18) == b"AutoCAD Binary DXF"
        return binary and self.version < "AC1021"

    def seed(self):
        """The first handle the file leaves free ($HANDSEED), as a number (None when it names none)."""
        try:
            return int(str(self.doc.header.get("$HANDSEED", "")), 16) or None
        except ValueError:
            return None

    def keyed(self, by_place, seed=None, blocks_by_place=False):
        """The items, the entities keyed by handle or (by_place) by their place in their block. An entity whose
        handle is seed or above was numbered by its reader (the reference file gave it none) and is keyed by its
        place among such entities. Anonymous blocks are keyed by place in a file of R12 or older, which has no block
        records, and (blocks_by_place) in one compared with such a file."""
        if (by_place, seed, blocks_by_place) not in self.built:
            self.by_place = by_place
            self.blocks_by_place = blocks_by_place
            self.new_from = seed
            self.entity_keys = {}
            self.items = {}
            self.paths = {}
            self.path_names(self.doc.rootdict, "")
            self.entities()
            self.tables()
            self.header()
            self.objects()
            if self.escaped_texts():
                self.items = {key: (kind, {name: decoded_all(value) for name, value in values.items()}, specimen)
                              for key, (kind, values, specimen) in self.items.items()}
            self.built[(by_place, seed, blocks_by_place)] = self.items
        return self.built[(by_place, seed, blocks_by_place)]

    def path_names(self, dictionary, path):
        """Each object of the named-object dictionary tree by handle -> its dictionary path."""
        if dictionary.dxf.handle in self.paths:
            return
        self.paths[dictionary.dxf.handle] = path or "/"
        for name, target in dictionary.items():
            target = self.db.get(target) if isinstance(target, str) else target
            if target is None:
                continue
            if target.dxftype() in DICTIONARIES:
                self.path_names(target, path + "/" + name)
            elif target.dxf.handle not in self.paths:
                self.paths[target.dxf.handle] = path + "/" + name

    # -- values ------------------------------------------------------------------------------------------------------
    def named(self, handle):
        """What a handle names: a table entry or block record by kind and name, an object of the named-object
        dictionary tree by kind and path, anything else by its handle."""
        if handle in (None, "", "0"):
            return "0"
        if self.by_place and handle.upper() in self.entity_keys:
            # Handles ezdxf gave the entities of a file without handles name nothing: the entity's key stands.
            return "ENTITY:" + self.entity_keys[handle.upper()]
        target = self.db.get(handle)
        if target is None:
            return "(dangling)"
        kind = target.dxftype()
        if kind in ("LAYER", "LTYPE", "STYLE", "DIMSTYLE", "UCS", "VIEW", "VPORT", "APPID", "BLOCK_RECORD", "LAYOUT",
                    "TABLE"):
            return kind + ":" + target.dxf.get("name", "")
        if handle in self.paths:
            return kind + ":" + self.paths[handle]
        return handle.upper()

    def attributes(self, e):
        values = {}
        for name, value in e.dxf.all_existing_dxf_attribs().items():
            if name == "handle":
                continue
            attr = e.DXFATTRIBS.get(name)
            if attr is not None and attr.code in HANDLE_CODES or name == "owner":
                value = self.named(value)
            values[name] = value
        return values

    def extended(self, e, values):
        """Adds the record's extended data ("xdata:APP") and its application-defined groups ("appdata:NAME", the
        group's values in order, handles by what they name)."""
        handle = str(e.dxf.get("handle", "")).upper() if hasattr(e, "dxf") else ""
        for name, tags in self.tags.groups.get(handle, ()):
            values["appdata:" + name] = [(code, self.named(value.strip().upper()) if code in HANDLE_CODES else
                                          tag_value(code, value)) for code, value in tags]
        try:
            data = e.xdata.data if e.xdata else {}
        except AttributeError:
            return
        for app, tags in data.items():
            items = []
            for tag in tags:
                if tag.code == 1001:
                    continue
                value = tag.value
                if tag.code == 1005:
                    value = self.named(value)
                items.append((tag.code, value))
            if upper(app) == "ACAD" and e.dxftype() == "MTEXT":
                items, height = mtext_sections(items)
                if height is not None and "defined_height" not in values:
                    values["defined_height"] = height
                if not items:
                    continue
            values["xdata:" + upper(app)] = items

    def extension_objects(self, e, path):
        try:
            if not e.has_extension_dict:
                return
            dictionary = e.get_extension_dict().dictionary
        except Exception:
            return
        key = path + "/{xdict}"
        self.paths.setdefault(dictionary.dxf.handle, key)
        self.items[("OBJECT", key)] = (dictionary.dxftype(), self.object_values(dictionary), dictionary)
        self.dictionary_tree(dictionary, key)

    def dictionary_tree(self, dictionary, path, seen=None):
        seen = set() if seen is None else seen
        if dictionary.dxf.handle in seen:
            return
        seen.add(dictionary.dxf.handle)
        for name, target in dictionary.items():
            if isinstance(target, str):
                target = self.db.get(target)
            key = path + "/" + upper(name)
            if target is None:
                self.items[("OBJECT", key)] = ("(dangling)", {}, None)
                continue
            kind = target.dxftype()
            if hasattr(target, "dxf"):
                if not self.held(target):
                    continue
                self.paths.setdefault(target.dxf.handle, key)  # an extension dictionary's objects by their path
            self.items[("OBJECT", key)] = (kind, self.object_values(target), target)
            if kind in DICTIONARIES:
                self.dictionary_tree(target, key, seen)
            self.extension_objects(target, key)

    def object_values(self, target):
        """An object's attributes, the data ezdxf keeps outside them (object_data), a kind ezdxf does not model by its
        tags in order ("tags"), the keys a dictionary gives more than once ("(duplicate key)"), its extended data and
        application-defined groups."""
        if not hasattr(target, "dxf"):
            return {"(unreadable)": "no attributes"}
        values = self.attributes(target)
        kind = target.dxftype()
        if kind == "XRECORD":
            values["values"] = [(t.code, self.named(t.value) if t.code in HANDLE_CODES else t.value)
                                for t in target.tags]
        elif isinstance(target, DXFTagStorage):
            tags = [tag for subclass in target.xtags.subclasses[1:] for tag in subclass]
            for embedded in getattr(target, "embedded_objects", None) or ():
                tags.extend(embedded)
            values["tags"] = [(t.code, self.named(t.value) if t.code in HANDLE_CODES else t.value) for t in tags]
        else:
            values.update(object_data(target, self.named))
        if kind in DICTIONARIES:
            keys = self.tags.keys.get(target.dxf.handle.upper(), [])
            twice = sorted({key for key in keys if keys.count(key) > 1})
            if twice:
                values["(duplicate key)"] = twice
        self.extended(target, values)
        return values

    # -- entities ----------------------------------------------------------------------------------------------------
    def entity_values(self, e):
        values = self.attributes(e)
        values.update(geometry(e))
        self.extended(e, values)
        return values

    def add_entity(self, e, key):
        self.items[("ENTITY", key)] = (e.dxftype(), self.entity_values(e), e)
        self.extension_objects(e, key)

    def block_keys(self):
        """Each block by name -> its key: the upper-cased name; an anonymous block's record handle, or (by place, and
        in a file of R12 or older, which has no block records: ezdxf makes them) its kind letter and its place among
        the anonymous blocks of that letter ("*D#2")."""
        keys = {}
        seen = defaultdict(int)
        for block in self.doc.blocks:
            name = block.name
            if not is_anonymous(name):
                keys[name] = upper(name)
            elif self.by_place or self.blocks_by_place or self.version <= "AC1009":
                keys[name] = f"{upper(name[:2])}#{seen[upper(name[:2])]}"
                seen[upper(name[:2])] += 1
            else:
                keys[name] = block.block_record_handle
        return keys

    def entities(self):
        """Entities by handle (by place: by kind and place among the entities of that kind in their block); their
        vertices and attributes by their entity's key and their place in it, their own handle compared as an
        attribute."""
        keys = self.block_keys()
        for block in self.doc.blocks:
            layout_key = keys[block.name]
            places = defaultdict(int)
            for e in block:
                kind = e.dxftype()
                handle = e.dxf.get("handle", "").upper()
                numbered = self.new_from is not None and int(handle or "0", 16) >= self.new_from
                if self.by_place or numbered:
                    key = f"{layout_key}#{kind}#{places[kind, numbered]}" + ("(numbered)" if numbered else "")
                    places[kind, numbered] += 1
                else:
                    key = handle
                self.entity_keys[handle] = key
                self.entity_blocks[key] = upper(block.name)
                self.add_entity(e, key)
                subs = list(e.vertices) if kind == "POLYLINE" else list(e.attribs) if kind == "INSERT" else []
                for k, sub in enumerate(subs):
                    self.add_entity(sub, f"{key}/{k}")
                    if not self.by_place:
                        self.items[("ENTITY", f"{key}/{k}")][1]["handle"] = sub.dxf.get("handle", "").upper()

    # -- blocks, tables, header --------------------------------------------------------------------------------------
    def tables(self):
        keys = self.block_keys()
        for block in self.doc.blocks:
            name = block.name
            key = keys[name]
            if not name.startswith("*") and not self.in_file(name):
                continue  # made by ezdxf on loading (the standard arrow blocks it adds to an R13 file)
            if upper(name).startswith("*PAPER_SPACE") and upper(name) != "*PAPER_SPACE":
                key = "*PAPER_SPACE:" + self.named(block.block_record.dxf.get("layout", "0"))
            values = {"block:" + k: v for k, v in self.attributes(block.block).items()}
            values.update({"record:" + k: v for k, v in self.attributes(block.block_record).items()})
            self.extended(block.block_record, values)
            self.items[("BLOCK", key)] = ("BLOCK", values, {"block:": block.block, "record:": block.block_record})
            self.extension_objects(block.block_record, "BLOCK:" + str(key))
        for table in (self.doc.layers, self.doc.linetypes, self.doc.styles, self.doc.dimstyles, self.doc.ucs,
                      self.doc.views, self.doc.viewports, self.doc.appids):
            seen = defaultdict(int)
            for entry in table:
                name = upper(entry.dxf.get("name", ""))
                kind = entry.dxftype()
                if kind == "STYLE" and not name:  # shape files are named by their font file
                    name = "(shape) " + upper(entry.dxf.get("font", ""))
                key = f"{kind}:{name}" + (f"#{seen[name]}" if seen[name] else "")
                seen[name] += 1
                values = self.attributes(entry)
                if kind == "LTYPE":
                    try:
                        # An element's flags 0 (74: a dash alone), which R12 line types leave out, are its default;
                        # ezdxf keeps the handle of an R12 entry among the pattern's groups.
                        pattern = [(t.code, t.value) for t in entry.pattern_tags.tags
                                   if (t.code, t.value) != (74, 0) and t.code != 5]
                        # A line type given without pattern groups is the one of no elements (72 65, 73 0, 40 0).
                        if all(code == 72 or (code in (73, 40) and not value) for code, value in pattern):
                            pattern = []
                        values["pattern"] = pattern
                    except Exception:
                        pass
                self.extended(entry, values)
                self.items[("TABLE", key)] = (kind, values, entry)
                self.extension_objects(entry, key)

    def header(self):
        values = {}
        for name in self.doc.header.varnames():
            value = self.doc.header[name]
            # A 2D point a file gives with a Z of 0 (30 0.0) is the same point: the format holds none.
            if name in POINTS_2D and sequence(value) is not None and len(value) == 3 and value[2] == 0:
                value = tuple(value[:2])
            values[name] = value
        self.items[("HEADER", "")] = ("HEADER", values, None)

    def held(self, target):
        """Whether the file holds the object itself: ezdxf makes the dictionaries and objects a drawing requires (the
        root dictionary, layouts, materials, styles) where a file lacks them (an R12 file, one without an OBJECTS
        section), with values of its own; those it made are left out, with what they hold."""
        return target.dxf.handle.upper() in self.tags.handles

    def objects(self):
        root = self.doc.rootdict
        if not self.held(root):
            return
        self.items[("OBJECT", "/")] = (root.dxftype(), self.object_values(root), root)
        self.dictionary_tree(root, "")
        if self.tags.thumbnail is not None:
            size, data = self.tags.thumbnail
            self.items[("THUMBNAIL", "")] = ("THUMBNAILIMAGE", {
                "size": size, "bytes": f"{len(data)} bytes, sha1 {hashlib.sha1(data).hexdigest()}"}, None)


def object_data(e, named):
    """The data of an object that ezdxf keeps outside its DXF attributes, handles by what they name."""
    t = e.dxftype()
    out = {}
    try:
        if t == "MLINESTYLE":
            out["elements"] = [(x.offset, x.color, x.linetype) for x in e.elements]
        elif t == "MATERIAL":
            for name, matrix in sorted(vars(e).items()):
                if name.endswith("_matrix") and matrix is not None:
                    out[name] = [tuple(row) for row in matrix.rows()]
        elif t == "VISUALSTYLE":
            out["acad_xdata"] = [(tag.code, tag.value) for tag in e.acad_xdata or ()]
        elif t == "GROUP":
            out["entities"] = [named(h) for h in e.handles()]
        elif t == "SORTENTSTABLE":
            out["table"] = [(named(h), str(sort).upper()) for h, sort in e]
        elif t in ("IDBUFFER", "FIELDLIST", "LAYER_FILTER"):
            out["handles"] = [named(h) for h in e.handles]
        elif t == "GEODATA":
            for name in ("source_vertices", "target_vertices", "faces", "coordinate_system_definition"):
                value = getattr(e, name, None)
                if value is not None:
                    out[name] = value if isinstance(value, str) else [tuple(v) for v in value]
    except Exception as exc:  # data ezdxf could not give: the reason is the value
        out["(unreadable)"] = str(exc)
    return out


def geometry(e):
    """The data of an entity that ezdxf keeps outside its DXF attributes."""
    t = e.dxftype()
    out = {}
    try:
        if t == "LWPOLYLINE":
            out["points"] = [tuple(p) for p in e.get_points("xyseb")]
        elif t in ("SPLINE", "HELIX"):
            out["control_points"] = [tuple(p) for p in e.control_points]
            out["fit_points"] = [tuple(p) for p in e.fit_points]
            out["knots"] = list(e.knots)
            out["weights"] = list(e.weights)
        elif t in ("HATCH", "MPOLYGON"):
            out["paths"] = [boundary_path(p) for p in e.paths]
            out["spline_edge_fit"] = [spline_edge_fit(p) for p in e.paths]
            if e.pattern is not None:
                out["pattern"] = [(line.angle, tuple(line.base_point), tuple(line.offset), list(line.dash_length_items))
                                  for line in e.pattern.lines]
            if e.gradient is not None:
                g = e.gradient
                out["gradient"] = (g.name, g.color1, g.color2, g.one_color, g.tint, g.rotation, g.centered,
                                   g.kind, g.number_of_colors)
            out["seeds"] = [tuple(s) for s in e.seeds]
        elif t == "MTEXT":
            out["text"] = e.text
            if e.has_columns:
                c = e.columns
                out["columns"] = (int(c.column_type), c.count, c.width, c.gutter_width, c.auto_height,
                                  c.reversed_column_flow, list(c.heights))
        elif t in ("ATTRIB", "ATTDEF"):
            if e.has_embedded_mtext_entity:
                mtext = e.virtual_mtext_entity()
                out["mtext"] = mtext.text
                for name, value in mtext.dxf.all_existing_dxf_attribs().items():
                    if name not in ("handle", "owner"):
                        out["mtext:" + name] = value
        elif t == "LEADER":
            # A vertex is a 3D point: one a file gives without its 30 lies at Z 0 (ezdxf keeps it as given).
            out["vertices"] = [tuple(Vec3(v)) for v in e.vertices]
        elif t == "MLINE":
            out["vertices"] = [(tuple(v.location), tuple(v.line_direction), tuple(v.miter_direction),
                                [list(p) for p in v.line_params], [list(p) for p in v.fill_params])
                               for v in e.vertices]
        elif t == "MESH":
            out["vertices"] = [tuple(v) for v in e.vertices]
            out["faces"] = [list(f) for f in e.faces]
            out["edges"] = [list(f) for f in e.edges]
            out["creases"] = list(e.creases)
        elif t in ("IMAGE", "WIPEOUT"):
            out["boundary_path"] = [tuple(v) for v in e.boundary_path]
        elif t == "VIEWPORT":
            out["frozen_layers"] = sorted(upper(str(n)) for n in e.frozen_layers)
    except Exception as exc:  # data ezdxf could not give: the reason is the value
        out["(unreadable)"] = str(exc)
    return out


def boundary_path(p):
    kind = type(p).__name__
    if kind == "PolylinePath":
        return (kind, p.path_type_flags, p.is_closed, [tuple(v) for v in p.vertices])
    edges = []
    for edge in p.edges:
        name = type(edge).__name__
        if name == "LineEdge":
            edges.append((name, tuple(edge.start), tuple(edge.end)))
        elif name == "ArcEdge":
            edges.append((name, tuple(edge.center), edge.radius, edge.start_angle, edge.end_angle, edge.ccw))
        elif name == "EllipseEdge":
            edges.append((name, tuple(edge.center), tuple(edge.major_axis), edge.ratio, edge.start_angle,
                          edge.end_angle, edge.ccw))
        elif name == "SplineEdge":
            edges.append((name, edge.degree, edge.rational, edge.periodic, list(edge.knot_values),
                          [tuple(v) for v in edge.control_points], list(edge.weights)))
        else:
            edges.append((name,))
    return (kind, p.path_type_flags, edges)


def spline_edge_fit(p):
    """The fit data of a boundary path's spline edges (fit points, start and end tangent), a value of its own
    ("spline_edge_fit"): R2000 holds none, R2010 does (group 97)."""
    return [([tuple(v) for v in edge.fit_points], tuple(edge.start_tangent or ()), tuple(edge.end_tangent or ()))
            for edge in getattr(p, "edges", []) if type(edge).__name__ == "SplineEdge"]


# -- comparison ------------------------------------------------------------------------------------------------------
def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def near(a, b, period=None):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    if math.isinf(a) or math.isinf(b):
        return a == b
    d = abs(a - b)
    if period:
        d = d % period
        d = min(d, period - d)
    return d <= 1e-6 * max(1.0, abs(a), abs(b))


def sequence(v):
    """The value as a list of its parts, or None for a single value (a point is a list of its coordinates)."""
    if isinstance(v, (str, bytes)) or v is None or is_number(v) or isinstance(v, bool):
        return None
    try:
        return list(v)
    except TypeError:
        return None


def text(v):
    if is_number(v) and not isinstance(v, int):
        return repr(float(v))
    if isinstance(v, (list, tuple)) or sequence(v) is not None:
        return "(" + ", ".join(text(x) for x in sequence(v)) + ")"
    return str(v)


def same_value(a, b):
    """Whether two values are the same as the comparison sees them."""
    differs = []
    compare_values(a, b, None, lambda *args: differs.append(args))
    return not differs


def compare_values(a, b, period, emit, path=""):
    """Compares two values, emitting (path, a, b) per scalar that differs; answers the scalars compared."""
    sa, sb = sequence(a), sequence(b)
    if sa is None and sb is None:
        if is_number(a) and is_number(b):
            same = near(float(a), float(b), period)
        else:
            same = a == b
        if not same:
            emit(path, a, b)
        return 1
    if sa is None or sb is None:
        emit(path, a, b)
        return 1
    count = 1
    if len(sa) != len(sb):
        emit(path + "(count)", len(sa), len(sb))
    for x, y in zip(sa, sb):
        count += compare_values(x, y, period, emit, path)
    return count


# The true colours the standard palette holds exactly (indexes 1 to 255), as 0xRRGGBB.
PALETTE_COLOURS = set(DXF_DEFAULT_COLORS[1:256])
# The WARNING of an accepted row that accepts no loss.
NO_LOSS = "(no loss)"
# The version a writer's warning begins with, as the converter prints it ("AC1009: ").
WRITER_VERSION = re.compile(r"^AC1\d\d\d: ")


def read_warnings(path):
    """The warnings of a pair's file, one a line, each without the version a writer's warning begins with."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        return [WRITER_VERSION.sub("", line.rstrip("\n")) for line in f if line.strip()]


class WarningCheck:
    """The accepted rows that name a warning, held to the warnings of the pair being compared: a difference such a row
    takes where none of them matches its pattern is unwarned. Both comparison tools use it."""

    def __init__(self, table):
        self.table = table
        self.warnings = None  # the warnings of the pair being compared; None: the pair gives none, nothing is checked
        self.met = {}  # a row's index -> whether a warning of the pair matches its pattern
        self.unwarned = {}  # (route, a row's index) -> [count, example]
        self.warned = defaultdict(int)  # (route, a row's index) -> count

    def pair(self, warnings):
        self.warnings = warnings
        self.met = {}

    def check(self, route, index, example):
        """A difference of ROUTE that the row INDEX took (EXAMPLE: where it is, its kind and attribute, both
        values)."""
        pattern = self.table[index][5]
        if self.warnings is None or pattern == NO_LOSS:
            return
        if index not in self.met:
            self.met[index] = any(fnmatch.fnmatchcase(w, one) for one in pattern.split("|") for w in self.warnings)
        if self.met[index]:
            self.warned[(route, index)] += 1
        else:
            entry = self.unwarned.setdefault((route, index), [0, example])
            entry[0] += 1

    def report(self, write_fields):
        for what, figures in (("warned", self.warned), ("unwarned", self.unwarned)):
            for (route, index), value in sorted(figures.items()):
                count, example = (value, ()) if what == "warned" else value
                write_fields([what, route] + list(self.table[index][:6]) + [str(count)] + [str(x) for x in example])


class Totals:
    def __init__(self, table):
        self.table = table
        self.compared = defaultdict(int)
        self.pairs = defaultdict(int)
        self.rows = {}  # (route, list, kind, attribute) -> [count, example]
        self.used = set()
        self.group = ""  # the folder of the pair being compared
        self.groups = defaultdict(lambda: [0, 0, defaultdict(int)])  # (group, route) -> pairs, compared, by list
        self.kept = defaultdict(lambda: [0, 0])  # (route, what) -> held by the references, kept
        self.warnings = WarningCheck(table)
        self.held = defaultdict(set)  # route -> the (kind, attribute) the references hold other than at its default
        self.taken = defaultdict(set)  # (route, kind, attribute) -> the rows (their index; -1 none) that took one

    def classify(self, route, kind, attribute, a, b, key, ref_version, our_version, ref_file, unset=False, block=None,
                 above=None, gone=False):
        """The list of the first row that takes the difference ("other" for none) and that row's index (-1)."""
        for i, row in enumerate(self.table):
            lst, r, k, at, when = row[:5]
            if not (any(fnmatch.fnmatchcase(route, one) for one in r.split("|")) and
                    any(fnmatch.fnmatchcase(kind, one) for one in k.split("|")) and
                    any(fnmatch.fnmatchcase(attribute, one) for one in at.split("|"))):
                continue
            if all(condition_holds(c, a, b, ref_version, our_version, ref_file, key, unset, block, above, gone)
                   for c in when.split(";")):
                self.used.add(i)
                return lst, i
        return "other", -1

    def add(self, route, kind, attribute, a, b, key, where, versions, unset=False, block=None, above=None,
            gone=False):
        lst, row_index = self.classify(route, kind, attribute, a, b, key, *versions, unset, block, above, gone)
        self.taken[(route, kind, attribute.split("(", 1)[0] if not attribute.startswith("(") else attribute)].add(
            row_index)
        self.groups[(self.group, route)][2][lst] += 1
        row = self.rows.setdefault((route, lst, kind, attribute), [0, None])
        row[0] += 1
        if row[1] is None:
            row[1] = (where, text(a), text(b))
        if row_index >= 0:
            self.warnings.check(route, row_index, (where, kind, attribute, text(a), text(b)))


UNICODE_ESCAPE = re.compile(r"\\U\+([0-9A-Fa-f]{4})")
SPECIAL_CODES = re.compile(r"%%([dDpPcC])")


def decoded(text):
    """A text with its \\U+XXXX escapes and its special codes %%d, %%p and %%c read as the characters they stand for
    (degree, plus-minus, diameter)."""
    text = SPECIAL_CODES.sub(lambda m: {"d": "\u00b0", "p": "\u00b1", "c": "\u2205"}[m.group(1).lower()], text)
    return UNICODE_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


def decoded_texts(value):
    """A value with every text in it read as decoded reads it, a list or tuple part by part."""
    if isinstance(value, str):
        return decoded(value)
    if isinstance(value, (list, tuple)):
        return [decoded_texts(v) for v in value]
    return value


def decoded_all(value):
    """A value with every text in it decoded (decoded): a list or tuple part by part."""
    if isinstance(value, str):
        return UNICODE_ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), value)
    if isinstance(value, (list, tuple)):
        return type(value)(decoded_all(v) for v in value)
    return value


def condition_holds(c, a, b, ref_version, our_version, ref_file, key, unset=False, block=None, above=None,
                    gone=False):
    c = c.strip()
    if c == "any":
        return True
    if c == "decoded":
        if isinstance(a, str) and isinstance(b, str):
            return decoded(a) == decoded(b)
        return (sequence(a) is not None and sequence(b) is not None and
                same_value(decoded_texts(a), decoded_texts(b)))
    if c == "cut":
        # (a text cut inside an escape or a special code ends with a part of it)
        start = re.sub(r"(\\(U(\+[0-9A-Fa-f]{0,3})?)?|%{1,2})$", "", b) if isinstance(b, str) else None
        return (isinstance(a, str) and start is not None and len(decoded(start)) < len(decoded(a)) and
                decoded(a).startswith(decoded(start)))
    if c == "absent":
        return b is None
    if c == "palette":
        return isinstance(a, int) and not isinstance(a, bool) and a in PALETTE_COLOURS
    if c == "new":
        return a is None
    if c == "unset":
        return unset
    if c.startswith("bits:"):
        return (isinstance(a, int) and isinstance(b, int) and not isinstance(a, bool) and not isinstance(b, bool)
                and (a ^ b) & ~int(c[5:]) == 0)
    if c == "case":
        return isinstance(a, str) and isinstance(b, str) and upper(a) == upper(b)
    if c == "anonymous":
        return a is not None and b is not None and is_anonymous(a) and is_anonymous(b)
    if c in ("r12name", "renamed"):
        if a is None or b is None or upper(text(a)) == upper(text(b)):
            return False
        is_form = is_r12_form if c == "r12name" else is_allowed_form
        if is_form(text(a), text(b)):
            return True
        # A name by its table ("BLOCK_RECORD:some block"): the tables alike, the names compared.
        a_kind, a_colon, a_name = text(a).partition(":")
        b_kind, b_colon, b_name = text(b).partition(":")
        return bool(a_colon and b_colon) and a_kind == b_kind and is_form(a_name, b_name)
    if c == "misnamed":
        return key != allowed_name(key)
    if c.startswith("below:"):
        return our_version < c[6:]
    if c.startswith("from:"):
        return ref_version >= c[5:]
    if c.startswith("ours:"):
        return b is not None and fnmatch.fnmatchcase(text(b), c[5:])
    if c.startswith("ref:"):
        return a is not None and fnmatch.fnmatchcase(text(a), c[4:])
    if c.startswith("like:"):
        return all(v is not None and fnmatch.fnmatchcase(upper(text(v)), c[5:]) for v in (a, b))
    if c.startswith("key:"):
        return any(fnmatch.fnmatchcase(key, p) for p in c[4:].split(","))
    if c.startswith("notkey:"):
        return not any(fnmatch.fnmatchcase(key, p) for p in c[7:].split(","))
    if c == "holdergone":
        return gone
    if c == "generated":
        handle = key.split("/")[0]
        return (above is not None and handle != "" and all(ch in "0123456789ABCDEF" for ch in handle) and
                int(handle, 16) > above)
    if c.startswith("block:"):
        return any(name is not None and fnmatch.fnmatchcase(name, c[6:]) for name in block or ())
    if c.startswith("file:"):
        return any(fnmatch.fnmatchcase(ref_file, p) for p in c[5:].split(","))
    raise ValueError("unknown condition " + c)


def default_of(kind_entity, name):
    """The DXF default of an attribute of the entity (of a dictionary prefix -> entity, by the name's prefix)."""
    if isinstance(kind_entity, dict):
        prefix = name[:name.find(":") + 1]
        kind_entity, name = kind_entity.get(prefix), name[len(prefix):]
    if kind_entity is None:
        return None
    attr = kind_entity.DXFATTRIBS.get(name) if hasattr(kind_entity, "DXFATTRIBS") else None
    return None if attr is None else attr.default


# What the comparison counts as kept ("kept" in its output): a name, which items of the reference it counts, and the
# attributes the item must keep.
KEPT = (
    ("true colours", lambda kind, v: v.get("true_color") is not None, ("true_color",)),
    ("index colours given beside a true colour",
     lambda kind, v: v.get("true_color") is not None and v.get("color") is not None, ("color",)),
    ("line types with texts", lambda kind, v: kind == "LTYPE" and any(code == 9 for code, _ in v.get("pattern", ())),
     ("pattern",)),
    ("closed or periodic splines", lambda kind, v: kind == "SPLINE" and int(v.get("flags", 0)) & 3,
     ("flags", "degree", "control_points", "knots", "weights")),
)


def compare_drawings(route, ref, ours, totals):
    """Adds the differences of one pair to totals. Entities are matched by handle unless either file has none."""
    by_place = not (ref.has_handles and ours.has_handles)
    seed = None if by_place else ref.seed()
    old = min(ref.version, ours.version) <= "AC1009"
    ref_items, our_items = ref.keyed(by_place, seed, old), ours.keyed(by_place, seed, old)
    versions = (ref.version, ours.version, os.path.basename(ref.path))
    where_file = os.path.basename(ours.path)

    # The highest handle under which both files hold an entity (None when entities are matched by place).
    shared = [int(name, 16) for section, name in set(ref_items) & set(our_items)
              if section == "ENTITY" and name and all(ch in "0123456789ABCDEF" for ch in name)]
    above = max(shared, default=0) if not by_place else None

    differing = defaultdict(set)  # an item's key -> its attributes that differ (without their path)

    def holder_gone(name):
        """Whether the record whose extension dictionary holds the item (its key before the last "/{xdict}") is one the
        converted file does not hold."""
        if not name or "/{xdict}" not in name:
            return False
        holder = name.rsplit("/{xdict}", 1)[0]
        sections = ("ENTITY", "OBJECT", "TABLE", "BLOCK")
        return (any((section, holder) in ref_items for section in sections) and
                not any((section, holder) in our_items for section in sections))

    def diff(kind, attribute, a, b, where, unset=False):
        differing[key].add(attribute.split("(", 1)[0] if attribute not in ("(missing)", "(kind)") else attribute)
        block = (ref.entity_blocks.get(where), ours.entity_blocks.get(where))
        totals.add(route, kind, attribute, a, b, where, f"{where_file} {where}", versions, unset, block, above,
                   holder_gone(where))

    compared = 0
    for key in sorted(set(ref_items) | set(our_items), key=str):
        section, name = key
        where = name if name else section
        mine, theirs = ref_items.get(key), our_items.get(key)
        if mine is None:
            diff(theirs[0], "(added)", None, theirs[0], where)
            compared += 1
            continue
        kind, a_values, specimen = mine
        compared += 1
        for attribute, a in a_values.items():
            default = default_of(specimen, attribute)
            if a is not None and (default is None or not same_value(a, default)):
                totals.held[route].add((kind, attribute))
        if theirs is None:
            diff(kind, "(missing)", kind, None, where)
            continue
        if theirs[0] != kind:
            diff(kind, "(kind)", kind, theirs[0], where)
            continue
        b_values = theirs[1]
        for attribute in sorted(set(a_values) | set(b_values)):
            a = a_values.get(attribute)
            b = b_values.get(attribute)
            unset = a is None
            if a is None:
                a = default_of(specimen, attribute)
            if b is None:
                b = default_of(specimen, attribute)
            if a is None and b is None:
                continue
            if a is None or b is None:
                diff(kind, attribute, a, b, where, unset)
                compared += 1
                continue
            period = 360.0 if attribute in DEGREES else 2 * math.pi if (kind, attribute) in RADIANS else None
            compared += compare_values(
                a, b, period, lambda path, x, y: diff(kind, attribute + path, x, y, where, unset))
    for what, holds, attributes in KEPT:
        for key, (kind, values, _) in ref_items.items():
            if not holds(kind, values):
                continue
            figures = totals.kept[(route, what)]
            figures[0] += 1
            figures[1] += not (differing[key] & ({"(missing)", "(kind)"} | set(attributes)))
    totals.compared[route] += compared
    totals.pairs[route] += 1
    group = totals.groups[(totals.group, route)]
    group[0] += 1
    group[1] += compared


def read_table(path):
    """The accepted rows of TABLE.tsv, each LIST, ROUTE, KIND, ATTRIBUTE, WHEN, WARNING and REASON."""
    rows = []
    if not path:
        return rows
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 7 or not fields[5]:
                raise ValueError("an accepted row without its seven fields (a WARNING or (no loss)): " + line)
            rows.append(fields)
    return rows


def write(line):
    sys.stdout.buffer.write((line.replace("\n", " ") + "\n").encode("utf-8", "surrogateescape"))


def report(totals, show_all):
    routes = sorted(set(totals.pairs) | {r for r, _, _, _ in totals.rows})
    for route in routes:
        rows = [(k, v) for k, v in totals.rows.items() if k[0] == route]
        rows.sort(key=lambda kv: (-kv[1][0], kv[0]))
        by_list = defaultdict(int)
        for (r, lst, kind, attribute), (count, example) in rows:
            if lst != "other":
                by_list[lst] += count
            if lst == "other" or show_all:
                write("\t".join(["diff", route, lst, kind, attribute, str(count)] + [str(x) for x in example]))
        other = sum(v[0] for k, v in rows if k[1] == "other")
        accepted = "|".join(f"{k}={v}" for k, v in sorted(by_list.items()))
        write(f"route\t{route}\t{totals.pairs[route]}\t{totals.compared[route]}\t{accepted}\t{other}")
    for (group, route), (pairs, compared, by_list) in sorted(totals.groups.items()):
        accepted = "|".join(f"{k}={v}" for k, v in sorted(by_list.items()) if k != "other")
        write(f"group\t{group}\t{route}\t{pairs}\t{compared}\t{accepted}\t{by_list.get('other', 0)}")
    for (route, what), (held, kept) in sorted(totals.kept.items()):
        write(f"kept\t{route}\t{what}\t{held}\t{kept}")
    for i, row in enumerate(totals.table):
        if i not in totals.used:
            write("\t".join(["unused"] + row[:5]))
    totals.warnings.report(lambda fields: write("\t".join(fields)))


def summary(totals):
    """Per route and kind: the attributes the references hold other than at their defaults (swept), and of those the
    ones kept (no difference), warned (each difference taken by a row that names a warning), no loss (taken by rows
    that say why the difference is none: the same value written another way, the judge's limit), open (a row of the
    list "open") and other (no row); then each attribute not kept, with the warnings or the reasons of the rows."""
    lines = []
    for route in sorted(totals.held):
        by_kind = defaultdict(list)
        for kind, attribute in totals.held[route]:
            by_kind[kind].append(attribute)
        for kind in sorted(by_kind):
            figures = defaultdict(int)
            notes = []
            whole = (totals.taken.get((route, kind, "(missing)"), set()) |
                     totals.taken.get((route, kind, "(kind)"), set()))
            for attribute in sorted(by_kind[kind]):
                rows = totals.taken.get((route, kind, attribute), set()) | whole
                if not rows:
                    figures["kept"] += 1
                    continue
                if -1 in rows:
                    verdict, said = "other", ""
                else:
                    reasons = [totals.table[i][6] if len(totals.table[i]) > 6 else "" for i in sorted(rows)]
                    warned = [totals.table[i][5] for i in sorted(rows) if totals.table[i][5] != NO_LOSS]
                    if any(totals.table[i][0] == "open" for i in rows):
                        verdict, said = "open", reasons[0]
                    elif warned:
                        verdict, said = "warned", "; ".join(sorted(set(warned)))
                    else:
                        verdict, said = "no loss", reasons[0]
                figures[verdict] += 1
                notes.append((attribute, verdict, said))
            lines.append("\t".join(["summary", route, kind, f"swept {len(by_kind[kind])}"] +
                                    [f"{name} {figures[name]}" for name in ("kept", "warned", "no loss", "open",
                                                                            "other")]))
            for attribute, verdict, said in notes:
                lines.append("\t".join(["attribute", route, kind, attribute, verdict, said]))
    for line in lines:
        write(line)


def edit(path, change):
    with open(path, encoding="utf-8") as f:
        content = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(change(content))


def file_additions(content, dictionary, value, thumbnail):
    """An ezdxf file's text with an object of a kind ezdxf does not model (MYOBJECT, its text VALUE) as entry MINE of
    DICTIONARY, and a THUMBNAILIMAGE section of the bytes THUMBNAIL (hexadecimal)."""
    handle, owner = "FFF0", dictionary.dxf.handle
    head = f"  0\nDICTIONARY\n  5\n{owner}\n"
    at = content.index(head)
    at = content.index("100\nAcDbDictionary\n", at) + len("100\nAcDbDictionary\n")
    content = content[:at] + f"  3\nMINE\n350\n{handle}\n" + content[at:]
    record = f"  0\nMYOBJECT\n  5\n{handle}\n330\n{owner}\n100\nAcDbMyObject\n  1\n{value}\n340\n{owner}\n"
    end = content.rindex("  0\nENDSEC\n")
    section = f"  0\nSECTION\n  2\nTHUMBNAILIMAGE\n 90\n{len(thumbnail) // 2}\n310\n{thumbnail}\n  0\nENDSEC\n"
    return content[:end] + record + "  0\nENDSEC\n" + section + content[end + len("  0\nENDSEC\n"):]


def selftest():
    """The comparison of a drawing with a copy changed in known ways finds those changes and no others."""
    import tempfile
    import ezdxf
    with tempfile.TemporaryDirectory() as folder:
        doc = ezdxf.new("R2013")
        doc.appids.add("MYAPP")
        doc.layers.add("Walls")
        msp = doc.modelspace()
        line = msp.add_line((0, 0), (1, 1), dxfattribs={"color": 1, "layer": "Walls"})
        line.set_xdata("MYAPP", [(1000, "tag"), (1040, 2.5)])
        text = msp.add_text("gone")
        polyline = msp.add_lwpolyline([(0, 0), (10, 0), (10, 10)])
        mydict = doc.rootdict.add_new_dict("MYDICT")
        record = mydict.add_xrecord("REC")
        record.reset([(1, "value"), (40, 1.0)])
        mydict.add_xrecord("OTHER")
        image = doc.add_image_def("image.png", (640, 360))
        variable = doc.rootdict.add_dict_var("MYVAR", "1")
        style = doc.mline_styles.new("MYSTYLE")
        style.elements.append(0.5, 1)
        style.elements.append(-0.5, 2)
        line.set_app_data("MYAPP", [(1, "first"), (330, line.dxf.handle)])
        record.set_app_data("MYAPP", [(1, "first")])
        reference = os.path.join(folder, "reference.dxf")
        doc.saveas(reference)
        # Both files hold an object of a kind ezdxf does not model (kept as its tags) and a thumbnail.
        edit(reference, lambda t: file_additions(t, mydict, "first", "01020304"))
        line.dxf.color = 2  # a value
        line.dxf.thickness = 2.0  # a value the reference does not hold, accepted below
        text.destroy()  # an entity
        polyline.set_points([(0, 0), (10, 1e-9), (10, 10.001)])  # a point within 1e-6, a point off
        polyline.closed = True  # flag 1, accepted below
        line.set_xdata("MYAPP", [(1000, "tag"), (1040, 3.5)])  # extended data
        record.reset([(1, "value"), (40, 2.0)])  # an XRECORD
        doc.layers.get("Walls").dxf.name = "WALLS"  # name case, accepted below
        line.dxf.layer = "WALLS"
        msp.add_point((5, 5))  # an entity added in model space, accepted below by its block
        image.dxf.filename = "other.png"  # an object's attribute
        variable.set_xdata("MYAPP", [(1000, "new")])  # an object's extended data
        style.elements.elements.pop()
        style.elements.append(-0.25, 2)  # an object's data outside its attributes
        mydict.discard("OTHER")
        mydict.add_new_dict("OTHER")  # an entry of another kind
        line.set_app_data("MYAPP", [(1, "second"), (330, line.dxf.handle)])  # an entity's application group
        record.set_app_data("MYAPP", [(1, "second")])  # an object's application group
        converted = os.path.join(folder, "converted.dxf")
        doc.saveas(converted)
        # The object ezdxf keeps as its tags with another value, another thumbnail and a key given twice.
        entry = f"  3\nREC\n350\n{record.dxf.handle}\n"
        edit(converted, lambda t: file_additions(t, mydict, "second", "01020305").replace(entry, entry + entry, 1))
        thickness = "the thickness of [0-9]* line* was left out*"
        table = [["by design", "*", "LAYER", "name", "case", NO_LOSS, "name case"],
                 ["by design", "*", "LINE", "layer", "case", NO_LOSS, "name case"],
                 ["by design", "*", "HEADER", "$*", "any", NO_LOSS, "ezdxf writes the header anew"],
                 ["by design", "*", "CIRCLE", "*", "any", NO_LOSS, "takes nothing"],
                 ["by design", "*", "LINE", "lineweight|thickness", "unset", thickness, "the reference gives none"],
                 ["by design", "*", "LINE", "color", "unset", NO_LOSS, "takes nothing: the reference gives the colour"],
                 ["by design", "*", "LINE", "color", "bits:1", NO_LOSS, "takes nothing: 1 and 2 differ in bit 2"],
                 ["by design", "*", "LWPOLYLINE", "flags", "bits:1", NO_LOSS, "the closed flag"],
                 ["by design", "*", "POINT", "(added)", "block:*PAPER_SPACE", NO_LOSS, "takes nothing: the point is in "
                  "model space"],
                 ["by design", "*", "POINT", "(added)", "block:*MODEL_SPACE;generated", NO_LOSS, "an entity added in "
                  "model space"],
                 ["by design", "*", "DICTIONARYVAR", "value", "key:/EZDXF_META/*", NO_LOSS, "ezdxf stamps the time of "
                  "writing"]]
        totals = Totals(table)
        reference_drawing = Drawing(reference)
        # A next free handle past the point's: the point is keyed by its handle, as in a file whose authoring program
        # numbered objects of its own from the handle the conversion starts at.
        reference_drawing.doc.header["$HANDSEED"] = "FFFFF"
        converted_drawing = Drawing(converted)
        # The row of the line's thickness names a warning, which the conversion printed (a writer's, its version
        # first): the difference it takes is warned.
        warnings_file = os.path.join(folder, "warnings.txt")
        with open(warnings_file, "w", encoding="utf-8") as f:
            f.write("AC1027: the thickness of 1 line was left out: the version written holds none\nanother warning\n")
        totals.warnings.pair(read_warnings(warnings_file))
        compare_drawings("test", reference_drawing, converted_drawing, totals)
        found = {(k, a): v[0] for (_, lst, k, a), v in totals.rows.items() if lst == "other"}
        expected = {("LINE", "color"): 1, ("TEXT", "(missing)"): 1, ("LWPOLYLINE", "points"): 1,
                    ("LINE", "xdata:MYAPP"): 1, ("XRECORD", "values"): 1, ("IMAGEDEF", "filename"): 1,
                    ("DICTIONARYVAR", "xdata:MYAPP"): 1, ("DICTIONARY", "(duplicate key)"): 1,
                    ("XRECORD", "(kind)"): 1, ("LINE", "appdata:MYAPP"): 1, ("XRECORD", "appdata:MYAPP"): 1,
                    ("MYOBJECT", "tags"): 1, ("THUMBNAILIMAGE", "bytes"): 1, ("MLINESTYLE", "elements"): 1}
        accepted = {(k, a) for (_, lst, k, a) in totals.rows if lst == "by design"}
        ok = (found == expected and
              {("LAYER", "name"), ("LINE", "layer"), ("LINE", "thickness"), ("LWPOLYLINE", "flags"),
               ("POINT", "(added)")} <= accepted and
              totals.used == {0, 1, 2, 4, 7, 9, 10})
        print("selftest", "passed" if ok else "failed", found, sorted(accepted), sorted(totals.used))
        # The same pair where the conversion printed only another warning: the difference is unwarned, with its row
        # and example; and one that gives no warnings is not checked.
        warned = dict(totals.warnings.warned) == {("test", 4): 1} and not totals.warnings.unwarned
        unwarned = Totals(table)
        unwarned.warnings.pair(["another warning"])
        compare_drawings("test", reference_drawing, converted_drawing, unwarned)
        lines = []
        unwarned.warnings.report(lambda fields: lines.append(fields))
        unwarned_ok = (not unwarned.warnings.warned and
                       lines and lines[0][:9] == ["unwarned", "test", "by design", "*", "LINE", "lineweight|thickness",
                                                  "unset", thickness, "1"] and
                       lines[0][10:12] == ["LINE", "thickness"] and len(lines) == 1)
        unchecked = Totals(table)
        compare_drawings("test", reference_drawing, converted_drawing, unchecked)
        unchecked_ok = not unchecked.warnings.warned and not unchecked.warnings.unwarned
        print("selftest of the warnings", "passed" if warned and unwarned_ok and unchecked_ok else "failed",
              dict(totals.warnings.warned), lines, unchecked.warnings.unwarned)
        ok = ok and warned and unwarned_ok and unchecked_ok
        # A file of R2.10, which names its version by release and has no handles, beside an R12 copy with handles:
        # the lines are matched by place, so none differs.
        old = os.path.join(folder, "old.dxf")
        lines = [((0, 0), (1, 1)), ((2, 0), (3, 1))]
        with open(old, "w", encoding="ascii") as f:
            f.write("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC2.10\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n")
            for (x1, y1), (x2, y2) in lines:
                f.write(f"0\nLINE\n8\n0\n10\n{x1}\n20\n{y1}\n11\n{x2}\n21\n{y2}\n")
            f.write("0\nENDSEC\n0\nEOF\n")
        copy = ezdxf.new("R12")
        for start, end in lines:
            copy.modelspace().add_line(start, end)
        copied = os.path.join(folder, "copied.dxf")
        copy.saveas(copied)
        totals = Totals([])
        compare_drawings("test", Drawing(old), Drawing(copied), totals)
        line_differences = [key for key in totals.rows if key[2] == "LINE"]
        print("selftest of an R2.10 file", "passed" if not line_differences else "failed", line_differences)
        ok = ok and not line_differences
        # A layer name with "ß" renamed as R12 names are: the judge keys the name as the format compares names (simple
        # per-character upper case, "MAß"), so that the row of the characters R12 names cannot hold takes it.
        named, renamed = ezdxf.new("R2013"), ezdxf.new("R2013")
        named.layers.add("Maß")
        renamed.layers.add("MA_")
        paths = [os.path.join(folder, name) for name in ("named.dxf", "renamed.dxf")]
        named.saveas(paths[0])
        renamed.saveas(paths[1])
        totals = Totals([["by design", "*", "LAYER", "(missing)", "key:*:*[!A-Z0-9$_|-]*", NO_LOSS, "renamed"],
                         ["by design", "*", "LAYER", "(added)", "key:*:*_*", NO_LOSS, "renamed"],
                         ["by design", "*", "HEADER|DICTIONARYVAR", "*", "any", NO_LOSS, "written anew"]])
        compare_drawings("test", Drawing(paths[0]), Drawing(paths[1]), totals)
        unaccepted = [key for key in totals.rows if key[1] == "other"]
        print("selftest of a name with ß", "passed" if not unaccepted else "failed", unaccepted)
        ok = ok and not unaccepted
        # The same drawing where its 2D limits of paper space are given with a Z of 0: the same point.
        given_z = os.path.join(folder, "given_z.dxf")
        renamed.saveas(given_z)
        edit(given_z, lambda t: t.replace("$PLIMMIN\n 10\n0.0\n 20\n0.0\n", "$PLIMMIN\n 10\n0.0\n 20\n0.0\n 30\n0.0\n"))
        totals = Totals([["by design", "*", "HEADER|DICTIONARYVAR", "$*GUID|$TD*|$HANDSEED|value", "any", NO_LOSS,
                          "written anew"]])
        compare_drawings("test", Drawing(given_z), Drawing(paths[1]), totals)
        with_z = Drawing(given_z).doc.header["$PLIMMIN"]
        unaccepted = [key for key in totals.rows if key[1] == "other"]
        print("selftest of a 2D point with a Z", "passed" if len(with_z) == 3 and not unaccepted else "failed",
              with_z, unaccepted)
        ok = ok and len(with_z) == 3 and not unaccepted
        # A line type given without pattern groups against the same one written with the empty pattern.
        renamed.linetypes.add("EMPTY", pattern=[0.0])
        renamed.saveas(given_z)
        no_groups = os.path.join(folder, "no_groups.dxf")
        renamed.saveas(no_groups)
        edit(no_groups, lambda t: t.replace("EMPTY\n 70\n0\n  3\n\n 72\n65\n 73\n0\n 40\n0.0\n", "EMPTY\n 70\n0\n  3\n\n"))
        totals = Totals([["by design", "*", "HEADER|DICTIONARYVAR", "*", "any", NO_LOSS, "written anew"]])
        compare_drawings("test", Drawing(no_groups), Drawing(given_z), totals)
        given = Drawing(no_groups).doc.linetypes.get("EMPTY").pattern_tags.tags
        unaccepted = [key for key in totals.rows if key[1] == "other"]
        print("selftest of a line type without pattern groups", "passed" if not given and not unaccepted else "failed",
              unaccepted)
        ok = ok and not given and not unaccepted
        # A block whose name holds "/" written under its name as R13 and later hold names ("_" for it): the rows of
        # renamed names take the block and its entities' owner; a name written otherwise is not taken (the block of
        # the old name, which the file written lacks, is: its name holds a character no name holds).
        rows = [["by design", "*", "*", "*", "renamed", NO_LOSS, "renamed"],
                ["by design", "*", "BLOCK", "(missing)", "key:[!*]*;misnamed", NO_LOSS, "renamed"],
                ["by design", "*", "BLOCK", "(added)", "key:[!*]*_*", NO_LOSS, "renamed"],
                ["by design", "*", "HEADER|DICTIONARYVAR", "*", "any", NO_LOSS, "written anew"]]
        valve = ezdxf.new("R2013")
        valve.blocks.new("3X2 valve").add_line((0, 0), (1, 0))  # ezdxf takes no "/" in a name: the files are edited
        unaccepted = {}
        for name in ("3_2 valve", "3-2 valve"):
            for path, given in zip(paths, ("3/2 valve", name)):
                valve.saveas(path)
                edit(path, lambda t: t.replace("3X2 valve", given))
            totals = Totals(rows)
            compare_drawings("test", Drawing(paths[0]), Drawing(paths[1]), totals)
            unaccepted[name] = sorted((key[2], key[3]) for key in totals.rows if key[1] == "other")
        renamed_ok = unaccepted == {"3_2 valve": [], "3-2 valve": [("BLOCK", "(added)"), ("LINE", "owner")]}
        print("selftest of a block renamed", "passed" if renamed_ok else "failed", unaccepted)
        ok = ok and renamed_ok
        return 0 if ok else 1


def main(argv):
    args = list(argv)
    options = {}
    for flag in ("--accept", "--route", "--warnings"):
        if flag in args:
            i = args.index(flag)
            if i + 1 >= len(args):
                print(__doc__)
                return 1
            options[flag] = args[i + 1]
            del args[i:i + 2]
    show_all = "--all" in args
    args = [a for a in args if a != "--all"]
    summarize = bool(args) and args[0] == "summary"
    if summarize:
        args[0] = "pairs"
    if args == ["selftest"]:
        return selftest()
    if len(args) == 3 and args[0] == "compare":
        pairs = [(options.get("--route", "compare"), args[1], args[2], "", options.get("--warnings", ""))]
    elif len(args) == 2 and args[0] == "pairs":
        with open(args[1], encoding="utf-8") as f:
            pairs = [tuple(line.rstrip("\n").split("\t")) for line in f if line.strip()]
    else:
        print(__doc__)
        return 1
    totals = Totals(read_table(options.get("--accept")))
    references = {}
    for fields in pairs:
        route, ref_path, our_path = fields[:3]
        totals.group = fields[3] if len(fields) > 3 else ""
        totals.warnings.pair(read_warnings(fields[4]) if len(fields) > 4 and fields[4] else None)
        # The converted file as a strict reader takes it: read and audited, nothing repaired; compared as the reference
        # is read (recover, which reads the texts of a file before R2007 with their \\U+ escapes decoded).
        messages, _ = strict_check(our_path)
        for message in messages:
            write(f"audit\t{route}\t{our_path}\t{message}")
        try:
            ours = Drawing(our_path)
        except Exception as exc:  # a file ezdxf cannot read at all
            write(f"error\t{route}\t{ref_path}\t{our_path}\tconverted: {type(exc).__name__}: {exc}")
            continue
        if not ref_path:  # no reference: the converted file is only read and audited
            totals.pairs[route] += 1
            totals.groups[(totals.group, route)][0] += 1
            continue
        try:
            if ref_path not in references:
                references = {ref_path: Drawing(ref_path)}  # pairs of one reference follow each other
        except Exception as exc:  # a reference ezdxf cannot read at all
            write(f"error\t{route}\t{ref_path}\t{our_path}\treference: {type(exc).__name__}: {exc}")
            continue
        compare_drawings(route, references[ref_path], ours, totals)
    if summarize:
        summary(totals)
    else:
        report(totals, show_all)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
