// What a conversion keeps of every sample drawing, property by property (tests/tools/property_compare.py, Debian's
// python3-ezdxf reading both files): entities matched by handle with every attribute ezdxf parses, their extended
// data and extension dictionaries, blocks, table entries, header variables and the objects of the dictionaries. The
// file written is read by ezdxf's strict reader and audited (nothing repaired), the reference by its recover. Routes,
// by set of samples (each set a test of its own, CorpusCompare.h):
//   the samples (dwg-dxf/, ezdxf-examples/):
//     "DXF>DXF"         each DXF sample written as DXF of its own version (the newest we write for a newer one),
//                       against the sample;
//     "DXF>AC1009"      each DXF sample of a version other than R12 written as R12 DXF, against the sample: what R12
//                       cannot hold is accepted by rows of its own;
//     "DWG>DXF"         each DWG sample with a DXF beside it that its authoring program wrote of the same drawing (the
//                       companion), written as DXF of the companion's version, against the companion;
//     "DXF>DWG>AC1015"  each DXF sample written as DWG, that DWG written as R2000 DXF, against the sample written as
//                       R2000 DXF directly: what the DWG writer and reader lose;
//   the drawings of other writers (outside/, and its part library), which have no companions:
//     "DXF>AC1027", "DXF>AC1015", "DXF>AC1009"  each DXF drawing written as R2013, R2000 and R12 DXF, against it;
//     "DXF>DWG>AC1027"  each written as DWG, that DWG as R2013 DXF, against the drawing written as R2013 DXF directly;
//     "DWG>AC1027"      each DWG drawing written as R2013 DXF: only read and audited (its entities per type are judged
//                       against libredwg-web's reading of the source, corpus_conversion_outputs.cpp);
//     "DWG>AC1015"      each DWG drawing written as R2000 DXF, against its R2013 DXF: what R2000 cannot hold;
//     "DWG>DWG>AC1027"  each written as DWG, that DWG as R2013 DXF, against its R2013 DXF: what the DWG writer and
//                       reader lose.
// A source python3-ezdxf cannot read, or misreads, is listed (CorpusCompare.h) and its files written are only read and
// audited. Every difference must be one of the accepted rows below; any other fails the test. Each worker's pairs go
// through one python process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CorpusCompare.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"

namespace {

// A difference the comparison accepts: on the routes, kinds and attributes the patterns match (fnmatch), when the
// conditions hold (property_compare.py's WHEN: "any", or conditions separated by ";": "absent", "new", "case",
// "anonymous", "r12name", "below:AC10xx", "from:AC10xx", "ours:PATTERN", "ref:PATTERN", "like:PATTERN", "key:PATTERNS",
// "file:PATTERNS", "decoded"), and why.
using corpusconv::TAcceptedDifference;

// BY DESIGN: what the conversion does not keep by design: what the target version cannot hold, what the drawing
// model does not hold (the row says which), what every writer gives anew (handles of generated entities, anonymous
// block numbers, name case). The first row that matches a difference takes it, in the order BY DESIGN, PENDING, OPEN.
const std::vector<TAcceptedDifference> kByDesign = {
    {"*", "*", "owner", "case", "names are written in the case the writer gives them (*MODEL_SPACE, BYBLOCK, STANDARD)"},
    {"*", "*", "*name", "case", "names are written in the case the writer gives them"},
    {"*", "*", "linetype", "case", "names are written in the case the writer gives them"},
    {"*", "*", "style", "case", "names are written in the case the writer gives them"},
    {"*", "*", "dimstyle", "case", "names are written in the case the writer gives them"},
    {"*", "*", "font", "case", "names are written in the case the writer gives them"},
    {"*", "*", "*_handle", "case", "names are written in the case the writer gives them"},
    {"*", "BLOCK", "*", "case", "names are written in the case the writer gives them"},
    {"*", "HEADER", "*", "case", "names are written in the case the writer gives them"},
    {"*", "*", "*", "anonymous", "anonymous blocks (*D, *U, *X, *T) are numbered anew by the writer"},
    {"*", "*", "*", "like:*PAPER_SPACE*", "paper-space layout blocks are named anew by the writer in the order of the layouts"},
    {"*", "HEADER", "$HANDSEED", "any", "the next free handle: the writer counts its own objects"},
    {"*", "HEADER", "$*GUID", "any", "every file written gets an identity of its own"},
    {"*", "HEADER", "$ACADVER", "any", "the version written"},
    {"*", "HEADER", "$ACADMAINTVER", "any", "the version written"},
    {"*", "HEADER", "$*", "absent", "the model holds a fixed set of header variables; the others are not kept"},
    {"*", "HEADER", "$*", "new", "the writer writes every header variable of its version"},
    {"*", "*", "transparency", "absent", "the model holds no entity transparency"},
    {"*", "*", "material_handle", "any", "the model holds no materials"},
    {"*", "*", "plotstyle_handle", "any", "the model holds no plot styles: the writer writes the Normal placeholder"},
    {"*", "*", "visual_style_handle", "absent", "the model holds no visual styles"},
    {"*", "*", "visualstyle_handle", "absent", "the model holds no visual styles"},
    {"*", "*", "unknown1", "absent", "a value ezdxf does not name, that the model does not hold"},
    {"*", "VIEWPORT", "ambient_light_color_*", "absent", "the model holds no display settings of R2007 and later viewports"},
    {"*", "VIEWPORT", "default_lighting_*", "any", "the model holds no display settings of R2007 and later viewports"},
    {"*", "VIEWPORT", "view_brightness", "absent", "the model holds no display settings of R2007 and later viewports"},
    {"*", "VIEWPORT", "view_contrast", "absent", "the model holds no display settings of R2007 and later viewports"},
    {"*", "VIEWPORT", "sun_handle", "absent", "the model holds no display settings of R2007 and later viewports"},
    {"*", "VIEWPORT", "shade_plot_mode", "absent", "the model holds no display settings of R2007 and later viewports"},
    {"*", "VIEWPORT", "grid_frequency", "absent", "the model holds no display settings of R2007 and later viewports"},
    {"*", "VIEWPORT", "render_mode", "any", "the model holds no render modes of viewports"},
    {"*", "VIEWPORT", "snap_spacing*|grid_spacing*|circle_zoom|ucs_per_viewport|ucs_origin|ucs_x_axis|ucs_y_axis|ucs_ortho_type|ucs_icon", "any", "the model holds no drawing aids of a viewport (snap and grid spacing, circle zoom, UCS per viewport, its UCS and UCS icon): the DXF writer writes none"},
    {"*", "VIEWPORT", "xdata:ACAD", "ref:0;ours:1", "the model holds no drawing aids of a viewport: before R2000 they end its MVIEW data, which the writer completes with those of a plain view (fast zoom on, UCS icon on at the origin, snap and grid spacing 1)"},
    {"*", "VIEWPORT", "xdata:ACAD", "ref:1;ours:3", "the model holds no drawing aids of a viewport: before R2000 they end its MVIEW data, which the writer completes with those of a plain view (fast zoom on, UCS icon on at the origin, snap and grid spacing 1)"},
    {"*", "VIEWPORT", "xdata:ACAD", "ref:10.0;ours:1.0", "the model holds no drawing aids of a viewport: before R2000 they end its MVIEW data, which the writer completes with those of a plain view (fast zoom on, UCS icon on at the origin, snap and grid spacing 1)"},
    {"DWG>DXF|DXF>DWG>*", "VIEWPORT", "status|id", "any", "a DWG file holds no viewport status or ID (68, 69): the reader numbers the viewports of a layout in its order and marks them on (1), where the authoring program's DXF gives 0 to those of a layout never opened and orders the status of the others as it stacks them"},
    {"DXF>DWG>*", "VIEWPORT", "(missing)|(added)", "any", "the overall viewport the DXF writer adds to a paper layout whose block holds none is added by the DWG writer too, under a handle of its own"},
    {"DWG>DXF", "VIEWPORT", "(added)", "file:example_r1[34]*", "an R13 or R14 DXF holds one paper space: its authoring program leaves out the viewport of the drawing's other layout, which its DWG holds (written in the block $PAPER_SPACE1)"},
    {"DWG>DXF", "VIEWPORT", "(added)", "any", "the DXF writer writes an overall viewport (ID 1) for a paper layout whose block holds none, where the authoring program writes none for a layout never opened"},
    {"*", "VPORT", "*", "any", "the model holds no viewport table: the writer writes one *ACTIVE entry that frames the drawing"},
    {"*", "VIEW", "(missing)", "any", "the model holds no named views: the writer writes the VIEW table empty"},
    {"*", "DICTIONARY", "(added)", "any", "the writer writes the dictionaries its version requires"},
    {"*", "*", "(added)", "ours:WIPEOUTVARIABLES", "the writer writes the objects its version requires"},
    {"*", "*", "(added)", "ours:TABLESTYLE", "the writer writes the objects its version requires"},
    {"*", "SCALE", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "VISUALSTYLE", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "DICTIONARYVAR", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "DICTIONARY", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "MLEADERSTYLE", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "ACDBDETAILVIEWSTYLE", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "ACDBSECTIONVIEWSTYLE", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "ACAD_PROXY_OBJECT", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "CELLSTYLEMAP", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "RAPIDRTRENDERSETTINGS", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "MENTALRAYRENDERSETTINGS", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "FIELD", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "FIELDLIST", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "GEODATA", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "DATATABLE", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "CSACDOCUMENTOPTIONS", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "LAYOUTPRINTCONFIG", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "ACDBASSOC*", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "ACDBPERSSUBENTMANAGER", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "DIMASSOC", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "SECTION_MANAGER", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "MATERIAL", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "PDFDEFINITION", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "ACDB_LEADEROBJECTCONTEXTDATA_CLASS", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "SORTENTSTABLE", "(missing)", "any", "the model holds no such object and the writers write a fixed set of objects"},
    {"*", "APPID", "(missing)", "any", "the model holds no table of registered applications (the DWG reader drops its entries): the writers register ACAD and the applications whose extended data the model holds"},
    {"*", "APPID", "(added)", "key:APPID:ACDBATTR", "below R2007 the DXF writer registers AcDbAttr, the application of the attribute lock flag it writes"},
    {"*", "APPID", "(added)", "key:APPID:CORVANE", "the writers register the library's own application"},
    {"*", "ATTDEF", "xdata:ACDBATTR", "new;ours:((1070, 0), (1070, 0))", "below R2007 the DXF writer writes every attribute's lock flag as AcDbAttr data: not locked (0) where the file gave none"},
    {"*", "ATTRIB", "xdata:ACDBATTR", "new;ours:((1070, 0), (1070, 0))", "below R2007 the DXF writer writes every attribute's lock flag as AcDbAttr data: not locked (0) where the file gave none"},
    {"*", "*", "xdata:*", "case", "names are written in the case the writer gives them"},
    {"*", "TOLERANCE", "xdata:ACAD", "new", "the model holds a tolerance's frame colour, text style, overall scale and text height as its own: the writers write them as dimension overrides (DSTYLE) where the file gave none"},
    {"*", "MATERIAL", "xdata:*", "absent", "the model holds no materials: the writer writes its own GLOBAL, BYLAYER and BYBLOCK without the file's data"},
    {"*", "MLEADERSTYLE", "xdata:*", "absent", "the model holds no multileader styles: the writer writes its own STANDARD without the file's data"},
    {"*", "DICTIONARY", "xdata:ACAD", "absent", "the standard dictionaries of R13 and R14 files carry TREAT_AS_HARD data: the writer writes those of the kinds the model holds anew, without it, and leaves out those of objects the model does not hold (the colour books of ACAD_COLOR, plot settings, the scale list), for which python3-ezdxf makes empty ones when it reads the output"},
    {"DWG>DXF", "DICTIONARY", "xdata:ACAD", "new;file:example_r13.dxf;key:/ACAD_TABLESTYLE", "the R13 DWG holds its table-style dictionary (29A, with the style STANDARD) with TREAT_AS_HARD data, which the writer keeps; the companion's program leaves the table styles out of its R13 DXF and writes an empty dictionary of its own (33E7, above the DWG's next handle, 1FAF) without the data"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_VISUALSTYLE/*", "the model holds no visual styles, nor the XRECORDs of their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_MATERIAL/*", "the model holds no materials, nor the XRECORDs of their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_MLEADERSTYLE/*", "the model holds no multileader styles, nor the XRECORDs of their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_DETAILVIEWSTYLE/*", "the model holds no detail view styles, nor the XRECORDs of their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_SECTIONVIEWSTYLE/*", "the model holds no section view styles, nor the XRECORDs of their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_TABLESTYLE/*", "the model holds no table styles, nor the XRECORDs of their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_LAYOUT/*/ACPUBLISH_PLOTSETTINGSOVERRIDE/*", "the model holds no plot settings, nor the XRECORDs of their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:*/{xdict}/ACAD_FILTER/SPATIAL/*", "the model holds no block clipping (xclip), nor the XRECORDs of the spatial filters' extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:VIEW:*", "the model holds no named views, nor the XRECORDs of their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:*/{xdict}/ADSK_XREC_PHOTOMETRICLIGHTINFO", "lights are written as their graphics, without their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:[0-9A-F]*/{xdict}/ACAD_XREC_ROUNDTRIP;file:example_*", "multileaders and ACIS bodies are written as their graphics, without their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:[0-9A-F]*/{xdict}/ACAD_XREC_ROUNDTRIP;file:Underlay*", "PDF underlays are written as their graphics, without their extension dictionaries"},
    {"DWG>DXF", "XRECORD", "*", "key:*/{xdict}/ADSK_XREC_LAYOUTTHUMBNAIL", "the authoring program draws a layout's thumbnail anew each time it saves: its DWG and its DXF of one drawing hold different images, or only one holds one"},
    {"DWG>DXF", "XRECORD", "*", "key:/ACDSDECOMPOSEDATA/*", "the authoring program names these records by a number it gives anew each time it saves: its DWG and its DXF of one drawing name them differently"},
    {"DWG>DXF", "XRECORD", "values*", "key:/ACAD_CIP_PREVIOUS_PRODUCT_INFO", "the product that saved the drawing: the authoring program's DWG and DXF of one drawing name different products (ACDMAC, ACD)"},
    {"DWG>DXF", "XRECORD", "values", "key:/DWGPROPS", "the drawing properties name when and by whom the drawing was last saved and its editing time: the authoring program saved its DWG and its DXF of one drawing apart"},
    {"DXF>DWG>*|DWG>DWG>*", "XRECORD", "(added)", "key:/DWGPROPS", "the DWG writer writes a drawing properties record (DWGPROPS) where the drawing has none"},
    {"*", "XRECORD", "values", "ours:0;key:/ACDBHEADERROUNDTRIPXREC/*", "a handle in an XRECORD names what the file written holds or nothing (0): the header round-trip records of R13 and R14 files name the drawing's ACAD_COLOR dictionary, which the model does not hold, and ACAD_LAYOUT and ACAD_PLOTSETTINGS, which the writer does not write before R2000"},
    {"*", "XRECORD", "values", "ours:0;key:*/{xdict}/ASDK_XREC_ANNO*SCALE_INFO", "a handle in an XRECORD names what the file written holds or nothing (0): the model holds no annotation scales (SCALE), which these records name"},
    {"*", "XRECORD", "values", "ours:0;key:*/{xdict}/ACAD_XREC_ROUNDTRIP", "a handle in an XRECORD names what the file written holds or nothing (0): the round-trip records name a table's content, geometry and data table and a visual style, which the model does not hold"},
    {"*", "XRECORD", "values", "ours:0;key:/ACDB_RECOMPOSE_DATA", "a handle in an XRECORD names what the file written holds or nothing (0): the recompose data names section and detail view styles and associative actions, which the model does not hold, and section objects and meshes, which are written as their graphics under handles of their own"},
    {"DWG>DXF", "XRECORD", "(added)|values(count)", "key:*/ACAD_XREC_ROUNDTRIP", "the records that keep data of newer versions in an older file (ACAD_XREC_ROUNDTRIP, in the dictionary its DWG names): the authoring program writes them anew each time it saves, so its DXF of the drawing lacks some its DWG holds, or holds others"},
    {"DWG>DXF", "XRECORD", "(added)", "key:BLOCK:*/{xdict}/ACAD_LAYOUTSELFREF", "R13 and R14 DWG files keep each layout block's link to its layout (ACAD_LAYOUTSELFREF); the authoring program does not write it to their R13 and R14 DXF companions"},
    {"DWG>DXF", "XRECORD", "(added)", "key:/ACDBHEADERROUNDTRIPXREC/*", "the header variables of newer versions kept in an older file (ACDBHEADERROUNDTRIPXREC): the authoring program writes these records anew each time it saves, so its DWG and its DXF of one drawing hold different sets"},
    {"DWG>DXF", "XRECORD", "values", "key:/ACDBHEADERROUNDTRIPXREC/DIMSTYLEDATA;file:example_r14.dxf", "the R14 DWG keeps the decimal separator of its dimension style (278: 44) as a header variable record, its companion the text style (340) in one the authoring program wrote anew"},
    {"DWG>DXF", "XRECORD", "(missing)", "key:/ACDBHEADERROUNDTRIPXREC/*", "the R14 and R2000 companions hold header variable records (COLORDICT, MATERIALDICT, CEPSNID, DIMSTYLEDATA) that their DWG files do not hold: the authoring program wrote them anew when it saved the DXF"},
    {"DWG>DXF", "XRECORD", "(added)|(missing)|values(count)", "key:/ACDB_RECOMPOSE_DATA", "the authoring program writes this record anew, under a new handle, each time it saves, naming the objects of that save: its DWG and its DXF of one drawing name different objects, or only one holds the record"},
    {"DWG>DXF", "XRECORD", "values", "key:/ACDB_RECOMPOSE_DATA;like:[!(]*", "the authoring program writes this record anew, under a new handle, each time it saves, naming the objects of that save: its DWG and its DXF of one drawing name different objects"},
    {"DWG>DXF", "XRECORD", "(missing)", "key:/ACAD_CIP_PREVIOUS_PRODUCT_INFO", "the authoring program adds the record of the product that saved the drawing when it saves the DXF; these DWG files hold none"},
    {"DWG>DXF", "XRECORD", "(missing)", "key:/DWGPROPS;file:sample_2000.dxf", "the authoring program adds a drawing properties record when it saves the DXF; this DWG holds none"},
    {"DWG>DXF", "XRECORD", "(missing)", "key:LAYER:*/{xdict}/ADSK_XREC_LAYER_RECONCILED;file:sample_2000.dxf", "the authoring program marks each layer as reconciled when it saves the DXF; this DWG holds no such marks"},
    {"DWG>DXF", "LINE", "xdata:ACAD", "new;ours:((1000, RTLwPs), (1070, 158))", "R13 and R14 DWG files hold round-trip data (RTLwPs) that the authoring program leaves out of its DXF of the same drawing"},
    {"DWG>DXF", "LINE", "xdata:ACAD", "new;ours:((1000, RTLwPs), (1070, 128))", "R13 and R14 DWG files hold round-trip data (RTLwPs) that the authoring program leaves out of its DXF of the same drawing"},
    {"DWG>DXF", "ARC", "xdata:ACAD", "new;ours:((1000, RTLwPs), (1070, 158))", "R13 and R14 DWG files hold round-trip data (RTLwPs) that the authoring program leaves out of its DXF of the same drawing"},
    {"DWG>DXF", "MTEXT", "xdata:ACAD", "new;file:example_r14.dxf", "R14 DWG files hold round-trip data (MTEXTBEGIN) that the authoring program leaves out of its DXF of the same drawing"},
    {"DWG>DXF", "MTEXT", "xdata:ACAD", "new;file:Leader.dxf;key:731", "R14 DWG files hold round-trip data (MTEXTBEGIN) that the authoring program leaves out of its DXF of the same drawing"},
    {"DWG>DXF", "ACAD_PROXY_OBJECT", "(kind)", "ours:XRECORD;file:example_r1[34].dxf", "the R13 and R14 companions hold as proxy objects the XRECORDs that their DWG files hold as such"},
    {"*", "RAY", "(missing)", "any", "no reader keeps a ray"},
    {"*", "XLINE", "(missing)", "any", "no reader keeps a construction line"},
    {"*", "REGION", "(missing)", "any", "an ACIS body is written as the lines of its wireframe"},
    {"*", "3DSOLID", "(missing)", "any", "an ACIS body is written as the lines of its wireframe"},
    {"*", "*SURFACE", "(missing)", "any", "no model class: written as the entities of its proxy graphics"},
    {"*", "LIGHT", "(missing)", "any", "no model class: written as its graphics"},
    {"*", "MULTILEADER", "(missing)", "any", "no model class: written as the entities of its graphics"},
    {"*", "ARC_DIMENSION", "(missing)", "any", "no model class: written as its graphics"},
    {"*", "LARGE_RADIAL_DIMENSION", "(missing)", "any", "no model class: written as its graphics"},
    {"*", "SECTIONOBJECT", "(missing)", "any", "no model class: written as its graphics"},
    {"*", "HELIX", "(missing)", "any", "the DWG reader has no model class for it: written as its graphics"},
    {"*", "MESH", "(missing)", "any", "written as the faces of the mesh"},
    {"*", "PDFUNDERLAY", "(missing)", "any", "no model class: written as its graphics (empty: the PDF is not drawn)"},
    {"*", "ACAD_PROXY_ENTITY", "(missing)", "any", "written as the entities of its proxy graphics"},
    {"*", "*", "(added)", "key:*(numbered)*", "entities the writer generates (the graphics of proxies, multileaders and surfaces, the wireframes of ACIS bodies): new handles"},
    {"*", "*", "(added)", "block:_*", "the entities of the arrow blocks (_CLOSEDFILLED, ...) the writer writes for the dimension styles that name them: new handles"},
    {"DWG>DXF", "*", "(added)", "generated", "what the writer generates (the graphics of multileaders, proxies and arc dimensions, the wireframes of ACIS bodies) is numbered after every handle of the DWG; the companion's authoring program numbered the objects it made on saving the DXF (AcDsDecomposeData, data table records) from that same handle on"},
    {"DXF>DWG>*", "POINT", "(added)", "any", "the DWG writer writes an invisible point, under the entity's handle, in place of what neither a record nor simple entities express (a proxy without graphics, an ACIS body without wireframe); the DXF writer writes nothing for it"},
    {"DWG>DXF", "*", "*", "file:example_r13.dxf;block:*X1[57]", "the companion's authoring program made the hatch block *X15 (B40, 1,297 lines from B41) anew as *X17 with handles from 1FFB on, which our writer gives to the wireframes it generates"},
    {"DWG>DXF", "BLOCK", "(added)|(missing)", "file:example_r13.dxf;key:B40", "the companion's authoring program made the hatch block *X15 (B40) anew as *X17 (1FFB)"},
    {"DWG>DXF", "BLOCK", "(added)|(missing)", "file:example_r13.dxf;key:1FFB", "the companion's authoring program made the hatch block *X15 (B40) anew as *X17 (1FFB)"},
    {"DWG>DXF", "LINE", "(added)", "file:example_r13.dxf;key:1F[D-F]?", "the wireframes our writer generates, numbered from the DWG's next free handle (1FDE) on, just below the handles the companion gave its rebuilt hatch block *X17"},
    {"DWG>DXF", "*", "*", "file:example_r13.dxf;block:*X18", "R13 cannot hold the arc dimension 399: the companion writes it as an insert of a copy of its block (*X18), our writer as its graphics (polylines) under new handles"},
    {"DWG>DXF", "*", "*", "file:example_r14.dxf;block:*X15", "R14 cannot hold the arc dimension 399: the companion writes it as an insert of a copy of its block (*X15), our writer as its graphics (polylines) under new handles"},
    {"DWG>DXF", "INSERT", "(missing)", "file:example_r1[34].dxf;key:399", "R13 and R14 cannot hold the arc dimension 399: the companion writes it as an insert of a copy of its block, our writer as its graphics"},
    {"DWG>DXF", "BLOCK", "(missing)", "file:example_r13.dxf;key:250F", "R13 cannot hold the arc dimension 399: the companion's copy of its block (*X18)"},
    {"DWG>DXF", "BLOCK", "(missing)", "file:example_r14.dxf;key:E5E", "R14 cannot hold the arc dimension 399: the companion's copy of its block (*X15)"},
    {"DWG>DXF", "BLOCK", "(missing)", "file:example_r14.dxf;key:1F", "the companion names model space's block record *U (its true name *MODEL_SPACE in ACDBDYNAMICBLOCKTRUENAME2 data): python3-ezdxf reads it as a block of its own"},
    {"DWG>DXF", "BLOCK", "xdata:ACDBDYNAMICBLOCKTRUENAME2", "new;file:example_r14.dxf;key:[*]MODEL_SPACE", "the DWG holds this data on model space's block record (1F), where the writer keeps it; the companion writes that record as *U with the same data, which python3-ezdxf reads as a block of its own: the *MODEL_SPACE block it makes for the companion has none"},
    {"DWG>DXF", "*", "xdata:ACADSTRINGINFO", "absent;file:gh109_1.dxf", "the companion's program adds code-page data (ACADSTRINGINFO) to records with non-ASCII names and texts on saving DXF: the DWG holds neither the data nor its application (the companion's APPID for it, C34, lies above the DWG's next handle, C33)"},
    {"*", "ACAD_TABLE", "(kind)", "ours:INSERT", "a table is written to DWG as an insert of its block"},
    {"*", "HELIX", "(kind)", "ours:SPLINE", "a helix is written as the spline through the points its axis, radius, turns and height give"},
    {"*", "MTEXT", "bg_fill*", "absent", "the model holds no MTEXT background masks"},
    {"*", "MTEXT", "box_fill_scale", "absent", "the model holds no MTEXT background masks"},
    {"*", "MTEXT", "defined_height", "new;ours:0.0", "the writer writes the defined height of an MTEXT (46) from R2007 on, 0 (none) where the file gave none"},
    {"*", "MTEXT", "width", "new", "the writer writes the reference width (0: none) where the file gave none"},
    {"*", "MTEXT", "rotation", "any", "the direction is written as a rotation (50) where the file gave a direction vector (11)"},
    {"*", "TEXT", "align_point", "new;ours:(0.0, 0.0, 0.0)", "a DWG text holds an alignment point; (0,0,0) where the text is left-aligned and it is not used"},
    {"*", "ATTRIB", "align_point", "new;ours:(0.0, 0.0, 0.0)", "a DWG text holds an alignment point; (0,0,0) where the text is left-aligned and it is not used"},
    {"*", "ATTDEF", "align_point", "new;ours:(0.0, 0.0, 0.0)", "a DWG text holds an alignment point; (0,0,0) where the text is left-aligned and it is not used"},
    {"*", "IMAGE", "image_def_reactor_handle", "any", "the writer writes new reactor objects between images and their definitions"},
    {"*", "DIMENSION", "flip_arrow_*", "absent", "the model holds no flipped arrows of R2010 and later dimensions"},
    {"*", "ATTRIB", "lock_position", "any", "the model holds no locked attribute positions of R2010 and later"},
    {"*", "ATTDEF", "lock_position", "any", "the model holds no locked attribute positions of R2010 and later"},
    {"*", "LTYPE", "description", "any", "the model holds no line type description: the writer draws the pattern in text (none for CONTINUOUS)"},
    {"*", "HATCH", "pixel_size", "any", "the pixel size is the authoring program's display setting (group 47): the writer writes its own"},
    {"*", "BLOCK", "(added)", "key:_*", "the writer writes the arrow blocks (_CLOSEDFILLED, _ARCHTICK, ...) its dimension styles name"},
    {"*", "*", "flags", "ref:64", "flag 64 (the entry was referenced when the file was last edited) is the authoring program's, set on saving"},
    {"*", "*", "flags", "ref:65", "flag 64 (the entry was referenced when the file was last edited) is the authoring program's, set on saving"},
    {"*", "BLOCK", "block:flags", "bits:64", "flag 64 (the entry was referenced) is the authoring program's: a DWG file sets it on its block headers where that program's DXF leaves it out of the BLOCK record"},
    {"*", "BLOCK", "block:flags", "bits:2", "flag 2 (non-constant attribute definitions): the model works it out from the block's entities, and model and paper space are written with flags 0"},
    {"*", "BLOCK", "record:units", "any", "the model holds no insertion units of blocks"},
    {"*", "BLOCK", "block:description", "any", "the model holds no block descriptions"},
    {"*", "BLOCK", "block:xref_path", "key:*_SPACE*", "model and paper space refer to no drawing: their blocks are written without a path (a file may repeat the block's name there)"},
    {"DWG>DXF", "BLOCK", "block:xref_path", "ours:", "a block that is no external reference has no path in the DWG file; its authoring program's DXF repeats the block's name there"},
    {"*", "BLOCK", "block:paperspace", "key:*PAPER_SPACE:*;ref:1;ours:0", "only the active paper space's BLOCK record is in paper space: the block of another layout may keep the flag in a file from when it was active, which the model does not hold"},
    {"*", "BLOCK", "block:paperspace", "key:*PAPER_SPACE;ref:0;ours:1", "the active paper space's BLOCK and ENDBLK records are written in paper space, as its authoring program writes them; a file may leave the flag out"},
    {"*", "BLOCK", "(added)", "key:$PAPER_SPACE*", "before R2000 a file holds one paper space: the blocks of the drawing's other paper layouts are written as blocks named $PAPER_SPACE and the layout's number"},
    {"*", "DIMSTYLE", "*", "unset", "the file gives the style no such value: the reader takes the header's variables for the header's current style (and for a DWG style without a text style, the header's), the library's defaults for the others, where ezdxf assumes its own"},
    {"*", "DIMSTYLE", "dimadec|dimaltd|dimaltrnd|dimalttd|dimalttz|dimaltu|dimaltz|dimarcsym|dimatfit|dimaunit|dimazin|dimdle|dimdli|dimdsep|dimfit|dimfrac|dimfxl|dimfxlon|dimjogang|dimjust|dimlim|dimltex1|dimltex2|dimltype|dimlunit|dimrnd|dimsoxd|dimtdec|dimtfac|dimtfill|dimtfillclr|dimtm|dimtmove|dimtofl|dimtol|dimtolj|dimtp|dimtsz|dimtvp|dimtzin|dimunit|dimupt|dimzin", "any", "the model's dimension styles hold only the variables of its header record (sizes, offsets, colours, weights, arrows, texts around the measurement, alternate units, decimals): the DXF writer writes none of these, the DWG writer fixed values"},
    {"*", "DIMSTYLE", "(added)", "any", "the header names a current dimension style ($DIMSTYLE) the file's table lacks: the reader makes it from the header's variables"},
    {"*", "HEADER", "$LIMMIN|$LIMMAX|$PLIMMIN|$PLIMMAX", "any", "the model holds no drawing limits: the writers write the extents of model space and of the paper layout as limits"},
    {"DWG>DXF", "HEADER", "$DWGCODEPAGE", "from:AC1021;ref:ANSI_1252", "a DWG of R2007 and later holds its texts in Unicode: the code page it names is kept, where its authoring program's DXF says ANSI_1252"},
    {"*", "LAYER", "(added)", "any", "a layer entities name that the file's LAYER table lacks is made by the reader (as the authoring program does on loading) and written"},
    {"*", "STYLE", "font", "ref:;ours:simplex.shx", "a style whose file names no font file (its TrueType face in extended data) gets the default SHX font: the model gives every style a font file"},
    {"*", "GROUP", "(missing)", "any", "the model holds no groups: no reader keeps GROUP objects and the writers write ACAD_GROUP empty"},
    {"*", "SPATIAL_FILTER", "(missing)", "any", "the model holds no block clipping (xclip): no reader keeps SPATIAL_FILTER objects"},
    {"DWG>DXF", "TABLESTYLE", "(missing)", "file:sample_2000*", "the sample's DWG holds no table style (no TABLESTYLE class or object): its companion DXF, which a later program wrote, does"},
    {"*", "PLOTSETTINGS", "(missing)", "key:*{xdict}*", "the model keeps the page setups of ACAD_PLOTSETTINGS, not plot settings in the extension dictionary of a layout"},
    {"*", "ATTRIB", "version", "any", "the model holds no attribute record version (R2010 and later)"},
    {"*", "ATTDEF", "version", "any", "the model holds no attribute record version (R2010 and later)"},
    {"*", "VERTEX", "vtx*", "new;ours:0", "a face record's missing vertex index is written as 0 (none)"},
    {"DWG>DXF", "VERTEX", "handle", "file:example_r13.dxf", "the R13 sample's companion DXF numbers the vertices of its polylines anew, above the DWG's highest handle (1FAE): the DWG holds them under handles of their own (B09 ...), which the reader keeps"},
    {"DXF>DWG>*", "VERTEX", "handle", "file:*_Surface_AC1015.dxf", "the vertices of a polyline made of a surface's graphics hold no handle (the model gives vertices none of their own): each writer numbers them as it writes them"},
    {"*", "WIPEOUT", "(kind)", "below:AC1014;ours:POLYLINE", "before R14 a wipeout is written as the closed 3D polyline of its frame: WIPEOUT is no record of those versions (the R13 sample's is the custom class of an add-on, which the writer does not declare)"},
    {"*", "VERTEX", "(added)", "below:AC1014;file:example_r13.dxf", "the vertices of the closed 3D polyline an R13 wipeout is written as"},
    {"DWG>DXF", "BLOCK", "(added)", "below:AC1013;key:*_#*", "the reader of R12 and older DWG files gives paper space a layout block of its own (*[Layout1]), which an R12 DXF holds as an empty block under its R12 name (*_LAYOUT1_)"},
    {"DXF>DXF", "INSERT", "xdata:ACAD*", "file:Leader*;below:AC1013", "an R12 file holds no block records: the arrow-block override (DIMLDRBLK, 341) of a leader's dimension-style data names one, and goes with its 1070"},
    {"*", "CIRCLE", "radius", "ours:0.0;file:circle_radius_le_0*", "a negative radius, which no circle has, is read and written as 0"},
    {"*", "LINE", "(added)", "key:*MODEL_SPACE#LINE#1;file:entities.dxf", "the 3DLINE of R10 and older files is held and written as the LINE it is (no later version has the record; python3-ezdxf reads none)"},
    {"DXF>AC1009", "ATT*", "attribute_type", "below:AC1013;ref:1;ours:0", "R12 holds no attribute type (R2018's 71 after the lock flag; 1 is an attribute of one line, as every R12 attribute is): ezdxf reads the text generation flags the writer writes in group 71 (0) as the type"},
    {"DXF>AC1009", "DIMENSION", "line_spacing_style", "below:AC1013", "R12 holds no text line spacing of dimensions (72 and 41 came with R2000): left out, with the writer's warning"},
    {"DXF>DWG>*", "SPLINE", "extrusion", "any", "an R2000 DWG spline holds no normal (its points stand in world coordinates): the normal a file gave is left out, with the writer's warning"},
    {"*", "ATT*", "attribute_type", "below:AC1013;unset", "before R13 group 71 of an attribute is its text generation flags, which the writer writes: ezdxf reads the group as the multiline attribute type of R2018 files too"},
    {"*", "DIMENSION", "dimstyle", "unset", "a dimension that names no style takes the header's current one ($DIMSTYLE), where ezdxf assumes Standard"},
    {"DWG>DXF", "DIMENSION", "text", "ref:;below:AC1013", "the DWG files of R12 and older hold the text \" \" (no text: the dimension's block holds none), which their authoring program's DXF writes empty (the measurement)"},
    {"DWG>DXF", "DIMENSION", "text", "ref:;file:entities-[23]d*", "the same drawings saved as R2000 DWG: the DWG holds the text \" \" (its block holds no text), which the authoring program's DXF writes empty"},
    {"DWG>DXF", "ATT*", "align_point", "new;file:entities-[23]d*", "the alignment point of a left-aligned attribute is not used: the DWG stores one elevation for both points, which the written point keeps, where the authoring program's DXF leaves the point out"},
    {"*", "POLYLINE", "elevation", "file:example_r12*", "the elevation of a polyline is the Z of its dummy point (30): the X and Y some writers put there (a 3D polyline's first vertex) mean nothing and are written as 0"},
    {"*", "HEADER", "$HANDLING", "below:AC1013;ref:0;ours:1", "files of R12 and older are written with the handles of their entities ($HANDLING 1)"},
    {"*", "HEADER", "$INSBASE(count)", "below:AC1013;ref:2;ours:3", "the header of R12 and older files is written in its R12 form: the insertion base as a 3D point, where the files of R9 and older hold it in 2D"},
    {"*", "*", "*", "key:_*#*", "the writer writes its own arrow blocks (_CLOSEDFILLED, _ARCHTICK, ...)"},
    {"*", "HATCH", "seeds*", "any", "the model holds no seed points of a hatch: the writers write none"},
    {"*", "HATCH", "gradient", "absent", "the model holds a gradient only as the fill: the unused gradient a solid fill carries (450 0) is not kept"},
    {"*", "HATCH", "associative", "ref:1;ours:0", "a hatch is written associative only where the boundary objects it follows are written (the file names objects it does not hold)"},
    {"*", "LEADER", "block_color", "any", "the model holds no colour override of a leader's block annotation (77)"},
    {"*", "LEADER", "leader_offset_annotation_placement", "any", "the model holds no offset of the annotation from the leader's end (213)"},
    {"*", "LEADER", "has_hookline", "unset;ours:0", "a leader without a hook line is written with its hook-line flag 0 (75): its authoring program's DXF leaves the flag out for such a leader, which python3-ezdxf reads as 1 (a hook line), where our readers read none, as the leader's DWG record holds it"},
    {"DWG>DXF", "LEADER", "text_height|text_width", "unset;ours:0.0", "a DWG leader holds the size of its annotation whatever its annotation (0 for a leader without), which the writers write (40, 41): its authoring program's DXF leaves both out for a leader without annotation, which python3-ezdxf reads as 1"},
    {"DWG>DXF", "LEADER", "text_height", "from:AC1024", "R2010 and later DWG hold no text height and width of a leader's annotation: the reader keeps the defaults"},
    {"DWG>DXF", "LEADER", "text_width", "from:AC1024", "R2010 and later DWG hold no text height and width of a leader's annotation: the reader keeps the defaults"},
    {"*", "DIMENSION", "leader_length", "absent", "the model holds no leader length of radial and diameter dimensions (40)"},
    {"DWG>DXF", "SPLINE", "*", "key:894;file:*example_*", "a DWG spline defined by fit points holds its fit points, tangents and tolerance but not the control points its authoring program approximates them with (tolerance 1.0 here): the reader interpolates the fit points"},
    {"DXF>DWG>*", "SPLINE", "*", "key:894;file:*example_*", "a DWG spline holds either its fit data or its control points: one defined by fit points is written by them, and the control points its authoring program approximated them with (tolerance 1.0) are computed anew"},
    {"DXF>DWG>*", "SPLINE", "flags", "bits:1056", "an R2000 DWG holds no spline flags: the reader gives a spline the file holds by its fit points the flags of one made from fit points with chord-length knots (32, 1024), as AutoCAD's DXF of its own R2000 DWG files does, where the DXF gave other flags (8 alone)"},
    {"DXF>DWG>*", "SPLINE", "fit_points(count)|start_tangent|end_tangent", "file:*spline_closed*", "a DWG spline holds either its fit data or its control points, and the fit form holds no flags: a closed periodic spline that has both is written by its control points with its flags, and the save warns that its fit data was left out"},
    {"DWG>DXF", "DIMENSION", "xdata:ACAD*", "file:*example_r1[34]*", "the companion DXF of these R13 and R14 DWG files holds DIMAZIN (79) and DIMADEC (179) overrides, variables of R2000, that the DWG's own DSTYLE data does not hold; the DWG's data is written as read"},
    {"*", "LINE", "lineweight", "file:valid_lineweights*", "a weight outside the standard list (0.10 mm) is written as the standard weight below it (0.09 mm)"},
    {"DXF>DWG>*", "MTEXT", "text_direction", "unset", "a DWG holds an MTEXT's X axis as a direction: the rotation (50) about its extrusion is read back as the direction (11) it gives"},
    {"*", "SHAPE", "name", "ours:", "a DWG gives a shape by its number, a DXF by its name: without the shape file (none here) the one is not known from the other, and the writers warn"},
    {"DXF>DWG>*", "HATCH", "paths|paths(count)", "file:*_Leader_AC1015.dxf", "a filled area of proxy graphics (no boundary paths of its own): the DXF writer gives its outer boundary as line edges, the DWG writer as a closed polyline of the same points"},
    {"DXF>DWG>*", "HATCH", "paths|paths(count)", "file:*_example_r14_AC1015.dxf", "a filled area of proxy graphics (no boundary paths of its own): the DXF writer gives its outer boundary as line edges, the DWG writer as a closed polyline of the same points"},
    {"*", "HATCH", "pattern|pattern_angle|pattern_scale", "file:clockwise_arcs_hatch*", "the model holds a solid fill without a pattern: the unused pattern lines, angle and scale a solid hatch carries are not kept"},
    {"DWG>DXF", "LEADER", "text_width", "file:Leader.dxf;ref:0.8284174624829467", "the R14 sample's companion DXF holds the annotation width its program measured again on saving (0.8284), its DWG the width stored (0.8251)"},
    {"*", "ACAD_PROXY_OBJECT", "(kind)", "ours:MLEADERSTYLE", "the model holds no multileader styles (the readers count the proxy object left out): python3-ezdxf adds its Standard MLEADERSTYLE to a file that has none"},
    // The R12 route: what R12 cannot hold, each row narrowed to the route, its kinds and its attributes.
    {"DXF>AC1009", "VERTEX", "(added)", "below:AC1013", "R12 holds no light polylines, ellipses, splines, leaders, images or hatches: they are written as POLYLINEs, whose VERTEX records the reference does not hold"},
    {"DXF>AC1009", "LWPOLYLINE", "(kind)", "below:AC1013;ours:POLYLINE", "R12 holds no light polylines, ellipses, splines, helixes, leaders, images or hatches: each is written as a POLYLINE of its points (an image as its frame, a hatch as its boundary)"},
    {"DXF>AC1009", "ELLIPSE", "(kind)", "below:AC1013;ours:POLYLINE", "R12 holds no light polylines, ellipses, splines, helixes, leaders, images or hatches: each is written as a POLYLINE of its points (an image as its frame, a hatch as its boundary)"},
    {"DXF>AC1009", "SPLINE", "(kind)", "below:AC1013;ours:POLYLINE", "R12 holds no light polylines, ellipses, splines, helixes, leaders, images or hatches: each is written as a POLYLINE of its points (an image as its frame, a hatch as its boundary)"},
    {"DXF>AC1009", "HELIX", "(kind)", "below:AC1013;ours:POLYLINE", "R12 holds no light polylines, ellipses, splines, helixes, leaders, images or hatches: each is written as a POLYLINE of its points (an image as its frame, a hatch as its boundary)"},
    {"DXF>AC1009", "LEADER", "(kind)", "below:AC1013;ours:POLYLINE", "R12 holds no light polylines, ellipses, splines, helixes, leaders, images or hatches: each is written as a POLYLINE of its points (an image as its frame, a hatch as its boundary)"},
    {"DXF>AC1009", "IMAGE", "(kind)", "below:AC1013;ours:POLYLINE", "R12 holds no light polylines, ellipses, splines, helixes, leaders, images or hatches: each is written as a POLYLINE of its points (an image as its frame, a hatch as its boundary)"},
    {"DXF>AC1009", "HATCH", "(kind)", "below:AC1013;ours:INSERT", "R12 holds no hatch: a hatch is written as the INSERT of an anonymous block (*X1, ...) of what it draws (its pattern's LINEs clipped to the boundary, its solid fill's SOLIDs), under the hatch's handle"},
    {"DXF>AC1009", "HATCH", "(kind)", "below:AC1013;ours:POLYLINE", "R12 holds no hatch: a pattern of which the model draws no lines is written as its boundary, with the warning that the fill is lost"},
    {"DXF>AC1009", "TOLERANCE", "(kind)", "below:AC1013;ours:INSERT", "R12 holds no tolerance: one is written as the INSERT of an anonymous block of what it draws (its frames as LINEs, its symbols and values as TEXTs)"},
    {"DXF>AC1009", "STYLE", "(added)", "below:AC1013;key:STYLE:GDT*", "R12 holds no tolerance: the symbols of the TEXTs a tolerance is written as name a text style of the GDT font (gdt.shx), which the writer adds under a name no style of the drawing has"},
    {"DXF>AC1009", "MLINE", "(missing)", "below:AC1013", "R12 holds no multiline: one is written as the LINEs and SOLIDs it draws, under new handles"},
    {"DXF>AC1009", "*", "true_color", "below:AC1013", "R12 holds no true colours (they came with R2004): the index colour the file gives beside one is written (the nearest where it gives none), with a warning"},
    {"DXF>AC1009", "DIMSTYLE", "dimblk|$DIMBLK", "any", "R12 block names are written in capitals, as their authoring program writes them: an arrow a dimension style or the header names is named as its BLOCK is (_ARCHTICK for _ArchTick or ArchTick)"},
    {"DXF>AC1009", "HEADER", "dimblk|$DIMBLK", "any", "R12 block names are written in capitals, as their authoring program writes them: an arrow a dimension style or the header names is named as its BLOCK is (_ARCHTICK for _ArchTick or ArchTick)"},
    {"DXF>AC1009", "MTEXT", "(kind)", "below:AC1013;ours:TEXT", "R12 holds no MTEXT: a multi-line text is written as a TEXT per line"},
    {"DXF>AC1009", "HEADER", "$DWGCODEPAGE", "below:AC1013;from:AC1021;ref:ANSI_1252;ours:ANSI_936", "an R12 file holds its text in the code page $DWGCODEPAGE names, where an R2007 or later file holds it in UTF-8 whatever code page it names: a drawing of Chinese names that names ANSI_1252, which cannot hold them, is written in the code page that holds them all (GBK) and names it (ANSI_936)"},
    {"DXF>AC1009", "TEXT", "(added)", "generated", "R12 holds no MTEXT: the further lines of a multi-line text are TEXTs under new handles"},
    {"DXF>AC1009", "*", "lineweight", "below:AC1013", "R12 holds no line weights: ezdxf reads the default (BYLAYER); the writer warns the weights it leaves out"},
    {"DXF>AC1009", "*", "layer|style|linetype|dimstyle|name|owner|$CLAYER|$CELTYPE|$TEXTSTYLE|$DIMSTYLE|$DIMBLK*|$DIMLDRBLK", "r12name", "R12 names hold letters, digits, $, - and _ and at most 31 characters: the writer writes a name's other characters as _ and cuts it, with _2 ... where another name of its table took that, in the entry and in every reference (an entity's layer, line type, style, block and dimension style, its block's record, the header's)"},
    {"DXF>AC1009", "LAYER", "(missing)", "key:*:*[!A-Z0-9$_|-]*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: the entry is written under its name with _ for the others"},
    {"DXF>AC1009", "STYLE", "(missing)", "key:*:*[!A-Z0-9$_|-]*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: the entry is written under its name with _ for the others"},
    {"DXF>AC1009", "STYLE", "(added)", "key:*:*_*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: the entry is written under its name with _ for the others"},
    {"DXF>AC1009", "LTYPE", "(missing)", "key:*:*[!A-Z0-9$_|-]*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: the entry is written under its name with _ for the others"},
    {"DXF>AC1009", "LTYPE", "(added)", "key:*:*_*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: the entry is written under its name with _ for the others"},
    {"DXF>AC1009", "DIMSTYLE", "(missing)", "key:*:*[!A-Z0-9$_|-]*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: the entry is written under its name with _ for the others"},
    {"DXF>AC1009", "APPID", "(added)", "key:*:*_*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: the entry is written under its name with _ for the others"},
    {"DXF>AC1009", "BLOCK", "(missing)", "key:[!*]*[!A-Z0-9$_|-]*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: a block is written under its name with _ for the others"},
    {"DXF>AC1009", "BLOCK", "(added)", "key:[!*]*_*", "R12 names hold letters, digits, $, - and _ and at most 31 characters: a block is written under its name with _ for the others"},
    {"DXF>AC1009", "XRECORD", "(missing)", "below:AC1013", "R12 holds no objects of these kinds nor OLE frames (they came with R13): the writer writes none"},
    {"DXF>AC1009", "TABLESTYLE", "(missing)", "below:AC1013", "R12 holds no objects of these kinds nor OLE frames (they came with R13): the writer writes none"},
    {"DXF>AC1009", "LAYOUT", "(missing)", "below:AC1013", "R12 holds no objects of these kinds nor OLE frames (they came with R13): the writer writes none"},
    {"DXF>AC1009", "RASTERVARIABLES", "(missing)", "below:AC1013", "R12 holds no objects of these kinds nor OLE frames (they came with R13): the writer writes none"},
    {"DXF>AC1009", "IMAGEDEF", "(missing)", "below:AC1013", "R12 holds no objects of these kinds nor OLE frames (they came with R13): the writer writes none"},
    {"DXF>AC1009", "WIPEOUTVARIABLES", "(missing)", "below:AC1013", "R12 holds no objects of these kinds nor OLE frames (they came with R13): the writer writes none"},
    {"DXF>AC1009", "OLE2FRAME", "(missing)", "below:AC1013", "R12 holds no objects of these kinds nor OLE frames (they came with R13): the writer writes none"},
    {"DXF>AC1009", "LTYPE", "pattern|pattern(count)", "below:AC1013", "R12 line types hold dash lengths only (49): the element flags (74) and the shapes and texts of complex line types are not written"},
    {"DXF>AC1009", "DIMSTYLE", "dimlwd|dimlwe|dimldrblk|dimtxsty|dimdec|dimadec|dimatfit|dimazin|dimfrac|dimlunit|dimdsep|dimtmove|dimaunit|dimjust|dimsd1|dimsd2|dimtolj|dimtzin|dimaltz|dimalttz|dimupt|dimalttd|dimfit|dimunit", "below:AC1013", "R12 dimension styles hold none of the variables R13 added (the text style, decimal places, fit and unit settings)"},
    {"DXF>AC1009", "DIMSTYLE", "xdata:ACAD_DSTYLE_*", "below:AC1013", "R12 dimension styles hold no line types of dimension and extension lines (extended data of R2007 on)"},
    {"DXF>AC1009", "DIMENSION", "actual_measurement", "below:AC1013", "R12 dimensions hold no measurement (42)"},
    {"DXF>AC1009", "VIEWPORT", "*", "below:AC1013", "an R12 viewport holds its view (centre, height, target, direction, flags, frozen layers, clipping) in its ACAD extended data (MVIEW), which ezdxf does not read as the viewport's attributes"},
    {"DXF>AC1009", "BLOCK", "xdata:*", "below:AC1013", "R12 holds no block records: the extended data of a block record is not written"},
    {"DXF>AC1009", "LAYOUT", "xdata:*", "below:AC1013", "R12 holds no layouts and dictionaries of its own: their extended data is not written"},
    {"DXF>AC1009", "DICTIONARY", "xdata:*", "below:AC1013", "R12 holds no layouts and dictionaries of its own: their extended data is not written"},
    {"DXF>AC1009", "BLOCK", "(added)", "below:AC1013;key:[*]*#*", "R12 holds no block records: an anonymous block (*D, *T ...), matched by the handle of its record in the reference, is matched by its name's place in the file written"},
    {"DXF>AC1009", "TEXT", "(added)", "below:AC1013;file:mtext_columns_R20*.dxf", "R12 holds no MTEXT: the further lines of a multi-line text are TEXTs under new handles, numbered from the file's next free handle"},
    {"DXF>AC1009|DXF>AC1015", "ATTDEF", "xdata:ACDBATTR", "new;ours:((1070, 0), (1070, 1))", "below R2007 the DXF writer writes an attribute's lock flag as AcDbAttr data: locked (1) where the file gives the flag as group 280 (R2007 and later) or as AcDbAttr data python3-ezdxf does not read from it"},
    {"DXF>AC1009|DXF>AC1015", "ATTRIB", "xdata:ACDBATTR", "new;ours:((1070, 0), (1070, 1))", "below R2007 the DXF writer writes an attribute's lock flag as AcDbAttr data: locked (1) where the file gives the flag as group 280 (R2007 and later) or as AcDbAttr data python3-ezdxf does not read from it"},
    {"DXF>AC1009", "BLOCK", "(missing)|record:layout", "key:*PAPER_SPACE*", "R12 holds one paper space and no layouts: the block of another paper layout is written as a block of its own ($PAPER_SPACEn)"},
    // The drawings of other writers (outside/): what the targets cannot hold, what the judges read otherwise, and
    // what the readers take of values outside their fields (each with the reader's warning).
    {"DXF>AC1015|DWG>AC1015", "*", "true_color", "absent;below:AC1018", "R2000 holds no true colours (they came with R2004): the index colour is written, with the writer's warning"},
    {"DXF>DWG>*|DWG>DWG>*", "*", "true_color", "absent", "an R2000 DWG holds no true colours: the index colour is written, with the writer's warning"},
    {"DXF>AC1015|DWG>AC1015", "MTEXT", "defined_height", "absent;ref:0.0;below:AC1021", "R2000 holds no defined height of an MTEXT (46 came with R2007): the file's 0 (none) is not written"},
    {"DXF>AC1015|DWG>AC1015|DXF>DWG>*|DWG>DWG>*", "BLOCK", "record:scale", "ref:1;ours:0", "R2000 holds no uniform scaling of a block (281 came with R2007): it is left out, with the writer's warning"},
    {"DXF>AC1009", "BLOCK", "record:scale", "ref:1;ours:0", "R12 holds no block records, so no uniform scaling of a block (281): it is left out, with the writer's warning"},
    {"DXF>AC1015", "HATCH", "spline_edge_fit(count)", "below:AC1024;ours:0", "R2000 holds no fit data of a hatch's spline edges (it came with R2010): the edges keep their control points and knots, with the writer's warning"},
    {"DXF>DWG>*", "HATCH", "spline_edge_fit(count)", "ours:0", "an R2000 DWG holds no fit data of a hatch's spline edges: the edges keep their control points and knots, with the writer's warning"},
    {"DWG>AC1015|DWG>DWG>*", "VIEWPORT", "(added)|(missing)", "generated", "the overall viewport the DXF writer adds to a paper layout whose block holds none is numbered by each writer after the handles it read: each file gives it a handle of its own"},
    {"*", "UCS", "(missing)", "any", "the model holds no named coordinate systems (UCS table): the readers leave them out with a warning"},
    {"*", "ACAD_EVALUATION_GRAPH", "(missing)", "any", "the model holds no dynamic block parameters: the reader leaves the evaluation graphs out with a warning"},
    {"*", "BDMDBPERSIDMANAGER", "(missing)", "any", "the model holds no objects of this application's kind: the reader leaves them out with a warning"},
    {"DXF>AC1009", "*", "paperspace", "below:AC1013;ref:1;ours:0", "R12 holds one paper space and no layouts: the entities of the other paper layouts are written in blocks of their own ($PAPER_SPACEn), outside paper space"},
    {"DXF>AC1009", "LAYER", "plot", "below:AC1013", "R12 holds no plot flag of a layer (290 came with R2000): python3-ezdxf reads the default (plotted)"},
    {"DXF>AC1009", "LAYOUT", "(added)", "below:AC1013;key:/ACAD_LAYOUT/LAYOUT1", "R12 holds no layouts: python3-ezdxf makes Layout1 for the paper space of an R12 file"},
    {"DXF>AC1009", "DIMENSION", "xdata:ACAD|xdata:ACAD(count)", "below:AC1013;file:api-cw750-details.dxf,byblock-bylayer.dxf,sample.dxf,sample_binary.dxf", "an R12 dimension's overrides (DSTYLE data) name no records by handle: the overrides of R13 and later that do (the leader arrow block, 341; the text style, 343) are left out, the arrow blocks given by name"},
    {"*", "TEXT|MTEXT|ATTRIB|ATTDEF", "text", "decoded", "the readers hold a text's special codes %%d, %%p and %%c as the characters they stand for (degree, plus-minus, diameter), and the writers keep the \\U+XXXX escapes a file gave and escape the characters outside the code page of a file before R2007: the same characters"},
    {"DXF>*", "BLOCK", "(missing)", "key:$MODEL_SPACE,$PAPER_SPACE", "the readers take the blocks named $MODEL_SPACE and $PAPER_SPACE, R12's names of the spaces, as the spaces at every version: these R2013 files hold empty ones beside *Model_Space (the paper space block is given a layout, with a warning)"},
    {"DXF>*", "STYLE", "(added)", "file:header.dxf", "the file is a HEADER section alone, whose variables name text styles its (absent) STYLE table does not hold ($TEXTSTYLE FG-Title, $DIMTXSTY FG-Note): the writer writes the styles named"},
    {"*", "BLOCK", "(added)", "key:PAPER_SPACE0", "a paper-space block that no layout names (*Paper_Space0) is written as a plain block of its name without the *, with the writer's warning"},
    {"DXF>*", "BLOCK", "(added)", "file:Leica_Disto_S910.dxf", "the R12 file holds a BLOCK_RECORD table (an R13 table) naming blocks it does not define (single_point, RH, SP): our reader keeps them as empty blocks, python3-ezdxf reads no BLOCK_RECORD table in an R12 file"},
    {"DXF>*", "DIMSTYLE", "dimtoh", "file:Leica_Disto_S910.dxf;ref:3;ours:0", "a switch outside its values (DIMTOH 3: 0 or 1) is read as 0, with the reader's warning"},
    {"DXF>AC1009", "HEADER", "$HANDLING", "below:AC1013;ours:1;file:POLI-ALL210_12.DXF,small_r13.dxf", "$HANDLING is a switch: these files turn handles on with values other than 1 (22529, 10241), written as 1"},
    {"*", "HEADER", "$DWGCODEPAGE", "file:small_r13.dxf;ref:dos932;ours:ANSI_932", "the file names its code page (Shift-JIS) by its DOS name (dos932): the writer names it as AutoCAD does (ANSI_932)"},
    {"*", "HATCH", "pattern_name", "ref:_SOLID;ours:SOLID", "the model holds a solid fill as a fill, not by name: it is written SOLID, the name AutoCAD gives it, where the file named it _SOLID"},
    {"*", "HATCH", "pattern_name", "ref:SOLID;ours:GRADIENT", "the model holds a gradient fill as a gradient: the writer names its pattern GRADIENT, where the file named it SOLID"},
    {"DXF>AC1015|DXF>DWG>*", "HATCH", "pattern_name|color", "file:*sample*.dxf;key:BD?", "R2000 holds no gradients: a gradient fill is written as the solid fill of its first colour (the index colour nearest it), with the writer's warning"},
    {"*", "STYLE", "xdata:ACAD", "new;ours:((1000, *), (1071, *))", "the writers write the font family of a TrueType text style as its ACAD data (1000 the family, 1071 the font flags) where the file gave none"},
    {"DXF>DWG>*", "HEADER", "$DIMLDRBLK", "file:*dim_sample*.dxf;ref:STANDARD;ours:", "a DWG names the leader arrow block by handle: the name STANDARD, which names no block, comes back as none (the default arrow)"},
    {"DXF>AC1027|DXF>AC1015", "LTYPE", "pattern", "file:sample*.dxf;ref:10;ours:2", "a line type element's kind with a bit of no meaning (74 10: a text, and 8) keeps its known bits (2, the text), with the reader's warning"},
    {"*", "VERTEX", "lineweight", "file:LWPOLYLINE-OCS.dxf", "the model holds no line weight of a polyline's vertex (the polyline's is drawn): the vertices are written without one"},
    {"*", "VERTEX", "flags", "file:cc_dxflib.dxf;ref:0;ours:32", "a vertex of a 3D polyline is written with its flag 32 (a 3D polyline's vertex), which the file's vertices lack"},
    {"*", "INSERT", "attribs_follow", "file:wipeout.dxf;ref:1;ours:0", "an INSERT that says attributes follow (66 1) and holds none is written without the flag"},
    {"*", "MLEADERSTYLE", "(added)", "file:bin_dxf_r2000.dxf;key:/ACAD_MLEADERSTYLE/STANDARD", "python3-ezdxf adds its Standard MLEADERSTYLE to a text file that has none (ours), not to the binary reference"},
    {"DXF>AC1027|DXF>AC1015|DXF>DWG>*", "DIMENSION", "xdata:ACAD|xdata:ACAD(count)", "file:*api-cw750-details*.dxf", "dimensions of this file give one override four times (DIMFIT, 287): the model holds it once, its last value"},
    {"*", "DIMENSION|LEADER", "xdata:ACAD", "ref:0;ours:BLOCK_RECORD:_CLOSEDFILLED", "an arrow override that names no block (handle 0: the default closed filled arrow) is written as the handle of the _CLOSEDFILLED block the writer writes for it"},
    {"DXF>AC1009", "ELLIPSE|SPLINE|LWPOLYLINE", "(missing)", "below:AC1013;key:*#*#*", "R12 holds no light polylines, ellipses or splines: each is written as a POLYLINE of its points (matched by place in a file without handles, so it is missing as its own kind)"},
    {"DXF>AC1009", "POLYLINE", "(added)", "below:AC1013;key:*#POLYLINE#*", "R12 holds no light polylines, ellipses or splines: each is written as a POLYLINE of its points (matched by place in a file without handles, so it is added as a POLYLINE)"},
    {"DXF>AC1009", "HATCH", "(missing)", "below:AC1013;key:*#HATCH#*", "R12 holds no hatch: a hatch is written as the INSERT of an anonymous block of what it draws (matched by place in a file without handles, so it is missing as a HATCH)"},
    {"DXF>AC1009", "INSERT|SOLID", "(added)", "below:AC1013;file:elliptical-arc-hatch-min.dxf,leader-mleader.dxf,ocs2wcs3.dxf", "R12 holds no hatch: a hatch is written as the INSERT of an anonymous block (*X) of its solid fill's SOLIDs"},
    {"DXF>AC1009", "POLYLINE", "(added)", "below:AC1013;file:mtext_*frame*.dxf", "R12 holds no MTEXT: the frame of a framed text is written as a POLYLINE, under a handle of its own"},
    {"DXF>AC1009", "MLINESTYLE", "(missing)", "below:AC1013", "R12 holds no multiline styles (they came with R13): the writer writes none"},
    {"DXF>*", "DIMENSION", "angle", "file:dim_sample.dxf;ref:0", "python3-ezdxf does not read the angle (50) of a rotated dimension that the file gives after its AcDbRotatedDimension marker (E0 and FE 90, E1 180; the file's block *D2 draws E0 vertical): it reads 0 of the file, where ours gives the angle in the place it reads"},
    {"DXF>AC1015|DXF>AC1027", "HATCH", "hatch_style", "file:elliptical-arc-hatch-min.dxf;ours:1", "the file has no HEADER, so python3-ezdxf takes it for R12 and reads none of its HATCH fields: the file gives the hatch style 75 = 1 (outer), which ours keeps"},
    {"DXF>AC1027|DXF>AC1015", "BLOCK|LAYOUT|VIEWPORT", "(added)", "file:cc_dxflib.dxf;key:*PAPER_SPACE:LAYOUT:Layout2,/ACAD_LAYOUT/LAYOUT2,*PAPER_SPACE#VIEWPORT#0", "the file says R12 (AC1009) and holds block records and layouts: python3-ezdxf reads neither in an R12 file, where our reader keeps the layout Layout2 with the block *Paper_Space0 whose record names it (the block record the layout names is none of the file's: with the reader's warning), and the writer gives that paper layout its overall viewport"},
    {"*", "ACDB_BLOCKREPRESENTATION_DATA|ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", "(missing)", "any", "the model holds no dynamic block data: the reader leaves these objects of dynamic blocks out, naming each kind in its warning"},
    {"DXF>*", "INSERT", "column_count|column_spacing|row_spacing", "file:insert_only_col_count_zero.dxf", "an INSERT of 0 columns (70 0), a count beyond its field (1 to 32767), is read as one column, with the reader's warning: an insert of one column and one row is written as a plain INSERT, without the spacings (44, 45 1) that place no further copy"},
    {"DXF>*", "INSERT", "column_spacing|row_spacing", "ours:0", "an INSERT of one column and one row is a single insert, as a DWG holds it: the spacings the file gives it (44, 45), which place no further copy, are not kept"},
    {"DXF>*", "LEADER", "annotation_handle|annotation_type|text_height|text_width", "file:leader-mleader.dxf;key:15CE", "a LEADER whose annotation (340) names a handle no record of the file has is kept without annotation (type 3, no text size), with the reader's warning"},
};

// OPEN: losses of what the model holds that nobody fixes yet, each a fault to fix (the row names it and the part of
// the writer it lies in), and differences not yet explained; the figures of each row are printed by the test.
// Remove a row with its fix.
const std::vector<TAcceptedDifference> kOpen = {
};

// The pairs of the routes above for the drawings of ASet, compared; fails on every difference no row takes.
void CompareProperties(corpusconv::TSampleSet ASet, size_t ARoutes)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  qtest::TempDir dir;

  // The pairs, and what could not be converted (a sample our readers refuse: not compared, listed).
  const corpusconv::TSampleConversions& conversions = corpusconv::SampleConversions(samples, ASet);
  ASSERT_FALSE(conversions.Samples.empty());
  std::vector<std::array<std::string, 4>> pairs;  // route, reference, converted, folder
  for (const corpusconv::TSample& sample : conversions.Samples) {
    const auto written = [&](const std::string& AForm) {
      const auto it = sample.Written.find(AForm);
      return it == sample.Written.end() ? std::string() : it->second.string();
    };
    // (An empty reference: the converted file is only read and audited.)
    const auto add = [&](const char* ARoute, const std::string& AReference, const std::string& AConverted) {
      if (!AConverted.empty()) pairs.push_back({ARoute, AReference, AConverted, sample.Folder});
    };
    const std::string back = "dwg_" + sample.Back;
    if (sample.FromDWG && !sample.Outside) {
      add("DWG>DXF", sample.Companion.string(), written(sample.Version));
    } else if (sample.FromDWG) {
      add("DWG>AC1027", "", written("AC1027"));
      if (!written("AC1027").empty()) {
        add("DWG>AC1015", written("AC1027"), written("AC1015"));
        add("DWG>DWG>AC1027", written("AC1027"), written(back));
      }
    } else if (!sample.Outside) {
      const std::string source =
          corpusconv::JudgeReadsFaithfully(samples, sample.Source, "ezdxf") ? sample.Source.string() : "";
      add("DXF>DXF", source, written(sample.Version));
      if (sample.Version != "AC1009") add("DXF>AC1009", source, written("AC1009"));
      if (!written("AC1015").empty()) add("DXF>DWG>AC1015", written("AC1015"), written(back));
    } else {
      // A source ezdxf misreads is left out: the files written of it are only read and audited.
      const std::string source =
          corpusconv::JudgeReadsFaithfully(samples, sample.Source, "ezdxf") ? sample.Source.string() : "";
      add("DXF>AC1027", source, written("AC1027"));
      add("DXF>AC1015", source, written("AC1015"));
      add("DXF>AC1009", source, written("AC1009"));
      if (!written("AC1027").empty()) add("DXF>DWG>AC1027", written("AC1027"), written(back));
    }
  }
  ASSERT_GT(pairs.size(), 0u);

  const corpusconv::TFindings findings = corpusconv::ComparePairs(
      std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/property_compare.py", pairs,
      {{"by design", &kByDesign}, {"open", &kOpen}}, dir.Path(), "values", conversions.NotConverted, samples, "ezdxf",
      corpusconv::kUnreadableSources);
  EXPECT_EQ(findings.Routes.size(), ARoutes);
}

TEST(PropertyCompareCorpus, SamplesDifferOnlyByAcceptedRows)
{
  CompareProperties(corpusconv::TSampleSet::Samples, 4);
}

TEST(PropertyCompareCorpus, OutsideDrawingsDifferOnlyByAcceptedRows)
{
  CompareProperties(corpusconv::TSampleSet::Outside, 7);
}

TEST(PropertyCompareCorpus, PartLibraryDiffersOnlyByAcceptedRows)
{
  CompareProperties(corpusconv::TSampleSet::Library, 4);
}

}  // namespace
