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
//   the sweep drawings (tests/tools/sweep_drawings.py: one per DXF version read, binary for R12 and R2013, every
//   attribute ezdxf defines at a value other than its default):
//     "DXF>DXF", "DXF>AC1009", "DXF>AC1015", "DXF>AC1027"  each written as DXF of its own version and of the other
//                       three (each version once), against the drawing;
//     "DXF>DWG>AC1027"  each written as DWG, that DWG as R2013 DXF, against the drawing written as R2013 DXF directly.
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
// "notkey:PATTERNS", "file:PATTERNS", "decoded"), and why.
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
    {"*", "DIMSTYLE", "dimltype|dimltex1|dimltex2", "case", "names are written in the case the writer gives them (the line types a dimension style names: BYBLOCK)"},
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
    {"*", "HEADER", "$*", "new", "the writer writes every header variable of its version"},
    {"*", "HEADER", "$CECOLOR", "absent;ref:256", "the writer leaves out $CECOLOR by layer (256), which readers take as the default"},
    {"*", "HEADER", "$CMATERIAL|$INTERFEREOBJVS|$INTERFEREVPVS", "absent", "the variable names an object by handle (a material, a visual style), which the file written does not hold: the DXF writer leaves it out with its warning (\"... header variables were left out: they name objects by handle, and the file written does not hold those objects\"); the DWG reader keeps the material's handle alike and does not keep the visual styles"},
    {"DXF>AC1009|DXF>DXF", "HEADER", "$VIEWCTR|$VIEWSIZE|$SNAPMODE|$SNAPUNIT|$SNAPBASE|$SNAPANG|$SNAPSTYLE|$SNAPISOPAIR|$GRIDMODE|$GRIDUNIT|$DELOBJ|$DISPSILH|$DIMJUST|$DIMTOLJ|$DIMTZIN|$DIMALTZ|$DIMALTTZ|$DIMFIT|$DIMUPT|$DIMUNIT|$DIMTDEC|$DIMALTU|$DIMALTTD|$DIMAUNIT|$DIMADEC|$DIMALTRND|$DIMAZIN|$DIMDSEP|$DIMATFIT|$DIMFRAC|$DIMLUNIT|$DIMTMOVE|$DIMFXL|$DIMFXLON|$DIMJOGANG|$DIMTFILL|$DIMTFILLCLR|$DIMARCSYM|$DIMLTYPE|$DIMLTEX1|$DIMLTEX2|$DIMTXTDIRECTION|$AXISMODE|$AXISUNIT|$VIEWDIR|$FASTZOOM|$CHAMFERC|$CHAMFERD|$FLATLAND|$UCSBASE|$UCSXORI|$UCSYORI|$UCSORTHOREF|$UCSORTHOVIEW|$UCSORGTOP|$UCSORGBOTTOM|$UCSORGLEFT|$UCSORGRIGHT|$UCSORGFRONT|$UCSORGBACK|$PUCSBASE|$PUCSORTHOREF|$PUCSORTHOVIEW|$PUCSORGTOP|$PUCSORGBOTTOM|$PUCSORGLEFT|$PUCSORGRIGHT|$PUCSORGFRONT|$PUCSORGBACK|$PINSBASE|$TREEDEPTH|$PICKSTYLE|$CMLSTYLE|$CMLJUST|$CMLSCALE|$SAVEIMAGES|$PROXYGRAPHICS|$ENDCAPS|$JOINSTYLE|$LWDISPLAY|$HYPERLINKBASE|$STYLESHEET|$XEDIT|$CEPSNTYPE|$PSTYLEMODE|$EXTNAMES|$PSVPSCALE|$OLESTARTUP|$SORTENTS|$INDEXCTL|$HIDETEXT|$XCLIPFRAME|$HALOGAP|$OBSCOLOR|$OBSLTYPE|$INTERSECTIONDISPLAY|$INTERSECTIONCOLOR|$DIMASSOC|$PROJECTNAME|$CAMERADISPLAY|$LENSLENGTH|$CAMERAHEIGHT|$STEPSPERSEC|$STEPSIZE|$3DDWFPREC|$PSOLWIDTH|$PSOLHEIGHT|$LOFTANG1|$LOFTANG2|$LOFTMAG1|$LOFTMAG2|$LOFTPARAM|$LOFTNORMALS|$LATITUDE|$LONGITUDE|$NORTHDIRECTION|$TIMEZONE|$LIGHTGLYPHDISPLAY|$TILEMODELIGHTSYNCH|$CMATERIAL|$SOLIDHIST|$SHOWHIST|$DWFFRAME|$DGNFRAME|$REALWORLDSCALE|$INTERFERECOLOR|$INTERFEREOBJVS|$INTERFEREVPVS|$CSHADOW|$SHADOWPLANELOCATION", "absent;below:AC1013", "R12 (and the older versions written for files older than R12) holds none of these header variables: the writer leaves them out with its warning (\"N header variables were left out: the version written holds none of them ($...)\")"},
    {"DXF>AC1015|DWG>AC1015|DXF>DWG>AC1027|DWG>DWG>AC1027", "HEADER", "$LASTSAVEDBY|$REQUIREDVERSIONS|$DIMFXL|$DIMFXLON|$DIMJOGANG|$DIMTFILL|$DIMTFILLCLR|$DIMARCSYM|$DIMLTYPE|$DIMLTEX1|$DIMLTEX2|$DIMTXTDIRECTION|$SORTENTS|$INDEXCTL|$HIDETEXT|$XCLIPFRAME|$HALOGAP|$OBSCOLOR|$OBSLTYPE|$INTERSECTIONDISPLAY|$INTERSECTIONCOLOR|$DIMASSOC|$PROJECTNAME|$CAMERADISPLAY|$LENSLENGTH|$CAMERAHEIGHT|$STEPSPERSEC|$STEPSIZE|$3DDWFPREC|$PSOLWIDTH|$PSOLHEIGHT|$LOFTANG1|$LOFTANG2|$LOFTMAG1|$LOFTMAG2|$LOFTPARAM|$LOFTNORMALS|$LATITUDE|$LONGITUDE|$NORTHDIRECTION|$TIMEZONE|$LIGHTGLYPHDISPLAY|$TILEMODELIGHTSYNCH|$CMATERIAL|$SOLIDHIST|$SHOWHIST|$DWFFRAME|$DGNFRAME|$REALWORLDSCALE|$INTERFERECOLOR|$INTERFEREOBJVS|$INTERFEREVPVS|$CSHADOW|$SHADOWPLANELOCATION", "absent", "R2000 holds none of the header variables R2004 and later added, in DXF or in the DWG the writer writes: the writers leave them out with their warning (\"N header variables were left out: the version written holds none of them ($...)\")"},
    {"DXF>AC1009|DXF>AC1015|DXF>AC1027", "HEADER", "$EXTMIN|$EXTMAX", "ref:0.0", "a file that gives its extents as (0, 0, 0) to (0, 0, 0) (as one writer does for every drawing) gives none: the writer writes the drawing's extents, where it writes the extents a file gives as they stand"},
    {"DXF>AC1015|DXF>AC1027", "HEADER", "$GRIDMODE|$GRIDUNIT|$SNAPMODE|$SNAPUNIT|$SNAPBASE|$SNAPANG|$SNAPSTYLE|$SNAPISOPAIR|$VIEWCTR|$VIEWSIZE|$VIEWDIR|$AXISMODE|$AXISUNIT|$FASTZOOM", "absent", "R2000 and later hold a drawing's view, grid and snap settings in its viewport table, not in the header: a file of a later version that gives them in its header gives variables its version does not hold, which the writers leave out with their warning (\"N header variables were left out: the version written holds none of them (...)\")"},
    {"DXF>DWG>*|DWG>DWG>*", "LAYOUT|PLOTSETTINGS", "shade_plot_resolution_level|shade_plot_custom_dpi|shade_plot_mode", "any", "an R2000 DWG holds no shade plot settings of a layout or page setup (they came with R2004): the DWG writer leaves them out with its warnings (\"the shade plot settings of N layouts were left out: the version written holds none\", \"PLOTSETTINGS ...: its shade plot settings were left out: R2000 holds none\")"},
    {"DXF>AC1015|DXF>AC1027", "HEADER", "$ATTDIA|$ATTREQ|$BLIPMODE|$COORDS|$DELOBJ|$DIMFIT|$DIMUNIT|$DRAGMODE|$HANDLING|$OSMODE|$PICKSTYLE|$SAVEIMAGES", "absent", "variables of R14 and older that later versions dropped (settings of the program's session, kept in the registry since R2000): the writer leaves them out with its warning (\"N header variables were left out: the version written holds none of them (...)\")"},
    {"DXF>*", "HEADER", "$TITLE|$SUBJECT|$AUTHOR|$KEYWORDS|$COMMENTS", "absent;file:dim_sample.dxf", "the file gives drawing properties as header variables, which no version of DXF holds (a drawing's properties are the DWGPROPS record): the writer leaves them out with its warning (\"N header variables were left out: the version written holds none of them (...)\")"},
    {"DXF>*", "HEADER", "$EXTMIN|$EXTMAX|$EXTMIN(count)|$EXTMAX(count)", "file:recover01.dxf", "the damaged file's extents are no box (the X of its $EXTMAX, 0, lies below that of its $EXTMIN, -1099.5): the writer writes the drawing's extents"},
    {"DXF>AC1015|DXF>AC1027", "HEADER", "$EXTMIN(count)|$EXTMAX(count)", "ref:2;ours:3", "a file older than R11 gives its extents in 2D: from R11 on they are written in 3D (a Z of 0)"},
    {"DXF>DWG>*", "HEADER", "$CMLSTYLE", "ref:Standard;ours:", "the drawing holds no multiline style: an R2000 DWG names its current multiline style by handle, and the DWG writer writes none of its own, so the name goes with its warning (\"N header variables were left out: the version written holds none of them ($CMLSTYLE, ...)\")"},
    {"DXF>DWG>*|DWG>DWG>*", "HEADER", "$EXTMIN|$EXTMAX|$PEXTMIN|$PEXTMAX", "any", "the DWG writer writes the extents of the layouts it writes anew (those of an empty one as the empty box, 1e20 and -1e20)"},
    {"DXF>DWG>*|DWG>DWG>*", "HEADER", "$TDCREATE|$TDUPDATE|$TDINDWG|$TDUSRTIMER|$TDUCREATE|$TDUUPDATE|$LASTSAVEDBY", "any", "the DWG writer writes the times of its own save; an R2000 DWG holds no universal times and no name of who saved"},
    {"DWG>DXF", "HEADER", "$EXTMIN|$EXTMAX|$TDUPDATE|$TDINDWG|$TDUSRTIMER|$TDUCREATE|$TDUUPDATE|$LASTSAVEDBY", "any", "the authoring program wrote the companion DXF in another session than its DWG: the times of the last save and of editing (and the extents of one drawing) differ; a DWG holds no universal times and no name of who saved"},
    {"DXF>AC1009|DXF>DXF", "HEADER", "$TDUCREATE|$TDUUPDATE|$LASTSAVEDBY|$REQUIREDVERSIONS", "absent;below:AC1013", "R12 holds no universal times, no name of who saved and no required versions, which a save writes anew"},
    {"DXF>*", "HEADER", "$LINMIN|$LINMAX", "absent;file:Minimal_DXF_AC1006.dxf", "the file gives variables no version of DXF holds: the writer leaves them out with its warning (\"2 header variables were left out: the version written holds none of them ($LINMIN, $LINMAX)\")"},
    {"DXF>DWG>*", "HEADER", "$LIMMIN|$LIMMAX", "file:*Minimal_DXF_AC1009*", "the file gives no limits: the DXF writer writes the drawing's extents in their place, the DWG writer the limits of its model layout, which for this drawing of no box is the empty box (1e20, -1e20)"},
    {"DXF>DXF", "HEADER", "$HANDLING", "below:AC1013;ref:0;absent", "R10 and R11 files written carry no handles: the writer writes no $HANDLING, which readers take as off, as the file gives it (python3-ezdxf reads an R10 file as R12)"},
    {"DWG>DXF", "HEADER", "$ATTDIA", "file:example_r14.dxf,Leader.dxf;ref:0;ours:1", "the R14 DWG holds ATTDIA on where its companion DXF says off: the authoring program keeps the setting outside the drawing from R14 on and wrote the two with different ones"},
    {"DWG>DXF", "HEADER", "$SAVEIMAGES", "absent", "a DWG holds no $SAVEIMAGES: its authoring program writes it in its R13 DXF alone"},
    {"DWG>DXF", "HEADER", "$*", "absent;below:AC1013", "a DWG of R12 and older holds its header variables by place, and where it keeps some of them is not known: the reader leaves those out with its warning (\"N header variables were not read: where a DWG file of R11 and R12 keeps them is not known ($CLAYER, ...)\"); the R11 variables an R11 and R12 DWG holds that the R12 DXF written does not ($AXISMODE, $AXISUNIT) the writer leaves out with its warning (\"N header variables were left out: the version written holds none of them (...)\")"},
    {"*", "*", "transparency", "absent", "the model holds no entity transparency: the readers say so (\"the transparency of N entities was left out: the drawing model holds none\")"},
    {"*", "*", "material_handle", "absent", "the model holds no materials: the readers say what an entity named of its own (\"the material of N entities was left out: the drawing model holds no materials\")"},
    {"*", "LAYER", "plotstyle_handle", "ref:(dangling)", "the file's layer names a plot style no object of the file is: the readers say so (\"the layer '0' names the plot style F, which no entry of the drawing's plot style names has: it takes the default\") and the writers name the drawing's default (Normal where it gives none)"},
    {"*", "LAYER", "plotstyle_handle", "ref:ACDBDICTIONARYWDFLT:*", "the file's layer names the plot style name dictionary itself, no plot style of it: the readers say so (\"the layer 'VIEWPORTS' names the plot style 503, which no entry of the drawing's plot style names has: it takes the default\") and the writers name the drawing's default"},
    {"*", "ACDBDICTIONARYWDFLT|ACDBPLACEHOLDER", "(missing)", "below:AC1015;key:/ACAD_PLOTSTYLENAME,/ACAD_PLOTSTYLENAME/NORMAL", "versions before R2000 hold no plot style names (ACAD_PLOTSTYLENAME and a layer's 390 came with R2000, and R12 holds no OBJECTS section): a dictionary of Normal alone loses nothing, Normal being what readers of those versions give every layer; a layer that names another style is warned by the writers (\"the plot styles of N layers were left out: the version written holds none\")"},
    {"*", "ACDBDICTIONARYWDFLT|ACDBPLACEHOLDER", "(added)", "key:/ACAD_PLOTSTYLENAME,/ACAD_PLOTSTYLENAME/NORMAL", "from R2000 every layer names a plot style and the plot style name dictionary names its default entry: where the drawing gives no names, the writers write Normal alone, what readers take for a file without them"},
    {"*", "VIEWPORT", "visual_style_handle|visualstyle_handle", "absent;ref:*/2dWireframe", "not a loss: the viewport names the default visual style (2dWireframe), which a viewport that names none has; an entity's visual style of its own is warned by the readers (\"the visual style of N entities was left out: the drawing model holds no visual styles\")"},
    {"*", "LAYER|DIMENSION", "unknown1", "absent;ref:0", "not a loss: a value ezdxf does not name, 0, the default a reader takes where the value is absent"},
    {"*", "VIEWPORT", "ambient_light_color_*", "absent", "not a loss where a viewport holds the display settings the authoring program gives every viewport (shade plot as displayed, a major grid line every 5th, one distant light, brightness and contrast 0, the dark grey ambient light, no sun), which the writers leave to the readers' defaults; others are warned by the readers (\"the display settings of N viewports were left out (lighting, brightness and contrast, sun, shade plot mode, grid frequency): the drawing model holds none\"; the DWG reader judges by the grid frequency, the shade plot mode and the sun)"},
    {"*", "VIEWPORT", "default_lighting_*", "any", "not a loss where a viewport holds the display settings the authoring program gives every viewport (shade plot as displayed, a major grid line every 5th, one distant light, brightness and contrast 0, the dark grey ambient light, no sun), which the writers leave to the readers' defaults; others are warned by the readers (\"the display settings of N viewports were left out (lighting, brightness and contrast, sun, shade plot mode, grid frequency): the drawing model holds none\"; the DWG reader judges by the grid frequency, the shade plot mode and the sun)"},
    {"*", "VIEWPORT", "view_brightness", "absent", "not a loss where a viewport holds the display settings the authoring program gives every viewport (shade plot as displayed, a major grid line every 5th, one distant light, brightness and contrast 0, the dark grey ambient light, no sun), which the writers leave to the readers' defaults; others are warned by the readers (\"the display settings of N viewports were left out (lighting, brightness and contrast, sun, shade plot mode, grid frequency): the drawing model holds none\"; the DWG reader judges by the grid frequency, the shade plot mode and the sun)"},
    {"*", "VIEWPORT", "view_contrast", "absent", "not a loss where a viewport holds the display settings the authoring program gives every viewport (shade plot as displayed, a major grid line every 5th, one distant light, brightness and contrast 0, the dark grey ambient light, no sun), which the writers leave to the readers' defaults; others are warned by the readers (\"the display settings of N viewports were left out (lighting, brightness and contrast, sun, shade plot mode, grid frequency): the drawing model holds none\"; the DWG reader judges by the grid frequency, the shade plot mode and the sun)"},
    {"*", "VIEWPORT", "sun_handle", "absent", "not a loss where a viewport holds the display settings the authoring program gives every viewport (shade plot as displayed, a major grid line every 5th, one distant light, brightness and contrast 0, the dark grey ambient light, no sun), which the writers leave to the readers' defaults; others are warned by the readers (\"the display settings of N viewports were left out (lighting, brightness and contrast, sun, shade plot mode, grid frequency): the drawing model holds none\"; the DWG reader judges by the grid frequency, the shade plot mode and the sun)"},
    {"*", "VIEWPORT", "shade_plot_mode", "absent", "not a loss where a viewport holds the display settings the authoring program gives every viewport (shade plot as displayed, a major grid line every 5th, one distant light, brightness and contrast 0, the dark grey ambient light, no sun), which the writers leave to the readers' defaults; others are warned by the readers (\"the display settings of N viewports were left out (lighting, brightness and contrast, sun, shade plot mode, grid frequency): the drawing model holds none\"; the DWG reader judges by the grid frequency, the shade plot mode and the sun)"},
    {"*", "VIEWPORT", "grid_frequency", "absent", "not a loss where a viewport holds the display settings the authoring program gives every viewport (shade plot as displayed, a major grid line every 5th, one distant light, brightness and contrast 0, the dark grey ambient light, no sun), which the writers leave to the readers' defaults; others are warned by the readers (\"the display settings of N viewports were left out (lighting, brightness and contrast, sun, shade plot mode, grid frequency): the drawing model holds none\"; the DWG reader judges by the grid frequency, the shade plot mode and the sun)"},
    {"DWG>DXF|DXF>DWG>*", "VIEWPORT", "status|id", "any", "a DWG file holds no viewport status or ID (68, 69): the reader numbers the viewports of a layout in its order and marks them on (1), where the authoring program's DXF gives 0 to those of a layout never opened and orders the status of the others as it stacks them"},
    {"DXF>DWG>*", "VIEWPORT", "(missing)|(added)", "any", "the overall viewport the DXF writer adds to a paper layout whose block holds none is added by the DWG writer too, under a handle of its own"},
    {"DWG>DXF", "VIEWPORT", "(added)", "file:example_r1[34]*", "an R13 or R14 DXF holds one paper space: its authoring program leaves out the viewport of the drawing's other layout, which its DWG holds (written in the block $PAPER_SPACE1)"},
    {"DWG>DXF", "VIEWPORT", "(added)", "any", "the DXF writer writes an overall viewport (ID 1) for a paper layout whose block holds none, where the authoring program writes none for a layout never opened"},
    {"DXF>DXF|DXF>AC*|DWG>DXF", "VPORT", "*", "file:3dface.dxf,AC1003_LINE_Example.dxf,Minimal_DXF_AC1006.dxf,Minimal_DXF_AC1009.dxf,R12_with_trash_beyond_EOF.dxf,arc1.dxf,arcs-as-splines.dxf,attrib.dxf,block.dxf,blocks.dxf,blocks2.dxf,closed_polyline_with_bulge.dxf,clusterfuzz-testcase-minimized-shape_fuzzer-6126814756995072.dxf,dim.dxf,ellipse.dxf,elliptical-arc-hatch-min.dxf,empty_handles.dxf,entities.dxf,hatch.dxf,header.dxf,insert_only_col_count_zero.dxf,mleader.dxf,polylines.dxf,recover01.dxf,solid-less-than-4-vertices.dxf,spline_closed.dxf,spline_weight.dxf,splines.dxf", "these files (and the companions of the DWG files of these names) hold no VPORT table: python3-ezdxf makes up an *Active entry of its own (height 1000, 1000 circle sides, grid and snap 0.5, UCS icon 3, 3D corners), where the writer writes one *ACTIVE that frames the drawing"},
    {"DXF>*", "VPORT", "*", "file:3d.dxf,LWPOLYLINE-OCS.dxf,additional-entities.dxf,byblock-bylayer.dxf,leader-mleader.dxf,mtext-ocs-reduced.dxf,ocs2wcs2.dxf,ocs2wcs3.dxf;key:*ACTIVE", "these files' *ACTIVE entry gives no view (no height nor any other value): the writer writes in its place, under its handle, the *ACTIVE that frames the drawing, where python3-ezdxf reads its own defaults (height 1000, 1000 circle sides, grid and snap 0.5, UCS icon 3, 3D corners)"},
    {"*", "VPORT", "ucs_origin|ucs_xaxis|ucs_yaxis|ucs_ortho_type", "new", "not a loss: the file's entry gives no UCS of its own (110 to 112, 79), which stands for the world's, and the writer writes the world's UCS"},
    {"*", "VPORT", "render_mode|ucs_vp|ucs_origin|ucs_xaxis|ucs_yaxis|ucs_ortho_type|elevation", "below:AC1015", "a VPORT entry holds no render mode or UCS of its own before R2000: the writer leaves them out with its warning (\"the render mode and UCS of N viewports were left out: the version written holds none\")"},
    {"*", "VPORT", "ambient_color_aci|ambient_true_color|brightness|contrast|default_lighting_on|default_lighting_type|major_grid_lines|unknown1|background_handle|shade_plot_handle", "any", "not a loss where an entry holds the display settings the authoring program gives every entry (an adaptive grid that may subdivide, a major grid line every 5th, one distant light, brightness and contrast 0, the dark grey ambient light, no background nor shade plot), which the writers leave to the readers' defaults; others are warned by the readers (\"the display settings of N VPORT entries were left out (grid display, lighting, brightness and contrast, ambient colour, background): the drawing model holds none\")"},
    {"*", "VPORT", "visual_style_handle", "absent;ref:*/2dWireframe", "not a loss: the entry names the default visual style (2dWireframe), which an entry that names none has"},
    {"*", "VPORT", "visual_style_handle", "absent;ref:(dangling)", "not a loss: the entry names a visual style the file does not hold (one writer gives every entry 10020), so there is nothing to keep"},
    {"*", "VPORT", "sun_handle", "absent", "the sun an entry names is a SUN object, which both readers leave out with its warning (\"N SUN objects were not converted: the drawing model holds no lights\")"},
    {"DWG>DXF", "TABLESTYLE", "tags", "file:PolyLine3D.dxf", "not a loss: the companion DXF of 2000/PolyLine3D was not written from the state its DWG holds (it lacks the style's extension dictionary 104 and its round-trip record 229, which the DWG holds); the DWG gives each cell style's fill as BS 0, colour value C3000007 (index 7), name flags 0 and fill off, the very bytes of 2000/Leader.dwg, whose companion gives 7 as written; only a fill of colour value C8000000 is none (257, as 2000/PolyLine2D)"},
    {"DWG>DXF", "THUMBNAILIMAGE", "(added)", "any", "not a loss: the DWG holds a preview, whose bitmap the reader keeps as the drawing's thumbnail and the DXF writer writes, where its authoring program wrote the companion DXF without one"},
    {"DWG>DXF", "THUMBNAILIMAGE", "bytes|size", "file:sample_2000*", "the companion's thumbnail section is damaged (it holds 16891 bytes where its size, 90, says 17007): the DWG's preview bitmap (16904 bytes) is written whole"},
    {"DXF>AC1009", "THUMBNAILIMAGE", "(missing)", "any", "R12 holds no thumbnail (the THUMBNAILIMAGE section came with R2000): the writer leaves it out with its warning (\"the drawing's thumbnail was left out: the version written holds none\")"},
    {"DXF>DWG>*|DWG>DWG>*", "THUMBNAILIMAGE", "(added)", "any", "not a loss: a DWG holds a preview, which the DWG writer draws for a drawing without a thumbnail (or with one no DWG preview holds, with its warning) and the DWG reader keeps as the drawing's thumbnail"},
    {"DXF>DWG>*", "THUMBNAILIMAGE", "bytes|size", "file:*sample_2000*", "the file's thumbnail is no bitmap a DWG preview holds: the DWG writer draws the preview anew with its warning (\"the drawing's thumbnail was left out: it is no bitmap a DWG preview holds (the preview was drawn anew)\"), which the DWG reader reads back"},
    {"*", "VIEW", "(missing)", "any", "the model holds no named views: the readers say so (\"N VIEW table entries were not converted: the drawing model holds no named views\"), and the writer writes the VIEW table empty"},
    {"*", "DICTIONARY", "(added)", "notkey:*/DICTIONARY", "the writer writes the dictionaries its version requires"},
    {"*", "*", "(added)", "ours:WIPEOUTVARIABLES", "the writer writes the objects its version requires"},
    {"*", "*", "(added)", "ours:TABLESTYLE", "the writer writes the objects its version requires"},
    {"*", "SCALE", "(missing)", "any", "not a loss of its own: the annotation scales serve the annotative objects' representations at other scales, which the readers name where they leave them out (\"N objects of annotation scales were not converted (...): the drawing model holds no representations of annotative objects at other scales\"); the DWG writer writes the standard scale list, which its authoring program makes again"},
    {"*", "VISUALSTYLE", "(missing)", "any", "not a loss of the drawing: the visual styles are how shaded views look (the standard ones, which the authoring program makes again); an entity that names one of its own is warned (\"the visual style of N entities was left out: the drawing model holds no visual styles\")"},
    {"*", "DICTIONARYVAR", "(missing)", "any", "not a loss of the drawing: the variables of the application's settings kept in a dictionary (CANNOSCALE, the names of the current multileader and table styles ...), which the DWG writer writes its own of (CANNOSCALE, DIMASSOC, HIDETEXT)"},
    {"*", "DICTIONARY", "(missing)", "any", "the dictionaries of objects left out go with their objects, which the readers name where they are a loss (associative networks, the evaluation graphs of dynamic blocks, annotation scales)"},
    {"*", "MLEADERSTYLE", "(missing)", "any", "not a loss of its own: the multileader styles serve the multileaders, which the readers name (\"N MULTILEADER entities were kept as what they draw: the drawing model holds no multileaders\" or \"... were not converted: ...\"); the DWG writer writes its own Standard"},
    {"*", "ACDBDETAILVIEWSTYLE", "(missing)", "any", "not a loss of its own: the styles of detail views serve the section and detail views (SECTIONOBJECT), which the readers name where they leave them out"},
    {"*", "ACDBSECTIONVIEWSTYLE", "(missing)", "any", "not a loss of its own: the styles of section views serve the section and detail views (SECTIONOBJECT), which the readers name where they leave them out"},
    {"*", "ACAD_PROXY_OBJECT", "(missing)", "any", "the readers name the objects of other applications they leave out (\"N objects of kinds the drawing model does not hold were not converted (...): most such kinds are the objects of other applications\", or one kind: \"N ACAD_PROXY_OBJECT objects were not converted: the drawing model holds no objects of other applications\")"},
    {"*", "CELLSTYLEMAP", "(missing)", "any", "not a loss of its own: the cell styles of R2007 and later tables, which the DXF reader reads as the table's own cells and style, and the DWG reader leaves out with its table (\"N ACAD_TABLE entities were kept as what they draw: ...\")"},
    {"*", "RAPIDRTRENDERSETTINGS", "(missing)", "any", "not a loss of the drawing: the render presets of renderings, the standard ones the authoring program makes again"},
    {"*", "MENTALRAYRENDERSETTINGS", "(missing)", "any", "not a loss of the drawing: the render presets of renderings, the standard ones the authoring program makes again"},
    {"*", "FIELD", "(missing)", "any", "not a loss of what shows: the text that shows a field keeps its value; the field's code is the authoring program's"},
    {"*", "FIELDLIST", "(missing)", "any", "not a loss of what shows: the text that shows a field keeps its value; the field's code is the authoring program's"},
    {"*", "GEODATA", "(missing)", "any", "the readers say so (\"N GEODATA objects were not converted: the drawing model holds no geographic location\")"},
    {"*", "DATATABLE", "(missing)", "any", "the readers say so: an object of a kind the model does not hold (\"N DATATABLE objects were not converted: the drawing model holds no objects of this kind\", or in the shared warning of objects of such kinds)"},
    {"*", "CSACDOCUMENTOPTIONS", "(missing)", "any", "the readers say so: an object of a kind the model does not hold (\"N CSACDOCUMENTOPTIONS objects were not converted: the drawing model holds no objects of this kind\", or in the shared warning of objects of such kinds)"},
    {"*", "LAYOUTPRINTCONFIG", "(missing)", "any", "the readers say so: an object of a kind the model does not hold (\"N LAYOUTPRINTCONFIG objects were not converted: the drawing model holds no objects of this kind\", or in the shared warning of objects of such kinds)"},
    {"*", "ACDBASSOC*", "(missing)", "any", "the readers say so (\"N objects of parametric constraints and associative actions were not converted (...): the drawing model holds no parametric constraints or associative actions\")"},
    {"*", "ACDBPERSSUBENTMANAGER", "(missing)", "any", "the readers say so (\"N objects of the history of solids were not converted (...): the drawing model holds no history of solids\")"},
    {"*", "DIMASSOC", "(missing)", "any", "not a loss of the drawing: the dimension is kept whole, with its measurement and block; its link to the geometry it measures is the authoring program's"},
    {"*", "SECTION_MANAGER", "(missing)", "any", "not a loss of its own: the settings of section planes serve the section planes (SECTIONOBJECT), which the readers name where they leave them out"},
    {"*", "MATERIAL", "(missing)", "any", "not a loss of the drawing's geometry: the render materials (the standard Global, ByLayer and ByBlock, which the DWG writer writes its own of); an entity that names one of its own is warned (\"the material of N entities was left out: the drawing model holds no materials\")"},
    {"*", "PDFDEFINITION", "(missing)", "any", "not a loss of its own: the definition of a PDF underlay serves the underlays, which the readers name where they leave them out"},
    {"*", "ACDB_LEADEROBJECTCONTEXTDATA_CLASS", "(missing)", "any", "the readers say so (\"N objects of annotation scales were not converted (...): the drawing model holds no representations of annotative objects at other scales\")"},
    {"*", "SORTENTSTABLE", "(missing)", "any", "not a loss: the readers order the entities by the draw order the table gives, and the writers write them in that order, which is the order a reader draws them in"},
    {"*", "APPID", "(missing)", "any", "not a loss: an APPID entry only registers an application's name; the writers register ACAD and every application whose extended data the drawing holds, and an entry whose application has no data in the drawing names nothing the drawing holds"},
    {"*", "APPID", "(added)", "key:APPID:ACDBATTR", "below R2007 the DXF writer registers AcDbAttr, the application of the attribute lock flag it writes"},
    {"*", "APPID", "(added)", "key:APPID:CORVANE", "the writers register the library's own application"},
    {"*", "ATTDEF", "xdata:ACDBATTR", "new;ours:((1070, 0), (1070, 0))", "below R2007 the DXF writer writes every attribute's lock flag as AcDbAttr data: not locked (0) where the file gave none"},
    {"*", "ATTRIB", "xdata:ACDBATTR", "new;ours:((1070, 0), (1070, 0))", "below R2007 the DXF writer writes every attribute's lock flag as AcDbAttr data: not locked (0) where the file gave none"},
    {"*", "*", "xdata:*", "case", "names are written in the case the writer gives them"},
    {"*", "TOLERANCE", "xdata:ACAD", "new", "the model holds a tolerance's frame colour, text style, overall scale and text height as its own: the writers write them as dimension overrides (DSTYLE) where the file gave none"},
    {"*", "MATERIAL", "xdata:*", "absent", "not a loss of the drawing: the DWG writer writes its own Global, ByLayer and ByBlock materials, without the file's data on them (see MATERIAL)"},
    {"*", "MLEADERSTYLE", "xdata:*", "absent", "not a loss of its own: the DWG writer writes its own Standard multileader style, without the file's data on it (the style's version, ACAD_MLEADERVER; see MLEADERSTYLE)"},
    {"DWG>DXF", "DICTIONARY", "xdata:ACAD", "absent;file:example_r13.dxf", "not a loss: a dictionary keeps the extended data its file gives (the TREAT_AS_HARD data of R13 and R14 dictionaries too), but the R13 sample's DWG holds no TREAT_AS_HARD data at all: its authoring program adds it to the dictionaries when it saves DXF, to the extension dictionary of viewport 88 as well"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_VISUALSTYLE/*", "the XRECORDs of the visual styles' extension dictionaries go with the visual styles (not a loss of the drawing: see VISUALSTYLE)"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_MATERIAL/*", "the XRECORDs of the materials' extension dictionaries go with the materials (not a loss of the drawing's geometry: see MATERIAL)"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_MLEADERSTYLE/*", "the XRECORDs of the multileader styles' extension dictionaries go with the styles (see MLEADERSTYLE: the multileaders are warned)"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_DETAILVIEWSTYLE/*", "the XRECORDs of the detail view styles' extension dictionaries go with the styles (see ACDBDETAILVIEWSTYLE)"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_SECTIONVIEWSTYLE/*", "the XRECORDs of the section view styles' extension dictionaries go with the styles (see ACDBSECTIONVIEWSTYLE)"},
    {"DXF>AC1015|DXF>DWG>*|DWG>AC1015|DWG>DWG>*", "TABLESTYLE", "tags|tags(count)", "from:AC1021", "R2000, in DXF or in the DWG the writer writes, holds no object version of a table style (R2010 and later, 280 before its description) nor the data type, unit type and value format of its cell styles (R2007 and later, 90, 91 and 1): the writers leave them out with their warning (\"the R2007 and later data of N table styles (object version, the cell styles' data types, unit types and value formats) was left out: the version written holds none\")"},
    {"*", "XRECORD", "(missing)", "key:/ACAD_LAYOUT/*/ACPUBLISH_PLOTSETTINGSOVERRIDE/*", "the XRECORDs of the extension dictionary of plot settings in a layout's extension dictionary go with the plot settings: the readers leave them out with their warning (\"the plot settings (PLOTSETTINGS) in the extension dictionaries of N layouts were left out, with the XRECORDs of their own extension dictionaries: the drawing model keeps only page setups and each layout's own plot settings\")"},
    {"*", "XRECORD", "(missing)", "key:*/{xdict}/ACAD_FILTER/SPATIAL/*", "the model holds no block clipping (xclip): the XRECORDs of the spatial filters' extension dictionaries go with the filters, which the readers name (\"N SPATIAL_FILTER objects were not converted: the drawing model holds no clipping boundaries of block references\")"},
    {"*", "XRECORD", "(missing)", "key:VIEW:*", "the XRECORDs of the extension dictionaries of named views go with the views, which the readers name (\"N VIEW table entries were not converted: the drawing model holds no named views\")"},
    {"*", "XRECORD", "(missing)", "key:*/{xdict}/ADSK_XREC_PHOTOMETRICLIGHTINFO", "lights are written as their graphics, without their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:[0-9A-F]*/{xdict}/ACAD_XREC_ROUNDTRIP;file:example_*", "multileaders and ACIS bodies are written as their graphics, without their extension dictionaries"},
    {"*", "XRECORD", "(missing)", "key:[0-9A-F]*/{xdict}/ACAD_XREC_ROUNDTRIP;file:Underlay*", "PDF underlays are written as their graphics, without their extension dictionaries"},
    {"DXF>*", "THUMBNAILIMAGE", "size", "file:sample_2000.dxf", "the file's thumbnail section holds 16891 bytes where its size (90) says 17007: the reader keeps the bytes it holds and says so (\"the THUMBNAILIMAGE section holds 16891 bytes where its size (90) says 17007: the bytes it holds were kept\")"},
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
    {"*", "RAY", "(missing)", "any", "no reader keeps a ray: the readers say so (\"N RAY entities were not converted: the drawing model holds no rays\")"},
    {"*", "XLINE", "(missing)", "any", "no reader keeps a construction line: the readers say so (\"N XLINE entities were not converted: the drawing model holds no construction lines\")"},
    {"*", "REGION|3DSOLID|BODY", "(missing)", "any", "no writer writes ACIS data: an ACIS body is written as the lines of its wireframe, with the writer's warning (\"N 3DSOLID entities were written as what they draw: the writer writes no ACIS data\")"},
    {"*", "*SURFACE|LIGHT|MULTILEADER|ARC_DIMENSION|LARGE_RADIAL_DIMENSION|SECTIONOBJECT|HELIX|MESH|PDFUNDERLAY|ACAD_PROXY_ENTITY", "(missing)", "any", "no model class (the DWG reader has none for a HELIX): the readers keep such an entity as what it draws (the entities of its graphics, a mesh's faces) and say so (\"N MULTILEADER entities were kept as what they draw: the drawing model holds no multileaders\"); where the file stores no graphics, a placeholder that draws nothing (\"... was kept as a placeholder that draws nothing\"); the DXF reader reads no record of those kinds (\"N MULTILEADER entities were not converted: ...\")"},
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
    {"*", "ACAD_TABLE", "(kind)", "ours:INSERT", "a table is written to DWG as an insert of its block, with the writer's warning (\"N ACAD_TABLE entities were written as what they draw: the version written holds no ACAD_TABLE\"); the DWG reader reads a table as the insert of its block and says so (\"N ACAD_TABLE entities were kept as what they draw: the DWG reader reads a table as the insert of its block, without its cells and style\")"},
    {"*", "HELIX", "(kind)", "ours:SPLINE", "a helix is written as the spline through the points its axis, radius, turns and height give"},
    {"DXF>AC1009|DXF>AC1015|DWG>AC1015|DXF>DWG>*|DWG>DWG>*", "MTEXT", "bg_fill*|box_fill_scale", "absent", "R12, R2000 and an R2000 DWG hold no background mask of an MTEXT (it came with R2004): left out, with the writer's warning (\"the background mask of N MTEXTs was left out: the version written holds none\")"},
    {"*", "MTEXT", "defined_height", "new;ours:0.0", "the writer writes the defined height of an MTEXT (46) from R2007 on, 0 (none) where the file gave none"},
    {"*", "MTEXT", "width", "new", "the writer writes the reference width (0: none) where the file gave none"},
    {"*", "MTEXT", "rotation", "any", "the direction is written as a rotation (50) where the file gave a direction vector (11)"},
    {"*", "TEXT", "align_point", "new;ours:(0.0, 0.0, 0.0)", "a DWG text holds an alignment point; (0,0,0) where the text is left-aligned and it is not used"},
    {"*", "ATTRIB", "align_point", "new;ours:(0.0, 0.0, 0.0)", "a DWG text holds an alignment point; (0,0,0) where the text is left-aligned and it is not used"},
    {"*", "ATTDEF", "align_point", "new;ours:(0.0, 0.0, 0.0)", "a DWG text holds an alignment point; (0,0,0) where the text is left-aligned and it is not used"},
    {"*", "IMAGE", "image_def_reactor_handle", "any", "the writer writes new reactor objects between images and their definitions"},
    {"*", "DIMENSION", "flip_arrow_*", "absent;ref:0", "not a loss: the arrows of R2010 and later dimensions are not flipped (0), the default a reader takes where the value is absent"},
    {"*", "HATCH", "pixel_size", "any", "the pixel size is the authoring program's display setting (group 47): the writer writes its own"},
    {"*", "BLOCK", "(added)", "key:_*", "the writer writes the arrow blocks (_CLOSEDFILLED, _ARCHTICK, ...) its dimension styles name"},
    {"*", "*", "flags", "ref:64", "flag 64 (the entry was referenced when the file was last edited) is the authoring program's, set on saving"},
    {"*", "*", "flags", "ref:65", "flag 64 (the entry was referenced when the file was last edited) is the authoring program's, set on saving"},
    {"*", "BLOCK", "block:flags", "bits:64", "flag 64 (the entry was referenced) is the authoring program's: a DWG file sets it on its block headers where that program's DXF leaves it out of the BLOCK record"},
    {"*", "BLOCK", "block:flags", "bits:2", "flag 2 (non-constant attribute definitions): the model works it out from the block's entities, and model and paper space are written with flags 0"},
    {"DXF>AC1009|DXF>DWG>*|DWG>DWG>*", "BLOCK", "record:units", "any", "R12 and an R2000 DWG hold no insertion units of a block (R2000 DXF does; an R2000 DWG's block header has them from R2007): left out, with the writer's warning (\"the insertion units of N blocks were left out: the version written holds none\")"},
    {"DXF>AC1009", "BLOCK", "block:description", "below:AC1013", "R12 holds no block description (4 came with R2000): left out, with the writer's warning (\"the description of N blocks was left out: the version written holds none\")"},
    {"*", "BLOCK", "block:xref_path", "key:*_SPACE*", "model and paper space refer to no drawing: their blocks are written without a path (a file may repeat the block's name there)"},
    {"DWG>DXF", "BLOCK", "block:xref_path", "ours:", "a block that is no external reference has no path in the DWG file; its authoring program's DXF repeats the block's name there"},
    {"*", "BLOCK", "block:paperspace", "key:*PAPER_SPACE:*;ref:1;ours:0", "only the active paper space's BLOCK record is in paper space: the block of another layout may keep the flag in a file from when it was active, which the model does not hold"},
    {"*", "BLOCK", "block:paperspace", "key:*PAPER_SPACE;ref:0;ours:1", "the active paper space's BLOCK and ENDBLK records are written in paper space, as its authoring program writes them; a file may leave the flag out"},
    {"*", "BLOCK", "(added)", "key:$PAPER_SPACE*", "before R2000 a file holds one paper space: the blocks of the drawing's other paper layouts are written as blocks named $PAPER_SPACE and the layout's number"},
    {"*", "DIMSTYLE", "*", "unset", "the file gives the style no such value: the reader takes the header's variables for the header's current style (and for a DWG style without a text style, the header's), the library's defaults for the others, where ezdxf assumes its own"},
    {"*", "DIMSTYLE", "(added)", "any", "the header names a current dimension style ($DIMSTYLE) the file's table lacks: the reader makes it from the header's variables"},
    {"DWG>DXF", "HEADER", "$DWGCODEPAGE", "from:AC1021;ref:ANSI_1252", "a DWG of R2007 and later holds its texts in Unicode: the code page it names is kept, where its authoring program's DXF says ANSI_1252"},
    {"*", "LAYER", "(added)", "any", "a layer entities name that the file's LAYER table lacks is made by the reader (as the authoring program does on loading) and written"},
    {"*", "STYLE", "font", "ref:;ours:simplex.shx", "a style whose file names no font file (its TrueType face in extended data) gets the default SHX font: the model gives every style a font file"},
    {"*", "SPATIAL_FILTER", "(missing)", "any", "the model holds no block clipping (xclip): the readers say so (\"N SPATIAL_FILTER objects were not converted: the drawing model holds no clipping boundaries of block references\")"},
    {"DWG>DXF", "TABLESTYLE", "(missing)", "file:sample_2000*", "the sample's DWG holds no table style (no TABLESTYLE class or object): its companion DXF, which a later program wrote, does"},
    {"DWG>DXF", "XRECORD", "(missing)", "file:sample_2000*;key:/ACAD_TABLESTYLE/*", "the sample's DWG holds no table style (no TABLESTYLE class or object), nor the XRECORD of its extension dictionary: its companion DXF, which a later program wrote, does"},
    {"*", "PLOTSETTINGS", "(missing)", "key:*{xdict}*", "the model keeps the page setups of ACAD_PLOTSETTINGS, not plot settings in the extension dictionary of a layout: the readers leave them out with their warning (\"the plot settings (PLOTSETTINGS) in the extension dictionaries of N layouts were left out, with the XRECORDs of their own extension dictionaries: the drawing model keeps only page setups and each layout's own plot settings\")"},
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
    {"*", "HEADER", "$INSBASE(count)|$EXTMIN(count)|$EXTMAX(count)", "below:AC1013;ref:2;ours:3", "the header of R12 and older files is written in its R12 form: the insertion base (and from R11 the extents) as 3D points, where the files of R9 and older hold them in 2D"},
    {"*", "*", "*", "key:_*#*", "the writer writes its own arrow blocks (_CLOSEDFILLED, _ARCHTICK, ...)"},
    {"*", "HATCH", "gradient", "absent", "the model holds a gradient only as the fill: the unused gradient a solid fill carries (450 0) is not kept"},
    {"*", "HATCH", "associative", "ref:1;ours:0", "a hatch is written associative only where the boundary objects it follows are written (the file names objects it does not hold)"},
    {"*", "LEADER", "has_hookline", "unset;ours:0", "a leader without a hook line is written with its hook-line flag 0 (75): its authoring program's DXF leaves the flag out for such a leader, which python3-ezdxf reads as 1 (a hook line), where our readers read none, as the leader's DWG record holds it"},
    {"DWG>DXF", "LEADER", "text_height|text_width", "unset;ours:0.0", "a DWG leader holds the size of its annotation whatever its annotation (0 for a leader without), which the writers write (40, 41): its authoring program's DXF leaves both out for a leader without annotation, which python3-ezdxf reads as 1"},
    {"DWG>DXF", "LEADER", "block_color", "from:AC1015;ref:7;ours:8", "the R2000 and later DWG samples hold the colour 8 for a leader's block annotation (77), which their authoring program leaves out of its DXF companions (python3-ezdxf then reads its default, 7): the writer writes the colour the DWG holds"},
    {"DWG>DXF", "LEADER", "text_height", "from:AC1024", "R2010 and later DWG hold no text height and width of a leader's annotation: the reader keeps the defaults"},
    {"DWG>DXF", "LEADER", "text_width", "from:AC1024", "R2010 and later DWG hold no text height and width of a leader's annotation: the reader keeps the defaults"},
    {"DWG>DXF", "SPLINE", "*", "key:894;file:*example_*", "a DWG spline defined by fit points holds its fit points, tangents and tolerance but not the control points its authoring program approximates them with (tolerance 1.0 here): the reader interpolates the fit points"},
    {"DXF>DWG>*", "SPLINE", "*", "key:894;file:*example_*", "a DWG spline holds either its fit data or its control points: one defined by fit points is written by them, and the control points its authoring program approximated them with (tolerance 1.0) are computed anew"},
    {"DXF>DWG>*", "SPLINE", "flags", "bits:1056", "an R2000 DWG holds no spline flags: the reader gives a spline the file holds by its fit points the flags of one made from fit points with chord-length knots (32, 1024), as AutoCAD's DXF of its own R2000 DWG files does, where the DXF gave other flags (8 alone)"},
    {"DXF>DWG>*", "SPLINE", "fit_points(count)", "ours:0", "a DWG spline holds either its fit data or its control points, and the fit form holds no flags: a spline that has both (a closed periodic one, one with tangents beside its control points) is written by its control points with its flags, with the warning \"the fit data (fit points and end tangents) of N spline(s) was left out\""},
    {"DXF>DWG>*", "SPLINE", "start_tangent|end_tangent", "absent", "a DWG spline holds either its fit data or its control points, and the fit form holds no flags: a spline that has both (a closed periodic one, one with tangents beside its control points) is written by its control points with its flags, with the warning \"the fit data (fit points and end tangents) of N spline(s) was left out\""},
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
    {"DXF>AC1009", "GROUP|PLOTSETTINGS|DBCOLOR", "(missing)", "below:AC1013", "R12 holds no OBJECTS section: the DXF writer leaves the groups, page setups and colour-book colours out with its warning (\"N groups (GROUP) were left out: the version written holds no OBJECTS section\")"},
    {"DXF>AC1009", "OLE2FRAME", "(missing)", "below:AC1013", "R12 holds no objects of these kinds nor OLE frames (they came with R13): the writer writes none"},
    {"DXF>AC1009", "LTYPE", "pattern|pattern(count)", "below:AC1013", "R12 line types hold dash lengths only (49): the element flags (74) and the shapes and texts of complex line types are not written"},
    {"DXF>AC1009", "DIMSTYLE", "dimlwd|dimlwe|dimldrblk|dimtxsty|dimdec|dimsd1|dimsd2", "below:AC1013", "R12 dimension styles hold none of the fields R13 added (the line weights, the leader arrow, the text style, decimal places, dimension-line suppression): the writer leaves those other than their defaults out with its warning (\"the dimension variables of N dimension styles were left out: the version written holds none of them (DIMDEC, ...)\")"},
    {"*", "DIMSTYLE", "dimadec|dimaltrnd|dimalttd|dimalttz|dimaltu|dimaltz|dimarcsym|dimatfit|dimaunit|dimazin|dimdsep|dimfit|dimfrac|dimfxl|dimfxlon|dimjogang|dimjust|dimltex1|dimltex2|dimltype|dimlunit|dimtdec|dimtfill|dimtfillclr|dimtmove|dimtolj|dimtzin|dimunit|dimupt", "below:AC1013", "R12 dimension styles hold none of the variables R13 and later added (units, fractions, separators, justification, zero suppression of tolerances and alternate units, fit, the fill and line types of R2007): the writer leaves those a style holds out with its warning (\"the dimension variables of N dimension styles were left out: the version written holds none of them (DIMAZIN, ...)\")"},
    {"*", "DIMSTYLE", "dimfxl|dimfxlon|dimjogang|dimtfill|dimtfillclr|dimarcsym|dimltype|dimltex1|dimltex2", "below:AC1021", "R2000 and R2004 dimension styles hold none of the variables R2007 added (the fixed extension line length, the jog angle, the text fill, the arc symbol, the line types of the dimension and extension lines): the writer leaves those a style holds out with its warning (\"the dimension variables of N dimension styles were left out: the version written holds none of them (DIMFXL, ...)\")"},
    {"DXF>DWG>*|DWG>DWG>*", "DIMSTYLE", "dimfxl|dimfxlon|dimjogang|dimtfill|dimtfillclr|dimarcsym|dimltype|dimltex1|dimltex2", "any", "the R2000 DWG the DWG writer writes holds none of the dimension variables R2007 added: it leaves those a style holds out with its warning (\"the dimension variables of N dimension styles were left out: the version written holds none of them (DIMFXL, ...)\")"},
    {"*", "DIMSTYLE", "dimunit|dimfit", "any", "DIMUNIT and DIMFIT are R13 and R14 variables, which R2000 replaced (DIMLUNIT and DIMFRAC, DIMATFIT and DIMTMOVE) and no version written holds: the writers leave them out with their warning (\"the dimension variables of N dimension styles were left out: the version written holds none of them (DIMUNIT, DIMFIT)\")"},
    {"DXF>AC1009", "DIMSTYLE", "xdata:ACAD_DSTYLE_*", "below:AC1013", "R12 dimension styles hold no line types of dimension and extension lines (extended data of R2007 on): the writer leaves them out with its warning (\"the dimension variables of N dimension styles were left out: the version written holds none of them (DIMLTYPE, ...)\")"},
    {"DXF>AC1009", "DIMENSION", "actual_measurement", "below:AC1013", "R12 dimensions hold no measurement (42)"},
    {"DXF>AC1009", "VIEWPORT", "*", "below:AC1013", "an R12 viewport holds its view (centre, height, target, direction, flags, frozen layers, clipping) in its ACAD extended data (MVIEW), which ezdxf does not read as the viewport's attributes"},
    {"DXF>AC1009", "BLOCK", "xdata:*", "below:AC1013", "R12 holds no block records: the extended data of a block record is not written"},
    {"DXF>AC1009", "LAYOUT", "xdata:*", "below:AC1013", "R12 holds no layouts and dictionaries of its own: their extended data is not written"},
    {"DXF>AC1009", "DICTIONARY", "xdata:*", "below:AC1013", "R12 holds no layouts and dictionaries of its own: their extended data is not written"},
    {"DXF>AC1009", "BLOCK", "(added)", "below:AC1013;key:[*]*#*", "R12 holds no block records: an anonymous block (*D, *T ...), matched by the handle of its record in the reference, is matched by its name's place in the file written"},
    {"DXF>AC1009", "TEXT", "(added)", "below:AC1013;file:mtext_columns_R20*.dxf", "R12 holds no MTEXT: the further lines of a multi-line text are TEXTs under new handles, numbered from the file's next free handle"},
    {"DXF>AC1009|DXF>AC1015|DWG>AC1015", "ATTDEF", "xdata:ACDBATTR", "new;ours:((1070, 0), (1070, 1))", "below R2007 the DXF writer writes an attribute's lock flag as AcDbAttr data: locked (1) where the file gives the flag as group 280 (R2007 and later) or as AcDbAttr data python3-ezdxf does not read from it"},
    {"DXF>AC1009|DXF>AC1015|DWG>AC1015", "ATTRIB", "xdata:ACDBATTR", "new;ours:((1070, 0), (1070, 1))", "below R2007 the DXF writer writes an attribute's lock flag as AcDbAttr data: locked (1) where the file gives the flag as group 280 (R2007 and later) or as AcDbAttr data python3-ezdxf does not read from it"},
    {"DXF>AC1009", "DIMENSION", "leader_length", "absent;ref:0.0;below:AC1013", "before R13 the writer writes a radial or diameter dimension's leader length (40) only where it has one, as the files of R10 and older, which give none: 0, none, is left out"},
    {"DWG>DXF", "LTYPE", "description", "file:gh109_1.dxf", "the DWG holds the description of the line type DOTE with a blank at its end, which the authoring program's DXF of the drawing leaves out"},
    {"DXF>AC1009|DXF>AC1015|DWG>AC1015", "ATTRIB|ATTDEF", "lock_position", "ref:1;ours:0", "below R2007 the DXF writer keeps an attribute's lock flag as its AcDbAttr data (1070 0, 1070 1: the rows of xdata:ACDBATTR), which python3-ezdxf does not read as the flag (280 came with R2007)"},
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
    {"*", "UCS", "(missing)", "any", "the model holds no named coordinate systems (UCS table): the readers say so (\"N UCS table entries were not converted: the drawing model holds no named coordinate systems\")"},
    {"*", "ACAD_EVALUATION_GRAPH", "(missing)", "any", "the model holds no dynamic block parameters: the readers say so (\"N objects of dynamic blocks were not converted (...): the drawing model holds no dynamic block parameters\")"},
    {"*", "BDMDBPERSIDMANAGER", "(missing)", "any", "the model holds no objects of this application's kind: the readers say so (\"N BDMDBPERSIDMANAGER objects were not converted: the drawing model holds no objects of this kind\", or in the shared warning of objects of such kinds)"},
    {"DXF>AC1009", "*", "paperspace", "below:AC1013;ref:1;ours:0", "R12 holds one paper space and no layouts: the entities of the other paper layouts are written in blocks of their own ($PAPER_SPACEn), outside paper space"},
    {"DXF>AC1009", "LAYER", "plot", "below:AC1013", "R12 holds no plot flag of a layer (290 came with R2000): python3-ezdxf reads the default (plotted)"},
    {"DXF>AC1009", "DIMENSION", "xdata:ACAD|xdata:ACAD(count)", "below:AC1013;file:api-cw750-details.dxf,byblock-bylayer.dxf,sample.dxf,sample_binary.dxf", "an R12 dimension's overrides (DSTYLE data) name no records by handle: the overrides of R13 and later that do (the leader arrow block, 341; the text style, 343) are left out, the arrow blocks given by name"},
    {"*", "TEXT|MTEXT|ATTRIB|ATTDEF", "text", "decoded", "the readers hold a text's special codes %%d, %%p and %%c as the characters they stand for (degree, plus-minus, diameter), and the writers keep the \\U+XXXX escapes a file gave and escape the characters outside the code page of a file before R2007: the same characters"},
    {"DXF>*", "BLOCK", "(missing)", "key:$MODEL_SPACE,$PAPER_SPACE", "the readers take the blocks named $MODEL_SPACE and $PAPER_SPACE, R12's names of the spaces, as the spaces at every version: these R2013 files hold empty ones beside *Model_Space (the paper space block is given a layout, with a warning)"},
    {"DXF>*", "STYLE", "(added)", "file:header.dxf", "the file is a HEADER section alone, whose variables name text styles its (absent) STYLE table does not hold ($TEXTSTYLE FG-Title, $DIMTXSTY FG-Note): the writer writes the styles named"},
    {"*", "BLOCK", "(added)", "key:PAPER_SPACE[0-9]*", "a paper-space block that no layout names (*Paper_Space0) is written as a plain block of its name without the *, with the writer's warning"},
    {"DXF>*", "BLOCK", "(added)", "file:Leica_Disto_S910.dxf", "the R12 file holds a BLOCK_RECORD table (an R13 table) naming blocks it does not define (single_point, RH, SP): our reader keeps them as empty blocks, python3-ezdxf reads no BLOCK_RECORD table in an R12 file"},
    {"DXF>*", "DIMSTYLE", "dimtoh", "file:Leica_Disto_S910.dxf;ref:3;ours:0", "a switch outside its values (DIMTOH 3: 0 or 1) is read as 0, with the reader's warning"},
    {"DXF>*", "DIMSTYLE", "dimlim", "file:Leica_Disto_S910.dxf;ref:1000;ours:0", "a switch outside its values (DIMLIM 1000: 0 or 1) is read as 0, with the reader's warning"},
    {"DXF>AC1009", "HEADER", "$HANDLING", "below:AC1013;ours:1;file:POLI-ALL210_12.DXF,small_r13.dxf", "$HANDLING is a switch: these files turn handles on with values other than 1 (22529, 10241), written as 1"},
    {"*", "HEADER", "$DWGCODEPAGE", "file:small_r13.dxf;ref:dos932;ours:ANSI_932", "the file names its code page (Shift-JIS) by its DOS name (dos932): the writer names it as AutoCAD does (ANSI_932)"},
    {"*", "HATCH", "pattern_name", "ref:_SOLID;ours:SOLID", "the model holds a solid fill as a fill, not by name: it is written SOLID, the name AutoCAD gives it, where the file named it _SOLID"},
    {"*", "HATCH", "pattern_name", "ref:SOLID;ours:GRADIENT", "the model holds a gradient fill as a gradient: the writer names its pattern GRADIENT, where the file named it SOLID"},
    {"DXF>AC1015|DXF>DWG>*", "HATCH", "pattern_name|color", "file:*sample*.dxf;key:BD?", "R2000 holds no gradients: a gradient fill is written as the solid fill of its first colour (the index colour nearest it), with the writer's warning"},
    {"*", "STYLE", "xdata:ACAD", "new;ours:((1000, *), (1071, *))", "the writers write the font family of a TrueType text style as its ACAD data (1000 the family, 1071 the font flags) where the file gave none"},
    {"DXF>DWG>*", "HEADER", "$DIMLDRBLK", "file:*dim_sample*.dxf;ref:STANDARD;ours:", "a DWG names the leader arrow block by handle: the name STANDARD, which names no block, comes back as none (the default arrow)"},
    {"DXF>AC1027|DXF>AC1015", "LTYPE", "pattern", "file:sample*.dxf;ref:10;ours:2", "a line type element's kind with a bit of no meaning (74 10: a text, and 8) keeps its known bits (2, the text), with the reader's warning"},
    {"*", "VERTEX", "lineweight", "any", "the model holds no line weight of a polyline's vertex (the polyline's is drawn): the vertices are written with their polyline's, and the readers say where a vertex gave another (by layer when it gave none) with their warning (\"the line weight of N polyline vertices was left out where it differs from its polyline's: the drawing model holds none of a vertex (the polyline's is drawn)\")"},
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
    {"DXF>DWG>*|DWG>DWG>*", "MLINESTYLE", "elements", "file:*additional-entities*", "an element's line type that the file's LTYPE table does not define (BORDERX2 of the style TEST) is kept by its name, which DXF writes back; an R2000 DWG names an element's line type by its place in the LTYPE table, and the element goes by layer: the reader says so (\"a MLINESTYLE names line type 'BORDERX2', which the file's LTYPE table does not hold\")"},
    {"DXF>*", "DIMENSION", "angle", "file:dim_sample.dxf;ref:0", "python3-ezdxf does not read the angle (50) of a rotated dimension that the file gives after its AcDbRotatedDimension marker (E0 and FE 90, E1 180; the file's block *D2 draws E0 vertical): it reads 0 of the file, where ours gives the angle in the place it reads"},
    {"DXF>AC1015|DXF>AC1027", "HATCH", "hatch_style", "file:elliptical-arc-hatch-min.dxf;ours:1", "the file has no HEADER, so python3-ezdxf takes it for R12 and reads none of its HATCH fields: the file gives the hatch style 75 = 1 (outer), which ours keeps"},
    {"DXF>AC1027|DXF>AC1015", "BLOCK|LAYOUT|VIEWPORT", "(added)", "file:cc_dxflib.dxf;key:*PAPER_SPACE:LAYOUT:Layout2,/ACAD_LAYOUT/LAYOUT2,*PAPER_SPACE#VIEWPORT#0", "the file says R12 (AC1009) and holds block records and layouts: python3-ezdxf reads neither in an R12 file, where our reader keeps the layout Layout2 with the block *Paper_Space0 whose record names it (the block record the layout names is none of the file's: with the reader's warning), and the writer gives that paper layout its overall viewport"},
    {"*", "ACDB_BLOCKREPRESENTATION_DATA|ACDB_DYNAMICBLOCKPURGEPREVENTER_VERSION", "(missing)", "any", "the model holds no dynamic block data: the readers say so, naming each kind (\"N objects of dynamic blocks were not converted (...): the drawing model holds no dynamic block parameters\")"},
    {"DXF>*", "INSERT", "column_count|column_spacing|row_spacing", "file:insert_only_col_count_zero.dxf", "an INSERT of 0 columns (70 0), a count beyond its field (1 to 32767), is read as one column, with the reader's warning: an insert of one column and one row is written as a plain INSERT, without the spacings (44, 45 1) that place no further copy"},
    {"DXF>*", "INSERT", "column_spacing|row_spacing", "ours:0", "an INSERT of one column and one row is a single insert, as a DWG holds it: the spacings the file gives it (44, 45), which place no further copy, are not kept"},
    {"DXF>*", "LEADER", "annotation_handle|annotation_type|text_height|text_width", "file:leader-mleader.dxf;key:15CE", "a LEADER whose annotation (340) names a handle no record of the file has is kept without annotation (type 3, no text size), with the reader's warning"},
    // The drawings of a second CAD program (outside/cad-program-2).
    {"DXF>*", "DIMENSION", "(added)", "any", "python3-ezdxf's recover, which reads the references, removes a DIMENSION that names no block (group 2: this program's dimensions name none; its audit says \"Removed DIMENSION without valid geometry block\"): our reader keeps it and makes its block"},
    {"DXF>*", "BLOCK", "(added)", "generated;ours:BLOCK", "the block a DIMENSION that names none is given by our reader (the writer's *D block), under a handle of its own"},
    {"*", "LAYER", "linetype", "ref:[Bb][Yy][Ll][Aa][Yy][Ee][Rr];ours:CONTINUOUS", "a layer cannot take the line type BYLAYER or BYBLOCK: one that names it is read as CONTINUOUS, with the warning \"layer \"...\" names the line type BYLAYER, which a layer cannot take: it was read as CONTINUOUS\""},
    {"*", "LAYER", "linetype", "ref:[Bb][Yy][Bb][Ll][Oo][Cc][Kk];ours:CONTINUOUS", "a layer cannot take the line type BYLAYER or BYBLOCK: one that names it is read as CONTINUOUS, with the warning \"layer \"...\" names the line type BYBLOCK, which a layer cannot take: it was read as CONTINUOUS\""},
    {"*", "*", "layer|linetype|style|dimstyle", "decoded", "a name that holds a \\U+XXXX escape (this program writes the umlauts of its layer names so, in lower-case hex) is read as the character it stands for, and written so where the version's code page holds it: python3-ezdxf keeps the escape as written"},
    {"*", "LAYER|LTYPE|STYLE|DIMSTYLE|BLOCK", "(missing)", "key:*\\U+*", "a name that holds a \\U+XXXX escape is read as the character it stands for, which python3-ezdxf keeps as written: the entry the reference names with the escape is ours under its character (added, as a layer the reader made)"},
    {"DXF>*", "HEADER", "$DWGCODEPAGE", "ref:UNDEFINED;ours:ANSI_1252", "the file names its code page UNDEFINED, which names none: code page 1252 (the library's ANSI setting) stands in its place, with the reader's warning, and is written by its name"},
    {"DXF>*", "IMAGE", "image_def_handle", "file:08.dxf;ours:IMAGEDEF:/ACAD_IMAGE_DICT/*", "the file's IMAGEDEF stands in no dictionary (it holds no ACAD_IMAGE_DICT): the writer lists it in the image dictionary under the name of its picture, where the format keeps image definitions, so that the image names it by that path"},
    {"DXF>*", "IMAGEDEF", "(added)", "file:08.dxf;key:/ACAD_IMAGE_DICT/*", "the file's IMAGEDEF stands in no dictionary (it holds no ACAD_IMAGE_DICT): the writer lists it in the image dictionary under the name of its picture, where the format keeps image definitions"},
    // The objects, compared with all their attributes.
    {"*", "LAYOUT", "shade_plot_resolution_level|shade_plot_custom_dpi", "unset", "the file gives no shade plot resolution (77 and 78 came with R2004): the reader takes draft (0) at 100 dpi, where python3-ezdxf assumes normal (2) at 300 dpi"},
    {"DWG>DXF", "VPORT", "height|center|aspect_ratio", "key:VPORT:[*]ACTIVE;file:TS1.dxf,example_2000.dxf,sample_2000.dxf,gh209_1.dxf,Leader.dxf,Polygon.dxf,Helix.dxf,Text.dxf,circle.dxf,Arc.dxf,Donut.dxf,Line.dxf,Polyline.dxf,Ellipse.dxf,ConstructionLine.dxf,RAY.dxf,gh109_1.dxf", "the *Active view is the window of the session that saved the file: these companions were saved by a program that fitted the DWG's view to a window of another shape, keeping its left and bottom edges and its width (or, in Leader, its height; gh109_1 was zoomed as well, about the same centre X), and the reader keeps the view the DWG holds (read alike from the other DWG files, whose companions give the same view)"},
    {"DWG>DXF", "VPORT", "xdata:ACAD_NAV_VCDISPLAY", "absent;key:VPORT:[*]ACTIVE;file:TS1.dxf,sample_2000.dxf", "the companion's *Active entry holds the view-cube setting of the session that saved it (ACAD_NAV_VCDISPLAY), an application the DWG does not name"},
    {"DWG>DXF|DXF>DWG>*|DWG>DWG>*", "LAYOUT", "viewport_handle", "new;key:/ACAD_LAYOUT/MODEL;ours:VPORT:[*]ACTIVE", "a DWG's model layout may name no viewport where its program's DXF of it names the *Active VPORT: the DWG reader names the *ACTIVE entry the model shows through, also where the reference named none"},
    {"DXF>DWG>*", "LAYOUT", "(added)", "key:/ACAD_LAYOUT/LAYOUT1", "an R2000 DWG holds a paper layout: the DWG writer makes Layout1 where the drawing has none (a file of R12 or one without objects)"},
    {"*", "LAYOUT|MLINESTYLE", "(added)", "key:/ACAD_LAYOUT/MODEL,/ACAD_LAYOUT/LAYOUT1,/ACAD_MLINESTYLE/STANDARD", "the writer writes the objects its version requires (the layouts of model and paper space, the multiline style STANDARD) where the file holds none (a file of R12, or one without objects)"},
    {"DXF>*", "LAYOUT", "standard_scale_type", "file:dimradial_above_long.dxf;ref:34;ours:0", "a standard scale type outside the values the reader knows (75 34: 0 to 32) is read as 0 (scaled to fit), with the reader's warning"},
    {"*", "LAYOUT", "plot_layout_flags", "key:/ACAD_LAYOUT/MODEL;bits:1024", "the model's layout is written with its model flag (1024), which the file's lacks"},
    {"DXF>DWG>*", "BLOCK", "appdata:BLKREFS", "new", "a DWG's block header lists the inserts of its block: the DWG writer lists them where the source DXF, written without the authoring program's index, gave the inserts alone, and the reader gives the list back as the block record's {BLKREFS"},
    {"DXF>DWG>*", "BLOCK", "appdata:BLKREFS(count)", "file:*api-cw750-details*,*ocs2wcs3*", "a DWG's block header lists every insert of its block: the DWG writer keeps the order of the index the source DXF gave ({BLKREFS) and adds the inserts it did not list (these files' indexes leave out inserts the drawings hold)"},
    {"DXF>*|DWG>DXF", "BLOCK", "appdata:BLKREFS(count)", "file:gh109_1*;key:$PLAN$00002763", "a block record's index of its inserts leaves out the entities the writer does not write: these two proxies are kept as placeholders that draw nothing, with the warning \"2 TCH_BLOCK_INSERT entities were not converted: the file stores no graphics for them, so they were kept as placeholders that draw nothing\""},
    {"DWG>DXF", "BLOCK", "appdata:BLKREFS", "file:gh109_1*;key:_ARCHTICK", "the reader keeps the order in which the DWG's block header lists the inserts of _ArchTick (BA4, BA5, C21, C22, 85F, ...); the authoring program's DXF of it lists the same inserts in handle order"},
    {"DXF>AC1009", "BLOCK", "appdata:BLKREFS", "absent", "R12 holds no block records: a block record's {BLKREFS (the authoring program's index of the block's inserts) goes with it, and the inserts stay"},
    {"DXF>AC1009|DXF>DWG>*", "*", "appdata:*", "absent", "R12 and DWG hold no application-defined groups (102 {NAME ... 102 }): the writers leave them out with their warning (\"the application data (groups 102 of other applications) of N records were left out: the version written holds none\")"},
};

// THE SWEEP, BY DESIGN: what the sweep drawings (tests/tools/sweep_drawings.py: every attribute of every kind
// ezdxf defines, at a value other than its default) show that no other drawing holds, and that the conversion does
// not keep by design: each reason quotes the warning the conversion prints where the difference is a loss, or says
// why it is none.
const std::vector<TAcceptedDifference> kSweepByDesign = {
    // The judge's limits and the same values written another way.
    {"*", "*", "*", "decoded", "not a loss: the readers hold a \\U+XXXX escape of a file's text as the character it stands for (also in the extended data and the values of an XRECORD, and in a file of R2007 and later, whose texts need none), and the writers write the character, or its escape where the version's code page lacks it; python3-ezdxf keeps the escapes of a file of R2007 or later and of a binary file as written"},
    {"*", "ATTRIB|ATTDEF", "attribute_type", "any", "not a loss: the kind of an attribute is group 71 of R2018, which older versions give a text's generation flags; python3-ezdxf reads group 71 into both"},
    {"*", "MTEXT", "rect_width|rect_height", "absent", "not a loss: an MTEXT's groups 42 and 43 are the extents of its characters as the authoring program last drew them, which a reader computes again; the writers write none"},
    {"*", "MTEXT", "bg_fill_transparency", "new;ours:0", "not a loss: the writers give a background fill its transparency 0 (opaque), as the authoring program does; a file that gives none has the same fill"},
    {"*", "SPLINE", "control_points(count)|knots(count)", "ref:0", "not a loss: a spline the file defines by its fit points alone is written with the control points and knots of the curve through them besides its fit points, as the authoring program writes it"},
    {"DXF>AC1015|DXF>AC1027", "LTYPE", "pattern|pattern(count)", "file:*sweep_AC1009*", "not a loss: an R12 line type gives its dashes alone; from R13 each dash has its kind (74 0, a plain dash), which the writer gives it"},
    {"DXF>*", "VIEWPORT", "*", "file:*sweep_AC1009*", "python3-ezdxf does not read an R12 viewport's view (its centre, height, direction, target, snap, grid, twist, frozen layers, flags: the MVIEW data of its ACAD extended data) as its attributes: the extended data is compared as such"},
    {"*", "HEADER", "$DIMTXSTY|$DIMSTYLE|$CELTYPE|$CLAYER|$TEXTSTYLE", "r12name", "R12 names hold letters, digits, \"$\", \"-\" and \"_\": a header variable names the entry by the name the entry is written under, with the writer's warning (\"N name(s) were changed to names AC1009 holds ...\")"},
    {"DXF>AC1015|DXF>DXF", "VIEWPORT", "frozen_layers(count)", "below:AC1018;ours:0", "not a loss: an R2000 viewport names its frozen layers in group 341, as the authoring program writes it (331 from R2004), and python3-ezdxf reads them from 331 alone"},
    // What the model does not hold, each with the readers' warning.
    {"*", "*", "plotstyle_handle", "absent", "the model holds no plot style of an entity: the readers say so (\"the plot style of N entities was left out: the drawing model holds no plot styles\")"},
    {"*", "*", "visualstyle_handle|visual_style_handle", "absent", "the model holds no visual style of an entity: the readers say so (\"the visual style of N entities was left out: the drawing model holds no visual styles\"); a viewport's and a VPORT entry's come with their display settings (\"the display settings of N viewports were left out (...)\", \"the display settings of N VPORT entry were left out (...)\")"},
    {"*", "VPORT", "ambient_color_name|shade_plot_setting|plot_style_sheet", "absent", "the model holds no display settings of a VPORT entry: the readers say so (\"the display settings of N VPORT entry were left out (grid display, lighting, brightness and contrast, ambient colour, background): the drawing model holds none\")"},
    {"*", "VIEWPORT|VPORT|LAYOUT", "ucs_handle|ucs_base_handle|base_ucs_handle", "absent", "the model holds no named coordinate systems: the UCS an entry names goes with the UCS table, which the readers name (\"N UCS table entries were not converted: the drawing model holds no named coordinate systems\")"},
    {"DXF>DWG>*", "HEADER", "$UCSNAME|$UCSBASE|$UCSORTHOREF|$PUCSNAME|$PUCSBASE|$PUCSORTHOREF", "ours:", "the model holds no named coordinate systems (\"N UCS table entries were not converted: ...\"), and a DWG names the current UCS by handle: the DWG writer leaves the names out with its warning (\"N header variables were left out: they name objects by handle, and the file written does not hold those objects ($UCSBASE, $UCSNAME, ...)\")"},
    {"*", "DGNUNDERLAY|DWFUNDERLAY", "(missing)", "any", "the model holds no underlays: the readers say so (\"N DGNUNDERLAY entity was not converted: the drawing model holds no underlays\")"},
    {"*", "DGNDEFINITION|DWFDEFINITION", "(missing)", "any", "not a loss of its own: the definition of an underlay serves the underlays, which the readers name (\"N DWFUNDERLAY entity was not converted: the drawing model holds no underlays\")"},
    {"*", "XRECORD|DICTIONARY", "(missing)", "holdergone", "not a loss of its own: the extension dictionary of a record left out (of a kind the model does not hold, which the readers name) goes with it, with its XRECORDs"},
    {"*", "SUN", "(missing)", "any", "the model holds no lights: the readers say so (\"N SUN object was not converted: the drawing model holds no lights\")"},
    // What the versions written do not hold, each with the writers' warning.
    {"DXF>AC1009|DXF>AC1015|DXF>DWG>*", "*", "color_name|bg_fill_color_name", "absent", "the version written holds no colour books (they came with R2004): the colour's index and true colour are written, with the writer's warning (\"the colour-book names of N records were left out: the version written holds no colour books\")"},
    {"DXF>AC1009|DXF>AC1015|DXF>DWG>*", "*", "xdata:*", "cut;file:*sweep_AC102[147]*", "a text of extended data holds at most 255 bytes in the version written: one that takes more (a text of R2007 or later whose characters the code page lacks, written as escapes) is cut, with the writer's warning (\"... a text of the extended data of application SWEEP_FIRST was cut to 255 bytes, the most a DXF file holds\", \"... the most a DWG file holds\")"},
    {"DXF>AC1009", "TEXT|ATTRIB|ATTDEF|DIMENSION", "text", "cut;file:*sweep_AC102[147]*", "an R12 text holds at most 255 bytes: one of R2007 or later whose characters the code page lacks takes more as escapes and is cut, with the writer's warning (\"TEXT ...: a text longer than the target holds was cut to fit\")"},
    {"DXF>AC1015|DXF>DWG>*", "HATCH", "color|pattern_name|gradient", "from:AC1018", "R2000 holds no gradients: a gradient fill is written as the solid fill of its first colour, with the writer's warning (\"gradients were written as solid fills of their first colours: the version written holds no gradients\")"},
    {"DXF>AC1015|DXF>DWG>*", "IMAGE|WIPEOUT", "clip_mode", "ref:1;ours:0", "R2000 holds no clip mode (290 came with R2010): an inverted clip is written as a normal one, with the writer's warning (\"IMAGEENT ...: the inverted clip was written as a normal clip: the version written holds no clip mode\")"},
    {"DXF>AC1009", "MPOLYGON", "(kind)", "ours:INSERT", "R12 holds no MPOLYGON: it is written as the INSERT of a block of what it draws, with the writer's warning (\"N MPOLYGON entity was written as what it draws: the version written holds no MPOLYGON\")"},
    {"DXF>AC1009", "DIMENSION", "line_spacing_factor", "absent", "R12 holds no line spacing of a dimension's text (41 came with R2000): the writer leaves it out with its warning (\"the line spacing of dimension texts was left out: the version written holds none\")"},
    {"DXF>AC1009", "ACDBPLACEHOLDER", "(missing)", "below:AC1013", "R12 holds no plot style names: the writer leaves the styles out, and the layers that name one with its warning (\"the plot styles of N layers were left out: the version written holds none\")"},
    {"DXF>AC1009|DXF>DXF", "BLOCK", "block:description", "below:AC1013;ours:", "R12 holds no block description (4): the writer leaves it out with its warning (\"the description of N block was left out: the version written holds none\")"},
};

// OPEN: losses of what the model holds that nobody fixes yet, each a fault to fix (the row names it and the part of
// the writer it lies in), and differences not yet explained; the figures of each row are printed by the test.
// Remove a row with its fix.
const std::vector<TAcceptedDifference> kOpen = {
    // Found by the sweep drawings (tests/tools/sweep_drawings.py), by cause. Texts and shapes:
    {"*", "TEXT|ATTRIB|ATTDEF|SHAPE", "thickness", "file:*sweep_*;ours:0", "FAULT (all routes): the model holds no thickness (39) of a text, attribute or shape (TkvDXFText has none): it is left out without a warning (e.g. TEXT 232 of sweep_AC1027, 464.71 -> 0)"},
    {"DXF>DXF|DXF>AC1009", "TEXT|ATTRIB", "text", "cut;file:*sweep_AC1009*,*sweep_AC101[58]*", "FAULT (R12): a diameter sign a text gives as %%c is read as U+2205 and written back as \\U+2205 (7 bytes for 3): an R12 text of up to 255 bytes grows beyond them and is cut, with the writer's warning (\"TEXT 14D: a text longer than the target holds was cut to fit\"), where writing %%c again would keep it whole"},
    // Polylines:
    {"*", "VERTEX", "color|true_color|color_name", "file:*sweep_*", "FAULT (all routes): the writers give a polyline's vertices the polyline's colour (index, true colour, colour book), where the file gave them their own (BYLAYER when none), without a warning as the line weight of a vertex has (e.g. VERTEX 1CA/0 of sweep_AC1027, 256 -> 147)"},
    {"*", "VERTEX", "tangent", "file:*sweep_*;absent", "FAULT (all routes): the model holds no curve-fit tangent (50) of a polyline's vertex: it is left out without a warning (e.g. VERTEX 1D8/0 of sweep_AC1027, 329.41 -> none)"},
    {"*", "XRECORD", "(missing)", "file:*sweep_*;key:*/[0-9]*/{xdict}/*", "FAULT (all routes): the extension dictionary of a polyline's vertex is not written, with its XRECORDs, and no warning names it (e.g. 1CA/0/{xdict}/SWEEP_RECORD of sweep_AC1027)"},
    {"*", "POLYLINE", "n_smooth_density|m_smooth_density", "file:*sweep_*", "FAULT (all routes): the readers take a polygon mesh's surface densities (73, 74) for its vertex counts also where its vertices are not smoothed (flag 4 clear), so that a 3 x 4 mesh of densities 6 x 8 is 'repaired' to 6 x 2 (\"the POLYLINE with handle 1EC is a polygon mesh of 6 x 8 vertices, but holds 12: its counts were made 6 x 2\")"},
    // Dimensions and leaders:
    {"*", "DIMENSION", "insert", "file:*sweep_*", "FAULT (all routes): the model holds a dimension as the insert of its block, whose point (the block's insertion, 0,0,0 once loaded) stands for the file's 12, the insertion point of the dimension's clones (baseline and continued dimensions): the writers write 0,0,0 (e.g. DIMENSION 100 of sweep_AC1027, 4943.07 -> 0)"},
    {"*", "DIMENSION", "flip_arrow_1|flip_arrow_2", "file:*sweep_*;absent", "FAULT (all routes): the model holds no flipped arrows of a dimension (74, 75): they are left out without a warning"},
    {"*", "DIMENSION", "leader_length", "file:*sweep_AC1009*;absent", "FAULT (R12 source): the leader length (40) of an R12 radial or diameter dimension is not written from R13 on (e.g. DIMENSION A5 of sweep_AC1009, 10.62 -> none)"},
    {"*", "DIMSTYLE", "dimblk", "file:*sweep_AC1009*;ref:[!_]*;ours:_*", "FAULT (R12 source): an R12 dimension style's arrow block name (5, ARCHTICK, CLOSEDBLANK) is written as the name of the standard arrow (_ARCHTICK, _CLOSEDBLANK), another block than the file's"},
    {"*", "HEADER", "$DIMBLK|$DIMBLK1|$DIMBLK2|$DIMLDRBLK", "file:*sweep_*", "FAULT (all routes): the arrow blocks the header names by standard name are written under other names (_DOT as Dot, _ARCHTICK as ArchTick, _OPEN as Open) or none (_OPEN30 as \"\")"},
    {"*", "LEADER", "normal_vector", "file:*sweep_*", "FAULT (all routes): a leader's normal (210) is written as (0, 0, 1) by the DXF writer (e.g. LEADER 198 of sweep_AC1027)"},
    {"DXF>DWG>*", "LEADER", "has_hookline|vertices|vertices(count)", "file:*sweep_*", "FAULT (DWG route): a leader without a hook line (75 0) comes back with one, and a vertex more, through the DWG writer and reader (e.g. LEADER 198 of sweep_AC1027, 3 vertices -> 4)"},
    // Views and layouts:
    {"*", "VIEWPORT", "perspective_lens_length", "file:*sweep_*", "FAULT (all routes): a viewport's lens length (42) is written 50 (e.g. VIEWPORT 261 of sweep_AC1027, 85 -> 50)"},
    {"*", "LAYOUT", "ucs_origin|ucs_xaxis|ucs_yaxis", "file:*sweep_*", "FAULT (all routes): a layout's own UCS (13, 16, 17) is written as the world's (e.g. the sweep's paper layout's origin -1803.17 -> 0)"},
    {"*", "LAYOUT", "insert_base", "file:*sweep_*", "FAULT (all routes): a layout's insertion base (12) is written 0,0,0 (the helper on the writers' faults mends it)"},
    // Objects and table entries:
    {"*", "MLINESTYLE", "description", "file:*sweep_*", "FAULT (all routes): a multiline style's description (3) is written empty"},
    {"DXF>DWG>*", "MLINESTYLE", "elements", "file:*sweep_*", "FAULT (DWG route): a multiline style element's line type comes back as another line type of the table through the DWG (DASHDOT Swéep Ä -> TEXTLINE Swéep Ä: the index the DWG names it by is off by one)"},
    {"*", "BLOCK", "record:explode", "file:*sweep_*", "FAULT (all routes): a block record's explodability (280 0) is written 1"},
    {"*", "APPID|XRECORD", "xdata:*|appdata:*|(missing)", "file:*sweep_*;key:APPID:*", "FAULT (all routes): the extended data, the application-defined groups and the extension dictionary of an APPID entry are not written (the application data counted in the writer's warning \"the application data (groups 102 of other applications) of N records were left out: the version written holds none\", which R2000 and later do hold)"},
    {"*", "RASTERVARIABLES|WIPEOUTVARIABLES", "xdata:*", "file:*sweep_*", "FAULT (R2000 and later): the image and wipeout variables are written anew, under new handles: what names them (a 1005 of extended data) names nothing"},
    {"*", "XRECORD", "(missing)", "file:*sweep_*;key:/ACAD_IMAGE_VARS/*,/ACAD_WIPEOUT_VARS/*,/ACAD_IMAGE_DICT/*", "FAULT: the extension dictionaries of the image and wipeout variables (all routes) and of an image definition (through DWG) are not written, with their XRECORDs"},
    {"*", "LAYER|LTYPE|STYLE|DIMSTYLE|VPORT", "xdata:*", "file:*sweep_*;ours:(dangling)", "FAULT (R12 output): the R12 writer gives table entries new handles, and a handle of extended data (1005) that named a layer, line type, text style, dimension style or VPORT entry is written as it was and names nothing (one that named a block record is left out: R12 keeps the handles of entities only)"},
    {"*", "MPOLYGON", "fill_color|gradient|pixel_size|paths", "file:*sweep_*", "FAULT: an MPOLYGON's fill colour (63) is not written at R2000, its gradient data and pixel size (47) not at all, and its paths change through the DWG (3 -> 7)"},
    {"DXF>DWG>*", "SPLINE", "flags", "file:*sweep_*;ref:24;ours:8", "FAULT (DWG route): a linear planar spline's flags 24 come back 8 through the DWG (the helper on the writers' faults mends the spline flags)"},
};

// The pairs of the routes above for the drawings of ASet, compared; fails on every difference no row takes.
void CompareProperties(corpusconv::TSampleSet ASet, size_t ARoutes)
{
  // The four tests consist of one call to this function, so leaving it early ends the test as
  // well, whether through a missing samples directory here or a failed ASSERT further down. The
  // ASSERT macros of GoogleTest return from the function they stand in and so need it to return
  // void. If a test ever does more after calling CompareProperties, it must check for a fatal
  // failure or a skip itself, because control comes back to it in both cases.
  QV_SAMPLES_DIR_OR_SKIP(samples);
  // Declared at function scope because ComparePairs, near the end, is given its path. The object
  // has to be alive until that call has returned, so do not move it into a narrower block or pass
  // on a path taken from a temporary. Each call of CompareProperties makes an object of its own,
  // so the four tests do not hand one over between them.
  qtest::TempDir dir;

  // The pairs, and what could not be converted (a sample our readers refuse: not compared, listed).
  const corpusconv::TSampleConversions& conversions = corpusconv::SampleConversions(samples, ASet);
  // Compared with an empty string, so that the text of a failure is printed as the differing
  // value. It is an EXPECT and not an ASSERT: the test is then already failed, but the samples
  // that do exist are still converted, paired and compared, and their differences are reported in
  // the same run. The test of the invalid drawings stops at this point instead, because it needs
  // the records file written beside its drawings.
  EXPECT_EQ(conversions.GeneratorFailure, "");
  // With no samples the loop below would add nothing and there would be no difference to report,
  // so an empty set has to fail here and not pass as a set without differences. The later check on
  // the pairs covers the other case, where samples exist but none of them gave a file to compare.
  ASSERT_FALSE(conversions.Samples.empty());
  // The four strings go to ComparePairs by position, so the order route, reference, converted,
  // folder is part of the contract with it. Swapping the reference and the converted file would
  // still compile, but would turn what the writer left out into what it added, and the conditions
  // "absent" and "new" of the accepted rows would then match the wrong way round.
  std::vector<std::array<std::string, 4>> pairs;  // route, reference, converted, folder
  // Each sample takes exactly one of the five branches below, chosen by its flags in this order:
  // Sweep, then FromDWG without Outside, then FromDWG with it, then DXF without Outside, then DXF
  // with it. The sets are not asked for here, since a sample carries all that decides its routes.
  // A new kind of sample needs a branch of its own ahead of any whose condition it also meets.
  for (const corpusconv::TSample& sample : conversions.Samples) {
    // Looks up the file written for one form of this sample, such as "AC1015" for the R2000 DXF. A
    // form that is not in the map gives an empty string and no failure, and the code below relies
    // on that: add drops a pair whose converted file is empty, and the routes that take a written
    // file as their reference test for the empty string first. The map is searched with find
    // because the sample is const and a lookup must not create an entry.
    const auto written = [&](const std::string& AForm) {
      const auto it = sample.Written.find(AForm);
      return it == sample.Written.end() ? std::string() : it->second.string();
    };
    // (An empty reference: the converted file is only read and audited.)
    const auto add = [&](const char* ARoute, const std::string& AReference, const std::string& AConverted) {
      // The two empty strings mean different things. An empty converted file means the form was
      // not written, so there is nothing to judge and the pair is dropped without a failure here.
      // An empty reference is kept and asks for the weaker check. A caller whose reference is
      // itself a file we write must therefore make sure it exists before calling, or a failed
      // conversion would quietly turn a comparison into a mere audit.
      if (!AConverted.empty()) pairs.push_back({ARoute, AReference, AConverted, sample.Folder});
    };
    // The form of the DXF written from the DWG, that is, of the round trip. For a sample whose
    // Back is AC1027 the key is "dwg_AC1027". The routes below give the version after the DWG as
    // fixed text, AC1015 for the samples with companions and AC1027 elsewhere, and take their
    // reference in that same version. So Back has to agree with both: if it is changed for a set,
    // the route name and the reference form must change with it.
    const std::string back = "dwg_" + sample.Back;
    // Tested before FromDWG and Outside, so a sweep drawing takes these routes whatever its other
    // flags say. Its source is used as the reference without asking JudgeReadsFaithfully, unlike
    // the other DXF sources below: each sweep drawing is compared in full on its DXF routes, and
    // what python3-ezdxf reads differently in one must be covered by a row.
    if (sample.Sweep) {
      // Each route once: the version of the drawing's own is its DXF>DXF.
      add("DXF>DXF", sample.Source.string(), written(sample.Version));
      // A drawing of version AC1015 gets DXF>DXF above and here DXF>AC1009 and DXF>AC1027; one of
      // AC1018, which is none of the three, gets all three. The version equal to the drawing's own
      // is skipped because it names the same written file as DXF>DXF, which would be compared
      // twice. The conditional maps the version to the route's full name, and std::string is used
      // in it so that the text is compared and not two pointers.
      for (const char* version : {"AC1009", "AC1015", "AC1027"})
        if (sample.Version != version) add(version == std::string("AC1009")   ? "DXF>AC1009"
                                           : version == std::string("AC1015") ? "DXF>AC1015"
                                                                              : "DXF>AC1027",
                                           sample.Source.string(), written(version));
      // Both files come from the same reading of the drawing, one written straight as R2013 DXF,
      // the other by way of a DWG. What the DXF reader leaves out is missing from both and gives
      // no difference, so what remains is due to the DWG step. The test for the reference is
      // needed because add accepts an empty one: without it a failed R2013 conversion would leave
      // the round trip audited but not compared.
      if (!written("AC1027").empty()) add("DXF>DWG>AC1027", written("AC1027"), written(back));
    } else if (sample.FromDWG && !sample.Outside) {
      // The one route whose reference was written by another program and not by us, so it also
      // shows what our DWG reader misses; the other DWG routes compare two of our own files.
      // Version has to name the companion's version here, since two files of different versions
      // would differ by all that one of them cannot hold. That the companion was saved in a
      // session of its own explains the many accepted rows for times, views and round-trip records
      // on this route.
      add("DWG>DXF", sample.Companion.string(), written(sample.Version));
    } else if (sample.FromDWG) {
      // There is no DXF of the same drawing to compare with, so the reference is left empty on
      // purpose. This call stands outside the test that follows because add already drops the pair
      // when the R2013 file was not written. The route still counts as one of the seven expected
      // for the outside drawings, although it yields findings of the reader and the audit and no
      // property differences.
      add("DWG>AC1027", "", written("AC1027"));
      // The R2013 DXF becomes the reference of both routes inside, so both are left out when it
      // was not written. Handing add an empty reference would keep them as files to audit, under
      // route names that promise a comparison.
      if (!written("AC1027").empty()) {
        // The reference is our own R2013 file because the drawing has no other DXF. Both files are
        // written from what the DWG reader took from the source, so a value the reader missed is
        // absent from both and cannot show up here. What does show is the step down from R2013 to
        // R2000, for example true colours and the background mask of an MTEXT, and the rows naming
        // DWG>AC1015 accept those.
        add("DWG>AC1015", written("AC1027"), written("AC1015"));
        // The drawing passes the DWG reader twice on this route and once in the reference. What
        // the first reading lost is lost in both files, so a difference here comes from writing
        // the DWG or from reading that DWG again. Since the DWG written is an R2000 one, what that
        // version cannot hold also appears as a difference although the final file is R2013, which
        // is why many rows name DWG>DWG>* together with DWG>AC1015.
        add("DWG>DWG>AC1027", written("AC1027"), written(back));
      }
    } else if (!sample.Outside) {
      // An empty string takes the place of a source that python3-ezdxf misreads, so the files
      // written of it keep their pairs and are still read and audited, but are not blamed for the
      // judge's reading. The judge's name must be the one given to ComparePairs at the end, as
      // both concern the same reader. The round trip through DWG further down does not use this
      // value: its reference is a file of ours and stays comparable even where the source is not.
      const std::string source =
          corpusconv::JudgeReadsFaithfully(samples, sample.Source, "ezdxf") ? sample.Source.string() : "";
      // Both files have the same version here, so a difference cannot be excused by what an older
      // version lacks, except where the source is newer than what we write. The accepted rows take
      // this into account by route name: a row for DXF>AC1009 does not match this route, even when
      // the sample itself is R12, and a row meant for both has to name both, as
      // "DXF>AC1009|DXF>DXF" does.
      add("DXF>DXF", source, written(sample.Version));
      // An R12 sample was already written as R12 for the route above, and comparing the same file
      // again under this name would let the many rows narrowed to DXF>AC1009 accept what an R12 to
      // R12 conversion should keep. A sample older than R12, say AC1006, does get both routes,
      // since its own version and AC1009 are two different files.
      if (sample.Version != "AC1009") add("DXF>AC1009", source, written("AC1009"));
      // Here the round trip is judged at R2000, the version of the DWG in between, so the
      // reference has already lost what R2000 DXF cannot hold and fewer differences have to be
      // accepted than at R2013. The rows that remain concern what DXF and DWG of the same version
      // hold differently, such as a spline's flags or the insertion units of a block. As above, a
      // missing reference leaves the pair out instead of reducing it to an audit.
      if (!written("AC1015").empty()) add("DXF>DWG>AC1015", written("AC1015"), written(back));
    } else {
      // A source ezdxf misreads is left out: the files written of it are only read and audited.
      const std::string source =
          corpusconv::JudgeReadsFaithfully(samples, sample.Source, "ezdxf") ? sample.Source.string() : "";
      // The outside drawings have no DXF>DXF route. Each is written in the same three versions
      // whatever its own, so an R12 drawing is also raised to R2013, and a drawing that is R2013
      // already is compared with its own version under this name. Going up brings additions
      // instead of losses, such as the layouts and dictionaries a newer version requires, which
      // the rows with "(added)" accept.
      add("DXF>AC1027", source, written("AC1027"));
      // Taken from the same source as the R2013 route, not from the R2013 file, so the two results
      // can be read side by side: a difference on both points to the reader or the drawing model,
      // one on this route alone to what the R2000 writer leaves out.
      add("DXF>AC1015", source, written("AC1015"));
      // Added without a test of the version, unlike for the samples above: an R12 drawing of
      // another program is compared as R12 to R12 under this route's name. The rows narrowed to
      // DXF>AC1009 therefore apply to it too, which is why some of them name single R12 files and
      // the exact values accepted for them.
      add("DXF>AC1009", source, written("AC1009"));
      // The reference is our R2013 DXF and not the source, so this route compares properly even
      // for a drawing whose source was set aside as misread. It measures the DWG step alone, and
      // the losses of reading the source or of writing R2013 DXF are left to the DXF>AC1027 route,
      // where they are reported once and not again here.
      if (!written("AC1027").empty()) add("DXF>DWG>AC1027", written("AC1027"), written(back));
    }
  }
  // Samples may exist while none of their conversions gave a file, because add drops such pairs in
  // silence. Stopping here gives that case a failure of its own, and no comparison is started with
  // nothing in it. It says nothing about a single route that came out empty; the count of routes
  // at the end is there for that.
  ASSERT_GT(pairs.size(), 0u);

  // The order of the lists matters, as the first row that matches a difference takes it. A
  // flipped-arrow value of 0 that is missing from a dimension of a sweep drawing matches the row
  // "absent;ref:0" here and a row of the open list as well; with this list first it counts as by
  // design, and only values other than 0 reach the open row. The lists are passed as pointers to
  // constants of this file, which outlive the call and are not copied.
  std::vector<std::pair<const char*, const std::vector<TAcceptedDifference>*>> lists = {{"by design", &kByDesign}};
  // Some of these rows are far wider than the general ones, so they are offered for the sweep
  // drawings alone. The row "decoded" here covers all kinds and attributes on all routes, where
  // the general list allows it for the texts of four kinds and for a few names. Added for the
  // other sets, such a row could take a difference in a real drawing that nobody has looked at.
  // The label is the same as the first list's, so both report as by design.
  if (ASet == corpusconv::TSampleSet::Sweep) lists.emplace_back("by design", &kSweepByDesign);
  // Last, so that a row here takes what no reason by design explains. The list is passed for all
  // four sets, but each of its rows at present carries a file pattern with "sweep_" in it, so it
  // is the sweep drawings whose differences it is there to accept. A row for another set has to
  // name its files as narrowly, or it would apply to the drawings of all sets.
  lists.emplace_back("open", &kOpen);
  // Nothing after this call looks at the differences, so failing on one that no row takes has to
  // happen inside it; the result is used here for its routes alone. The list of what could not be
  // converted goes along, because those files have no pair that would mention them. The name
  // "ezdxf" and the list of unreadable sources belong together with the checks of
  // JudgeReadsFaithfully above. The script is found through the source directory set at build
  // time, not through the working directory.
  const corpusconv::TFindings findings = corpusconv::ComparePairs(
      std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/property_compare.py", pairs, lists, dir.Path(), "values",
      conversions.NotConverted, samples, "ezdxf", corpusconv::kUnreadableSources);
  // Guards against a route that vanishes: if one kind of conversion failed for all samples, its
  // pairs would be dropped above and the remaining routes could still pass without a difference.
  // The number is exact, so adding or removing a route in a branch above means changing the number
  // in each test whose set reaches that branch. A single lost sample does not change it, as long
  // as another sample still gives the route.
  EXPECT_EQ(findings.Routes.size(), ARoutes);
}

// The set with companion files, and so the one that can check the DWG reader against a DXF another
// program wrote. Its samples reach the two branches for drawings without the Outside flag, and the
// round trip through DWG is judged at R2000 here, not at R2013 as in the other three tests.
TEST(PropertyCompareCorpus, SamplesDifferOnlyByAcceptedRows)
{
  // Four routes: DXF>DXF, DXF>AC1009 and DXF>DWG>AC1015 from the DXF samples, and DWG>DXF from the
  // DWG samples. DXF>AC1009 depends on at least one DXF sample of a version other than R12, so a
  // reduced set of samples can fail on this number without any difference being found.
  CompareProperties(corpusconv::TSampleSet::Samples, 4);
}

// These drawings reach the two branches for the Outside flag, so the DWG files among them have no
// reference but our own R2013 output. Losses of the DWG reader that are the same in both files of
// a pair do not show here; the test of the samples and the comparison with libredwg-web are what
// can find those.
TEST(PropertyCompareCorpus, OutsideDrawingsDifferOnlyByAcceptedRows)
{
  // Seven routes: DXF>AC1027, DXF>AC1015, DXF>AC1009 and DXF>DWG>AC1027 from the DXF drawings, and
  // DWG>AC1027, DWG>AC1015 and DWG>DWG>AC1027 from the DWG drawings. The set must therefore hold
  // drawings of both formats; with DXF drawings alone the count would be four.
  CompareProperties(corpusconv::TSampleSet::Outside, 7);
}

// Kept as a test of its own, so that the library passes, fails and prints its figures apart from
// the other outside drawings, and so that its expected count can differ from theirs. It is judged
// by the same general and open rows; a row without a file pattern that is added for the library
// applies to the samples and the outside drawings as well.
TEST(PropertyCompareCorpus, PartLibraryDiffersOnlyByAcceptedRows)
{
  // Four and not seven, because the count expects just the routes of the branch for outside DXF
  // drawings: DXF>AC1027, DXF>AC1015, DXF>AC1009 and DXF>DWG>AC1027. A DWG drawing added to the
  // library would bring in up to three more routes and make this number fail until it is raised.
  CompareProperties(corpusconv::TSampleSet::Library, 4);
}

// Here an attribute that the drawing model does not hold cannot pass unnoticed by happening to
// equal the default: the drawings give values other than the defaults, so leaving one out shows as
// a difference. This is the test that a newly supported attribute should affect first, and the one
// whose rows go when a loss is mended. It is also the one set for which the extra list of sweep
// rows is added.
TEST(PropertyCompareCorpus, SweepDiffersOnlyByAcceptedRows)
{
  // Five routes: DXF>DXF, DXF>AC1009, DXF>AC1015, DXF>AC1027 and DXF>DWG>AC1027. A drawing whose
  // own version is one of the three fixed ones gives four of them, as its own version is left out:
  // an AC1009 drawing gives no DXF>AC1009. The full five come from drawings of different versions
  // together, or from a single one of another version such as AC1018.
  CompareProperties(corpusconv::TSampleSet::Sweep, 5);
}

}  // namespace
