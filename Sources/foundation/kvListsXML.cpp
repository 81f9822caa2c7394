// The XML form of the typed lists.
#include <algorithm>
#include <cstring>

#include "foundation/kvLists.h"
#include "foundation/kvXMLParser.h"

bool TkvBaseList::ToXML(TkvNode* Node, std::u16string_view) const
{
  const std::u16string_view typeName = XMLTypeName(ListType());
  if (typeName.empty() || !Node || Node->GetNodeType() != ntElement) return false;
  Node->AddAttribNV(u"Type", UnicodeString(typeName));
  Node->AddAttribNV(u"Count", IntToStr(Count()));
  Node->AddAttribNV(u"Values", ToStr());
  return true;
}

bool TkvBaseList::FromXML(const TkvNodeSample* Node)
{
  const std::u16string_view typeName = XMLTypeName(ListType());
  if (typeName.empty() || !Node) return false;
  if (const TkvNodeSample* type = Node->GetAttributeByName(u"Type"))
    if (!SameText(type->ValueAsStr(), typeName)) return false;

  const TkvNodeSample* values = Node->GetAttributeByName(u"Values");
  const UnicodeString valuesText = values ? values->ValueAsStr() : UnicodeString();
  const int children = Node->GetChildNodesCount();
  // The capacity asked for by "Count", but never more than the items the node holds.
  const int64_t present =
      (valuesText.empty() ? 0 : int64_t(std::count(valuesText.begin(), valuesText.end(), u'|')) + 1) + children;
  int64_t capacity = children;
  if (const TkvNodeSample* count = Node->GetAttributeByName(u"Count")) capacity = StrToInt64Def(count->ValueAsStr(), 0);
  capacity = std::clamp<int64_t>(capacity, 0, present);
  SetCount(0);
  if (capacity > Capacity()) SetCapacity(static_cast<int>(capacity));

  if (values) FromStr(valuesText);
  std::vector<std::byte> item(static_cast<size_t>(ItemSize()));
  for (int i = 0; i < children; ++i) {
    const TkvNodeSample* child = Node->GetChildNode(i);
    const TkvNodeSample* first = child ? child->GetAttribNode(0) : nullptr;
    if (!first) continue;
    // The item is read in a slot beyond the items, then added by the list's rules.
    const int slot = Count();
    SetCount(slot + 1);
    ItemFromStr(slot, first->ValueAsStr());
    std::memcpy(item.data(), RawItem(slot), item.size());
    SetCount(slot);
    AddItem(item.data());
  }
  return true;
}
