// What the tests of the complex entities share: a new document with its standard content loaded, entities added to
// model space, and the items of extended data as readable records.
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConv.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvDimStyles.h"
#include "foundation/ExtData.h"
#include "foundation/kvSysUtils.h"
#include "support/ModelTestHelpers.h"

namespace entitiestest {

// A new document as a read leaves it: line types, layer "0", the STANDARD styles, all loaded.
inline TObjectPtr<TkvDXFConverter> NewDrawing()
{
  RegisterComplexEntityClasses();
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetLoadingState(true);
  doc->SetLoadingState(false);
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);
  LoadConverterEntities(doc.get());
  doc->Loads(doc->GetSection(csLayouts));
  return doc;
}

// AEntity added to model space and loaded.
template <class T>
T* AddToModel(TkvDXFConverter* ADoc, TObjectPtr<T> AEntity)
{
  T* raw = AEntity.get();
  EXPECT_GE(ADoc->GetSection(csEntities)->AddEntity(raw), 0);
  AEntity.release();
  ADoc->Loads(raw);
  return raw;
}

// The first element of a parsed XML text; nil when there is none.
inline TkvNodeSample* FirstXMLElement(TkvParser& AParser, const UnicodeString& AText)
{
  AParser.LoadFromString(AText);
  for (int i = 0; i < AParser.ROOT().Count(); ++i)
    if (TkvNodeSample* n = AParser.ROOT().GetNode(i); n->GetNodeType() == ntElement) return n;
  return nullptr;
}

// The document written as XML text, with its sections' entities.
inline UnicodeString DocumentXML(TkvDXFConverter* ADoc)
{
  TkvParser parser;
  TkvNode* root = parser.CreateRootNode(u"Drawing", true);
  ADoc->ToXML(root, TkvXMLModes{xmAddSubEntities, xmAddSectionEntities});
  return parser.SaveToString();
}

using qtest::AddBlock;

// One item of extended data: its code, its DXF group code and its value as text ("s:" text, "i:" integer of any
// width, "d:" real).
struct TExtItem {
  int Code;
  int GroupCode;
  std::string Value;
  bool operator==(const TExtItem&) const = default;
};

inline std::ostream& operator<<(std::ostream& AOut, const TExtItem& AItem)
{
  return AOut << AItem.Code << "/" << AItem.GroupCode << "=" << AItem.Value;
}

inline std::string RealText(double AValue)
{
  char text[32];
  std::snprintf(text, sizeof text, "d:%g", AValue);
  return text;
}

inline std::vector<TExtItem> ExtItems(const TkvCADExtendedData& AData)
{
  std::vector<TExtItem> items;
  for (int i = 0; i < AData.DataCount(); ++i) {
    std::string value;
    switch (AData.GetDataType(i)) {
      case edtString: value = "s:" + UnicodeToUtf8(AData.GetDataString(i)); break;
      case edtInt16: value = "i:" + std::to_string(AData.GetDataInt16(i)); break;
      case edtInt: value = "i:" + std::to_string(AData.GetDataInt(i)); break;
      case edtInt64: value = "h:" + std::to_string(AData.GetDataInt64(i)); break;
      case edtDouble: value = RealText(AData.GetDataDouble(i)); break;
      default: value = "?"; break;
    }
    items.push_back({AData.GetDataCode(i), AData.GetGroupCode(i), value});
  }
  return items;
}

// The wrapping items of "DSTYLE" data.
inline std::vector<TExtItem> DStyleOpening()
{
  return {{1001, 1000, "s:ACAD"}, {1000, 1000, "s:DSTYLE"}, {1002, 1000, "s:{"}};
}
inline TExtItem DStyleClosing() { return {1002, 1000, "s:}"}; }

// A pair of "DSTYLE" data: the variable's code as a 1070 item, then the value item.
inline std::vector<TExtItem> Pair(int ACode, TExtItem AValue) { return {{1070, 1070, "i:" + std::to_string(ACode)}, AValue}; }
inline TExtItem Real(double AValue) { return {1040, 1040, RealText(AValue)}; }
inline TExtItem Int(int AValue) { return {1070, 1070, "i:" + std::to_string(AValue)}; }
inline TExtItem Handle(uint64_t AValue) { return {1005, 1005, "h:" + std::to_string(AValue)}; }

// Items joined in order.
inline std::vector<TExtItem> Join(std::initializer_list<std::vector<TExtItem>> AParts)
{
  std::vector<TExtItem> all;
  for (const auto& part : AParts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace entitiestest
