// The XML form of the model's classes: named containers and table items, pen bases, layers, the basic entities,
// polylines, splines, circles, arcs and ellipses, blocks and block records, inserts, layouts and dictionary objects
// (dimension styles: entities/DXFConvDimensionsXML.cpp).
#include <cmath>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDictionaries.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPenBases.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSections.h"
#include "document/DXFConvSplines.h"
#include "document/DXFConvTableItems.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"

namespace {

// Tolerant test that lets the block and layout writers leave out a point such as (1e-12, 0, 0),
// which differs from the origin by rounding alone.
bool IsZeroPoint(const TFPoint& P) { return IsEqualPoints(P, TFPoint{0, 0, 0}, 1e-9); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Named containers and table items.

int TkvDXFGroupName::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFGroup::WriteXMLProperties(ANode, AMode);
  // The base properties go first and the name is added to the same node. The writers below follow
  // this pattern, which matters where a class removes an attribute that its base has just written.
  XMLWriteStr(ANode, u"Name", GetName(), AMode);
  return 0;
}

int TkvDXFGroupName::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                     bool AIsChild)
{
  const int inherited = TkvDXFGroup::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  // The reading convention of these classes: the base gets the id first, -1 means nobody has taken
  // it yet, and 0 means it was taken. A class looks at its own ids only after a -1, so an id
  // handled by a base cannot be redefined after this line. Id 6 carries the name.
  if (inherited != -1 || AId.Id != 6) return inherited;
  SetName(ANode->ValueAsStr());
  return 0;
}

int TkvDXFTable::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFGroupName::WriteXMLProperties(ANode, AMode);
  // Tables do not show a layer. The attribute comes from the base writer, so it has to be removed
  // after that call; the node may be null, hence the test.
  if (ANode) ANode->RemoveAttributeByName(u"Layer", true);
  return 0;
}

int TkvDXFOwneredItem::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFEntity::WriteXMLProperties(ANode, AMode);
  XMLWriteStr(ANode, u"Name", GetName(), AMode);
  return 0;
}

int TkvDXFOwneredItem::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                       bool AIsChild)
{
  const int inherited = TkvDXFEntity::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  // Same id for the name as in TkvDXFGroupName, handled again here because this class descends
  // from TkvDXFEntity directly and not from the named group.
  if (inherited != -1 || AId.Id != 6) return inherited;
  SetName(ANode->ValueAsStr());
  return 0;
}

int TkvDXFCustomColor::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFPenTableItem::WriteXMLProperties(ANode, AMode);
  // The stored colour is written in its CAD form, and the reader passes the value through the
  // matching XMLReadColorCAD, so both sides must keep the same notation.
  XMLWriteColorCAD(ANode, u"Color", FColor, AMode);
  return 0;
}

int TkvDXFCustomColor::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                       bool AIsChild)
{
  const int inherited = TkvDXFPenTableItem::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 9) return inherited;
  SetColorCAD(XMLReadColorCAD(ANode));
  return 0;
}

int TkvDXFLayer::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  // The flags are written whatever their value, with no test for defaults, so a layer element
  // states its full state even when everything is at its usual setting.
  TkvDXFCustomColor::WriteXMLProperties(ANode, AMode);
  XMLWriteBool(ANode, u"Visible", FVisible, AMode);
  XMLWriteBool(ANode, u"Locked", GetLocked(), AMode);
  XMLWriteBool(ANode, u"Frozen", GetFrozen(), AMode);
  XMLWriteBool(ANode, u"FrozenByNewViewPort", GetIsFrozenByNewViewPort(), AMode);
  XMLWriteBool(ANode, u"XrefLink", GetXrefLink(), AMode);
  XMLWriteBool(ANode, u"IsPlotting", FIsPlotting, AMode);
  return 0;
}

int TkvDXFLayer::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  // Taken before the base call, in contrast to the other readers here: the base would otherwise
  // get the name first and the check below would be bypassed.
  if (AId.Id == 6) {
    // The layer's own name rule; a refused name is reported, keeps the old name and stops the read.
    const UnicodeString name = ANode->ValueAsStr();
    if (!IsValidSymbolNameExcept(name, u"*|")) {
      AddXMLError(XMLErrorNode(AResult), AIsChild ? 1 : 0, 6, ANode);
      return 1;
    }
    // The name has passed the check above, so the unchecked rename is enough. This call must stay
    // behind that check.
    RenameUnchecked(name);
    return 0;
  }
  const int inherited = TkvDXFCustomColor::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  // The setter is handed over as a callback, and the helper's result becomes the result of this
  // method. Using the setters keeps any side effects they have; IsPlotting is a plain field and is
  // assigned directly.
  switch (AId.Id) {
    case 10: return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetVisible(v); });
    case 11: return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetLocked(v); });
    case 185: return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetFrozen(v); });
    case 186: return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetIsFrozenByNewViewPort(v); });
    case 187: return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetXrefLink(v); });
    case 188: return XMLReadBoolInto(ANode, AResult, [this](bool v) { FIsPlotting = v; });
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Dictionary objects.

int TkvDXFDictionaryVar::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFDictionary::WriteXMLProperties(ANode, AMode);
  XMLWriteStr(ANode, u"DictValue", FValue, AMode);
  return 0;
}

int TkvDXFDictionaryVar::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                         bool AIsChild)
{
  const int inherited = TkvDXFDictionary::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  // Id 182 is DictValue. The value is kept as text in both directions, so no number format is
  // applied to it here.
  if (inherited != -1 || AId.Id != 182) return inherited;
  SetValue(ANode->ValueAsStr());
  return 0;
}

int TkvDXFScale::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFOwneredItem::WriteXMLProperties(ANode, AMode);
  XMLWriteStr(ANode, u"Description", FDescription, AMode);
  // The two sides of the scale are stored separately and not as a quotient: a scale of 1 to 100 is
  // written as LayoutScale 1 and ModelScale 100, not as 0.01.
  XMLWriteDouble(ANode, u"LayoutScale", FLayoutScale, AMode);
  XMLWriteDouble(ANode, u"ModelScale", FModelScale, AMode);
  return 0;
}

int TkvDXFScale::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  const int inherited = TkvDXFOwneredItem::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    // The three values are read independently, so an element that gives only ModelScale leaves the
    // description and the layout side as they were. No check against zero is made here.
    case 207: SetDescription(ANode->ValueAsStr()); return 0;
    case 208: SetLayoutScale(XMLReadDouble(ANode)); return 0;
    case 209: SetModelScale(XMLReadDouble(ANode)); return 0;
    default: return -1;
  }
}

int TkvDXFObjectContextData::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFOwneredItem::WriteXMLProperties(ANode, AMode);
  // The scale is referred to by its name, not by its handle. Without a scale the attribute is
  // absent rather than empty.
  if (const TkvDXFEntity* scale = GetScale()) XMLWriteStr(ANode, u"Scale", scale->GetName(), AMode);
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Pen bases.

int TkvDXFPenEntity::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFObjectEntityColor::WriteXMLProperties(ANode, AMode);
  // A scale of exactly 1.0 is left out unless the mode asks for defaults. Reading a missing
  // attribute changes nothing, so the short form restores 1.0 only on an object that already has
  // that value.
  if (XMLWritesDefaults(AMode) || FLineTypeScale != 1.0) XMLWriteDouble(ANode, u"LineTypeScale", FLineTypeScale, AMode);
  return 0;
}

int TkvDXFPenEntity::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                     bool AIsChild)
{
  const int inherited = TkvDXFObjectEntityColor::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 3) return inherited;
  SetLineTypeScale(XMLReadDouble(ANode));
  return 0;
}

int TkvDXFCustomVertex::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFObjectEntityLineType::WriteXMLProperties(ANode, AMode);
  // The point is written even at the origin: a missing Point would leave the target's old position
  // in place when the element is read.
  XMLWritePoint(ANode, u"Point", FPoint, AMode);
  return 0;
}

int TkvDXFCustomVertex::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                        bool AIsChild)
{
  const int inherited = TkvDXFObjectEntityLineType::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 12) return inherited;
  FPoint = XMLReadPoint(ANode);
  return 0;
}

int TkvDXFPenLine::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFCustomVertex::WriteXMLProperties(ANode, AMode);
  const bool defaults = XMLWritesDefaults(AMode);
  if (defaults || FZThick != 0) XMLWriteDouble(ANode, u"Thickness", FZThick, AMode);
  // The test asks whether an extrusion has been set, not what its value is; GetExtrusion supplies
  // the value in either case. Thickness, in contrast, is compared with 0.
  if (defaults || FExtrusion) XMLWritePoint(ANode, u"Extrusion", GetExtrusion(), AMode);
  return 0;
}

int TkvDXFPenLine::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                   bool AIsChild)
{
  const int inherited = TkvDXFCustomVertex::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  // Extrusion goes through its setter because its storage may be unset, as the test in the writer
  // shows; thickness is a plain number and is assigned directly.
  switch (AId.Id) {
    case 20: SetExtrusion(XMLReadPoint(ANode)); return 0;
    case 184: FZThick = XMLReadDouble(ANode); return 0;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Basic entities.

int TkvDXFLine::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFPenLine::WriteXMLProperties(ANode, AMode);
  XMLWritePoint(ANode, u"Point1", FPoint1, AMode);
  // Length and Angle are taken from getters for the benefit of whoever reads the XML. The line's
  // own reader below takes back just Point1, so the geometry is carried by Point and Point1.
  XMLWriteDouble(ANode, u"Length", GetLength(), AMode);
  if (XMLWritesDefaults(AMode) || GetAngle() != 0) XMLWriteDouble(ANode, u"Angle", GetAngle(), AMode);
  return 0;
}

int TkvDXFLine::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                bool AIsChild)
{
  const int inherited = TkvDXFPenLine::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 17) return inherited;
  FPoint1 = XMLReadPoint(ANode);
  return 0;
}

int TkvDXFSolid::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  // A solid is written as a line with two more corners: Point comes from the vertex base, Point1
  // from the line, Point2 and Point3 from here. It therefore carries the line's Length and Angle
  // rule as well.
  TkvDXFLine::WriteXMLProperties(ANode, AMode);
  XMLWritePoint(ANode, u"Point2", FPoint2, AMode);
  XMLWritePoint(ANode, u"Point3", FPoint3, AMode);
  return 0;
}

int TkvDXFSolid::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  const int inherited = TkvDXFLine::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    case 32: FPoint2 = XMLReadPoint(ANode); return 0;
    case 33: FPoint3 = XMLReadPoint(ANode); return 0;
    default: return -1;
  }
}

int TkvDXFVertex::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFEntity::WriteXMLProperties(ANode, AMode);
  // LineWeight is put there by the base writer, so the removal must follow that call.
  if (ANode) ANode->RemoveAttributeByName(u"LineWeight", true);
  const bool defaults = XMLWritesDefaults(AMode);
  XMLWritePoint(ANode, u"Point", FPoint, AMode);
  if (defaults || GetBulge() != 0) XMLWriteDouble(ANode, u"Bulge", GetBulge(), AMode);
  // The widths are written as a pair if either is not zero: a start of 0 and an end of 2 gives
  // StartWidth 0 and EndWidth 2, so a taper is stated in full. Two zero widths are left out
  // together.
  if (defaults || GetStartWidth() != 0 || GetEndWidth() != 0) {
    XMLWriteDouble(ANode, u"StartWidth", GetStartWidth(), AMode);
    XMLWriteDouble(ANode, u"EndWidth", GetEndWidth(), AMode);
  }
  return 0;
}

int TkvDXFVertex::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  const int inherited = TkvDXFEntity::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  // Bulge and widths pass through setters and are independent of one another, so their order in
  // the element does not matter here. This class repeats id 12 for Point because it does not
  // descend from TkvDXFCustomVertex.
  switch (AId.Id) {
    case 12: FPoint = XMLReadPoint(ANode); return 0;
    case 14: SetBulge(XMLReadDouble(ANode)); return 0;
    case 15: SetStartWidth(XMLReadDouble(ANode)); return 0;
    case 16: SetEndWidth(XMLReadDouble(ANode)); return 0;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The polyline family.

int TkvDXFPolyline::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvCADBasePolyline::WriteXMLProperties(ANode, AMode);
  // A 3D polyline has no global width to show, so for it the attribute appears only in modes that
  // write defaults. For a 2D one a width of 0 is left out.
  if (XMLWritesDefaults(AMode) || (!Polyline3D() && FGlobalW != 0))
    XMLWriteDouble(ANode, u"GlobalWidth", FGlobalW, AMode);
  return 0;
}

int TkvDXFPolyline::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                    bool AIsChild)
{
  const int inherited = TkvCADBasePolyline::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 197) return inherited;
  const double width = XMLReadDouble(ANode);
  // The sign is checked before the kind of polyline, so -1 is an error for both kinds: it is
  // reported with id 197, the old width stays and 1 is returned.
  if (width < 0) {
    AddXMLError(XMLErrorNode(AResult), AIsChild ? 1 : 0, 197, ANode);
    return 1;
  }
  // For a 3D polyline a valid width counts as read but is not stored, so 2.5 returns 0 and changes
  // nothing.
  if (!Polyline3D()) FGlobalW = width;
  return 0;
}

int TkvDXFPolyline::ReadXMLSubNodes(TkvNodeSample* ANode, IkvResultNode* AResult)
{
  // The present children are cleared before the new ones are read. Without this, reading into a
  // polyline that already has vertices would append to them instead of replacing them.
  Clear(true);
  return TkvCADBasePolyline::ReadXMLSubNodes(ANode, AResult);
}

int TkvDXFSpline::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvCADBasePolyline::WriteXMLProperties(ANode, AMode);
  XMLWriteInt(ANode, u"Degree", FDegree, AMode);
  XMLWritePoint(ANode, u"StartTangentVector", FBeginningTangent, AMode);
  XMLWritePoint(ANode, u"EndTangentVector", FEndingTangent, AMode);
  // The loop below adds child elements to the node directly, so a null node has to stop here.
  if (!ANode) return 0;
  // Element name, source list and name of the single item, one row per list. The element names
  // must agree with those the reader's ids 34, 38, 36 and 37 stand for.
  const struct {
    const char16_t* Name;
    const TkvBaseList* List;
    const char16_t* Item;
  } lists[] = {{u"ControlPoints", FControls.get(), u"Point"},
               {u"FitPoints", FFit.get(), u"Point"},
               {u"KnotsPoints", FKnots.get(), u"Knot"},
               {u"Weights", FWeights.get(), u"Weight"}};
  for (const auto& l : lists) {
    // Help mode adds all four elements empty, to show what can be given. Otherwise empty lists are
    // left out: a spline with 4 control points, 8 knots and no fit points or weights gets
    // ControlPoints and KnotsPoints.
    if (XMLHelpMode(AMode)) ANode->AddChildNV(l.Name, UnicodeString());
    else if (l.List->Count() > 0) l.List->ToXML(ANode->AddChildNV(l.Name, UnicodeString()), l.Item);
  }
  return 0;
}

int TkvDXFSpline::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  const int inherited = TkvCADBasePolyline::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  // The lists fill themselves from their element. Nothing here compares their lengths, so knots,
  // weights and control points are stored as given, in whatever order they come.
  switch (AId.Id) {
    case 34: FControls->FromXML(ANode); return 0;
    case 36: FKnots->FromXML(ANode); return 0;
    case 37: FWeights->FromXML(ANode); return 0;
    case 38: FFit->FromXML(ANode); return 0;
    case 39: FBeginningTangent = XMLReadPoint(ANode); return 0;
    case 40: FEndingTangent = XMLReadPoint(ANode); return 0;
    case 41: {
      int32_t degree = 0;
      // The degree is kept in one byte, so the range is checked before the cast; 256 would
      // otherwise become 0. Text that is not a number and values out of range are reported, but 0
      // is still returned: the old degree stays and the read goes on.
      if (XMLTryReadInt(ANode, degree) && degree >= 0 && degree <= 255) FDegree = static_cast<uint8_t>(degree);
      else XMLReportValueError(AResult, ANode);
      return 0;
    }
    default: return -1;
  }
}

int TkvDXFCircle::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvCADBasePolyline::WriteXMLProperties(ANode, AMode);
  // A separate step so that derived classes can change the measures without repeating the rest:
  // the arc adds its height and the ellipse writes none.
  WriteXMLMeasures(ANode, AMode);
  return 0;
}

void TkvDXFCircle::WriteXMLMeasures(TkvNode* ANode, TkvXMLModes AMode)
{
  XMLWriteDouble(ANode, u"Radius", FRadius, AMode);
  // Length and area are results of the geometry, given for information. The reader below takes
  // back the radius and nothing else of the three.
  XMLWriteDouble(ANode, u"Length", GetLength(), AMode);
  XMLWriteDouble(ANode, u"Area", GetArea(), AMode);
}

int TkvDXFCircle::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  const int inherited = TkvCADBasePolyline::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 44) return inherited;
  SetRadius(XMLReadDouble(ANode));
  return 0;
}

int TkvDXFArc::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  // The circle's writer calls the arc's WriteXMLMeasures, so the arc's values come out as Radius,
  // Length, Area, Height, EndAngle, StartAngle.
  TkvDXFCircle::WriteXMLProperties(ANode, AMode);
  XMLWriteDouble(ANode, u"EndAngle", FEndAngle, AMode);
  XMLWriteDouble(ANode, u"StartAngle", FStartAngle, AMode);
  return 0;
}

void TkvDXFArc::WriteXMLMeasures(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFCircle::WriteXMLMeasures(ANode, AMode);
  XMLWriteDouble(ANode, u"Height", GetArcHeight(), AMode);
}

int TkvDXFArc::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                               bool AIsChild)
{
  const int inherited = TkvDXFCircle::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  // The angles are stored as read: they are neither normalised nor ordered here, so an end angle
  // smaller than the start angle is kept.
  switch (AId.Id) {
    case 47: FEndAngle = XMLReadDouble(ANode); return 0;
    case 48: FStartAngle = XMLReadDouble(ANode); return 0;
    default: return -1;
  }
}

int TkvDXFEllipse::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFArc::WriteXMLProperties(ANode, AMode);
  // Must follow the base call, which is where the attribute comes from.
  if (ANode) ANode->RemoveAttributeByName(u"LineWeight", true);
  XMLWritePoint(ANode, u"RadPt", FRadPt, AMode);
  XMLWriteDouble(ANode, u"Ratio", FRatio, AMode);
  return 0;
}

// Empty on purpose of the hook: the circle's writer calls it, so an ellipse gets no Radius,
// Length, Area or Height and is described by RadPt, Ratio and the two angles.
void TkvDXFEllipse::WriteXMLMeasures(TkvNode*, TkvXMLModes) {}

int TkvDXFEllipse::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                   bool AIsChild)
{
  const int inherited = TkvDXFArc::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  // RadPt and Ratio are assigned without a range check. The arc and circle readers have had their
  // turn before, so the angles need no cases here.
  switch (AId.Id) {
    case 49: FRadPt = XMLReadPoint(ANode); return 0;
    case 50: FRatio = XMLReadDouble(ANode); return 0;
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Blocks, block records, inserts, layouts.

int TkvDXFBlock::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFGroupName::WriteXMLProperties(ANode, AMode);
  // A base point within 1e-9 of the origin is left out unless defaults are wanted. On reading, a
  // missing BasePoint leaves FOffset as it was.
  if (XMLWritesDefaults(AMode) || !IsZeroPoint(FOffset)) XMLWritePoint(ANode, u"BasePoint", FOffset, AMode);
  return 0;
}

int TkvDXFBlock::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  const int inherited = TkvDXFGroupName::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 13) return inherited;
  FOffset = XMLReadPoint(ANode);
  return 0;
}

int TkvDXFBlockRecord::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFObjectEntity::WriteXMLProperties(ANode, AMode);
  // The record is not a named group, so it writes the name itself and reads it back under the same
  // id 6.
  XMLWriteStr(ANode, u"Name", GetName(), AMode);
  return 0;
}

int TkvDXFBlockRecord::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                       bool AIsChild)
{
  const int inherited = TkvDXFObjectEntity::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AId.Id != 6) return inherited;
  SetName(ANode->ValueAsStr());
  return 0;
}

// Overridden to do nothing, so that a block record's element holds its properties but no entities.
void TkvDXFBlockRecord::WriteXMLSubEntities(TkvNode*, TkvXMLModes) {}

UnicodeString TkvDXFInsert::GetXMLNodeName() const
{
  // An insert marked as a scene element appears under its own element name; the rest of its
  // writing is unchanged.
  return FSceneElement >= 1 ? UnicodeString(u"cstSceneElement") : TkvDXFCustomVertex::GetXMLNodeName();
}

int TkvDXFInsert::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFCustomVertex::WriteXMLProperties(ANode, AMode);
  // Help mode shows that the attribute exists, without a value. In a normal write it is absent
  // when the insert has no block.
  if (XMLHelpMode(AMode)) XMLAddAttribute(ANode, u"BlockName");
  else if (const TkvDXFBlock* block = GetBlock()) XMLWriteStr(ANode, u"BlockName", block->GetName(), AMode);
  WriteXMLTransform(ANode, AMode);
  return 0;
}

void TkvDXFInsert::WriteXMLTransform(TkvNode* ANode, TkvXMLModes AMode)
{
  // Written without a test for defaults, so the element gives the whole placement: extrusion,
  // angle and scale, even when they change nothing.
  XMLWritePoint(ANode, u"Extrusion", GetExtrusion(), AMode);
  XMLWriteDouble(ANode, u"Angle", GetAngle(), AMode);
  XMLWritePoint(ANode, u"PScale", GetScale(), AMode);
}

int TkvDXFInsert::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  const int inherited = TkvDXFCustomVertex::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    case 19: {
      TkvDXFConverter* converter = GetConverter();
      // Without a document there is nowhere to look up the block. The property still counts as
      // read and the insert keeps its present block.
      if (!converter) return 0;
      const UnicodeString value = ANode->ValueAsStr();
      TkvDXFEntity* block = nullptr;
      if (IsDollarName(value)) {
        uint64_t handle = 0;
        const TkvDXFEntity* blocks = converter->GetSection(csBlocks);
        // A malformed handle is reported; a well-formed one that is zero or matches no block is
        // passed over quietly, as is an unknown name further down.
        if (!XMLTryReadHandle(ANode, handle)) XMLReportValueError(AResult, ANode);
        else if (blocks && handle != 0) block = blocks->FindEntByHandle(handle, false, false);
      } else {
        block = converter->BlockByName(value);
      }
      // A failed lookup does not clear the block: the insert keeps the one it had. Because the
      // block must be found at this moment, the blocks have to be read before the inserts that use
      // them.
      if (block) SetBlock(block);
      return 0;
    }
    case 20: SetExtrusion(XMLReadPoint(ANode)); return 0;
    case 21: SetAngle(XMLReadDouble(ANode)); return 0;
    case 183: SetScale(XMLReadPoint(ANode)); return 0;
    default: return -1;
  }
}

int TkvCADMInsert::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFInsert::WriteXMLProperties(ANode, AMode);
  // The grid is written in full, so a single cell still gives ColumnCount 1 and RowCount 1 with
  // both spacings.
  XMLWriteInt(ANode, u"ColumnCount", FNumCols, AMode);
  XMLWriteInt(ANode, u"RowCount", FNumRows, AMode);
  XMLWriteDouble(ANode, u"ColSpacing", FColSpacing, AMode);
  XMLWriteDouble(ANode, u"RowSpacing", FRowSpacing, AMode);
  return 0;
}

int TkvCADMInsert::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                   bool AIsChild)
{
  const int inherited = TkvDXFInsert::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  // BlockName, angle, extrusion and scale have been offered to the insert's reader already; what
  // is left is the grid.
  switch (AId.Id) {
    case 62: SetNumCols(XMLReadInt(ANode)); return 0;  // the setters keep only 1 .. 65535
    case 63: SetNumRows(XMLReadInt(ANode)); return 0;
    case 64: SetColSpacing(XMLReadDouble(ANode)); return 0;
    case 65: SetRowSpacing(XMLReadDouble(ANode)); return 0;
    default: return -1;
  }
}

int TkvDXFLayout::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFOwneredItem::WriteXMLProperties(ANode, AMode);
  // The paper space block is referred to by name, as an insert does with its block, and the
  // attribute is absent when the layout has none.
  if (XMLHelpMode(AMode)) XMLAddAttribute(ANode, u"PaperSpaceBlock");
  else if (const TkvDXFBlock* block = GetPaperSpaceBlockIfAny())
    XMLWriteStr(ANode, u"PaperSpaceBlock", block->GetName(), AMode);
  const bool defaults = XMLWritesDefaults(AMode);
  // Each of the three is judged on its own: an origin of (0, 0, 0) with directions (1, 0, 0) and
  // (0, 1, 0) gives UCSXDir and UCSYDir but no UCSOrigin.
  if (defaults || !IsZeroPoint(FUCSOrigin)) XMLWritePoint(ANode, u"UCSOrigin", FUCSOrigin, AMode);
  if (defaults || !IsZeroPoint(FUCSXDir)) XMLWritePoint(ANode, u"UCSXDir", FUCSXDir, AMode);
  if (defaults || !IsZeroPoint(FUCSYDir)) XMLWritePoint(ANode, u"UCSYDir", FUCSYDir, AMode);
  return 0;
}

int TkvDXFLayout::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  const int inherited = TkvDXFOwneredItem::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    case 173: {
      TkvDXFConverter* converter = GetConverter();
      const TkvDXFEntity* blocks = converter ? converter->GetSection(csBlocks) : nullptr;
      // With no document or no blocks section the value cannot be resolved; it counts as read and
      // the layout keeps its block.
      if (!blocks) return 0;
      const UnicodeString value = ANode->ValueAsStr();
      TkvDXFEntity* block = nullptr;
      if (IsDollarName(value)) {
        uint64_t handle = 0;
        if (XMLTryReadHandle(ANode, handle) && handle != 0) block = blocks->FindEntByHandle(handle, false, false);
      } else {
        block = blocks->FindEntByName(value);
      }
      // What was found must really be a block. Another kind of entity, or nothing found, leaves
      // the present paper space block in place.
      if (EntityAs<TkvDXFBlock>(block)) SetPaperSpaceBlock(block);
      return 0;
    }
    case 162: FUCSOrigin = XMLReadPoint(ANode); return 0;
    case 133: FUCSXDir = XMLReadPoint(ANode); return 0;
    case 134: FUCSYDir = XMLReadPoint(ANode); return 0;
    default: return -1;
  }
}

// A layout writes no child entities; its element points to the paper space block by name instead.
void TkvDXFLayout::WriteXMLSubEntities(TkvNode*, TkvXMLModes) {}
