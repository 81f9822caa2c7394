// The extended data of a drawing following the renames of its applications: see DXFConvApplicationNames.h.
#include "document/DXFConvApplicationNames.h"

#include <unordered_set>
#include <vector>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"

namespace {

// Whether AData names an application that ARenamed renames.
bool NamesRenamed(const TkvCADExtendedData& AData, const std::map<UnicodeString, UnicodeString>& ARenamed)
{
  for (int i = 0; i < AData.DataCount(); i = AData.XDataBlockEnd(i))
    if (ARenamed.contains(UpperCase(AData.XDataBlockName(i)))) return true;
  return false;
}

}  // namespace

size_t FollowApplicationRenames(TkvDXFConverter& ADocument, const std::map<UnicodeString, UnicodeString>& ARenamed)
{
  size_t changed = 0;
  if (ARenamed.empty() || !ADocument.GetMain()) return changed;
  // Every object the drawing holds: the children of its sections, and the records its objects link to beside their
  // children (a block's record, an object's extension dictionary). A container is visited once, and so is a link; a
  // leaf met twice keeps its new names.
  std::unordered_set<const TkvDXFEntity*> containers, links;
  std::vector<TkvDXFEntity*> stack{ADocument.GetMain()};
  const auto follow = [&](TkvDXFEntity* AObject) {
    if (AObject && links.insert(AObject).second) stack.push_back(AObject);
  };
  while (!stack.empty()) {
    TkvDXFEntity* object = stack.back();
    stack.pop_back();
    if (!object || (object->GetCount() > 0 && !containers.insert(object).second)) continue;
    if (const TkvCADExtendedData* data = object->GetXData(); data && NamesRenamed(*data, ARenamed)) {
      // The renames go into a copy, which the object takes (the data may be another object's as well).
      TObjectPtr<TkvCADExtendedData> renamed(new TkvCADExtendedData());
      renamed->AssignData(data);
      for (int i = 0; i < renamed->DataCount(); i = renamed->XDataBlockEnd(i))
        if (const auto it = ARenamed.find(UpperCase(renamed->XDataBlockName(i))); it != ARenamed.end())
          renamed->SetDataString(i, it->second);
      object->SetXData(std::move(renamed));
      ++changed;
    }
    if (const auto* block = dynamic_cast<const TkvDXFBlock*>(object)) follow(block->GetBlockRecord());
    follow(object->GetDictionary());
    for (int i = object->GetCount() - 1; i >= 0; --i) stack.push_back(object->GetEntity(i));
  }
  return changed;
}
