#!/usr/bin/env python3
"""Damaged variants of DWG files through the test converter: what a damaged file becomes.

    damaged_variants.py QVCONVERT FILE|FOLDER ... [--per-section N] [--cuts N] [--jobs N] [--work DIR] [--outputs]

For every DWG file given (folders are searched), the whole file and its variants are converted to DXF by QVCONVERT
(qvconvert --list, a few files per process): the file cut short at several offsets, and bytes flipped (xor 0xFF)
and zeroed at N places of each section (R13 to R2000: the file header and each section its locators place; R12 and
older: the header, the entities and blocks sections and each table the header lists; R2004 and later: N places of
each eighth of the file), and a byte of the image size of the BMP preview of a file of R13 or later flipped. Each
variant is classed:

- refused: the reader refused it (status 3), its message checked: it names more than a bare fixed text, holds no
  control character and does not begin with a class name;
- warned: loaded with a warning the whole file does not give (status 4) that names what the conversion lost: every
  record of the drawing its DXF lacks, changes or adds against the whole file's DXF is named by those warnings, as
  tests/tools/dxf_damage.py judges it (a record by its kind, handle, name or a value it changed; a record that refers
  to a named one changes with it; a warning that the file header is damaged names its variables; the records the
  writer made of what an entity draws, a MESH's, a surface's or a 3DSOLID's, under handles the whole file's records
  do not hold, as the converter lists those, are named with that entity);
- identical: its DXF is the whole file's, byte for byte;
- undetectable: loaded without a new warning into another DXF, where the byte changed lies inside a value of a file
  before R11 (which holds no check values): a double that stays a finite number, a printable character of a text or
  name that becomes another printable character or a zero byte (which ends it early; the files' own names hold bytes
  after their end). Such a file is well formed and says something else; no reader can tell it from a whole
  one (OldValues locates the values as the reader takes them; type codes, flags, lengths, option bits, counts,
  indexes and offsets are structure and never count here, nor does a cut); and a byte of the colour palette or the
  pixels of the BMP preview of a file of R13 or later, or of its image size, resolution or count of important colours
  (the preview holds no check value: preview_colours locates them), and the drawing's measurement of a file of R13 to
  R2000 changed into its other value;
- silent loss: anything else (loaded, and no new warning names what its DXF lacks or holds else);
- crashed: the converter stopped on it (no end line) or answered another status.
Every DXF written is searched for a handle (group 5, a DIMSTYLE's 105) given to two records and for a block name given
to two BLOCKs, and must be a valid file, the whole file's too: python3-ezdxf's strict reader reads it and its audit
finds nothing to fix (drawing_compare.py's strict check, each distinct file once, in a process beside the
conversions). With --outputs, the outputs alone are judged: every DXF written of a variant must also be one that our
reader reads back with no warning the variant's conversion did not give, and the exit status counts only what the
outputs are (invalid, not read back as written, a handle or a block name given twice); the classes above are figures.

The figures go to standard output, then every variant that is a silent loss, a crash, a duplicate handle or a bare
message. The exit status is 0 when none of those was found; 77 (skipped) when no path given exists, 1 when
QUORVEX_REQUIRE_SAMPLES=1. ctest runs it as dwg12_damage_check over the R12-and-older samples (labels dwg-read and
corpus).
"""
import argparse
import collections
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

# The comparison of two conversions record by record, and what a warning names, are the DXF damage check's.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dxf_damage import OutputRecords, SourceRecords, audit_outputs, unnamed_losses  # noqa: E402


BARE = {"Unexpected end of DWG data", "DWG file header is corrupted", "Stream read error",
        "Unexpected error has occurred while DWG file decompressing"}


def dwg_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for folder, _, names in sorted(os.walk(path)):
                for name in sorted(names):
                    if name.lower().endswith(".dwg"):
                        yield os.path.join(folder, name)
        else:
            yield path


# --- R12 and older: where the values of a file lie ---------------------------------------------------------------

OLD_IDS = (b"AC1001", b"AC1002", b"AC1003", b"AC1004", b"AC1006", b"AC1009", b"AC2.10", b"AC2.21", b"AC2.22")


def old_release(data):
    """9 (R2.x and R9), 10 (R10) or 12 (R11 and R12) for a file of R12 or older, else None."""
    head = data[:6]
    if head not in OLD_IDS or len(data) < 356:
        return None
    return 12 if head == b"AC1009" else 10 if head == b"AC1006" else 9


def old_table_records(data, release):
    """(name, entry size, count, start) of the tables the header of an R12-or-older file lists."""
    records = [("block table", 44), ("layer table", 54), ("text style table", 64), ("line type table", 74),
               ("view table", 84)]
    if release >= 10:
        records += [("UCS table", 1007), ("viewport table", 0x500)]
    if release >= 12:
        records += [("APPID table", 1298), ("dimension style table", 1314), ("VX table", 1695)]
    out = []
    for name, at in records:
        if at + 10 <= len(data):
            size, count, _, start = struct.unpack_from("<HhHi", data, at)
            out.append((name, size, count, start))
    return out


def old_regions(data, release):
    """The header, the sections and the tables of an R12-or-older file as (name, start, size)."""
    entities, ent_end, blocks, _, block_end = struct.unpack_from("<iiiii", data, 20)
    if block_end == 0:
        block_end = len(data)
    regions = [("header", 0, min(max(entities, 356), len(data))), ("entities", entities, ent_end - entities),
               ("blocks", blocks, block_end - blocks)]
    for name, size, count, start in old_table_records(data, release):
        if count > 0:
            regions.append((name.replace(" ", "-"), start, size * count))
    return [(n, s, min(z, len(data) - s)) for n, s, z in regions if 0 <= s < len(data) and z > 0]


# The bytes the drawings' code page (1252) leaves without a character.
CP1252_UNDEFINED = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


class OldValues:
    """The byte spans of the values an R12-or-older file holds (doubles and texts), as the reader takes them: a byte
    changed inside one of them leaves a well-formed file that says something else (another number, another printable
    character), which a file without check values cannot show. Every other byte (type codes, flags, lengths, option
    bits, counts, indexes, offsets) is structure."""

    def __init__(self, data, release):
        self.data = data
        self.release = release
        self.doubles = set()  # start offsets of 8-byte doubles
        self.texts = []  # (start, end)
        entities, ent_end, blocks, _, block_end = struct.unpack_from("<iiiii", data, 20)
        if block_end == 0:
            block_end = len(data)
        # The header's doubles: the records' values, then the drawing settings at their places (a real, an angle, the
        # doubles of a 2D or 3D point).
        settings = [224, 378, 386, 266, 851, 863, 871, 965, 973, 1707] + list(range(419, 492, 8))
        settings += [at + 8 * i for at in (200, 234, 250, 280, 362, 1639, 1655) for i in range(2)]
        settings += [at + 8 * i for at in (1043, 1067, 1503, 1527, 1591, 1615) for i in range(3)]
        for at in [96, 104, 112, 120, 128, 136, 144, 152, 160, 306, 314] + settings:
            if at + 8 <= entities:
                self.doubles.add(at)
        # The dates of creation and of the last save and the times in the drawing and of the user's timer (days and
        # milliseconds, two longs each) are values too.
        self.numbers = [(799, min(831, entities))]
        self.records(entities, ent_end)
        self.records(blocks, block_end)
        name_length = 34 if release >= 12 else 32
        for name, size, count, start in old_table_records(data, release):
            for k in range(max(count, 0)):
                at = start + k * size
                if at + size > len(data):
                    break
                self.texts.append((at + 1, at + 1 + name_length))
                p = at + 1 + name_length
                if name == "text style table":
                    self.doubles.update((p, p + 8, p + 16, p + 25))
                    self.texts.append((p + 33, at + size))
                elif name == "line type table":
                    self.texts.append((p, p + 48))
                    n = min(data[p + 49], 12) if p + 49 < len(data) else 0
                    self.doubles.update(p + 58 + 8 * i for i in range(n))
                elif name == "viewport table":
                    # The corners, the view (target, direction, twist, height, centre, aspect), lens and clipping,
                    # then the snap rotation, base and spacing and the grid spacing.
                    self.doubles.update(p + o for o in (*range(0, 137, 8), *range(160, 209, 8)))

    def records(self, start, end):
        p = start
        while 0 <= p < end and p + 8 <= len(self.data):
            length = struct.unpack_from("<H", self.data, p + 2)[0] or 8
            try:
                self.record(p, min(p + length, len(self.data)))
            except (IndexError, struct.error):
                pass
            p += length

    def record(self, p, end):
        d, release = self.data, self.release
        kind, flags = d[p] & 0x7F, d[p + 1]
        options = struct.unpack_from("<H", d, p + 6)[0]
        q = p + 8
        extra = 0
        if flags & 0x40:
            extra = d[q]
            q += 1
        if extra & 2:
            q += 2 + struct.unpack_from("<H", d, q)[0]
        if flags & 1:
            q += 1
        if flags & 2:
            q += 2 if release >= 12 else 1
        if flags & 4 and kind != 22 and not (kind in (1, 2) and release >= 10):
            self.doubles.add(q)
            q += 8
        if flags & 8:
            self.doubles.add(q)
            q += 8
        if flags & 0x20:
            q += 1 + d[q]
        if extra & 4:
            q += 2

        def rd(n=1):
            nonlocal q
            for _ in range(n):
                self.doubles.add(q)
                q += 8

        def text():
            nonlocal q
            n = struct.unpack_from("<H", d, q)[0]
            self.texts.append((q + 2, q + 2 + n))
            q += 2 + n

        def opt(bit, n):
            if options & bit:
                rd(n)

        def corner(i):
            rd(2)
            if (options & (1 << i)) if release == 9 else not flags & 4:
                rd()

        if kind == 1:
            rd(4 if release == 9 or flags & 4 else 6)
            opt(1, 3)
        elif kind == 2:
            rd(2 if release == 9 or flags & 4 else 3)
            opt(1, 3)
        elif kind in (3, 8):
            rd(3 if kind == 3 else 5)
            opt(1, 3)
        elif kind in (9, 11):
            rd(8)
            opt(1, 3)
        elif kind in (21, 22):
            for i in range(2 if kind == 21 else 4):
                corner(i)
        elif kind == 7:
            rd(3)
            text()
            opt(1, 1), opt(2, 1), opt(4, 1)
            q += bool(options & 8) + bool(options & 0x10) + bool(options & 0x20)
            opt(0x40, 2)
            if release >= 10:
                opt(0x80, 3)
        elif kind in (15, 16):
            rd(3)
            for _ in range(3 if kind == 15 else 2):
                text()
            q += 1 + bool(options & 1)
            opt(2, 1), opt(4, 1), opt(8, 1)
            q += bool(options & 0x10) + bool(options & 0x20) + bool(options & 0x40)
            opt(0x80, 2)
            if release >= 10:
                opt(0x100, 3)
        elif kind == 4:
            rd(3)
            q += 1
            opt(1, 1)
        elif kind == 14:
            q += 2
            rd(2)
            opt(1, 1), opt(2, 1), opt(4, 1), opt(8, 1), opt(0x100, 3)
            if options & 0xF0:
                q += 2 * (bool(options & 0x10) + bool(options & 0x20))
                opt(0x40, 1), opt(0x80, 1)
        elif kind == 23:
            q += 2
            rd(2 if release == 9 else 3)
            rd(2)
            opt(1, 2)
            q += bool(options & 2)
            if options & 4:
                text()
            for bit in (8, 0x10, 0x20, 0x40):
                opt(bit, 2 if release == 9 else 3)
            for bit in (0x80, 0x100, 0x200, 0x400, 0x800, 0x2000):
                opt(bit, 1)
            opt(0x4000, 3)
        elif kind in (18, 19):
            q += bool(options & 1)
            opt(2, 1), opt(4, 1), opt(8, 3)
        elif kind == 20 and not options & 0x20:
            rd(2)
            opt(1, 1), opt(2, 1), opt(4, 1)
        elif kind == 24:
            rd(5)
        elif kind == 12:
            rd(2)

    def undetectable(self, at, new):
        """Whether a byte changed into new at offset at is a change of one value into another of its kind."""
        for start in range(at - 7, at + 1):
            if start in self.doubles:
                raw = bytearray(self.data[start:start + 8])
                raw[at - start] = new
                return math.isfinite(struct.unpack("<d", bytes(raw))[0])
        # A character of a text or name into another character, or into a zero byte, which ends the text early (the
        # files' own names hold bytes after their end).
        if any(s <= at < e for s, e in self.numbers):
            return True
        old = self.data[at]
        return (any(s <= at < e for s, e in self.texts) and 0x20 <= old < 0x7F and
                (new == 0 or 0x20 <= new < 0x7F or (new >= 0x80 and new not in CP1252_UNDEFINED)))


def preview_bitmap(data):
    """(start, size) of the BMP preview of a file of R13 or later (its info header, palette and pixels); None when
    there is none."""
    if data[:4] != b"AC10" or data[:6] < b"AC1012" or len(data) < 0x11:
        return None
    at = struct.unpack_from("<I", data, 0x0D)[0]
    # The sentinel, the overall size and the count of images, then per image its code, start and size.
    if at + 21 > len(data):
        return None
    count = data[at + 20]
    for i in range(count):
        entry = at + 21 + 9 * i
        if entry + 9 > len(data):
            return None
        code, start, size = struct.unpack_from("<BII", data, entry)
        if code == 2 and start + 40 <= len(data):
            return start, size
    return None


def preview_colours(data):
    """The (start, end) ranges of the BMP preview of a file of R13 or later that hold values and no structure: its
    image size (which a reader need not use: the width, height and bits per pixel give it), resolution (the pixels
    per metre across and down) and count of important colours, its colour palette and its pixels (the preview holds
    no check value: such a byte changed is a well-formed file whose thumbnail says something else); an empty list
    when there is none."""
    bitmap = preview_bitmap(data)
    if not bitmap:
        return []
    start, size = bitmap
    palette = start + struct.unpack_from("<I", data, start)[0]
    if palette >= start + size:
        return []
    # The info header: its size, width, height, planes, bits per pixel, compression, the image size (20), then the
    # resolution across and down (24 to 32), the colours used (32) and those important (36).
    return [(start + 20, start + 32), (start + 36, start + 40), (palette, min(start + size, len(data)))]


def places(start, size, count):
    """count offsets spread over [start, start + size)."""
    if size <= 0:
        return []
    return sorted({start + (size * (2 * k + 1)) // (2 * count) for k in range(count)})


def variants(data, per_section, cuts):
    """(name, bytes, undetectable) of the damaged variants of one file."""
    out = []
    for k in range(1, cuts + 1):
        at = len(data) * k // (cuts + 1)
        out.append((f"cut{at}", data[:at], False))
    regions = []
    release = old_release(data)
    # Files before R11 hold no check values: a changed byte of a value is a well-formed file saying something else.
    values = OldValues(data, release) if release in (9, 10) else None
    pixels = preview_colours(data)

    def well_formed(at, new):
        if measurement is not None and measurement <= at < measurement + 4:
            changed = bytearray(data[measurement:measurement + 4])
            changed[at - measurement] = new
            return struct.unpack("<I", bytes(changed))[0] in (0, 1)
        return bool((values and values.undetectable(at, new)) or any(a <= at < b for a, b in pixels))
    if release:
        regions = old_regions(data, release)
    measurement = None  # R13 to R2000: the offset of the drawing's measurement (a 4-byte 0 or 1, no check value)
    if data[:6] in (b"AC1012", b"AC1013", b"AC1014", b"AC1015") and len(data) >= 25:
        count = struct.unpack_from("<I", data, 21)[0]
        head = 25 + 9 * count
        if count <= 16 and head <= len(data):
            regions.append(("header", 0, head))
            for i in range(count):
                number, seeker, size = struct.unpack_from("<BII", data, 25 + 9 * i)
                if seeker < len(data) and size > 0:
                    regions.append((f"section{number}", seeker, min(size, len(data) - seeker)))
                    if number == 4 and size >= 4 and seeker + 4 <= len(data):
                        measurement = seeker
    if not regions:
        regions = [(f"eighth{k}", len(data) * k // 8, len(data) // 8) for k in range(8)]
    for name, start, size in regions:
        for at in places(start, size, per_section):
            flipped = bytearray(data)
            flipped[at] ^= 0xFF
            out.append((f"{name}-flip{at}", bytes(flipped), well_formed(at, flipped[at])))
            if data[at] != 0:
                zeroed = bytearray(data)
                zeroed[at] = 0
                out.append((f"{name}-zero{at}", bytes(zeroed), well_formed(at, 0)))
    # The image size of the BMP preview (at 20 of its info header), where one is, changed by a byte: a value the
    # places above seldom meet.
    bitmap = preview_bitmap(data)
    if bitmap:
        at = bitmap[0] + 21
        flipped = bytearray(data)
        flipped[at] ^= 0xFF
        out.append((f"preview-flip{at}", bytes(flipped), well_formed(at, flipped[at])))
    return out


def record_groups(dxf):
    """(record, code, value) of every group of a DXF file we wrote (ASCII), the record being the last group 0's value;
    nothing when the file cannot be read."""
    try:
        with open(dxf, "rb") as f:
            # Split at line feeds alone (the values shed their carriage returns below): a value may hold other bytes
            # that splitlines() ends a line at (0x85, NEL in latin-1, in a damaged text).
            lines = f.read().decode("latin-1").split("\n")
    except OSError:
        return
    record = ""
    for i in range(0, len(lines) - 1, 2):
        code = lines[i].strip()
        value = lines[i + 1].strip()
        if code == "0":
            record = value
        yield record, code, value


def duplicate_handles(dxf):
    seen = collections.Counter(value.upper() for record, code, value in record_groups(dxf)
                               if (code == "5" and record != "DIMSTYLE") or (code == "105" and record == "DIMSTYLE"))
    return sorted(h for h, n in seen.items() if n > 1)


def duplicate_block_names(dxf):
    """The names (upper-cased) given to two BLOCKs of a DXF file: a reader keeps one of them, and the records that
    name the other draw another's block."""
    seen = collections.Counter(value.upper() for record, code, value in record_groups(dxf)
                               if code == "2" and record == "BLOCK")
    return sorted(name for name, n in seen.items() if n > 1)


def message_fault(reason):
    if any(ord(c) < 0x20 for c in reason):
        return "control character"
    if re.match(r"E[A-Za-z0-9]*(Error|Exception)\b", reason):
        return "class name first"
    if reason.strip().rstrip(".") in BARE:
        return "bare message"
    return ""


def run_list(qvconvert, pairs, list_file):
    with open(list_file, "w", encoding="utf-8") as f:
        for source, target in pairs:
            f.write(f"{source}\t{target}\n")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:abort_on_error=0")
    return subprocess.Popen([qvconvert, "--list", list_file], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=env, text=True, errors="replace")


def reasons_of(text, source):
    """The reasons of one end line (each "SOURCE: reason", line breaks already blanks), as a set."""
    return {r.strip() for r in text.split(source + ": ") if r.strip()}


def parse_ends(output):
    ends = {}
    for line in output.splitlines():
        fields = line.split("\t")
        if fields[0] == "end" and len(fields) >= 3:
            ends[fields[2]] = (int(fields[1]), fields[3] if len(fields) > 3 else "")
    return ends


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("qvconvert")
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--per-section", type=int, default=4)
    parser.add_argument("--cuts", type=int, default=6)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--work", default=None)
    parser.add_argument("--outputs", action="store_true")
    args = parser.parse_args()

    # Run by ctest over the sample folders: without them the check is skipped (77), unless the samples are required.
    if not any(os.path.exists(path) for path in args.paths):
        print("no sample files found: " + ", ".join(args.paths))
        return 1 if os.environ.get("QUORVEX_REQUIRE_SAMPLES") == "1" else 77
    work = args.work or tempfile.mkdtemp(prefix="damaged-variants-")
    counts = collections.Counter()
    by_version = collections.defaultdict(collections.Counter)
    by_kind = collections.defaultdict(collections.Counter)  # cut, flip, zero
    findings = []
    output_faults = []  # what the outputs are, of the findings
    files = list(dwg_files(args.paths))
    # One file at a time per job: its variants in one converter process.
    queue = list(enumerate(files))
    running = []

    def start(index, path):
        folder = os.path.join(work, str(index))
        os.makedirs(folder, exist_ok=True)
        with open(path, "rb") as f:
            data = f.read()
        items = [("whole", data, False)] + variants(data, args.per_section, args.cuts)
        pairs = []
        for name, content, _ in items:
            source = os.path.join(folder, name + ".dwg")
            with open(source, "wb") as f:
                f.write(content)
            pairs.append((source, os.path.join(folder, name + ".dxf")))
        # The handles of the whole file's records, as the converter lists them: a record of its DXF under another
        # handle is one the writer made (what a MESH, a surface or a 3DSOLID draws). Listed first: the end line of
        # the whole file's conversion to DXF, which follows under the same name, is the one kept.
        handles = (pairs[0][0], os.path.join(folder, "whole.handles"))
        return (path, folder, data[:6].decode("latin-1"), items, pairs, handles[1],
                run_list(args.qvconvert, [handles] + pairs, os.path.join(folder, "list")))

    def finish(job):
        path, folder, version, items, pairs, handles_file, process = job
        output, _ = process.communicate()
        try:
            with open(handles_file, encoding="ascii") as f:
                # The handles alone: the converter's list does not say of what kind each record is.
                source_handles = SourceRecords((line.strip().upper(), '') for line in f if line.strip())
        except OSError:
            source_handles = SourceRecords()
        ends = parse_ends(output)
        whole_source, whole_target = pairs[0]
        whole = ends.get(whole_source)
        if whole is None or whole[0] not in (0, 4):
            counts["whole files refused or failed"] += 1
            shutil.rmtree(folder, ignore_errors=True)
            return
        whole_warnings = reasons_of(whole[1], whole_source)
        with open(whole_target, "rb") as f:
            whole_dxf = f.read()
        whole_records = None  # read when a variant's conversion needs it
        judged = []  # (label, DXF written, its conversion's reasons) of the variants loaded
        for (name, _, undetectable), (source, target) in zip(items[1:], pairs[1:]):
            end = ends.get(source)
            label = f"{path} {name}"
            counts["variants"] += 1
            if end is None or end[0] not in (0, 3, 4):
                kind = "crashed"
                findings.append(f"crashed: {label}: {end}")
            elif end[0] == 3:
                kind = "refused"
                reason = end[1].replace(source + ": ", "", 1).strip()
                fault = message_fault(reason)
                if fault:
                    counts[f"refusals with a {fault}"] += 1
                    findings.append(f"{fault}: {label}: {reason}")
            else:
                warnings = reasons_of(end[1], source)
                with open(target, "rb") as f:
                    written = f.read()
                same = written == whole_dxf
                new = set(w.replace("warning: ", "", 1) for w in warnings - whole_warnings)
                # A warning counts when it names what the conversion lost or changed: each record of the drawing
                # that the variant's DXF lacks, changes or adds (a record by its kind or handle, a value it holds,
                # everything after a file's end it names).
                unnamed = []
                if new and not same:
                    if whole_records is None:
                        whole_records = OutputRecords(whole_dxf)
                    unnamed = unnamed_losses(whole_records, OutputRecords(written), new, source_handles)
                if new and not unnamed:
                    kind = "warned"
                elif same:
                    kind = "identical"
                elif undetectable:
                    kind = "undetectable"
                else:
                    kind = "silent loss"
                    what = "nothing was said" if not new else "no warning names " + ", ".join(
                        sorted(set("%s %s" % (k, (sec or b"").decode("latin-1")) for sec, k in unnamed))[:5])
                    findings.append(f"silent loss: {label} (status {end[0]}): {what}")
                for reason in warnings - whole_warnings:
                    fault = message_fault(reason.replace("warning: ", "", 1))
                    if fault and reason:
                        counts[f"warnings with a {fault}"] += 1
                        findings.append(f"{fault}: {label}: {reason}")
                duplicates = duplicate_handles(target)
                if duplicates:
                    counts["outputs with a duplicate handle"] += 1
                    output_faults.append(f"duplicate handles {', '.join(duplicates[:5])}: {label}")
                names = duplicate_block_names(target)
                if names:
                    counts["outputs with a block name given twice"] += 1
                    output_faults.append(f"block names given twice {', '.join(names[:5])}: {label}")
                judged.append((label, target, warnings))
            counts[kind] += 1
            by_version[version][kind] += 1
            by_kind["cut" if name.startswith("cut") else name.rsplit("-", 1)[-1].rstrip("0123456789")][kind] += 1
        # Every DXF written, the whole file's too, as a strict reader takes it: nothing to refuse, nothing to repair
        # (each distinct file read once).
        audited, distinct = audit_outputs([whole_target] + [target for _, target, _ in judged],
                                          os.path.join(folder, "audit.txt"))
        counts["outputs audited (distinct files)"] += distinct
        for label, target in [(f"{path} whole", whole_target)] + [(label, target) for label, target, _ in judged]:
            if audited.get(target):
                counts["outputs invalid"] += 1
                output_faults.extend(f"invalid output: {label}: {message}" for message in audited[target][:3])
        if args.outputs:
            judge(folder, judged, audited)
        shutil.rmtree(folder, ignore_errors=True)

    def judge(folder, judged, audited):
        """Each DXF written of a variant: valid to python3-ezdxf (AUDITED, audit_outputs' answers), and read back by our
        reader with no warning its conversion did not give."""
        if not judged:
            return
        pairs = [(target, target + ".back.dxf") for _, target, _ in judged]
        output, _ = run_list(args.qvconvert, pairs, os.path.join(folder, "back")).communicate()
        ends = parse_ends(output)
        for label, target, warnings in judged:
            counts["outputs judged"] += 1
            invalid = bool(audited.get(target))  # named among the output faults already
            faults = []
            end = ends.get(target)
            if end is None or end[0] not in (0, 4):
                faults.append(f"does not read back: {label}: {end}")
            else:
                writer = re.compile(r"^warning: AC10\d\d: ")  # a writer's warning names the version it writes
                given = {writer.sub("warning: ", w) for w in warnings}
                faults += [f"reads back with a warning its conversion did not give: {label}: {w}"
                           for w in sorted(reasons_of(end[1], target) - given) if not writer.match(w)]
            counts["outputs valid"] += not faults and not invalid
            output_faults.extend(faults)

    while queue or running:
        while queue and len(running) < args.jobs:
            running.append(start(*queue.pop(0)))
        finish(running.pop(0))

    print(f"files: {len(files)}")
    for key in ("variants", "refused", "warned", "identical", "undetectable", "silent loss", "crashed"):
        print(f"{key}: {counts[key]}")
    for key in sorted(k for k in counts if k.startswith(("refusals with", "warnings with", "outputs ", "whole"))):
        print(f"{key}: {counts[key]}")
    for title, table in (("by version:", by_version), ("by kind of damage:", by_kind)):
        print(title)
        for key in sorted(table):
            row = table[key]
            print(f"  {key}: " + ", ".join(f"{k} {row[k]}" for k in ("refused", "warned", "identical", "undetectable",
                                                                     "silent loss", "crashed")))
    for line in findings + output_faults:
        print(line)
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if output_faults or (findings and not args.outputs) else 0


if __name__ == "__main__":
    sys.exit(main())
