// The XML form of the filled areas.
#include "entities/DXFConvHatch.h"

// Writes the attributes of the filled areas and reads them back, one class level at a time. A
// writer calls its base class first, so the base attributes come before its own; a reader takes
// the names it knows and hands every other name to its base class, answering what that answers.
// Boundaries and pattern families are child elements that write and read themselves, and the
// reader makes their object when there is none yet.
int TkvCADPolyPolygon::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFObjectEntityLineType::WriteXMLProperties(ANode, AMode);
  XMLWriteStr(ANode, u"HatchName", GetHatchName(), AMode);
  XMLWriteBool(ANode, u"SolidFill", GetSolidFill(), AMode);
  return 0;
}

// Only SolidFill is taken at this level; HatchName, though written above, goes on to the base
// reader like a name unknown here.
int TkvCADPolyPolygon::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                       bool AIsChild)
{
  if (!IsXMLProperty(AId, u"SolidFill"))
    return TkvDXFObjectEntityLineType::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetSolidFill(v); });
}

int TkvCADCurvePolygon::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvCADGradientPolygon::WriteXMLProperties(ANode, AMode);
  XMLWritePoint(ANode, u"Elevation", FElevation, AMode);
  XMLWritePoint(ANode, u"Extrusion", FExtrusion, AMode);
  XMLWritePoint(ANode, u"Offset", GetOffset(), AMode);
  const bool defaults = XMLWritesDefaults(AMode);
  // IslandStyle 0, PatternType -1 and Associative false are left out unless the mode asks for
  // defaults. A PatternType of 0 is therefore written, and a missing one stands for -1, not for 0.
  if (defaults || FIslandStyle != 0) XMLWriteInt(ANode, u"IslandStyle", FIslandStyle, AMode);
  if (defaults || FPatternType != -1) XMLWriteInt(ANode, u"PatternType", FPatternType, AMode);
  if (defaults || FAssociative) XMLWriteBool(ANode, u"Associative", FAssociative, AMode);
  if (FBoundaryData) FBoundaryData->ToXML(ANode, AMode);
  return 0;
}

// Integers and booleans answer the result of their read helper, while points and the boundary
// element answer 0.
int TkvCADCurvePolygon::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                        bool AIsChild)
{
  if (IsXMLProperty(AId, u"Elevation")) {
    SetElevation(XMLReadPoint(ANode));
  } else if (IsXMLProperty(AId, u"Extrusion")) {
    SetExtrusion(XMLReadPoint(ANode));
  } else if (IsXMLProperty(AId, u"Offset")) {
    SetOffset(XMLReadPoint(ANode));
  } else if (IsXMLProperty(AId, u"IslandStyle")) {
    return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FIslandStyle = v; });
  } else if (IsXMLProperty(AId, u"PatternType")) {
    return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FPatternType = v; });
  } else if (IsXMLProperty(AId, u"Associative")) {
    return XMLReadBoolInto(ANode, AResult, [this](bool v) { FAssociative = v; });
  } else if (AIsChild && IsXMLProperty(AId, u"Boundaries")) {
    if (!FBoundaryData) FBoundaryData.reset(new TkvCADBoundaryData());
    // Emptied first, so that the element replaces the boundaries already held instead of adding to
    // them.
    FBoundaryData->ClearBoundaries();
    FBoundaryData->FromXML(ANode, AResult);
  } else {
    return TkvCADGradientPolygon::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  }
  return 0;
}

int TkvCADHatch::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvCADCurvePolygon::WriteXMLProperties(ANode, AMode);
  XMLWriteDouble(ANode, u"PatternAngle", GetPatternAngle(), AMode);
  XMLWriteDouble(ANode, u"PatternScale", GetPatternScale(), AMode);
  // The pattern element gets an empty mode set in place of AMode, so the modes the caller asked
  // for do not reach it.
  if (FHatchPatternData) FHatchPatternData->ToXML(ANode, TkvXMLModes{});
  return 0;
}

int TkvCADHatch::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  if (IsXMLProperty(AId, u"PatternAngle")) {
    SetPatternAngle(XMLReadDouble(ANode));
  } else if (IsXMLProperty(AId, u"PatternScale")) {
    SetPatternScale(XMLReadDouble(ANode));
  } else if (AIsChild && IsXMLProperty(AId, u"Pattrens")) {
    if (!FHatchPatternData) FHatchPatternData.reset(new TkvCADHatchPatternData());
    // Besides freeing the old families this puts name, angle, scale and the doubled flag back to
    // their initial values, so nothing of the former pattern mixes with what is read next.
    FHatchPatternData->ClearPatterns();
    FHatchPatternData->FromXML(ANode, AResult);
  } else {
    return TkvCADCurvePolygon::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  }
  return 0;
}
