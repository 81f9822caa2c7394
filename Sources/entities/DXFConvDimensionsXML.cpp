// The XML form of dimension styles, override sets, dimensions, leaders and tolerances.
#include <array>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvSections.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvTolerances.h"
#include "foundation/kvFunctionText.h"

namespace {

// The block-name attributes of slots 1 .. 4.
constexpr std::array<const char16_t*, ArrowSlotCount> SlotAttributes = {u"DimBlk", u"DimBlk1", u"DimBlk2", u"DimRBlk"};

// The attributes of the variables an override set can own: reading one marks its variable as overridden, and a set
// writes only those of the variables it overrides.
struct TVariableAttribute {
  const char16_t* Name;
  TkvDimNameVal Var;
};
// The table is used in both directions. ReadXMLProperty of an override set turns an attribute id
// into the variable to mark, and WriteXMLProperties removes the attribute of each variable that is
// not marked. An attribute missing here would be written by every set and would mark nothing when
// read.
constexpr TVariableAttribute VariableAttributes[] = {
    {u"DimBlk", vnDIMBLK},   {u"DimBlk1", vnDIMBLK1}, {u"DimBlk2", vnDIMBLK2}, {u"DimRBlk", vnDIMLRBLK},
    {u"DimAsz", vnDIMASZ},   {u"DimSah", vnDIMSAH},   {u"DimCen", vnDIMCEN},   {u"DimClrD", vnDIMCLRD},
    {u"DimClrE", vnDIMCLRE}, {u"DimClrT", vnDIMCLRT}, {u"DimSD1", vnDIMSD1},   {u"DimSD2", vnDIMSD2},
    {u"DimSE1", vnDIMSE1},   {u"DimSE2", vnDIMSE2},   {u"DimDec", vnDIMDEC},   {u"DimExe", vnDIMEXE},
    {u"DimExo", vnDIMEXO},   {u"DimGap", vnDIMGAP},   {u"DimLFac", vnDIMLFAC}, {u"DimLwD", vnDIMLWD},
    {u"DimLwE", vnDIMLWE},   {u"DimScale", vnDIMSCALE}, {u"DimTad", vnDIMTAD}, {u"DimTih", vnDIMTIH},
    {u"DimTix", vnDIMTIX},   {u"DimToh", vnDIMTOH},   {u"DimTxt", vnDIMTXT},
};
// Values of the record that no set overrides (kept by the style only).
constexpr const char16_t* StyleOnlyAttributes[] = {u"DimAlt", u"DimAltF", u"DimAPost", u"DimPost"};

// The variable an attribute id marks; false for the others.
bool VariableOfXMLId(uint8_t AId, TkvDimNameVal& AVar)
{
  // Ids are compared, not texts, so each table name is turned into its id by XMLNameIndex first.
  // AVar is set only on a match; the caller must test the answer before using it.
  for (const TVariableAttribute& a : VariableAttributes)
    if (XMLNameIndex(a.Name) == AId) {
      AVar = a.Var;
      return true;
    }
  return false;
}

// A "DimStyle" value: "$" and a handle finds by handle in the DIMSTYLE table, any other value by name. Nil when
// nothing is found; a handle that does not read is reported.
TkvDXFDimensionStyle* DimStyleOfXMLValue(TkvDXFConverter* AConverter, TkvNodeSample* ANode, IkvResultNode* AResult)
{
  // Without a converter or a DIMSTYLE table no name can be resolved. The answer is then nil and no
  // error is reported, unlike a handle that cannot be read.
  const TkvDXFGroup* table = AConverter ? AConverter->GetSection(csDimStyles) : nullptr;
  if (!table) return nullptr;
  const UnicodeString value = ANode->ValueAsStr();
  if (!IsDollarName(value)) return EntityAs<TkvDXFDimensionStyle>(table->FindEntByName(value));
  uint64_t handle = 0;
  if (!XMLTryReadHandle(ANode, handle)) {
    XMLReportValueError(AResult, ANode);
    return nullptr;
  }
  // Handle 0 counts as "no style" and is not looked up. It reads correctly, so it gives nil
  // without a report.
  return handle != 0 ? EntityAs<TkvDXFDimensionStyle>(table->FindEntByHandle(handle, false, false)) : nullptr;
}

// The child "Properties" of an entity with override set ASet: written when the set overrides something, and in
// help mode (then from a set of its own when the entity has none).
void WritePropertiesNode(TkvNode* ANode, TkvXMLModes AMode, TkvDXFDimensionProperties* ASet)
{
  if (!ANode) return;
  // Help mode lists the possible properties, so the child is written even for an entity without
  // overrides. The temporary set lives until the end of this branch, long enough for the call that
  // writes from it.
  if (XMLHelpMode(AMode)) {
    TObjectPtr<TkvDXFDimensionProperties> own;
    if (!ASet) {
      own.reset(new TkvDXFDimensionProperties());
      ASet = own.get();
    }
    ASet->WriteXMLProperties(ANode->AddChildNV(u"Properties", UnicodeString()), AMode);
    return;
  }
  // An absent set and a set without overrides are treated alike: no child is added, so the
  // entity's XML shows its style only.
  if (!ASet || ASet->GetOverrides().Empty()) return;
  ASet->WriteXMLProperties(ANode->AddChildNV(u"Properties", UnicodeString()), AMode);
}

// Reads a "Properties" child into ASet: a set that has no owner or overrides nothing first takes AStyle as owner.
int ReadPropertiesNode(TkvDXFDimensionProperties* ASet, TkvDXFEntity* AStyle, TkvNodeSample* ANode,
                       IkvResultNode* AResult)
{
  // The owner is settled before the child's attributes are read. A set that already has both an
  // owner and overrides keeps that owner, whatever AStyle is.
  if (!ASet->GetOwnerStyle() || ASet->GetOverrides().Empty()) ASet->SetOwnerStyle(AStyle);
  return ASet->FromXML(ANode, AResult);
}

// An arrow type of the XML form: applied through ASetter when it is -1 .. 20 and differs from APresent (the stored
// byte, 255 standing for -1). Other values are ignored.
template <class F>
int ReadArrowType(TkvNodeSample* ANode, IkvResultNode* AResult, int APresent, F ASetter)
{
  int32_t value = 0;
  if (!XMLTryReadInt(ANode, value)) {
    XMLReportValueError(AResult, ANode);
    return 0;
  }
  // An out-of-range number such as 21 is answered with 0, as a handled property, so the caller
  // does not go on to treat the name as unknown.
  if (value < -1 || value > 20) return 0;
  // The read value is translated only for the comparison: -1 is compared as 255, so reading -1
  // over a stored 255 calls no setter. When they differ, the setter gets the value as read, that
  // is -1 and not 255.
  if ((value == -1 ? 255 : value) != APresent) ASetter(value);
  return 0;
}

// An arrow size of the XML form: applied through ASetter when it differs from APresent, so that a size equal to the
// style's does not become an override.
template <class F>
int ReadArrowSize(TkvNodeSample* ANode, IkvResultNode* AResult, double APresent, F ASetter)
{
  double value = 0;
  if (!XMLTryReadDouble(ANode, value)) {
    XMLReportValueError(AResult, ANode);
    return 0;
  }
  // The comparison is exact. The writers put ArrowSize out even when it comes from the style, so
  // reading such a file back must not call the setter for an unchanged value.
  if (value != APresent) ASetter(value);
  return 0;
}

// The mode in which a value is written with its value even in help mode.
TkvXMLModes ValueMode(TkvXMLModes AMode)
{
  // AMode is passed by value, so the caller's own mode keeps its help flag for the attributes
  // written afterwards.
  AMode.Exclude(xmCallHelp);
  return AMode;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Dimension styles and override sets.

int TkvDXFDimensionStyle::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFPenTableItem::WriteXMLProperties(ANode, AMode);
  // Slots count from 1 and the array from 0: slot 1 is written as DimBlk and slot 4 as DimRBlk.
  // The remaining values of the record follow through DimStyleToXML.
  for (int slot = 1; slot <= ArrowSlotCount; ++slot)
    XMLWriteStr(ANode, SlotAttributes[slot - 1], GetLinkOrEntityName(GetSlot(slot)), AMode);
  DimStyleToXML(ANode, FDimProps, AMode);
  return 0;
}

// The answers form a chain: -1 means that the property is not known here and the next reader may
// try it, and any other answer ends the search. The inherited reader goes first, then the arrow
// slots, then the record's values. Child nodes get no further than the inherited reader.
int TkvDXFDimensionStyle::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                          bool AIsChild)
{
  const int inherited = TkvDXFPenTableItem::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1 || AIsChild) return inherited;
  for (int slot = 1; slot <= ArrowSlotCount; ++slot)
    if (AId.Id == XMLNameIndex(SlotAttributes[slot - 1])) {
      SetArrowKind(ArrowKindByName(ANode->ValueAsStr(), 255), slot);
      return 0;
    }
  const int answer = DimStyleFromXML(AId.Id, ANode, FDimProps);
  // An answer of 1 is reported as an error of this attribute and still returned. The override set
  // relies on it to tell a failed value from an applied one.
  if (answer == 1) AddXMLError(XMLErrorNode(AResult), 0, AId.Id, ANode);
  return answer;
}

// The whole style is written first and the attributes that do not belong to the set are then taken
// away. A set that overrides only vnDIMASZ keeps DimAsz out of all the attributes in the variable
// table. The inherited writer can thus stay unaware of overrides.
int TkvDXFDimensionProperties::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFDimensionStyle::WriteXMLProperties(ANode, AMode);
  if (!ANode) return 0;
  // The name goes before the help test, so a set shows no Name in help mode either, while its
  // other attributes stay listed there.
  ANode->RemoveAttributeByName(u"Name", true);
  if (XMLHelpMode(AMode)) return 0;
  // Only what the set overrides: read back, each attribute marks its variable again.
  for (const TVariableAttribute& a : VariableAttributes)
    if (!IsOverridden(a.Var)) ANode->RemoveAttributeByName(a.Name, true);
  for (const char16_t* name : StyleOnlyAttributes) ANode->RemoveAttributeByName(name, true);
  return 0;
}

int TkvDXFDimensionProperties::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode,
                                               IkvResultNode* AResult, bool AIsChild)
{
  // Answering 0 here keeps the inherited reader from ever seeing a Name given for a set.
  if (AId.Id == XMLNameIndex(u"Name") && !AIsChild) return 0;  // a set has no name of its own
  const int answer = TkvDXFDimensionStyle::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  TkvDimNameVal var;
  // Only an answer of 0 marks the variable, so a value reported as wrong does not become an
  // override. Attributes outside the table, such as DimPost, are read into the record but mark
  // nothing.
  if (answer == 0 && !AIsChild && VariableOfXMLId(AId.Id, var)) FPropertiesInit.Include(var);
  return answer;
}

// ---------------------------------------------------------------------------------------------------------------
// Dimensions.

int TkvDXFDimension::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFInsert::WriteXMLProperties(ANode, AMode);
  const bool help = XMLHelpMode(AMode);
  // In help mode the attribute is listed without a value, whether or not the dimension has a
  // style. Otherwise a dimension without a style writes no DimStyle at all.
  if (help) XMLAddAttribute(ANode, u"DimStyle");
  else if (const TkvDXFEntity* style = GetStyle()) XMLWriteStr(ANode, u"DimStyle", GetLinkOrEntityName(style), AMode);
  WritePropertiesNode(ANode, AMode, GetDimensionPropertiesIfAny());
  XMLWritePoint(ANode, u"DefPoint", FDefPoint, AMode);
  XMLWritePoint(ANode, u"LinDefPoint1", FLinDefPoint1, AMode);
  XMLWritePoint(ANode, u"LinDefPoint2", FLinDefPoint2, AMode);
  XMLWritePoint(ANode, u"MiddlePoint", FMiddlePoint, AMode);
  const TkvDimensionType kind = GetDimType();
  // The arc and radius points are left out for kinds up to dmtAligned and for dmtOrdinate. Help
  // mode lists them for every kind.
  if (help || (kind > dmtAligned && kind != dmtOrdinate)) {
    XMLWritePoint(ANode, u"ArcDefPoint", FArcDefPoint, AMode);
    XMLWritePoint(ANode, u"RadDefPoint", FRadDefPoint, AMode);
  }
  XMLWriteInt(ANode, u"ArrowType", GetArrowType(), ValueMode(AMode));
  XMLWriteDouble(ANode, u"ArrowSize", GetArrowSize(), ValueMode(AMode));
  // From here on a value is written only when it differs from its default or when the mode asks
  // for defaults. An AttachmentPoint of 5, for example, is normally left out, so the constants
  // tested here must agree with the fields' initial values.
  const bool defaults = XMLWritesDefaults(AMode);
  if (defaults || FDimRotation != 0) XMLWriteDouble(ANode, u"DimRotation", FDimRotation, AMode);
  if (defaults || FObliqueAngle != 0) XMLWriteDouble(ANode, u"ObliqueAngle", FObliqueAngle, AMode);
  if (defaults || FAttachmentPoint != 5) XMLWriteInt(ANode, u"AttachmentPoint", FAttachmentPoint, AMode);
  if (defaults || HasActualMeasurement())
    XMLWriteDouble(ANode, u"ActualMeasurement", FActualMeasurement, AMode);
  if (defaults || !FTextOverride.empty()) XMLWriteStr(ANode, u"TextOverride", FTextOverride, AMode);
  if (defaults || FTextRotation != 0) XMLWriteDouble(ANode, u"TextRotation", FTextRotation, AMode);
  return 0;
}

int TkvDXFDimension::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                     bool AIsChild)
{
  TkvDXFConverter* converter = GetConverter();
  // A dimension without a style first takes the one named by the document header, whichever
  // property is being read. ArrowSize and ArrowType are compared with the present values below, so
  // the style has to be there before them.
  if (!GetStyle() && converter)
    TakeDefaultStyle(converter->DimensionStyleByName(converter->HeadVarStruct().DimStyle));
  const int inherited = TkvDXFInsert::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  const UnicodeString name(XMLProperty(AId.Id).Name);
  if (name == u"ArrowSize")
    return ReadArrowSize(ANode, AResult, GetArrowSize(), [this](double v) { SetArrowSize(v); });
  if (name == u"DimStyle") {
    TkvDXFDimensionStyle* style = DimStyleOfXMLValue(converter, ANode, AResult);
    // A style that cannot be found leaves the present style and its overrides as they are; the
    // property still counts as handled.
    if (!style) return 0;
    // The style takes over the set and drops its overrides; an arrow size and arrow kind the dimension overrode
    // come back.
    const int arrowType = GetArrowType();
    const double arrowSize = GetArrowSize();
    // The set of overrides is copied, because SetStyle empties the original. Type and size are
    // read before that call for the same reason. With an overridden size of 3 and a new style of
    // size 2.5, the dimension ends with 3 again.
    const TkvDimNameVals overrides = GetDimensionProperties()->GetOverrides();
    SetStyle(style);
    if (overrides.Contains(vnDIMASZ)) SetArrowSize(arrowSize);
    if (overrides.Contains(vnDIMBLK)) SetArrowType(arrowType);
    return 0;
  }
  if (name == u"Properties") {
    // Properties is known only as a child node. An attribute of that name is answered as unknown.
    if (!AIsChild) return -1;
    return ReadPropertiesNode(GetDimensionProperties(), GetStyle(), ANode, AResult);
  }
  if (name == u"ArrowType")
    return ReadArrowType(ANode, AResult, GetArrowType(), [this](int v) { SetArrowType(v); });
  // These values go straight into the fields, past any setter. Only AttachmentPoint is read with
  // AResult at hand, so it alone in this chain can report a bad value.
  if (name == u"ArcDefPoint") FArcDefPoint = XMLReadPoint(ANode);
  else if (name == u"DefPoint") FDefPoint = XMLReadPoint(ANode);
  else if (name == u"LinDefPoint1") FLinDefPoint1 = XMLReadPoint(ANode);
  else if (name == u"LinDefPoint2") FLinDefPoint2 = XMLReadPoint(ANode);
  else if (name == u"MiddlePoint") FMiddlePoint = XMLReadPoint(ANode);
  else if (name == u"RadDefPoint") FRadDefPoint = XMLReadPoint(ANode);
  else if (name == u"DimRotation") FDimRotation = XMLReadDouble(ANode);
  else if (name == u"ObliqueAngle") FObliqueAngle = XMLReadDouble(ANode);
  else if (name == u"ActualMeasurement") FActualMeasurement = XMLReadDouble(ANode);
  else if (name == u"TextOverride") FTextOverride = ANode->ValueAsStr();
  else if (name == u"TextRotation") FTextRotation = XMLReadDouble(ANode);
  else if (name == u"AttachmentPoint")
    return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FAttachmentPoint = v; });
  else return -1;
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Leaders.

int TkvDXFLeader::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFSpline::WriteXMLProperties(ANode, AMode);
  XMLWriteBool(ANode, u"Arrowhead", FArrowhead, AMode);
  if (XMLHelpMode(AMode)) XMLAddAttribute(ANode, u"DimStyle");
  else if (const TkvDXFEntity* style = GetDimStyle())
    XMLWriteStr(ANode, u"DimStyle", GetLinkOrEntityName(style), AMode);
  // The spline flag is written as 1 or 0, and the reader takes any number other than 0 as a
  // spline.
  XMLWriteInt(ANode, u"LeaderPathType", FIsSpline ? 1 : 0, AMode);
  WritePropertiesNode(ANode, AMode, GetDimensionPropertiesIfAny());
  XMLWriteInt(ANode, u"ArrowType", GetArrowType(), ValueMode(AMode));
  XMLWriteDouble(ANode, u"ArrowSize", GetArrowSize(), ValueMode(AMode));
  const bool defaults = XMLWritesDefaults(AMode);
  // The same rule as for dimensions: a value equal to its default is left out unless defaults are
  // asked for. The defaults are 3 for the annotation type, 0 for the handle and 1 for both text
  // sizes.
  if (defaults || FAnnotationType != 3) XMLWriteInt(ANode, u"AnnotationType", FAnnotationType, AMode);
  if (defaults || FAnnotationHandle != 0) XMLWriteHandle(ANode, u"AnnotationHandle", FAnnotationHandle, AMode);
  if (defaults || FTextAnnotationHeight != 1)
    XMLWriteDouble(ANode, u"TextAnnotationHeight", FTextAnnotationHeight, AMode);
  if (defaults || FTextAnnotationWidth != 1)
    XMLWriteDouble(ANode, u"TextAnnotationWidth", FTextAnnotationWidth, AMode);
  // The control points before the hook towards the annotation, which the DXF and DWG writers write.
  if (ANode && XMLHelpMode(AMode)) {
    ANode->AddChildNV(u"FileControlPoints", UnicodeString());
  } else if (ANode && FHasHook) {
    // The points are copied into a TFPointList only to use its XML form, one "Point" for each
    // control point. Without a hook no child is written, so its presence tells the reader that
    // there was one.
    TFPointList points;
    for (const TFPoint& p : FHooklessControls) points.Add(p);
    points.ToXML(ANode->AddChildNV(u"FileControlPoints", UnicodeString()), u"Point");
  }
  return 0;
}

int TkvDXFLeader::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  TkvDXFConverter* converter = GetConverter();
  // As for dimensions, the header's style is taken before any property is read, so that arrow
  // values are compared with a style already in place.
  if (!GetDimStyle() && converter)
    TakeDefaultStyle(converter->DimensionStyleByName(converter->HeadVarStruct().DimStyle));
  const int inherited = TkvDXFSpline::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  const UnicodeString name(XMLProperty(AId.Id).Name);
  if (name == u"ArrowSize")
    return ReadArrowSize(ANode, AResult, GetArrowSize(), [this](double v) { SetArrowSize(v); });
  if (name == u"DimStyle") {
    TkvDXFDimensionStyle* style = DimStyleOfXMLValue(converter, ANode, AResult);
    if (!style) return 0;
    const int arrowType = GetArrowType();
    const double arrowSize = GetArrowSize();
    // The overrides, type and size are saved before SetDimStyle, as in the dimension's reader. A
    // leader's arrow type is tied to vnDIMLRBLK, where a dimension's is tied to vnDIMBLK.
    const TkvDimNameVals overrides = GetDimensionProperties()->GetOverrides();
    SetDimStyle(style);
    if (overrides.Contains(vnDIMLRBLK)) SetArrowType(arrowType);
    if (overrides.Contains(vnDIMASZ)) SetArrowSize(arrowSize);
    return 0;
  }
  if (name == u"Arrowhead") return XMLReadBoolInto(ANode, AResult, [this](bool v) { FArrowhead = v; });
  if (name == u"LeaderPathType") return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FIsSpline = v != 0; });
  if (name == u"Properties") {
    if (!AIsChild) return -1;
    return ReadPropertiesNode(GetDimensionProperties(), GetDimStyle(), ANode, AResult);
  }
  if (name == u"ArrowType")
    return ReadArrowType(ANode, AResult, GetArrowType(), [this](int v) { SetArrowType(v); });
  if (name == u"AnnotationType") return XMLReadIntInto(ANode, AResult, [this](int32_t v) { FAnnotationType = v; });
  if (name == u"AnnotationHandle") {
    uint64_t handle = 0;
    // A handle that does not read is reported and the previous one stays. The local variable keeps
    // a half-read value out of the field.
    if (XMLTryReadHandle(ANode, handle)) FAnnotationHandle = handle;
    else XMLReportValueError(AResult, ANode);
    return 0;
  }
  if (name == u"FileControlPoints") {
    if (!AIsChild) return -1;
    TFPointList points;
    // The list is read completely before anything is changed, so a failure leaves the old control
    // points and FHasHook untouched.
    if (!points.FromXML(ANode)) {
      XMLReportValueError(AResult, ANode);
      return 0;
    }
    FHooklessControls.assign(static_cast<size_t>(points.Count()), TFPoint{});
    for (int i = 0; i < points.Count(); ++i) FHooklessControls[static_cast<size_t>(i)] = points[i];
    // The points replace the earlier ones, and the flag makes the writer put the child out again.
    // An empty list sets it too.
    FHasHook = true;
    return 0;
  }
  if (name == u"TextAnnotationHeight") FTextAnnotationHeight = XMLReadDouble(ANode);
  else if (name == u"TextAnnotationWidth") FTextAnnotationWidth = XMLReadDouble(ANode);
  else return -1;
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Tolerances.

int TkvDXFTolerance::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFMText::WriteXMLProperties(ANode, AMode);
  XMLWriteDouble(ANode, u"DimScaleOverall", FDimScaleOverall, AMode);
  return 0;
}

int TkvDXFTolerance::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                     bool AIsChild)
{
  const int inherited = TkvDXFMText::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  // One test covers two cases: a property the text reader handled returns its answer, and one that
  // neither knows returns -1.
  if (inherited != -1 || AId.Id != XMLNameIndex(u"DimScaleOverall")) return inherited;
  SetDimScaleOverall(XMLReadDouble(ANode));
  return 0;
}
