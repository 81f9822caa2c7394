// The XML form of text styles, texts, attribute definitions and attributes.
#include <utility>

#include "document/DXFConvDocument.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"

// ---------------------------------------------------------------------------------------------------------------
// Text styles.

int TkvDXFStyle::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFPenTableItem::WriteXMLProperties(ANode, AMode);
  // Help mode writes the three font names even when they are empty; otherwise an empty name is
  // left out.
  const bool help = XMLHelpMode(AMode);
  XMLWriteDouble(ANode, u"WidthFactor", FWidthFactor, AMode);
  XMLWriteDouble(ANode, u"ObliqueAngle", FObliqueAngle, AMode);
  XMLWriteInt(ANode, u"TextGenFlags", FTextGenFlags, AMode);
  XMLWriteDouble(ANode, u"LastHeightUsed", FLastHeightUsed, AMode);
  if (help || !FPrimaryFont.empty()) XMLWriteStr(ANode, u"PrimaryFont", FPrimaryFont, AMode);
  if (help || !FBigFont.empty()) XMLWriteStr(ANode, u"BigFont", FBigFont, AMode);
  if (help || !FFontName.empty()) XMLWriteStr(ANode, u"FontName", FFontName, AMode);
  XMLWriteDouble(ANode, u"FixedHeight", FFixedHeight, AMode);
  // The same seven bits are kept here and on reading, so the style set survives a round trip.
  XMLWriteInt(ANode, u"FontStyle", static_cast<int32_t>(FFontStyle.Bits() & 0x7F), AMode);
  // A new style has 0 here, so leaving the property out loses nothing on reading.
  if (XMLWritesDefaults(AMode) || FFaceFlags != 0) XMLWriteInt(ANode, u"FaceFlags", FFaceFlags, AMode);
  return 0;
}

int TkvDXFStyle::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  // The base class gets the property first. Its -1 means "not mine"; whatever else it returns, 0
  // included, ends the search.
  const int inherited = TkvDXFPenTableItem::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  // The ids stand for property names and are shared between classes: 26 (ObliqueAngle), 195
  // (TextGenFlags) and 196 (WidthFactor) are also handled by the text below.
  switch (AId.Id) {
    case 26: SetObliqueAngle(XMLReadDouble(ANode)); return 0;
    case 189: SetBigFont(ANode->ValueAsStr()); return 0;
    case 190: SetFixedHeight(XMLReadDouble(ANode)); return 0;
    case 191: SetFontName(ANode->ValueAsStr()); return 0;
    case 192: SetFontStyle(TmvFontStyles::FromBits(static_cast<uint32_t>(XMLReadInt(ANode)) & 0x7F)); return 0;
    case 193: SetLastHeightUsed(XMLReadDouble(ANode)); return 0;
    case 194: SetPrimaryFont(ANode->ValueAsStr()); return 0;
    case 195: SetTextGenFlags(static_cast<uint8_t>(XMLReadInt(ANode))); return 0;
    case 196: SetWidthFactor(XMLReadDouble(ANode)); return 0;
    default:
      // FaceFlags has its id looked up by name instead of a case number. Returning -1 tells the
      // caller that no class up to this one knows the property.
      if (AId.Id != XMLNameIndex(u"FaceFlags")) return -1;
      // Goes through the setter, which masks out the bold and italic bits; those are carried by
      // FontStyle.
      return XMLReadIntInto(ANode, AResult, [this](int32_t v) { SetFaceFlags(v); });
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Texts.

int TkvDXFText::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFCustomVertex::WriteXMLProperties(ANode, AMode);
  XMLWriteDouble(ANode, u"Height", GetHeight(), AMode);
  XMLWriteDouble(ANode, u"Rotation", GetRotation(), AMode);
  // The text's scale is written under the name WidthFactor, and reading it (id 196) calls
  // SetScale.
  XMLWriteDouble(ANode, u"WidthFactor", GetScale(), AMode);
  XMLWriteDouble(ANode, u"ObliqueAngle", GetObliqueAngle(), AMode);
  XMLWriteStr(ANode, u"Text", GetText(), AMode);
  const TkvDXFEntity* style = GetStyle();
  // Only the name is written, not the style itself, so reading has to find the style again through
  // the converter.
  XMLWriteStr(ANode, u"StyleName", style ? style->GetName() : UnicodeString(), AMode);
  // The alignment with its second point, the text's own generation flags and the extrusion, where they are not a
  // new text's.
  const bool defaults = XMLWritesDefaults(AMode);
  if (defaults || FHAlign != 0) XMLWriteInt(ANode, u"HAlign", FHAlign, AMode);
  if (defaults || FVAlign != 0) XMLWriteInt(ANode, u"VAlign", FVAlign, AMode);
  // Whether the second point is set decides here, not its coordinates.
  if (defaults || HasPoint1()) XMLWritePoint(ANode, u"Point1", FPoint1, AMode);
  if (defaults || FGenFlags != 0) XMLWriteInt(ANode, u"TextGenFlags", FGenFlags, AMode);
  if (defaults || Extrusion() != TFPoint{0, 0, 1}) XMLWritePoint(ANode, u"Extrusion", Extrusion(), AMode);
  return 0;
}

int TkvDXFText::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                bool AIsChild)
{
  const int inherited = TkvDXFCustomVertex::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    case 24: SetHeight(XMLReadDouble(ANode)); return 0;
    case 25: SetRotation(XMLReadDouble(ANode)); return 0;
    case 26: SetObliqueAngle(XMLReadDouble(ANode)); return 0;
    case 27: SetText(ANode->ValueAsStr()); return 0;
    // The name is resolved at once, so a converter is needed; without one the property still
    // counts as handled and the style stays unchanged.
    case 28:
      // An empty name (a text written without a style) leaves the style as it is.
      if (TkvDXFConverter* converter = GetConverter(); converter && !ANode->ValueAsStr().empty())
        SetStyle(converter->StyleByName(ANode->ValueAsStr()));
      return 0;
    case 196: SetScale(XMLReadDouble(ANode)); return 0;
    case 17: SetPoint1(XMLReadPoint(ANode)); return 0;
    case 20: SetExtrusion(XMLReadPoint(ANode)); return 0;
    // The byte reader gets AResult and its own return value is passed on, where the cases above
    // return a plain 0.
    case 195: return XMLReadByteInto(ANode, AResult, [this](uint8_t v) { SetGeneration(v); });
    default:
      // Both alignments are bytes stored straight into their fields, so one loop serves them: the
      // name that matches the id picks the field, and the lambda takes a copy of that pointer. If
      // neither matches, the loop runs out and -1 follows.
      for (auto [name, field] : {std::pair{u"HAlign", &FHAlign}, {u"VAlign", &FVAlign}})
        if (AId.Id == XMLNameIndex(name)) return XMLReadByteInto(ANode, AResult, [p = field](uint8_t v) { *p = v; });
      return -1;
  }
}

int TkvDXFAttdef::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFText::WriteXMLProperties(ANode, AMode);
  // Has to follow the base call, which has just written Text. An attribute definition keeps its
  // content in FValue and writes it as Value below, so the Text attribute is dropped.
  if (ANode) ANode->RemoveAttributeByName(u"Text", true);
  XMLWriteStr(ANode, u"Tag", GetTag(), AMode);
  XMLWriteStr(ANode, u"Value", FValue, AMode);
  // An empty prompt is left out unless the mode writes defaults.
  if (XMLWritesDefaults(AMode) || !FPrompt.empty()) XMLWriteStr(ANode, u"Prompt", FPrompt, AMode);
  return 0;
}

int TkvDXFAttdef::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                  bool AIsChild)
{
  // Unlike the style and the text, this class looks at the id before its base does. Otherwise
  // TkvDXFText would take id 27 and set the text from it; here 27 is accepted with 0 and its
  // content ignored.
  switch (AId.Id) {
    case 27: return 0;  // the text is the value
    case 29: SetTag(ANode->ValueAsStr()); return 0;
    case 30: SetValue(ANode->ValueAsStr()); return 0;
    default:
      // Prompt too is matched by looking up its name, before the base is asked.
      if (AId.Id == XMLNameIndex(u"Prompt")) {
        FPrompt = ANode->ValueAsStr();
        return 0;
      }
      // Height, style, alignment and the rest are the text's; its -1 for an unknown property
      // passes through unchanged.
      return TkvDXFText::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  }
}
