#!/usr/bin/python3
"""The sweep drawings: for each DXF version the converter reads, one drawing in which every DXF attribute
python3-ezdxf defines for each entity kind, table entry kind, object kind and header variable of that version holds a
value other than its default that its validator accepts, so that a conversion that loses a value shows it.

  sweep_drawings.py FOLDER [--seed N]
      Writes FOLDER/sweep_AC10xx.dxf for AC1009, AC1015, AC1018, AC1021, AC1024 and AC1027 (ASCII), and
      FOLDER/sweep_AC1009_binary.dxf and FOLDER/sweep_AC1027_binary.dxf (binary DXF); prints each file written.
  sweep_drawings.py --not-swept
      Prints the attributes the sweep leaves at their defaults, each with its reason (the tables below).

The drawings are driven by ezdxf's own definitions: its registry of entity classes (ezdxf.entities.factory), each
class's DXF attributes (group code, default, validator, first version) and its header variables
(ezdxf.sections.headervars), so that a kind or an attribute ezdxf knows is swept without being listed here. A value:
  - numbers: floats of 15 to 17 significant digits of both signs (positive where the validator or the meaning asks
    for it: lengths, scales, sizes), angles in degrees within a turn, parameters in radians within a turn;
  - points off the XY plane (3D), directions and extrusions as unit vectors off the axes;
  - whole numbers: a value the validator accepts other than the default (probed), a switch the other way; flags with
    each bit they take, bits that exclude each other in records of their own (FLAGS);
  - colours as index, as true colour and as colour-book colour (records of their own);
  - handles naming real records of the right kind (HANDLES);
  - texts with non-ASCII characters, special codes and \\U+ escapes, at the longest length the version takes (255);
  - extended data of two applications, application-defined groups and extension dictionaries with XRECORDs on every
    record that takes them.
What cannot be swept generically has a small table of its own here, each entry with its reason (SKIPPED, FLAGS,
VALUES, HANDLES, NOT_HELD, HEADER_VALUES). Kinds the drawing model does not hold are in the drawings too (with their
common attributes only), so that their warnings show. Every drawing is one a real program could write: unit
extrusions, valid handles, angles a format takes; each file is read back by ezdxf's strict reader and audited before
it is kept. Deterministic (the seed), a few seconds, a few hundred kilobytes.

Run it with /usr/bin/python3 (the system python that has python3-ezdxf).
"""
import math
import os
import random
import sys

import ezdxf
import ezdxf.render.mleader
from ezdxf.entities import factory
from ezdxf.entities.dxfgfx import DXFGraphic
from ezdxf.lldxf.attributes import XType
from ezdxf.lldxf.types import TYPE_TABLE
from ezdxf.math import Vec3
from ezdxf.sections.headervars import HEADER_VAR_MAP

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drawing_compare import load, strict_check  # noqa: E402

VERSIONS = ("AC1009", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027")
BINARY = ("AC1009", "AC1027")
SEED = 108
TEXT_LIMIT = 255  # the longest text value (bytes as the file holds it) every version takes
APPS = ("SWEEP_FIRST", "SWEEP_SECOND")  # the applications of the extended data and application-defined groups
HANDLE_CODES = set(range(320, 370)) | set(range(390, 400)) | {105, 480, 481, 1005}

# -- what is not swept -----------------------------------------------------------------------------------------------
# (kind or "*", attribute) -> why the attribute keeps its default (or the value the drawing's structure gives it).
SKIPPED = {
    ("*", "handle"): "the record's own handle: given by the drawing",
    ("*", "owner"): "the record's owner: given by where the record stands",
    ("*", "paperspace"): "the space an entity stands in: the sweep puts entities in paper space as well (a layout's)",
    ("*", "version"): "the version of a record's format: another value is another record layout",
    ("*", "class_version"): "the version of a record's format: another value is another record layout",
    ("*", "major_release_number"): "the version of the ACIS data: another value is another data layout",
    ("*", "maintenance_release_number"): "the version of the ACIS data: another value is another data layout",
    ("*", "unknown1"): "a value ezdxf does not name: what a real program writes there is not known",
    ("*", "unknown2"): "a value ezdxf does not name: what a real program writes there is not known",
    ("*", "elevation"): "an OCS entity's elevation (38) is the Z of its points, which the sweep gives them",
    ("*", "name"): "the record's name, or the block it names: given by the drawing's records",
    ("*", "count_boundary_points"): "a count of the entity's data (its clipping boundary): written from the data",
    ("*", "n_seed_points"): "a count of the entity's data (its seed points): written from the data",
    ("*", "style_element_count"): "a count of the multiline style's elements: written from the style",
    ("*", "m_count"): "the mesh size of a polyline: the vertices the sweep gives it",
    ("*", "n_count"): "the mesh size of a polyline: the vertices the sweep gives it",
    ("*", "image_def_reactor_handle"): "the image's reactor: made with the image",
    ("*", "image_handle"): "the image of a reactor: made with the image",
    ("*", "block_record_handle"): "the block record of a layout or sort table: given by the drawing's structure",
    ("*", "viewport_handle"): "the viewport of a layout: given by the drawing's structure",
    ("*", "layout"): "the layout of a block record: given by the drawing's structure",
    ("*", "geometry"): "the block of a dimension: made with the dimension",
    ("*", "dimtype"): "a dimension's kind: each kind is a record of its own (DIMENSIONS)",
    ("*", "attribs_follow"): "whether attributes follow an INSERT: given by its attributes",
    ("*", "style_name"): "the multiline style a multiline names: the sweep's style",
    ("*", "style_handle"): "the multiline style a multiline names: the sweep's style",
    ("*", "extmin"): "a layout's extents: what its entities span, written anew",
    ("*", "extmax"): "a layout's extents: what its entities span, written anew",
    ("*", "taborder"): "a layout's place among the tabs: given by the layouts",
    ("*", "xref_path"): "the file of an external reference: the sweep holds none (its file would have to exist)",
    ("*", "plot_style_name"): "a viewport's plot style name (1): a text a real program leaves empty",
    ("*", "ref_vp_object_1"): "a reference of a viewport to objects ezdxf does not name",
    ("*", "ref_vp_object_2"): "a reference of a viewport to objects ezdxf does not name",
    ("*", "ref_vp_object_3"): "a reference of a viewport to objects ezdxf does not name",
    ("*", "ref_vp_object_4"): "a reference of a viewport to objects ezdxf does not name",
    ("*", "background_handle"): "a background object: ezdxf 0.18 builds none",
    ("*", "shade_plot_handle"): "a shade plot visual style or render preset: ezdxf 0.18 builds none",
    ("*", "live_selection_handle"): "a live section object: ezdxf 0.18 builds none",
    ("*", "sun_handle"): "a SUN object names its viewport by its owner: ezdxf 0.18 builds none for a viewport",
    ("*", "status"): "a viewport's status (68): given by its place in the stack of the layout's viewports",
    ("*", "id"): "a viewport's number (69): given by its place in the layout",
    ("*", "dimtxsty"): "the text style of a dimension style by name: the sweep gives it by handle (dimtxsty_handle)",
    ("*", "dimldrblk"): "the leader arrow of a dimension style by name: the sweep gives it by handle",
    ("*", "dimltype"): "a line type of a dimension style by name: the sweep gives it by handle",
    ("*", "dimltex1"): "a line type of a dimension style by name: the sweep gives it by handle",
    ("*", "dimltex2"): "a line type of a dimension style by name: the sweep gives it by handle",
    ("*", "dimblk"): "an arrow block of a dimension style by name: given by handle from R2000 (dimblk_handle)",
    ("*", "dimblk1"): "an arrow block of a dimension style by name: given by handle from R2000 (dimblk1_handle)",
    ("*", "dimblk2"): "an arrow block of a dimension style by name: given by handle from R2000 (dimblk2_handle)",
    ("*", "dimunit"): "DIMUNIT is an R13 and R14 variable no version the sweep writes holds (R2000 replaced it)",
    ("*", "dimfit"): "DIMFIT is an R13 and R14 variable no version the sweep writes holds (R2000 replaced it)",
    ("*", "attribute_type"): "the kind of an attribute (71) came with R2018, which the converter does not read",
    ("DIMENSION", "text_midpoint"): "given with the text's place by each kind of dimension (DIMENSIONS)",
    ("*", "defpoint"): "a dimension's definition points: given by each kind of dimension (DIMENSIONS)",
    ("*", "defpoint2"): "a dimension's definition points: given by each kind of dimension (DIMENSIONS)",
    ("*", "defpoint3"): "a dimension's definition points: given by each kind of dimension (DIMENSIONS)",
    ("*", "defpoint4"): "a dimension's definition points: given by each kind of dimension (DIMENSIONS)",
    ("*", "defpoint5"): "a dimension's definition points: given by each kind of dimension (DIMENSIONS)",
    ("*", "actual_measurement"): "a dimension's measurement: what its definition points measure",
    ("*", "align_point"): "a text's alignment point: given with its alignment (a record per alignment)",
    ("*", "halign"): "a text's alignment: a record per alignment (TEXT_ALIGNMENTS)",
    ("*", "valign"): "a text's alignment: a record per alignment (TEXT_ALIGNMENTS)",
    ("LEADER", "annotation_type"): "what a leader's annotation is: given by the annotation it names",
    ("LEADER", "annotation_handle"): "the annotation of a leader: the MTEXT the sweep gives it",
    ("MTEXT", "width"): "an MTEXT's reference width: given with its column data",
    ("MTEXT", "defined_height"): "an MTEXT's defined height: given with its column data",
    ("SPLINE", "start_tangent"): "a spline's end tangents: given by the records of splines defined by fit points",
    ("SPLINE", "end_tangent"): "a spline's end tangents: given by the records of splines defined by fit points",
    ("HELIX", "start_tangent"): "a helix is made by its turns: the spline data follows from them",
    ("HELIX", "end_tangent"): "a helix is made by its turns: the spline data follows from them",
    ("*", "degree"): "a spline's degree: given with its control points and knots (SPLINES)",
    ("*", "image_def_handle"): "the definition of an image: the sweep's IMAGEDEF (a wipeout names none)",
    ("*", "image_size"): "the size of an image in pixels: given by its definition",
    ("*", "clipping_boundary_type"): "given with the clipping boundary of the image (a record per kind)",
    ("*", "clipping_boundary_handle"): "a viewport's clipping boundary: the sweep's clipped viewport names one",
    ("*", "schema"): "the schema of a dictionary variable: 0 is the only one known",
    ("*", "loaded"): "whether the picture of an image definition was loaded: the sweep names none that exists",
    ("*", "hard_owned"): "whether a dictionary owns its entries hard: given by the dictionary's place",
    ("*", "default"): "the default entry of the plot style name dictionary: its Normal entry",
    ("*", "smooth_type"): "the surface type of a polyline: given with the polyline's kind (POLYLINES)",
    ("*", "m_smooth_density"): "a smoothed mesh's density: given with the polyline's kind (POLYLINES)",
    ("*", "n_smooth_density"): "a smoothed mesh's density: given with the polyline's kind (POLYLINES)",
    ("VERTEX", "vtx0"): "a polyface face's vertices: given by the polyface (POLYLINES)",
    ("VERTEX", "vtx1"): "a polyface face's vertices: given by the polyface (POLYLINES)",
    ("VERTEX", "vtx2"): "a polyface face's vertices: given by the polyface (POLYLINES)",
    ("VERTEX", "vtx3"): "a polyface face's vertices: given by the polyface (POLYLINES)",
    ("VERTEX", "vertex_identifier"): "a vertex number of R2010 polyfaces a real program leaves out",
    ("VERTEX", "tangent"): "a curve-fit tangent: the sweep's curve-fit polyline gives it",
    ("*", "solid_fill"): "whether a hatch is solid: a record per fill (HATCHES)",
    ("*", "pattern_name"): "a hatch's pattern: a record per fill (HATCHES)",
    ("*", "pattern_type"): "a hatch's pattern kind: a record per fill (HATCHES)",
    ("*", "pattern_double"): "a user pattern's crossing lines: given with the user pattern's record (HATCHES)",
    ("*", "pattern_angle"): "a hatch's pattern angle: given with the pattern (HATCHES)",
    ("*", "pattern_scale"): "a hatch's pattern scale: given with the pattern (HATCHES)",
    ("*", "associative"): "an associative hatch names its boundary's entities: the sweep's hatches have none",
    ("*", "annotated_boundary"): "an MPOLYGON's boundary annotation: a value of no known use",
    ("*", "degenerated_loops"): "an MPOLYGON's count of degenerate loops: the sweep's have none",
    ("*", "attachment_point"): "the text attachment point: given with each dimension kind or the text's alignment",
    ("INSERT", "column_count"): "an INSERT of several columns and rows (MINSERT) is a record of its own",
    ("INSERT", "row_count"): "an INSERT of several columns and rows (MINSERT) is a record of its own",
    ("INSERT", "column_spacing"): "an INSERT of several columns and rows (MINSERT) is a record of its own",
    ("INSERT", "row_spacing"): "an INSERT of several columns and rows (MINSERT) is a record of its own",
    ("INSERT", "insert"): "an insert point: given by the builder (2D or 3D)",
    ("*", "field_length"): "an attribute's field length (73): not used by any program (0)",
    ("*", "lock_position"): "given per record of attributes (the lock flag)",
    ("IMAGEDEF", "filename"): "the picture file: the sweep names one beside the drawing",
    ("IMAGEDEF", "pixel_size"): "the size of a pixel of the picture: given with the picture",
    ("*", "shadow_mode"): "an entity's shadow display: the model holds no shadows (the kinds that name them)",
    ("*", "plotstyle_enum"): "an entity's plot style kind: given with its plot style handle (PLOT_STYLES)",
    ("*", "cloning"): "a dictionary's duplicate record cloning: given by where the dictionary stands",
    ("*", "uid"): "the identity of ACIS data (R2013): what a real program writes there is its own",
    ("*", "history_handle"): "the history of a solid: ezdxf 0.18 builds none",
    ("MTEXT", "bg_fill_transparency"): "the transparency of a background fill: the model holds no transparency",
}

# Kinds the drawing model does not hold: each is in the drawings with its common attributes only (its own are left
# at their defaults: the record is left out as a whole, with a warning), and why.
NOT_HELD = {
    "LIGHT": "the model holds no lights",
    "SUN": "the model holds no lights",
    "MULTILEADER": "the model holds no multileaders (kept as what they draw)",
    "MLEADER": "the model holds no multileaders (kept as what they draw)",
    "MLEADERSTYLE": "the model holds no multileader styles",
    "PDFUNDERLAY": "the model holds no underlays",
    "DWFUNDERLAY": "the model holds no underlays",
    "DGNUNDERLAY": "the model holds no underlays",
    "PDFDEFINITION": "the model holds no underlays",
    "DWFDEFINITION": "the model holds no underlays",
    "DGNDEFINITION": "the model holds no underlays",
    "EXTRUDEDSURFACE": "the model holds no procedural surfaces",
    "LOFTEDSURFACE": "the model holds no procedural surfaces",
    "REVOLVEDSURFACE": "the model holds no procedural surfaces",
    "SWEPTSURFACE": "the model holds no procedural surfaces",
    "ARC_DIMENSION": "the model holds no arc length dimensions",
    "XLINE": "no reader keeps a construction line",
    "RAY": "no reader keeps a ray",
    "MATERIAL": "the model holds no materials",
    "VISUALSTYLE": "the model holds no visual styles",
    "GEODATA": "the model holds no geographic data",
    "UCS": "the model holds no named coordinate systems",
    "VIEW": "the model holds no named views",
}

# Kinds not in the drawings at all, and why.
NOT_BUILT = {
    "ACAD_TABLE": "ezdxf 0.18 cannot build a table entity (it reads its block content only)",
    "LARGE_RADIAL_DIMENSION": "ezdxf 0.18 renders no block of a jogged radius dimension, which its audit requires",
    "ACAD_PROXY_ENTITY": "a proxy's data is another application's: ezdxf 0.18 builds none",
    "OLE2FRAME": "ezdxf 0.18 builds no OLE frame (its data is a binary the application's OLE server wrote)",
    "TABLE": "a table head: given by the tables the drawing holds",
    "CLASS": "the classes: given by the kinds the drawing holds",
    "BLOCK": "the blocks: given by the drawing's blocks (swept through their BLOCK entity)",
    "ENDBLK": "the end of a block: no values of its own",
    "SEQEND": "the end of a polyline's vertices or an INSERT's attributes: no values of its own",
    "VERTEX": "a polyline's vertices: made by the polylines (POLYLINES)",
    "ATTRIB": "an INSERT's attributes: made by the INSERT",
    "ATTDEF": "a block's attribute definitions: made in the block the INSERTs name",
    "IMAGEDEF_REACTOR": "made with each image",
    "ACDBPLACEHOLDER": "the plot styles of the plot style name dictionary: made with it",
    "ACDBDICTIONARYWDFLT": "the plot style name dictionary: made by ezdxf",
    "DICTIONARY": "the dictionaries: made with the objects they hold",
    "XRECORD": "made in the extension dictionaries of every record and in the named-object dictionary",
    "DICTIONARYVAR": "made in the variable dictionary (SWEEPVAR)",
    "IDBUFFER": "an index of a spatial filter: ezdxf 0.18 builds none in use",
    "LAYER_FILTER": "an index of a spatial filter: ezdxf 0.18 builds none in use",
    "FIELDLIST": "a list of the drawing's fields: ezdxf 0.18 builds no fields",
    "VBA_PROJECT": "a VBA project is a binary another application wrote",
    "BLOCK_RECORD": "made with the drawing's blocks (swept with them)",
    "LAYOUT": "made with the sweep's paper layout (swept there)",
    "WIPEOUTVARIABLES": "made with the wipeout",
    "RASTERVARIABLES": "made with the image",
}

# Flags: (kind, attribute) -> (the bits the main record holds, [each value a record of its own holds]).
FLAGS = {
    ("LAYER", "flags"): (2 | 4, [1]),  # frozen in new viewports, locked; frozen
    ("STYLE", "flags"): (4, []),  # vertical text (the shape file, 1, is a record of its own: SHAPE_STYLE)
    ("STYLE", "generation_flags"): (2 | 4, []),  # backward, upside down
    ("3DFACE", "invisible"): (1 | 4, [2 | 8]),  # edges invisible
    ("LWPOLYLINE", "flags"): (1 | 128, []),  # closed, line type generated along
    ("IMAGE", "flags"): (1 | 2 | 4 | 8, []),  # shown, shown when not aligned, clipped, transparent
    ("WIPEOUT", "flags"): (1 | 2 | 4, []),
    ("MLINE", "flags"): (1 | 2 | 4 | 8, []),  # has vertices, closed, start and end caps suppressed
    ("MLINESTYLE", "flags"): (1 | 2 | 16 | 32 | 64 | 256 | 512 | 1024, []),  # fill, miters, caps of each kind
    ("ATTDEF", "flags"): (1 | 4 | 8, [2]),  # invisible, verify, preset; constant
    ("ATTRIB", "flags"): (1 | 4 | 8, []),
    ("VIEWPORT", "flags"): (32 | 64 | 128 | 256 | 512 | 16384 | 262144 | 524288 | 1048576,
                            [1 | 2 | 4 | 16, 1024 | 4096, 1024 | 8192, 2048, 131072, 65536]),
    ("LAYOUT", "layout_flags"): (1 | 2, []),
    ("LAYOUT", "plot_layout_flags"): (1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 512, []),
    ("PLOTSETTINGS", "plot_layout_flags"): (1 | 2 | 8 | 32 | 64 | 128 | 512 | 2048, []),
    ("VPORT", "view_mode"): (1 | 2 | 4 | 16, []),
    ("BLOCK", "flags"): (2, []),  # has attribute definitions (1 anonymous: the dimension blocks; 4 and up: xrefs)
    ("APPID", "flags"): (0, []),  # only the external-reference bits, which need an external reference
    ("LTYPE", "flags"): (0, []),
    ("DIMSTYLE", "flags"): (0, []),
    ("VPORT", "flags"): (0, []),
    ("UCS", "flags"): (0, []),
    ("VIEW", "flags"): (1, []),  # a paper-space view
    ("HELIX", "flags"): (0, []),  # a helix's spline flags follow from its turns
}

# Values ezdxf's validators do not tell (dimension variables, enumerations without validator): (kind or "*",
# attribute) -> the value. The dimension variables serve the DIMSTYLE entries and the header's $DIM variables alike.
VALUES = {
    ("*", "dimtad"): 2, ("*", "dimzin"): 12, ("*", "dimazin"): 2, ("*", "dimaltd"): 5, ("*", "dimtofl"): 0,
    ("*", "dimclrd"): 3, ("*", "dimclre"): 5, ("*", "dimclrt"): 6, ("*", "dimadec"): 5, ("*", "dimdec"): 6,
    ("*", "dimtdec"): 5, ("*", "dimaltu"): 4, ("*", "dimalttd"): 4, ("*", "dimfrac"): 1, ("*", "dimlunit"): 3,
    ("*", "dimdsep"): 46, ("*", "dimtmove"): 1, ("*", "dimjust"): 3, ("*", "dimsd1"): 1, ("*", "dimsd2"): 1,
    ("*", "dimtolj"): 2, ("*", "dimtzin"): 12, ("*", "dimaltz"): 4, ("*", "dimalttz"): 8, ("*", "dimupt"): 1,
    ("*", "dimatfit"): 1, ("*", "dimfxlon"): 1, ("*", "dimtfill"): 2, ("*", "dimtfillclr"): 4, ("*", "dimarcsym"): 1,
    ("*", "dimtol"): 1, ("*", "dimlim"): 0, ("*", "dimtih"): 1, ("*", "dimtoh"): 1, ("*", "dimse1"): 1,
    ("*", "dimse2"): 1, ("*", "dimalt"): 1, ("*", "dimsah"): 1, ("*", "dimtix"): 1, ("*", "dimsoxd"): 1,
    ("*", "dimaunit"): 1, ("*", "dimjogang"): 0.7853981633974483, ("*", "dimpost"): "<> mm", ("*", "dimapost"): "[] in",
    ("VPORT", "circle_sides"): 2000, ("VPORT", "fast_zoom"): 0, ("VPORT", "ucs_icon"): 1, ("VPORT", "snap_on"): 1,
    ("VPORT", "grid_on"): 1, ("VPORT", "snap_style"): 1, ("VPORT", "snap_isopair"): 2,
    ("VPORT", "shade_plot_setting"): 1, ("VPORT", "major_grid_lines"): 10,
    ("VIEWPORT", "circle_zoom"): 1500, ("VIEWPORT", "ucs_icon"): 1, ("VIEWPORT", "grid_frequency"): 10,
    ("VIEWPORT", "default_lighting_flag"): 0, ("VIEWPORT", "view_brightness"): 12.5, ("VIEWPORT", "view_contrast"): -7.5,
    ("VIEWPORT", "perspective_lens_length"): 85.0, ("VIEW", "view_mode"): 1 | 2 | 4 | 16,
    ("POINT", "angle"): 33.25, ("IMAGEDEF", "resolution_units"): 5, ("MLINE", "justification"): 2,
    ("SHAPE", "size"): 2.75, ("LEADER", "block_color"): 3,
    ("LAYOUT", "standard_scale_type"): 7, ("PLOTSETTINGS", "standard_scale_type"): 9,
    ("LAYOUT", "plot_type"): 1, ("PLOTSETTINGS", "plot_type"): 4, ("LAYOUT", "shade_plot_custom_dpi"): 450,
    ("PLOTSETTINGS", "shade_plot_custom_dpi"): 600, ("LAYOUT", "ucs_type"): 2,
    ("*", "paper_image_origin_x"): 3.75, ("*", "paper_image_origin_y"): -1.25,
    ("*", "plot_configuration_file"): "Sweep Plotter.pc3", ("*", "paper_size"): "ISO_A2_(594.00_x_420.00_MM)",
    ("*", "current_style_sheet"): "monochrome.ctb", ("*", "plot_view_name"): "",
    ("TOLERANCE", "content"): "{\\Fgdt;j}%%v{\\Fgdt;n}0.05{\\Fgdt;m}%%vA%%vB%%vC%%v",
    ("DICTIONARYVAR", "value"): "Sweep variable", ("MTEXT", "bg_fill"): 1,
    ("VPORT", "plot_style_sheet"): "monochrome.ctb", ("SURFACE", "u_count"): 6, ("SURFACE", "v_count"): 7,
}

# Handles: attribute -> the kind of record it names (the sweep's record of that kind).
HANDLES = {
    "material_handle": "MATERIAL",
    "visualstyle_handle": "VISUALSTYLE",
    "visual_style_handle": "VISUALSTYLE",
    "plotstyle_handle": "ACDBPLACEHOLDER",
    "ucs_handle": "UCS",
    "base_ucs_handle": "UCS",
    "ucs_base_handle": "UCS",
    "dimtxsty_handle": "STYLE",
    "dimblk_handle": "ARROW:_OPEN30",
    "dimblk1_handle": "ARROW:_DOT",
    "dimblk2_handle": "ARROW:_ARCHTICK",
    "dimldrblk_handle": "ARROW:_OPEN",
    "dimltype_handle": "LTYPE",
    "dimltex1_handle": "LTYPE",
    "dimltex2_handle": "LTYPE",
}


class Values:
    """The sweep's values, from one seeded generator."""

    def __init__(self, seed):
        self.rng = random.Random(seed)

    def real(self, low=1.0, high=10000.0, signed=True):
        """A float of 17 significant digits (as the file writes it: 15 to 17) in [low, high), of either sign."""
        digits = self.rng.randint(10 ** 16, 10 ** 17 - 1)
        value = low + (high - low) * (digits / 10 ** 17)
        value = float(f"{value:.16e}")
        return -value if signed and self.rng.random() < 0.5 else value

    def length(self, low=0.5, high=500.0):
        return self.real(low, high, signed=False)

    def angle(self):
        return self.real(1.0, 359.0, signed=False)

    def radians(self):
        return self.real(0.1, 6.2, signed=False)

    def point(self, z=True, size=5000.0):
        x, y = self.real(1.0, size), self.real(1.0, size)
        return (x, y, self.real(1.0, size)) if z else (x, y)

    def unit(self):
        """A unit vector off every axis and plane, with a positive Z (an extrusion a real program gives)."""
        v = Vec3(self.real(0.1, 0.5), self.real(0.1, 0.5), self.real(0.6, 0.9, signed=False))
        return tuple(v.normalize())

    def index_colour(self):
        return self.rng.randint(1, 255)

    def rgb(self):
        return self.rng.randint(0x010101, 0xFEFEFE)

    def whole(self, low, high):
        return self.rng.randint(low, high)


def is_direction(name):
    return any(part in name for part in ("extrusion", "normal", "direction", "axis", "vector", "xdir", "ydir"))


def code_type(code):
    t = TYPE_TABLE.get(code, str)
    return t if t in (int, float) else str


def probe(validator, default):
    """The whole numbers a validator accepts among the candidates, but the default."""
    candidates = list(range(-3, 300)) + [2 ** k for k in range(9, 21)] + [1000, 32767]
    accepted = []
    for c in candidates:
        try:
            if validator(c) and c != default:
                accepted.append(c)
        except Exception:
            pass
    return accepted


class Sweep:
    """One drawing of one version."""

    def __init__(self, version, seed):
        self.version = version
        self.values = Values(seed + int(version[2:]))
        self.doc = ezdxf.new(version, setup=True)
        self.msp = self.doc.modelspace()
        self.records = {}  # kind -> a record of that kind that handles name
        self.not_swept = []  # (kind, attribute, reason)

    # -- texts ------------------------------------------------------------------------------------------------------
    def text(self, limit=TEXT_LIMIT, single=True):
        """A text of non-ASCII characters, special codes and escapes, its length in the file at most limit bytes
        (characters outside the code page of a file before R2007 are written as \\U+XXXX escapes)."""
        pieces = ["Sweep", "Äpfel", "Größe", "%%d", "%%p", "%%c", "\u00d8", "\u2205", "\u03a9\u03b1", "\u0416",
                  "\u6f22\u5b57", "\\U+00B0", "naïve", "café", "±"]
        wide = self.version >= "AC1021"
        out, size = "", 0
        while True:
            piece = pieces[self.values.rng.randrange(len(pieces))] + " "
            cost = sum(len(ch.encode("utf-8")) if wide else (1 if ord(ch) < 256 else 7) for ch in piece)
            if size + cost > limit:
                break
            out, size = out + piece, size + cost
        out = out.rstrip()
        if not wide:  # the escapes as a real program writes them (upper-case hexadecimal)
            out = "".join(ch if ord(ch) < 256 else f"\\U+{ord(ch):04X}" for ch in out)
        return out.replace("\n", " ") if single else out

    def name(self, stem):
        """A table entry's name: R12 takes letters, digits, "$", "-" and "_" (31 at most); later versions also
        blanks and the characters of the code page."""
        return f"{stem}_SWEEP" if self.version <= "AC1009" else f"{stem} Swéep Ä"

    # -- values of attributes ---------------------------------------------------------------------------------------
    def skip(self, kind, name):
        reason = SKIPPED.get((kind, name), SKIPPED.get(("*", name), ""))
        return reason

    def value_for(self, kind, attr):
        """The sweep's value of the attribute, or None (with the reason noted) when it keeps its default."""
        name, code, default = attr.name, attr.code, attr.default
        v = self.values
        if (kind, name) in FLAGS:
            return FLAGS[(kind, name)][0] or None
        for key in ((kind, name), ("*", name)):
            if key in VALUES:
                return VALUES[key]
        if code in HANDLE_CODES:
            target = HANDLES.get(name)
            record = self.records.get(target) if target else None
            if record is None:
                self.not_swept.append((kind, name, "a handle of a kind the sweep has no record of"))
                return None
            return record.dxf.handle
        if attr.xtype in (XType.point2d, XType.point3d, XType.any_point):
            if is_direction(name):
                return v.unit()
            return v.point(z=attr.xtype != XType.point2d)
        t = code_type(code)
        validator = attr.validator
        if t is int:
            if code in (62, 63) or 64 <= code <= 67 or 176 <= code <= 178:
                return v.index_colour()
            if 420 <= code <= 427:
                return v.rgb()
            if 370 <= code <= 379:
                return 35
            if code == 60:
                return 1
            if validator is not None:
                accepted = probe(validator, default)
                if not accepted:
                    self.not_swept.append((kind, name, "the validator accepts no other value"))
                    return None
                small = [a for a in accepted if a >= 0]
                return v.rng.choice(small or accepted)
            if 290 <= code <= 299:
                return 0 if default == 1 else 1
            if default in (0, 1) and 280 <= code <= 289:
                return 1 - default
            self.not_swept.append((kind, name, "a whole number of no validator: which values it takes is not known"))
            return None
        if t is float:
            if name in ("oblique", "oblique_angle"):
                return v.real(1.0, 80.0)  # a slant a program takes: within 85 degrees either way
            if name.endswith("_tolerance"):
                return v.real(1e-9, 1e-6, signed=False)
            if kind == "DIMSTYLE":
                return v.length(0.05, 12.0)  # sizes, scales, offsets of a dimension: positive
            if 50 <= code <= 59:
                return v.angle()
            if "param" in name:
                return v.radians()
            if validator is not None:
                for candidate in (v.real(0.25, 0.75) * -1, v.length(0.25, 0.99), v.length()):
                    if validator(candidate):
                        return candidate
                self.not_swept.append((kind, name, "the validator accepts none of the sweep's numbers"))
                return None
            if name.endswith(("scale", "factor", "height", "width", "size", "radius", "length", "ratio")):
                return v.length(0.5, 50.0)
            return v.real(0.5, 500.0)
        # Texts.
        if name in ("layer",):
            return self.records["LAYER"].dxf.name
        if name in ("linetype",):
            return self.records["LTYPE"].dxf.name
        if name in ("style", "text_style"):
            return self.records["STYLE"].dxf.name
        if name in ("dimstyle",):
            return self.records["DIMSTYLE"].dxf.name
        if name in ("color_name", "bg_fill_color_name", "ambient_color_name", "ambient_light_color_3"):
            return "SWEEP BOOK$SWEEP COLOUR 7"
        if name == "text" or name == "description" or name == "prompt" or name == "page_setup_name":
            return self.text(TEXT_LIMIT if name == "text" else 120)
        if name == "tag":
            return "SWEEP_TAG"
        if name in ("font", "bigfont"):
            return None
        self.not_swept.append((kind, name, "a text of no known meaning"))
        return None

    def sweep(self, e, own=True, exclude=()):
        """Sets every attribute of the record the version writes to the sweep's value (own: the kind's own attributes
        as well as the common ones)."""
        kind = e.dxftype()
        seen_alias = set()
        common = set(ezdxf.entities.DXFGraphic.DXFATTRIBS._attribs) if isinstance(e, DXFGraphic) else set()
        for name, attr in e.DXFATTRIBS._attribs.items():
            if name in seen_alias or name in exclude or attr.xtype == XType.callback:
                continue
            if attr.alias:
                seen_alias.add(attr.alias)
            if attr.dxfversion > self.version:
                continue
            if not own and name not in common:
                continue
            reason = self.skip(kind, name)
            if reason:
                continue
            if (kind, name) in FLAGS and not FLAGS[(kind, name)][0]:
                continue
            value = self.value_for(kind, attr)
            if value is None:
                continue
            try:
                e.dxf.set(name, value)
            except Exception as exc:
                self.not_swept.append((kind, name, f"ezdxf refuses {value!r}: {exc}"))
        return e

    def common(self, e, colour="book"):
        """The common values, with a colour of the kind asked ("book", "true", "index"); the extended data of two
        applications, the application-defined groups and an extension dictionary with an XRECORD."""
        if colour != "book":
            e.dxf.discard("color_name")
        if colour == "index":
            e.dxf.discard("true_color")
        self.data(e)
        return e

    def data(self, e):
        v = self.values
        e.set_xdata(APPS[0], [(1000, self.text(200)), (1040, v.real()), (1070, v.whole(-32000, 32000)),
                              (1071, v.whole(-2 ** 31, 2 ** 31 - 1)), (1010, v.point()), (1011, v.point()),
                              (1041, v.length()), (1042, v.length(0.5, 5)), (1002, "{"), (1000, "inner"),
                              (1002, "}"), (1003, "0"), (1005, e.dxf.handle)])
        e.set_xdata(APPS[1], [(1000, "second application ÄÖÜ"), (1013, v.point()), (1040, v.real(1e-9, 1e-6))])
        if self.version > "AC1009":
            e.set_app_data(APPS[0], [(1, "group of the first application"), (40, v.real()), (70, v.whole(1, 9))])
            xdict = e.new_extension_dict()
            record = xdict.add_xrecord("SWEEP_RECORD")
            record.reset([(1, self.text(200)), (40, v.real()), (10, v.point()), (70, v.whole(0, 30000)),
                          (90, v.whole(0, 2 ** 30)), (330, e.dxf.handle)])

    # -- the drawing ------------------------------------------------------------------------------------------------
    def build(self):
        self.tables()
        self.blocks()
        self.entities()
        self.objects()
        self.header()
        return self.doc

    def tables(self):
        doc, v = self.doc, self.values
        for app in APPS:
            doc.appids.add(app)
        # Line types: a simple one and, from R13, one with a text and a shape.
        lt = doc.linetypes.add(self.name("DASHDOT"), [v.length(5, 20), v.length(1, 4), -v.length(0.5, 2), 0.0,
                                                     -v.length(0.5, 2)], description=self.text(60))
        self.records["LTYPE"] = lt
        if self.version > "AC1009":
            doc.linetypes.add(self.name("TEXTLINE"), "A,.5,-.2,[\"GAS\",STANDARD,S=.1,U=0.0,X=-0.1,Y=-.05],-.25",
                              description="Gas line ---- GAS ----")
        style = doc.styles.add(self.name("Style"), font="arial.ttf")
        self.records["STYLE"] = style
        layer = doc.layers.add(self.name("Layer"))
        self.records["LAYER"] = layer
        dimstyle = doc.dimstyles.add(self.name("DimStyle"))
        self.records["DIMSTYLE"] = dimstyle
        if self.version > "AC1009":
            for arrow in ("_OPEN30", "_DOT", "_ARCHTICK", "_OPEN"):
                self.records["ARROW:" + arrow] = doc.blocks.get(ezdxf.ARROWS.create_block(doc.blocks, arrow[1:]))
                self.records["ARROW:" + arrow] = self.records["ARROW:" + arrow].block_record
            self.objects_first()
        ucs = doc.ucs.add(self.name("Ucs"))
        self.records["UCS"] = ucs
        for e in (lt, style, layer, dimstyle, ucs):
            self.sweep(e)
            self.common(e)
        # Records of their own: a layer of each flag that excludes others, a layer off (negative colour) with a true
        # colour; a text style of a shape file; a dimension style with limits (DIMLIM, which DIMTOL excludes).
        for bits in FLAGS[("LAYER", "flags")][1]:
            other = doc.layers.add(self.name(f"Layer{bits}"))
            self.sweep(other)
            other.dxf.flags = bits
            self.common(other, "true")
        off = doc.layers.add(self.name("LayerOff"))
        self.sweep(off)
        off.dxf.color = -abs(off.dxf.color)
        self.common(off, "index")
        shapes = doc.styles.add("", font="ltypeshp.shx")
        shapes.dxf.flags = 1
        self.common(shapes)
        limits = doc.dimstyles.add(self.name("DimLimits"))
        self.sweep(limits)
        limits.dxf.dimtol, limits.dxf.dimlim = 0, 1
        self.common(limits)
        view = doc.views.add(self.name("View"))
        self.sweep(view)
        self.common(view)
        vport = doc.viewports.get("*Active")[0]
        self.sweep(vport)
        vport.dxf.height = v.length(100, 1000)
        vport.dxf.aspect_ratio = v.length(1.2, 1.8)
        self.common(vport)
        appid = doc.appids.get(APPS[0])
        self.common(appid)

    def objects_first(self):
        """The objects entities name by handle: a material, a visual style, a plot style."""
        doc = self.doc
        self.records["MATERIAL"] = doc.materials.new(self.name("Material"))
        styles = doc.rootdict.get("ACAD_VISUALSTYLE")
        style = doc.objects.new_entity("VISUALSTYLE", {"description": "Sweep", "style_type": 2,
                                                       "internal_use_only_flag": 0, "owner": styles.dxf.handle})
        styles.add("SweepStyle", style)
        self.records["VISUALSTYLE"] = style
        plot_styles = doc.rootdict.get("ACAD_PLOTSTYLENAME")
        self.records["ACDBPLACEHOLDER"] = doc.objects.new_entity("ACDBPLACEHOLDER", {"owner": plot_styles.dxf.handle})
        plot_styles.add("Sweep Plot Style", self.records["ACDBPLACEHOLDER"])
        self.records["MLINESTYLE"] = self.mline_style()

    def mline_style(self):
        doc, v = self.doc, self.values
        style = doc.mline_styles.new(self.name("MLineStyle"))
        style.elements.append(v.real(0.5, 5), v.index_colour(), self.records["LTYPE"].dxf.name)
        style.elements.append(-v.real(0.5, 5, signed=False), v.index_colour(), "BYLAYER")
        style.elements.append(0.0, 256, "BYBLOCK")
        self.sweep(style)
        style.dxf.start_angle, style.dxf.end_angle = v.real(30, 150, False), v.real(30, 150, False)
        self.common(style)
        return style

    def blocks(self):
        doc, v = self.doc, self.values
        block = doc.blocks.new(self.name("Block"), base_point=v.point())
        block.add_line(v.point(), v.point(), dxfattribs={"color": 0, "linetype": "BYBLOCK"})
        attdef = block.add_attdef("SWEEP_TAG", v.point(), self.text(120))
        self.sweep(attdef, exclude=("tag",))
        self.common(attdef)
        constant = block.add_attdef("SWEEP_CONSTANT", v.point(), self.text(80))
        self.sweep(constant, exclude=("tag",))
        constant.dxf.flags = 2
        self.common(constant)
        self.sweep(block.block, exclude=("base_point",))
        block.block.dxf.flags = 2
        self.common(block.block_record)
        if self.version > "AC1009":
            self.sweep(block.block_record)
        self.records["BLOCK"] = block

    # -- entities ---------------------------------------------------------------------------------------------------
    def entities(self):
        v, msp = self.values, self.msp
        kinds = sorted(k for k, cls in factory.ENTITY_CLASSES.items()
                       if issubclass(cls, DXFGraphic) and k not in NOT_BUILT
                       and getattr(cls, "MIN_DXF_VERSION_FOR_EXPORT", "AC1009") <= self.version)
        for kind in kinds:
            maker = getattr(self, "make_" + kind.lower().replace("3d", "three_d"), None)
            try:
                made = maker() if maker else [msp.new_entity(kind, {})]
            except ezdxf.DXFVersionError:
                continue  # a kind ezdxf writes from a later version only
            for i, e in enumerate(made):
                if kind in NOT_HELD:
                    self.sweep(e, own=False)
                else:
                    self.sweep(e, exclude=getattr(e, "_sweep_exclude", ()))
                    for name, value in getattr(e, "_sweep_set", {}).items():
                        e.dxf.set(name, value)
                self.common(e, ("book", "true", "index")[i % 3])
        # The paper layout: a viewport of each flag, a clipped one, entities in paper space.
        self.paper_layout()

    def make_line(self):
        return [self.msp.add_line(self.values.point(), self.values.point()) for _ in range(3)]

    def make_point(self):
        return [self.msp.add_point(self.values.point())]

    def make_circle(self):
        return [self.msp.add_circle(self.values.point(), self.values.length())]

    def make_arc(self):
        return [self.msp.add_arc(self.values.point(), self.values.length(), 0, 90)]

    def make_ellipse(self):
        v = self.values
        extrusion = Vec3(v.unit())
        major = extrusion.orthogonal().normalize(v.length())
        e = self.msp.add_ellipse(v.point(), major, v.real(0.1, 0.9, False), v.radians(), v.radians(),
                                 dxfattribs={"extrusion": extrusion})
        e._sweep_exclude = ("major_axis", "extrusion", "ratio")
        return [e]

    def corners(self):
        """Four corners of an OCS entity in one plane (the Z of each is the entity's elevation)."""
        z = self.values.real(1.0, 500.0)
        return [(*self.values.point(z=False), z) for _ in range(4)]

    def make_solid(self):
        e = self.msp.add_solid(self.corners())
        e._sweep_exclude = ("vtx0", "vtx1", "vtx2", "vtx3")
        return [e]

    def make_trace(self):
        e = self.msp.add_trace(self.corners())
        e._sweep_exclude = ("vtx0", "vtx1", "vtx2", "vtx3")
        return [e]

    def make_three_dface(self):
        faces = [self.msp.add_3dface([self.values.point() for _ in range(4)]) for _ in range(2)]
        faces[1]._sweep_set = {"invisible": FLAGS[("3DFACE", "invisible")][1][0]}
        return faces

    def make_shape(self):
        return [self.msp.add_shape("TRACK1", self.values.point(), 2.0)]

    def make_text(self):
        # A text of each alignment (horizontal 0 to 5, vertical 0 to 3 with the horizontal ones that take it).
        v, out = self.values, []
        for h, va in ((0, 0), (1, 1), (2, 2), (0, 3), (1, 3), (2, 1), (3, 0), (4, 0), (5, 0)):
            insert = v.point()
            t = self.msp.add_text(self.text(), dxfattribs={"insert": insert, "halign": h, "valign": va})
            if h or va:  # in the text's plane: the Z of an OCS entity's points is its elevation
                t.dxf.align_point = (*v.point(z=False), insert[2])
            t._sweep_exclude = ("insert",)
            out.append(t)
        return out

    def make_mtext(self):
        v = self.values
        text = ("{\\fArial|b1|i1|c0|p34;Swéep} \\P\\C1;red\\C256; \\S1^2; {\\H2.5x;big} \\~nbsp \\L under\\l "
                + self.text(600, single=False).replace("\\U+", "\\U+"))
        # ezdxf writes the text in pieces of 250 characters, and python3-ezdxf's recover decodes the escapes of each
        # piece apart: no escape stands across the end of a piece.
        at = 250
        while at < len(text):
            start = text.rfind("\\U+", at - 6, at)
            if start >= 0 and start + 7 > at:
                text = text[:start] + " " * (at - start) + text[start:]
            at += 250
        m = self.msp.add_mtext(text, dxfattribs={"insert": v.point()})
        m._sweep_set = {"width": v.length()}
        frame = self.msp.add_mtext("framed", dxfattribs={"insert": v.point(), "bg_fill": 16, "bg_fill_color": 3}) \
            if self.version >= "AC1027" else None
        return [m] + ([frame] if frame is not None else [])

    def make_insert(self):
        v, block = self.values, self.records["BLOCK"]
        out = []
        for columns in (1, 3):
            ref = self.msp.add_blockref(block.name, v.point(), dxfattribs={"xscale": v.real(0.5, 4),
                                                                         "yscale": v.real(0.5, 4),
                                                                         "zscale": v.real(0.5, 4)})
            if columns > 1:
                ref.dxf.column_count, ref.dxf.row_count = columns, 2
                ref.dxf.column_spacing, ref.dxf.row_spacing = v.real(10, 50), v.real(10, 50)
            attrib = ref.add_attrib("SWEEP_TAG", self.text(), v.point())
            self.sweep(attrib, exclude=("tag",))
            self.common(attrib)
            ref._sweep_exclude = ("xscale", "yscale", "zscale")
            out.append(ref)
        return out

    def make_polyline(self):
        v, msp, out = self.values, self.msp, []
        # 2D: closed, line type generated along, widths and bulges.
        p = msp.add_polyline2d([v.point(z=False) for _ in range(4)], dxfattribs={"flags": 1 | 128})
        for vertex in p.vertices:
            vertex.dxf.start_width, vertex.dxf.end_width = v.length(0.1, 2), v.length(0.1, 2)
            vertex.dxf.bulge = v.real(0.1, 0.9)
            self.common(vertex)
        p._sweep_exclude = ("flags",)
        out.append(p)
        # 2D curve fit (2) with its tangents, and spline fit (4) with its frame (16) and the fitted vertices (8).
        p = msp.add_polyline2d([v.point(z=False) for _ in range(3)], dxfattribs={"flags": 2})
        for vertex in p.vertices:
            vertex.dxf.flags = 1
            vertex.dxf.tangent = v.angle()
        p._sweep_exclude = ("flags",)
        out.append(p)
        p = msp.add_polyline2d([], dxfattribs={"flags": 4, "smooth_type": 6})
        p.append_vertices([v.point(z=False) for _ in range(3)], dxfattribs={"flags": 8})
        p.append_vertices([v.point(z=False) for _ in range(4)], dxfattribs={"flags": 16})
        p._sweep_exclude = ("flags",)
        out.append(p)
        # 3D: closed; spline fit.
        p = msp.add_polyline3d([v.point() for _ in range(4)], dxfattribs={"flags": 8 | 1})
        p._sweep_exclude = ("flags", "default_start_width", "default_end_width", "thickness", "extrusion")
        out.append(p)
        # A polygon mesh (16) closed in M (1) and N (32), smoothed.
        mesh = msp.add_polymesh((3, 4), dxfattribs={"flags": 16 | 1 | 32, "smooth_type": 6, "m_smooth_density": 6,
                                                    "n_smooth_density": 8})
        for m in range(3):
            for n in range(4):
                mesh.set_mesh_vertex((m, n), v.point())
        mesh._sweep_exclude = ("flags", "default_start_width", "default_end_width", "thickness", "extrusion")
        out.append(mesh)
        # A polyface mesh (64) of two faces, one edge invisible.
        face = msp.add_polyface()
        a, b, c, d, e = (v.point() for _ in range(5))
        face.append_faces([[a, b, c, d], [c, d, e]])
        face._sweep_exclude = ("flags", "default_start_width", "default_end_width", "thickness", "extrusion")
        out.append(face)
        return out

    def make_lwpolyline(self):
        v = self.values
        points = [(*v.point(z=False), v.length(0.1, 2), v.length(0.1, 2), v.real(0.1, 0.9)) for _ in range(4)]
        p = self.msp.add_lwpolyline(points, format="xyseb")
        p._sweep_exclude = ("const_width",)
        q = self.msp.add_lwpolyline([v.point(z=False) for _ in range(3)], dxfattribs={"const_width": v.length(0.1, 2)})
        return [p, q]

    def make_spline(self):
        v, msp, out = self.values, self.msp, []
        # Rational, open: control points, knots, weights.
        points = [v.point() for _ in range(6)]
        s = msp.add_rational_spline(points, [v.real(0.5, 2, False) for _ in points], degree=3)
        s._sweep_set = {"flags": 4}
        out.append(s)
        # Closed and periodic (1, 2).
        points = [v.point() for _ in range(6)]
        s = msp.add_open_spline(points + points[:3], degree=3)
        s.knots = [float(k) for k in range(len(points) + 3 + 4)]
        s._sweep_set = {"flags": 1 | 2}
        out.append(s)
        # Planar (8) and linear (16): degree 1, points in a plane.
        s = msp.add_open_spline([(*v.point(z=False), 0.0) for _ in range(4)], degree=1)
        s._sweep_set = {"flags": 8 | 16}
        out.append(s)
        # Defined by fit points with end tangents.
        s = msp.add_spline([v.point() for _ in range(5)])
        s.dxf.start_tangent, s.dxf.end_tangent = v.unit(), v.unit()
        out.append(s)
        for s in out:
            s._sweep_exclude = ("flags", "extrusion")
        return out

    def make_helix(self):
        v = self.values
        h = self.msp.add_helix(v.length(5, 50), v.length(1, 10), v.real(1.5, 6, False), ccw=False)
        h.translate(*v.point())
        # Its radius, turns and height (positive), its axis and start point (on its circle) are the helix's own: the
        # spline data follows from them.
        h._sweep_exclude = ("flags", "knot_tolerance", "control_point_tolerance", "fit_tolerance", "extrusion",
                            "radius", "turns", "turn_height", "axis_base_point", "start_point", "axis_vector")
        return [h]

    def hatch_paths(self, h):
        v = self.values
        h.paths.add_polyline_path([(0, 0, 0.25), (40, 0, 0), (40, 30, -0.5), (0, 30, 0)], is_closed=True, flags=1)
        edges = h.paths.add_edge_path(flags=16)
        edges.add_line((10, 10), (20, 10))
        edges.add_arc((20, 15), 5, -90, 90)
        edges.add_ellipse((15, 20), (5, 0), 0.5, 0, 180)
        edges.add_spline(control_points=[(10, 20), (8, 18), (9, 12), (10, 10)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1],
                         degree=3)
        return h

    def make_hatch(self):
        v, msp, out = self.values, self.msp, []
        extrusion = Vec3(v.unit())
        solid = self.hatch_paths(msp.add_hatch(color=v.index_colour()))
        solid.set_seed_points([(5, 5), (30, 25)])
        out.append(solid)
        pattern = self.hatch_paths(msp.add_hatch())
        pattern.set_pattern_fill("ANSI31", scale=v.length(0.5, 5), angle=v.angle())
        out.append(pattern)
        user = self.hatch_paths(msp.add_hatch())
        user.set_pattern_fill("_USER", pattern_type=0, scale=v.length(1, 5), angle=v.angle(), double=1)
        user.set_pattern_definition([[v.angle(), (0, 0), (0, v.length(1, 3)), []]])
        user.dxf.pattern_double = 1
        out.append(user)
        if self.version >= "AC1018":
            gradient = self.hatch_paths(msp.add_hatch())
            gradient.set_gradient((200, 20, 40), (30, 60, 220), rotation=v.angle(), centered=0, name="CYLINDER")
            out.append(gradient)
        for h in out:
            h.dxf.extrusion = extrusion
            h._sweep_exclude = ("extrusion",)
        return out

    def make_mpolygon(self):
        v = self.values
        m = self.msp.add_mpolygon(color=v.index_colour(), fill_color=v.index_colour())
        m.paths.add_polyline_path([(0, 0), (20, 0), (20, 10), (0, 10)], is_closed=True)
        m._sweep_exclude = ("extrusion",)
        return [m]

    def make_leader(self):
        v = self.values
        note = self.msp.add_mtext("Leader note", dxfattribs={"insert": v.point()})
        self.common(note)
        leader = self.msp.add_leader([v.point() for _ in range(3)])
        leader.dxf.annotation_handle = note.dxf.handle
        leader.dxf.annotation_type = 0
        return [leader]

    def make_tolerance(self):
        v = self.values
        t = self.msp.new_entity("TOLERANCE", {"insert": v.point()})
        return [t]

    def make_dimension(self):
        """A dimension of each kind, with its block (ezdxf's renderer)."""
        v, msp, out = self.values, self.msp, []
        style = self.records["DIMSTYLE"].dxf.name
        x, y = v.real(10, 100), v.real(10, 100)
        dims = [
            msp.add_linear_dim(base=(x, y + 20), p1=(x, y), p2=(x + 30, y + 5), angle=v.angle(), dimstyle=style),
            msp.add_aligned_dim(p1=(x, y), p2=(x + 40, y + 10), distance=15, dimstyle=style),
            msp.add_angular_dim_2l(base=(x + 10, y + 10), line1=((x, y), (x + 20, y)),
                                   line2=((x, y), (x + 10, y + 20)), dimstyle=style),
            msp.add_angular_dim_3p(base=(x + 10, y + 10), center=(x, y), p1=(x + 20, y), p2=(x, y + 20),
                                   dimstyle=style),
            msp.add_diameter_dim(center=(x, y), radius=v.length(5, 20), angle=v.angle(), dimstyle=style),
            msp.add_radius_dim(center=(x, y), radius=v.length(5, 20), angle=v.angle(), dimstyle=style),
            msp.add_ordinate_x_dim(feature_location=(x, y), offset=(10, 20), dimstyle=style),
            msp.add_ordinate_y_dim(feature_location=(x, y), offset=(20, 10), dimstyle=style),
        ]
        for d in dims:
            d.render()
            out.append(d.dimension)
        # A dimension whose text the user placed (128), turned and with a text of its own.
        out[0].dxf.dimtype |= 128
        for d in out:
            d._sweep_exclude = ("extrusion", "horizontal_direction", "oblique_angle", "angle")
        return out

    def make_viewport(self):
        return []  # in the paper layout

    def make_image(self):
        v = self.values
        image_def = self.doc.add_image_def("sweep_picture.png", size_in_pixel=(640, 360))
        self.records["IMAGEDEF"] = image_def
        image = self.msp.add_image(image_def, v.point(), size_in_units=(v.length(10, 100), v.length(10, 60)),
                                   rotation=v.angle())
        image.set_boundary_path([(10, 10), (600, 20), (500, 300), (30, 340)])
        image._sweep_exclude = ("insert", "u_pixel", "v_pixel", "clipping")
        image._sweep_set = {"clipping": 1}
        return [image]

    def make_wipeout(self):
        v = self.values
        w = self.msp.add_wipeout([(0, 0), (v.length(5, 50), 0), (v.length(5, 50), v.length(5, 50))])
        w._sweep_exclude = ("insert", "u_pixel", "v_pixel", "clipping", "brightness", "contrast", "fade")
        return [w]

    def make_mline(self):
        v = self.values
        if "MLINESTYLE" not in self.records:
            return []  # R12 holds no multilines (they came with R13)
        m = self.msp.add_mline([v.point() for _ in range(4)], dxfattribs={
            "style_name": self.records["MLINESTYLE"].dxf.name})
        m._sweep_exclude = ("extrusion",)
        return [m]

    def make_mesh(self):
        v = self.values
        mesh = self.msp.add_mesh()
        with mesh.edit_data() as data:
            data.vertices = [v.point() for _ in range(5)]
            data.faces = [(0, 1, 2, 3), (1, 2, 4)]
            data.edges = [(0, 1), (1, 2)]
            data.edge_crease_values = [v.real(0.5, 3, False), v.real(0.5, 3, False)]
        return [mesh]

    def acis(self, e):
        from ezdxf.acis import api as acis
        from ezdxf.render import forms
        acis.export_dxf(e, [acis.body_from_mesh(forms.cube().scale_uniform(self.values.length(1, 10)))])
        return e

    def make_three_dsolid(self):
        return [self.acis(self.msp.add_3dsolid())]

    def make_body(self):
        return [self.acis(self.msp.add_body())]

    def make_region(self):
        return [self.acis(self.msp.add_region())]

    def make_surface(self):
        return [self.acis(self.msp.add_surface())]

    def make_extrudedsurface(self):
        return [self.acis(self.msp.add_extruded_surface())]

    def make_loftedsurface(self):
        return [self.acis(self.msp.add_lofted_surface())]

    def make_revolvedsurface(self):
        return [self.acis(self.msp.add_revolved_surface())]

    def make_sweptsurface(self):
        return [self.acis(self.msp.add_swept_surface())]

    def make_light(self):
        return [self.msp.new_entity("LIGHT", {"name": "Sweep light", "type": 2, "status": 1})]

    def make_xline(self):
        return [self.msp.add_xline(self.values.point(), self.values.unit())]

    def make_ray(self):
        return [self.msp.add_ray(self.values.point(), self.values.unit())]

    def make_multileader(self):
        ml = self.msp.add_multileader_mtext("Standard")
        ml.set_content("Sweep note")
        ml.add_leader_line(ezdxf.render.mleader.ConnectionSide.left, [ezdxf.math.Vec2(self.values.point(z=False))])
        ml.build(insert=ezdxf.math.Vec2(self.values.point(z=False)))
        return [ml.multileader]

    def make_mleader(self):
        return []  # ezdxf writes a multileader as MULTILEADER (make_multileader)

    def underlay(self, fmt):
        definition = self.doc.add_underlay_def(f"sweep.{fmt}", fmt=fmt, name="1")
        return [self.msp.add_underlay(definition, self.values.point())]

    def make_pdfunderlay(self):
        return self.underlay("pdf")

    def make_dwfunderlay(self):
        return self.underlay("dwf")

    def make_dgnunderlay(self):
        return self.underlay("dgn")

    def make_arc_dimension(self):
        d = self.msp.add_arc_dim_cra(center=(5, 5), radius=10, start_angle=10, end_angle=80, distance=3)
        d.render()
        return [d.dimension]

    def make_large_radial_dimension(self):
        return [self.msp.new_entity("LARGE_RADIAL_DIMENSION", {"dimstyle": "Standard"})]

    def make_vertex(self):
        return []

    def make_seqend(self):
        return []

    def make_attrib(self):
        return []

    def make_attdef(self):
        return []

    def paper_layout(self):
        doc, v = self.doc, self.values
        # R12 holds one paper space: its layout.
        layout = doc.layouts.new(self.name("Layout")) if self.version > "AC1009" else doc.layouts.active_layout()
        self.records["LAYOUT"] = layout
        corners = [(20, 20), (120, 30), (110, 120), (25, 100)]
        outline = layout.add_lwpolyline(corners, close=True) if self.version > "AC1009" else \
            layout.add_polyline2d(corners, close=True)
        main = layout.add_viewport(center=(150, 100), size=(120, 80), view_center_point=v.point(z=False),
                                   view_height=v.length(50, 500))
        others = []
        for bits in FLAGS[("VIEWPORT", "flags")][1]:
            others.append(layout.add_viewport(center=(v.real(50, 300, False), v.real(50, 200, False)),
                                              size=(v.length(20, 60), v.length(20, 60)),
                                              view_center_point=v.point(z=False), view_height=v.length(50, 500)))
        for vp, bits in [(main, None)] + list(zip(others, FLAGS[("VIEWPORT", "flags")][1])):
            self.sweep(vp, exclude=("center", "width", "height", "view_height", "view_center_point", "render_mode"))
            if bits is not None:
                vp.dxf.flags = bits
            if bits == 65536:
                vp.dxf.clipping_boundary_handle = outline.dxf.handle
            vp.frozen_layers = [self.records["LAYER"].dxf.name]
            self.common(vp)
        self.common(outline)
        text = layout.add_text(self.text(), dxfattribs={"insert": v.point()})
        self.sweep(text, exclude=("halign", "valign", "align_point"))
        self.common(text)
        if self.version > "AC1009":
            dxf_layout = layout.dxf_layout
            self.sweep(dxf_layout)
            dxf_layout.dxf.limmin = (v.real(-20, -1, False) * -1, v.real(1, 20, False))
            dxf_layout.dxf.limmax = (v.real(400, 600, False), v.real(300, 400, False))
            self.common(dxf_layout)

    # -- objects ----------------------------------------------------------------------------------------------------
    def objects(self):
        if self.version <= "AC1009":
            return
        doc, v = self.doc, self.values
        # A group of three entities of the model, named, and an unnamed one.
        lines = list(self.msp.query("LINE"))
        group = doc.groups.new(self.name("Group"), description=self.text(80), selectable=False)
        group.extend(lines[:2])
        self.common(group)
        unnamed = doc.groups.new(description="unnamed group")
        unnamed.extend(lines[1:])
        # The draw order of model space: the lines in reverse.
        self.msp.set_redraw_order({line.dxf.handle: f"{0xFFF0 - i:X}" for i, line in enumerate(lines)})
        # A page setup of its own.
        settings = doc.objects.new_entity("PLOTSETTINGS", {})
        self.sweep(settings)
        settings.dxf.page_setup_name = self.name("PageSetup")  # the name it is listed under
        page_setups = doc.rootdict.get_required_dict("ACAD_PLOTSETTINGS")
        page_setups.add(self.name("PageSetup"), settings)
        settings.dxf.owner = page_setups.dxf.handle
        self.common(settings)
        # Variables, dictionaries and records of the named-object dictionary.
        variables = doc.rootdict.get_required_dict("SWEEP_VARIABLES")
        variables.add_dict_var("SWEEPVAR", self.text(120))
        own = doc.rootdict.get_required_dict("SWEEP_DATA")
        record = own.add_xrecord("SWEEP_RECORD")
        record.reset([(1, self.text(200)), (40, v.real()), (10, v.point()), (70, v.whole(0, 30000)),
                      (1071, v.whole(0, 2 ** 30)), (330, lines[0].dxf.handle), (290, 1)])
        self.common(record)
        for kind in ("RASTERVARIABLES", "WIPEOUTVARIABLES"):
            for e in doc.objects.query(kind):
                self.sweep(e)
                self.common(e)
        image_def = self.records.get("IMAGEDEF")
        if image_def is not None:
            self.sweep(image_def)
            image_def.dxf.resolution_units = 5
            self.common(image_def)
        material = self.records["MATERIAL"]
        self.common(material)
        if self.version >= "AC1021":
            sun = doc.objects.new_entity("SUN", {"owner": doc.rootdict.dxf.handle})
            self.common(sun)
            doc.rootdict.add("SWEEP_SUN", sun)
        if self.version >= "AC1024":
            geodata = self.msp.new_geodata()
            self.common(geodata)

    # -- header -----------------------------------------------------------------------------------------------------
    def header(self):
        doc, v = self.doc, self.values
        dimstyle_attrs = ezdxf.entities.DimStyle.DXFATTRIBS
        for name, definition in HEADER_VAR_MAP.items():
            if not (definition.mindxf <= self.version <= definition.maxdxf):
                continue
            value = self.header_value(name, definition, dimstyle_attrs)
            if value is not None:
                doc.header[name] = value

    def header_value(self, name, definition, dimstyle_attrs):
        v = self.values
        if name in HEADER_SKIPPED:
            return None
        if name in HEADER_VALUES:
            value = HEADER_VALUES[name]
            return value(self) if callable(value) else value
        if name.startswith("$DIM"):
            attr = dimstyle_attrs.get(name[1:].lower())
            if attr is not None and not self.skip("DIMSTYLE", attr.name):
                value = self.value_for("DIMSTYLE", attr)
                if value is not None and not isinstance(value, str) or name in ("$DIMPOST", "$DIMAPOST"):
                    return value
            return None
        default, code = definition.default, definition.code
        if code == 10:
            return v.point(z=len(default) == 3)
        if code in (40, 41, 42):
            return v.length(0.5, 50)
        if code == 50:
            return v.angle()
        if code in (70, 280, 290) and default in (0, 1):
            return 1 - default
        return None


def _layer(sweep):
    return sweep.records["LAYER"].dxf.name


# Header variables left as ezdxf writes them, and why.
HEADER_SKIPPED = {
    "$ACADVER": "the version written",
    "$ACADMAINTVER": "the version written",
    "$DWGCODEPAGE": "the code page the file's texts are in: the sweep's texts are in ANSI_1252 (and UTF-8 from R2007)",
    "$HANDSEED": "the next free handle: given by the records",
    "$EXTMIN": "the extents: what the drawing's entities span, written anew",
    "$EXTMAX": "the extents: what the drawing's entities span, written anew",
    "$PEXTMIN": "the extents: what the paper space's entities span, written anew",
    "$PEXTMAX": "the extents: what the paper space's entities span, written anew",
    "$HANDLING": "handles are on: the sweep names records by handle",
    "$TILEMODE": "which space is current: model space",
    "$REQUIREDVERSIONS": "the features of later versions a file requires: given by the file",
    "$LASTSAVEDBY": None,
    "$FINGERPRINTGUID": None,
    "$VERSIONGUID": None,
    "$MENU": None,
    "$TDCREATE": None, "$TDUPDATE": None, "$TDUCREATE": None, "$TDUUPDATE": None,
}
HEADER_SKIPPED = {k: r for k, r in HEADER_SKIPPED.items() if r}

# Values of header variables that take a value of their own kind: a name of a record, an enumeration, a time.
HEADER_VALUES = {
    "$CLAYER": _layer,
    "$CELTYPE": lambda s: s.records["LTYPE"].dxf.name,
    "$TEXTSTYLE": lambda s: s.records["STYLE"].dxf.name,
    "$DIMSTYLE": lambda s: s.records["DIMSTYLE"].dxf.name,
    "$DIMTXSTY": lambda s: s.records["STYLE"].dxf.name,
    "$UCSNAME": lambda s: s.records["UCS"].dxf.name,
    "$UCSBASE": lambda s: s.records["UCS"].dxf.name,
    "$PUCSNAME": lambda s: s.records["UCS"].dxf.name,
    "$PUCSBASE": lambda s: s.records["UCS"].dxf.name,
    "$UCSORTHOREF": lambda s: s.records["UCS"].dxf.name,
    "$PUCSORTHOREF": lambda s: s.records["UCS"].dxf.name,
    "$CMLSTYLE": lambda s: s.records["MLINESTYLE"].dxf.name,
    "$UCSXDIR": (0.6, 0.8, 0.0), "$UCSYDIR": (-0.8, 0.6, 0.0),
    "$PUCSXDIR": (0.0, 1.0, 0.0), "$PUCSYDIR": (-1.0, 0.0, 0.0),
    "$LIMMIN": (-12.5, -7.25), "$LIMMAX": (841.0, 594.0), "$PLIMMIN": (-2.5, -3.75), "$PLIMMAX": (594.0, 420.0),
    "$CECOLOR": 5, "$CELWEIGHT": 35, "$LUNITS": 3, "$LUPREC": 6, "$AUNITS": 1, "$AUPREC": 3, "$ATTMODE": 2,
    "$PDMODE": 35, "$MAXACTVP": 48, "$SPLINETYPE": 5, "$SPLINESEGS": 12, "$SURFTAB1": 12, "$SURFTAB2": 9,
    "$SURFTYPE": 8, "$SURFU": 10, "$SURFV": 11, "$SHADEDGE": 2, "$SHADEDIF": 55, "$TREEDEPTH": 3030, "$CMLJUST": 2,
    "$ENDCAPS": 2, "$JOINSTYLE": 3, "$INSUNITS": 4, "$CEPSNTYPE": 1, "$SORTENTS": 96, "$INDEXCTL": 3,
    "$XCLIPFRAME": 1, "$HALOGAP": 25, "$OBSCOLOR": 4, "$OBSLTYPE": 3, "$INTERSECTIONCOLOR": 1, "$CSHADOW": 2,
    "$LOFTPARAM": 5, "$LOFTNORMALS": 4, "$TIMEZONE": 1000, "$DWFFRAME": 1, "$DGNFRAME": 0, "$SHOWHIST": 2,
    "$STEPSPERSEC": 12.5, "$3DDWFPREC": 4.0, "$LATITUDE": 48.137154, "$LONGITUDE": 11.576124,
    "$INTERFERECOLOR": 2, "$UCSORTHOVIEW": 3, "$PUCSORTHOVIEW": 2, "$DRAGMODE": 1, "$COORDS": 2, "$OSMODE": 4133,
    "$USERI1": -12345, "$USERI2": 32000, "$USERI3": 7, "$USERI4": -1, "$USERI5": 99,
    "$TDINDWG": 0.123456789012345, "$TDUSRTIMER": 0.0123456789012345,
    "$MEASUREMENT": 0, "$PSVPSCALE": 0.0125, "$LOFTANG1": 0.785398163397448, "$LOFTANG2": 1.0471975511966,
    "$HYPERLINKBASE": "https://example.com/sweep/", "$STYLESHEET": "monochrome.ctb", "$PROJECTNAME": "Sweep project",
    "$CMATERIAL": lambda s: s.records["MATERIAL"].dxf.handle if "MATERIAL" in s.records else None,
    "$INTERFEREOBJVS": lambda s: s.records["VISUALSTYLE"].dxf.handle if "VISUALSTYLE" in s.records else None,
    "$INTERFEREVPVS": lambda s: s.records["VISUALSTYLE"].dxf.handle if "VISUALSTYLE" in s.records else None,
    "$DIMBLK": "_OPEN30", "$DIMBLK1": "_DOT", "$DIMBLK2": "_ARCHTICK", "$DIMLDRBLK": "_OPEN",
    "$DIMLTYPE": lambda s: s.records["LTYPE"].dxf.name, "$DIMLTEX1": lambda s: s.records["LTYPE"].dxf.name,
    "$DIMLTEX2": "BYBLOCK",
}


def verify(path):
    """What the strict reader the comparisons apply to the files written finds in the file (drawing_compare's
    strict_check: ezdxf.readfile and its audit, nothing to repair); and whether recover, which the comparisons read the
    references with, reads it."""
    problems, _ = strict_check(path)
    try:
        load(path)
    except Exception as exc:
        problems.append(f"recover: {type(exc).__name__}: {exc}")
    return problems


def write_all(folder, seed):
    os.makedirs(folder, exist_ok=True)
    written, problems = [], []
    for version in VERSIONS:
        doc = Sweep(version, seed).build()
        forms = [("", "asc")] + ([("_binary", "bin")] if version in BINARY else [])
        for suffix, fmt in forms:
            path = os.path.join(folder, f"sweep_{version}{suffix}.dxf")
            doc.saveas(path, fmt=fmt)
            written.append(path)
            problems += [f"{path}: {p}" for p in verify(path)]
    return written, problems


def main(argv):
    args = list(argv)
    seed = SEED
    if "--seed" in args:
        i = args.index("--seed")
        seed = int(args[i + 1])
        del args[i:i + 2]
    if args == ["--not-swept"]:
        for (kind, name), reason in sorted(SKIPPED.items()):
            if reason:
                print(f"{kind}\t{name}\t{reason}")
        for kind, reason in sorted(NOT_HELD.items()):
            print(f"{kind}\t(own attributes)\t{reason}")
        for kind, reason in sorted(NOT_BUILT.items()):
            print(f"{kind}\t(kind)\t{reason}")
        for name, reason in sorted(HEADER_SKIPPED.items()):
            print(f"HEADER\t{name}\t{reason}")
        seen = set()
        for version in VERSIONS:
            sweep = Sweep(version, seed)
            sweep.build()
            for kind, name, reason in sweep.not_swept:
                if (kind, name) not in seen:
                    seen.add((kind, name))
                    print(f"{kind}\t{name}\t{reason}")
        return 0
    if len(args) != 1:
        print(__doc__)
        return 1
    written, problems = write_all(args[0], seed)
    for path in written:
        print(path)
    for problem in problems:
        print("problem:", problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
