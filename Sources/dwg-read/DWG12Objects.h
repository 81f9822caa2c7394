// The reader objects of DWG files of R12 and older (DWG12.h): one object per record of the file, kept in a tree of
// groups while the file is read. A reader object makes one new model object and owns it until it is attached to the
// document; it reads its record, keeps the reader objects of its children, and in two later passes attaches its model
// object to the document (AttachToModel) and loads it (LoadToModel).
//
// Entities refer to layers, line types, text styles and blocks by their index in the table. The referenced entry keeps
// the reader objects that refer to it (AddReference) and tells them once it is attached (layers, line types, styles)
// or loaded (blocks); the notification sets the reference on the referring model object. A table entry that its
// section refuses tells nobody, so no model object ever refers to an entry that is freed with its reader.
//
// Ownership:
// - A group owns its items (OwnsItems), except the block-record group and the layout list, whose items are links.
// - Every block made for a BLOCK table record belongs to the blocks group (Adopt) from the moment it is made; its
//   record's reader object belongs to the block, and the record's model object to the block's model object.
// - A reader object frees its model object unless it holds dwg12Add (the model object was attached).
// - An object that its parent refuses but that others may still point at (it refers to an entry, or a list links it)
//   stays with the reader (Tdwg11Reader::DropObject) until the reader is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/DXFConvEntity.h"
#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "foundation/kvXMLParser.h"

class Tdwg11Reader;
class Tdwg12Block;
class Tdwg12BlockRecord;

// The state bits of a reader object and the kinds of notification.
enum Tdwg12Notify : uint8_t {
  dwg12CreateChild,  // notification: a new child's model object is announced through the document's DoCreate
  dwg12Add,          // state: the model object is in the document
  dwg12Load,         // state: loaded (each object loads once)
  dwg12Layer,        // notification: the referenced layer is attached
  dwg12LType,        // notification: the referenced line type is attached
  dwg12BlockLoaded,  // state and notification: the insert's block is loaded
  dwg12Elevation,    // state: this object pushed an elevation
  dwg12Style         // state and notification: the text's style is set
};

class Tdwg12ObjectState {
public:
  bool Contains(Tdwg12Notify AValue) const { return (FBits & (1u << AValue)) != 0; }
  void Include(Tdwg12Notify AValue) { FBits = static_cast<uint8_t>(FBits | (1u << AValue)); }

private:
  uint8_t FBits = 0;
};

// The records that end a block's entities and a sequence of vertices or attributes.
constexpr int Dwg12TypeEndBlockCode = 13;
constexpr int Dwg12TypeEndSequenceCode = 17;

class Tdwg12Object;
using Tdwg12ObjectPtr = std::unique_ptr<Tdwg12Object>;
using Tdwg12ObjectList = std::vector<Tdwg12Object*>;

// The reference kinds of AddReference and TableByKind (taken modulo 128).
constexpr int Dwg12RefBlock = 1;
constexpr int Dwg12RefLType = 3;
constexpr int Dwg12RefLayer = 4;
constexpr int Dwg12RefStyle = 5;

class Tdwg12Object {
public:
  Tdwg12Object() = default;
  virtual ~Tdwg12Object();
  Tdwg12Object(const Tdwg12Object&) = delete;
  Tdwg12Object& operator=(const Tdwg12Object&) = delete;

  // --- Properties ----------------------------------------------------------------------------------------------
  // The type code of the child record being read (groups), or the fixed kind of a table; 0 here.
  virtual int GetSubEntKind() const { return 0; }
  virtual void SetSubEntKind(int) {}
  // The model object's PaperSpace; 0 without one.
  virtual int GetPaperSpace() const;
  // The length of a record: 8 here; a named entry's entry size.
  virtual int GetLength() const { return 8; }
  virtual TkvDXFEntity* GetEntity() const { return nullptr; }
  // The model object's name; a named entry's own name.
  virtual UnicodeString GetName() const;
  virtual void SetName(const UnicodeString& AValue);
  virtual int GetCount() const { return 0; }
  virtual Tdwg12Object* GetItems(int) const { return nullptr; }
  virtual void SetItems(int, Tdwg12Object*) {}
  // The reader objects that refer to this one (named entries and blocks); nil for others.
  virtual Tdwg12ObjectList* GetRefs() { return nullptr; }

  // --- The item list (groups; links only, see OwnsItems) -------------------------------------------------------
  // The index of the new item; -1 when refused (always here).
  virtual int Add(Tdwg12Object* AObject);
  virtual int Remove(Tdwg12Object* AObject);
  virtual int IndexOf(const Tdwg12Object* AObject) const;
  virtual void Insert(int AIndex, Tdwg12Object* AObject);
  // Unlinks item AIndex without freeing it.
  virtual void Delete(int AIndex);
  // Whether the items are the group's own (freed with it).
  virtual bool OwnsItems() const { return false; }

  // --- Reading ---------------------------------------------------------------------------------------------------
  // The record's own fields.
  virtual void ReadData(Tdwg11Reader& AReader);
  // ReadHeader, ReadData, the position advanced by the record's length, ReadChildren, FinishRead.
  virtual void ReadObject(Tdwg11Reader& AReader, int64_t& APosition, int64_t AEnd);
  // RC flags and RS length (0 stands for 8); the length.
  virtual int ReadHeader(Tdwg11Reader& AReader);
  // RS n and n bytes, skipped.
  virtual void ReadExtendedData(Tdwg11Reader& AReader);
  // The child records up to AEnd less the trailer, while IsChildrenEnd is false (groups; nothing here).
  virtual void ReadChildren(Tdwg11Reader& AReader, int64_t& APosition, int ALength, int64_t AEnd);
  virtual bool IsChildrenEnd(Tdwg11Reader& AReader);
  // The type code of the record that ends the children (a block's end, a sequence end); -1 for none.
  virtual int ChildrenEndCode() const { return -1; }
  // Pushes an elevation read from the stream and remembers it (dwg12Elevation).
  virtual void ReadElevation(Tdwg11Reader& AReader);
  // Pops the elevation this object pushed.
  virtual void FinishRead(Tdwg11Reader& AReader);
  // The type code of the next child (RC).
  virtual void ReadChildKind(Tdwg11Reader& AReader);
  // The reader object of the next child; a new one is handed over in AOwned (nil when the child exists already or
  // belongs elsewhere).
  virtual Tdwg12Object* NewChild(Tdwg11Reader& AReader, int ALength, Tdwg12ObjectPtr& AOwned);
  // Bytes at the end of the range of children that are not read.
  virtual int TrailerSize() const { return 0; }

  // --- Building the model ----------------------------------------------------------------------------------------
  // Whether AChild's model object was added to this object's model object.
  virtual bool AddChildModel(Tdwg12Object* AChild);
  // The children attach first, then the model object is added to the parent's (dwg12Add when it was taken; counted in
  // the reader's FLeftOut when refused).
  virtual void AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent);
  // Once: the children load, then the document's Loads of the model object.
  virtual void LoadToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent);
  virtual void LoadChildrenToModel(Tdwg11Reader& AReader);
  // ASource tells this object of a change of kind AKind (see Tdwg12Notify).
  virtual void Notify(Tdwg11Reader& AReader, Tdwg12Object* ASource, Tdwg12Notify AKind);
  virtual void SetEntity(TkvDXFEntity*) {}

  // --- Fixed operations ------------------------------------------------------------------------------------------
  // The first item whose name equals AName (letter case ignored); False and Count when none.
  bool FindByName(const UnicodeString& AName, int& AIndex) const;
  // The item AIndex of the table of reference kind AKind, with this object added to its Refs; nil when AIndex is
  // outside the table.
  Tdwg12Object* AddReference(Tdwg11Reader& AReader, int AKind, int AIndex);
  // Each referring object is told (in the order of reference), then the list is emptied.
  void NotifyRefs(Tdwg11Reader& AReader, Tdwg12Notify AKind);
  // Adds AObject (Add) and takes it when the items are owned; AObject keeps it otherwise. The index.
  int AddOwned(Tdwg12ObjectPtr& AObject);
  // The object refers to a table entry or block (it is in a Refs list).
  bool IsReferencing() const { return FReferencing; }

  uint16_t FOptions = 0;  // the option bits of an entity record
  uint8_t FFlags = 0;     // the flag byte of the record
  Tdwg12ObjectState FState;

protected:
  bool FReferencing = false;
};

// A record without a reader class: read by its length and dropped. An entity record of a kind the model holds
// nothing of (the R2 REPEAT) is counted by kind in the reader's FLeftOut as it finishes; block, sequence and repeat
// ends are structure.
class Tdwg12Dummy : public Tdwg12Object {
public:
  void FinishRead(Tdwg11Reader& AReader) override;
  void AttachToModel(Tdwg11Reader&, Tdwg12Object*) override {}
  void LoadToModel(Tdwg11Reader&, Tdwg12Object*) override {}

  int FTypeCode = -1;  // the entity type code it was made for (Dwg12CreateObject); -1 for none
};

// A reader object with a model object: owned until it is attached.
class Tdwg12Entity : public Tdwg12Object {
public:
  Tdwg12Entity(TObjectPtr<TkvDXFEntity> AEntity, int ALength);
  // Over a model object that belongs to someone else (a document section, a block's record).
  explicit Tdwg12Entity(TkvDXFEntity* ABorrowed);
  ~Tdwg12Entity() override;

  int GetPaperSpace() const override;
  TkvDXFEntity* GetEntity() const override { return FEntity; }
  void SetEntity(TkvDXFEntity* AEntity) override;
  // The common data of every entity record (layer, options, extra flags, extended data, colour, line type,
  // elevation, thickness, handle, space).
  void ReadData(Tdwg11Reader& AReader) override;
  // A 3D point, or a 2D point at the current elevation.
  TFPoint ReadEntityPoint(Tdwg11Reader& AReader, bool A3D);
  // The model object is replaced by AEntity (which took over its values); the old one is freed.
  void ReplaceEntity(TObjectPtr<TkvDXFEntity> AEntity);

protected:
  TkvDXFEntity* FEntity = nullptr;
  TObjectPtr<TkvDXFEntity> FOwnedEntity;  // nil once attached, or when the model object is borrowed
};

class Tdwg12Group : public Tdwg12Entity {
public:
  using Tdwg12Entity::Tdwg12Entity;
  ~Tdwg12Group() override;

  int GetSubEntKind() const override { return FSubEntKindRead; }
  void SetSubEntKind(int AValue) override { FSubEntKindRead = AValue; }
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  Tdwg12Object* GetItems(int AIndex) const override;
  void SetItems(int AIndex, Tdwg12Object* AObject) override;
  // A Tdwg12Dummy is refused; anything else is appended.
  int Add(Tdwg12Object* AObject) override;
  int Remove(Tdwg12Object* AObject) override;
  int IndexOf(const Tdwg12Object* AObject) const override;
  void Insert(int AIndex, Tdwg12Object* AObject) override;
  void Delete(int AIndex) override;
  bool OwnsItems() const override { return FOwnsItems; }
  void ReadChildren(Tdwg11Reader& AReader, int64_t& APosition, int ALength, int64_t AEnd) override;
  void LoadChildrenToModel(Tdwg11Reader& AReader) override;
  void AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent) override;
  // Items are links, not owned (the layout list).
  void SetOwnsItems(bool AValue) { FOwnsItems = AValue; }

protected:
  void AttachChildren(Tdwg11Reader& AReader);

  int FSubEntKindRead = 0;
  Tdwg12ObjectList FItems;
  bool FOwnsItems = true;
};

// A table of named entries over a section of the document; AKind is the class-table index of its entries.
class Tdwg12Table : public Tdwg12Group {
public:
  Tdwg12Table(TkvDXFEntity* ASection, int AKind);

  void ReadChildKind(Tdwg11Reader&) override {}
  int TrailerSize() const override { return 32; }
  // The entries attach, then the table counts as attached.
  void AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent) override;
  // The entries load; the section itself is not loaded.
  void LoadToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent) override;
};

// The BLOCK table: its items are the records of the blocks of the blocks group, index-aligned with them.
class Tdwg12BlockRecords : public Tdwg12Table {
public:
  Tdwg12BlockRecords(Tdwg11Reader& AReader, TkvDXFEntity* ASection);

  // As the group, then the record's block is added to the blocks group.
  int Add(Tdwg12Object* AObject) override;
  void Insert(int AIndex, Tdwg12Object* AObject) override;
  // A new block (given to the blocks group) whose record is the child.
  Tdwg12Object* NewChild(Tdwg11Reader& AReader, int ALength, Tdwg12ObjectPtr& AOwned) override;
  // As the group; a record taken also marks its block attached.
  bool AddChildModel(Tdwg12Object* AChild) override;

  Tdwg11Reader& FReader;
};

// The blocks section: its items are the blocks of the BLOCK table records, matched to the BLOCK records of the
// section by their offsets.
class Tdwg12Blocks : public Tdwg12Group {
public:
  Tdwg12Blocks(Tdwg11Reader& AReader, TkvDXFEntity* ASection);

  // The present index of a block that is an item already; otherwise as the group.
  int Add(Tdwg12Object* AObject) override;
  // Also removes the block's record from the block-record group.
  int Remove(Tdwg12Object* AObject) override;
  // Also deletes item AIndex of the block-record group.
  void Delete(int AIndex) override;
  // The children over [APosition, AEnd) only.
  void ReadObject(Tdwg11Reader& AReader, int64_t& APosition, int64_t AEnd) override;
  // The block of the first record whose offset is where the record starts; a new dummy when none.
  Tdwg12Object* NewChild(Tdwg11Reader& AReader, int ALength, Tdwg12ObjectPtr& AOwned) override;
  // The sentinel that closes the section in R11 and R12 files (none before them: their last block ends it).
  int TrailerSize() const override;
  // True for a block that is attached already (through its record); otherwise as the group.
  bool AddChildModel(Tdwg12Object* AChild) override;
  void AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent) override;
  // Takes a block made for a record (it belongs to this group from then on, item or not).
  void Adopt(std::unique_ptr<Tdwg12Block> ABlock);

  int64_t FBlocksStart = 0;  // the stream offset of the blocks section
  Tdwg11Reader& FReader;

private:
  std::vector<std::unique_ptr<Tdwg12Block>> FAdopted;
  std::unordered_map<int64_t, Tdwg12Block*> FByOffset;  // the first record's block per offset
};

// A block: its children are the entities of its BLOCK record up to the end-of-block record.
class Tdwg12Block : public Tdwg12Group {
public:
  Tdwg12Block(TObjectPtr<TkvDXFEntity> AEntity, int ALength);
  ~Tdwg12Block() override;

  Tdwg12ObjectList* GetRefs() override { return &FRefs; }
  // The BLOCK data: name and flags of the record, base point, external-reference path.
  void ReadData(Tdwg11Reader& AReader) override;
  bool IsChildrenEnd(Tdwg11Reader& AReader) override;
  int ChildrenEndCode() const override { return Dwg12TypeEndBlockCode; }
  // As the group, then the inserts that use the block are told.
  void LoadToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent) override;
  Tdwg12BlockRecord* BlockRecord() const { return FBlockRecord.get(); }

private:
  Tdwg12ObjectList FRefs;
  std::unique_ptr<Tdwg12BlockRecord> FBlockRecord;
};

// What INSERT and DIMENSION share: the block reference.
class Tdwg12CustomInsert : public Tdwg12Group {
public:
  using Tdwg12Group::Tdwg12Group;

  // The common data, then the RS block index.
  void ReadData(Tdwg11Reader& AReader) override;
  bool IsChildrenEnd(Tdwg11Reader& AReader) override;
  int ChildrenEndCode() const override { return (FFlags & 0x80) ? Dwg12TypeEndSequenceCode : -1; }
  // The block first (unless it is loaded or loading), then as the group.
  void LoadToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent) override;

  Tdwg12Block* FBlock = nullptr;  // the block used (not owned)
};

// A named table entry.
class Tdwg12NamedEntity : public Tdwg12Object {
public:
  Tdwg12NamedEntity(TObjectPtr<TkvDXFEntity> AEntity, int ALength);
  ~Tdwg12NamedEntity() override;

  int GetLength() const override { return FLength != 0 ? FLength : 8; }
  TkvDXFEntity* GetEntity() const override { return FEntity; }
  void SetEntity(TkvDXFEntity* AEntity) override { FEntity = AEntity; }
  UnicodeString GetName() const override { return FName; }
  void SetName(const UnicodeString& AValue) override { FName = AValue; }
  Tdwg12ObjectList* GetRefs() override { return FHasRefs ? &FRefs : nullptr; }
  // RC flags and the name; the entry size.
  int ReadHeader(Tdwg11Reader& AReader) override;
  // The model object gets the flags and the name.
  void FinishRead(Tdwg11Reader& AReader) override;

protected:
  // Over the record of a block (owned by the block's model object).
  explicit Tdwg12NamedEntity(TkvDXFEntity* ABorrowed);

  TkvDXFEntity* FEntity = nullptr;
  TObjectPtr<TkvDXFEntity> FOwnedEntity;
  UnicodeString FName;
  Tdwg12ObjectList FRefs;
  bool FHasRefs = false;  // only layers, line types and styles keep their referrers
  int FLength = 0;
};

// Layers, line types and styles tell their referrers when they are attached.
class Tdwg12RefEntry : public Tdwg12NamedEntity {
public:
  Tdwg12RefEntry(TObjectPtr<TkvDXFEntity> AEntity, int ALength, Tdwg12Notify ANotify);
  void AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent) override;

private:
  Tdwg12Notify FNotify;
};

class Tdwg12Layer : public Tdwg12RefEntry {
public:
  Tdwg12Layer(TObjectPtr<TkvDXFEntity> AEntity, int ALength) : Tdwg12RefEntry(std::move(AEntity), ALength, dwg12Layer) {}
  void ReadData(Tdwg11Reader& AReader) override;
  void FinishRead(Tdwg11Reader& AReader) override;
};

class Tdwg12LType : public Tdwg12RefEntry {
public:
  Tdwg12LType(TObjectPtr<TkvDXFEntity> AEntity, int ALength) : Tdwg12RefEntry(std::move(AEntity), ALength, dwg12LType) {}
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12Style : public Tdwg12RefEntry {
public:
  Tdwg12Style(TObjectPtr<TkvDXFEntity> AEntity, int ALength) : Tdwg12RefEntry(std::move(AEntity), ALength, dwg12Style) {}
  void ReadData(Tdwg11Reader& AReader) override;
};

class Tdwg12VPort : public Tdwg12NamedEntity {
public:
  using Tdwg12NamedEntity::Tdwg12NamedEntity;
  void ReadData(Tdwg11Reader& AReader) override;
  // An erased entry (flag 128: the copy a program leaves of a viewport configuration it replaced) is no entry of the
  // drawing.
  void AttachToModel(Tdwg11Reader& AReader, Tdwg12Object* AParent) override;
};

class Tdwg12BlockRecord : public Tdwg12NamedEntity {
public:
  Tdwg12BlockRecord(TObjectPtr<TkvDXFEntity> AEntity, int ALength);
  // The record of ABlock's model block.
  Tdwg12BlockRecord(Tdwg12Block* ABlock, TkvDXFEntity* ARecord, int ALength);

  // The offset of the BLOCK record, then the name rules ("$" spaces, anonymous numbers).
  void ReadData(Tdwg11Reader& AReader) override;

  Tdwg12Block* FBlock = nullptr;  // the block that owns this record
  int32_t FOffset = -1;           // offset of the block's BLOCK record from the start of the blocks section
};

// --- The class table ---------------------------------------------------------------------------------------------
// Entries 0 to 255 by entity type code, 256 to 260 by table kind.
constexpr int Dwg12KindBlockRecord = 256;
constexpr int Dwg12KindLType = 257;
constexpr int Dwg12KindLayer = 258;
constexpr int Dwg12KindVPort = 259;
constexpr int Dwg12KindStyle = 260;
constexpr int Dwg12ClassCount = 261;

// Entity type codes the readers test.
constexpr int Dwg12TypeBlock = 12;
constexpr int Dwg12TypeEndBlock = Dwg12TypeEndBlockCode;
constexpr int Dwg12TypeEndSequence = Dwg12TypeEndSequenceCode;

// Whether an entity record's type code (its erased bit cleared) names a kind of entity these files hold.
bool Dwg12KnownTypeCode(int ATypeCode);
// The DXF name of an entity record's type code ("TYPE n" for a code no kind uses).
UnicodeString Dwg12EntityKindName(int ATypeCode);
// AChild's model object, which AParent's refused, is counted in the reader's FLeftOut as standing where it does not
// belong.
void Dwg12NoteRefused(Tdwg11Reader& AReader, const Tdwg12Object& AChild, const Tdwg12Object& AParent);

struct Tdwg12Class {
  // A new reader object with a new model object of ModelClass; ALength is a table entry's size.
  Tdwg12ObjectPtr (*Create)(int ALength) = nullptr;
  TClass ModelClass = nullptr;  // nil for Tdwg12Dummy
};
// The class of an index (out of range: the dummy's).
const Tdwg12Class& Dwg12ClassOf(int AIndex);
// A new reader object of the class of AIndex.
Tdwg12ObjectPtr Dwg12CreateObject(int AIndex, int ALength = 0);
