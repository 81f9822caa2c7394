#!/usr/bin/python3
"""Damaged variants of the sample DXF files, converted by the test converter: a damaged file is never converted as a
whole one.

  dxf_damage.py QVCONVERT SAMPLES_DIR WORK_DIR [--workers N] [--seed N] [--files N] [--show N] [--shard I/N]

Run by ctest as dxf_damage_check (labels dxf and corpus). Without SAMPLES_DIR it exits 77 (skipped), or 1 when
QUORVEX_REQUIRE_SAMPLES=1.

Every DXF file under SAMPLES_DIR (text, and binary *.dxfb; of the part library outside/cad-program-library and of
outside/cad-program-2 the fixed shares the corpus tests take) that the converter converts whole is damaged in several
ways, each variant a file of its own under WORK_DIR with the sample's name: cut after the end of each section and at
an offset inside each section (of at most MAX_CUT_SECTIONS sections; binary files: at offsets of their own), cut to
its first 6 bytes, and at seeded offsets one byte flipped (one bit), zeroed, inserted or removed; and (text files)
one or two small-integer fields the reader checks (RANGE_FIELDS: hatch edge kinds and path flags, text alignments,
dimension-style and header switches, colours, units ...) and one or two colours, line weights or insert counts of
drawing entities (ENTITY_RANGE_FIELDS) set to a value beyond the values the field takes (kind "range"); a layout's
entry of the ACAD_LAYOUT dictionary and an entry of another dictionary made to name a handle no record gives itself
(kind "dangle"); $DWGCODEPAGE naming no code page, a byte that is no UTF-8 in a text of a file of R2007 or later, a
coordinate written with a decimal comma (kind "encoding"); and two of these, chosen by the seed: a group 0 without a
name among the groups of an entity or table entry (kind "record", binary files too), a group of application data of
another application holding a colour, thickness and line weight inserted into an entity (kind "appdata", files of R13
and later: the converter keeps it as the application's, its DXF holds the group where the whole file's has nothing,
and nothing else changes: "identical"), an entity's layer name emptied, a layer's name emptied wherever the file
names it, a layer's or an inserted block's name given a control character wherever the file names it (kind "names"),
a layer's colour or true colour beyond its values (kind "tables"), a colour, line weight, true colour, transparency,
visibility or line-type scale of an entity that is no number (kind "value"); one damage of the HEADER section (kind
"header", chosen by the seed: a group 0 without a name among its variables, its section name with a letter changed
or its group 2 gone, a variable's 40 given as 70 or its 70 as 40) and a point of a drawing entity whose Y's group code
is its X's (kind "point", a point left without a coordinate). Of a binary file: a header variable's 16-bit integer of
70 given as the real of a 40, or its real of 40 as an integer of 70 (kind "header"), and a control character in the
text of a TEXT or MTEXT (kind "control": a binary text may hold any byte but NUL, a well-formed file that says
something else, whose written DXF holds the character in its caret form). And of every text file, one variant of
each kind of damage of its structure, its form chosen by the seed: a section moved before or after another (kind
"order"), a section given twice (kind "repeat"), a section's ENDSEC or a block's ENDBLK record removed (kind "end"),
a drawing entity moved after the ENDSEC of the ENTITIES section or after the ENDBLK of its block (kind "outside"), a
layer, line type, text style, dimension style, UCS, view or block given again right after itself under its name, with
handles of its own and one value changed (kind "twice"), an entity's layer, line type, text style, dimension style or
block named by a name the file gives nothing, or an image's definition by a handle no record gives itself (kind
"nothing"), and a group an entity needs removed: a circle's or arc's radius, a line's end point, an ellipse's major
axis, an insertion point's X or Y, the X or the Y of an entity's point (kind "required"). QVCONVERT converts the
whole file and each variant to DXF (its --list mode, WORKERS processes). Each variant is then:

  refused       the converter refused it (status 3);
  warned        converted with a warning the whole file's conversion does not give that names what was lost: the
                records its DXF lacks, changes or adds against the whole file's DXF (compared as texts, without
                their handles, which a conversion may give anew; the extents and the handle seed left aside) are
                named by those warnings, a record by its kind (or a word for it: "layer", "block" ...), its handle,
                its name, the block, polyline or dictionary it stands in, the record that names its anonymous block,
                a header variable's name, or a value it changed (the name a layer was renamed to). Every record of
                the drawing (ENTITIES, BLOCKS, TABLES) must be named, but what the writer writes of the drawing as a
                whole (the view, the applications) and records the conversion made (under handles the file gives no
                record: what an entity is drawn as); a header variable, class or object that changes with them is
                named with them, when the warnings name any record. A warning that the file is cut short names all
                that follows;
  identical     converted without such a warning, and its DXF is the whole file's DXF byte for byte (the damage
                touched nothing the drawing keeps: a comment, a value the model does not hold, a line end); of the
                kind "dangle" and the kinds of the structure, its DXF holds the whole file's records, compared
                without their handles (a repair that gives records new handles loses nothing), and of an ENTITIES
                section given twice, the whole file's records with those of its ENTITIES section once more;
  undetectable  converted without such a warning into another DXF, where the damage left a file that is well formed
                and says something else: one byte of a number changed into another number of its field, a character
                of a text into another printable character (of a binary text, any but NUL), a handle into another
                that a record holds, a group code into another whose value still parses (a record's 0 so merges the
                record into the one before it). No reader can tell such a file from a whole one; a name a file's
                structure hangs on (of a section, table, block or record; but the name of a block of a file without
                block records that nothing inserts; a header variable's group 2 is a value), a cut, the group code of
                a point's X or Y (the point is then left without a coordinate, which a reader tells) and the group
                code of a header variable's value (a code the variable does not take) never count here;
  silent        any other: the output lacks something or holds a changed value, and nothing said so, or no warning
                names it;
  open          a silent one of a fault the reader is known to have still (OPEN_FAULTS: none now), listed and counted
                apart;
  crashed       the converter stopped, or failed otherwise (status 1).

Of a sample cut short itself (its conversion warns that it ends before its EOF) the cut variants are not counted: a
cut of it gives the same warning, which says what it lacks.

Every message of a variant (a refusal, a warning) quotes the file escaped, and every DXF written holds a control
character only in its caret form: a message or a DXF that holds one is listed. Every DXF written, the whole file's
too, passes python3-ezdxf's strict read and audit with nothing to fix (drawing_compare.py's strict check, in a process
of its own beside the worker's conversions; a file whose bytes another holds is read once): one it refuses or repairs
is listed ("invalid output", or "open output" where each finding is of a fault the writers are known to have still,
OPEN_OUTPUT_FAULTS) and kept. Prints the figures per kind of damage and in total, the silent ones (up to --show) with
what the damage hit and what no warning names, the messages and DXF holding control characters, the invalid and open
outputs, and the lines "silent losses: N", "messages or written DXF holding control characters: N" and the DXF
written, distinct, invalid and open. A header variable is named by its name (or the name a damaged file gives it, one
character changed), never by the section. Exit 1 when a variant is silent or crashed, a message or DXF holds a control
character, or a DXF written is invalid. --files takes every Nth sample only; --shard I/N only the samples at places I,
I + N, I + 2N ... of the sorted list (ctest runs the shares as tests of their own).
"""
import argparse
import codecs
import collections
import hashlib
import os
import random
import re
import shutil
import struct
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# The value kinds of text DXF by group code, as the reader takes them.
FLOAT = set(range(10, 60)) | set(range(110, 150)) | set(range(210, 240)) | set(range(460, 470)) | set(range(1010, 1060))
INT16 = (set(range(60, 80)) | set(range(170, 180)) | set(range(270, 291)) | set(range(370, 390)) |
         set(range(400, 410)) | set(range(1060, 1071)))
INT32 = set(range(90, 100)) | set(range(420, 430)) | set(range(440, 460)) | {1071}
HANDLE = {5, 105, 1005} | set(range(320, 370)) | set(range(390, 400))
# The X and Y codes of points: each X is followed by its Y, ten above it.
POINT_X = set(range(10, 19)) | {110, 111, 112, 210} | set(range(1010, 1014))
POINT_XY = POINT_X | {c + 10 for c in POINT_X}

FLOAT_RE = re.compile(rb'^ *[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)? *$')
INT_RE = re.compile(rb'^ *[+-]?\d+ *$')
HEX_RE = re.compile(rb'^ *[0-9A-Fa-f]{1,16} *$')
CODE_RE = re.compile(rb'^ *-?\d+ *$')

# A control character no text DXF holds (the tab, and the line ends between the lines, aside).
RAW_CONTROL = re.compile(rb'[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]')

# Names of the file's structure: a changed one changes what the records around it are, which a reader can tell.
STRUCTURE_NAMES = {'SECTION', 'TABLE', 'BLOCK', 'INSERT', 'BLOCK_RECORD', 'DIMENSION'}


def handle_key(value):
    return value.strip().decode('latin-1').upper().lstrip('0') or '0'


def value_well_formed(code, value):
    """Whether a value line is one the reader takes as a value of the code's kind without a fault."""
    if code in FLOAT:
        if not FLOAT_RE.match(value):
            return False
        try:
            return abs(float(value.replace(b',', b'.'))) != float('inf')
        except ValueError:
            return False
    if code in INT16 or code in INT32:
        if not INT_RE.match(value):
            return False
        n = int(value)
        return -32768 <= n <= 32767 if code in INT16 else -2**31 <= n < 2**31
    if code in HANDLE:
        return bool(HEX_RE.match(value))
    if code in range(310, 320) or code == 1004:
        v = value.strip()
        return len(v) % 2 == 0 and all(c in b'0123456789ABCDEFabcdef' for c in v)
    return all(c >= 32 or c == 9 for c in value) and 127 not in value


class SourceRecords(dict):
    """What the judge knows of the source file's records: the handles they give themselves, each with the name of
    its record (upper-case); the layers each kind of record names (group 8); the layers the LAYER entries give."""

    def __init__(self, *args):
        super().__init__(*args)
        self.layers_of = collections.defaultdict(set)
        self.layers_given = set()


class TextGroups:
    """The groups of a text DXF with the byte spans of their lines, as the reader pairs them (a code line, a value
    line, and the empty lines after it passed over)."""

    def __init__(self, data):
        self.lines = []  # (start, end of text, end with line end)
        pos = 0
        n = len(data)
        while pos < n:
            m = re.compile(rb'\r\n|\r|\n').search(data, pos)
            if not m:
                self.lines.append((pos, n, n))
                break
            self.lines.append((pos, m.start(), m.end()))
            pos = m.end()
        self.data = data
        # The handles the records give themselves (group 5, 105), upper-case without zeros ahead, with the name of
        # the record that gives each; the layers each kind of record names (group 8) and those the LAYER entries give.
        self.handles = SourceRecords()
        self.groups = []  # (code, code line index, value line index, record name)
        i = 0
        record = ''
        while i + 1 < len(self.lines):
            text = data[self.lines[i][0]:self.lines[i][1]]
            if not CODE_RE.match(text):
                break
            code = int(text)
            value = data[self.lines[i + 1][0]:self.lines[i + 1][1]]
            if code == 0:
                record = value.strip().decode('latin-1')
            if code in (5, 105) and HEX_RE.match(value):
                self.handles.setdefault(handle_key(value), record.upper())
            elif code == 8:
                self.handles.layers_of[record.upper()].add(value.strip().upper().decode('latin-1'))
            elif code == 2 and record == 'LAYER':
                self.handles.layers_given.add(value.strip().upper().decode('latin-1'))
            self.groups.append((code, i, i + 1, record))
            i += 2
            while i < len(self.lines) and self.lines[i][0] == self.lines[i][1]:
                i += 1
        # A file without block records (R12 and older) names a block in its BLOCK record alone: a reader can tell a
        # changed name only where an INSERT or DIMENSION names the block.
        self.has_block_records = b'BLOCK_RECORD' in data
        self.inserted = set(data[self.lines[vl][0]:self.lines[vl][1]].strip().upper()
                            for code, cl, vl, record in self.groups if code == 2 and record in ('INSERT', 'DIMENSION'))

    def names_section(self, k):
        """Whether group k names a section: the group 2 right after a group 0 SECTION (a header variable's group 2,
        a GUID or a style name, names none)."""
        return (self.groups[k][0] == 2 and k > 0 and self.groups[k - 1][0] == 0 and
                self.groups[k - 1][3] == 'SECTION')

    def line_of(self, offset):
        lo, hi = 0, len(self.lines) - 1
        while lo <= hi:
            mid = (lo + hi) // 2
            s, _, e = self.lines[mid]
            if offset < s:
                hi = mid - 1
            elif offset >= e:
                lo = mid + 1
            else:
                return mid
        return None

    def group_of_line(self, line):
        lo, hi = 0, len(self.groups) - 1
        while lo <= hi:
            mid = (lo + hi) // 2
            g = self.groups[mid]
            if line < g[1]:
                hi = mid - 1
            elif line > g[2]:
                lo = mid + 1
            else:
                return g
        return None

    def sections(self):
        """(name, start offset of its SECTION group, end offset after its ENDSEC line) of each section."""
        out = []
        start = name = None
        for k, (code, cl, vl, _) in enumerate(self.groups):
            value = self.data[self.lines[vl][0]:self.lines[vl][1]].strip()
            if code == 0 and value == b'SECTION':
                start = self.lines[cl][0]
                nxt = self.groups[k + 1] if k + 1 < len(self.groups) else None
                name = self.data[self.lines[nxt[2]][0]:self.lines[nxt[2]][1]].strip().decode('latin-1') if nxt else '?'
            elif code == 0 and value == b'ENDSEC' and start is not None:
                out.append((name, start, self.lines[vl][2]))
                start = None
        return out

    def undetectable(self, offset, damaged_line):
        """Whether damage inside the line at offset (not at its line end) leaves a well-formed group."""
        line = self.line_of(offset)
        if line is None:
            return False
        s, e, _ = self.lines[line]
        if not (s <= offset < e) and not (offset == e and damaged_line is not None):
            return False  # a line end
        group = self.group_of_line(line)
        if group is None:
            return False
        code, cl, vl, record = group
        value = self.data[self.lines[vl][0]:self.lines[vl][1]]
        if line == cl:
            if not CODE_RE.match(damaged_line):
                return False
            new_code = int(damaged_line)
            # A record's code 0 changed into another merges the record into the one before it, whose groups then
            # come again: well formed (writers repeat groups too), unless the name is no value of the new code. A
            # code changed into 0 makes a record of a value, which is no record a reader knows.
            if new_code < -5 or new_code > 1071 or new_code == 0:
                return False
            # A point's X or Y under another code leaves the point without a coordinate (every writer writes the Y
            # right after its X); a header variable's group under another code is one the variable does not take,
            # or leaves another without its value.
            if new_code != code and (code in POINT_XY or (record == 'SECTION' and code != 2)):
                return False
            return value_well_formed(new_code, value)
        lone_block = (code == 2 and record == 'BLOCK' and not self.has_block_records and
                      value.strip().upper() not in self.inserted)
        # A header variable's value (a group 2 after its 9) is a value, not the name of its section.
        header_value = (code == 2 and record == 'SECTION' and cl >= 2 and
                        self.data[self.lines[cl - 2][0]:self.lines[cl - 2][1]].strip() == b'9')
        if code == 0 or (code == 2 and record in STRUCTURE_NAMES and not lone_block and not header_value):
            return False
        if any(c in b'\r\n' for c in damaged_line):
            return False
        if not value_well_formed(code, damaged_line):
            return False
        # A handle changed into another is well formed, unless it is one that another record holds already (a
        # record's own) or one that no record holds (a reference to nothing).
        if code in (5, 105):
            return handle_key(damaged_line) not in self.handles
        if code in HANDLE:
            key = handle_key(damaged_line)
            return key == '0' or key in self.handles
        return True


def binary_groups(data):
    """The groups of a binary DXF: (code, value start, value end, kind, record name, code start). The codes take 2
    bytes when the first group's do (its code 0 then starts with two zero bytes), else 1 byte, the byte 0xFF followed
    by a code of 2 bytes (files of R12 and before)."""
    def kind(c):
        def r(a, b):
            return a <= c <= b
        if (r(0, 9) or r(100, 109) or r(300, 309) or r(320, 369) or r(390, 399) or r(410, 419) or r(430, 439) or
                r(470, 481) or c == 999 or r(1000, 1003) or r(1005, 1009)):
            return 'text'
        if r(10, 59) or r(110, 149) or r(210, 249) or r(460, 469) or r(1010, 1059):
            return 8
        if r(60, 79) or r(170, 179) or r(270, 289) or r(370, 389) or r(400, 409) or r(1060, 1070):
            return 2
        if r(90, 99) or r(420, 429) or r(440, 459) or c == 1071:
            return 4
        if r(160, 169):
            return 8
        if r(255, 257) or r(290, 299) or c == 512:
            return 1
        if r(310, 319) or c == 1004:
            return 'chunk'
        return None
    pos = 22
    out = []
    record = ''
    code_size = 2 if data[22:24] == b'\0\0' else 1
    while pos + 2 <= len(data):
        if code_size == 2:
            code, start = data[pos] | data[pos + 1] << 8, pos + 2
        elif data[pos] == 0xFF:
            if pos + 3 > len(data):
                break
            code, start = data[pos + 1] | data[pos + 2] << 8, pos + 3
        else:
            code, start = data[pos], pos + 1
        k = kind(code)
        if k == 'text':
            end = data.find(b'\0', start)
            if end < 0:
                break
            if code == 0:
                record = data[start:end].decode('latin-1').strip()
            out.append((code, start, end, k, record, pos))
            pos = end + 1
        elif k == 'chunk':
            n = data[start]
            out.append((code, start + 1, start + 1 + n, k, record, pos))
            pos = start + 1 + n
        elif k is None:
            break
        else:
            out.append((code, start, start + k, k, record, pos))
            pos = start + k
    return out


def binary_undetectable(data, groups, offset, op, new_byte):
    """Whether the damage leaves a well-formed binary file (see TextGroups.undetectable)."""
    handles = set(handle_key(data[s:e]) for c, s, e, k, *_ in groups if c in (5, 105) and k == 'text' and e > s)
    for code, start, end, k, record, _ in groups:
        # A text may hold any byte but NUL, and be longer or shorter; names and handles as in text files.
        if k == 'text' and start <= offset <= end:
            if code == 0 or (code == 2 and record in STRUCTURE_NAMES) or (op != 'remove' and new_byte == 0):
                return False
            if op == 'remove':
                if offset == end:
                    return False
                value = data[start:offset] + data[offset + 1:end]
            elif op == 'insert':
                value = data[start:offset] + bytes([new_byte]) + data[offset:end]
            else:
                if offset == end:
                    return False
                value = data[start:offset] + bytes([new_byte]) + data[offset + 1:end]
            if code in (5, 105):
                return bool(HEX_RE.match(value)) and handle_key(value) not in handles
            if code in HANDLE:
                return bool(HEX_RE.match(value)) and (handle_key(value) == '0' or handle_key(value) in handles)
            return True
        if start <= offset < end:
            if op in ('insert', 'remove'):
                return False
            if k == 'chunk':
                return True
            if k == 8:
                return True  # a double changed; one that is no finite number the reader flags
            return code not in range(290, 300)
        if offset < start:
            return False
    return False


# Small-integer fields whose values the reader checks against the values the field takes, by record (and, in the
# HEADER section, by variable): a variant of kind "range" sets one of them to a value beyond those, which the
# converter must name (a drawing entity holding it is left out, another record reads the field's default).
RANGE_FIELDS = {
    'HATCH': (72, 75, 76, 92), 'MPOLYGON': (72, 92), 'MTEXT': (71, 72, 73), 'TEXT': (72, 73),
    'ATTDEF': (74,), 'ATTRIB': (74,), 'SPLINE': (71,), 'MLINE': (70,),
    'DIMSTYLE': (73, 74, 75, 76, 77, 173, 174, 176, 177, 178, 271, 281, 282),
    'LTYPE': (70, 74), 'LAYER': (70,), 'STYLE': (70, 71), 'PLOTSETTINGS': (72, 73, 74, 75),
    'DIMENSION': (71,), 'LEADER': (73, 74, 75), 'IMAGE': (71, 281, 282, 283), 'WIPEOUT': (71, 281, 282, 283),
}
# ($DIMALT is not among them: a switch, on for any value but 0.)
RANGE_HEADER_VARS = {'$DIMCLRD', '$DIMCLRE', '$DIMCLRT', '$MEASUREMENT', '$TILEMODE', '$DIMDEC',
                     '$DIMTAD', '$DIMTIH', '$DIMTIX', '$DIMTOH', '$INSUNITS', '$ATTMODE', '$DIMSE1', '$DIMSE2',
                     '$DIMSD1', '$DIMSD2', '$DIMSAH'}
RANGE_VALUES = (b'-1', b'1000', b'4000', b'-32000')
# The sections of a file cut after and inside of, at most.
MAX_CUT_SECTIONS = 16


def range_variants(data, groups, rng, count=2):
    """Variants of a text file with one small-integer field (RANGE_FIELDS) set to a value beyond its values:
    (bytes, detail) each."""
    candidates = []
    variable = None
    embedded = False  # after a 101: another object's groups, whose codes mean other things
    for code, cl, vl, record in groups.groups:
        value = data[groups.lines[vl][0]:groups.lines[vl][1]]
        if code == 9:
            variable = value.strip().decode('latin-1').upper()
            continue
        if code == 0:
            variable = None
            embedded = False
            continue
        embedded = embedded or code == 101
        if embedded:
            continue
        if record == 'SECTION' and variable in RANGE_HEADER_VARS and code == 70:
            candidates.append((vl, '%s %d' % (variable, code)))
        elif code in RANGE_FIELDS.get(record.upper(), ()) and record != 'SECTION':
            candidates.append((vl, '%s %d' % (record, code)))
    out = []
    for vl, what in rng.sample(candidates, min(count, len(candidates))):
        start, end, _ = groups.lines[vl]
        value = rng.choice(RANGE_VALUES)
        out.append((data[:start] + value + data[end:], '%s set to %s (line %d)' % (what, value.decode(), vl + 1)))
    return out


# Fields of drawing entities that take a few values, set beyond them (kind "range"): the colour number (0 by block to
# 256 by layer), the line weight (-3 the default to 211 hundredths of a millimetre) and the counts of a multiple
# insert (1 and more).
ENTITY_RANGE_FIELDS = {62: (b'300', b'32767', b'-32768', b'-7'), 370: (b'-9', b'999', b'212')}
INSERT_COUNT_VALUES = (b'0', b'-5')
NOT_ENTITIES = {'BLOCK', 'ENDBLK', 'SEQEND', 'SECTION', 'ENDSEC'}


def entity_range_variants(data, groups, rng, count=2):
    """Variants of a text file with a colour, line weight or insert count of a drawing entity set beyond its values:
    (bytes, detail) each."""
    candidates = []
    section = None
    embedded = False
    for k, (code, cl, vl, record) in enumerate(groups.groups):
        value = data[groups.lines[vl][0]:groups.lines[vl][1]]
        if code == 0:
            embedded = False
            continue
        if groups.names_section(k):
            section = value.strip()
        embedded = embedded or code == 101
        if embedded or section not in (b'ENTITIES', b'BLOCKS') or record.upper() in NOT_ENTITIES:
            continue
        if code in ENTITY_RANGE_FIELDS:
            candidates.append((vl, '%s %d' % (record, code), ENTITY_RANGE_FIELDS[code]))
        elif record.upper() == 'INSERT' and code in (70, 71):
            candidates.append((vl, '%s %d' % (record, code), INSERT_COUNT_VALUES))
    out = []
    for vl, what, values in rng.sample(candidates, min(count, len(candidates))):
        start, end, _ = groups.lines[vl]
        value = rng.choice(values)
        out.append((data[:start] + value + data[end:], '%s set to %s (line %d)' % (what, value.decode(), vl + 1)))
    return out


def dangle_variants(data, groups, rng):
    """Variants of a text file whose dictionary entries (a layout's entry of the ACAD_LAYOUT dictionary, an entry of
    another dictionary) are made to name a handle that no record of the file gives itself: (bytes, detail) each."""
    entries = []  # (dictionary handle, entry name, line of the entry's handle)
    root_entries = {}
    dictionary = None
    name = None
    for code, cl, vl, record in groups.groups:
        value = data[groups.lines[vl][0]:groups.lines[vl][1]].strip()
        if code == 0:
            dictionary = name = None
            continue
        if record != 'DICTIONARY':
            continue
        if code == 5 and dictionary is None:
            dictionary = handle_key(value)
        elif code == 3:
            name = value
        elif code in (350, 360) and name is not None and dictionary is not None:
            entries.append((dictionary, name, vl))
            if not root_entries.get('root'):
                root_entries['root'] = dictionary
            if dictionary == root_entries['root']:
                root_entries[name] = handle_key(value)
            name = None
    if not entries:
        return []
    layouts = root_entries.get(b'ACAD_LAYOUT')
    numbers = [int(h, 16) for h in groups.handles if h]
    fresh = '%X' % (max(numbers, default=0) + rng.randrange(1, 4096))
    while fresh in groups.handles:
        fresh = '%X' % (int(fresh, 16) + 1)
    out = []
    for wanted in ([e for e in entries if e[0] == layouts], [e for e in entries if e[0] != layouts]):
        if not wanted:
            continue
        dict_handle, entry, vl = rng.choice(wanted)
        start, end, _ = groups.lines[vl]
        out.append((data[:start] + fresh.encode() + data[end:],
                    'entry %s of dictionary %s names %s (line %d)' % (entry.decode('latin-1'), dict_handle, fresh,
                                                                      vl + 1)))
    return out


def encoding_variants(data, groups, rng):
    """Variants of a text file whose $DWGCODEPAGE names no code page, whose text (R2007 and later) holds a byte that
    is no UTF-8, and whose coordinate is written with a decimal comma: (bytes, detail) each."""
    out = []
    variable = version = None
    section = None
    texts, numbers = [], []
    for k, (code, cl, vl, record) in enumerate(groups.groups):
        value = data[groups.lines[vl][0]:groups.lines[vl][1]]
        if code == 9:
            variable = value.strip()
            continue
        if groups.names_section(k):
            section = value.strip()
        if record == 'SECTION' and variable == b'$DWGCODEPAGE' and code == 3:
            start, end, _ = groups.lines[vl]
            out.append((data[:start] + b'ANSI_9999' + data[end:], '$DWGCODEPAGE set to ANSI_9999 (line %d)' % (vl + 1)))
        if record == 'SECTION' and variable == b'$ACADVER' and code == 1:
            version = value.strip()
        if section == b'ENTITIES' and record.upper() not in NOT_ENTITIES:
            if code in (1, 3, 7, 8):
                texts.append(vl)
            elif 10 <= code < 40 and re.match(rb'^ *[+-]?\d+\.\d+ *$', value):
                numbers.append(vl)
    release = re.match(rb'AC10(\d\d)$', version or b'')
    if release and int(release.group(1)) >= 21 and texts:
        vl = rng.choice(texts)
        start = groups.lines[vl][0]
        out.append((data[:start] + b'\xff' + data[start:], 'a byte that is no UTF-8 (line %d)' % (vl + 1)))
    if numbers:
        vl = rng.choice(numbers)
        start, end, _ = groups.lines[vl]
        out.append((data[:start] + data[start:end].replace(b'.', b',') + data[end:],
                    'a decimal comma (line %d)' % (vl + 1)))
    return out


# Records a damaged file most likely holds whole around a damage of the kinds below: drawing entities and table
# entries, of the ENTITIES, BLOCKS and TABLES sections.
WHOLE_RECORDS_SECTIONS = (b'ENTITIES', b'BLOCKS', b'TABLES')
NOT_WHOLE_RECORDS = NOT_ENTITIES | {'TABLE', 'ENDTAB', 'EOF', 'CLASS'}


def record_spans(data, groups):
    """The records of a text file: (section, record name, index of its first group, index after its last group)."""
    out = []
    section = None
    start = None
    for k, (code, cl, vl, record) in enumerate(groups.groups):
        value = data[groups.lines[vl][0]:groups.lines[vl][1]].strip()
        if code == 0:
            if start is not None:
                out.append((section, name, start, k))
            start, name = k, value.decode('latin-1')
        elif groups.names_section(k):
            section = value
    if start is not None:
        out.append((section, name, start, len(groups.groups)))
    return out


def line_end_of(data, groups, line):
    """The line end of a line of the file (what inserted lines are ended with)."""
    s, e, full = groups.lines[line]
    return data[e:full] or b'\r\n'


def nameless_record_variants(data, groups, rng):
    """A group 0 without a name ("0" and an empty line) inserted among the groups of an entity or table entry: the
    groups after it up to the next record belong to no record. (bytes, detail) each."""
    candidates = [(section, name, first, end) for section, name, first, end in record_spans(data, groups)
                  if section in WHOLE_RECORDS_SECTIONS and name.upper() not in NOT_WHOLE_RECORDS and end - first > 2]
    if not candidates:
        return []
    section, name, first, end = rng.choice(candidates)
    code, cl, vl, _ = groups.groups[rng.randrange(first + 2, end)]
    eol = line_end_of(data, groups, cl)
    at = groups.lines[cl][0]
    return [(data[:at] + b'  0' + eol + eol + data[at:],
             'a group 0 without a name before line %d, in a %s' % (cl + 1, name))]


def nameless_record_binary_variants(data, groups, rng):
    """The binary form of nameless_record_variants: a group 0 with an empty text among an entity's groups."""
    code_size = 2 if data[22:24] == b'\0\0' else 1
    candidates = []
    section = None
    for i, (code, start, end, k, record, at) in enumerate(groups):
        if code == 2 and record == 'SECTION':
            section = data[start:end].strip()
        nxt = groups[i + 1] if i + 1 < len(groups) else None
        if (code != 0 and nxt and nxt[0] != 0 and section in WHOLE_RECORDS_SECTIONS and
                record.upper() not in NOT_WHOLE_RECORDS and record):
            candidates.append((nxt[5], record))
    if not candidates:
        return []
    at, record = rng.choice(candidates)
    return [(data[:at] + b'\0' * code_size + b'\0' + data[at:],
             'a group 0 without a name at byte %d, in a %s' % (at, record))]


# An application-defined group of another application, which holds group codes of an entity's own properties (a
# colour, a thickness, a line weight): they are the application's, never the entity's. The converter keeps the group
# in the record (written back as it is, as our writer writes it), and nothing else of the record changes.
APPDATA_GROUP = [(102, b'{QVDAMAGE'), (62, b'5'), (39, b'7.5'), (370, b'50'), (102, b'}')]
APPDATA_WRITTEN = b''.join(b'%3d\r\n%s\r\n' % (code, value) for code, value in APPDATA_GROUP)


def appdata_variants(data, groups, rng):
    """The group APPDATA_GROUP inserted right after the handle of an entity of a file of R13 or later (where records
    hold such groups). (bytes, detail) each."""
    version = None
    for code, cl, vl, record in groups.groups[:200]:
        if code == 1 and record == 'SECTION':
            version = data[groups.lines[vl][0]:groups.lines[vl][1]].strip()
            break
    release = re.match(rb'AC10(\d\d)$', version or b'')
    if not release or int(release.group(1)) < 12:
        return []
    candidates = []
    for section, name, first, end in record_spans(data, groups):
        if section in (b'ENTITIES', b'BLOCKS') and name.upper() not in NOT_WHOLE_RECORDS:
            for k in range(first + 1, min(end, first + 3)):
                if groups.groups[k][0] == 5:
                    candidates.append((k, name))
                    break
    if not candidates:
        return []
    k, name = rng.choice(candidates)
    vl = groups.groups[k][2]
    eol = line_end_of(data, groups, vl)
    at = groups.lines[vl][2]
    inserted = b''.join(b'%3d%s%s%s' % (code, eol, value, eol) for code, value in APPDATA_GROUP)
    return [(data[:at] + inserted + data[at:], 'a group of application data after line %d, in a %s' % (vl + 1, name))]


def value_of(data, groups, group):
    return data[groups.lines[group[2]][0]:groups.lines[group[2]][1]]


def replace_values(data, groups, lines, value):
    """The file with the value lines given (indexes of lines) set to value."""
    out = []
    pos = 0
    for line in sorted(lines):
        s, e, _ = groups.lines[line]
        out.append(data[pos:s])
        out.append(value if not callable(value) else value(data[s:e]))
        pos = e
    out.append(data[pos:])
    return b''.join(out)


def name_variants(data, groups, rng):
    """Names that are empty or hold a control character: an entity's layer name emptied; a layer's name emptied
    together with every layer name that names it; a layer's or an inserted block's name with a control character
    (0x05) added wherever the file names it. (bytes, detail) each."""
    layers = {}  # upper-cased name -> value lines of the LAYER entry's 2 and of the 8s naming it
    entity_layers = []
    blocks = {}  # the names of blocks, BLOCK_RECORDs and INSERTs
    inserted = set()
    section = None
    for k, g in enumerate(groups.groups):
        code, cl, vl, record = g
        value = value_of(data, groups, g).strip()
        if groups.names_section(k):
            section = value
        if code == 2 and record == 'LAYER':
            layers.setdefault(value.upper(), {'entry': [], 'uses': []})['entry'].append(vl)
        elif code == 8 and section in (b'ENTITIES', b'BLOCKS') and record.upper() not in NOT_ENTITIES:
            entity_layers.append(vl)
            layers.setdefault(value.upper(), {'entry': [], 'uses': []})['uses'].append(vl)
        elif (code == 2 and record in ('BLOCK', 'BLOCK_RECORD', 'INSERT')) or (code == 3 and record == 'BLOCK'):
            blocks.setdefault(value.upper(), []).append(vl)
            if record == 'INSERT':
                inserted.add(value.upper())
    choices = []
    if entity_layers:
        choices.append('entity layer')
    used = [name for name, lines in layers.items() if lines['entry'] and lines['uses'] and name not in (b'0', b'')]
    if used:
        choices += ['layer emptied', 'layer control']
    named = [name for name in inserted if name and not name.startswith((b'*', b'$', b'_')) and len(blocks[name]) > 1]
    if named:
        choices.append('block control')
    if not choices:
        return []
    choice = rng.choice(choices)
    control = lambda value: value + b'\x05'
    if choice == 'entity layer':
        vl = rng.choice(entity_layers)
        return [(replace_values(data, groups, [vl], b''), 'the layer name on line %d emptied' % (vl + 1))]
    if choice in ('layer emptied', 'layer control'):
        name = rng.choice(sorted(used))
        lines = layers[name]['entry'] + layers[name]['uses']
        if choice == 'layer emptied':
            return [(replace_values(data, groups, lines, b''), 'the layer %s emptied (%d names)' %
                     (name.decode('latin-1'), len(lines)))]
        return [(replace_values(data, groups, lines, control), 'the layer %s with a control character (%d names)' %
                 (name.decode('latin-1'), len(lines)))]
    name = rng.choice(sorted(named))
    return [(replace_values(data, groups, blocks[name], control), 'the block %s with a control character (%d names)' %
             (name.decode('latin-1'), len(blocks[name])))]


# Values of table entries beyond the values their fields take: a layer's colour (an index colour, negative when the
# layer is off), a true colour (24 bits).
TABLE_RANGE_FIELDS = {('LAYER', 62): (b'1000', b'-300', b'0'), ('LAYER', 420): (b'-5', b'2147483647')}


def table_range_variants(data, groups, rng):
    candidates = []
    for g in groups.groups:
        code, cl, vl, record = g
        if (record, code) in TABLE_RANGE_FIELDS:
            candidates.append((vl, record, code))
    if not candidates:
        return []
    vl, record, code = rng.choice(candidates)
    value = rng.choice(TABLE_RANGE_FIELDS[(record, code)])
    return [(replace_values(data, groups, [vl], value), '%s %d set to %s (line %d)' % (record, code, value.decode(),
                                                                                      vl + 1))]


# Fields a drawing entity can do without, set to a value that is no number: the entity stays with the field's
# default, and the warning names the value.
OPTIONAL_VALUE_FIELDS = (48, 60, 62, 370, 420, 440)


def entity_groups(data, groups):
    """The groups of the drawing entities of the ENTITIES and BLOCKS sections: (index, code, code line, value line,
    record name) each."""
    section = None
    for k, g in enumerate(groups.groups):
        code, cl, vl, record = g
        if groups.names_section(k):
            section = value_of(data, groups, g).strip()
        if section in (b'ENTITIES', b'BLOCKS') and record.upper() not in NOT_ENTITIES:
            yield k, code, cl, vl, record


def optional_value_variants(data, groups, rng):
    candidates = [(vl, record, code) for k, code, cl, vl, record in entity_groups(data, groups)
                  if code in OPTIONAL_VALUE_FIELDS]
    if not candidates:
        return []
    vl, record, code = rng.choice(candidates)
    value = rng.choice((b'abc', b'x', b'1.5e'))
    return [(replace_values(data, groups, [vl], value), '%s %d set to %s (line %d)' % (record, code, value.decode(),
                                                                                      vl + 1))]


def header_variants(data, groups, rng):
    """Damage inside the HEADER section of a text file, one of (chosen by the seed): a group 0 without a name among
    its variables, its section name damaged (a letter changed) or missing (its group 2 gone), a variable's value
    given under another group code (40 and 70 exchanged). (bytes, detail) each."""
    at_name = next((k for k in range(len(groups.groups))
                    if groups.names_section(k) and value_of(data, groups, groups.groups[k]).strip() == b'HEADER'), None)
    if at_name is None:
        return []
    variables = []  # indexes of the groups 9
    values = []  # indexes of value groups of codes 40 and 70
    for k in range(at_name + 1, len(groups.groups)):
        code = groups.groups[k][0]
        if code == 0:
            break
        if code == 9:
            variables.append(k)
        elif code in (40, 70) and groups.groups[k - 1][0] == 9:
            values.append(k)
    choices = ['name', 'no name'] + (['nameless'] if len(variables) > 1 else []) + (['code'] if values else [])
    choice = rng.choice(choices)
    name_line = groups.groups[at_name][2]
    if choice == 'name':
        start, end, _ = groups.lines[name_line]
        text = bytearray(data[start:end])
        i = rng.randrange(len(text))
        text[i] = rng.choice([c for c in b'ABCDEFGHIJKLMNOPQRSTUVWXYZ' if c != text[i]])
        return [(data[:start] + bytes(text) + data[end:],
                 'the HEADER section named %s (line %d)' % (bytes(text).decode('latin-1'), name_line + 1))]
    if choice == 'no name':
        start = groups.lines[groups.groups[at_name][1]][0]
        end = groups.lines[name_line][2]
        return [(data[:start] + data[end:], 'the HEADER section without its name (line %d)' % (name_line + 1))]
    if choice == 'nameless':
        k = rng.choice(variables[1:])
        cl = groups.groups[k][1]
        eol = line_end_of(data, groups, cl)
        at = groups.lines[cl][0]
        return [(data[:at] + b'  0' + eol + eol + data[at:],
                 'a group 0 without a name among the header variables, before line %d' % (cl + 1))]
    k = rng.choice(values)
    code, cl, vl, _ = groups.groups[k]
    start, end, _ = groups.lines[cl]
    new = b' 70' if code == 40 else b' 40'
    variable = value_of(data, groups, groups.groups[k - 1]).strip().decode('latin-1')
    return [(data[:start] + new + data[end:], 'the header variable %s given under group %s (line %d)' %
             (variable, new.strip().decode(), cl + 1))]


def point_variants(data, groups, rng):
    """A point of a drawing entity without its Y: the Y's group code changed into its X's (text files). (bytes,
    detail) each."""
    candidates = [(cl, record, code) for k, code, cl, vl, record in entity_groups(data, groups)
                  if 20 <= code <= 28 and groups.groups[k - 1][0] == code - 10]
    if not candidates:
        return []
    cl, record, code = rng.choice(candidates)
    start, end, _ = groups.lines[cl]
    return [(data[:start] + b'%3d' % (code - 10) + data[end:],
             'the Y of a point of a %s given under its X\'s group %d (line %d)' % (record, code - 10, cl + 1))]


def binary_code_bytes(code, code_size):
    if code_size == 2:
        return struct.pack('<H', code)
    return bytes([code]) if code < 255 else b'\xff' + struct.pack('<H', code)


def binary_header_variants(data, groups, rng):
    """A header variable of a binary file given under another group code, its value encoded for it: a 16-bit integer
    of group 70 as the real of a group 40, or a real of group 40 as the 16-bit integer of a group 70. (bytes,
    detail) each."""
    code_size = 2 if data[22:24] == b'\0\0' else 1
    candidates = []
    section = None
    for i, (code, start, end, k, record, at) in enumerate(groups):
        if code == 2 and i > 0 and groups[i - 1][0] == 0 and record == 'SECTION':
            section = data[start:end].strip()
        if section != b'HEADER' or i == 0 or groups[i - 1][0] != 9:
            continue
        if code == 70 and k == 2:
            candidates.append((i, 40, struct.pack('<d', struct.unpack('<h', data[start:end])[0])))
        elif code == 40 and k == 8:
            number = struct.unpack('<d', data[start:end])[0]
            if abs(number) < 32767:
                candidates.append((i, 70, struct.pack('<h', int(round(number)))))
    if not candidates:
        return []
    i, new_code, value = rng.choice(candidates)
    code, start, end, k, record, at = groups[i]
    name_start, name_end = groups[i - 1][1:3]
    variable = data[name_start:name_end].decode('latin-1')
    return [(data[:at] + binary_code_bytes(new_code, code_size) + value + data[end:],
             'the header variable %s given under group %d (byte %d)' % (variable, new_code, at))]


def binary_control_variants(data, groups, rng):
    """A control character (0x05) in the text of a TEXT or MTEXT of a binary file: a well-formed file that says
    something else, whose DXF holds the character as its caret form ("^E"). (bytes, detail) each."""
    candidates = [(start, end, record) for code, start, end, k, record, at in groups
                  if code == 1 and k == 'text' and record in ('TEXT', 'MTEXT') and end > start]
    if not candidates:
        return []
    start, end, record = rng.choice(candidates)
    at = rng.randrange(start, end + 1)
    return [(data[:at] + b'\x05' + data[at:], 'a control character in the text of a %s (byte %d)' % (record, at))]


# ---------------------------------------------------------------------------------------------------------------------
# Damage of the file's structure (text files): each kind one variant per file, its form chosen by the seed.

def group_start(data, groups, k):
    """The offset of group k's code line (the file's length past the last group)."""
    return groups.lines[groups.groups[k][1]][0] if k < len(groups.groups) else len(data)


def section_spans(data, groups):
    """(name, index of its SECTION group, index of its ENDSEC group or None) of each section."""
    out = []
    open_ = None
    for k, g in enumerate(groups.groups):
        if g[0] != 0:
            continue
        value = value_of(data, groups, g).strip()
        if value == b'SECTION':
            if open_ is not None:
                out.append(open_ + (None,))
            name = value_of(data, groups, groups.groups[k + 1]).strip() if k + 1 < len(groups.groups) else b'?'
            open_ = (name.decode('latin-1'), k)
        elif value == b'ENDSEC' and open_ is not None:
            out.append(open_ + (k,))
            open_ = None
    if open_ is not None:
        out.append(open_ + (None,))
    return out


def entity_records(data, groups):
    """The drawing entities of the file, each with the vertices, attributes and SEQEND that follow it: (section, block
    index or None, record name, index of its first group, index after its last group). Block index: the index of the
    BLOCK group it stands in."""
    out = []
    block = None
    spans = record_spans(data, groups)
    i = 0
    while i < len(spans):
        section, name, first, end = spans[i]
        upper = name.upper()
        if upper == 'BLOCK':
            block = first
        elif upper == 'ENDBLK':
            block = None
        elif section in (b'ENTITIES', b'BLOCKS') and upper not in NOT_WHOLE_RECORDS | {'VERTEX', 'ATTRIB'}:
            while i + 1 < len(spans) and spans[i + 1][1].upper() in ('VERTEX', 'ATTRIB', 'SEQEND'):
                i += 1
                end = spans[i][3]
            out.append((section, block if section == b'BLOCKS' else None, name, first, end))
        i += 1
    return out


def fresh_handles(groups, rng):
    """Handles no record of the file gives itself, as upper-case texts (an endless supply)."""
    numbers = [int(h, 16) for h in groups.handles if h]
    n = max(numbers, default=0) + rng.randrange(1, 4096)
    while True:
        if '%X' % n not in groups.handles:
            yield '%X' % n
        n += 1


def reorder_variants(data, groups, rng):
    """A section moved before or after another (TABLES after ENTITIES, ENTITIES before HEADER ...)."""
    sections = [s for s in section_spans(data, groups) if s[2] is not None]
    if len(sections) < 2:
        return []
    i = rng.randrange(len(sections))
    places = [j for j in range(len(sections) + 1) if j not in (i, i + 1)]
    j = rng.choice(places)
    name, first, last = sections[i]
    start, end = group_start(data, groups, first), group_start(data, groups, last + 1)
    moved = data[start:end]
    rest = data[:start] + data[end:]
    if j < len(sections):
        at = group_start(data, groups, sections[j][1])
        where = 'before the %s section' % sections[j][0]
    else:
        at = group_start(data, groups, sections[-1][2] + 1)
        where = 'after the %s section' % sections[-1][0]
    at = at if at < start else at - len(moved)
    return [(rest[:at] + moved + rest[at:], 'the %s section moved %s' % (name, where))]


def repeat_variants(data, groups, rng):
    """A section given twice: a copy of it right after it."""
    sections = [s for s in section_spans(data, groups) if s[2] is not None]
    if not sections:
        return []
    name, first, last = rng.choice(sections)
    start, end = group_start(data, groups, first), group_start(data, groups, last + 1)
    return [(data[:end] + data[start:end] + data[end:], REPEATED_SECTION % name)]


REPEATED_SECTION = 'the %s section given twice'


def doubled_entities(whole_bytes, variant_bytes):
    """Whether a conversion holds the whole file's records and those of its ENTITIES section once more (the drawing
    a file whose ENTITIES section is given twice draws), compared without their handles."""
    whole = OutputRecords(whole_bytes).signatures
    entities = collections.Counter({sig: n for sig, n in whole.items() if sig[0] == b'ENTITIES'})
    return OutputRecords(variant_bytes).signatures == whole + entities


def end_removed_variants(data, groups, rng):
    """A section's ENDSEC or a block's ENDBLK record removed."""
    candidates = [('ENDSEC of the %s section' % name, last) for name, first, last in section_spans(data, groups)
                  if last is not None]
    block = '?'
    for section, name, first, end in record_spans(data, groups):
        if name.upper() == 'BLOCK':
            block = next((value_of(data, groups, g).strip().decode('latin-1') for g in groups.groups[first:end]
                          if g[0] == 2), '?')
        elif name.upper() == 'ENDBLK':
            candidates.append(('ENDBLK of the block %s' % block, (first, end)))
    if not candidates:
        return []
    what, at = rng.choice(candidates)
    first, end = at if isinstance(at, tuple) else (at, at + 1)
    return [(data[:group_start(data, groups, first)] + data[group_start(data, groups, end):],
             '%s removed (line %d)' % (what, groups.groups[first][1] + 1))]


def outside_variants(data, groups, rng):
    """An entity moved outside its section (after the ENTITIES section's ENDSEC) or its block (after the block's
    ENDBLK record, between two blocks)."""
    records = entity_records(data, groups)
    spans = record_spans(data, groups)
    choices = []
    ends = {}  # block index -> index after its ENDBLK record
    block = None
    for section, name, first, end in spans:
        if name.upper() == 'BLOCK':
            block = first
        elif name.upper() == 'ENDBLK' and block is not None:
            ends[block] = end
    sections = {name: last for name, first, last in section_spans(data, groups) if last is not None}
    for section, block, name, first, end in records:
        if section == b'ENTITIES' and 'ENTITIES' in sections:
            choices.append((name, first, end, sections['ENTITIES'] + 1, 'after the ENTITIES section'))
        elif block is not None and block in ends:
            choices.append((name, first, end, ends[block], 'after the ENDBLK of its block'))
    if not choices:
        return []
    name, first, end, after, where = rng.choice(choices)
    start, stop, at = (group_start(data, groups, k) for k in (first, end, after))
    moved = data[start:stop]
    return [(data[:start] + data[stop:at] + moved + data[at:],
             'a %s (line %d) moved %s' % (name, groups.groups[first][1] + 1, where))]


def changed_copy(data, groups, first, end, rng):
    """The records from group first to end (exclusive) copied with fresh handles and one value changed (a colour, a
    size, a text, a point's X), so that the copy says something of its own."""
    handles = fresh_handles(groups, rng)
    out = []
    pos = group_start(data, groups, first)
    changed = False
    for k in range(first, end):
        code, cl, vl, record = groups.groups[k]
        s, e, _ = groups.lines[vl]
        value = data[s:e]
        new = None
        if code in (5, 105):
            new = next(handles).encode()
        elif not changed and k > first + 1 and code in (62, 40, 41, 42, 3, 10) and value_well_formed(code, value):
            if code == 62:
                n = int(value)
                new = b'%d' % ((abs(n) % 255 + 1) * (-1 if n < 0 else 1))
            elif code == 3:
                new = value.rstrip() + b'Q'
            else:
                new = b'%.12g' % (float(value) + 1.5)
            changed = True
        if new is not None:
            out.append(data[pos:s])
            out.append(new)
            pos = e
    out.append(data[pos:group_start(data, groups, end)])
    return b''.join(out)


TWICE_TABLES = ('LAYER', 'LTYPE', 'STYLE', 'DIMSTYLE', 'UCS', 'VIEW')


def twice_variants(data, groups, rng):
    """A name given twice: a table entry (a layer, line type, text style, dimension style ...) or a block given again
    right after itself under the same name, with handles of its own and one value changed."""
    choices = []
    block = None
    for section, name, first, end in record_spans(data, groups):
        upper = name.upper()
        if section == b'TABLES' and upper in TWICE_TABLES:
            choices.append((upper, first, end))
        elif upper == 'BLOCK':
            block = first
        elif upper == 'ENDBLK' and block is not None:
            choices.append(('BLOCK', block, end))
            block = None
    if not choices:
        return []
    choices = [(kind, first, end, next((value_of(data, groups, g).strip() for g in groups.groups[first:end]
                                         if g[0] == 2), b'')) for kind, first, end in choices]
    choices = [c for c in choices if c[3]]
    if not choices:
        return []
    kind, first, end, name = rng.choice(choices)
    at = group_start(data, groups, end)
    return [(data[:at] + changed_copy(data, groups, first, end, rng) + data[at:],
             'the %s %s given twice (line %d)' % (kind.lower(), name.decode('latin-1'), groups.groups[first][1] + 1))]


def entity_own_groups(data, groups):
    """The groups of each drawing entity's own (not those of its vertices or attributes, of another object embedded
    after a 101, or of an application's group of 102s): (record name upper-cased, group index, code, value line)."""
    for section, block, name, first, end in entity_records(data, groups):
        appdata = False
        for k in range(first + 1, end):
            code, cl, vl, record = groups.groups[k]
            if code in (0, 101):
                break
            if code == 102:
                appdata = not value_of(data, groups, groups.groups[k]).strip().startswith(b'}')
            if not appdata and code != 102:
                yield name.upper(), k, code, vl


def nothing_variants(data, groups, rng):
    """A reference of a drawing entity pointed at nothing the file holds: its layer, line type, text style,
    dimension style or block named by a name no record gives itself, an image's definition by a handle no record
    gives itself."""
    choices = []
    for upper, k, code, vl in entity_own_groups(data, groups):
        if code == 8:
            choices.append(('layer', vl, b'QVDAMAGE_LAYER', upper))
        elif code == 6:
            choices.append(('line type', vl, b'QVDAMAGE_LTYPE', upper))
        elif code == 7 and upper in ('TEXT', 'MTEXT', 'ATTDEF'):
            choices.append(('text style', vl, b'QVDAMAGE_STYLE', upper))
        elif code == 3 and upper == 'DIMENSION':
            choices.append(('dimension style', vl, b'QVDAMAGE_DIMSTYLE', upper))
        elif code == 2 and upper == 'INSERT':
            choices.append(('block', vl, b'QVDAMAGE_BLOCK', upper))
        elif code == 340 and upper in ('IMAGE', 'WIPEOUT'):
            choices.append(('image definition', vl, next(fresh_handles(groups, rng)).encode(), upper))
    if not choices:
        return []
    # Each kind of reference as likely as another, however many a file holds of each.
    kind = rng.choice(sorted(set(c[0] for c in choices)))
    what, vl, value, record = rng.choice([c for c in choices if c[0] == kind])
    return [(replace_values(data, groups, [vl], value), 'the %s of a %s names %s (line %d)' %
             (what, record, value.decode(), vl + 1))]


# Groups a drawing entity does not do without: its radius, its end point, the X or the Y of a point.
REQUIRED_GROUPS = {('CIRCLE', 40): 'radius', ('ARC', 40): 'radius', ('LINE', 11): 'end point',
                   ('ELLIPSE', 11): 'major axis', ('INSERT', 10): 'X of its insertion point',
                   ('INSERT', 20): 'Y of its insertion point'}

# Drawing entities whose first point (10, 20) is a point of their own, given once.
ONE_POINT_ENTITIES = {'POINT', 'LINE', 'CIRCLE', 'ARC', 'TEXT', 'MTEXT', 'ELLIPSE', 'SOLID', 'TRACE', '3DFACE',
                      'ATTDEF', 'SHAPE', 'RAY', 'XLINE', 'TOLERANCE', 'VIEWPORT', 'IMAGE', 'WIPEOUT'}


def required_variants(data, groups, rng):
    """A group a drawing entity needs removed: a circle's or arc's radius, a line's end point (its X, Y and Z), the X
    or the Y of a point."""
    choices = []
    for upper, k, code, vl in entity_own_groups(data, groups):
        if (upper, code) in REQUIRED_GROUPS:
            choices.append((REQUIRED_GROUPS[(upper, code)], upper, k))
        elif code in (10, 20) and upper in ONE_POINT_ENTITIES:
            choices.append(('%s of its first point' % ('X' if code == 10 else 'Y'), upper, k))
    if not choices:
        return []
    kind = rng.choice(sorted(set(c[0] for c in choices)))
    what, record, k = rng.choice([c for c in choices if c[0] == kind])
    code = groups.groups[k][0]
    # An end point or an axis goes whole: its X and the Y and Z that follow.
    last = k + 1
    if code == 11:
        while last < len(groups.groups) and groups.groups[last][0] in (21, 31):
            last += 1
    return [(data[:group_start(data, groups, k)] + data[group_start(data, groups, last):],
             'the %s of a %s removed (line %d)' % (what, record, groups.groups[k][1] + 1))]


# The kinds of damage of the file's structure, each of every text file.
# Faults the reader still has, each counted "open" (not "silent") by what the damage was, and listed: none now. A
# fault found and not yet mended goes here as a pattern of the damage's description; the count shows where it stands.
OPEN_FAULTS = ()

# Faults the writers still have, by what python3-ezdxf's audit finds in an output: an output whose every finding
# matches one is counted "open" (not "invalid"), and listed apart. An ELLIPSE whose major axis a damaged file left
# without its group, or without its length, is written so, and the audit deletes it: the check before writing does
# not yet hold an ellipse's values to what draws one.
OPEN_OUTPUT_FAULTS = (re.compile(r'audit: Removed ELLIPSE\(#[0-9A-F]+\) with invalid major axis'),)


def open_output(findings):
    """Whether every finding of the audit of an output (audit_outputs' answer) is of a fault OPEN_OUTPUT_FAULTS
    lists."""
    return bool(findings) and all(any(f.match(m) for f in OPEN_OUTPUT_FAULTS) for m in findings)


STRUCTURE_KINDS = (('order', reorder_variants), ('repeat', repeat_variants), ('end', end_removed_variants),
                   ('outside', outside_variants), ('twice', twice_variants), ('nothing', nothing_variants),
                   ('required', required_variants))
# Kinds whose conversion without a warning counts as identical when its drawing is the whole file's (its records,
# without their handles, which a repair may give anew), though the bytes differ.
DRAWING_COMPARED = {'dangle'} | {kind for kind, _ in STRUCTURE_KINDS}


# The kinds of damage of the reader's names and structure, two of them (chosen by the seed) per text file.
NEW_KINDS = (('record', nameless_record_variants), ('appdata', appdata_variants), ('names', name_variants),
             ('tables', table_range_variants), ('value', optional_value_variants))


def variants_of(path, data, rng):
    """(kind, bytes, detail, undetectable) for each variant of the file, and the handles the file's records give
    themselves (upper-case, without zeros ahead)."""
    binary = data.startswith(b'AutoCAD Binary DXF\r\n\x1a\x00')
    out = []
    if binary:
        groups = binary_groups(data)
        for _ in range(4):
            cut = rng.randrange(30, len(data) - 1)
            out.append(('cut', data[:cut], 'cut at %d' % cut, False))
    else:
        groups = TextGroups(data)
        sections = groups.sections()
        # A damaged file may hold hundreds of sections: cut variants of a few of them say as much.
        if len(sections) > MAX_CUT_SECTIONS:
            sections = sorted(rng.sample(sections, MAX_CUT_SECTIONS), key=lambda section: section[1])
        for name, start, end in sections:
            if end < len(data):
                out.append(('cut', data[:end], 'cut after the %s section (%d)' % (name, end), False))
            inside = rng.randrange(start + 1, end - 1)
            out.append(('cut', data[:inside], 'cut inside the %s section (%d)' % (name, inside), False))
    out.append(('cut', data[:6], 'cut to 6 bytes', False))
    for op in ('flip', 'zero', 'insert', 'remove'):
        for _ in range(2):
            at = rng.randrange(0, len(data))
            old = data[at]
            if op == 'flip':
                new = old ^ (1 << rng.randrange(8))
                damaged = data[:at] + bytes([new]) + data[at + 1:]
            elif op == 'zero':
                new = 0
                damaged = data[:at] + b'\0' + data[at + 1:]
            elif op == 'insert':
                new = rng.randrange(256)
                damaged = data[:at] + bytes([new]) + data[at:]
            else:
                new = None
                damaged = data[:at] + data[at + 1:]
            if damaged == data:
                continue
            if binary:
                undetectable = binary_undetectable(data, groups, at, op, new)
            else:
                line = groups.line_of(at)
                damaged_line = None
                if line is not None:
                    s, e, _ = groups.lines[line]
                    text = data[s:e]
                    k = at - s
                    if op == 'remove':
                        damaged_line = text[:k] + text[k + 1:] if k < len(text) else None
                    elif op == 'insert':
                        damaged_line = text[:k] + bytes([new]) + text[k:] if new not in (10, 13) else None
                    elif k < len(text) and new not in (10, 13):
                        damaged_line = text[:k] + bytes([new]) + text[k + 1:]
                    elif k == len(text) and data[at:at + 2] == b'\r\n' and new not in (10, 13):
                        # The CR of a CR LF pair changed into another byte: the LF still ends the line, which holds
                        # one byte more.
                        damaged_line = text + bytes([new])
                undetectable = damaged_line is not None and groups.undetectable(at, damaged_line)
            detail = '%s at %d (%s)' % (op, at, describe(data, at, binary))
            out.append((op, damaged, detail, undetectable))
    # Last, so that the variants above stay those of the same seed.
    if not binary:
        for damaged, detail in range_variants(data, groups, rng):
            out.append(('range', damaged, detail, False))
        for damaged, detail in entity_range_variants(data, groups, rng):
            out.append(('range', damaged, detail, False))
        for damaged, detail in dangle_variants(data, groups, rng):
            out.append(('dangle', damaged, detail, False))
        for damaged, detail in encoding_variants(data, groups, rng):
            out.append(('encoding', damaged, detail, False))
        for kind, make in rng.sample(NEW_KINDS, 2):
            for damaged, detail in make(data, groups, rng):
                out.append((kind, damaged, detail, False))
        for kind, make in (('header', header_variants), ('point', point_variants)):
            for damaged, detail in make(data, groups, rng):
                out.append((kind, damaged, detail, False))
        # A generator of its own, so that the variants above stay those of the same seed.
        structure_rng = random.Random(rng.random())
        for kind, make in STRUCTURE_KINDS:
            for damaged, detail in make(data, groups, structure_rng):
                # A layer no LAYER entry gives is well formed: a reader makes the layer, by default settings, as
                # the entity names it (many writers leave the table out).
                out.append((kind, damaged, detail, kind == 'nothing' and detail.startswith('the layer of')))
    else:
        for damaged, detail in nameless_record_binary_variants(data, groups, rng):
            out.append(('record', damaged, detail, False))
        for damaged, detail in binary_header_variants(data, groups, rng):
            out.append(('header', damaged, detail, False))
        # (A binary text may hold any byte but NUL.)
        for damaged, detail in binary_control_variants(data, groups, rng):
            out.append(('control', damaged, detail, True))
    if binary:
        handles = SourceRecords((handle_key(data[s:e]), '') for c, s, e, k, *_ in groups
                                if c in (5, 105) and k == 'text' and e > s)
    else:
        handles = groups.handles
    return out, handles


def describe(data, at, binary):
    if binary:
        return 'byte %02X' % data[at]
    line = data.count(b'\n', 0, at) + 1
    s = data.rfind(b'\n', 0, at) + 1
    e = data.find(b'\n', at)
    text = data[s:e if e >= 0 else len(data)].rstrip(b'\r')
    return 'line %d %r' % (line, text[:40])


# ---------------------------------------------------------------------------------------------------------------------
# What a variant's conversion lost: its DXF against the whole file's, record by record.

# The words that name a record of a kind besides the kind's own name.
KIND_WORDS = {'LAYER': ('LAYER',), 'LTYPE': ('LINE TYPE',), 'STYLE': ('TEXT STYLE',), 'DIMSTYLE': ('DIMENSION STYLE',),
              'BLOCK_RECORD': ('BLOCK',), 'BLOCK': ('BLOCK',), 'ENDBLK': ('BLOCK',), 'APPID': ('APPLICATION',),
              'DICTIONARY': ('DICTIONARY',), 'LAYOUT': ('LAYOUT',), 'TABLE': ('TABLE',), 'VPORT': ('VIEWPORT',)}
# Header variables the writer derives from the drawing (its extents, its next handle): no value of the file.
DERIVED_VARIABLES = {b'$EXTMIN', b'$EXTMAX', b'$HANDSEED'}
# Warnings that name everything after them as lost (the file ends before its EOF).
ALL_LOST = ('it is probably cut short',)
# The sections whose records are the drawing itself (its entities, blocks and table entries): each of them the
# conversion loses or changes must be named. A header variable, a class or an object that changes with them (the
# header's current text style once its style is renamed, a dictionary's entry) is a consequence, named with them.
DRAWING_SECTIONS = (b'ENTITIES', b'BLOCKS', b'TABLES')
# What the writer writes of the drawing as a whole rather than of the file's records: the view (its active viewport,
# from the extents) and the applications the extended data names.
DERIVED_KINDS = {'VPORT', 'APPID'}


def decoded(value, codec='utf-8'):
    """A value of a written DXF as the text it stands for: its bytes in the file's encoding, its "\\U+XXXX" escapes
    read (a character the code page holds and the same character written as its escape are one text)."""
    if value.isascii() and b'\\U+' not in value:
        return value.decode('ascii')
    text = value.decode(codec, 'replace')
    return re.sub(r'\\U\+([0-9A-Fa-f]{4})', lambda m: chr(int(m.group(1), 16)), text)


def text_of(value, codec='utf-8'):
    """A value of a written DXF as a warning quotes it, upper-cased."""
    return decoded(value, codec).strip().upper()


def codec_of(data):
    """The Python codec of the texts of a DXF the writer wrote: UTF-8 from R2007, before in the code page its
    $DWGCODEPAGE names ("ANSI_1252")."""
    head = data[:2000]
    if re.search(rb'\$ACADVER\r\n  1\r\nAC10(2[1-9]|3\d)', head):
        return 'utf-8'
    number = re.search(rb'\$DWGCODEPAGE\r\n  3\r\nANSI_(\d+)', head)
    try:
        return codecs.lookup('cp%d' % int(number.group(1))).name if number else 'latin-1'
    except LookupError:
        return 'latin-1'


class OutputRecords:
    """The records of a DXF the converter wrote (its CR LF lines), as the comparison of two conversions takes them:
    each record's signature (its section, kind and groups, but handles, which a damaged file's conversion may give
    anew) and the words that name it in a warning (its kind, handle and name, the block or polyline it stands in, the
    entry of a dictionary that names it and that dictionary's, a header variable's name)."""

    def __init__(self, data):
        lines = data.split(b'\r\n')
        codec = codec_of(data)
        self.signatures = collections.Counter()
        self.words = {}  # signature -> words
        self.handles = collections.defaultdict(set)  # signature -> the handles of its records (upper-case)
        self.by_handle = {}  # handle -> the set of its values
        records = []  # (signature, words, handle, block)
        namers = collections.defaultdict(set)  # block name -> the words of the records that insert it
        entries = collections.defaultdict(set)  # handle -> the names of the dictionary entries that name it
        owners = {}  # handle -> the dictionary that names it
        section = block = kind = None
        parent = ()  # the words of the POLYLINE or INSERT whose vertices, attributes and SEQEND follow
        groups = []

        def close():
            if kind is None or (kind == 'HEADER' and groups[0][1] in DERIVED_VARIABLES):
                return
            # A header variable is named by its name (a warning of the HEADER section as a whole names none).
            words = {kind.upper()} | set(KIND_WORDS.get(kind.upper(), ())) if kind != 'HEADER' else set()
            handle = next((v for c, v in groups if c in (5, 105)), None)
            if kind == 'HEADER':
                # By its name, or as a warning in words names it ("the drawing's measurement").
                words |= {text_of(groups[0][1]), text_of(groups[0][1]).lstrip('$')}
            values = tuple((c, decoded(v, codec)) for c, v in groups if c not in HANDLE)
            if kind == 'MTEXT':
                # Its text is one, however the writer cut it into pieces (of so many bytes in the file's encoding).
                text = ''.join(v for c, v in values if c in (1, 3))
                values = tuple((c, v) for c, v in values if c not in (1, 3)) + ((1, text),)
            if handle:
                words.add(text_of(handle))
                self.by_handle[handle] = set(v for c, v in values)
            name = None
            for c, v in groups:
                if (c == 2 or (c == 1 and kind == 'CLASS')) and v:
                    words.add(text_of(v, codec))
                # The records it refers to (a leader's annotation, a hatch's boundary objects) name it too.
                if c in HANDLE and c not in (5, 105) and v.strip() not in (b'', b'0'):
                    words.add(text_of(v))
                if kind == 'DICTIONARY' and c == 3:
                    name = text_of(v, codec)
                elif kind == 'DICTIONARY' and c in (350, 360) and name is not None:
                    entries[v].add(name)
                    owners[v] = handle
                    name = None
            if block:
                words |= {'BLOCK', block}
            words |= set(parent)
            if kind in ('INSERT', 'DIMENSION', 'ACAD_TABLE'):
                namers[next((text_of(v, codec) for c, v in groups if c == 2), '')] |= words
            records.append(((section, kind, values), words, handle, block))

        for i in range(0, len(lines) - 1, 2):
            code = int(lines[i])
            value = lines[i + 1]
            if code == 0:
                close()
                groups = []
                kind = value.decode('latin-1')
                if kind not in ('VERTEX', 'ATTRIB', 'SEQEND'):
                    parent = ()
                if kind == 'ENDBLK':
                    block = None
                if kind in ('SECTION', 'ENDSEC', 'EOF'):
                    kind = None
                continue
            if section == b'HEADER' and code == 9:
                close()
                kind = 'HEADER'
                groups = []
            elif kind is None:
                if code == 2:
                    section = value
                continue
            groups.append((code, value))
            if code == 5 and kind in ('POLYLINE', 'INSERT'):
                parent = (kind, text_of(value))
            if kind == 'BLOCK' and code == 2:
                block = text_of(value, codec)
        close()
        for signature, words, handle, in_block in records:
            if handle:
                words |= entries.get(handle, set()) | entries.get(owners.get(handle), set())
            # What an anonymous block holds is drawn for the entity that names it (a dimension's lines).
            if in_block and in_block.startswith('*') and not in_block.startswith(('*MODEL_SPACE', '*PAPER_SPACE')):
                words |= namers.get(in_block, set())
            self.signatures[signature] += 1
            self.words.setdefault(signature, set()).update(words)
            if handle:
                self.handles[signature].add(text_of(handle).lstrip('0'))
        self.handle_keys = {text_of(h): h for h in self.by_handle}


def same_drawing(whole_bytes, variant_bytes):
    """Whether two conversions hold the same records, without their handles."""
    return OutputRecords(whole_bytes).signatures == OutputRecords(variant_bytes).signatures


def lost_records(whole, variant, source_handles):
    """The words of each record one of the two conversions holds and the other does not (a changed record is one of
    each); the values a record of one handle holds in one and not in the other name it too. With each, whether the
    conversion made it (under handles the source file gives no record: what an entity is drawn as, such as the faces
    of a mesh), which a warning names with the record it was made for."""
    out = []
    for mine, other in ((whole, variant), (variant, whole)):
        for signature, count in (mine.signatures - other.signatures).items():
            handles = mine.handles.get(signature)
            # (A file whose records give no handles tells nothing of what was made.)
            made = bool(source_handles) and bool(handles) and not any(h in source_handles for h in handles)
            words = set(mine.words[signature])
            for handle in [mine.handle_keys[w] for w in words if w in mine.handle_keys]:
                if handle in other.by_handle:
                    words |= set(v.strip().upper() for v in mine.by_handle[handle] ^ other.by_handle[handle]
                                 if len(v.strip()) > 1)
            out.append((signature, words, made, frozenset(handles or ())))
    return out


def names(warning, words):
    """Whether a warning (upper-cased) names one of the words, as a word of its own."""
    for word in words:
        if word and re.search(r'(?<![A-Z0-9_$])' + re.escape(word) + r'(?![A-Z0-9_])', warning):
            return True
    return False


def names_damaged_variable(warning, name):
    """Whether a warning (upper-cased) names the header variable (upper-cased, "$JOINSTYLE") by the name a damaged
    file gives it: one character changed, added or lost ("$^@OINSTYLE", a control character in its caret form)."""
    for token in re.findall(r'(?:\$|\^.)(?:\^.|[A-Z0-9_?\\])+', warning):
        token = re.sub(r'\^.', '\0', token)
        if len(token) == len(name):
            if sum(a != b for a, b in zip(token, name)) <= 1:
                return True
        elif abs(len(token) - len(name)) == 1:
            short, long_ = sorted((token, name), key=len)
            if any(long_[:i] + long_[i + 1:] == short for i in range(len(long_))):
                return True
    return False


def unnamed_losses(whole, variant, warnings, source_handles):
    """What the variant's conversion lost (or holds else) that its warnings do not name, (section, kind) each: every
    record of the drawing's sections it loses or changes (but those the conversion made), and when the warnings name
    none of the records it loses or changes, every one of them."""
    upper = [w.upper() for w in warnings]
    if any(mark.upper() in w for w in upper for mark in ALL_LOST):
        return []
    lost = lost_records(whole, variant, source_handles)
    # A warning of many header variables names the first twenty and counts the others ("... and 80 more)"): it names
    # every header variable.
    many_variables = any(re.search(r'HEADER VARIABLES WERE LEFT OUT: .* AND \d+ MORE\)$', w) for w in upper)
    # A DWG file's header that fails its check (its CRC) may hold any value: the warning names every variable.
    header_damaged = any(re.search(r'SECTION "ACDB:HEADER" FAILS ITS CRC CHECK', w) for w in upper)
    many_variables = many_variables or header_damaged or any(
        w.startswith('THE FILE HEADER OF THE DWG FILE IS DAMAGED') for w in upper)
    # A warning that counts the records beyond those it lists that took new handles, their own given before ("4 more
    # records give themselves the handle of a record before them"), names every record the variant holds more of
    # under a handle the file gives no record.
    more_renumbered = any(re.search(r'\d+ MORE RECORDS GIVE THEMSELVES THE HANDLE OF A RECORD BEFORE THEM', w)
                          for w in upper)
    added = variant.signatures - whole.signatures
    # A record a warning names by its kind as left out ("a record named 'HELIX' stands outside any section: it was
    # left out") goes with what the conversion drew of it: the record of its handle of another kind (a helix written
    # as a spline), what the conversion made of it (the faces of a mesh, below), and a layer no LAYER entry of the
    # file gives that only such records name (the reader makes it for them).
    left_out_kinds = set(k for k in set(source_handles.values()) | set(source_handles.layers_of)
                         if k and any('LEFT OUT' in w and names(w, {k}) for w in upper))
    gone = set(h for h, k in source_handles.items() if k in left_out_kinds and h not in variant.handle_keys)
    gone_layers = (set().union(*(source_handles.layers_of[k] for k in left_out_kinds)) -
                   set().union(*(v for k, v in source_handles.layers_of.items() if k not in left_out_kinds)) -
                   source_handles.layers_given)

    def left_out_with(signature, handles):
        return bool(handles & gone) or (signature[1] == 'LAYER' and any(
            c == 2 and v.strip().upper() in gone_layers for c, v in signature[2]))
    named = [any(names(w, words) for w in upper) or (many_variables and signature[1] == 'HEADER') or
             left_out_with(signature, handles) or
             (more_renumbered and signature in added and any(h not in source_handles for h in handles)) or
             (signature[1] == 'HEADER' and any(names_damaged_variable(w, word) for w in upper for word in words))
             for signature, words, _, handles in lost]
    # A warning that names a header variable of the limits or extents (even by the damaged name the file gives it,
    # "$EXT^BMIN") names the layouts, which take those the header gives where they give none; so does a warning that
    # the header section fails its check, which names every variable.
    box_variable = header_damaged or any(re.search(r'\$P?(EXT|LIM)', w) for w in upper)
    # What the conversion made of a record (the faces of a mesh, under handles the source file gives no record) is
    # named with that record: a warning that names a handle of the file neither conversion holds a record of.
    tokens = set(t for w in upper for t in re.findall(r'\b[0-9A-F]+\b', w))
    made_named = any(t.lstrip('0') in source_handles and t not in whole.handle_keys and t not in variant.handle_keys
                     for t in tokens) or any(h not in whole.handle_keys for h in gone)
    # The applications the writer registers for the extended data it writes go with what the conversion made of a
    # named record as well (a surface drawn as lines registers the applications the surface's data names).
    if not any(named):
        return [signature[:2] for signature, _, made, _ in lost
                if not (box_variable and signature[1] == 'LAYOUT') and
                not (made_named and (made or signature[1] in DERIVED_KINDS))]
    # A changed record stands in both conversions under its handle: named on one side, it is named on both (a hatch
    # that followed a text the warning names as left out no longer names the text); a record that refers to a named
    # one changes with it (a block with its block record). The dimension styles take the header's dimension variables
    # they give none of: a warning that names one names the styles that changed with it.
    named_handles = set().union(*(h for (_, _, _, h), n in zip(lost, named) if n))
    # A record whose vertices or attributes are named (they carry its handle among their words) changes with them; a
    # record that names a named table entry or block by its name (a layer renamed by damage) too.
    named_words = set().union(*(w for (_, w, _, _), n in zip(lost, named) if n))
    parents = {w.lstrip('0') for w in named_words}
    named_names = set(v.strip().upper() for (sig, _, _, _), n in zip(lost, named) if n for c, v in sig[2]
                      if c == 2 and len(v.strip()) > 1)
    dim_variable = any(re.search(r'\(\$DIM[A-Z0-9]+\)', w) for w in upper)

    def consequence(signature, words, handles):
        return bool(handles & named_handles or words & named_handles or handles & parents or words & named_names or
                    (dim_variable and signature[1] == 'DIMSTYLE') or (box_variable and signature[1] == 'LAYOUT'))
    return [signature[:2] for (signature, words, made, handles), n in zip(lost, named)
            if not n and not consequence(signature, words, handles) and not made and
            signature[0] in DRAWING_SECTIONS and signature[1] not in DERIVED_KINDS]


def run_list(qvconvert, pairs, workdir, index):
    """Converts the pairs (IN, OUT) in one process; {IN: (status, reasons)}; a file the process stopped on: -1."""
    listfile = os.path.join(workdir, 'list%d.txt' % index)
    with open(listfile, 'w') as f:
        for src, dst in pairs:
            f.write('%s\t%s\n' % (src, dst))
    results = {}
    while True:
        todo = [p for p in pairs if p[0] not in results]
        if not todo:
            break
        with open(listfile, 'w') as f:
            for src, dst in todo:
                f.write('%s\t%s\n' % (src, dst))
        proc = subprocess.run([qvconvert, '--list', listfile], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        begun = None
        for line in proc.stdout.decode('utf-8', 'replace').splitlines():
            if line.startswith('begin\t'):
                begun = line[6:]
            elif line.startswith('end\t'):
                parts = line.split('\t', 3)
                results[parts[2]] = (int(parts[1]), parts[3] if len(parts) > 3 else '')
                begun = None
        if begun is not None:
            results[begun] = (-1, proc.stderr.decode('utf-8', 'replace')[-2000:])
        elif len(results) < len(pairs) and not any(p[0] in results for p in todo):
            for p in todo:
                results[p[0]] = (-1, 'not converted')
    return results


# The project's one form of python3-ezdxf's strict read and audit of a file written (its "audit --list" command).
DRAWING_COMPARE = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'drawing_compare.py')


def audit_outputs(paths, listfile):
    """What python3-ezdxf's strict read and audit (drawing_compare.py audit, in a process of its own, so that the
    workers audit side by side) find wrong with each DXF file of PATHS: ({path: [what it finds]}, files audited). A
    file whose bytes an earlier one holds is not read again: it takes that file's answer (many variants write the
    whole file's DXF, or one another's). A check that stops before its last line gives its output to every file."""
    first_of, answers = {}, {}
    for path in paths:
        with open(path, 'rb') as f:
            first_of[path] = first_of.setdefault(hashlib.sha256(f.read()).digest(), path)
    distinct = sorted(set(first_of.values()))
    if not distinct:
        return answers, 0
    with open(listfile, 'w') as f:
        f.writelines(path + '\n' for path in distinct)
    proc = subprocess.run([sys.executable, DRAWING_COMPARE, 'audit', '--list', listfile], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    text = proc.stdout.decode('utf-8', 'replace')
    found = collections.defaultdict(list)
    for line in text.splitlines():
        path = next((p for p in distinct if line.startswith(p + ': ')), None)
        if path is not None:
            found[path].append(line[len(path) + 2:])
    if proc.returncode not in (0, 1) or 'kinds total' not in text:
        for path in distinct:
            found[path].append('the check stopped (status %d): %s' % (proc.returncode, text[-1000:]))
    for path in paths:
        answers[path] = found.get(first_of[path], [])
    return answers, len(distinct)


def warnings_of(path, reasons):
    prefix = path + ': '
    parts = [p.strip() for p in reasons.split(prefix) if p.strip()]
    return set(p[len('warning: '):] if p.startswith('warning: ') else p for p in parts)


def new_warnings_of(warnings, whole_warnings):
    """The warnings the whole file's conversion does not give, but for where they stand: a warning of the whole file
    whose record moved (lines added or removed before it) is none of them."""
    def placeless(w):
        return re.sub(r'(on line|at byte) \d+', r'\1 #', w)
    whole = set(placeless(w) for w in whole_warnings)
    return set(w for w in warnings if placeless(w) not in whole)


def damage_sample(args, samples, si):
    """Converts the sample and its variants in one converter process and classifies each variant (see the top of the
    file): (counts by kind and verdict, silent, crashed, variants skipped, variants). The files go afterwards, but for
    the variants found silent or crashed, which stay for a look."""
    sample = samples[si]
    data = open(sample, 'rb').read()
    base = os.path.basename(sample)
    if base.lower().endswith('.dxfb'):
        base = base[:-1]
    folder = os.path.join(args.workdir, '%03d' % si)
    os.makedirs(folder)
    # Each file in a folder of its own under the sample's name (the name may stand in what is written).
    whole_in = os.path.join(folder, 'whole', base)
    whole_out = os.path.join(folder, 'whole', 'out.dxf')
    os.makedirs(os.path.dirname(whole_in))
    open(whole_in, 'wb').write(data)
    seed = int(hashlib.sha256(('%d:%s' % (args.seed, os.path.relpath(sample, args.samples))).encode()).hexdigest()[:12],
               16)
    jobs = []
    variants, source_handles = variants_of(sample, data, random.Random(seed))
    for vi, (kind, damaged, detail, undetectable) in enumerate(variants):
        vin = os.path.join(folder, 'v%02d' % vi, base)
        os.makedirs(os.path.dirname(vin))
        open(vin, 'wb').write(damaged)
        jobs.append((vi, kind, detail, undetectable, vin, os.path.join(os.path.dirname(vin), 'out.dxf')))
    results = run_list(args.qvconvert, [(whole_in, whole_out)] + [(j[4], j[5]) for j in jobs], folder, 0)
    counts, silent, crashed, raw, keep, opened, invalid, open_invalid = {}, [], [], [], [], [], [], []
    whole_status, whole_reasons = results.get(whole_in, (-1, ''))
    if whole_status not in (0, 4):
        shutil.rmtree(folder)
        return counts, silent, crashed, raw, opened, invalid, open_invalid, (0, 0), len(jobs), len(jobs)
    # Every DXF written, the whole file's too, as a strict reader takes it: nothing to refuse, nothing to repair.
    outputs = [path for src, path in [(whole_in, whole_out)] + [(j[4], j[5]) for j in jobs]
               if results.get(src, (-1,))[0] in (0, 4) and os.path.exists(path)]
    audited, distinct = audit_outputs(outputs, os.path.join(folder, 'audit.txt'))
    for src, path, what in [(whole_in, whole_out, 'the whole file')] + [(j[4], j[5], j[2]) for j in jobs]:
        if audited.get(path):
            (open_invalid if open_output(audited[path]) else invalid).append(
                '%s: %s: %s: kept as %s' % (sample, what, '; '.join(audited[path][:3]), src))
            keep.append(src)
    whole_bytes = open(whole_out, 'rb').read() if os.path.exists(whole_out) else None
    whole_records = None  # read when a variant's conversion needs it
    whole_warnings = warnings_of(whole_in, whole_reasons)
    # A sample that is cut short itself (its conversion warns that it ends before its EOF): a cut of it gives the
    # same warning, which says what the cut variant lacks, so its cut variants are not counted.
    cut_already = any('before its EOF' in w for w in whole_warnings)
    skipped = 0
    for vi, kind, detail, undetectable, vin, vout in jobs:
        if cut_already and kind == 'cut':
            skipped += 1
            continue
        status, reasons = results.get(vin, (-1, 'not run'))
        # A message quotes the file escaped: it holds no control character (the converter's list gives its line
        # ends and tabs as spaces already).
        if any(ord(c) < 32 for c in reasons):
            raw.append('%s: %s: %r' % (sample, detail, reasons[:300]))
            keep.append(vin)
        new_warnings = new_warnings_of(warnings_of(vin, reasons), whole_warnings)
        out = open(vout, 'rb').read() if status in (0, 4) and os.path.exists(vout) else None
        # A DXF the converter writes holds no control character in a value (a text's goes as its caret form).
        if out is not None and RAW_CONTROL.search(out):
            raw.append('%s: %s: its DXF holds a control character' % (sample, detail))
            keep.append(vin)
        unnamed = []
        if out is not None and new_warnings and out != whole_bytes:
            if whole_records is None:
                whole_records = OutputRecords(whole_bytes or b'')
            unnamed = unnamed_losses(whole_records, OutputRecords(out), new_warnings, source_handles)
        if status == 3:
            verdict = 'refused'
        elif status not in (0, 4):
            verdict = 'crashed'
            crashed.append('%s: %s: status %d: %s' % (sample, detail, status, reasons[:500]))
            keep.append(vin)
        elif new_warnings and not unnamed:
            verdict = 'warned'
        elif out == whole_bytes and not new_warnings:
            verdict = 'identical'
        elif kind == 'appdata' and not new_warnings and out.replace(APPDATA_WRITTEN, b'', 1) == whole_bytes != out:
            # The application's group kept as it was, and nothing else changed.
            verdict = 'identical'
        elif (kind in DRAWING_COMPARED and not new_warnings and out is not None and whole_bytes is not None and
              same_drawing(whole_bytes, out)):
            # The same drawing under other handles (a repair that gives new handles loses nothing).
            verdict = 'identical'
        elif (detail == REPEATED_SECTION % 'ENTITIES' and not new_warnings and out is not None and
              whole_bytes is not None and doubled_entities(whole_bytes, out)):
            # Every entity twice, as the file draws them.
            verdict = 'identical'
        elif undetectable:
            # The damage left a well-formed file that says something else (what the warnings name, if any, is none
            # of it: handles given anew, say).
            verdict = 'undetectable'
        else:
            verdict = 'open' if any(fault.match(detail) for fault in OPEN_FAULTS) else 'silent'
            what = 'nothing was said' if not new_warnings else 'no warning names %s' % ', '.join(
                sorted(set('%s %s' % (k, (sec or b'').decode('latin-1')) for sec, k in unnamed))[:5])
            (opened if verdict == 'open' else silent).append('%s: %s: %s: kept as %s' % (sample, detail, what, vin))
            keep.append(vin)
        counts.setdefault(kind, {}).setdefault(verdict, 0)
        counts[kind][verdict] += 1
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not any(k.startswith(path + os.sep) for k in keep):
            shutil.rmtree(path)
    return counts, silent, crashed, raw, opened, invalid, open_invalid, (len(outputs), distinct), skipped, len(jobs)


# The folders of the samples of which the corpus tests take a fixed share (qtest::FilesWithExtension): every Nth file
# of each extension, unless the variable says "all".
CORPUS_SHARES = (("cad-program-library", 2, "QUORVEX_CORPUS_LIBRARY"),
                 ("cad-program-2", 3, "QUORVEX_CORPUS_CAD_PROGRAM_2"))


def left_out_of_shares(folder, files):
    """The files the corpus tests leave out: of each folder of CORPUS_SHARES (below outside/), those at places other
    than 0, N, 2N ... of the sorted list of its files of each extension, as qtest::FilesWithExtension takes them."""
    out = set()
    for name, every, variable in CORPUS_SHARES:
        if os.environ.get(variable) == 'all':
            continue
        share = os.path.join(os.path.normpath(folder), 'outside', name) + os.sep
        by_extension = {}
        for f in sorted(os.path.normpath(f) for f in files):
            if f.startswith(share):
                by_extension.setdefault(os.path.splitext(f)[1].lower(), []).append(f)
        out |= {f for group in by_extension.values() for i, f in enumerate(group) if i % every}
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('qvconvert')
    parser.add_argument('samples')
    parser.add_argument('workdir')
    # The processors this process may use, at most 4: the machine is shared.
    parser.add_argument('--workers', type=int, default=min(4, len(os.sched_getaffinity(0))))
    parser.add_argument('--seed', type=int, default=12)
    parser.add_argument('--files', type=int, default=1)
    parser.add_argument('--show', type=int, default=40)
    # One share of the samples: those whose place in the sorted list is I modulo N (each share a test of its own).
    parser.add_argument('--shard', default='0/1')
    args = parser.parse_args()
    try:
        shard, shards = (int(v) for v in args.shard.split('/'))
        if not 0 <= shard < shards:
            raise ValueError
    except ValueError:
        print('--shard takes I/N with 0 <= I < N, not %s' % args.shard)
        return 2

    if not os.path.isdir(args.samples):
        print('missing: the sample drawings (%s)' % args.samples)
        return 1 if os.environ.get('QUORVEX_REQUIRE_SAMPLES') == '1' else 77
    if not os.access(args.qvconvert, os.X_OK):
        print('missing: the test converter (%s)' % args.qvconvert)
        return 1
    samples = []
    for root, _, names in os.walk(args.samples):
        for name in names:
            if name.lower().endswith(('.dxf', '.dxfb')):
                samples.append(os.path.join(root, name))
    samples.sort()
    left_out = left_out_of_shares(args.samples, samples)
    samples = [s for s in samples if s not in left_out]
    samples = samples[::args.files]
    if not samples:
        print('no sample DXF files under %s' % args.samples)
        return 1
    if os.path.isdir(args.workdir):
        shutil.rmtree(args.workdir)
    os.makedirs(args.workdir)

    mine = [si for si in range(len(samples)) if si % shards == shard]
    results = []
    with ThreadPoolExecutor(args.workers) as pool:
        for result in pool.map(lambda si: damage_sample(args, samples, si), mine):
            results.append(result)
    counts = {}
    silent, crashed, raw, opened, invalid, open_invalid = [], [], [], [], [], []
    skipped = variants = written = distinct = 0
    for (sample_counts, sample_silent, sample_crashed, sample_raw, sample_opened, sample_invalid, sample_open_invalid,
         (sample_written, sample_distinct), sample_skipped, sample_variants) in results:
        for kind, verdicts in sample_counts.items():
            for verdict, n in verdicts.items():
                counts.setdefault(kind, {}).setdefault(verdict, 0)
                counts[kind][verdict] += n
        silent += sample_silent
        crashed += sample_crashed
        raw += sample_raw
        opened += sample_opened
        invalid += sample_invalid
        open_invalid += sample_open_invalid
        written += sample_written
        distinct += sample_distinct
        skipped += sample_skipped
        variants += sample_variants

    verdicts = ['refused', 'warned', 'identical', 'undetectable', 'silent', 'open', 'crashed']
    total = {v: sum(c.get(v, 0) for c in counts.values()) for v in verdicts}
    print('%d samples%s, %d variants (%d more of samples the converter does not convert whole, or cuts of samples cut '
          'short already, not counted)' %
          (len(mine), '' if shards == 1 else ' (share %d of %d)' % (shard + 1, shards), variants - skipped, skipped))
    for kind in sorted(counts):
        print('%-8s %s' % (kind, '  '.join('%s %d' % (v, counts[kind].get(v, 0)) for v in verdicts)))
    print('%-8s %s' % ('total', '  '.join('%s %d' % (v, total[v]) for v in verdicts)))
    for line in silent[:args.show]:
        print('silent: ' + line)
    for line in crashed[:args.show]:
        print('crashed: ' + line)
    for line in opened[:args.show]:
        print('open: ' + line)
    for line in raw[:args.show]:
        print('raw message: ' + line)
    for line in invalid[:args.show]:
        print('invalid output: ' + line)
    for line in open_invalid[:args.show]:
        print('open output: ' + line)
    print('silent losses: %d' % total['silent'])
    print('open faults (OPEN_FAULTS): %d' % total['open'])
    print('messages or written DXF holding control characters: %d' % len(raw))
    print('DXF written: %d, %d of them distinct, each read by python3-ezdxf\'s strict reader and audited; refused or '
          'repaired: %d, and %d more of the faults OPEN_OUTPUT_FAULTS lists' %
          (written, distinct, len(invalid), len(open_invalid)))
    return 1 if total['silent'] or total['crashed'] or raw or invalid else 0


if __name__ == '__main__':
    sys.exit(main())
