// What a conversion keeps of every sample drawing as an independent reader sees it: GDAL's DXF driver (Debian's
// python3-gdal, tests/tools/gdal_compare.py) reads each DXF sample and the DXF we write of it as features (the
// entities of model and paper space, inserted blocks put in place, curves as line strings) and compares them: their
// number, geometry type, coordinates (rounded), text, layer, line type and style string (OGR_STYLE). Routes, each
// against the sample, by set of samples (each set a test of its own, CorpusCompare.h):
//   "DXF>AC1027", "DXF>AC1009"  the sample written as R2013 and R12 DXF (and, of the drawings of other writers,
//                               "DXF>AC1015" as R2000 DXF);
//   "DXF>DWG>AC1015"            the sample written as DWG, that DWG written as R2000 DXF ("DXF>DWG>AC1027", as R2013
//                               DXF, of the drawings of other writers);
//   "DWG>DWG"                   a DWG drawing of other writers (which have no companions) and our DWG of it, both read
//                               by GDAL's CAD driver (R2000 and older);
//   "DWG>AC1015", "DWG>DWG>AC1027"  that drawing's R2013 DXF against its R2000 DXF and against the R2013 DXF of our
//                               DWG of it.
// A source GDAL cannot read, or misreads, is listed (CorpusCompare.h): the files written of it are only opened. Every
// difference must be one of the accepted rows below; any other fails the test. Each worker's pairs go through one
// python process.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "CorpusCompare.h"
#include "support/TestSupport.h"

namespace gdalcorpus {

using corpusconv::NoLoss;
using corpusconv::TAcceptedDifference;
using corpusconv::Warned;

// BY DESIGN: what GDAL sees differently by design: what the target version cannot hold, what the drawing model does
// not hold (the row says which), what the writers give anew. The first row that matches a difference takes it, in
// the order BY DESIGN, OPEN. The conditions are gdal_compare.py's WHEN: "any", or conditions separated by ";":
// "ours:PATTERN", "ref:PATTERN", "file:PATTERNS", "key:PATTERNS", "text:PATTERN", "recoded", "prefix", "r12name",
// "colour", "noweight", "plain", "nopattern", "bare", "ring", "generated", "blockless".
const std::vector<TAcceptedDifference> kGdalByDesign = {
    {"*", "*", "Text|Layer", "recoded", NoLoss, "GDAL decodes every file's texts by its code page ($DWGCODEPAGE; ANSI_1252 as ISO 8859-1, so that code page's characters 0x80-0x9F such as the bullet come back as control characters), the UTF-8 of R2007 and later files too, and leaves \\U+ escapes as they are: the texts hold the same characters, in the form the version written holds them (UTF-8 from R2007 on, escaped outside the code page before)"},
    {"*", "*", "(added)", "generated", NoLoss, "what the writer generates (the graphics of multileaders, proxies and surfaces, the wireframes of ACIS bodies, the further lines of an MTEXT written as TEXT, the parts of what R12 holds no record for) is numbered after every handle the file held"},
    {"*", "AcDbMLeader", "(missing)", "any", Warned("[0-9]* MULTILEADER entit*"), "the model holds no multileaders, and the readers say so (\"N MULTILEADER entities were not converted: the drawing model holds no multileaders\", or from DWG \"... were kept as what they draw: ...\"): from DWG a multileader is written as the entities of its graphics, under new handles"},
    {"*", "AcDbHelix", "(missing)|points|coordinates", "any", Warned("[0-9]* HELIX entit* written as what * draw*"), "a helix is written as the spline through the points its axis, radius, turns and height give (R12: as the polyline of those points), which GDAL draws with points of its own"},
    {"DXF>DWG>*", "*", "(added)", "ours:POINT ?('0.000000', '0.000000', '0.000000')?", NoLoss, "the DWG writer writes an invisible point, under the entity's handle, in place of what neither a record nor simple entities express (an ACIS body without wireframe)"},
    {"DXF>DWG>*|DXF>AC1009", "*", "(added)", "file:acad_table*.dxf,example_20*.dxf,TS1.dxf,sample*.dxf;key:4F2*,236*,C[0-9A-F]*,1787*", Warned("[0-9]* ACAD_TABLE entit* written as what * draw*|[0-9]* ACAD_TABLE entit* kept as *"), "R2000 and R12 hold no table entity: a table is written as an insert of its block, with the writer's warning (\"N ACAD_TABLE entities were written as what they draw: the version written holds no ACAD_TABLE\"), which GDAL draws where it reads no ACAD_TABLE"},
    {"DXF>AC1009", "AcDbLeader", "style", "colour", Warned("[0-9]* LEADER entit* written as what * draw*"), "R12 holds no LEADER: a leader is written as the polyline of its vertices in the leader's own colour, with the writer's warning, where GDAL draws a LEADER in the colour of its dimension style (DIMCLRD)"},
    {"DXF>DWG>*|DXF>AC1009|DXF>AC1015|DWG>*", "*", "style", "colour;ref:*c:#ffffff*;ours:*c:#000000*", NoLoss, "not a loss: a true colour white is the very colour of index 7, which the writers write; GDAL draws index 7 as black"},
    {"DXF>AC1015|DXF>DWG>*", "AcDbHatch", "style", "file:sample*.dxf;key:BD?", Warned("gradients were written as solid fills of their first colours: the version written holds no gradients"), "R2000 holds no gradients: a gradient fill is written as the solid fill of its first colour (the index colour nearest it), with the writer's warning, which GDAL draws in that colour where it draws the file's gradient black"},
    {"DXF>*", "*", "*", "blockless", NoLoss, "this program's DIMENSIONs name no block (group 2): GDAL draws such a dimension by a rule of its own (a line and a text in the entity's colour, a rotated dimension as an aligned one from its definition point), where the file written holds the block our reader makes of the dimension's definition and style (its colours, DIMCLRD, and the text of its measurement), which GDAL reads piece by piece"},
    {"DXF>DWG>*|DXF>AC1009|DXF>AC1015|DWG>*", "*", "style", "colour", Warned("the true colour* of [0-9]* record* written as * index colour*: the version written holds no true colours"), "an R2000 DWG, R2000 and R12 hold no true colours: the writers write the index colour the file gives beside one (the nearest where it gives none), with a warning"},
    {"DXF>DWG>*", "AcDbSpline", "coordinates", "file:example_*.dxf;key:894", NoLoss, "a DWG spline holds either its fit data or its control points: one defined by fit points is written by them, and drawn through the control points the reader works out of them"},
    {"*", "AcDbCircle", "coordinates", "file:circle_radius_le_0.dxf", Warned("the CIRCLE * gives the radius -*, which no circle or arc has: it was read as 0"), "a negative radius, which no circle has, is read and written as 0, with the reader's warning"},
    {"*", "AcDbLine", "style", "file:valid_lineweights*;ref:*w:0.1g*;ours:*w:0.09g*", Warned("the value \"10\" of group 370 * does not fit its field (the standard weights): read as 9 *"), "a weight outside the standard list (0.10 mm) is read as the standard weight below it (0.09 mm), with the reader's warning"},
    {"DXF>AC1009", "AcDbMText", "Text", "prefix", Warned("[0-9]* MTEXT entit* written as what * draw*"), "R12 holds no MTEXT: a multi-line text is written as a TEXT per line that holds text as the text is laid out, the first under the MTEXT's handle (one empty TEXT for a text without any, such as a column break alone)"},
    {"DXF>AC1009", "AcDbMText", "coordinates|style", "any", Warned("[0-9]* MTEXT entit* written as what * draw*"), "R12 holds no MTEXT: a multi-line text is written as left-aligned TEXT at its first line's baseline, where GDAL places an MTEXT by its attachment point (p:7 and so on)"},
    {"DXF>AC1009", "*", "Layer|Linetype", "r12name", Warned("[0-9]* name(s) were changed to names AC10* holds *"), "R12 names hold no spaces and fewer characters than later versions: the writer writes the others of a name as _"},
    {"DXF>AC1009", "AcDbHatch", "geometry|Text|style", "any", Warned("[0-9]* HATCH entit* written as what * draw*"), "R12 holds no hatch: a hatch is written as an insert of a block of its drawn form (boundary and pattern lines, SOLIDs for a fill), which GDAL reads as line strings and the SOLIDs' polygons, without the pattern's name and fill"},
    {"DXF>AC1009", "AcDbHatch", "coordinates", "ring", Warned("[0-9]* HATCH entit* written as what * draw*"), "R12 holds no hatch: a solid fill is written as the SOLIDs that cover it; GDAL reads a SOLID as the polygon of its corners in the SOLID's order (first, second, fourth, third), where it reads the hatch's boundary in the boundary's order and from its first vertex: the same ring, from another corner or the other way round"},
    {"DXF>*", "AcDbHatch", "coordinates", "ring;file:v20.dxf", NoLoss, "doubles are written with 15 significant digits: GDAL orders the boundaries of a hatch by their area, and this hatch's three boundaries are copies of one shape, whose areas only the last digits of their coordinates tell apart, so GDAL gives the same rings in another order"},
    {"*", "AcDbLine|AcDbPolyline|AcDbCircle|AcDbArc|AcDbEllipse", "style", "nopattern;file:gh109_1.dxf,api-cw750-details.dxf,flange.dxf,rendering.dxf,Rotate2Figure.dxf", NoLoss, "the writer names every entity's line type, BYLAYER too (6 BYLAYER, the default the samples' lines leave out): GDAL takes the dash pattern of a line that names BYLAYER from no LTYPE (it draws it solid) and resolves the layer's line type (DOTE, HIDDEN ...) only where group 6 is absent"},
    {"DXF>AC1009", "AcDbMline", "(missing)", "any", Warned("[0-9]* MLINE entit* written as what * draw*"), "R12 holds no MLINE: a multiline is written in its place as the lines (and fill) it is drawn with, each under a handle of its own (numbered after the file's, as what the writer generates), so GDAL finds no feature under the multiline's handle"},
    {"DXF>AC1009", "POINT|MULTILINESTRING", "(added)", "file:example_*.dxf;key:4F1*", Warned("[0-9]* TOLERANCE entit* written as what * draw*"), "R12 holds no TOLERANCE: a tolerance is written as an insert of a block of its frame lines and texts, which GDAL draws where it reads no TOLERANCE of the sample"},
    {"DXF>AC1009", "AcDbBlockReference", "geometry|points", "file:images.dxf,transform_hatch_pattern.dxf,wipeout_door.dxf,api-cw750-details.dxf", Warned("[0-9]* HATCH entit* written as what * draw*|images were written as the polylines of their frames: the version written holds no images|wipeouts were written as the polylines of their frames: the version written holds no wipeouts"), "R12 holds no hatch, image or wipeout: a block of them holds their R12 forms (lines, frames), so GDAL makes other geometry of its insert"},
    {"DXF>AC1009", "AcDbSpline|AcDbEllipse", "points|coordinates", "any", Warned("[0-9]* SPLINE entit* written as what * draw*|[0-9]* ELLIPSE entit* written as what * draw*"), "R12 holds no spline or ellipse: it is written as the polyline of its points"},
    {"*", "LINESTRING|AcDbLine", "(added)", "file:entities.dxf;key:LINESTRING#*", NoLoss, "not a loss: the 3DLINE of R10 and older files is held and written as the LINE it is: GDAL reads no 3DLINE"},
    {"DXF>AC1009", "LINESTRING", "(added)", "file:images.dxf,Leader.dxf,viewports.dxf,example_20*.dxf,sample*.dxf,08.dxf,DIN-A3-Querformat-Rahmen-mit PK.dxf,EActionTest03_000.dxf,entities.dxf,image001.dxf", Warned("images were written as the polylines of their frames: *|wipeouts were written as the polylines of their frames: *"), "R12 holds no image or wipeout: one is written as the polyline of its frame, with the writer's warning (\"images were written as the polylines of their frames: the version written holds no images\", and so of wipeouts), which GDAL draws where it reads no IMAGE or WIPEOUT"},
    {"*", "AcDbEllipse", "points", "ref:91;ours:92", NoLoss, "doubles are written with 15 significant digits: a full ellipse's end parameter 2 pi is written 6.28318530717959, a little above it, for which GDAL draws one more point"},

    {"DXF>AC1009", "LINESTRING", "(added)", "file:example_r1*.dxf,wipeout_door.dxf", Warned("wipeouts were written as the polylines of their frames: the version written holds no wipeouts"), "R12 holds no wipeout: one is written as the polyline of its frame, with the writer's warning (\"wipeouts were written as the polylines of their frames: the version written holds no wipeouts\"), which GDAL draws where it reads no WIPEOUT"},
    {"DXF>AC1009", "*", "style", "noweight", Warned("the line weight* of [0-9]* record* left out: the version written holds no line weights"), "R12 holds no line weights: the writer warns the weights it leaves out"},
    {"DXF>AC1009", "AcDbLeader", "points|coordinates", "any", Warned("[0-9]* LEADER entit* written as what * draw*"), "R12 holds no LEADER: a leader is written as the polyline of its vertices (a spline path as its straight segments), where GDAL draws a LEADER's own curve"},
    {"DXF>AC1009", "AcDbLeader", "(missing)", "key:*#1", Warned("[0-9]* LEADER entit* written as what * draw*"), "R12 holds no LEADER: its arrowhead is written after the polyline of its path as the insert of the arrow block that draws it, under a handle of its own (numbered after the file's), which GDAL reads as a feature of that handle where it draws a LEADER's arrowhead as the leader's second feature"},
    {"DXF>AC1009", "POINT", "(added)", "file:example_r13.dxf;key:640#*", Warned("[0-9]* MTEXT entit* written as what * draw*"), "R12 holds no MTEXT: the two-line text of the multileader 640 (xx, xx) is written in the multileader's block as a TEXT per line, where GDAL reads the sample's MTEXT as one label"},
    {"DXF>DWG>*", "AcDbRotatedDimension|AcDbAlignedDimension", "Text|style", "file:dimension_in_block.dxf,dimension_in_nested_blocks.dxf", NoLoss, "GDAL looks a dimension's block up among the blocks it has read before the dimension: the samples' dimension blocks come after the blocks that hold the dimensions, so GDAL draws those dimensions itself (10.00, by DIMDEC 2); through DWG the drawing holds each dimension block ahead of the blocks that use it (the order of BLOCKS has no meaning in a DXF), and GDAL draws the dimension's block, whose text says 10"},
    {"DXF>DWG>*", "AcDbBlockReference", "points", "file:dimension_in_*.dxf", NoLoss, "the inserts of the blocks that hold the dimensions above: through DWG GDAL draws the dimensions' blocks, in the samples its own form of the dimensions"},
    {"DXF>AC1009", "AcDbRotatedDimension|AcDbAlignedDimension", "Text", "file:dimension_in_block.dxf,dimension_in_nested_blocks.dxf", NoLoss, "R12 holds no DIMDEC: GDAL draws these dimensions itself, as in the samples (their blocks come after the blocks that hold them, and GDAL looks a dimension's block up among the blocks read before it), with its own 4 decimal places (10.0000) where the samples' DIMDEC 2 gives 10.00"},
    {"*", "AcDbBlockReference|GEOMETRYCOLLECTION", "points", "file:example_r1*.dxf;key:399", NoLoss, "doubles are written with 15 significant digits: the half-circle arc of the block the insert 399 draws sweeps 180 degrees to within 1e-13, and the rounding puts the sweep on the other side of a whole number of GDAL's 4-degree steps, so GDAL draws one point more or fewer"},
    {"DXF>DWG>*|DXF>AC1015", "AcDbHatch|AcDbMline", "*", "file:hatches_2.dxf,additional-entities.dxf;key:233,108,EF077,623", NoLoss, "an R2000 hatch's spline edge holds no fit data, so no fit-point count (97) follows its control points as it does from R2010 (a 97 there would end the path for R2007 and older readers); GDAL reads a spline edge only with that 97: it draws the hatches 233 and 108, whose paths have spline edges, as line strings, and reads the hatch EF077 on into the record after it (the MLINE 623)"},
    // The drawings of other writers (outside/).
    {"DXF>AC1009", "*", "style", "plain", Warned("the true colour* of [0-9]* record* written as * index colour*: the version written holds no true colours|the line weight* of [0-9]* record* left out: the version written holds no line weights"), "R12 holds neither true colours nor line weights: the writer writes the index colour the file gives beside a true colour (the nearest where it gives none) and no weight, with its warnings"},
    {"DWG>DWG", "CADUnknown", "(missing)", "file:5rays_3xlines.dwg", Warned("[0-9]* RAY entit* not converted: *|*not converted (*[0-9] RAY[,)]*|[0-9]* XLINE entit* not converted: *|*not converted (*[0-9] XLINE[,)]*"), "no reader keeps a ray or construction line (the DWG reader leaves them out with a warning): GDAL's CAD driver reads the source's as features without geometry"},
    {"*", "AcDbHatch", "Text", "ours:SOLID", NoLoss, "the model holds a solid fill as a fill: it is written with the pattern name SOLID, where the file named it _SOLID or gave no name"},
    {"*", "AcDbPolyline", "points|coordinates", "file:api-cw750-details.dxf", NoLoss, "doubles are written with 15 significant digits: the bulges of these polylines' arcs change in their last digits (-1.000000000000012 written -1.00000000000001), and GDAL draws one point more or fewer of an arc, or points a last digit apart"},
    {"DXF>AC1009", "AcDbMText", "Text", "file:api-cw750-details.dxf,sample*.dxf,flange.dxf,rendering.dxf,DimHorizontalTest00_000.dxf,DimVerticalTest00_000.dxf;text:*/*", Warned("[0-9]* MTEXT entit* written as what * draw*"), "R12 holds no MTEXT: a stacked fraction (\\S1#2;) is written in the TEXT as 1/2, which GDAL draws of the MTEXT as its digits (12)"},
    {"DXF>AC1009", "AcDbLine|AcDbTrace", "(missing)", "file:api-cw750-details.dxf,leader-mleader.dxf;key:*#[1-9]", Warned("[0-9]* LEADER entit* written as what * draw*"), "R12 holds no LEADER: its arrowhead is written after the polyline of its path as the insert of the arrow block that draws it, under a handle of its own, where GDAL draws a LEADER's arrowhead (its lines and solids) as features of the leader"},
    {"*", "AcDbLeader", "(missing)", "file:dim_sample.dxf;key:E5,E6", Warned("the LEADER * has no vertices: it was left out"), "a LEADER without vertices draws nothing: the reader leaves it out with a warning (GDAL reads it as an empty line string)"},
    {"DXF>DWG>*", "AcDbMText", "style", "file:dim_sample.dxf;key:E4#1,F3#1;ref:*a:3[0-9][0-9]*;ours:*a:-*", NoLoss, "the rotation of a dimension's text comes back from DWG as the negative angle (-6.45 degrees) where the file gave the positive one (353.55), the same angle (GDAL prints the one rounded, 354)"},
    {"*", "AcDbHatch", "(missing)", "file:hatch.dxf;key:43#1", Warned("the HATCH 43 gives itself the handle of a record before it: it took the handle 5F instead"), "the file gives two hatches the handle 43: the reader gives the second a handle of its own (5F), with a warning"},
    {"*", "AcDbBlockReference", "coordinates", "file:ocs2wcs3.dxf;key:EF361,EFA01", NoLoss, "the writer writes an LWPOLYLINE's elevation (38), 0 too: GDAL makes a 2D line string of the source's, which gives none, and drops the Z of its insert (123)"},
    {"*", "AcDbAttributeDefinition", "(missing)", "file:leader-mleader.dxf", Warned("[0-9]* MULTILEADER entit*"), "the model holds no multileaders, and the reader says so (\"N MULTILEADER entities were not converted: the drawing model holds no multileaders\", or from DWG \"... were kept as what they draw: ...\"): GDAL draws the attributes of these multileaders' blocks (Apples, a point) as features of the multileader"},
    {"*", "AcDbPoint", "Layer", "file:utf-8.dxf", NoLoss, "the R2004 file declares ANSI_1252 and holds its names in UTF-8: read by its code page, as GDAL reads it, the name is Ã©VEN; GDAL reads the UTF-8 of our R2013 file by that code page again"},
    {"DWG>AC1015", "AcDbAttribute|AcDbMText|AcDbBlockReference", "Text|Layer|style", "file:dwg*_t1_AC1027.dxf", NoLoss, "GDAL decodes every file's texts by its code page ($DWGCODEPAGE ANSI_936, GBK), the UTF-8 of R2013 files too: the Chinese texts, layer and font names of the R2013 file (the reference here) come out as other characters (a byte of each lost), where the R2000 file holds them in GBK"},
    {"*", "AcDbSpline", "Layer", "file:arcs-as-splines.dxf;ref:;ours:0", NoLoss, "an entity that names no layer (8) is on layer 0: the writer names it"},
    {"DXF>DWG>*", "AcDbBlockReference", "(added)", "file:3d.dxf;key:EEFDF,CC6", NoLoss, "the DWG writer writes an invisible point in place of an ACIS body without wireframe: GDAL draws the points of the blocks these inserts put in place, where it draws nothing of the file's bodies"},
    {"*", "AcDbMText", "Text", "file:mtext_complex_inline_codes.dxf", NoLoss, "GDAL reads each group (3) of a long MTEXT's text on its own: the file cuts a paragraph code in two between groups (\\P\\ and pq*;), whose letters GDAL then shows as text; ours cuts between codes, so GDAL reads the code as a code (python3-ezdxf reads the same text of both)"},
    {"*", "AcDbMText", "style", "file:A4.dxf;ours:*w:75*", Warned("* name* text style 'gost_a', which the file's STYLE table does not hold*"), "the file's MTEXTs name a text style its STYLE table does not hold (gost_a): the reader gives them Standard (width factor 0.75), with a warning, where GDAL draws the file's without a style"},
    {"DXF>*", "AcDbLine|AcDbTrace", "(missing)", "file:leader-mleader.dxf;key:797#*", Warned("[0-9]* MULTILEADER entit*"), "the model holds no multileaders, and the reader says so (\"N MULTILEADER entities were not converted: the drawing model holds no multileaders\", or from DWG \"... were kept as what they draw: ...\"): GDAL draws the arrowhead of the multileader 797 (a solid and a line) as features of it"},
    {"DXF>*", "AcDbLine", "(added)", "file:leader-mleader.dxf;key:13C6#2", NoLoss, "a leader's arrow override that names no block (341 0: the default closed filled arrow) is written as the handle of the _CLOSEDFILLED block the writer writes for it: GDAL draws that block (its solid and its tail line, which lies on the leader's first segment), where for no block it draws the solid alone"},
    {"DXF>*", "AcDbLeader", "coordinates", "file:leader-mleader.dxf;key:15CE*", NoLoss, "GDAL takes a dimension style's arrow size from its record alone, not from the header: the file's STANDARD dimension style gives no arrow size (41) and its header gives $DIMASZ 0.1234, the value of the current style, which the reader gives the style and the writer writes in it; GDAL takes its default 0.18 for the file's style, so it cuts the leader's first segment at the arrowhead by another length"},
    // The drawings of a second CAD program (outside/cad-program-2).
    {"DXF>AC1009|DXF>AC1015|DXF>DWG>*", "AcDbLine|AcDbCircle|AcDbArc|AcDbEllipse", "style", "bare;file:flange.dxf,rendering.dxf,Rotate2Figure.dxf", Warned("the true colour* of [0-9]* record* written as * index colour*: the version written holds no true colours|the line weight* of [0-9]* record* left out: the version written holds no line weights"), "R12 holds no line weights and R2000 no true colours (the writer warns what it leaves out: the index colour the file gives beside a true colour is written, 178 beside black here), and the writer names every entity's line type, BYLAYER too, which these files leave out: GDAL resolves the layer's line type (dash-dot, hidden) only where group 6 is absent"},
    {"*", "AcDbMText", "style", "file:DIN-A3-Querformat-Rahmen-mit PK.dxf;ref:*s:*;ours:*s:*", NoLoss, "doubles are written with 15 significant digits: text heights such as 1.4849999999999999 are written 1.485, which GDAL prints with three digits as 1.49, the file's as 1.48"},
    {"*", "AcDbArc", "points", "file:Arc2PATest00_000.dxf;key:3D", NoLoss, "doubles are written with 15 significant digits: the arc's end angle 279.9999999999998 is written 280, which makes its sweep of 200 degrees a whole number of GDAL's 4-degree steps, so that GDAL draws one point more"},
    {"DXF>AC1015|DXF>AC1027|DXF>DWG>*", "AcDbBlockReference", "points", "file:EActionTest03_000.dxf,entities.dxf;ref:9[16];ours:9[27]", NoLoss, "doubles are written with 15 significant digits: the full ellipse of the block this insert puts in place ends at the parameter 2 pi, written 6.28318530717959, a little above it, for which GDAL draws one more point"},
    {"DXF>AC1009", "AcDbBlockReference", "points", "file:EActionTest03_000.dxf,entities.dxf,rendering.dxf", Warned("[0-9]* HATCH entit* written as what * draw*|[0-9]* ELLIPSE entit* written as what * draw*"), "R12 holds no hatch or ellipse: the hatches and ellipses of the blocks these inserts put in place are written as what they draw (SOLIDs, lines, the polylines of their points), with the writer's warning (\"N HATCH entities were written as what they draw: the version written holds no HATCH\", and so of ELLIPSE)"},
    {"DXF>AC1009", "AcDbBlockReference", "coordinates", "ring;file:visibility3.dxf", Warned("[0-9]* HATCH entit* written as what * draw*"), "R12 holds no hatch: the solid fill of the block this insert puts in place is written as the SOLIDs that cover it, whose polygon GDAL reads from another corner: the same ring"},
    {"DXF>*", "AcDbLeader", "points|(added)", "file:3-2valve.dxf", NoLoss, "the file's LEADER gives its vertices without Z (30), and GDAL takes a leader's vertex only with its Z: it reads the file's leader as an empty line string without arrowhead, ours (Z 0) with its two vertices and arrowhead"},
    {"DXF>AC1027|DXF>DWG>*", "AcDbMText", "Text", "file:entities.dxf;key:1FD", NoLoss, "GDAL reads each group (3) of a long MTEXT's text on its own: the writer cuts a text of more than 250 bytes where the bytes fall, between escapes but inside a font code that runs to a \";\" (\\fTimes New Roman|b0|i0|c0|p0;), whose rest GDAL then shows as text (0|p0;); python3-ezdxf reads the same text of both"},
    {"DXF>AC1009", "POINT", "(added)", "file:entities.dxf;key:1FD#*", Warned("[0-9]* MTEXT entit* written as what * draw*"), "R12 holds no MTEXT: this text of several fonts is written as the INSERT of a block of a TEXT per line, under the MTEXT's handle, which GDAL reads as features of that handle where it reads the file's MTEXT as one"},
    {"DXF>DWG>*", "AcDb*Dimension|AcDbBlockReference", "Text|style|points", "file:entities.dxf", NoLoss, "GDAL looks a dimension's block up among the blocks it has read before the dimension: the file's dimension blocks come after the blocks that hold these dimensions, so GDAL draws them itself (0.0000, 80.0000, by its own rule); through DWG the drawing holds each dimension block ahead of the blocks that use it, and GDAL draws the dimension's block, whose texts the program made (80, R40)"},
    {"DXF>*", "AcDbDiametricDimension|AcDbRadialDimension", "style", "file:entities.dxf;key:21[26]#*,22A#*", NoLoss, "GDAL draws these dimensions itself (their blocks come after the blocks that hold them) and turns their texts otherwise, though their definitions are alike: python3-ezdxf reads the same points, texts and style of both (the writer leaves out the leader length 0 and the text alignment flags, which GDAL does not turn them by)"},
};

// OPEN: faults, each to fix (the row names it, with the part of the writer it lies in), and differences not yet
// explained (each to become a fault or a row by design); remove a row with its fix.
const std::vector<TAcceptedDifference> kGdalOpen = {};

// The pairs of the routes above for the drawings of ASet, compared; fails on every difference no row takes.
void CompareFeatures(corpusconv::TSampleSet ASet, size_t AMinimumPairs, size_t ARoutes)
{
  // The macro provides `samples`, the folder used below. It and the ASSERT_GT further down can
  // leave the function early, which gtest allows only in a function that returns void, so this
  // helper has to stay void. Such a return ends only the helper and not the test that called it.
  // The tests here do nothing after the call, so nothing runs on half-made results.
  QV_SAMPLES_DIR_OR_SKIP(samples);
  // Declared ahead of the pairs and the comparison, so the folder outlives ComparePairs, which
  // gets its path to work in.
  qtest::TempDir dir;
  // Bound by reference: the pairs built below copy the strings they need out of it, and
  // NotConverted is handed on from it to ComparePairs at the end. The conversions are made or
  // fetched here, so this function itself converts nothing and only decides which files are held
  // against which.
  const corpusconv::TSampleConversions& conversions = corpusconv::SampleConversions(samples, ASet);
  // One entry per file to look at, in the order of the samples and, within a sample, of the add
  // calls. Entries with an empty reference are in the list too, so they count towards
  // AMinimumPairs although nothing is compared for them.
  std::vector<corpusconv::TPair> pairs;
  // Each sample takes one of two ways through the loop: a drawing read from DWG gets up to three
  // routes and leaves by the continue, a DXF drawing gets three, or four when it is marked
  // Outside. A form that was not written lowers these numbers, as add drops it.
  for (const corpusconv::TSample& sample : conversions.Samples) {
    // Gives the path of the file written in a form, or an empty string when the sample has no such
    // file. The callers rely on the empty string in two ways: add takes it as "no pair", while as
    // a reference it would mean "only open the file". The lambda holds the loop's sample by
    // reference and is made anew for each sample.
    const auto written = [&](const std::string& AForm) {
      // Looked up with find because the sample is const, so operator[] is not available, and
      // because a missing form is an ordinary case here that must not throw.
      const auto it = sample.Written.find(AForm);
      // Both branches have to be std::string for the conditional to compile, hence the explicit
      // empty string and the path's string().
      return it == sample.Written.end() ? std::string() : it->second.string();
    };
    // The file of AForm against AReference (an empty reference: the file written is only opened), with the warnings
    // of the conversions that made it.
    const auto add = [&](const std::string& ARoute, const std::string& AReference, const std::string& AForm) {
      // Only the written file decides whether there is a pair; an empty reference does not stop
      // it. With a misread source and a written "AC1009", the pair ("DXF>AC1009", "", path) is
      // still added, so that file is opened. With no "AC1009" written, nothing is added, whatever
      // the reference. The reference comes before the file in the pair and both are strings, so
      // swapping them would compile and turn round what the rows call "ref:" and "ours:".
      if (!written(AForm).empty())
        pairs.push_back({ARoute, AReference, written(AForm), sample.Folder, corpusconv::FormWarnings(sample, AForm)});
    };
    // A source GDAL misreads is left out: the files written of it are only opened.
    const std::string source =
        corpusconv::JudgeReadsFaithfully(samples, sample.Source, "GDAL") ? sample.Source.string() : "";
    // The form key of the DXF that was written from our DWG of the sample, as opposed to the plain
    // version keys, which are written straight from the source. With Back "AC1015" the key is
    // "dwg_AC1015" and the route added at the end of the loop is "DXF>DWG>AC1015". The two
    // prefixes differ: "dwg_" belongs to the keys of Written, "DXF>DWG>" to the route names the
    // rows match.
    const std::string back = "dwg_" + sample.Back;
    // Drawings that came from DWG are held against other references than DXF drawings, so they are
    // dealt with completely in this branch.
    if (sample.FromDWG) {
      // A DWG sample not marked Outside adds no pair at all, so it helps neither the minimum of
      // pairs nor the count of routes. A set without Outside drawings therefore has no route that
      // begins with "DWG>".
      if (!sample.Outside) continue;
      // The one route of this branch that uses the source itself, and so the one that falls back
      // to only opening the file when the source is not read faithfully. The two routes below take
      // a DXF we wrote as their reference and do not depend on that judgement.
      add("DWG>DWG", source, "dwg");
      // The R2013 DXF is the reference of both pairs below, so it has to exist. Without this test
      // a sample with no "AC1027" file would pass an empty reference to add, which would quietly
      // turn both comparisons into mere opening of the files, and the routes would still be
      // counted as present.
      if (!written("AC1027").empty()) {
        // Both files are ours, written from the same drawing, so what shows here is what the older
        // version changes against R2013. Something that both files have in common but the source
        // has not gives no difference on this route.
        add("DWG>AC1015", written("AC1027"), "AC1015");
        // Here the versions of the two files are the same and the way differs: one DXF comes from
        // the drawing as loaded, the other from our DWG of it, so a difference points at the step
        // through DWG. The route spells out AC1027 while the file is looked up by Back, so the
        // name fits the file only where Back is "AC1027" for these drawings; keep the two in step
        // when Back changes.
        add("DWG>DWG>AC1027", written("AC1027"), back);
      }
      // Without this the DWG drawing would go on into the DXF routes, where its DWG source would
      // stand as the reference under names such as "DXF>AC1027", and the rows for those routes
      // would be applied to it.
      continue;
    }
    // The route names are matched by the first column of the rows above, by the whole name or by a
    // pattern such as "DXF>*". A changed name has to be changed in the rows as well, or the
    // differences they accept are reported as failures.
    add("DXF>AC1027", source, "AC1027");
    // Only for drawings marked Outside, which makes this the route that tells a DXF set with four
    // routes from one with three. Adding it for every sample would break the count of 3 that the
    // first test expects.
    if (sample.Outside) add("DXF>AC1015", source, "AC1015");
    // The oldest version written holds the fewest kinds of entity, so many rows above name this
    // route alone; a change to how the writer replaces an entity in R12 is most likely to need its
    // row changed here.
    add("DXF>AC1009", source, "AC1009");
    // The name is built from Back, so samples with different Back values in one set make different
    // routes. A set with both "AC1015" and "AC1027" would have "DXF>DWG>AC1015" and
    // "DXF>DWG>AC1027" and one route more than expected, so ARoutes also holds the rule that the
    // DXF drawings of a set share one Back value.
    add("DXF>DWG>" + sample.Back, source, back);
  }
  // Guards against passing on nearly nothing, as when the samples folder is almost empty or most
  // conversions failed: no pairs would mean no differences. The bound is strict, so 300 asks for
  // at least 301 pairs. This is an ASSERT, so python is not started for a set that is too small.
  ASSERT_GT(pairs.size(), AMinimumPairs);
  // The two row lists are passed by address together with the label each is reported under; they
  // live at namespace scope, so they outlast the call. With kGdalOpen empty, every difference
  // needs a row of kGdalByDesign. The reader's name "GDAL" is the same as in the call of
  // JudgeReadsFaithfully above, so both speak of the same reader; keep them alike. The source
  // folder is wrapped in std::string so that "+" joins strings, which two character pointers could
  // not do.
  const corpusconv::TFindings findings = corpusconv::ComparePairs(
      std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/gdal_compare.py", pairs,
      {{"by design", &kGdalByDesign}, {"open", &kGdalOpen}}, dir.Path(), "features", conversions.NotConverted,
      samples, "GDAL", corpusconv::kUnreadableSources);
  // An exact count, because the minimum of pairs cannot notice a route that has gone missing. If
  // no "dwg" file were written for an outside set, the remaining routes could still pass 100
  // pairs, but there would be 6 routes where 7 are expected. A route added to or taken out of the
  // loop changes the numbers in the tests below. This is an EXPECT, so it is reported along with
  // the differences found.
  EXPECT_EQ(findings.Routes.size(), ARoutes);
}

// The five tests differ only in the set and its two numbers; all of the work and all of the checks
// are in CompareFeatures. Each set is judged alone, so a set that shrinks cannot hide behind the
// pairs of another.
TEST(GdalCompareCorpus, SamplesShowGDALOnlyAcceptedDifferences)
{
  // Three routes, since these samples do not take the Outside ones: "DXF>AC1027", "DXF>AC1009" and
  // one "DXF>DWG>" route. At three pairs a sample, 100 drawings give exactly 300 and fail the
  // strict bound; 101 drawings give 303 and pass.
  CompareFeatures(corpusconv::TSampleSet::Samples, 300, 3);
}

// A set that mixes DXF and DWG drawings, so it goes through both branches of the loop in
// CompareFeatures.
TEST(GdalCompareCorpus, OutsideDrawingsFirstHalfShowGDALOnlyAcceptedDifferences)
{
  // Seven routes: four from DXF drawings ("DXF>AC1027", "DXF>AC1015", "DXF>AC1009" and one
  // "DXF>DWG>" route) and three from DWG drawings ("DWG>DWG", "DWG>AC1015" and "DWG>DWG>AC1027").
  // The set therefore needs at least one drawing of each sort whose files were written.
  CompareFeatures(corpusconv::TSampleSet::OutsideFirstHalf, 100, 7);
}

// The halves are checked apart, each with its own minimum and its own count of routes. Moving
// drawings between them must leave both DXF and DWG drawings in each half.
TEST(GdalCompareCorpus, OutsideDrawingsSecondHalfShowGDALOnlyAcceptedDifferences)
{
  // The same numbers as for the first half: more than 100 pairs, and all seven routes present in
  // this half by itself. A route that only the first half still has fails here.
  CompareFeatures(corpusconv::TSampleSet::OutsideSecondHalf, 100, 7);
}

// The rows above are shared by all the sets. A row whose file or key pattern is wide, written for
// a drawing of another set, can therefore take a difference of a library drawing too, so narrow
// patterns are the better choice for new rows.
TEST(GdalCompareCorpus, PartLibraryFirstHalfShowsGDALOnlyAcceptedDifferences)
{
  // Four is what the DXF branch gives for drawings marked Outside that share one Back value; a DWG
  // drawing written in its forms would bring routes of its own and raise the count. At four pairs
  // a drawing, 25 drawings give exactly 100 and fail the strict bound, while 26 give 104 and pass.
  CompareFeatures(corpusconv::TSampleSet::LibraryFirstHalf, 100, 4);
}

// Stands by itself like the first half: it builds its own list of pairs and its own temporary
// folder, so the two can be run in either order or alone.
TEST(GdalCompareCorpus, PartLibrarySecondHalfShowsGDALOnlyAcceptedDifferences)
{
  // The same numbers as for the first half of the library; when a route is added for DXF drawings
  // marked Outside, the 4 here and above and the 7 of the two outside tests all change together.
  CompareFeatures(corpusconv::TSampleSet::LibrarySecondHalf, 100, 4);
}

}  // namespace gdalcorpus
