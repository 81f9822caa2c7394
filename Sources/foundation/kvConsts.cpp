#include "foundation/kvConsts.h"

#include <limits>
#include <mutex>

TObject::~TObject() = default;

namespace {


TkvHeadVarStruct MakeHeadVars(bool metric)
{
  TkvHeadVarStruct h;
  h.CEColor = {acIndexColor, 256, {}};
  h.CLayer = u"0";
  h.CELType = u"BYLAYER";
  h.CELTScale = 1.0;
  h.CELWeight = -1.0;
  h.CodePage = 0;
  h.DimStyle = u"STANDARD";
  h.DimTextStyle = u"STANDARD";
  // The imperial dimension variables are the format's defaults, which a dimension style or a header that leaves a
  // variable out holds, in a metric drawing too: the authoring program's DWG of a drawing holds them where its DXF of
  // the same drawing gives a style no variable (alternate units 25.4 to the inch, a text gap of 0.09, the lines'
  // weights by block ...).
  TkvDimStyle& d = h.DimProps;
  d.Alt = false;
  d.AltF = metric ? 1 / 25.4 : 25.4;
  d.Sah = false;
  d.Cen = 0.09;
  d.ClrD = d.ClrE = d.ClrT = {acIndexColor, 0, {}};
  d.LFac = 1.0;
  d.LwD = LineWeightByBlock;
  d.LwE = LineWeightByBlock;
  d.Scale = 1.0;
  d.Tad = 0;
  d.Tix = 0;
  d.Asz = metric ? 2.5 : 0.18;
  d.Dec = metric ? 2 : 4;
  d.Exe = metric ? 2.5 : 0.18;
  d.Exo = metric ? 0.868 : 0.0625;
  d.Gap = metric ? 0.868 : 0.09;
  d.Tih = metric ? 0 : 1;
  d.Toh = metric ? 0 : 1;
  d.Txt = metric ? 2.5 : 0.18;
  h.TextStyle = u"STANDARD";
  h.FilletRadius = 0.5;
  h.InsUnits = metric ? 6 : 4;
  h.LTScale = 1.0;
  h.Measurement = metric;
  h.PointDisplayMode = 0;
  h.PointDisplaySize = 0.0;
  h.TextSize = metric ? 2.5 : 0.18;
  h.TileMode = 1;
  h.UCSXDir = {1, 0, 0};
  h.UCSYDir = {0, 1, 0};
  h.Version = 0;
  h.AttMode = attNormal;
  return h;
}

thread_local bool tLoadPreviewOnly = false;

}  // namespace


const TkvColorCAD ColorCADByBlock{acIndexColor, 0, {}};
const TkvColorCAD ColorCADByLayer{acIndexColor, 256, {}};
const TkvColorCAD ColorCADIndex7{acIndexColor, 7, {}};
const TkvColorCAD ColorCADWhite{acRGBColor, 0x00FFFFFF, {}};

const int LineWeightCodes[LineWeightCodesCount] = {0,  5,  9,  13, 15,  18,  20,  25,  30,  35,  40,  50,
                                                   53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

const TFRect BadRectSentinel{1e20, -1e20, 1e20, -1e20, 1e20, -1e20};
const TF2DRect BadRect2DSentinel{1e20, -1e20, -1e20, 1e20};
const TFMatrix IdentityMatrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
const TFPoint ZeroPoint{0, 0, 0};
const TF2DPoint ZeroPoint2D{0, 0};
const TFPoint DefaultExtrusion{0, 0, 1};
const TFPoint UnitScale{1, 1, 1};
const TFPoint AxisX{1, 0, 0};
const TFPoint AxisY{0, 1, 0};
const TFPoint AxisZ{0, 0, 1};
const TFPoint MaxPoint{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::max()};
const TFRect ZeroRect{};
const TF2DRect ZeroRect2D{};

const TkvHeadVarStruct DefaultHeadVars = MakeHeadVars(false);
const TkvHeadVarStruct HeadVarsTemplate = MakeHeadVars(true);

const TkvHeadVarStruct& DetachedHeadVars()
{
  // Built once, on first use, from the template (start-up order does not matter this way).
  static const TkvHeadVarStruct detached = [] {
    TkvHeadVarStruct h;
    InitHeadVars(h);
    return h;
  }();
  return detached;
}

void InitHeadVars(TkvHeadVarStruct& R) { R = HeadVarsTemplate; }

void ResetToBadRect(TFRect& R) { R = BadRectSentinel; }

TkvLibrarySettings& LibrarySettings()
{
  static TkvLibrarySettings settings;
  return settings;
}

int GetCirclePartsSetting()
{
  const int v = LibrarySettings().CircleParts;
  return v > 4 ? v : 48;
}

int GetSplinePartsSetting()
{
  const int v = LibrarySettings().SplineParts;
  return v > 4 ? v : 24;
}

bool GetLoadPreviewOnly() { return tLoadPreviewOnly; }
void SetLoadPreviewOnly(bool value) { tLoadPreviewOnly = value; }
