// The GROUP object.
#include "document/DXFConvEntityGroups.h"

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"

// Its own property name: "Group" (the name a TkvCAD class would take) is the container TkvDXFGroup's.
KV_IMPLEMENT_CLASS_EX(TkvCADGroup, TkvDXFOwneredItem::StaticClass(), u"EntityGroup")

TkvCADGroup::TkvCADGroup() = default;

TkvCADGroup::~TkvCADGroup() = default;

std::vector<TkvDXFEntity*> TkvCADGroup::GetMembers() const
{
  std::vector<TkvDXFEntity*> members;
  members.reserve(FMembers.size());
  for (const TObjectPtr<TkvWeakTableItem>& member : FMembers)
    if (TkvDXFEntity* entity = member ? member->GetItem() : nullptr) members.push_back(entity);
  return members;
}

bool TkvCADGroup::AddMember(TkvDXFEntity* AEntity)
{
  // Only an object whose holders the member can join: a raw link to any other would dangle once it is freed.
  if (!AEntity || !AEntity->GetHolderLinks()) return false;
  TObjectPtr<TkvWeakTableItem> member(new TkvWeakTableItem());
  member->SetItem(AEntity);
  FMembers.push_back(std::move(member));
  return true;
}

void TkvCADGroup::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFOwneredItem::ResolveLinks(AConverter);
  if (!AConverter) return;
  const std::vector<uint64_t> handles = std::move(FMemberHandles);
  FMemberHandles.clear();
  for (const uint64_t handle : handles)
    if (handle != 0) AddMember(AConverter->FindObjByHandle(handle));
}

void TkvCADGroup::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvCADGroup*>(ASource);
  if (!source || source == this) return;
  FDescription = source->FDescription;
  FSelectable = source->FSelectable;
  FUnnamed = source->FUnnamed;
  FMembers.clear();
  FMemberHandles.clear();
  for (const TkvDXFEntity* member : source->GetMembers()) FMemberHandles.push_back(member->GetHandle());
  FMemberHandles.insert(FMemberHandles.end(), source->FMemberHandles.begin(), source->FMemberHandles.end());
}

void TkvCADGroup::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  FMembers.clear();
  FMemberHandles.clear();
}
