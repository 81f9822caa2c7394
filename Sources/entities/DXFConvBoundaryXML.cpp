// The XML form of the boundary edges and of a boundary path. Points are written as three-dimensional values with
// Z 0 and read back as X and Y.
#include "entities/DXFConvBoundary.h"

#include <algorithm>

#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"

// Names are compared by their index, not as text. An AId without an id is turned down first, so it
// matches no name, whatever XMLNameIndex gives for AName.
bool IsXMLProperty(const TkvXMLPropertyId& AId, std::u16string_view AName)
{
  return AId.Id != XMLIdNone && AId.Id == XMLNameIndex(AName);
}

// Tries the list as doubles first and as singles only when that fails. False means that neither
// form could be read, and the callers then report the value.
bool ReadDoubleListXML(TkvDoubleList& AList, const TkvNodeSample* ANode)
{
  if (AList.FromXML(ANode)) return true;
  // Numbers written by a form that kept them in single precision.
  TkvSingleList singles;
  if (!singles.FromXML(ANode)) return false;
  // The failed first attempt may have left numbers in AList, and without this the singles would be
  // added behind them.
  AList.SetCount(0);
  AList.SetCapacity(singles.Count());
  // Widening to double is exact and brings back no lost digits: 0.1 kept in single precision
  // arrives as about 0.1000000015.
  for (int i = 0; i < singles.Count(); ++i) AList.Add(singles.List()[i]);
  return true;
}

namespace {

TF2DPoint ReadF2DPoint(TkvNodeSample* ANode)
{
  const TFPoint p = XMLReadPoint(ANode);
  return {p.X, p.Y};
}

void WriteF2DPoint(TkvNode* ANode, std::u16string_view AName, const TF2DPoint& P, TkvXMLModes AMode)
{
  XMLWritePoint(ANode, AName, F2DPointTo3D(P), AMode);
}

// A child element holding a list, or an empty one in help mode; nothing for an empty list otherwise.
void WriteListElement(TkvNode* ANode, std::u16string_view AName, const TkvBaseList* AList, std::u16string_view AItem,
                      TkvXMLModes AMode)
{
  if (!ANode) return;
  // A null list counts as an empty one. The spline relies on this for its weights, which may not
  // have been made.
  if (XMLHelpMode(AMode)) ANode->AddChildNV(AName, UnicodeString());
  else if (AList && AList->Count() > 0) AList->ToXML(ANode->AddChildNV(AName, UnicodeString()), AItem);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Edges.

int Tkv2DLine::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  Tkv2DCurve::WriteXMLProperties(ANode, AMode);
  WriteF2DPoint(ANode, u"StartPoint", FStartPoint, AMode);
  WriteF2DPoint(ANode, u"EndPoint", FEndPoint, AMode);
  return 0;
}

int Tkv2DLine::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                               bool AIsChild)
{
  // Each call handles one property, so StartPoint and EndPoint may come in either order, and one
  // that is absent leaves its field as it was. Names not known here go on to the base class.
  if (IsXMLProperty(AId, u"StartPoint")) FStartPoint = ReadF2DPoint(ANode);
  else if (IsXMLProperty(AId, u"EndPoint")) FEndPoint = ReadF2DPoint(ANode);
  else return Tkv2DCurve::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  return 0;
}

namespace {

// The part that arcs and ellipses share. Flags is left to the callers because the ellipse writes
// MajorPoint in front of it.
void WriteArcParams(TkvNode* ANode, TkvXMLModes AMode, const Tkv2DArc& AArc)
{
  WriteF2DPoint(ANode, u"CenterPoint", AArc.GetCenterPoint(), AMode);
  XMLWriteDouble(ANode, u"EndParam", AArc.GetEndParam(), AMode);
  XMLWriteDouble(ANode, u"Radius", AArc.GetRadius(), AMode);
  XMLWriteDouble(ANode, u"StartParam", AArc.GetStartParam(), AMode);
}

}  // namespace

int Tkv2DArc::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  Tkv2DPoints::WriteXMLProperties(ANode, AMode);
  WriteArcParams(ANode, AMode, *this);
  XMLWriteInt(ANode, u"Flags", FFlag, AMode);
  return 0;
}

int Tkv2DArc::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                              bool AIsChild)
{
  if (IsXMLProperty(AId, u"CenterPoint")) FCenterPoint = ReadF2DPoint(ANode);
  else if (IsXMLProperty(AId, u"EndParam")) FEndParam = XMLReadDouble(ANode);
  else if (IsXMLProperty(AId, u"Radius")) FRadius = XMLReadDouble(ANode);
  else if (IsXMLProperty(AId, u"StartParam")) FStartParam = XMLReadDouble(ANode);
  else if (IsXMLProperty(AId, u"Flags")) return XMLReadByteInto(ANode, AResult, [this](uint8_t v) { FFlag = v; });
  else return Tkv2DPoints::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  return 0;
}

int Tkv2DEllipse::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  // Goes past Tkv2DArc to Tkv2DPoints, since the arc's own method would write Flags before
  // MajorPoint and the arc parameters a second time. A property added to
  // Tkv2DArc::WriteXMLProperties therefore has to be added here or in WriteArcParams too.
  Tkv2DPoints::WriteXMLProperties(ANode, AMode);
  WriteArcParams(ANode, AMode, *this);
  WriteF2DPoint(ANode, u"MajorPoint", FMajorPoint, AMode);
  XMLWriteInt(ANode, u"Flags", FFlag, AMode);
  return 0;
}

int Tkv2DEllipse::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  // Reading, unlike writing, does go through Tkv2DArc, which takes the centre, the radius, both
  // parameters and Flags for the ellipse as well.
  if (!IsXMLProperty(AId, u"MajorPoint")) return Tkv2DArc::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  FMajorPoint = ReadF2DPoint(ANode);
  return 0;
}

int Tkv2DPolyline::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  Tkv2DPoints::WriteXMLProperties(ANode, AMode);
  XMLWriteBool(ANode, u"Closed", GetClosed(), AMode);
  // From here on ANode is used directly to add the child element, so a null node has to end the
  // method.
  if (!ANode) return 0;
  TkvNode* vertexes = ANode->AddChildNV(u"Vertexes", UnicodeString());
  XMLWriteInt(vertexes, u"Count", FVertexes->Count(), AMode);
  // With defaults written, every vertex gets a Bulge; otherwise only those with a bulge other than
  // 0. Bulges 0, 0.5, 0 then give one attribute, on the second vertex.
  const bool bulges = XMLWritesDefaults(AMode);
  for (int i = 0; i < FVertexes->Count(); ++i) {
    TkvNode* vertex = vertexes->AddChildNV(u"Vertex", UnicodeString());
    WriteF2DPoint(vertex, u"Point", FVertexes->List()[i], AMode);
    const double bulge = GetBulge(i);
    if (bulge != 0 || bulges) XMLWriteDouble(vertex, u"Bulge", bulge, AMode);
  }
  // Help mode lists the names that can occur, so a polyline without vertexes still shows one
  // sample vertex.
  if (FVertexes->Count() == 0 && XMLHelpMode(AMode)) {
    TkvNode* vertex = vertexes->AddChildNV(u"Vertex", UnicodeString());
    XMLAddAttribute(vertex, u"Point");
    XMLAddAttribute(vertex, u"Bulge");
  }
  return 0;
}

int Tkv2DPolyline::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                   bool AIsChild)
{
  if (IsXMLProperty(AId, u"Closed")) return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetClosed(v); });
  if (!IsXMLProperty(AId, u"Vertexes")) return Tkv2DPoints::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  // The vertexes read replace those already held instead of following them.
  Clear();
  // "Count" is a capacity hint, never more than the elements present.
  const int children = ANode->GetChildNodesCount();
  int32_t hint = 0;
  // With 3 child nodes, a Count of 1000000 reserves 3 places and a Count of -5 reserves none. A
  // Count that is missing or does not read leaves the capacity alone; the loop below never depends
  // on it.
  if (TkvNodeSample* count = ANode->GetAttributeByName(u"Count"); count && XMLTryReadInt(count, hint))
    FVertexes->SetCapacity(std::clamp(hint, 0, children));
  for (int i = 0; i < children; ++i) {
    TkvNodeSample* vertex = ANode->GetChildNode(i);
    if (!vertex || vertex->GetNodeType() != ntElement || !SameText(vertex->GetName(), u"Vertex")) continue;
    TkvNodeSample* point = vertex->GetAttributeByName(u"Point");
    // A vertex without a Point is kept as (0, 0), so the vertexes after it keep their places.
    AddVertex(point ? ReadF2DPoint(point) : TF2DPoint{});
    // AddBulge is given no index, so it has to come after the AddVertex of its own vertex and
    // before the next one.
    if (TkvNodeSample* bulge = vertex->GetAttributeByName(u"Bulge")) AddBulge(XMLReadDouble(bulge));
  }
  return 0;
}

int Tkv2DSpline::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  Tkv2DPoints::WriteXMLProperties(ANode, AMode);
  XMLWriteInt(ANode, u"Degree", GetDegree(), AMode);
  XMLWriteBool(ANode, u"Periodic", GetPeriodic(), AMode);
  XMLWriteBool(ANode, u"Rational", GetRational(), AMode);
  WriteListElement(ANode, u"ControlPoints", FControls.get(), u"Point", AMode);
  WriteListElement(ANode, u"KnotsPoints", FKnots.get(), u"Knot", AMode);
  WriteListElement(ANode, u"Weights", FWeights.get(), u"Weight", AMode);
  // The tangents and the fit points are written together or not at all.
  if (HasFitData() && !XMLHelpMode(AMode)) {
    WriteF2DPoint(ANode, u"StartTangent", FStartTangent, AMode);
    WriteF2DPoint(ANode, u"EndTangent", FEndTangent, AMode);
    WriteListElement(ANode, u"FitPoints", FFitPoints.get(), u"Point", AMode);
  }
  return 0;
}

int Tkv2DSpline::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  if (IsXMLProperty(AId, u"Degree"))
    return XMLReadByteInto(ANode, AResult, [this](uint8_t v) { SetDegree(v); });
  if (IsXMLProperty(AId, u"Periodic")) return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetPeriodic(v); });
  if (IsXMLProperty(AId, u"Rational")) return XMLReadBoolInto(ANode, AResult, [this](bool v) { SetRational(v); });
  if (IsXMLProperty(AId, u"ControlPoints")) {
    // A list that does not read is reported through AResult, yet the property counts as handled
    // and is not offered to the base class.
    if (!FControls->FromXML(ANode)) XMLReportValueError(AResult, ANode);
    return 0;
  }
  if (IsXMLProperty(AId, u"FitPoints")) {
    if (!FFitPoints->FromXML(ANode)) XMLReportValueError(AResult, ANode);
    return 0;
  }
  if (IsXMLProperty(AId, u"StartTangent")) {
    FStartTangent = ReadF2DPoint(ANode);
    return 0;
  }
  if (IsXMLProperty(AId, u"EndTangent")) {
    FEndTangent = ReadF2DPoint(ANode);
    return 0;
  }
  if (IsXMLProperty(AId, u"KnotsPoints")) {
    // Knots and weights also accept the single precision form, through ReadDoubleListXML.
    if (!ReadDoubleListXML(*FKnots, ANode)) XMLReportValueError(AResult, ANode);
    return 0;
  }
  if (IsXMLProperty(AId, u"Weights")) {
    // The weights are made on demand, whereas the control points, fit points and knots are used
    // without a check and must exist by now.
    if (!FWeights) FWeights = std::make_unique<TkvDoubleList>();
    if (!ReadDoubleListXML(*FWeights, ANode)) XMLReportValueError(AResult, ANode);
    return 0;
  }
  return Tkv2DPoints::ReadXMLProperty(AId, ANode, AResult, AIsChild);
}

// ---------------------------------------------------------------------------------------------------------------
// A path.

int Tkv2DBoundaryList::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvListObject::WriteXMLProperties(ANode, AMode);
  XMLWriteInt(ANode, u"Flags", FBoundaryType, AMode);
  if (XMLWritesDefaults(AMode) || !FSourceHandles.empty()) {
    UnicodeString handles;
    for (const uint64_t handle : FSourceHandles) {
      TkvData data;
      data.SetValueAsHandle(handle);
      // The blank goes in front of each handle but the first, so three handles have two blanks
      // between them and ReadXMLProperty can split the text at the blanks.
      if (!handles.empty()) handles += u' ';
      handles += data.ValueAsStr();
    }
    XMLWriteStr(ANode, u"SourceHandles", handles, AMode);
  }
  TkvXMLModes edgeMode = AMode;
  // Edges are written with xmAddSubEntities set even when the caller's mode lacks it. The change
  // is made in a copy, so the path's own attributes keep to AMode.
  edgeMode.Include(xmAddSubEntities);
  for (Tkv2DCurve* edge : FObjects)
    if (edge) edge->ToXML(ANode, edgeMode);
  return 0;
}

int Tkv2DBoundaryList::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                       bool AIsChild)
{
  if (IsXMLProperty(AId, u"Flags")) {
    int32_t flags = 0;
    // The low eight bits are kept, so the values 0 to 255 that the writer gives come back
    // unchanged. Text that does not read leaves the type the path already had, which is 1 when
    // TkvCADBoundaryData::ReadXMLProperty made it.
    if (XMLTryReadInt(ANode, flags)) FBoundaryType = static_cast<uint8_t>(flags);
    else XMLReportValueError(AResult, ANode);
    return 0;
  }
  if (IsXMLProperty(AId, u"SourceHandles")) {
    // Handles separated by blanks; a list with one that does not read is reported and taken as none.
    std::vector<UnicodeString> words;
    SetListText(ANode->ValueAsStr(), u" ", words);
    // Several blanks in a row give empty words, which are no handles and must go before the
    // conversion.
    DeleteEmptyStrings(words);
    // Collected apart from the field, so that a word failing halfway leaves FSourceHandles
    // untouched.
    std::vector<uint64_t> handles;
    try {
      for (const UnicodeString& word : words) handles.push_back(HandleOfXMLText(word));
    } catch (const EConvertError&) {
      XMLReportValueError(AResult, ANode);
      return 0;
    }
    FSourceHandles = std::move(handles);
    return 0;
  }
  // An element of a registered edge class; any other registered class is no edge and is not made.
  if (AIsChild && AId.Id == XMLIdRegisteredClass) {
    if (TObjectPtr<Tkv2DCurve> edge = CreateInstance<Tkv2DCurve>(AId.ObjClass)) {
      // The pointer is kept because release empties edge. The path holds the edge before its
      // properties are read, so an exception in FromXML does not lose it. Edges are appended in
      // document order, and the first one is where ChainBoundaryEdges starts its chain.
      Tkv2DCurve* raw = edge.get();
      FObjects.push_back(edge.release());
      raw->FromXML(ANode, AResult);
      return 0;
    }
  }
  return TkvListObject::ReadXMLProperty(AId, ANode, AResult, AIsChild);
}
