#!/usr/bin/python3
"""The broken drawings: one small drawing per rule a written file must keep, each breaking that rule alone, so that a
writer that writes what it is given (a file other programs read otherwise, or refuse) shows it.

  broken_drawings.py FOLDER
      Writes FOLDER/CASE.dxf for every case below; prints each file written.
  broken_drawings.py judge LIST
      LIST holds lines "CASE<tab>FILE<tab>VERSION" (a DXF written of the case's drawing, through a file of VERSION
      at its oldest): prints the block names FILE gives two BLOCKs, and of a case mended by keeping a value (KEPT)
      whether FILE keeps it as its version holds it (judge's own text says how).

The rules and their forms (one drawing each):
  - block names are unique: three anonymous dimension blocks named "*D", an anonymous block "*U" without number;
  - every reference resolves: an INSERT naming no block, a DIMENSION whose block is missing;
  - geometry its kind can hold: a POLYLINE and an LWPOLYLINE of no vertices, a spline whose knot count does not fit
    its control points and degree, a spline with a fit point given twice, weights of 0 and of -1, fit-point splines
    of degree 0 and 99, a closed periodic spline given by the knots of one period;
  - values their kind can hold: normals (210/220/230) of no length on every kind that has one, an ELLIPSE of a
    negative axis ratio, of a ratio of 0 and of a major axis of no length, a LEADER of an MTEXT annotation it lacks;
  - no cycle of blocks: a DIMENSION whose block holds a DIMENSION of that block;
  - names the format allows: a layer, a line type, a text style and a block named with characters no name may hold;
  - header values the target holds: $DIMLDRBLK naming no block ("STANDARD"), $CMLSTYLE with its Standard multiline
    style, $XCLIPFRAME 2 without its variable object, a drawing comment of 32,768 bytes, $DIMCLRT beyond its field
    (which our reader reads as 0), the switch $LWDISPLAY given 2 (which it keeps for the check before a write);
  - an image definition no image uses (which R12 cannot hold, but must name).
python3-ezdxf builds each drawing whole; the broken value is then set on the record without ezdxf's checks (its
validators refuse such names), so that the file holds the broken form as written and nothing else. The files are
not audited: they are broken by design.

Run it with /usr/bin/python3 (the system python that has python3-ezdxf).
"""
import os
import sys

import ezdxf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from damaged_variants import duplicate_block_names  # noqa: E402

FORBIDDEN = 'Q"1/2<3>4'  # a name holding characters no table entry's name may hold
COMMENT_BYTES = 32768


def new(version="AC1015"):
    doc = ezdxf.new(version, setup=True)
    return doc, doc.modelspace()


def dimensions(doc, msp, count):
    dims = []
    for i in range(count):
        dim = msp.add_linear_dim(base=(0, 3 + i), p1=(0, i), p2=(10 + i, i), dimstyle="EZDXF")
        dim.render()
        dims.append(dim.dimension)
    return dims


def rename_block(doc, old, name):
    block = doc.blocks.get(old)
    block.block_record.dxf.unprotected_set("name", name)
    block.block.dxf.unprotected_set("name", name)


def anonymous_same_name():
    doc, msp = new()
    for dim in dimensions(doc, msp, 3):
        rename_block(doc, dim.dxf.geometry, "*D")
        dim.dxf.unprotected_set("geometry", "*D")
    return doc


def anonymous_without_number():
    doc, msp = new()
    block = doc.blocks.new_anonymous_block("U")
    block.add_circle((0, 0), 2)
    rename_block(doc, block.name, "*U")
    msp.add_blockref("*U", (5, 5)).dxf.unprotected_set("name", "*U")
    return doc


def insert_missing_block():
    doc, msp = new()
    msp.add_line((0, 0), (10, 0))
    msp.add_blockref("MISSING_BLOCK", (5, 5))
    return doc


def dimension_missing_block():
    doc, msp = new()
    dim = dimensions(doc, msp, 1)[0]
    doc.blocks.delete_block(dim.dxf.geometry, safe=False)
    return doc


def polyline_no_vertices():
    doc, msp = new()
    msp.add_line((0, 0), (10, 0))
    pline = msp.add_polyline2d([(0, 0), (5, 5)])
    for vertex in pline.vertices:
        doc.entitydb.delete_entity(vertex)
    pline.vertices.clear()
    return doc


def lwpolyline_no_vertices():
    doc, msp = new()
    msp.add_line((0, 0), (10, 0))
    return doc


def add_empty_lwpolyline(text):
    """python3-ezdxf writes no LWPOLYLINE of no vertices: the record goes into the file's text, after the LINE of
    model space, under the handle seed (which moves on by one)."""
    lines = text.split("\n")
    seed = lines.index("$HANDSEED") + 2
    handle = lines[seed].strip()
    lines[seed] = "%X" % (int(handle, 16) + 1)
    entities = lines.index("ENTITIES")
    end = lines.index("ENDSEC", entities)
    owner = lines[lines.index("330", entities) + 1].strip()
    record = ["  0", "LWPOLYLINE", "  5", handle, "330", owner, "100", "AcDbEntity", "  8", "0", "100",
              "AcDbPolyline", " 90", "0", " 70", "0"]
    return "\n".join(lines[:end - 1] + record + lines[end - 1:])


CONTROL = [(0, 0), (3, 5), (7, -2), (10, 4)]
FIT = [(0, 0), (4, 3), (8, -1), (12, 2)]


def spline_knots_misfit():
    doc, msp = new()
    spline = msp.add_open_spline(CONTROL, degree=3)
    spline.knots = [0, 0, 0.5, 1, 1]  # 4 control points of degree 3 take 8
    return doc


def spline_duplicate_fit_point():
    doc, msp = new()
    msp.add_spline(FIT[:2] + [FIT[1]] + FIT[2:], degree=3)
    return doc


def weighted(weight):
    def build():
        doc, msp = new()
        msp.add_rational_spline(CONTROL, [1, weight, 1, 1], degree=3)
        return doc
    return build


def fit_degree(degree):
    def build():
        doc, msp = new()
        msp.add_spline(FIT, degree=3).dxf.unprotected_set("degree", degree)
        return doc
    return build


def spline_periodic_one_period():
    """A closed periodic spline as an exporter writes it: 4 control points of degree 3 with the 5 knots of one
    period (flags 7: closed, periodic, rational)."""
    doc, msp = new()
    spline = msp.add_open_spline([(0, 0), (1000, -500), (2500, 500), (2250, 1250)], degree=3)
    spline.knots = [0, 1, 2, 3, 4]
    spline.dxf.flags = 7
    return doc


def normals_of_no_length():
    """The normal (0, 0, 0) on every kind of entity that has one."""
    doc, msp = new()
    doc.blocks.new("MARK").add_circle((0, 0), 1)
    hatch = msp.add_hatch(color=2)
    hatch.paths.add_polyline_path([(100, 0), (105, 0), (105, 5)])
    entities = [
        msp.add_line((1, 2), (10, 5)), msp.add_point((3, 4)), msp.add_circle((5, 5), 3),
        msp.add_arc((20, 5), 3, 0, 90), msp.add_ellipse((40, 5), major_axis=(4, 1, 0), ratio=0.5),
        msp.add_lwpolyline([(0, 0), (5, 0), (5, 5)]), msp.add_polyline2d([(50, 0), (55, 0), (55, 5)]),
        msp.add_open_spline(CONTROL, degree=3), msp.add_text("text", dxfattribs={"height": 2.5, "insert": (30, 30)}),
        msp.add_mtext("mtext", dxfattribs={"char_height": 2.5, "insert": (60, 30)}), msp.add_blockref("MARK", (70, 10)),
        msp.add_solid([(80, 0), (85, 0), (80, 5), (85, 5)]), msp.add_trace([(90, 0), (95, 0), (90, 5), (95, 5)]),
        hatch,
    ]
    for entity in entities:
        entity.dxf.unprotected_set("extrusion", (0, 0, 0))
    return doc


# The ellipses: python3-ezdxf writes no ratio outside (0, 1] and no major axis of no length: each ellipse is written
# with a ratio of its own, which the file's text then takes for the broken one (ellipse_values).
ELLIPSE_PLACEHOLDER = "0.123456"


def ellipse(major_axis=(4, 1, 0), start=0.0, end=6.283185307179586):
    def build():
        doc, msp = new()
        msp.add_ellipse((10, 5), major_axis=major_axis, ratio=float(ELLIPSE_PLACEHOLDER), start_param=start,
                        end_param=end)
        return doc
    return build


def ellipse_ratio(ratio):
    def edit(text):
        assert text.count("\n" + ELLIPSE_PLACEHOLDER + "\n") == 1
        return text.replace("\n" + ELLIPSE_PLACEHOLDER + "\n", "\n" + ratio + "\n")
    return edit


def ellipse_major_axis_zero():
    doc = ellipse()()
    doc.modelspace().query("ELLIPSE")[0].dxf.unprotected_set("major_axis", (0, 0, 0))
    return doc


def leader_annotation_missing():
    """A LEADER of an MTEXT annotation (73 0) that names none."""
    doc, msp = new()
    msp.add_leader([(0, 0), (5, 5), (8, 5)]).dxf.annotation_type = 0
    return doc


def dimension_block_cycle():
    """A DIMENSION whose block holds a DIMENSION of that same block."""
    doc, msp = new()
    dim = dimensions(doc, msp, 1)[0]
    inner = dim.copy()
    doc.blocks.get(dim.dxf.geometry).add_entity(inner)
    # (python3-ezdxf may give the copy a copy of the block, which goes.)
    copied_block = inner.dxf.get("geometry")
    inner.dxf.geometry = dim.dxf.geometry
    if copied_block and copied_block != dim.dxf.geometry:
        doc.blocks.delete_block(copied_block, safe=False)
    return doc


def layer_name_forbidden():
    doc, msp = new()
    doc.layers.new("BAD_LAYER", dxfattribs={"color": 3}).dxf.unprotected_set("name", FORBIDDEN)
    msp.add_line((0, 0), (10, 0)).dxf.unprotected_set("layer", FORBIDDEN)
    return doc


def linetype_name_forbidden():
    doc, msp = new()
    doc.linetypes.new("BAD_LTYPE", dxfattribs={"description": "- -", "pattern": [1.0, 0.5, -0.5]}) \
        .dxf.unprotected_set("name", FORBIDDEN)
    msp.add_line((0, 0), (10, 0)).dxf.unprotected_set("linetype", FORBIDDEN)
    return doc


def style_name_forbidden():
    doc, msp = new()
    doc.styles.new("BAD_STYLE", dxfattribs={"font": "txt"}).dxf.unprotected_set("name", FORBIDDEN)
    msp.add_text("named", dxfattribs={"height": 2.5}).dxf.unprotected_set("style", FORBIDDEN)
    return doc


def block_name_forbidden():
    doc, msp = new()
    doc.blocks.new("BAD_BLOCK").add_circle((0, 0), 2)
    rename_block(doc, "BAD_BLOCK", FORBIDDEN)
    msp.add_blockref("BAD_BLOCK", (5, 5)).dxf.unprotected_set("name", FORBIDDEN)
    return doc


def header(name, value, version="AC1015"):
    def build():
        doc, msp = new(version)
        msp.add_line((0, 0), (10, 0))
        doc.header[name] = value
        return doc
    return build


def xclipframe_without_variable():
    doc = header("$XCLIPFRAME", 2, "AC1027")()
    variables = doc.rootdict.get("AcDbVariableDictionary")
    if variables is not None and "XCLIPFRAME" in variables:
        variables.discard("XCLIPFRAME")
    return doc


def comment_long():
    doc, msp = new()
    msp.add_line((0, 0), (10, 0))
    words = "a drawing comment of many words "
    comment = (words * (COMMENT_BYTES // len(words) + 1))[:COMMENT_BYTES]
    props = doc.rootdict.add_xrecord("DWGPROPS")
    props.reset([(1, "DWGPROPS COOKIE"), (2, "Title"), (3, ""), (4, ""), (6, comment), (7, ""), (8, ""), (9, "")] +
                [(300 + i, "=") for i in range(10)] + [(40, 0.0), (41, 0.0), (42, 0.0), (1, ""), (90, 0)])
    return doc


def imagedef_unused():
    doc, msp = new()
    msp.add_line((0, 0), (10, 0))
    doc.add_image_def("broken_picture.png", size_in_pixel=(640, 360))
    return doc


CASES = {
    "anonymous_same_name": anonymous_same_name,
    "anonymous_without_number": anonymous_without_number,
    "insert_missing_block": insert_missing_block,
    "dimension_missing_block": dimension_missing_block,
    "polyline_no_vertices": polyline_no_vertices,
    "lwpolyline_no_vertices": lwpolyline_no_vertices,
    "spline_knots_misfit": spline_knots_misfit,
    "spline_duplicate_fit_point": spline_duplicate_fit_point,
    "spline_weight_zero": weighted(0.0),
    "spline_weight_negative": weighted(-1.0),
    "spline_fit_degree_0": fit_degree(0),
    "spline_fit_degree_99": fit_degree(99),
    "spline_periodic_one_period": spline_periodic_one_period,
    "normals_of_no_length": normals_of_no_length,
    "ellipse_ratio_negative": ellipse(start=0.5, end=2.0),
    "ellipse_ratio_zero": ellipse(),
    "ellipse_major_axis_zero": ellipse_major_axis_zero,
    "leader_annotation_missing": leader_annotation_missing,
    "dimension_block_cycle": dimension_block_cycle,
    "layer_name_forbidden": layer_name_forbidden,
    "linetype_name_forbidden": linetype_name_forbidden,
    "style_name_forbidden": style_name_forbidden,
    "block_name_forbidden": block_name_forbidden,
    "dimldrblk_standard": header("$DIMLDRBLK", "STANDARD"),
    "cmlstyle_standard": header("$CMLSTYLE", "Standard"),
    "xclipframe_without_variable": xclipframe_without_variable,
    "comment_long": comment_long,
    "imagedef_unused": imagedef_unused,
    "dimclrt_beyond_field": header("$DIMCLRT", 21012),
    "lwdisplay_beyond_switch": header("$LWDISPLAY", 2),
}

# The broken forms python3-ezdxf does not write, set into the text of the file it wrote.
RAW = {"lwpolyline_no_vertices": add_empty_lwpolyline, "ellipse_ratio_negative": ellipse_ratio("-0.5"),
       "ellipse_ratio_zero": ellipse_ratio("0.0")}


# -- what a written file must keep ----------------------------------------------------------------------------------
# A case mended by keeping a value: (the oldest version that holds it, what a file holds of it: True when kept, else
# what it holds instead). A file of an older version, or made through one, holds none: its conversion must warn.
def kept_dimldrblk(doc):
    value = doc.header.get("$DIMLDRBLK")
    return value == "STANDARD" or f"$DIMLDRBLK is {value!r}"


def kept_cmlstyle(doc):
    value = doc.header.get("$CMLSTYLE")
    if value != "Standard":
        return f"$CMLSTYLE is {value!r}"
    return "Standard" in doc.mline_styles or "no multiline style Standard"


def kept_xclipframe(doc):
    """R2010 and later hold 2 in the header; R2004 and R2007 hold the header's switch and the value 2 in the
    variable object XCLIPFRAME."""
    if doc.dxfversion >= "AC1024":
        value = doc.header.get("$XCLIPFRAME")
        return value == 2 or f"$XCLIPFRAME is {value!r}"
    variables = doc.rootdict.get("AcDbVariableDictionary")
    var = variables.get("XCLIPFRAME") if variables is not None else None
    if var is None:
        return "no variable object XCLIPFRAME"
    return str(var.dxf.value) == "2" or f"the variable object XCLIPFRAME holds {var.dxf.value!r}"


def kept_imagedef(doc):
    return len(doc.objects.query("IMAGEDEF")) == 1 or "no IMAGEDEF"


KEPT = {"dimldrblk_standard": ("AC1015", kept_dimldrblk), "cmlstyle_standard": ("AC1013", kept_cmlstyle),
        "xclipframe_without_variable": ("AC1018", kept_xclipframe), "imagedef_unused": ("AC1013", kept_imagedef)}


def judge(list_file):
    """Per line "CASE<tab>FILE<tab>VERSION" (a DXF written of the case's drawing, through a file of VERSION at its
    oldest): "twice<tab>FILE<tab>NAMES" when two BLOCKs of FILE share a name; of a case mended by keeping a value,
    "kept<tab>FILE", "notheld<tab>FILE" (a version that holds none) or "lost<tab>FILE<tab>WHAT"."""
    with open(list_file, encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for case, path, version in lines:
        twice = duplicate_block_names(path)
        if twice:
            print(f"twice\t{path}\t{', '.join(twice)}")
        if case not in KEPT:
            continue
        oldest, check = KEPT[case]
        if version < oldest:
            print(f"notheld\t{path}")
            continue
        try:
            answer = check(ezdxf.readfile(path))
        except Exception as exc:  # a file ezdxf cannot read keeps nothing
            answer = f"ezdxf cannot read it: {exc}"
        print(f"kept\t{path}" if answer is True else f"lost\t{path}\t{answer}")
    return 0


def main(argv):
    if len(argv) == 2 and argv[0] == "judge":
        return judge(argv[1])
    if len(argv) != 1 or argv[0].startswith("-"):
        print(__doc__)
        return 2
    folder = argv[0]
    os.makedirs(folder, exist_ok=True)
    for name, build in CASES.items():
        path = os.path.join(folder, name + ".dxf")
        build().saveas(path)
        if name in RAW:
            with open(path, encoding="utf-8", newline="") as f:
                text = f.read()
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(RAW[name](text))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
