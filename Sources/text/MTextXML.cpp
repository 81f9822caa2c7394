// The XML form of multi-line texts.
#include "document/DXFConvDocument.h"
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
    default: return -1;
  }
}
