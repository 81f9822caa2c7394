// Attribute values of the model's XML form.
#include "document/DXFConvXMLValues.h"

#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "foundation/kvXMLParser.h"

// Turns typed values into attributes of a node and the text of attributes back into values. The
// typed writers go through ValueHolder, which adds the attribute first and hands out its value
// only outside help mode; with a nil node they do nothing. The lenient readers return a value
// without saying whether the text was good, while the XMLTry readers answer false for bad text and
// leave it to the caller to refuse it or call XMLReportValueError.
TkvNodeAttrib* XMLAddAttribute(TkvNode* ANode, std::u16string_view AName)
{
  return ANode ? ANode->AddAttribNV(AName, UnicodeString()) : nullptr;
}

namespace {
// The attribute to give a value: nil in help mode (the attribute stays empty) or without a node.
TkvData* ValueHolder(TkvNode* ANode, std::u16string_view AName, TkvXMLModes AMode)
{
  TkvNodeAttrib* attribute = XMLAddAttribute(ANode, AName);
  if (!attribute || XMLHelpMode(AMode)) return nullptr;
  return attribute->GetValueData();
}
}  // namespace

void XMLWriteStr(TkvNode* ANode, std::u16string_view AName, const UnicodeString& AValue, TkvXMLModes AMode)
{
  if (TkvData* d = ValueHolder(ANode, AName, AMode)) d->SetValueAsStr(AValue);
}

void XMLWriteDouble(TkvNode* ANode, std::u16string_view AName, double AValue, TkvXMLModes AMode)
{
  if (TkvData* d = ValueHolder(ANode, AName, AMode)) d->SetValueAsDouble(AValue);
}

void XMLWriteInt(TkvNode* ANode, std::u16string_view AName, int32_t AValue, TkvXMLModes AMode)
{
  if (TkvData* d = ValueHolder(ANode, AName, AMode)) d->SetValueAsInt(AValue);
}

void XMLWriteBool(TkvNode* ANode, std::u16string_view AName, bool AValue, TkvXMLModes AMode)
{
  if (TkvData* d = ValueHolder(ANode, AName, AMode)) d->SetValueAsBool(AValue);
}

void XMLWritePoint(TkvNode* ANode, std::u16string_view AName, const TFPoint& AValue, TkvXMLModes AMode)
{
  if (TkvData* d = ValueHolder(ANode, AName, AMode)) d->SetValueAsFPoint(AValue);
}

void XMLWriteColorCAD(TkvNode* ANode, std::u16string_view AName, const TkvColorCAD& AValue, TkvXMLModes AMode)
{
  if (TkvData* d = ValueHolder(ANode, AName, AMode)) d->SetValueAsColorCAD(AValue);
}

void XMLWriteHandle(TkvNode* ANode, std::u16string_view AName, uint64_t AValue, TkvXMLModes AMode)
{
  if (TkvData* d = ValueHolder(ANode, AName, AMode)) d->SetValueAsHandle(AValue);
}

void XMLReportValueError(IkvResultNode* AResult, const TkvNodeSample* ANode)
{
  TkvListObject::AddXMLError(XMLErrorNode(AResult), 0, 4, ANode);
}

double XMLReadDouble(TkvNodeSample* ANode) { return FloatOfXMLText(ANode->ValueAsStr()); }

int32_t XMLReadInt(TkvNodeSample* ANode) { return StrToIntDef(TrimSpaces(ANode->ValueAsStr()), 0); }

TFPoint XMLReadPoint(TkvNodeSample* ANode)
{
  // A temporary value does the parsing, so a point in XML is read by the same rules as any TkvData
  // given text. The node itself is not changed.
  TkvData data;
  data.SetValueAsStr(ANode->ValueAsStr());
  return data.ValueAsFPoint();
}

TkvColorCAD XMLReadColorCAD(TkvNodeSample* ANode)
{
  TkvData data;
  data.SetValueAsStr(ANode->ValueAsStr());
  return data.ValueAsColorCAD();
}

bool XMLTryReadBool(const TkvNodeSample* ANode, bool& AValue)
{
  // Spaces round the text are ignored. AValue is assigned only on a match, so after false the
  // caller still has its earlier value.
  const UnicodeString text = TrimSpaces(ANode->ValueAsStr());
  if (SameText(text, u"true") || text == u"1") AValue = true;
  else if (SameText(text, u"false") || text == u"0") AValue = false;
  else return false;
  return true;
}

bool XMLTryReadDouble(const TkvNodeSample* ANode, double& AValue)
{
  return TryStrToFloat(TrimSpaces(ANode->ValueAsStr()), AValue);
}

bool XMLTryReadInt(const TkvNodeSample* ANode, int32_t& AValue)
{
  return TryStrToInt(TrimSpaces(ANode->ValueAsStr()), AValue);
}

bool XMLTryReadHandle(const TkvNodeSample* ANode, uint64_t& AValue)
{
  // HandleOfXMLText signals bad text by throwing, which is turned into false here. Only
  // EConvertError is caught; any other exception goes on to the caller.
  try {
    AValue = HandleOfXMLText(TrimSpaces(ANode->ValueAsStr()));
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}
