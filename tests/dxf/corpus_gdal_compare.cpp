// What a conversion keeps of every sample drawing as an independent reader sees it: GDAL's DXF driver (Debian's
// python3-gdal, tests/tools/gdal_compare.py) reads each DXF sample and the DXF we write of it as features (the
// entities of model and paper space, inserted blocks put in place, curves as line strings) and compares them: their
// number, geometry type, coordinates (rounded), text, layer, line type and style string (OGR_STYLE). Three routes,
// each against the sample:
//   "DXF>AC1027"   the sample written as R2013 DXF;
//   "DXF>AC1009"   the sample written as R12 DXF;
//   "DXF>DWG>DXF"  the sample written as DWG, that DWG written as R2000 DXF.
// Every difference must be one of the accepted rows below; any other fails the test. The conversions are those the
// corpus comparisons share (CorpusCompare.h); each worker's pairs go through one python process.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "CorpusCompare.h"
#include "support/TestSupport.h"

namespace gdalcorpus {

using corpusconv::TAcceptedDifference;

// BY DESIGN: what GDAL sees differently by design: what the target version cannot hold, what the drawing model does
// not hold (the row says which), what the writers give anew. The first row that matches a difference takes it, in
// the order BY DESIGN, OPEN. The conditions are gdal_compare.py's WHEN: "any", or conditions separated by ";":
// "ours:PATTERN", "ref:PATTERN", "file:PATTERNS", "key:PATTERNS", "text:PATTERN", "recoded", "prefix", "r12name",
// "colour", "noweight", "generated".
const std::vector<TAcceptedDifference> kGdalByDesign = {
    {"*", "*", "Text", "recoded", "GDAL decodes every file's texts by its code page ($DWGCODEPAGE; ANSI_1252 as ISO 8859-1, so that code page's characters 0x80-0x9F such as the bullet come back as control characters), the UTF-8 of R2007 and later files too, and leaves \\U+ escapes as they are: the texts hold the same characters, in the form the version written holds them (UTF-8 from R2007 on, escaped outside the code page before)"},
    {"*", "*", "(added)", "generated", "what the writer generates (the graphics of multileaders, proxies and surfaces, the wireframes of ACIS bodies, the further lines of an MTEXT written as TEXT, the parts of what R12 holds no record for) is numbered after every handle the file held"},
    {"*", "AcDbMLeader", "(missing)", "any", "the model holds no multileaders: a multileader is written as the entities of its graphics, under new handles"},
    {"*", "AcDbHelix", "(missing)|points|coordinates", "any", "a helix is written as the spline through the points its axis, radius, turns and height give (R12: as the polyline of those points), which GDAL draws with points of its own"},
    {"DXF>DWG>DXF", "*", "(added)", "ours:POINT ?('0.000000', '0.000000', '0.000000')?", "the DWG writer writes an invisible point, under the entity's handle, in place of what neither a record nor simple entities express (a proxy without graphics, an ACIS body without wireframe)"},
    {"DXF>DWG>DXF|DXF>AC1009", "*", "(added)", "file:acad_table*.dxf,example_20*.dxf,TS1.dxf;key:4F2*,236*,C[0-9A-F]*", "R2000 and R12 hold no table entity: a table is written as an insert of its block, which GDAL draws where it reads no ACAD_TABLE"},
    {"DXF>DWG>DXF|DXF>AC1009", "*", "style", "colour", "an R2000 DWG and R12 hold no true colours: the writers write the index colour the file gives beside one (the nearest where it gives none), with a warning"},
    {"DXF>DWG>DXF", "AcDbMText", "style", "file:text_negative_extrusion.dxf;ours:*a:180*", "a DWG holds an MTEXT's X axis as a direction: the text of extrusion (0,0,-1) is written with the direction (11) its rotation gives, which GDAL takes as an angle of 180 degrees, where it draws the sample's rotation 0 in the mirrored system"},
    {"DXF>DWG>DXF", "AcDbSpline", "coordinates", "file:example_*.dxf;key:894", "a DWG spline holds either its fit data or its control points: one defined by fit points is written by them, and drawn through the control points the reader works out of them"},
    {"*", "AcDbCircle", "coordinates", "file:circle_radius_le_0.dxf", "a negative radius, which no circle has, is read and written as 0"},
    {"*", "AcDbLine", "style", "file:valid_lineweights*;ref:*w:0.1g*;ours:*w:0.09g*", "a weight outside the standard list (0.10 mm) is written as the standard weight below it (0.09 mm)"},
    {"DXF>AC1009", "AcDbMText", "Text", "prefix", "R12 holds no MTEXT: a multi-line text is written as a TEXT per line that holds text as the text is laid out, the first under the MTEXT's handle (one empty TEXT for a text without any, such as a column break alone)"},
    {"DXF>AC1009", "AcDbMText", "coordinates|style", "any", "R12 holds no MTEXT: a multi-line text is written as left-aligned TEXT at its first line's baseline, where GDAL places an MTEXT by its attachment point (p:7 and so on)"},
    {"DXF>AC1009", "*", "Layer|Linetype", "r12name", "R12 names hold no spaces and fewer characters than later versions: the writer writes the others of a name as _"},
    {"DXF>AC1009", "AcDbHatch", "geometry|Text|style", "any", "R12 holds no hatch: a hatch is written as an insert of a block of its drawn form (boundary and pattern lines, SOLIDs for a fill), which GDAL reads as line strings and the SOLIDs' polygons, without the pattern's name and fill"},
    {"DXF>AC1009", "AcDbHatch", "coordinates", "file:hatches_1.dxf", "R12 holds no hatch: a solid fill is written as the SOLIDs that cover it; GDAL reads a rectangle's SOLID as the polygon of its corners in the SOLID's order (first, second, fourth, third), where it reads the hatch's boundary in the boundary's order and from its first vertex: the same ring, from another corner"},
    {"*", "AcDbLine", "style", "file:gh109_1.dxf;ref:*p:?2000g 200g 20g 200g?*;ours:PEN(c:#ff0000)", "the writer names every entity's line type, BYLAYER too (6 BYLAYER, the default the sample's lines leave out): GDAL takes the dash pattern of a line that names BYLAYER from no LTYPE (it draws it solid) and resolves the layer's line type (DOTE) only where group 6 is absent"},
    {"DXF>AC1009", "AcDbMline", "(missing)", "any", "R12 holds no MLINE: a multiline is written in its place as the lines (and fill) it is drawn with, each under a handle of its own (numbered after the file's, as what the writer generates), so GDAL finds no feature under the multiline's handle"},
    {"DXF>AC1009", "POINT|MULTILINESTRING", "(added)", "file:example_*.dxf;key:4F1*", "R12 holds no TOLERANCE: a tolerance is written as an insert of a block of its frame lines and texts, which GDAL draws where it reads no TOLERANCE of the sample"},
    {"DXF>AC1009", "AcDbBlockReference", "geometry|points", "file:images.dxf,transform_hatch_pattern.dxf,wipeout_door.dxf", "R12 holds no hatch, image or wipeout: a block of them holds their R12 forms (lines, frames), so GDAL makes other geometry of its insert"},
    {"DXF>AC1009", "AcDbSpline|AcDbEllipse", "points|coordinates", "any", "R12 holds no spline or ellipse: it is written as the polyline of its points"},
    {"DXF>AC1009", "LINESTRING", "(added)", "file:images.dxf,Leader.dxf,viewports.dxf,example_20*.dxf", "R12 holds no image or wipeout: one is written as the polyline of its frame, which GDAL draws where it reads no IMAGE or WIPEOUT"},
    {"*", "AcDbEllipse", "points", "ref:91;ours:92", "doubles are written with 15 significant digits: a full ellipse's end parameter 2 pi is written 6.28318530717959, a little above it, for which GDAL draws one more point"},
    {"*", "LINESTRING|AcDbLine", "(added)", "file:entities.dxf;key:LINESTRING#*", "the 3DLINE of R10 and older files is held and written as the LINE it is: GDAL reads no 3DLINE"},
    {"DXF>AC1009", "LINESTRING", "(added)", "file:example_r1*.dxf,wipeout_door.dxf", "R12 holds no wipeout: one is written as the polyline of its frame, which GDAL draws where it reads no WIPEOUT"},
    {"DXF>AC1009", "*", "style", "noweight", "R12 holds no line weights: the writer warns the weights it leaves out"},
    {"DXF>AC1009", "AcDbLeader", "points|coordinates", "any", "R12 holds no LEADER: a leader is written as the polyline of its vertices (a spline path as its straight segments), where GDAL draws a LEADER's own curve"},
    {"DXF>AC1009", "AcDbLeader", "(missing)", "key:*#1", "R12 holds no LEADER: its arrowhead is written after the polyline of its path as the insert of the arrow block that draws it, under a handle of its own (numbered after the file's), which GDAL reads as a feature of that handle where it draws a LEADER's arrowhead as the leader's second feature"},
    {"DXF>AC1009", "POINT", "(added)", "file:example_r13.dxf;key:640#*", "R12 holds no MTEXT: the two-line text of the multileader 640 (xx, xx) is written in the multileader's block as a TEXT per line, where GDAL reads the sample's MTEXT as one label"},
    {"DXF>DWG>DXF", "AcDbRotatedDimension|AcDbAlignedDimension", "Text|style", "file:dimension_in_block.dxf,dimension_in_nested_blocks.dxf", "GDAL looks a dimension's block up among the blocks it has read before the dimension: the samples' dimension blocks come after the blocks that hold the dimensions, so GDAL draws those dimensions itself (10.00, by DIMDEC 2); through DWG the drawing holds each dimension block ahead of the blocks that use it (the order of BLOCKS has no meaning in a DXF), and GDAL draws the dimension's block, whose text says 10"},
    {"DXF>DWG>DXF", "AcDbBlockReference", "points", "file:dimension_in_*.dxf", "the inserts of the blocks that hold the dimensions above: through DWG GDAL draws the dimensions' blocks, in the samples its own form of the dimensions"},
    {"DXF>AC1009", "AcDbRotatedDimension|AcDbAlignedDimension", "Text", "file:dimension_in_block.dxf,dimension_in_nested_blocks.dxf", "R12 holds no DIMDEC: GDAL draws these dimensions itself, as in the samples (their blocks come after the blocks that hold them, and GDAL looks a dimension's block up among the blocks read before it), with its own 4 decimal places (10.0000) where the samples' DIMDEC 2 gives 10.00"},
    {"*", "AcDbBlockReference|GEOMETRYCOLLECTION", "points", "file:example_r1*.dxf;key:399", "doubles are written with 15 significant digits: the half-circle arc of the block the insert 399 draws sweeps 180 degrees to within 1e-13, and the rounding puts the sweep on the other side of a whole number of GDAL's 4-degree steps, so GDAL draws one point more or fewer"},
    {"DXF>DWG>DXF", "AcDbHatch", "geometry", "file:hatches_2.dxf;key:233", "an R2000 hatch's spline edge holds no fit data, so no fit-point count (97) follows its control points as it does from R2010 (a 97 there would end the path for R2007 and older readers); GDAL reads a spline edge only with that 97, and draws the hatch 233, whose path has a spline edge, as line strings"},
};

// OPEN: faults, each to fix (the row names it, with the part of the writer it lies in), and differences not yet
// explained (each to become a fault or a row by design); remove a row with its fix.
const std::vector<TAcceptedDifference> kGdalOpen = {
};

TEST(GdalCompareCorpus, WhatGDALReadsOfEverySampleSurvivesEveryRoute)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  qtest::TempDir dir;
  const corpusconv::TSampleConversions& conversions = corpusconv::SampleConversions(samples);
  std::vector<std::array<std::string, 3>> pairs;  // route, reference, converted
  for (const corpusconv::TSample& sample : conversions.Samples) {
    if (sample.FromDWG) continue;
    for (const auto& [route, form] : {std::pair<const char*, const char*>{"DXF>AC1027", "AC1027"},
                                      {"DXF>AC1009", "AC1009"},
                                      {"DXF>DWG>DXF", "dwg_AC1015"}}) {
      const auto it = sample.Written.find(form);
      if (it != sample.Written.end()) pairs.push_back({route, sample.Source.string(), it->second.string()});
    }
  }
  ASSERT_GT(pairs.size(), 300u);
  const corpusconv::TFindings findings = corpusconv::ComparePairs(
      std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/gdal_compare.py", pairs,
      {{"by design", &kGdalByDesign}, {"open", &kGdalOpen}}, dir.Path(), "features", conversions.NotConverted);
  EXPECT_EQ(findings.Routes.size(), 3u);
}

}  // namespace gdalcorpus
