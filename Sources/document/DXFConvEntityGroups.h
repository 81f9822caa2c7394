// The GROUP object TkvCADGroup: a named selection of entities (the drawing program selects them together), kept in
// the OBJECTS section's dictionary "GROUPS", as the readers adopt the ACAD_GROUP dictionary; its name is its entry's.
//
// The members are entities of the drawing, tracked without being owned or counted (TkvWeakTableItem): a member freed
// leaves the group. Readers give the members by handle (AddMemberHandle) before the entities are loaded; the
// after-load pass (ResolveLinks) takes each handle as the entity the document holds under it, and leaves out a
// handle that names none, or an object that cannot be tracked (no holder list: a vertex).
#pragma once

#include <cstdint>
#include <vector>

#include "document/DXFConvTableItems.h"

class TkvWeakTableItem;

class TkvCADGroup : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  TkvCADGroup();
  ~TkvCADGroup() override;

  const UnicodeString& GetDescription() const { return FDescription; }
  void SetDescription(const UnicodeString& AValue) { FDescription = AValue; }
  // DXF 71: the members are selected together (the default).
  bool GetSelectable() const { return FSelectable; }
  void SetSelectable(bool AValue) { FSelectable = AValue; }
  // DXF 70: an unnamed group ("*A1"), which the drawing program names itself.
  bool GetUnnamed() const { return FUnnamed; }
  void SetUnnamed(bool AValue) { FUnnamed = AValue; }

  // The members still in the drawing, in the group's order.
  std::vector<TkvDXFEntity*> GetMembers() const;
  // Appends AEntity as a member; false (nothing added) for nil or an object that cannot be tracked.
  bool AddMember(TkvDXFEntity* AEntity);
  // A member by its handle, resolved by ResolveLinks (in the order given, after the members added before).
  void AddMemberHandle(uint64_t AHandle) { FMemberHandles.push_back(AHandle); }
  const std::vector<uint64_t>& MemberHandles() const { return FMemberHandles; }

  // The inherited step, then the member handles become the entities the document holds under them.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // The owned item's copy; from another group its values, and its members as handles (resolved in this document).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The inherited step, then the members' holders are freed.
  void FreeOwnedParts() override;

private:
  UnicodeString FDescription;
  bool FSelectable = true;
  bool FUnnamed = false;
  std::vector<TObjectPtr<TkvWeakTableItem>> FMembers;
  std::vector<uint64_t> FMemberHandles;
};
