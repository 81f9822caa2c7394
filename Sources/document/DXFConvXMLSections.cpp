// The sections of the XML form (HEADER, ENTITIES) and the dimension variables as attributes.
#include <algorithm>
#include <cmath>

#include "document/DXFConvDocument.h"
#include "document/DXFConvEntitySample.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvSections.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvTextStyles.h"

// Writes a drawing's header variables and its model space as XML nodes and reads them back, the
// header one property at a time. The drawing's data stay in the converter: TkvDXFSectionHeader
// works on its head-variable struct, and TkvDXFSectionEntities wraps its csEntities section, so a
// converter must be set before a read can store anything. On reading, an id passes from the
// inherited reader to the header's own switch and from there to DimStyleFromXML. The header's
// readers share one answer code: 0 for taken, 1 for refused and -1 for an id that is not theirs.
KV_IMPLEMENT_CLASS(TkvDXFSectionForXMLExport, TkvDXFSection)
KV_IMPLEMENT_CLASS(TkvDXFSectionHeader, TkvDXFSectionForXMLExport)
KV_IMPLEMENT_CLASS(TkvDXFSectionEntities, TkvDXFSectionForXMLExport)

// ---------------------------------------------------------------------------------------------------------------
// The dimension variables.

namespace {

// A switch held as the file gives it: a Boolean for 0 and 1, any other value as the number.
void XMLWriteSwitch(TkvNode* ANode, std::u16string_view AName, int32_t AValue, TkvXMLModes AMode)
{
  if (AValue == 0 || AValue == 1)
    XMLWriteBool(ANode, AName, AValue != 0, AMode);
  else
    XMLWriteInt(ANode, AName, AValue, AMode);
}

}  // namespace

// The attributes come in the order of the ids 95 to 121 under which DimStyleFromXML takes them:
// DimAlt is first and 95, DimTxt is last and 121. No value is compared with a default, so each one
// is written in any mode.
void DimStyleToXML(TkvNode* ANode, const TkvDimStyle& D, TkvXMLModes AMode)
{
  XMLWriteBool(ANode, u"DimAlt", D.Alt, AMode);
  XMLWriteDouble(ANode, u"DimAltF", D.AltF, AMode);
  XMLWriteStr(ANode, u"DimAPost", D.APost, AMode);
  XMLWriteDouble(ANode, u"DimAsz", D.Asz, AMode);
  XMLWriteBool(ANode, u"DimSah", D.Sah, AMode);
  XMLWriteDouble(ANode, u"DimCen", D.Cen, AMode);
  XMLWriteColorCAD(ANode, u"DimClrD", D.ClrD, AMode);
  XMLWriteColorCAD(ANode, u"DimClrE", D.ClrE, AMode);
  XMLWriteColorCAD(ANode, u"DimClrT", D.ClrT, AMode);
  XMLWriteBool(ANode, u"DimSD1", D.SD1, AMode);
  XMLWriteBool(ANode, u"DimSD2", D.SD2, AMode);
  XMLWriteBool(ANode, u"DimSE1", D.SE1, AMode);
  XMLWriteBool(ANode, u"DimSE2", D.SE2, AMode);
  XMLWriteInt(ANode, u"DimDec", D.Dec, AMode);
  XMLWriteDouble(ANode, u"DimExe", D.Exe, AMode);
  XMLWriteDouble(ANode, u"DimExo", D.Exo, AMode);
  XMLWriteDouble(ANode, u"DimGap", D.Gap, AMode);
  XMLWriteDouble(ANode, u"DimLFac", D.LFac, AMode);
  XMLWriteDouble(ANode, u"DimLwD", D.LwD, AMode);
  XMLWriteDouble(ANode, u"DimLwE", D.LwE, AMode);
  XMLWriteStr(ANode, u"DimPost", D.Post, AMode);
  XMLWriteDouble(ANode, u"DimScale", D.Scale, AMode);
  XMLWriteInt(ANode, u"DimTad", D.Tad, AMode);
  // DimTih and DimToh are integers that may hold more than 0 and 1. A plain Boolean would lose a
  // value such as 2, which XMLWriteSwitch writes as a number.
  XMLWriteSwitch(ANode, u"DimTih", D.Tih, AMode);
  XMLWriteInt(ANode, u"DimTix", D.Tix, AMode);
  XMLWriteSwitch(ANode, u"DimToh", D.Toh, AMode);
  XMLWriteDouble(ANode, u"DimTxt", D.Txt, AMode);
}

namespace {

// As in the other Take helpers, 0 means stored and 1 means refused. XMLTryReadBool assigns only
// when it knows the text, so a refused one leaves the field as it was.
int TakeBool(const TkvNodeSample* ANode, bool& AField)
{
  return XMLTryReadBool(ANode, AField) ? 0 : 1;
}

// A switch: a Boolean, or a number as XMLWriteSwitch writes one.
int TakeSwitch(const TkvNodeSample* ANode, int32_t& AField)
{
  // The Boolean reading goes first: "true" and "1" both store 1, while "2" is no Boolean, falls
  // through to the integer reader and is stored as 2.
  if (bool on = false; XMLTryReadBool(ANode, on)) {
    AField = on ? 1 : 0;
    return 0;
  }
  return XMLTryReadInt(ANode, AField) ? 0 : 1;
}

// A number; with ANonNegative a negative one is refused.
int TakeDouble(const TkvNodeSample* ANode, double& AField, bool ANonNegative = false)
{
  // Reading into a local keeps the old field when the value is refused. The finite test also stops
  // NaN, which would pass the comparison with 0.
  double value = 0;
  if (!XMLTryReadDouble(ANode, value) || !std::isfinite(value) || (ANonNegative && value < 0)) return 1;
  AField = value;
  return 0;
}

// The bounds are inclusive. With 0 and 8, as for DimDec, "8" is stored, while "9" gives 1 and the
// old value stays.
int TakeInt(const TkvNodeSample* ANode, int32_t& AField, int32_t AMin = INT32_MIN, int32_t AMax = INT32_MAX)
{
  int32_t value = 0;
  if (!XMLTryReadInt(ANode, value) || value < AMin || value > AMax) return 1;
  AField = value;
  return 0;
}

// A colour is never refused: the lenient reader gives a colour for whatever text it gets, so the
// field is overwritten and the answer is 0.
int TakeColor(TkvNodeSample* ANode, TkvColorCAD& AField)
{
  AField = XMLReadColorCAD(ANode);
  return 0;
}

}  // namespace

// An id outside 95 to 121 gives -1 and leaves D alone, which lets the caller tell a property that
// is no dimension variable from a bad value.
int DimStyleFromXML(uint8_t AId, const TkvNodeSample* ANode, TkvDimStyle& D)
{
  // The cast is there for the colour reader, whose parameter is not const; it does no more with
  // the node than read its text.
  auto* node = const_cast<TkvNodeSample*>(ANode);
  switch (AId) {
    case 95: return TakeBool(ANode, D.Alt);
    case 96: return TakeDouble(ANode, D.AltF);
    case 97: D.APost = ANode->ValueAsStr(); return 0;
    // DimAsz, DimExe and DimExo are sizes and refuse a negative number. DimCen and DimGap must let
    // one through, since in DXF the sign carries meaning: centre lines for the first, a frame
    // round the text for the second.
    case 98: return TakeDouble(ANode, D.Asz, true);
    case 99: return TakeBool(ANode, D.Sah);
    case 100: return TakeDouble(ANode, D.Cen);
    case 101: return TakeColor(node, D.ClrD);
    case 102: return TakeColor(node, D.ClrE);
    case 103: return TakeColor(node, D.ClrT);
    case 104: return TakeBool(ANode, D.SD1);
    case 105: return TakeBool(ANode, D.SD2);
    case 106: return TakeBool(ANode, D.SE1);
    case 107: return TakeBool(ANode, D.SE2);
    case 108: return TakeInt(ANode, D.Dec, 0, 8);
    case 109: return TakeDouble(ANode, D.Exe, true);
    case 110: return TakeDouble(ANode, D.Exo, true);
    case 111: return TakeDouble(ANode, D.Gap);
    case 112: return TakeDouble(ANode, D.LFac);
    case 113: return TakeDouble(ANode, D.LwD);
    case 114: return TakeDouble(ANode, D.LwE);
    case 115: D.Post = ANode->ValueAsStr(); return 0;
    case 116: return TakeDouble(ANode, D.Scale);
    case 117: return TakeInt(ANode, D.Tad);
    case 118: return TakeSwitch(ANode, D.Tih);
    case 119: return TakeInt(ANode, D.Tix);
    case 120: return TakeSwitch(ANode, D.Toh);
    case 121: return TakeDouble(ANode, D.Txt);
    default: return -1;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFSectionForXMLExport.

TObjectPtr<TkvDXFSectionForXMLExport> TkvDXFSectionForXMLExport::CreateByConverter(TClass AClass,
                                                                                   TkvDXFConverter* AConverter)
{
  TObjectPtr<TkvDXFSectionForXMLExport> section = CreateInstance<TkvDXFSectionForXMLExport>(AClass);
  if (section) section->InitByConverter(AConverter);
  return section;
}

void TkvDXFSectionForXMLExport::InitByConverter(TkvDXFConverter* AConverter) { SetConverter(AConverter); }

// These sections take no entities of their own and keep no name index: MayHold refuses whatever it
// is asked about, and the two index methods answer -1 without doing anything.
bool TkvDXFSectionForXMLExport::MayHold(const TkvDXFEntity*) const { return false; }

int TkvDXFSectionForXMLExport::AddToNameIndex(TkvDXFEntity*) { return -1; }

int TkvDXFSectionForXMLExport::RemoveFromNameIndex(TkvDXFEntity*) { return -1; }

// Without a name index the lookup rests on IndexOfName; a negative index becomes nil and never
// reaches GetEntity.
TkvDXFEntity* TkvDXFSectionForXMLExport::FindEntByName(const UnicodeString& AName) const
{
  const int index = IndexOfName(AName);
  return index >= 0 ? GetEntity(index) : nullptr;
}

void TkvDXFSectionForXMLExport::ResolveLinks(TkvDXFConverter* AConverter) { SetConverter(AConverter); }

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFSectionHeader.

TkvDXFSectionHeader::TkvDXFSectionHeader() : FAccess(new TkvDXFEntitySample()) { SetName(u"HEADER"); }

TkvDXFSectionHeader::~TkvDXFSectionHeader() = default;

void TkvDXFSectionHeader::InitByConverter(TkvDXFConverter* AConverter)
{
  TkvDXFSectionForXMLExport::InitByConverter(AConverter);
  if (FAccess) FAccess->SetConverter(AConverter);
}

void TkvDXFSectionHeader::SetConverter(TkvDXFConverter* AConverter)
{
  TkvDXFSectionForXMLExport::SetConverter(AConverter);
  // FAccess is nil once FreeOwnedParts has run, hence the test. While it exists it has to follow
  // the section to a new converter, because ReadXMLProperty reaches the current dimension style
  // through it.
  if (FAccess) FAccess->SetConverter(AConverter);
}

void TkvDXFSectionHeader::FreeOwnedParts()
{
  TkvDXFSectionForXMLExport::FreeOwnedParts();
  FAccess.reset();
}

// The converter's own struct comes first. Without a converter the caller gets the shared defaults
// if it asked for them, otherwise nil, which it must test for.
const TkvHeadVarStruct* TkvDXFSectionHeader::GetPHeadVarStruct(bool AGetDefault) const
{
  if (const TkvDXFConverter* converter = GetConverter()) return &converter->HeadVarStruct();
  return AGetDefault ? &DefaultHeadVars : nullptr;
}

int TkvDXFSectionHeader::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFSectionForXMLExport::WriteXMLProperties(ANode, AMode);
  if (!ANode) return 0;
  // Whatever the inherited writer put into the node is cleared here, so the header's attributes,
  // Name included, have to be written after this line.
  ANode->Clear();
  // Help mode needs the attribute names even without a converter, so the defaults are asked for
  // then. In other modes a header without a converter leaves the node empty.
  const TkvHeadVarStruct* h = GetPHeadVarStruct(XMLHelpMode(AMode));
  if (!h) return 0;
  XMLWriteStr(ANode, u"Name", GetName(), AMode);
  XMLWriteStr(ANode, u"ACADVer", DWGVersionString(static_cast<TkvDWGVersion>(h->Version)), AMode);
  XMLWriteStr(ANode, u"CodePage", CodePageName(h->CodePage), AMode);
  XMLWriteStr(ANode, u"TextStyle", h->TextStyle, AMode);
  XMLWriteStr(ANode, u"CLayer", h->CLayer, AMode);
  XMLWriteStr(ANode, u"CELType", h->CELType, AMode);
  XMLWriteColorCAD(ANode, u"CEColor", h->CEColor, AMode);
  XMLWriteDouble(ANode, u"CELTScale", h->CELTScale, AMode);
  XMLWriteInt(ANode, u"CELWeight", LineWeightMMToCode(h->CELWeight), AMode);
  XMLWriteStr(ANode, u"DimStyle", h->DimStyle, AMode);
  XMLWriteStr(ANode, u"DIMTXSTY", h->DimTextStyle, AMode);
  DimStyleToXML(ANode, h->DimProps, AMode);

  // These are copies: the replacement below changes what is written, not the extents held by the
  // converter.
  TFPoint extMin = h->ExtMim, extMax = h->ExtMax;
  const TkvDXFConverter* converter = GetConverter();
  // Both corners must lie at the origin within 1e-9. Extents from 0,0,0 to 10,5,0, or a single
  // point elsewhere, count as set and are written unchanged.
  if (converter && converter->LayoutsCount() > 0 && IsEqualPoints(extMin, extMax, 1e-9) &&
      IsEqualPoints(extMin, TFPoint{0, 0, 0}, 1e-9)) {
    // Extents never set: the first layout's box, when it has one.
    const TFRect box = converter->GetLayout(0)->GetBox();
    if (!IsInvalidBox(box)) {
      // The box may have its top above or below its bottom in value, so each axis is sorted to
      // keep the minimum corner below the maximum one.
      extMin = {std::min(box.Left, box.Right), std::min(box.Top, box.Bottom), 0};
      extMax = {std::max(box.Left, box.Right), std::max(box.Top, box.Bottom), 0};
    }
  }
  XMLWritePoint(ANode, u"EXTMIN", extMin, AMode);
  XMLWritePoint(ANode, u"ExtMax", extMax, AMode);
  XMLWriteDouble(ANode, u"FILLETRAD", h->FilletRadius, AMode);
  XMLWriteInt(ANode, u"InsUnits", h->InsUnits, AMode);
  XMLWriteDouble(ANode, u"LTScale", h->LTScale, AMode);
  XMLWriteInt(ANode, u"Measurement", h->Measurement ? 1 : 0, AMode);
  XMLWriteInt(ANode, u"PDMODE", h->PointDisplayMode, AMode);
  XMLWriteDouble(ANode, u"PDSIZE", h->PointDisplaySize, AMode);
  XMLWriteDouble(ANode, u"TextSize", h->TextSize, AMode);
  XMLWriteInt(ANode, u"TileMode", h->TileMode, AMode);
  XMLWritePoint(ANode, u"UCSORG", h->UCSORG, AMode);
  XMLWritePoint(ANode, u"UCSXDir", h->UCSXDir, AMode);
  XMLWritePoint(ANode, u"UCSYDir", h->UCSYDir, AMode);
  XMLWritePoint(ANode, u"InsBase", h->InsBase, AMode);
  XMLWriteInt(ANode, u"Attmode", h->AttMode, AMode);
  return 0;
}

namespace {

// The low five bits give the shape, 0 to 4, and the rest the frame, one of 0, 32, 64 and 96. For
// example, 34 splits into 2 and 32 and passes; 37 leaves shape 5 and is refused, as is 128 for its
// frame.
bool ValidPointDisplayMode(int32_t AMode)
{
  const int32_t shape = AMode & 0x1F;
  const int32_t frame = AMode & ~0x1F;
  return shape <= 4 && (frame == 0 || frame == 32 || frame == 64 || frame == 96);
}

}  // namespace

int TkvDXFSectionHeader::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                         bool AIsChild)
{
  const int inherited = TkvDXFSectionForXMLExport::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  TkvDXFConverter* converter = GetConverter();
  // Header variables are attributes, so a child node is answered with -1, as is any property while
  // there is no converter to store it in.
  if (!converter || AIsChild) return -1;
  TkvHeadVarStruct& h = converter->HeadVarStructRef();
  const UnicodeString text = ANode->ValueAsStr();
  // Finds the table entry named by the attribute's text. The tables must be filled before the
  // header is read, since a style, layer or line type not yet there makes the name a refused
  // value.
  const auto entryOf = [&](TConvSection ASection) -> TkvDXFEntity* {
    const TkvDXFGroup* table = converter->GetSection(ASection);
    return table ? table->FindEntByName(text) : nullptr;
  };

  int answer = 0;
  switch (AId.Id) {
    // Both are written but not taken from XML. Answering 0 marks them as handled; without these
    // cases they would reach the default branch and come back as -1.
    case 81:  // ACADVer
    case 82:  // CodePage
      return 0;
    case 83:
      if (entryOf(csStyles)) h.TextStyle = text;
      else answer = 1;
      break;
    case 84:
      if (entryOf(csLayers)) h.CLayer = text;
      else answer = 1;
      break;
    case 85:
      if (entryOf(csLTypes)) h.CELType = text;
      else answer = 1;
      break;
    case 86: h.CEColor = XMLReadColorCAD(ANode); break;
    case 87:
    case 126: {
      double value = 0;
      // A scale must be above zero. Writing the test as a negated comparison refuses NaN too, and
      // the last test refuses infinity.
      if (!XMLTryReadDouble(ANode, value) || !(value > 0) || !std::isfinite(value)) answer = 1;
      else (AId.Id == 87 ? h.CELTScale : h.LTScale) = value;
      break;
    }
    case 124: answer = TakeDouble(ANode, h.FilletRadius); break;
    case 129: answer = TakeDouble(ANode, h.PointDisplaySize); break;
    case 130: answer = TakeDouble(ANode, h.TextSize); break;
    case 88: {
      int32_t code = 0;
      double weight = 0;
      // The attribute carries a line weight code while the struct holds millimetres;
      // WriteXMLProperties converts the other way. A number that is no such code is refused.
      if (XMLTryReadInt(ANode, code) && LineWeightCodeToMM(code, weight)) h.CELWeight = weight;
      else answer = 1;
      break;
    }
    case 89:
      if (auto* style = EntityAs<TkvDXFDimensionStyle>(entryOf(csDimStyles))) FAccess->SetDimStyle(style);
      else answer = 1;
      break;
    case 90:
      if (TkvDXFEntity* textStyle = EntityAs<TkvDXFStyle>(entryOf(csStyles))) {
        // The current dimension style, when there is one, gets the text style as well, so that it
        // agrees with the name kept in the header.
        if (TkvDXFDimensionStyle* current = FAccess->GetDimStyle()) current->SetTextStyle(textStyle);
        h.DimTextStyle = text;
      } else {
        answer = 1;
      }
      break;
    case 122: h.ExtMim = XMLReadPoint(ANode); break;
    case 123: h.ExtMax = XMLReadPoint(ANode); break;
    case 132: h.UCSORG = XMLReadPoint(ANode); break;
    case 133: h.UCSXDir = XMLReadPoint(ANode); break;
    case 134: h.UCSYDir = XMLReadPoint(ANode); break;
    case 135: h.InsBase = XMLReadPoint(ANode); break;
    case 125: answer = TakeInt(ANode, h.InsUnits, 0, 20); break;
    case 128: {
      int32_t mode = 0;
      if (XMLTryReadInt(ANode, mode) && ValidPointDisplayMode(mode)) h.PointDisplayMode = mode;
      else answer = 1;
      break;
    }
    case 131: answer = TakeInt(ANode, h.TileMode); break;
    case 127: {
      int32_t value = 0;
      answer = TakeInt(ANode, value, 0, 255);
      // Any number from 1 to 255 counts as set, so "2" is stored as true and written back as 1.
      if (answer == 0) h.Measurement = value != 0;
      break;
    }
    case 136: {
      int32_t value = 0;
      // The range is checked on the integer before the cast, so AttMode never receives a number
      // outside attDisable to attEnable.
      answer = TakeInt(ANode, value, attDisable, attEnable);
      if (answer == 0) h.AttMode = static_cast<TkvAttributeMode>(value);
      break;
    }
    default:
      answer = DimStyleFromXML(AId.Id, ANode, h.DimProps);
      // The header's dimension variables are also copied to the current dimension style, so the
      // two stay alike. An id that is no dimension variable copies nothing and is answered with
      // -1.
      if (answer != -1)
        if (TkvDXFDimensionStyle* current = FAccess->GetDimStyle()) current->AssignDimProps(h.DimProps);
      break;
  }
  // Refusals from the switch meet here and are reported once with the property's id, so a new case
  // needs only to set the answer to 1.
  if (answer == 1) AddXMLError(XMLErrorNode(AResult), 0, AId.Id, ANode);
  return answer;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFSectionEntities.

TkvDXFSectionEntities::TkvDXFSectionEntities() { SetName(u"ENTITIES"); }

// The model space is written as a child of this section's node, the layout FromXML expects.
// Without a converter or a csEntities section the node is still returned, with no such child.
TkvNode* TkvDXFSectionEntities::ToXML(TkvNode* AParrentNode, TkvXMLModes AMode)
{
  TkvNode* node = TkvListObject::ToXML(AParrentNode, AMode);
  if (!node) return nullptr;
  if (TkvDXFConverter* converter = GetConverter())
    if (TkvDXFEntity* modelSpace = converter->GetSection(csEntities)) modelSpace->ToXML(node, AMode);
  return node;
}

int TkvDXFSectionEntities::FromXML(TkvNodeSample* ANode, IkvResultNode* AResult)
{
  TkvDXFConverter* converter = GetConverter();
  TkvDXFEntity* modelSpace = converter ? converter->GetSection(csEntities) : nullptr;
  // Exactly one child is accepted, the model space. None, two or more, or no model space to fill,
  // is reported against this node and gives 1; without a node there is nothing to report on.
  if (!ANode || !modelSpace || ANode->GetChildNodesCount() != 1) {
    if (ANode) XMLReportValueError(AResult, ANode);
    return 1;
  }
  return modelSpace->FromXML(ANode->GetChildNode(0), AResult);
}
