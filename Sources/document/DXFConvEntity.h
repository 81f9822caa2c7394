// The root of every object of a drawing (TkvDXFEntity), the records and holders through which objects refer to
// shared objects (TkvOwneredItem, TkvNamedItem, TkvTableItem, TkvStyleItem), and the two storing bases under the
// root (TkvDXFObjectEntity with its document link, handle, layer, flags and pen style; TkvDXFObjectEntityColor with
// a stored colour).
//
// Ownership and lifetime (the whole scheme is in Sources/document/README.md):
// - Objects of the model are freed only through Free (FreeObject, TObjectPtr). Free runs the model's destruction
//   order as virtual phases, Clear(true), ReleaseReferences, FreeOwnedParts, and then deletes the object; a class
//   puts its work into those phases, and its C++ destructor does nothing that needs an override.
// - A container owns its children; delete and remove operations only unlink.
// - A shared object (table item, dictionary, block, scale...) is referred to through a TkvTableItem holder, which
//   counts the reference in the object's owner record (GetNamedItem). Entering a container counts as one
//   reference; the holder that drops the last reference to an object that no container owns frees it.
// - A holder also keeps itself on the list of holders of its object (the owner record's, a placeholder's own, or the
//   own list of a storing object without owner record): when the object is freed while holders still hold it (a
//   container freeing its children, a reader freeing its placeholders), every such holder lets go of it and holds
//   nil, so that no holder is ever left dangling.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "document/DXFConvTypes.h"
#include "document/DXFConvXMLValues.h"
#include "foundation/ExtData.h"
#include "foundation/Properties.h"
#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"

// ---------------------------------------------------------------------------------------------------------------
// Owner records and holders.

// The holders (TkvTableItem) that currently hold one object. When the list is destroyed (its object is being
// freed), every holder on it lets go of the object without counting and holds nil.
class TkvHolderLinks {
public:
  TkvHolderLinks() = default;
  TkvHolderLinks(const TkvHolderLinks&) = delete;
  TkvHolderLinks& operator=(const TkvHolderLinks&) = delete;
  ~TkvHolderLinks();

  bool Empty() const { return FFirst == nullptr; }
  int Count() const;
  // The holders on the list, first to last (a copy: the list may change while they are looked at).
  std::vector<TkvTableItem*> List() const;

private:
  friend class TkvTableItem;
  TkvTableItem* FFirst = nullptr;
};

// The owner and the reference count of an object: the container that holds it (nil when none) and the number of
// references to it, membership in a container counting as one.
class TkvOwneredItem : public TObject {
public:
  TkvOwneredItem() = default;
  TkvOwneredItem(const TkvOwneredItem&) = delete;
  TkvOwneredItem& operator=(const TkvOwneredItem&) = delete;
  ~TkvOwneredItem() override;

  TkvDXFEntity* GetOwner() const { return FOwner; }
  // Nothing when AOwner is the current owner. Gaining an owner counts one reference, losing it drops one; moving
  // straight from one owner to another leaves the count as it is.
  void SetOwner(TkvDXFEntity* AOwner);
  int32_t RefCount() const { return FRefCount; }
  // Count + 1 and count - 1; both answer the new count.
  int32_t ObjAddRef() { return ++FRefCount; }
  int32_t ObjRelease() { return --FRefCount; }

  // The holders of the object.
  TkvHolderLinks& Holders() { return FHolders; }
  // Set by Free of the object: a holder releasing the last reference does not free it a second time.
  bool Destroying() const { return FDestroying; }
  void SetDestroying() { FDestroying = true; }

protected:
  TkvDXFEntity* FOwner = nullptr;
  int32_t FRefCount = 0;

private:
  TkvHolderLinks FHolders;
  bool FDestroying = false;
};

// The owner record of a named object: also the name, and the object it names (its ancestor).
class TkvNamedItem : public TkvOwneredItem {
public:
  explicit TkvNamedItem(TkvDXFEntity* AAncestor) : FAncestor(AAncestor) {}

  TkvDXFEntity* GetAncestor() const { return FAncestor; }
  const UnicodeString& GetName() const { return FName; }
  // Nothing when the name is exactly the current one. Otherwise the owner's name index drops the ancestor, the name
  // is stored, and the owner's index takes the ancestor again under the new name.
  void SetName(const UnicodeString& AName);

private:
  TkvDXFEntity* FAncestor;
  UnicodeString FName;
};

// A reference from one object to a shared object (a layer, line type, style, dictionary, scale...), or to a
// placeholder (TkvLinkObject) while a read has not resolved it yet. The holder counts the reference in the object's
// owner record; placeholders are not counted. Not copyable: one holder per reference.
class TkvTableItem : public TObject {
public:
  TkvTableItem() = default;
  TkvTableItem(const TkvTableItem&) = delete;
  TkvTableItem& operator=(const TkvTableItem&) = delete;
  // Releases the reference (SetItem(nil)).
  ~TkvTableItem() override;

  TkvDXFEntity* GetItem() const { return FItem; }
  // Nothing when AValue is the current object or the holder is closed. Otherwise the new object gains a reference,
  // then the old one loses its reference and is freed when that was its last and no container owns it.
  virtual void SetItem(TkvDXFEntity* AValue);
  // The holder holds a placeholder.
  bool IsLink() const;
  // SetItem(nil), and the holder is closed: it holds nil from then on and takes nothing more. A holder kept inside
  // its object is closed where a separate one would be freed (the object's FreeOwnedParts).
  void Close();
  // A closed holder is linked to itself, which no holder on a list ever is: it needs no flag of its own.
  bool IsClosed() const { return FNext == this; }

protected:
  // The counting record of an object: nil for nil and for a placeholder, otherwise its GetNamedItem.
  virtual TkvOwneredItem* GetObjItem(TkvDXFEntity* AObject) const;

private:
  friend class TkvHolderLinks;
  void Link();
  void Unlink();

  TkvDXFEntity* FItem = nullptr;
  TkvOwneredItem* FCounted = nullptr;  // the record this holder holds a count in
  TkvHolderLinks* FLinks = nullptr;    // the holder list this holder is on
  TkvTableItem* FPrev = nullptr;
  TkvTableItem* FNext = nullptr;
};

// A holder that also tells OnChange (sender: the holder) when it comes to hold another object.
class TkvStyleItem : public TkvTableItem {
public:
  void SetItem(TkvDXFEntity* AValue) override;
  TNotifyEvent OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent AValue) { FOnChange = AValue; }

private:
  TNotifyEvent FOnChange;
};

// ---------------------------------------------------------------------------------------------------------------
// The entity root.

// The root of every object of a drawing. It stores nothing; it declares the object interface as overridable
// operations with base behaviour. Getters are const; a class that computes a value on demand keeps its cache mutable.
//
// References to shared objects are passed as TkvDXFEntity: during a read they may be placeholders (TkvLinkObject),
// which the link-resolution pass replaces (ResolveLinks). EntityAs<T> gives an object as a class of the model, nil
// for a placeholder.
class TkvDXFEntity : public TkvListObject {
public:
  KV_DECLARE_CLASS()

  TkvDXFEntity() = default;
  ~TkvDXFEntity() override;

  // Frees the object in the model's order: Clear(true), ReleaseReferences, FreeOwnedParts, then delete. Classes
  // override the phases, never this. Objects freed while another object of the thread is being freed (its children,
  // what its references let go) are not freed inside that phase but right after it, before the next phase of the
  // object that let them go: the outermost Free runs every phase from a work list of its own, so that freeing a
  // chain of nested containers from a file, however deep, cannot exhaust the stack.
  void Free() final;

  // --- Overridable operations, in slot order ---------------------------------------------------------------------
  // Name index of a container: the position of the child in it; -1 without an index.
  virtual int AddToNameIndex(TkvDXFEntity* AEntity);
  // Appends the opening items of the class's own application block to AData and answers true; false here.
  virtual bool BeginExtDataBlock(TkvCADExtendedData& AData);
  virtual bool IsDrawingEntity() const;
  // Whether the class stores a handle and needs one (false here).
  virtual bool IsHandleRequired() const;
  virtual int RemoveFromNameIndex(TkvDXFEntity* AEntity);
  virtual void EndExtDataBlock(TkvCADExtendedData& AData);
  // The empty box (the inverted sentinel) here.
  virtual TFRect GetBox() const;
  // Index 256 (by layer) here.
  virtual TkvColorCAD GetColorCAD() const;
  virtual bool GetComplex() const;
  // The document of the nearest owner that stores one (GetStoredConverter); nil without owner. The owners are climbed
  // with a loop, and an owner chain that comes back on itself answers nil.
  virtual TkvDXFConverter* GetConverter() const;
  virtual int GetCount() const;
  virtual TkvDXFEntity* GetEntity(int AIndex) const;
  virtual TkvCADEntities GetEntType() const;
  // Group 0 (CAD kinds), type EntType.
  virtual TkvEntClass GetEntClass() const;
  // (0, 0, 1) here.
  virtual TFPoint GetExtrusion() const;
  // The extension dictionary, kept in the document's entity dictionary by handle: nil with handle 0, without a
  // document or without an entry.
  virtual TkvDXFEntity* GetDictionary() const;
  // Nil here; dimensions answer their dimension style, texts their text style.
  virtual TkvDXFEntity* GetEntityDimStyle() const;
  virtual TkvDXFEntity* GetEntityTextStyle() const;
  virtual void FreeSubEntityGroup();
  // The owner record of a named object; nil here.
  virtual TkvNamedItem* GetNamedItem() const;
  // AMessage is what the class needs to build its group (the document, for the classes that mesh).
  virtual bool RebuildSubEntityGroup(TObject* AMessage);
  virtual bool HasSubEntityGroup() const;
  virtual bool OwnsSubEntities() const;
  virtual TkvDXFGroup* GetSubEntityGroup() const;
  virtual uint8_t GetInternalFlags() const;
  virtual uint64_t GetHandle() const;
  // The library-wide empty pattern here (SharedEmptyLines).
  virtual TkvLines* GetLines() const;
  virtual TkvDXFEntity* GetLayer() const;
  virtual uint16_t GetPenEndCap() const;
  virtual uint16_t GetPenJoin() const;
  virtual TkvDXFEntity* GetLineType() const;
  // 1.0 here.
  virtual double GetLineTypeScale() const;
  // -1 (by layer) here.
  virtual double GetLineWeight() const;
  virtual bool GetFlagBit4() const;
  // EntName here.
  virtual UnicodeString GetName() const;
  virtual TNotifyEvent GetOnDraw() const;
  virtual TkvDXFEntity* GetOwner() const;
  virtual int GetPaperSpace() const;
  virtual int32_t GetFlags() const;
  // False when the layer is frozen (flag 0x1) or not visible; otherwise GetVisibility.
  virtual bool GetVisible() const;
  // True here.
  virtual bool GetVisibility() const;
  // Asks the document to give the object a handle.
  virtual void AssignHandle(TkvDXFConverter* AConverter);
  // When IsVisibleInViewPort: the per-entity procedure's answer for this object; otherwise 0.
  virtual int DoIterate(TkvDXFConverter* AConverter, TkvCADEntityProc AProc, TkvCADEntityProc AFinishProc);
  // True unless the document is in import mode with its viewport cut on and the object's box, transformed by the
  // running iteration's matrix, lies apart from the viewport rectangle (or either box is invalid).
  virtual bool IsVisibleInViewPort(TkvDXFConverter* AConverter) const;
  virtual bool UsesLineWeight() const;
  // Drops every counted reference the object holds: the sub-entity group, the extension dictionary, the line type,
  // the layer and the document.
  virtual void ReleaseReferences();
  // Frees what only the object holds (holders, child lists, name records); nothing here.
  virtual void FreeOwnedParts();
  // Builds what the class derives from its stored data; may run more than once.
  virtual void Loaded(TkvDXFConverter* AConverter);
  // Replaces the values the object was given that its kind cannot hold or draw (a text's height of 0, a line type
  // scale below 0), noting each in AConverter's read repairs (TkvReadRepairs); nothing here. Runs before Loaded in
  // the after-load sequence (LoadedByConverter), once the values are read; a value already sound is left as it is.
  virtual void RepairReadValues(TkvDXFConverter& AConverter);
  // Replaces every placeholder the object holds by the object it names in AConverter; once per read.
  virtual void ResolveLinks(TkvDXFConverter* AConverter);
  // Told of every change of the child list; here tells the document (NotifyChildListChange).
  virtual void ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction);
  // The object itself here; classes that refer to AObject drop that reference.
  virtual TkvDXFEntity* RemoveReferenceTo(TkvDXFEntity* AObject);
  virtual void SetColorCAD(const TkvColorCAD& AValue);
  virtual void SetConverter(TkvDXFConverter* AConverter);
  // Records AValue as the object's extension dictionary in the document's entity dictionary (see the source).
  virtual void SetDictionary(TkvDXFEntity* AValue);
  virtual void SetExtrusion(const TFPoint& AValue);
  virtual void SetEntity(int AIndex, TkvDXFEntity* AEntity);
  virtual void SetInternalFlags(uint8_t AValue);
  virtual void SetHandle(uint64_t AValue);
  virtual void SetLayer(TkvDXFEntity* AValue);
  virtual void SetPenEndCap(uint16_t AValue);
  virtual void SetPenJoin(uint16_t AValue);
  virtual void SetLineType(TkvDXFEntity* AValue);
  virtual void SetLineTypeScale(double AValue);
  virtual void SetLineWeight(double AValue);
  virtual void SetFlagBit4(bool AValue);
  virtual void SetName(const UnicodeString& AValue);
  virtual void SetOnDraw(TNotifyEvent AValue);
  virtual void AssignOwner(TkvDXFEntity* AOwner);
  virtual void SetPaperSpace(int AValue);
  virtual void SetFlags(int32_t AValue);
  virtual void SetVisible(bool AValue);
  virtual void SetVisibility(bool AValue);
  // Copies the line weight, the line-type scale, the extended data of applications (GetXData) and their application
  // data (GetAppData) from a source that is neither nil nor a placeholder.
  virtual void AssignEntity(const TkvDXFEntity* ASource);
  // Empties the child list, freeing the children when AFree; nothing here.
  virtual void Clear(bool AFree);
  // InsertEntity(Count, AEntity): the old count when that succeeds, else -1.
  virtual int AddEntity(TkvDXFEntity* AEntity);
  // Unlinks child AIndex and answers it (never frees); nil here.
  virtual TkvDXFEntity* DeleteEntity(int AIndex);
  // Exchanges two children through GetEntity and SetEntity.
  virtual void ExchangeEntity(int AIndex1, int AIndex2);
  // The last position of AEntity among the children, -1 when absent.
  virtual int IndexOfEntity(const TkvDXFEntity* AEntity) const;
  // The last child whose EntName equals AName (letter case ignored), -1 when none.
  virtual int IndexOfName(const UnicodeString& AName) const;
  // False here.
  virtual bool InsertEntity(int AIndex, TkvDXFEntity* AEntity);
  // IndexOfName, then GetEntity; nil when absent.
  virtual TkvDXFEntity* FindEntByName(const UnicodeString& AName) const;
  virtual void Draw();
  // The class name upper-cased, less its first six characters when it starts with "TKV" (TkvDXFLine: "LINE").
  virtual UnicodeString EntName() const;
  // Fills AData with the object's extended data; false here.
  virtual bool GetExtData(TkvCADExtendedData& AData) const;
  // Reports the box corners to AProc (see the source); false for an invalid box.
  virtual bool GetBoxPoints(TFPointProc AProc, bool AAll) const;
  virtual double GetThickness() const;
  virtual bool IsInsert() const;
  virtual bool IsOnePixelOptimisationValid() const;
  virtual void SetExtData(const TkvCADExtendedData& AData);
  virtual void SetLWeight(int AValue);
  // Positions of the object in the text source it was read from; nil here, writes ignored.
  virtual TkvSourcePos GetSrcStart() const;
  virtual void SetSrcStart(TkvSourcePos AValue);
  virtual TkvSourcePos GetSrcEnd() const;
  virtual void SetSrcEnd(TkvSourcePos AValue);
  // The list of the holders that hold this object: the owner record's for an object with one; nil here otherwise (a
  // holder of such an object cannot track it). Placeholders and storing objects answer a list of their own.
  virtual TkvHolderLinks* GetHolderLinks();
  // The document the object stores itself, without asking its owners; nil here.
  virtual TkvDXFConverter* GetStoredConverter() const;
  // Whether an object of AChild's class may stand among this object's children; the XML form makes new children
  // only of such classes. Any here (InsertEntity decides what a class takes).
  virtual bool MayHold(const TkvDXFEntity* AChild) const;

  // --- XML form -------------------------------------------------------------------------------------------------
  // "LineWeight", "Handle", "Flags", "LineType" (defaults skipped unless the mode asks for them).
  int WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode) override;
  // Ids 1 (LineWeight), 2 (Flags), 5 (LineType), 7 (Handle) and 160 (HandleSave); -1 for the others.
  int ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                      bool AIsChild) override;
  // Each child element updates the child it names (by "Handle", else by "Name") or becomes a new child of the class
  // registered under its element name; change records and errors go to AResult.
  int ReadXMLSubNodes(TkvNodeSample* ANode, IkvResultNode* AResult) override;
  // With a document: LoadedByConverter.
  void FinishFromXML() override;
  // The element with the properties, then WriteXMLSubEntities.
  TkvNode* ToXML(TkvNode* AParrentNode, TkvXMLModes AMode) override;
  // With xmAddSubEntities: the children, each by its ToXML, into a "SubEntities" element (straight into ANode with
  // xmNoSubEntitiesNode). Objects nested deeper than half the XML reader's nesting bound raise plat::EWriteError.
  virtual void WriteXMLSubEntities(TkvNode* ANode, TkvXMLModes AMode);

  // --- Non-overridable operations ---------------------------------------------------------------------------------
  // The after-load sequence of one object: AssignHandle, SetConverter, RepairReadValues, Loaded.
  void LoadedByConverter(TkvDXFConverter* AConverter);
  // AssignEntity(ASource), then the source's handle.
  void Clone(const TkvDXFEntity* ASource);
  // The last child with that handle, -1 when none.
  int IndexOfHandle(uint64_t AHandle) const;
  // The child with that handle (see the source); with ASearchChildren the whole subtree, with ASearchInserts also
  // the blocks of inserts met on the way, each block searched once.
  TkvDXFEntity* FindEntByHandle(uint64_t AHandle, bool ASearchChildren = false, bool ASearchInserts = false) const;
  // Unlinks every occurrence of the child (not freed); true when there was one.
  bool RemoveEntity(TkvDXFEntity* AEntity);
  // The colour through ColorCAD: ColorCADToColor and ColorValueToColorCAD with the standard palette.
  TColor GetColor() const;
  void SetColor(TColor AValue);
  // The extended data of the applications that made the drawing, as the readers found it on the object: for each
  // application a 1001 item with its name, then its items under their DXF group codes (1000 to 1071; a point is one
  // item under the code of its X), in the file's order. Nil when the object carries none. It is kept apart from
  // GetExtData, which answers what the class itself stands for (dimension overrides, the library's own data): the
  // writers write both, each application once (TkvCADDirectExport::CollectExtData).
  const TkvCADExtendedData* GetXData() const { return FXData.get(); }
  // The object takes AData; nil or an empty list removes what it had.
  void SetXData(TObjectPtr<TkvCADExtendedData> AData);
  // The application-defined groups of other applications (102 "{NAME" ... 102 "}") as the readers found them on the
  // object: for each group a 102 item with the application's name (without its brace), then the group's values as
  // items under their own group codes, in the file's order. The reactors and the extension dictionary
  // ("{ACAD_REACTORS", "{ACAD_XDICTIONARY") are no such groups: the model holds them as links. Nil when the object
  // carries none. The DXF writers write them back from R13 (after the record's handle); a target that holds none
  // leaves them out with a warning.
  const TkvCADExtendedData* GetAppData() const { return FAppData.get(); }
  // The object takes AData; nil or an empty list removes what it had.
  void SetAppData(TObjectPtr<TkvCADExtendedData> AData);

protected:
  // The notification procedure of a child list whose handler is this object's ChildListNotify.
  TkvObjProcListNotify ChildNotifyProc();

private:
  TObjectPtr<TkvCADExtendedData> FXData;
  TObjectPtr<TkvCADExtendedData> FAppData;
};

// Within its scope, objects freed on the running thread are freed at once, also when that happens inside a phase of
// another object's Free. A document that an object of another model frees (an external reference's drawing) frees
// its own model under one, before it is gone itself.
class TkvFreeAtOnceScope {
public:
  TkvFreeAtOnceScope();
  TkvFreeAtOnceScope(const TkvFreeAtOnceScope&) = delete;
  TkvFreeAtOnceScope& operator=(const TkvFreeAtOnceScope&) = delete;
  ~TkvFreeAtOnceScope();

private:
  void* FSaved;
};

// The class name of a model class as EntName gives it: upper-cased, less "TKV" and the next three characters.
UnicodeString EntNameOfClassName(std::string_view AClassName);
// The record kind a file gives an object of the model, as warnings name it: its class's name without the prefix,
// where the model's class has a name of its own the record's ("IMAGEENT" is an IMAGE, a
// "CURVEPOLYGON" a HATCH, "LINETYPE" an LTYPE ...).
UnicodeString RecordKindName(const TkvDXFEntity& AObject);
// An object as a warning names it: its record kind (RecordKindName) and its handle in hexadecimal ("ELLIPSE 2F"); the
// kind alone for an object without a handle, "object" for nil.
UnicodeString EntityLabel(const TkvDXFEntity* AObject);

// An object as a class of the model: nil for nil, a placeholder or an object of another class.
template <class T>
T* EntityAs(TkvDXFEntity* AObject)
{
  return CachedCast<T>(AObject);
}

// What the entity root needs of an insert (the model's block reference): its block. The insert class implements it;
// FindEntByHandle searches through it.
class IkvInsertBlock {
public:
  virtual TkvDXFGroupName* GetBlock() const = 0;

protected:
  ~IkvInsertBlock() = default;
};

// ---------------------------------------------------------------------------------------------------------------
// Storing bases.

// Pen style bits (end cap in 0x0F00, join in 0xF000); the renderer maps them to its caps and joins.
constexpr uint16_t PenEndCapMask = 0x0F00;
constexpr uint16_t PenEndCapRound = 0x0000;
constexpr uint16_t PenEndCapSquare = 0x0100;
constexpr uint16_t PenEndCapFlat = 0x0200;
constexpr uint16_t PenJoinMask = 0xF000;
constexpr uint16_t PenJoinRound = 0x0000;
constexpr uint16_t PenJoinBevel = 0x1000;
constexpr uint16_t PenJoinMiter = 0x2000;

// Bits of the internal flags.
constexpr uint8_t InternalFlagLoaded = 0x01;          // a block's contents are loaded
constexpr uint8_t InternalFlagCountedChildren = 0x02;  // the children of a table are reference-counted

// The base of every object with a handle: document link, handle, layer (through a holder), flags, internal flags,
// pen style and the sub-entity group.
class TkvDXFObjectEntity : public TkvDXFEntity {
public:
  KV_DECLARE_CLASS()

  TkvDXFObjectEntity();
  ~TkvDXFObjectEntity() override;

  bool IsHandleRequired() const override;
  TkvDXFConverter* GetConverter() const override;
  TkvDXFConverter* GetStoredConverter() const override { return FConverter; }
  uint64_t GetHandle() const override { return FHandle; }
  // A new value is told to the document's handle register (NoteHandleChange).
  void SetHandle(uint64_t AValue) override;
  int32_t GetFlags() const override { return FFlag; }
  void SetFlags(int32_t AValue) override { FFlag = AValue; }
  uint8_t GetInternalFlags() const override { return FInternalFlags; }
  void SetInternalFlags(uint8_t AValue) override { FInternalFlags = AValue; }
  TkvDXFEntity* GetLayer() const override;
  void SetLayer(TkvDXFEntity* AValue) override;
  // Bit 7 clear.
  bool GetVisibility() const override;
  // Keeps bits 0..6, clears every bit above 7, sets bit 7 when AValue is false.
  void SetVisibility(bool AValue) override;
  bool GetFlagBit4() const override;
  // Keeps bits 0..3 and 5..7, clears every bit above 7, sets bit 4 when AValue is true.
  void SetFlagBit4(bool AValue) override;
  uint16_t GetPenEndCap() const override;
  void SetPenEndCap(uint16_t AValue) override;
  uint16_t GetPenJoin() const override;
  void SetPenJoin(uint16_t AValue) override;
  TkvDXFGroup* GetSubEntityGroup() const override;
  // Moves the object between documents' generated-handle queues (see the source).
  void SetConverter(TkvDXFConverter* AConverter) override;
  // SetConverter with the owner's document; the owner itself is not stored here.
  void AssignOwner(TkvDXFEntity* AOwner) override;
  // The root's copy, then from another storing object its internal flags, layer, flags and pen style (not the
  // handle).
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Attaches the object to AConverter and resolves a placeholder layer in the LAYER table: a name that finds no
  // layer gets LayerByName (which creates it), any other miss the layer "0".
  void ResolveLinks(TkvDXFConverter* AConverter) override;
  void Loaded(TkvDXFConverter* AConverter) override;
  void ReleaseReferences() override;
  // The inherited step; then the holders that still hold the object let go of it.
  void FreeOwnedParts() override;
  // The owner record's list; without owner record a list of the object's own, made on first use.
  TkvHolderLinks* GetHolderLinks() override;
  // Frees the group (and its entities when the class owns them).
  void FreeSubEntityGroup() override;
  // For classes with a sub-entity group: a new group filled by CollectSubEntities.
  bool RebuildSubEntityGroup(TObject* AMessage) override;

  // Fills the group: false without a group, true when it already holds entities; otherwise the children that have
  // a kind and either a handle or no need of one, in order; true when the group is then not empty.
  virtual bool CollectSubEntities(TObject* AMessage);

  // The root's attributes, then "Layer" (id 4 read through the document's LayerFromXMLValue).
  KV_DECLARE_XML_PROPERTIES()

  // The layer holder; nil after FreeOwnedParts.
  TkvTableItem* LayerItem() const { return FLayerItem.IsClosed() ? nullptr : const_cast<TkvTableItem*>(&FLayerItem); }

protected:
  TkvDXFConverter* FConverter = nullptr;
  uint64_t FHandle = 0;
  int32_t FFlag = 0;
  uint16_t FPenStyle = 0;
  uint8_t FInternalFlags = 0;

private:
  // Frees a sub-entity group without freeing the entities it lists.
  struct TGroupFree {
    void operator()(TkvDXFGroup* AGroup) const;
  };
  std::unique_ptr<TkvDXFGroup, TGroupFree> FGroup;
  // Kept inside the object (one allocation less for each of a drawing's entities); closed by FreeOwnedParts.
  TkvTableItem FLayerItem;
  std::unique_ptr<TkvHolderLinks> FHolderLinks;  // the holders of an object without owner record
};

// A storing object with a colour of its own (index 256, by layer, at creation).
class TkvDXFObjectEntityColor : public TkvDXFObjectEntity {
public:
  KV_DECLARE_CLASS()

  TkvDXFObjectEntityColor();

  TkvColorCAD GetColorCAD() const override { return FColor; }
  void SetColorCAD(const TkvColorCAD& AValue) override { FColor = AValue; }
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Then "Color" (id 9).
  KV_DECLARE_XML_PROPERTIES()

protected:
  TkvColorCAD FColor;
};
