// The XML form of multi-line texts.
#include <utility>

#include "document/DXFConvDocument.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

int TkvDXFMText::WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode)
{
  TkvDXFInsert::WriteXMLProperties(ANode, AMode);
  XMLWriteDouble(ANode, u"Height", FHeight, AMode);
  const TkvDXFEntity* style = GetStyle();
  XMLWriteStr(ANode, u"StyleName", style ? style->GetName() : UnicodeString(), AMode);
  XMLWriteDouble(ANode, u"RectWidth", FRectWidth, AMode);
  XMLWriteStr(ANode, u"TextValue", FText, AMode);
  // What the drawing files hold beside the text, each where it differs from a new text's. The direction point
  // follows the insert's "Angle", which unsets it when read.
  const bool defaults = XMLWritesDefaults(AMode);
  if (defaults || FAlign != 1) XMLWriteInt(ANode, u"AttachmentPoint", FAlign, AMode);
  if (defaults || FDrawingDirection != 1) XMLWriteInt(ANode, u"DrawingDirection", FDrawingDirection, AMode);
  if (defaults || FLineSpacingStyle != 1) XMLWriteInt(ANode, u"LineSpacingStyle", FLineSpacingStyle, AMode);
  if (defaults || FLineSpacingFactor != 1) XMLWriteDouble(ANode, u"LineSpacingFactor", FLineSpacingFactor, AMode);
  if (defaults || FHyphenation) XMLWriteBool(ANode, u"Hyphenation", FHyphenation, AMode);
  if (defaults || IsTextPointSet(FPoint1)) XMLWritePoint(ANode, u"Point1", FPoint1, AMode);
  return 0;
}

int TkvDXFMText::ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                                 bool AIsChild)
{
  if (AId.Id == 19) return 0;  // the block is the text's own: a block name read does not replace it
  const int inherited = TkvDXFInsert::ReadXMLProperty(AId, ANode, AResult, AIsChild);
  if (inherited != -1) return inherited;
  switch (AId.Id) {
    case 24: SetHeight(XMLReadDouble(ANode)); return 0;
    case 28:
      // An empty name (a text written without a style) leaves the style as it is.
      if (TkvDXFConverter* converter = GetConverter(); converter && !ANode->ValueAsStr().empty())
        SetStyle(converter->StyleByName(ANode->ValueAsStr()));
      return 0;
    case 66: SetRectWidth(XMLReadDouble(ANode)); return 0;
    case 67: SetText(ANode->ValueAsStr()); return 0;
    case 17: SetPoint1(XMLReadPoint(ANode)); return 0;
    default: break;
  }
  if (AId.Id == XMLNameIndex(u"LineSpacingFactor")) {
    SetLineSpacingFactor(XMLReadDouble(ANode));
    return 0;
  }
  if (AId.Id == XMLNameIndex(u"Hyphenation"))
    return XMLReadBoolInto(ANode, AResult, [this](bool v) { FHyphenation = v; });
  for (auto [name, field] : {std::pair{u"AttachmentPoint", &FAlign}, {u"DrawingDirection", &FDrawingDirection},
                             {u"LineSpacingStyle", &FLineSpacingStyle}})
    if (AId.Id == XMLNameIndex(name)) return XMLReadByteInto(ANode, AResult, [p = field](uint8_t v) { *p = v; });
  return -1;
}
