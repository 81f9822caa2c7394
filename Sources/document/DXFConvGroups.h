// The containers of the model: TkvDXFGroup (an owned, notifying child list and the box of the children),
// TkvDXFGroupName (a named container that is itself a member of another, with an owner record), TkvDXFTable (a sorted
// name index; every table, dictionary and section) and TkvDXFSection (the base of the section containers); and the
// routines over containers.
//
// A container owns its children: Clear(true) and Free free them; DeleteEntity, RemoveEntity and SetEntity only
// unlink. Every change of the child list passes through ChildListNotify. A container whose internal flag
// InternalFlagCountedChildren is set (LTYPE, LAYER, STYLE, DIMSTYLE) frees on Clear(true) only the children that
// nothing else references; the others stay alive, unlinked and ownerless, until their last holder lets them go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>

#include "document/DXFConvEntity.h"
#include "foundation/kvLists.h"

// What a container needs of a viewport to number the viewports it receives: the viewport's order index. The
// viewport class implements it; a child of kind ceViewport without it is not numbered.
class IkvViewPortOrder {
public:
  virtual int32_t GetOrdIndex() const = 0;
  virtual void SetOrdIndex(int32_t AValue) = 0;

protected:
  ~IkvViewPortOrder() = default;
};

// A strict order of two children, for sorting a child list.
using TkvEntityLess = std::function<bool(const TkvDXFEntity* A, const TkvDXFEntity* B)>;

// Range-for over the children of a group: for (TkvDXFEntity* e : *group). The list must not change meanwhile.
class TkvEntityIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = TkvDXFEntity*;
  using difference_type = std::ptrdiff_t;
  using pointer = TkvDXFEntity* const*;
  using reference = TkvDXFEntity*;

  explicit TkvEntityIterator(void* const* P = nullptr) : FP(P) {}
  TkvDXFEntity* operator*() const { return static_cast<TkvDXFEntity*>(*FP); }
  TkvEntityIterator& operator++()
  {
    ++FP;
    return *this;
  }
  TkvEntityIterator operator++(int)
  {
    TkvEntityIterator old = *this;
    ++FP;
    return old;
  }
  bool operator==(const TkvEntityIterator& O) const { return FP == O.FP; }

private:
  void* const* FP;
};

// An object that owns an ordered, notifying list of children and keeps the box of the visible ones.
class TkvDXFGroup : public TkvDXFObjectEntity {
public:
  KV_DECLARE_CLASS()

  TkvDXFGroup();
  ~TkvDXFGroup() override;

  // EntName.
  UnicodeString GetStrValue() const override;
  TFRect GetBox() const override { return FBox; }
  int GetCount() const override;
  // Checked: EListError outside 0 .. Count - 1.
  TkvDXFEntity* GetEntity(int AIndex) const override;
  void FreeOwnedParts() override;
  // The inherited step, then UpdateBox.
  void Loaded(TkvDXFConverter* AConverter) override;
  // Replaces child AIndex (the old child is reported deleted, the new one added); nil and the group itself are
  // refused.
  void SetEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Without AFree every child is unlinked; with AFree each is freed after its removal was reported, once even when
  // the list held it twice; with counted children only those that nothing else references (and those without an
  // owner record, which nothing can count).
  void Clear(bool AFree) override;
  TkvDXFEntity* DeleteEntity(int AIndex) override;
  void ExchangeEntity(int AIndex1, int AIndex2) override;
  int IndexOfEntity(const TkvDXFEntity* AEntity) const override;
  int IndexOfName(const UnicodeString& AName) const override;
  // Inserts at AIndex (0 .. Count) and answers true; a SEQEND entity, nil and the group itself are refused (false).
  bool InsertEntity(int AIndex, TkvDXFEntity* AEntity) override;
  // Forgets a viewport that leaves the list, then the inherited step.
  void ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction) override;
  // A drawing entity: an object of an entity kind, but no attribute (which belongs to an insert).
  bool MayHold(const TkvDXFEntity* AChild) const override;

  // --- New slots ---------------------------------------------------------------------------------------------------
  // FBox := the union of the boxes of the visible children (invalid boxes skipped); the empty sentinel when none.
  virtual void UpdateBox();
  // DoIterate of each child in list order.
  virtual void Iterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc);

  // For each child of ASource in order, a new object of its class copied with AssignEntity and added; with a
  // document (AConverter, else the group's own) the document's Loads runs on it. Abstract classes are skipped; a
  // copy the group refuses is freed.
  void AddCopiesOfEntities(const TkvDXFEntity* ASource, TkvDXFConverter* AConverter = nullptr);
  // Numbers a viewport child: it gets the next order index, and order index 0 stays with the viewport of the smallest
  // handle (unsigned), the others keeping the order of arrival.
  void RegisterViewPort(TkvDXFEntity* AViewPort);
  // Forgets the viewport numbering: the next viewport registered gets order index 0.
  void ResetViewPortOrder()
  {
    FViewPortOrdIndex = -1;
    FViewPortWithMinIndex = nullptr;
  }
  // A numbering made by a reader: the last order index given and the viewport that has order index 0.
  void SetViewPortOrder(int32_t ALastIndex, TkvDXFEntity* AWithMinIndex)
  {
    FViewPortOrdIndex = ALastIndex;
    FViewPortWithMinIndex = AWithMinIndex;
  }

  TkvEntityIterator begin() const;
  TkvEntityIterator end() const;

protected:
  TFRect FBox;
  int32_t FViewPortOrdIndex = -1;
  TkvDXFEntity* FViewPortWithMinIndex = nullptr;

  TListNotify& Entities() const { return *FEntities; }

private:
  friend void SortGroupEntitiesByHandle(TkvDXFGroup* AGroup);
  friend void StableSortGroupEntities(TkvDXFGroup* AGroup, const TkvEntityLess& ALess);
  friend TkvDXFEntity* VacateGroupEntity(TkvDXFGroup* AGroup, int AIndex);
  friend void PackGroupEntities(TkvDXFGroup* AGroup);
  std::unique_ptr<TListNotify> FEntities;
};

// A named container, itself a member of another container: children take it as their owner; its name and owner live
// in its owner record. OnListNotify learns of every child added and removed.
class TkvDXFGroupName : public TkvDXFGroup {
public:
  KV_DECLARE_CLASS()
  // The group's attributes, then "Name".
  KV_DECLARE_XML_PROPERTIES()

  TkvDXFGroupName();

  UnicodeString GetName() const override;
  void SetName(const UnicodeString& AValue) override;
  // The name; the class kind name when the name is empty.
  UnicodeString EntName() const override;
  TkvNamedItem* GetNamedItem() const override { return FNamedItem.get(); }
  TkvDXFEntity* GetOwner() const override;
  void AssignOwner(TkvDXFEntity* AOwner) override;
  // Added: the document is told, the child takes this container as owner, then OnListNotify. Extracted or deleted:
  // OnListNotify, the child loses its owner, then the document is told.
  void ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction) override;
  // The inherited copy and the name of another named container.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  void FreeOwnedParts() override;

  TkvObjProcListNotify GetOnListNotify() const { return FOnListNotify; }
  void SetOnListNotify(TkvObjProcListNotify AValue) { FOnListNotify = AValue; }

protected:
  void DoListNotify(TkvDXFEntity* AChild, TListNotification AAction);

private:
  TObjectPtr<TkvNamedItem> FNamedItem;
  TkvObjProcListNotify FOnListNotify;
};

// A named container with a sorted, case-insensitive name index that accepts duplicates: of equal names the one
// indexed last is found. Every table, dictionary and section is one.
class TkvDXFTable : public TkvDXFGroupName {
public:
  KV_DECLARE_CLASS()
  // As the named group, without "Layer".
  int WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode) override;

  TkvDXFTable();

  // Indexes the child under its GetName; answers 0 (-1 when there is no index).
  int AddToNameIndex(TkvDXFEntity* AEntity) override;
  // Drops the child's line; answers 0, -1 when the index did not hold it.
  int RemoveFromNameIndex(TkvDXFEntity* AEntity) override;
  // The child indexed under that name (letter case ignored), the one indexed last among equal names; nil when none.
  TkvDXFEntity* FindEntByName(const UnicodeString& AName) const override;
  bool GetComplex() const override;
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // The inherited step; an index that does not hold as many lines as there are children is rebuilt in child order.
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  // Added: the named container's step, a viewport is numbered, the child is indexed. Extracted or deleted: the
  // child leaves the index, then the named container's step.
  void ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction) override;
  // Empties the name index, then the group's clear.
  void Clear(bool AFree) override;
  // A table keeps the empty box.
  void UpdateBox() override;
  // An object that is no drawing entity, no section and no block: a table item, a dictionary, an XRecord, a
  // layout...
  bool MayHold(const TkvDXFEntity* AChild) const override;

  int NameIndexCount() const;

private:
  struct TNameLess {
    bool operator()(const UnicodeString& A, const UnicodeString& B) const;
  };
  // Names in CompareText order (letter case ignored), equal names in the order they were indexed, and each child's
  // lines: adding, finding and dropping a line take logarithmic time, where a sorted list moved half its lines on
  // every addition and a drop walked every line of an equal name.
  struct TNameIndex {
    using TNames = std::multimap<UnicodeString, TkvDXFEntity*, TNameLess>;
    TNames Names;
    std::unordered_multimap<const TkvDXFEntity*, TNames::iterator> Lines;
    void Clear()
    {
      Names.clear();
      Lines.clear();
    }
  };
  std::unique_ptr<TNameIndex> FSortEntList;
};

// The base of the section containers (HEADER, TABLES, BLOCKS, OBJECTS...). Sections get no handle.
class TkvDXFSection : public TkvDXFTable {
public:
  KV_DECLARE_CLASS()

  void AssignHandle(TkvDXFConverter* AConverter) override;
  // False: a section never waits for a generated handle.
  bool IsHandleRequired() const override;
  // The table's step, then for the section named exactly "HEADER" the document's HeadEnd := SrcEnd.
  void Loaded(TkvDXFConverter* AConverter) override;

  // Whether the section holds the container of ASection; false here.
  virtual bool ContainsSection(TConvSection ASection) const;
  // SECTIONS holds sections.
  bool MayHold(const TkvDXFEntity* AChild) const override;
};

// Whether AObject is a drawing entity: of an entity kind other than an attribute or the end of a sequence.
bool IsDrawingEntityKind(const TkvDXFEntity* AObject);

// Orders the children by handle, ascending as unsigned 64-bit values; children with equal handles keep their order.
// Nothing is reported to the group.
void SortGroupEntitiesByHandle(TkvDXFGroup* AGroup);
// Orders the children by ALess; children that compare equal keep their order. Nothing is reported to the group.
void StableSortGroupEntities(TkvDXFGroup* AGroup, const TkvEntityLess& ALess);
// Takes child AIndex out of the group as DeleteEntity does (the group is told the same), but leaves its place empty
// (nil): the children behind it keep their positions until PackGroupEntities closes the gaps. Many children leave
// a long list this way in one pass where deleting each would move the list behind it every time. Answers the child;
// nil for an empty place. Until the pack the group is only to be changed by appending, and read by position.
TkvDXFEntity* VacateGroupEntity(TkvDXFGroup* AGroup, int AIndex);
// Closes the gaps VacateGroupEntity left, the children keeping their order; nothing is reported.
void PackGroupEntities(TkvDXFGroup* AGroup);
// Assigns the list notification of a named container (a nil handler unassigns it).
void SetGroupListNotify(TkvDXFGroupName* AGroup, TkvObjProcListNotify AHandler);
// Searches the children of AContainer from the last down for one whose EntName equals AName (letter case ignored
// unless ACaseSensitive); answers whether one was found and leaves its index, or -1, in AIndex.
bool FindIndexByEntName(const TkvDXFEntity* AContainer, const UnicodeString& AName, bool ACaseSensitive,
                        int& AIndex);
// Clears a notifying list whose items are model objects; with AFree every removed object is freed once, after the
// list's own notifications have run.
void ClearListNotify(TListNotify& AList, bool AFree);
// The same, but a removed object is freed only when nothing references it any more: its owner record counts 0, or
// it has none.
void ClearListNotifyRefCounted(TListNotify& AList, bool AFree);
