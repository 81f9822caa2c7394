// Writing and reading the attribute values of the model's XML form: the mode rules (defaults skipped unless asked
// for, empty values in help mode), typed attributes, lenient and strict value readers, and the result nodes of a read.
#pragma once

#include <string_view>

#include "foundation/Properties.h"
#include "foundation/kvConsts.h"

class TkvDXFEntity;

// Help mode: attribute names are written with empty values.
inline bool XMLHelpMode(TkvXMLModes AMode) { return AMode.Contains(xmCallHelp); }
// Defaults are written only in help mode and in default-value mode.
inline bool XMLWritesDefaults(TkvXMLModes AMode)
{
  return AMode.Contains(xmCallHelp) || AMode.Contains(xmlGetDefaultValue);
}

// A new attribute of ANode; its value is empty in help mode. Nil without a node.
TkvNodeAttrib* XMLAddAttribute(TkvNode* ANode, std::u16string_view AName);
void XMLWriteStr(TkvNode* ANode, std::u16string_view AName, const UnicodeString& AValue, TkvXMLModes AMode);
// The "Layer" attribute of an object on ALayer: the layer's name, left out for "0" unless defaults are written; the
// bare attribute in help mode; nothing without a layer. (DXFConvXML.cpp)
void XMLWriteLayer(TkvNode* ANode, const TkvDXFEntity* ALayer, TkvXMLModes AMode);
void XMLWriteDouble(TkvNode* ANode, std::u16string_view AName, double AValue, TkvXMLModes AMode);
void XMLWriteInt(TkvNode* ANode, std::u16string_view AName, int32_t AValue, TkvXMLModes AMode);
void XMLWriteBool(TkvNode* ANode, std::u16string_view AName, bool AValue, TkvXMLModes AMode);
void XMLWritePoint(TkvNode* ANode, std::u16string_view AName, const TFPoint& AValue, TkvXMLModes AMode);
void XMLWriteColorCAD(TkvNode* ANode, std::u16string_view AName, const TkvColorCAD& AValue, TkvXMLModes AMode);
void XMLWriteHandle(TkvNode* ANode, std::u16string_view AName, uint64_t AValue, TkvXMLModes AMode);

// The nodes of a result collector; nil without a collector.
inline TkvNode* XMLErrorNode(IkvResultNode* AResult) { return AResult ? AResult->GetErrorNode() : nullptr; }
inline TkvNode* XMLUpdateNode(IkvResultNode* AResult) { return AResult ? AResult->GetUpdateNode() : nullptr; }
// Reports "value error" for ANode to the collector's error list.
void XMLReportValueError(IkvResultNode* AResult, const TkvNodeSample* ANode);

// Lenient readers, as the typed values read text: a number that does not read gives 0.
double XMLReadDouble(TkvNodeSample* ANode);
int32_t XMLReadInt(TkvNodeSample* ANode);
TFPoint XMLReadPoint(TkvNodeSample* ANode);
TkvColorCAD XMLReadColorCAD(TkvNodeSample* ANode);
// Strict readers: false when the text is not such a value. Booleans accept "true", "false" (letter case ignored),
// "1" and "0".
bool XMLTryReadBool(const TkvNodeSample* ANode, bool& AValue);
bool XMLTryReadDouble(const TkvNodeSample* ANode, double& AValue);
bool XMLTryReadInt(const TkvNodeSample* ANode, int32_t& AValue);
// A handle ("$" or "#" and hexadecimal digits, "$" optional): false for text that is not one.
bool XMLTryReadHandle(const TkvNodeSample* ANode, uint64_t& AValue);
// A boolean attribute: stored through ASetter and 0; text that is not a Boolean is reported and skipped (0).
template <class F>
int XMLReadBoolInto(TkvNodeSample* ANode, IkvResultNode* AResult, F ASetter)
{
  bool value = false;
  if (XMLTryReadBool(ANode, value)) ASetter(value);
  else XMLReportValueError(AResult, ANode);
  return 0;
}

// An integer attribute: stored through ASetter and 0; text that is not an integer is reported and skipped (0).
template <class F>
int XMLReadIntInto(TkvNodeSample* ANode, IkvResultNode* AResult, F ASetter)
{
  int32_t value = 0;
  if (XMLTryReadInt(ANode, value)) ASetter(value);
  else XMLReportValueError(AResult, ANode);
  return 0;
}

// A small integer attribute (0 .. 255): stored through ASetter and 0; text that is not such an integer is reported
// and skipped (0).
template <class F>
int XMLReadByteInto(TkvNodeSample* ANode, IkvResultNode* AResult, F ASetter)
{
  int32_t value = 0;
  if (XMLTryReadInt(ANode, value) && value >= 0 && value <= 255) ASetter(static_cast<uint8_t>(value));
  else XMLReportValueError(AResult, ANode);
  return 0;
}

// The two property operations of a class of the model's XML form.
#define KV_DECLARE_XML_PROPERTIES()                                                                        \
  int WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode) override;                                       \
  int ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult, \
                      bool AIsChild) override;
