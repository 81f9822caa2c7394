#!/usr/bin/python3
"""The data of other applications in DXF files, as Debian's python3-ezdxf reads them: extended data and XRECORDs.

Every extended-data block is listed under its application with the object that carries it, and every XRECORD under
its dictionary path (ROOT for the named-object dictionary, or the object whose extension dictionary it is, then the
entry names); an object is named the same way in every file of one drawing, whatever route the file took (table
entries, layouts and named blocks by name, graphical entities by handle alone, anonymous blocks by kind alone, since
writers number them each their own way), and so is the object a handle value names (a handle that names no object of
its file is named by the object of that handle in the file it is compared with: handles are kept on every route; a
handle to an object the file it is compared with does not hold is compared as the null handle, which the writers
write for a handle to an object they do not write).
Reals are compared to 9 significant digits. Objects ezdxf makes on loading (the defaults a file lacks) are no objects
of the file.

  appdata_compare.py summary FILE.dxf
      One line per application: "xdata", the application, the number of blocks; then "xrecords" and their number.
  appdata_compare.py routes REFERENCE.dxf DWG.dxf DWG_DWG.dxf DXF.dxf DXF_DWG.dxf
      One drawing by several routes (an empty argument for a route not taken): REFERENCE is the companion DXF of a DWG
      sample or a DXF sample; DWG.dxf and DWG_DWG.dxf the DWG sample written as DXF, and written as DWG, read and
      written as DXF; DXF.dxf and DXF_DWG.dxf the same from REFERENCE. The routes from one file hold the same data:
      per application the same blocks on the same objects, value by value, and the same XRECORDs (path and values).
      A DWG and its companion may each hold data the other lacks, and other values: the routes from the DWG hold as
      many blocks and XRECORDs as those from the DXF under every key the reference and both hold. Each difference is
      a line "differs", FILE, what; then "routes", the first route, its blocks and XRECORDs. What the reference holds
      on objects the routes from it keep (ROOT included) is kept, value by value: one line "lost", FILE, what, per
      block or XRECORD missing or different, and a last line "kept", the reference, the blocks and XRECORDs compared.
      A record written under the handle of another is a line "differs" too. The files are read by ezdxf's strict
      reader (the property comparison audits the files written), a damaged reference by recover; one ezdxf cannot
      read at all is a line
      "unreadable", the reference, the reason, and its routes are only compared with each other. Exit 1 when any line
      "differs" or "lost" was written.
  appdata_compare.py routes --list LIST.tsv
      The same for each line of LIST.tsv (the same arguments, tab-separated), in one run.

Left out by design: the drawing-properties record ROOT > DWGPROPS (the DWG writer writes one of its own when the
drawing has none), the "AcDbAttr" data (the attribute lock flag, which each version keeps in its own form), and data
on objects a route does not keep, and a viewport's MVIEW data of "ACAD" (the R12 to R14 form of its properties, which
R2000 viewports hold in their records). Compared in number only: the "ACAD" blocks the writers form from properties
of the model (formed_by_writers). Left out of an MTEXT's "ACAD" data: the sections of its columns and defined height
(drawing_compare.mtext_sections), properties of the text.

Run it with /usr/bin/python3 (the system python that has python3-ezdxf).
"""
import os
import sys
from collections import Counter

import ezdxf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drawing_compare import load, mtext_sections, strict_check  # noqa: E402  (the tools' loaders: recover, the strict one)

TABLE_ENTRIES = {"LAYER", "LTYPE", "STYLE", "DIMSTYLE", "BLOCK_RECORD", "APPID", "UCS", "VIEW", "VPORT", "LAYOUT",
                 "MLINESTYLE", "TABLESTYLE", "MLEADERSTYLE", "MATERIAL", "VISUALSTYLE", "SCALE"}
HANDLE_CODES = set(range(320, 370)) | set(range(390, 400)) | {480, 481, 1005}
IGNORED_APPS = {"ACDBATTR"}
SEPARATOR = " > "
IGNORED_XRECORDS = {"ROOT > DWGPROPS"}


def formed_by_writers(owner, app, values):
    """The blocks of "ACAD" that the model holds as properties of its own and the writers form from them (the
    dimension-style overrides of dimensions, leaders and tolerances, a text style's TrueType font): their values are
    the model's reading of the file's, so only their number is compared."""
    if app.upper() != "ACAD":
        return False
    return owner.startswith("STYLE:") or (len(values) > 1 and values[1] == (1000, "DSTYLE"))


def duplicate_handles(path):
    """The handles two records of the file are written under (a strict reader keeps one of them and drops the
    other's data)."""
    with open(path, "rb") as f:
        lines = f.read().split(b"\n")
    seen, duplicates = set(), []
    for i in range(0, len(lines) - 3, 2):
        if lines[i].strip() == b"0" and lines[i + 2].strip() in (b"5", b"105"):
            handle = lines[i + 3].strip().upper()
            if handle in seen:
                duplicates.append(handle.decode("ascii", "replace"))
            seen.add(handle)
    return duplicates


def file_handle_seed(path):
    """The file's $HANDSEED (the first handle it leaves free); None when it names none."""
    with open(path, "rb") as f:
        lines = f.read(1 << 20).split(b"\n")
    for i, line in enumerate(lines[:-3]):
        if line.strip() == b"$HANDSEED":
            try:
                return int(lines[i + 2].strip(), 16)
            except ValueError:
                return None
    return None


def real(value):
    return float("%.9g" % value)


class Drawing:
    def __init__(self, path, reference=False):
        """A file, as ezdxf's strict reader takes it: a file we wrote (one it refuses as drawing_compare.strict_check reads
        it, which takes a \\U+ escape in the layer of a SEQEND), or (REFERENCE) a sample, a damaged one by the loader of
        the tools (recover)."""
        self.seed = file_handle_seed(path)
        if reference:
            try:
                self.doc = ezdxf.readfile(path)
            except Exception:  # a damaged sample: as recover reads it
                self.doc = load(path)[0]
        else:
            try:
                self.doc = ezdxf.readfile(path)
            except Exception:  # one a strict reader refuses: drawing_compare.strict_check says why (or reads it)
                messages, self.doc = strict_check(path)
                if self.doc is None:
                    raise ValueError("; ".join(messages)) from None
        self.db = self.doc.entitydb
        self.root = self.doc.rootdict.dxf.handle

    def made_by_reader(self, entity):
        """An object ezdxf made on loading (a default the file lacks): its handle is the file's seed or above."""
        return self.seed is not None and int(entity.dxf.handle, 16) >= self.seed

    def key(self, entity):
        """How an object is named in every file of one drawing."""
        kind = entity.dxftype()
        name = entity.dxf.get("name") if entity.dxf.hasattr("name") else None
        if kind in ("BLOCK_RECORD", "BLOCK") or (kind in TABLE_ENTRIES and name is not None):
            name = (name or "").upper()
            if kind in ("BLOCK_RECORD", "BLOCK") and name.startswith("*") and not name.startswith(("*MODEL_SPACE",
                                                                                                  "*PAPER_SPACE")):
                return kind + ":*"
            if kind == "BLOCK":
                kind = "BLOCK_RECORD"
            return kind + ":" + name
        if kind in ("DICTIONARY", "XRECORD"):
            path = self.path(entity)
            if path is not None:
                return kind + ":" + path
        # Graphical entities by handle alone: a kind may be written as another (a table as the insert of its block).
        owner = self.db.get(entity.dxf.get("owner", "0"))
        graphic = owner is not None and owner.dxftype() == "BLOCK_RECORD"
        return ("ENTITY" if graphic else kind) + ":" + entity.dxf.handle.upper()

    def path(self, entity):
        """The dictionary path of an object: "ROOT" or the object whose extension dictionary (or own object) it is, then
        the names of the entries down to it; None when it hangs nowhere."""
        parts = []
        current = entity
        for _ in range(64):
            if current.dxf.handle == self.root:
                return SEPARATOR.join(["ROOT"] + list(reversed(parts)))
            owner = self.db.get(current.dxf.get("owner", "0"))
            if owner is None:
                return None
            if owner.dxftype() != "DICTIONARY":
                return SEPARATOR.join([self.key(owner)] + list(reversed(parts)))
            names = [k for k, v in owner.items() if v is current or getattr(v, "dxf", None) is not None and
                     v.dxf.handle == current.dxf.handle]
            if not names:
                return None
            parts.append(names[0])
            current = owner
        return None

    def value(self, code, value):
        if code in HANDLE_CODES and isinstance(value, str):
            target = self.db.get(value.upper())
            if target is not None and not self.made_by_reader(target):
                return ("object", self.key(target))
            return ("handle", value.upper())
        if isinstance(value, float):
            return real(value)
        if isinstance(value, (tuple, list)) or hasattr(value, "x"):
            return tuple(real(float(v)) for v in value)
        if isinstance(value, (bytes, bytearray)):
            return value.hex().upper()
        return value

    def tags(self, tags):
        return tuple((t.code, self.value(t.code, t.value)) for t in tags)

    def collect(self):
        """The file's Data."""
        xdata, xrecords, objects, handles = {}, {}, set(), {}
        for entity in self.db.values():
            if entity.dxf.handle is None:
                continue
            if self.made_by_reader(entity):
                continue
            owner = self.key(entity)
            objects.add(owner)
            handles[entity.dxf.handle.upper()] = owner
            if entity.xdata:
                for app, tags in entity.xdata.data.items():
                    if app.upper() in IGNORED_APPS:
                        continue
                    values = self.tags(tags)
                    if app.upper() == "ACAD" and len(values) > 1 and values[1] == (1000, "MVIEW"):
                        continue
                    if app.upper() == "ACAD" and entity.dxftype() == "MTEXT":
                        # An MTEXT's columns and defined height in the form of R2007 to R2013 files: properties of
                        # the text (the property comparison compares them), which the writers form from the model.
                        values = (values[0],) + tuple(mtext_sections(list(values[1:]))[0])
                        if len(values) == 1:
                            continue
                    if formed_by_writers(owner, app, values):
                        values = ("formed by the writers from the model",)
                    xdata.setdefault((app.upper(), owner), Counter())[values] += 1
            if entity.dxftype() == "XRECORD":
                path = self.path(entity)
                if path is None or path in IGNORED_XRECORDS:
                    continue
                xrecords.setdefault(path, Counter())[self.tags(entity.tags)] += 1
        return Data(xdata, xrecords, objects, handles)


class Data:
    """What one file holds: xdata, (application, owner) -> Counter of block values; xrecords, path -> Counter of
    values; objects, the names of the objects the file holds; handles, handle -> name of its object."""

    def __init__(self, xdata, xrecords, objects, handles):
        self.xdata, self.xrecords, self.objects, self.handles = xdata, xrecords, objects, handles


def resolved(values, other):
    """Values as the Data OTHER of another file of the drawing names them: each handle that names no object of their
    file by the object of that handle there (handles are kept on every route; what the file lacks is the object, not
    the reference), and each object OTHER does not hold as the null handle (a writer writes a handle to an object it
    does not write as 0)."""
    if isinstance(values, tuple) and len(values) == 2 and values[0] == "handle" and values[1] in other.handles:
        return ("object", other.handles[values[1]])
    if isinstance(values, tuple) and len(values) == 2 and values[0] == "object" and values[1] not in other.objects:
        return ("handle", "0")
    if isinstance(values, tuple):
        return tuple(resolved(v, other) for v in values)
    return values


def same(a, b, a_data, b_data):
    if a is None or b is None:
        return a is None and b is None
    return Counter({resolved(k, b_data): n for k, n in a.items()}) == \
        Counter({resolved(k, a_data): n for k, n in b.items()})


def summary(path):
    data = Drawing(path).collect()
    apps = Counter()
    for (app, _), blocks in data.xdata.items():
        apps[app] += sum(blocks.values())
    for app in sorted(apps):
        print("xdata\t%s\t%d" % (app, apps[app]))
    print("xrecords\t%d" % sum(sum(c.values()) for c in data.xrecords.values()))


def describe(kind, key):
    return "%s %s" % (kind, " ".join(key) if isinstance(key, tuple) else key)


def counted(values):
    return sum(values.values()) if values else 0


def holder(kind, key):
    """The object that holds a block (its owner) or an XRECORD (ROOT, or the object of its extension dictionary)."""
    return key[1] if kind == "xdata" else key.split(SEPARATOR)[0]


def differences(a, b, keys=None):
    """The blocks and XRECORDs two files of one drawing hold differently on objects both hold: value by value, or,
    with KEYS, their numbers on those keys only."""
    out = []
    for kind, x, y in (("xdata", a.xdata, b.xdata), ("xrecord", a.xrecords, b.xrecords)):
        for key in sorted(set(x) | set(y), key=str):
            owner = holder(kind, key)
            if owner != "ROOT" and (owner not in a.objects or owner not in b.objects):
                continue
            if keys is None and not same(x.get(key), y.get(key), a, b):
                out.append(describe(kind, key))
            elif keys is not None and key in keys and counted(x.get(key)) != counted(y.get(key)):
                out.append(describe(kind, key) + " (number)")
    return out


def routes(reference, dwg_routes, dxf_routes):
    """The lines the comparison of one drawing gives: REFERENCE (the companion DXF of a DWG sample, or the DXF sample),
    DWG_ROUTES (its DWG sample written as DXF, and as DWG read and written as DXF; empty for a DXF sample), DXF_ROUTES
    (the reference written as DXF, and as DWG read and written as DXF)."""
    lines = []
    files = dwg_routes + dxf_routes
    try:
        data = {f: Drawing(f).collect() for f in files}
    except Exception as error:  # a file we wrote that ezdxf cannot read is a difference of its own
        return ["differs\t%s\tunreadable: %s" % (reference, error)]
    try:
        ref = Drawing(reference, reference=True).collect()
    except Exception as error:  # a sample ezdxf cannot read: the routes are compared with each other only
        lines.append("unreadable\t%s\t%s" % (reference, str(error).replace("\n", " ").replace("\t", " ")))
        ref = None
    for f in files:
        for handle in duplicate_handles(f):
            lines.append("differs\t%s\ttwo records under handle %s" % (f, handle))
    # The routes from one file hold the same data, value by value.
    for group in (dwg_routes, dxf_routes):
        for other in group[1:]:
            for what in differences(data[group[0]], data[other]):
                lines.append("differs\t%s\t%s against %s" % (other, what, group[0]))
    # A DWG and its companion DXF may each hold data the other lacks (the authoring program writes some to one of
    # them only) and other values: the routes from the DWG hold as many blocks and XRECORDs as those from the DXF under
    # every key the reference and both routes hold.
    if dwg_routes and dxf_routes and ref is not None:
        a, b = data[dwg_routes[0]], data[dxf_routes[0]]
        keys = (set(ref.xdata) | set(ref.xrecords)) & (set(a.xdata) | set(a.xrecords)) & \
            (set(b.xdata) | set(b.xrecords))
        for what in differences(a, b, keys):
            lines.append("differs\t%s\t%s against %s" % (dwg_routes[0], what, dxf_routes[0]))
    first = data[files[0]]
    lines.append("routes\t%s\t%d\t%d" % (files[0], sum(sum(c.values()) for c in first.xdata.values()),
                                         sum(sum(c.values()) for c in first.xrecords.values())))
    # What the reference holds on objects the routes from it keep is kept, value by value.
    if ref is None:
        return lines
    kept_blocks = kept_records = 0
    for kind, table in (("xdata", ref.xdata), ("xrecord", ref.xrecords)):
        for key, values in sorted(table.items(), key=str):
            owner = holder(kind, key)
            if not dxf_routes or (owner != "ROOT" and not all(owner in data[f].objects for f in dxf_routes)):
                continue
            if kind == "xdata":
                kept_blocks += sum(values.values())
            else:
                kept_records += sum(values.values())
            for f in dxf_routes:
                mine = (data[f].xdata if kind == "xdata" else data[f].xrecords).get(key)
                if not same(values, mine, ref, data[f]):
                    lines.append("lost\t%s\t%s" % (f, describe(kind, key)))
    lines.append("kept\t%s\t%d\t%d" % (reference, kept_blocks, kept_records))
    return lines


def main(argv):
    if len(argv) == 3 and argv[1] == "summary":
        summary(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "routes" and argv[2] == "--list":
        groups = [line.rstrip("\n").split("\t") for line in open(argv[3], encoding="utf-8") if line.strip()]
    elif len(argv) == 7 and argv[1] == "routes":
        groups = [argv[2:]]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    failed = False
    for group in groups:
        if len(group) != 5:
            print(__doc__, file=sys.stderr)
            return 2
        for line in routes(group[0], [f for f in group[1:3] if f], [f for f in group[3:5] if f]):
            print(line)
            failed = failed or line.startswith(("differs", "lost"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
