// The record readers of the DXF reader: the framework (TdxfObject, TdxfEntity, the root TdxfMain and the section
// readers), the registry of record names, the HEADER reader and the readers of the tables and their entries.
//
// A DXF file is a tree of records; each record starts with a group 0 naming it and runs to the next group 0. Each
// record is read by one record reader, chosen by its name in the record-name registry: it collects the record's
// groups (ReadGroups, ReadGroup), applies them to one model object (Apply), reads its child records when it has any
// (ReadChildren) and hands its model object to its parent (ReadChild, AddChild). A name the registry does not hold
// gets a plain TdxfEntity without model object: the record is read and dropped.
//
// Ownership: a record reader owns the model object it made (FEnt) until its parent takes it; a model object the
// parent refuses, or one of a reader that an exception passes through, is freed with the reader. A reader whose
// model object belongs to someone else (a section container of the document, a table added to its section early, an
// entry that duplicates one in its table is the opposite case: freed with the reader) does not free it. Child
// readers are owned by their parent while they are read (FObj) and freed right after, also when an exception passes.
//
// Keep each record's groups in its ReadGroup and Apply, in the order the format stores them, so that readers and
// writers of one kind can be read side by side.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "document/DXFConvDocument.h"
#include "document/DXFConvViewports.h"
#include "foundation/ExtData.h"
#include "foundation/kvLists.h"
#include "text/MText.h"

class TdxfReader;
class TdxfObject;
class TdxfLayoutBlocks;
class TkvDXFDimensionStyle;
struct TkvLTypeElement;

// ---------------------------------------------------------------------------------------------------------------
// Registries.

// Where a record may stand: anywhere, as a section (the name of a SECTION record), as a table of the TABLES section,
// as an entry of a table. A record found elsewhere is read and dropped: a section container, a table or a table
// entry anywhere else would be taken into places of the document that hold other things.
enum TdxfPlace : uint8_t { dpAny, dpSection, dpTable, dpTableEntry };

// One row of the record-name registry: the record name, the class of the model object made for it (nil for none),
// the reader made for it, and where the record may stand.
struct TdxfRecordRow {
  std::u16string_view Name;
  TClass (*ModelClass)();
  std::unique_ptr<TdxfObject> (*Reader)();
  TdxfPlace Place = dpAny;
};

// The row of a record name (letter case ignored, the text otherwise exact); nil for a name the registry does not
// hold.
const TdxfRecordRow* FindRecordRow(std::u16string_view AName);
// Every row, in table order.
std::span<const TdxfRecordRow> RecordRows();
// The document section of a table name ("LAYER": csLayers ...); false for a table no section refers to.
bool FindTableSection(std::u16string_view AName, TConvSection& ASection);

// ---------------------------------------------------------------------------------------------------------------
// The base of every record reader.

class TdxfObject {
public:
  TdxfObject();
  virtual ~TdxfObject();
  TdxfObject(const TdxfObject&) = delete;
  TdxfObject& operator=(const TdxfObject&) = delete;

  // The record for a message: "the HEADER section", "LINE 2F" (its kind and handle), "LINE".
  UnicodeString RecordLabel() const;

  // --- Overridable steps ----------------------------------------------------------------------------------------
  // Gives the model object the layer of that name (TdxfReader::GetLayers).
  virtual void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName);
  // True when this record has a model object and the child's was added already or is now added to it.
  virtual bool AddChild(TdxfObject& AChild);
  // Raises the document's highest handle to FHandle (unsigned), then gives FHandle to the model object.
  virtual void ApplyHandle(TkvDXFConverter* AConverter);
  // Applies the collected groups to the model object; here ApplyHandle.
  virtual void Apply(TdxfReader& AReader);
  // The reader of a child record of that name, with its model object (see the source).
  virtual std::unique_ptr<TdxfObject> CreateChild(TdxfReader& AReader, const UnicodeString& AName);
  // True when the child record ends this record's children (here: SEQEND and EOF).
  virtual bool IsTerminator(const TdxfObject& AChild) const;
  // Adds the model object to the owner's model object; false when there is none or it refuses.
  virtual bool AddToOwner();
  // Reads the child records up to the terminator; a SECTION among them ends them (EndsAtNextSection).
  virtual void ReadChildren(TdxfReader& AReader);
  // The current record is a SECTION, which no section holds: the section this record stands in has no ENDSEC (a
  // damaged file), and ends here with a warning, and so does every record still open in it; the root reads the
  // SECTION as the next section. False (nothing happens) for any other record, and outside any section.
  bool EndsAtNextSection(TdxfReader& AReader);
  // Reads one child record (the current group names it) and answers whether it was the terminator.
  virtual bool ReadChild(TdxfReader& AReader, const UnicodeString& AName);
  // Frees the child reader (FObj), and with it a model object it still owns.
  virtual void FreeChild();
  // The child just read (FObj) is the last child read, which a record without a name after it names
  // (LastChildLabel: "LINE 2F"; empty when none was read).
  void RememberLastChild();
  UnicodeString LastChildLabel() const;
  // Reads the record's groups up to the group 0 that starts the next record (or one EndsBefore takes as the end).
  // They start with the group after the current one, or (GroupsFromCurrent) with the current one.
  virtual void ReadGroups(TdxfReader& AReader);
  // The record's groups start with the current group: what named the record (a section's group 2) is missing or was
  // read already.
  void GroupsFromCurrent() { FGroupsFromCurrent = true; }
  // The record's groups end at a group 9 too: a record that stands among the HEADER section's variables (a damaged
  // file's) holds none of them.
  void EndAtVariable() { FEndsAtVariable = true; }
  // The record's groups were read as its owner's (a record without a name among the HEADER section's variables):
  // nothing of the file was left out with it.
  virtual bool JoinsOwnersGroups() const { return false; }
  // Whether the group just read (not read into the record) ends the record's groups: never here.
  virtual bool EndsBefore(TdxfReader& AReader) const;
  // One group: the groups every record has (see the source).
  virtual void ReadGroup(TdxfReader& AReader);
  // The record's own handle (group 5; 105 of a DIMSTYLE). One that is no hexadecimal handle is remembered with its
  // line: the record stays whole, and its object takes a handle of its own (TdxfReader::NoteNoHandle).
  void ReadOwnHandle(TdxfReader& AReader);
  // One group of the "Embedded Object" subsection that group 101 opens at the end of a record (R2018: the columns of
  // a multi-line text, the multi-line text of an attribute of several lines), whose codes mean other things than the
  // record's own; passed over here.
  virtual void ReadEmbeddedGroup(TdxfReader& AReader);
  // One group of the record's extended data (1000 to 1071, from its first 1001 on), kept for the model object in
  // the file's order; a point's Y and Z join the item of its X.
  void ReadXDataGroup(TdxfReader& AReader);
  // The application-defined groups of other applications (102 "{NAME", its values, 102 "}"), which hold the
  // application's values, never the record's own: a 102 that opens one, the values inside it and the 102 that closes
  // it are taken here (true), kept for the model object (TkvDXFEntity::GetAppData). The reactors and the extension
  // dictionary ("{ACAD_REACTORS", "{ACAD_XDICTIONARY") are left to ReadGroup. A group the record ends in, or that a
  // 102 other than "}" ends, is kept as read, with a warning.
  bool ReadAppDataGroup(TdxfReader& AReader);
  // The extension dictionary (a 360 between the 102 brackets): the model object's entry in the document's
  // dictionary of extension dictionaries holds an empty dictionary with its handle, which the post-read steps
  // replace by the dictionary of OBJECTS. A model object that goes unfiled with this reader loses the entry again.
  void ApplyXDictionary(TdxfReader& AReader);
  // ReadGroups, Apply, the document's read position and OnRead event, then the children when there are any.
  virtual void Read(TdxfReader& AReader);

  // --- The model object -----------------------------------------------------------------------------------------
  TkvDXFEntity* GetEnt() const { return FEnt; }
  // Sets the model object; AOwned: the reader frees it unless its parent takes it. The previous one is freed when it
  // was owned.
  void SetEnt(TkvDXFEntity* AEnt, bool AOwned);
  // Answers the model object and forgets it (the caller owns it when the reader did).
  TkvDXFEntity* DetachEnt();
  bool OwnsEnt() const { return FOwnsEnt; }
  // The model object belongs to someone else from now on (the reader keeps filling it).
  void DisownEnt() { FOwnsEnt = false; }
  // The model object has its place already: the parent does not add it.
  void MarkAdded() { FAdded = true; }
  // The record is a section of that name (a SECTION record named it), or none.
  void SetSection(bool AIsSection, const UnicodeString& AName)
  {
    FIsSection = AIsSection;
    FRecordName = AName;
  }
  TdxfObject* GetOwner() const { return FOwner; }
  void SetOwner(TdxfObject* AOwner);
  int Depth() const { return FDepth; }
  bool GetAdded() const { return FAdded; }
  bool GetComplex() const { return FComplex; }
  uint64_t GetHandle() const { return FHandle; }
  int32_t GetPaperSpace() const { return FPaperSpace; }
  // Group n of 1..9 (group 5 is the handle: its text stays empty).
  const UnicodeString& Text(int AGroup) const { return FTexts[AGroup - 1]; }
  void SetText(int AGroup, const UnicodeString& AValue) { FTexts[AGroup - 1] = AValue; }

  const TkvInt64List& HardOwnerIDs() const { return FHardOwnerIDs; }
  const TkvInt64List& LinkSoftIDs() const { return FLinkSoftIDs; }
  const TkvInt64List& PointerIDs() const { return FPointerIDs; }
  const TkvInt64List& RctrsHardIDs() const { return FRctrsHardIDs; }
  const TkvInt64List& RctrsSoftIDs() const { return FRctrsSoftIDs; }
  const TkvInt64List& SoftOwnerIDs() const { return FSoftOwnerIDs; }

protected:
  // The children are drawing entities: the ENTITIES section and blocks (the reader counts those read).
  virtual bool HoldsEntities() const { return false; }
  // A section that holds neither drawing entities nor blocks (TABLES, CLASSES, OBJECTS, ...): a SECTION inside
  // another leaves the records after it there.
  bool HoldsNoDrawing() const;
  // Groups 66 (children follow) and 67 (paper space) are the record's own data, for ReadGroup, not those flags.
  virtual bool Owns66And67() const { return false; }
  // Group 66 ("entities follow") makes the records after this one its own: an INSERT's attributes, a POLYLINE's
  // vertices. No other kind holds records, whatever its 66 says (some writers put "66 1" on every entity): there the
  // group is read as any other, and the records after it are the next ones of the section or block.
  virtual bool TakesFollowingRecords() const { return false; }
  // The reader (and its model object) of a record of that name standing at APlace (a row of another place gives a
  // reader without model object).
  std::unique_ptr<TdxfObject> CreateRecordReader(TdxfReader& AReader, const UnicodeString& AName, TdxfPlace APlace);
  // The place of this record's children.
  virtual TdxfPlace ChildPlace() const { return dpAny; }
  // Where a child of this record stands, for the count of records left out there ("in the OBJECTS section", "in a
  // POLYLINE").
  UnicodeString ChildrenWhere() const;
  // A child whose model object this record did not take (it was freed with the child's reader) is counted in the
  // reader's LeftOut: one that stood where it does not belong, or a table entry whose name the table holds already.
  void NoteChildNotKept(TdxfReader& AReader, const TdxfObject& AChild) const;
  // How the children of this record ended: at their terminator, or else because the data ended before the file's
  // EOF (the record is cut short: a section is named in the reader's warning, a drawing entity is left out by its
  // parent), or at an EOF that stands inside a section (noted as a warning).
  void EndChildren(TdxfReader& AReader, bool ATerminated);
  // The model object is a drawing entity (a block, a table entry, an object or a section is none).
  bool IsDrawingEntity() const { return FEnt && FEnt->GetEntType() != ceEntity; }
  // The record's common groups are those of an entity (its colour, space, transparency): a drawing entity's, or a
  // polyline vertex's, whose model object is none.
  bool HasEntityGroups() const;
  // A record that ends the records before it (SEQEND, ENDSEC, ENDTAB, ENDBLK).
  virtual bool IsEndRecord() const { return false; }
  // A section of a name no reader knows (read to its ENDSEC, its records dropped).
  bool IsUnknownSection() const;
  // The document of the read.
  TkvDXFConverter* Converter(TdxfReader& AReader) const;
  // Whether the record gave point AIndex (any of groups 10 + AIndex, 20 + AIndex, 30 + AIndex; AIndex 0 to 8), or
  // the real of group ACode (40 to 59).
  bool PointGiven(int AIndex) const { return (FPointGroupsGiven & (0x100401u << AIndex)) != 0; }
  bool RealGiven(int ACode) const { return ((FRealsGiven >> (ACode - 40)) & 1) != 0; }
  // A point the record gives twice is named (the last stands), and so is one it does not give when ANeeded (read as
  // (0, 0, 0)).
  void NotePointGiven(TdxfReader& AReader, int AIndex, const char16_t* AWhat, bool ANeeded = true) const;

  bool FAdded = false;
  bool FComplex = false;
  bool FGroupsFromCurrent = false;
  bool FEndsAtVariable = false;
  // The record met the ENDSEC of its section among its children (it was not closed): its owners end too.
  bool FSectionEnded = false;
  // The record is a section (the name of a SECTION record).
  bool FIsSection = false;
  // Where the data ended before the file's EOF, if it ended in this record: in its groups (its last value may be
  // cut, the rest is missing: the record is left out) or among its children.
  enum TCut : uint8_t { ctNone, ctInGroups, ctInChildren };
  TCut FCut = ctNone;
  // A drawing entity that holds a value that is no number (or does not fit) is left out.
  bool FLeftOutForValues = false;
  TkvDXFEntity* FEnt = nullptr;
  bool FOwnsEnt = false;
  uint64_t FHandle = 0;
  // The groups 10 to 38 the record gave (bit code - 10) and 40 to 59 (bit code - 40); the handles (5) it gave.
  uint32_t FPointGroupsGiven = 0, FRealsGiven = 0, FPointGroupsRepeated = 0;
  int FHandlesGiven = 0;
  // Where the record's own handle stood and its text, when it was no hexadecimal handle; empty otherwise.
  UnicodeString FNoHandleWhere, FNoHandleText;
  TkvInt64List FHardOwnerIDs, FLinkSoftIDs, FPointerIDs, FRctrsHardIDs, FRctrsSoftIDs, FSoftOwnerIDs;
  int32_t FPaperSpace = 0;
  bool FReactorsRead = false;
  UnicodeString FTexts[9];
  int64_t FLayerWhere = 0;  // where group 8 was read (TdxfReader::Position); 0 when the record gave none
  // The record's extended data, which the model object takes once the record is applied (Read).
  TObjectPtr<TkvCADExtendedData> FXData;
  // The record's application data (ReadAppDataGroup), taken alike; a group is open; the open group's name and where it
  // began ("'APP' that opens on line 12"), and what became of groups that were not closed and of braces that close
  // none (warned once the record is known).
  TObjectPtr<TkvCADExtendedData> FAppData;
  bool FAppDataOpen = false;
  UnicodeString FAppDataWhere;
  std::vector<UnicodeString> FAppDataNotes;
  // The values of extended data before the record's first application name (ReadXDataGroup): their count, and the
  // first one's code and place.
  int FXDataOrphans = 0;
  int32_t FXDataOrphanCode = 0;
  UnicodeString FXDataOrphanWhere;
  int FXDataAxis = -1;  // the coordinate of the last point item read last (0 X, 1 Y, 2 Z); -1 after any other item
  TkvDXFConverter* FDictionaryDocument = nullptr;  // the document whose dictionary holds the model object's entry
  uint64_t FDictionaryHandle = 0;                  // the model object's handle when the entry was made
  UnicodeString FRecordName;
  TdxfObject* FOwner = nullptr;
  std::unique_ptr<TdxfObject> FObj;
  int FDepth = 0;
  // The name and handle of the last child read (RememberLastChild).
  UnicodeString FLastChildName;
  uint64_t FLastChildHandle = 0;
};

// The base of the entity and table-entry readers: the value groups kept in generic slots.
class TdxfEntity : public TdxfObject {
public:
  TdxfEntity();

  // Points 10-37, elevation 38, thickness 39, doubles 40-59, integers 60-79, extrusion 210/220/230, line weight
  // 370, true colour 420, colour-book name 430, transparency 440 (only whether the record gives one other than by layer), comments 999;
  // then the groups of every record.
  void ReadGroup(TdxfReader& AReader) override;
  // ApplyHandle; without a model object nothing more (and no children). Then layer (8), line type (6), line-type
  // scale (48), visibility (60), colour (SlotColor), a transparency counted as left out (the model holds none),
  // children when the model object is complex, line weight (370: values above 0 in hundredths of a millimetre).
  void Apply(TdxfReader& AReader) override;
  // The colour of the colour slots: the true colour of 420 when read, with the index colour of 62 beside it (1..255,
  // its sign dropped) and the colour-book name of 430; else the index colour of 62 (or AIndex, 62 once checked).
  TkvColorCAD SlotColor(int32_t AIndex) const;
  TkvColorCAD SlotColor() const { return SlotColor(FInts[62 - 60]); }
  // The step that finishes a record after its groups are applied (the polyline elevation, the spline degree, the
  // leader arrowhead flag, the attribute lock from extended data); nothing here.
  virtual void FinishRecord(TdxfReader& AReader);

  // A dimension-style override of a size the record gives (AName: "DIMASZ") as it reads: below 0, its size, noted
  // in the document's read repairs for the record's object (rrDimensionOverride).
  double NoteNegativeOverride(TdxfReader& AReader, const char16_t* AName, double AValue) const;

  double Float(int AGroup) const { return FFloats[AGroup - 40]; }
  int32_t Int(int AGroup) const { return FInts[AGroup - 60]; }
  // Integer group AGroup (60-79) for a field of the model that holds AMin to AMax: a value the record gave beyond
  // that is noted as a value that does not fit its field (where it was read, TdxfReader::NoteBeyondRange) and gives
  // ADefault; a slot the record did not give answers the reader's own default. AKeepsRecord: a drawing entity
  // holding such a value stays (the field is one it can do without: a colour, a count).
  int32_t IntIn(TdxfReader& AReader, int AGroup, int32_t AMin, int32_t AMax, int32_t ADefault,
                bool AKeepsRecord = false) const;
  // IntIn for a field that holds a byte: 0 to 255, else 0.
  uint8_t ByteOf(TdxfReader& AReader, int AGroup) const;
  // IntIn for a switch, 0 (off) or 1 (on): another value reads as on, as TdxfReader::SwitchValue, and the record
  // stays.
  bool SwitchIn(TdxfReader& AReader, int AGroup) const;
  // Integer group AGroup (60-79) for a field of the flags AFlags: a value with any other bit is noted as one that
  // does not fit its field (AValues, its text), and reads without those bits; the record stays.
  int32_t FlagsIn(TdxfReader& AReader, int AGroup, int32_t AFlags, const UnicodeString& AValues) const;
  // Point AIndex (group 10 + AIndex) as a direction, an axis or a tangent, which has a length: one the record gave of
  // length 0 is noted as a value that does not fit its field, which the record reads as AReadAs (its text) and keeps;
  // true then (the caller puts that value in its place).
  bool NoDirection(TdxfReader& AReader, int AIndex, const UnicodeString& AReadAs) const;
  const TFPoint& Point(int AIndex) const { return FPoints[AIndex]; }

protected:
  double FElevation = 0;
  TFPoint FExtrusion{0, 0, 1};
  double FZThick = 0;
  double FFloats[20] = {};
  int32_t FInts[20] = {};
  int64_t FIntsWhere[20] = {};  // where each was read (TdxfReader::Position)
  uint32_t FIntsRGBColor = 0x1FFFFFFF;
  UnicodeString FColorName;  // 430: "BOOK$COLOUR"
  bool FTransparencyGiven = false;
  uint8_t FStylesGiven = 0;  // a material (1), plot style (2), visual style (4) named by handle
  double FLineWeight = -1;
  int64_t FLineWeightWhere = 0;  // where group 370 was read; 0 when the record gave none
  TFPoint FPoints[10] = {};
  int64_t FPointsWhere[10] = {};  // where each point's first group was read (TdxfReader::Position)
};

// A record of a kind without a reader: read and dropped. Standing among the drawing's entities, the objects or the
// entries of a table (APlace), it is counted by kind in the reader's LeftOut as it is applied (an object through
// TdxfReader::NoteLeftOutRecord, which passes over the standard ones); an ACAD_PROXY_OBJECT by the name of its class
// (group 91, the class numbers of the CLASSES section from 500). A CLASS record of the CLASSES
// section gives that list its next name (group 1).
class TdxfLeftOutRecord : public TdxfEntity {
public:
  // AWhere: where the record starts ("on line 12").
  TdxfLeftOutRecord(const UnicodeString& AName, int APlace, const UnicodeString& AWhere = {})
      : FName(AName), FPlace(APlace), FWhere(AWhere)
  {
  }
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
  // The record stands where no record of its place is of a kind the model knows nothing of ("in the BLOCKS
  // section"): it is counted as standing there.
  void SetMisplaced(const UnicodeString& AWhere) { FMisplaced = AWhere; }

private:
  UnicodeString FName;
  int FPlace;  // a TkvLeftOutPlace, or -1 where nothing is counted (but a record FMisplaced names)
  UnicodeString FWhere;
  UnicodeString FMisplaced;  // where a record of no known kind stood that the place holds none of
  int32_t FClassNumber = 0;
  UnicodeString FOwnName;  // the first group 300: a scale's name
};

// The current group as an item of AData under its own group code, by the value kind of the code: the values of an
// XRECORD and of application data (integers of 60-79, 170-179, 270-279, 282-289, 370-389, 400-409 and 1060-1070 as
// 16-bit items, of 280, 281 and 290-299 as bytes, of other codes as 32-bit items; reals as doubles, with AJoinPoints
// the points 10-13 as whole points, their Y and Z joining the item of their X; handles as 64-bit items; binary chunks
// as bytes; texts as texts).
void AddGroupItem(TdxfReader& AReader, TkvCADExtendedData& AData, bool AJoinPoints);

// ---------------------------------------------------------------------------------------------------------------
// Terminators: records that end the children of their parent.

// A record that ends others holds nothing of its own: its name read, it is whole.
class TdxfEndRecord : public TdxfObject {
public:
  bool IsEndRecord() const override { return true; }
};
class TdxfSeqend : public TdxfEndRecord {};  // "SEQEND", "EOF"
class TdxfEndSeq : public TdxfEndRecord {};  // "ENDSEC"
class TdxfEndTab : public TdxfEndRecord {};  // "ENDTAB"
class TdxfEndBlock : public TdxfEndRecord {};  // "ENDBLK"

// ---------------------------------------------------------------------------------------------------------------
// The root and the sections.

class TdxfObjects;

// The root record reader: its model object is the document's root container.
class TdxfMain : public TdxfEntity {
public:
  explicit TdxfMain(TkvDXFConverter* AConverter);
  ~TdxfMain() override;

  TkvDXFConverter* GetConv() const { return FConv; }
  // Only the handle: the root is no entity.
  void Apply(TdxfReader& AReader) override;
  // The section readers wired to the document (see the source).
  std::unique_ptr<TdxfObject> CreateChild(TdxfReader& AReader, const UnicodeString& AName) override;
  // A section container already in the root container counts as added.
  bool AddChild(TdxfObject& AChild) override;
  // SECTION records, a stray TABLE (read as a TABLES section), and records outside any section.
  void ReadChildren(TdxfReader& AReader) override;
  // The OBJECTS section reader is kept until the root goes.
  void FreeChild() override;
  // Whether the file held an OBJECTS section.
  bool HasObjectsSection() const { return FSectionObjects != nullptr; }
  // The SECTION records read (a TABLE outside any section counts as the TABLES section it is read as).
  int SectionsRead() const { return FSectionsRead; }

private:
  TkvDXFConverter* FConv;
  int FSectionsRead = 0;
  std::unique_ptr<TdxfObject> FSectionObjects;
  // A SECTION record's name is being read: CreateChild makes a section reader wired to the document.
  bool FReadingSection = false;
  // The section's groups start with the current group (its name was missing, or the group after it was looked at).
  bool FSectionFromCurrent = false;
  // A HEADER section was read: a section of a damaged name holding variables is read as one only before that.
  bool FHeaderRead = false;
  // Reads a section of that name (a SECTION record named it, or stands for it); AFromCurrent: its groups start with
  // the current group.
  void ReadSection(TdxfReader& AReader, const UnicodeString& AName, bool AFromCurrent);
};

// A section: complex, ends at "ENDSEC". Also the reader of a section whose name the registry does not hold (its
// records are read and dropped).
class TdxfCustomSection : public TdxfEntity {
public:
  TdxfCustomSection();
  // Only the handle: a section takes no layer, line type or colour, and always reads its children.
  void Apply(TdxfReader& AReader) override;
  bool IsTerminator(const TdxfObject& AChild) const override;
};

// "THUMBNAILIMAGE": the thumbnail's size (90) and its bytes in chunks of hexadecimal digits (310), kept as the
// document's thumbnail for the writers.
class TdxfThumbnailImage : public TdxfCustomSection {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  int64_t FSize = -1;
  AnsiString FBytes;
};

// "TABLES": TABLE records with the table name in their group-2 slot. An entry that stands after the ENDTAB of its
// table (damaged files hold them) is still an entry of that table, as a tolerant reader takes it.
class TdxfTables : public TdxfCustomSection {
public:
  TdxfPlace ChildPlace() const override { return dpTable; }
  std::unique_ptr<TdxfObject> CreateChild(TdxfReader& AReader, const UnicodeString& AName) override;
  void ReadChildren(TdxfReader& AReader) override;

private:
  // The document's table (of this TABLES section) that an entry of that record name belongs to; nil when the
  // section holds no such table.
  TkvDXFGroup* TableOfEntry(TdxfReader& AReader, const UnicodeString& AName) const;
  // Reads the current record, an entry outside its table, into ATable; true when it met the section's end.
  bool ReadEntryAfterItsTable(TdxfReader& AReader, TkvDXFGroup* ATable);
};

// "BLOCKS": its model object is the document's BLOCKS section.
class TdxfBlocks : public TdxfCustomSection {
public:
  // Only a block: an entity between two blocks belongs to none and is left out (counted where it stood).
  bool AddChild(TdxfObject& AChild) override;
};

// "ENTITIES": each child's model object goes to the layout block of its group 67 (model space for 0).
class TdxfEntities : public TdxfCustomSection {
public:
  // A BLOCK here (the ENDSEC before it or the BLOCKS section header missing) joins BLOCKS, with a warning.
  bool AddChild(TdxfObject& AChild) override;
  bool ReadChild(TdxfReader& AReader, const UnicodeString& AName) override;
  void SetPapers(TdxfLayoutBlocks* APapers) { FPapers = APapers; }

protected:
  bool HoldsEntities() const override { return true; }

private:
  TdxfLayoutBlocks* FPapers = nullptr;
};

// "OBJECTS": a child's model object stays where it is when it was placed already; otherwise its AddToOwner decides.
// The objects it places are noted with the reader (found by handle while the records are read).
class TdxfObjects : public TdxfCustomSection {
public:
  bool AddChild(TdxfObject& AChild) override;
  void SetReader(TdxfReader* AReader) { FReader = AReader; }

private:
  TdxfReader* FReader = nullptr;
};

// "CLASSES": its CLASS records are read and dropped.
class TdxfClasses : public TdxfCustomSection {};

// "HEADER": the header variables (see the source for the table of the 57 variables).
class TdxfHeader : public TdxfEntity {
public:
  TdxfHeader();
  // The document's header record becomes the reader's own copy (the root does this when it makes the reader).
  void SetHeadVars(const TkvHeadVarStruct& AHeadVars, const TkvHeaderVariables& AOthers)
  {
    FHeadVars = AHeadVars;
    FOthers = AOthers;
  }
  const TkvHeadVarStruct& HeadVars() const { return FHeadVars; }
  // The generic slots, then group 9 selects a variable and the variable's own groups apply it. A variable that the
  // versions hold in one form (HeaderVarForms) and that is given under a code it does not take (a damaged file's
  // "$LTSCALE 70 3") takes the value where it converts to the variable's kind (3), else keeps its default; either
  // way a warning names the variable.
  void ReadGroup(TdxfReader& AReader) override;
  // The copy goes back into the document's header: only from now on do its version and code page decode strings.
  void Apply(TdxfReader& AReader) override;
  // The children (the ENDSEC, records among the variables: a record's groups end at the next variable, from which
  // the variables are the header's again), then the last variable is complete.
  void ReadChildren(TdxfReader& AReader) override;
  bool IsTerminator(const TdxfObject& AChild) const override;
  // An ENDSEC, and a record without a name, are read by a reader of the header's own (TdxfHeaderEndSec); any other
  // record ends at the next variable.
  std::unique_ptr<TdxfObject> CreateChild(TdxfReader& AReader, const UnicodeString& AName) override;
  // The groups from the current one up to the next record, as the header's (the variables after a record that stood
  // among them, or after a stray ENDSEC).
  void ReadVariables(TdxfReader& AReader);
  // The header holds variables: any other record in it is left out (counted where it stood).
  bool AddChild(TdxfObject&) override { return false; }

private:
  void ApplyVariable(TdxfReader& AReader, int ACode);
  // A group of a variable the record does not hold, kept by its code.
  void KeepValue(TdxfReader& AReader, int ACode);
  // The current group's code is none the current variable takes: its value converted, or the variable's default
  // kept, with a warning (AWarn false: a conversion says nothing).
  void TakeOtherCode(TdxfReader& AReader, int ACode, bool AWarn);
  // The variable read last gave a value (a variable the versions hold that gives none keeps its default, with a
  // warning).
  void FinishVariable(TdxfReader& AReader);

  int32_t FHeadVarIndex = -1;
  TkvHeadVarStruct FHeadVars;
  // The variables outside the record, and the one being read (empty when the current one is the record's).
  TkvHeaderVariables FOthers;
  UnicodeString FOtherName;
  // The current variable as named in a message, where its group 9 stood, the codes it takes (empty when the versions
  // hold no such variable, or the file is of a release newer than any known) and whether it takes a point, and the
  // value groups it gave.
  UnicodeString FVarName, FVarWhere;
  std::vector<int16_t> FVarCodes;
  bool FVarPoint = false;
  int FVarValues = 0;
  // $ACADVER names a release whose forms the table gives, or none (a release older or newer than those may give a
  // variable another code of its kind).
  bool FFormsOfRelease = true;
};

// The ENDSEC of a HEADER section, and a record without a name among its variables. Some writers put a stray ENDSEC
// among the variables: when a variable (group 9) follows it, the section goes on, its groups up to the next record
// read as the header's, with a warning. A record without a name (a damaged file's lost line) ends nothing: the groups
// after it, up to the next record, are the header's whatever they are.
class TdxfHeaderEndSec : public TdxfEndRecord {
public:
  TdxfHeaderEndSec(TdxfHeader& AHeader, bool ANameless) : FHeader(AHeader), FNameless(ANameless) {}
  void ReadGroups(TdxfReader& AReader) override;
  // The ENDSEC stood among the variables, or the record has no name: it ends nothing.
  bool Stray() const { return FStray; }
  bool JoinsOwnersGroups() const override { return FStray; }

private:
  TdxfHeader& FHeader;
  bool FNameless;
  bool FStray = false;
};

// The index of a header variable name (looked up upper-cased) among the 57 the reader stores; -1 for another name.
int HeaderVarIndex(std::u16string_view AName);

// ---------------------------------------------------------------------------------------------------------------
// Tables and their entries.

// "TABLE" (and a stray "SECTION"): names its container, makes it the document's section of that name (a BLOCK_RECORD
// table becomes a TkvDXFBlockRecords), ends at "ENDTAB", or (its ENDTAB missing) where the next TABLE begins.
class TdxfTable : public TdxfEntity {
public:
  TdxfTable();
  TdxfPlace ChildPlace() const override { return dpTableEntry; }
  void Apply(TdxfReader& AReader) override;
  bool IsTerminator(const TdxfObject& AChild) const override;
  void ReadChildren(TdxfReader& AReader) override;

private:
  // A table of a name no reader knows (a damaged file): it is left out, and its warning, given once its entries are
  // read, names them by kind ("(2 LAYER)"), so that the message says what the drawing lost.
  bool FUnknownName = false;
  std::map<UnicodeString, int> FEntryKinds;
};

// The entries with a name: an entry whose name its table holds already is dropped (the first one stays unchanged).
class TdxfPenTableItem : public TdxfEntity {
public:
  // Table entries take no layer.
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
  void ReadGroup(TdxfReader& AReader) override;
  // The entity steps, then the name (trimmed group 2) and the flags (70).
  void Apply(TdxfReader& AReader) override;

protected:
  // Sets the name; a layer's through the document's unchecked rename.
  virtual void ApplyName(const UnicodeString& AName);

  TkvDXFEntity* FPenTableItemWithSameNameAlreadyExistsInOwnerTable = nullptr;
};

class TdxfLayer : public TdxfPenTableItem {
public:
  TdxfLayer();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

protected:
  void ApplyName(const UnicodeString& AName) override;

private:
  bool FPlotRead = false;
  bool FPlot = true;
  uint64_t FPlotStyle = 0;  // 390: the plot style's entry in the plot style name dictionary
};

class TdxfLType : public TdxfPenTableItem {
public:
  void ReadGroup(TdxfReader& AReader) override;

private:
  // The element being filled; made when a group needs one.
  TkvLTypeElement* Element();
  TkvLTypeElement* FElement = nullptr;
};

class TdxfStyle : public TdxfPenTableItem {
public:
  TdxfStyle();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

protected:
  // A shape-file style (flag 1) has no name in the file: it becomes "SHAPE<n>", the first n no style of the table has
  // (as DWG files name them).
  void ApplyName(const UnicodeString& AName) override;

private:
  UnicodeString FApplication;  // the application of the extended data being read (1001)
  UnicodeString FFontName;
  bool FFontNameRead = false;
  int32_t FFontFlags = 0;
  bool FFontFlagsRead = false;
};

// "DIMSTYLE": the variables by group code (SetDimVariable, and those beyond the record's fields by DimMoreVarOfCode);
// arrows not given become "_CLOSEDFILLED".
class TdxfDimStyle : public TdxfPenTableItem {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  // Arrow slot ASlot (1 DIMBLK, 2 DIMBLK1, 3 DIMBLK2, 4 DIMLDRBLK) from a block name; an empty name sets nothing.
  static void SetArrowByName(TdxfReader& AReader, TkvDXFDimensionStyle& AStyle, int ASlot, const UnicodeString& AName);

  // The entry's first group 70 gives its flags, a later one DIMTFILLCLR.
  bool FFlagsRead = false;
  // DIMLTYPE, DIMLTEX1, DIMLTEX2 (345 .. 347) as read: a handle, or the name some writers give instead.
  uint64_t FLineTypeHandles[3] = {};
  UnicodeString FLineTypeNames[3];
  // A DIMASZ below 0 (no arrow has one: the style keeps its default), named once the entry has its name.
  double FNegativeArrowSize = 0;
};

// "BLOCK_RECORD": the model object is the record of a new block.
class TdxfBlockRecord : public TdxfObject {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  int32_t FFlags = 0;
  uint64_t FLayout = 0;
  int16_t FUnits = 0;
  bool FUniformScaling = false;
  bool FExplodable = true;
};

class TdxfVport : public TdxfEntity {
public:
  TdxfVport();
  // VPORTs take no layer.
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  TFPoint FOrigin;
  TFPoint FXDir{1, 0, 0};
  TFPoint FYDir{0, 1, 0};
  bool FUCSVP = false;
  double FElevation = 0;
  int16_t FRenderMode = 0;
  bool FOwnDisplay = false;  // display settings of R2007 and later other than the authoring program's defaults
};

// ---------------------------------------------------------------------------------------------------------------
// Dimension variables by group code: the groups of DIMSTYLE entries and the override pairs of the "ACAD" extended
// data of dimensions (a 1070 with the code, then a 1040, 1070 or 1005 with the value) name them alike.

// The value kind a dimension variable code takes: a 1040 double, a 1070 integer, a 1005 handle; none for a code
// that names no variable.
enum TdxfDimValueKind : uint8_t { dvkNone, dvkDouble, dvkInteger, dvkHandle };
TdxfDimValueKind DimVariableKind(int ACode);

// One value of a dimension variable as read.
struct TdxfDimValue {
  int Code = 0;
  double Double = 0;
  int32_t Integer = 0;
  uint64_t Handle = 0;
  int64_t Where = 0;  // where the value was read (TdxfReader::Position)
};

// Sets the variable ACode names on AStyle through its setters (an override set marks it overridden). AOverride: the
// rules of override pairs (arrow size, text height and length factor as absolute values). False for a code that
// names no variable. An integer outside the values of its variable (DIMTAD 0 to 4, the switches 0 and 1, colours 0
// to 256 ...) is noted as a value that does not fit and sets the variable's default.
bool SetDimVariable(TdxfReader& AReader, TkvDXFDimensionStyle& AStyle, const TdxfDimValue& AValue, bool AOverride);

// ---------------------------------------------------------------------------------------------------------------
// Blocks, inserts, attributes, dimensions, leaders (DXFReaderBlocks.cpp).

// "BLOCK": fills the block of its BLOCK_RECORD when the tables hold one (by name or owner handle), else a block of
// its own that joins the BLOCKS section; its entities up to "ENDBLK" become the block's children.
class TdxfBlock : public TdxfEntity {
public:
  TdxfBlock();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
  // ENDBLK; and a BLOCK, which no block holds: a block whose ENDBLK is missing ends where the next BLOCK begins (with
  // a warning), and that block joins the section as the next one.
  bool IsTerminator(const TdxfObject& AChild) const override;
  bool AddChild(TdxfObject& AChild) override;
  bool ReadChild(TdxfReader& AReader, const UnicodeString& AName) override;

protected:
  bool HoldsEntities() const override { return true; }

private:
  // The model object becomes the block of ARecord (the reader's own block is freed); the record counts as added.
  void TakeRecordBlock(TkvDXFEntity* ARecord);
};

// "INSERT" (a multiple insert by its counts), and the base of DIMENSION and ACAD_TABLE readers: the insert's groups
// and its extended data read as code/value pairs.
class TdxfInsert : public TdxfEntity {
public:
  TdxfInsert();
  ~TdxfInsert() override;
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

protected:
  // Its attributes, up to their SEQEND.
  bool TakesFollowingRecords() const override { return true; }
  // The extended-data pairs of inserts; false for a group that is none of them.
  bool ReadInsertExtData(TdxfReader& AReader);
  // The insert steps: the entity steps, point, extrusion, scale, rotation, block.
  void ApplyInsert(TdxfReader& AReader);
  // The extended data collected, made on first use.
  TkvCADExtendedData& ExtData();

  int32_t FCodeValue = 0;
  UnicodeString FEntGroup;
  int32_t FEntTypeNum = 0;
  std::unique_ptr<TkvCADExtendedData> FExtData;
  UnicodeString FXDataAppName;
  UnicodeString FConstructionStyle;

private:
  // An entity of the system's own written as an insert, made again from its extended data; true when the model
  // object was replaced.
  bool RecreateRegisteredEntity(TdxfReader& AReader);
};

// "DIMENSION": an insert with its definition points, style and the dimension-style overrides of its "ACAD" data.
class TdxfDimension : public TdxfInsert {
public:
  TdxfDimension();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

protected:
  bool TakesFollowingRecords() const override { return false; }

private:
  // The override pairs; false for a group the decoder does not take.
  bool DecodeOverride(TdxfReader& AReader);

  bool FExtHandled = false;
  int32_t FExtCode = 0;
  // The overrides in file order, applied to the dimension's own set once its style is set.
  std::vector<TdxfDimValue> FOverrides;
};

// The readers of geometric entities with a defining point, extrusion and thickness.
class TdxfPenLine : public TdxfEntity {
public:
  void Apply(TdxfReader& AReader) override;
};

class TdxfLine : public TdxfPenLine {
public:
  void Apply(TdxfReader& AReader) override;
};

class TdxfSolid : public TdxfLine {
public:
  void Apply(TdxfReader& AReader) override;
};

class TdxfTrace : public TdxfSolid {};

class TdxfFace : public TdxfSolid {
public:
  void Apply(TdxfReader& AReader) override;
};

class TdxfPoint : public TdxfEntity {
public:
  void Apply(TdxfReader& AReader) override;
};

// The base of circles, polylines and splines: extrusion, thickness, line-type scale, flags and the closed bit.
class TdxfBasePolyLine : public TdxfEntity {
public:
  void Apply(TdxfReader& AReader) override;
};

// "CIRCLE": a radius of at most 1e-9 becomes 1.
class TdxfCircle : public TdxfBasePolyLine {
public:
  TdxfCircle();
  void Apply(TdxfReader& AReader) override;
};

class TdxfArc : public TdxfCircle {
public:
  void Apply(TdxfReader& AReader) override;
};

// "ELLIPSE": the start and end parameters (radians, 41 and 42) in degrees.
class TdxfEllipse : public TdxfArc {
public:
  TdxfEllipse();
  void Apply(TdxfReader& AReader) override;
};

// "POLYLINE": widths, mesh counts; its VERTEX records are its children.
class TdxfPolyLine : public TdxfBasePolyLine {
public:
  void Apply(TdxfReader& AReader) override;
  // The elevation: Z of point 0.
  void FinishRecord(TdxfReader& AReader) override;

protected:
  bool TakesFollowingRecords() const override { return true; }
};

// "LWPOLYLINE": each group 10 completes the vertex before it.
class TdxfLWPline : public TdxfPolyLine {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
  // The elevation: group 38.
  void FinishRecord(TdxfReader& AReader) override;

protected:
  bool TakesFollowingRecords() const override { return false; }

private:
  // The most vertices a count read from the file reserves room for.
  static constexpr int32_t MaxReservedVertices = 4096;

  void CompleteVertex();
  bool FNewVertex = false;
};

class TdxfVertex : public TdxfEntity {
public:
  TdxfVertex();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
};

// "SPLINE" (and the base of LEADER and HELIX): control points by group 10, fit points by 11, knots 40, weights 41.
class TdxfSpline : public TdxfBasePolyLine {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
  // The degree: group 71; a spline without one gets it from its knots and control points, with a warning.
  void FinishRecord(TdxfReader& AReader) override;

protected:
  // The points still pending go to their lists.
  void CompletePoints();

  bool FNewCtl = false;
  bool FNewFit = false;
  // Points, knots and weights are collected (a helix stops after its "AcDbHelix" marker).
  bool FCollect = true;
  int32_t FCodeValue = 0;
  int32_t FFlagsExtented = 0;
  bool FFlagsExtentedRead = false;
  UnicodeString FXDataAppName;
  double FKnotTolerance = 0;
  double FControlTolerance = 0;
};

// "LEADER": a spline whose vertices are the leader's; hook line, arrow block and annotation from its groups and
// its extended data.
class TdxfLeader : public TdxfSpline {
public:
  TdxfLeader();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
  // The arrowhead flag: group 71 not 0.
  void FinishRecord(TdxfReader& AReader) override;

private:
  double FArrowScale = 0;
  double FArrowSize = 0;
  uint64_t FBlockRefHandle = 1;
  int32_t FLeaderCode = 0;
  double FTextAnnotationHeight = 0;
  double FTextAnnotationWidth = 0;
  bool FTextAnnotationHeightRead = false;
  bool FTextAnnotationWidthRead = false;
  int32_t FHookline = 0;  // 75: a file that gives none has no hook line
  int32_t FHooklineDirectional = 1;
  TFPoint FHooklineVector{1, 0, 0};
  int32_t FBlockColor = 0;
  TFPoint FBlockOffset{};
  TFPoint FAnnotationOffset{};
  int32_t FAnnotationType = 3;
  int32_t FTAD = -1;
  double FGAP = 0;
  uint64_t FHRefAsAnnotation = 0;
};

// "HELIX": the spline's groups up to its "AcDbHelix" marker, then radius and turning sense.
class TdxfHelix : public TdxfSpline {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  bool FLock = false;
  // The tangents of the spline part (its 12 and 13 before the helix's own groups).
  TFPoint FSplineStartTangent{};
  TFPoint FSplineEndTangent{};
  bool FRadiusRead = false;
  double FRadius = 0;
  bool FClockwise = false;
};

// "TEXT" (and the base of ATTDEF and ATTRIB).
class TdxfText : public TdxfEntity {
public:
  TdxfText();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
};

// "MTEXT": the text is every group 3 in order, then group 1; from R2018 its columns in its "Embedded Object".
class TdxfMText : public TdxfEntity {
public:
  TdxfMText();
  void ReadGroup(TdxfReader& AReader) override;
  // The columns: 42 the width of all columns, 71 type, 72 count, 44 width, 45 gutter, 73 auto height, 74 flow
  // reversed, each 46 the height of the next column; the rest (the text's direction, place and size again) is the
  // text's own.
  void ReadEmbeddedGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
  // What the groups give the multi-line text AText itself (not its entity part): its text, style, place, size,
  // direction, attachment, line spacing and defined height.
  void ApplyText(TdxfReader& AReader, TkvDXFMText& AText);

private:
  UnicodeString FText;
  UnicodeString FLast;
  bool FAngleRead = false;
  bool FColumnsRead = false;
  TkvMTextColumns FColumns;
  double FColumnsWidth = 0;
  // The background mask: 90 flags, 63 index colour, 421 true colour, 431 its colour-book name, 45 margin, 441
  // transparency.
  TkvMTextBackground FBackground;
  int32_t FBackgroundIndex = 0;
  std::optional<TColor> FBackgroundRGB;
  UnicodeString FBackgroundName;
};

// "ATTDEF" and "ATTRIB". From R2007 the attribute part of the record (after its AcDbAttribute or
// AcDbAttributeDefinition marker) may give the attribute type (71) and, for an attribute of several lines, its
// multi-line text as the record's "Embedded Object" (the groups of an MTEXT).
class TdxfAttdef : public TdxfText {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void ReadEmbeddedGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
  // The lock from the "AcDbAttr" extended data of files before R2007.
  void FinishRecord(TdxfReader& AReader) override;

private:
  int32_t FCodeValue = -1;
  UnicodeString FXDataAppName;
  int32_t FLockPosition = -1;
  bool FLock280Read = false;
  bool FLock280 = false;
  // In the attribute part of an R2007 or later record: the attribute type, and the alignment point that stands
  // there, which is the text's own only in a record without a multi-line text.
  bool FAttributePart = false;
  int32_t FAttributeType = 0;
  bool FPart11Read = false;
  TFPoint FPart11;
  // The multi-line text of the "Embedded Object", read by an MTEXT reader of its own.
  std::unique_ptr<TdxfMText> FEmbedded;
};

class TdxfShape : public TdxfEntity {
public:
  TdxfShape();
  void Apply(TdxfReader& AReader) override;
};

// "TOLERANCE": a text with a dimension style and the overrides of its extended data.
class TdxfTolerance : public TdxfEntity {
public:
  TdxfTolerance();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  // Whether the extended data read is the "ACAD" application's, and the override code (1070) whose value comes next.
  bool FIsAcad = false;
  int32_t FCodeValue = 0;
  bool FColorRead = false;
  int32_t FColor = 0;
  double FScale = 0;
  bool FScaleRead = false;
  double FHeight = 0;
  bool FHeightRead = false;
  uint64_t FStyleHandle = 0;
};

// "MLINE": each group 11 completes the vertex before it.
class TdxfMLine : public TdxfEntity {
public:
  ~TdxfMLine() override;
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  void CompleteVertex();
  TObjectPtr<TkvDXFEntity> FVertex;  // the TkvMVertex being filled
  uint64_t FStyleHandle = 0;
};

// "VIEWPORT": the view, the frozen layers and the "ACAD" extended data of older files.
class TdxfViewport : public TdxfEntity {
public:
  TdxfViewport();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  bool FIsAcad = false;
  int FCount_1010 = 0;
  int FCount_1040 = 0;
  int FCount_1070 = 0;
  int32_t FMViewFlags = 0;  // the status flags the MVIEW data gives
  TkvViewportAids FAids;
  // A display setting of R2004 and later other than those the authoring program gives every viewport.
  bool FOwnDisplay = false;
};

// "WIPEOUT" (and the base of IMAGE): the frame and its clip points.
class TdxfWipeout : public TdxfEntity {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  bool FUseClipping = false;
  int32_t FDisplay[3] = {50, 50, 0};  // brightness, contrast, fade (281 to 283)
  bool FClipInverted = false;          // 290
};

class TdxfImageEnt : public TdxfWipeout {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  uint64_t FImageDef = 0;
  uint64_t FReactor = 0;  // 360, the image's IMAGEDEF_REACTOR
};

// "OLEFRAME", "OLE2FRAME": the header chunks before the compound file, then its bytes.
class TdxfOLE : public TdxfEntity {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  AnsiString FData;
  AnsiString FHeader;
  bool FReadData = false;
};

// "REGION", "3DSOLID", "BODY", "PLANESURFACE", "SURFACE": the ACIS text lines.
class TdxfACIS : public TdxfEntity {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  std::vector<UnicodeString> FData;
};

// ---------------------------------------------------------------------------------------------------------------
// Proxies and meshes (DXFReaderProxy.cpp).

// "ACAD_PROXY_ENTITY": the bytes of its binary chunks are its proxy graphics, whose entities become its sub-entities.
// Its class (group 91) names it for the count of placeholders that draw nothing.
class TdxfProxy : public TdxfEntity {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

protected:
  AnsiString FData;
  int32_t FClassNumber = 0;
};

// "MESH": a proxy whose vertices (92, then 10/20/30) and face list (93, then 90) become 3D faces; its edges (94, then
// 90) are read and dropped.
class TdxfMesh : public TdxfProxy {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  enum TMode : uint8_t { mNone, mFaces, mEdges };
  int64_t FVertexCount = 0;
  int64_t FIndexVertex = 0;
  int64_t FFaceCount = 0;
  int64_t FCornersLeft = 0;  // the vertex indices of the current face still to come
  TFPointList FVertexArray;
  TkvIntegerList FFaceArray;
  TMode FMode = mNone;
};

// ---------------------------------------------------------------------------------------------------------------
// Hatches and multi-polygons (DXFReaderHatch.cpp).

class Tkv2DBoundaryList;
class Tkv2DCurve;

// "HATCH" and "MPOLYGON": a state machine over the flat group stream (boundary paths with their edges, pattern
// lines with their dashes, the gradient).
class TdxfHatch : public TdxfEntity {
public:
  TdxfHatch();
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  bool IsMPolygon() const;
  Tkv2DCurve* CurrentEdge() const;
  void AddEdge(TdxfReader& AReader, int32_t AKind);
  void SetGradientIndexColor(int32_t AValue);
  // The vertex, control point or fit point whose X was read is added (with the Y read since, else 0).
  void FlushPendingX();

  uint8_t FCurentIndexColorCAD = 0;
  uint8_t FCurentIndexColor = 0;
  int32_t FBoundNum = 0;
  bool FBoundNumRead = false;
  int32_t FNumberOfFitData = -2;
  int32_t FBoundType = 0;
  Tkv2DBoundaryList* FCurType = nullptr;
  bool FIsSolid = false;
  int32_t FPointCount = 0;
  bool FSeedsRead = false;  // a 98 was read: 10/20 pairs after it are seed points
  std::vector<TF2DPoint> FSeeds;
  bool FPendingX = false;
  // The pending point is a spline edge's fit point (group 11), not a control point (group 10).
  bool FPendingFit = false;
  Tkv2DCurve* FPendingEdge = nullptr;
  double FPendingXValue = 0;
  double FPendingY = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Tables (DXFReaderAcadTable.cpp).

class TkvAcadTableCell;

// "ACAD_TABLE": the common groups up to the last column width, then the cells, each opened by its group 171.
class TdxfAcadTable : public TdxfInsert {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

protected:
  // In the table part (after its AcDbTable marker) 65 to 69 are a cell's border colours, not the entity flags.
  bool Owns66And67() const override { return FIsTableSubClass; }
  bool TakesFollowingRecords() const override { return false; }

private:
  // The cell under the cursor; nil while the grid has no cell there.
  TkvAcadTableCell* CurrentCell();
  // The grid of the counts read, when the rest of the file can hold it.
  void SizeGrid(TdxfReader& AReader);

  uint64_t FBlockRecordHandle = 0;
  int32_t FColIndex = 0;
  int32_t FRowIndex = 0;
  bool FEofCommon = false;
  bool FIsTableSubClass = false;
  uint64_t FTableStyleHandle = 0;
  int32_t FRows = 0;
  int32_t FCols = 0;
  bool FGridMade = false;
};

// "TABLESTYLE": the object version (R2010 and later), the settings, then the data, title and header cell styles,
// each started by a group 7 (from R2007 with its data type, unit type and value format: 90, 91, 1).
class TdxfAcadTableStyle : public TdxfEntity {
public:
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

protected:
  // Border colours (64 to 69).
  bool Owns66And67() const override { return true; }

private:
  int FCellTypeIndex = -1;
  // A group of the style's settings or cell styles was read: a 280 is the title suppression from then on.
  bool FSettingsRead = false;
};

// ---------------------------------------------------------------------------------------------------------------
// Objects (DXFReaderObjects.cpp).

// "DICTIONARY": placeholder entries (name and handle) that the post-read steps replace by the objects.
class TdxfDictionary : public TdxfObject {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

protected:
  std::vector<UnicodeString> FNamesHardOwnerIDs;
  std::vector<UnicodeString> FNamesLinkSoftIDs;
};

// "ACDBDICTIONARYWDFLT", a dictionary with a default entry (340): the plot style name dictionary, whose entries
// (ACDBPLACEHOLDER records, which hold nothing but their handles) are the drawing's plot style names. No model
// object: the names go to the reader (TdxfReader::AddPlotStyleDictionary).
class TdxfPlotStyleDictionary : public TdxfDictionary {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  uint64_t FDefault = 0;
};

class TdxfDictionaryVar : public TdxfObject {
public:
  void Apply(TdxfReader& AReader) override;
};

// "DBCOLOR": a colour of a colour book (62, 420, 430: SlotColor), named by its entry in the ACAD_COLOR dictionary.
class TdxfDbColor : public TdxfEntity {
public:
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
};

class TdxfImageDef : public TdxfObject {
public:
  // The picture's size (10, 20), the size of a pixel (11, 21) and the resolution units (281).
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
};

class TdxfPlotSettings;

// "LAYOUT": its embedded plot settings are read by a child reader up to the "AcDbLayout" marker.
class TdxfLayout : public TdxfEntity {
public:
  TdxfLayout();
  ~TdxfLayout() override;
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  std::unique_ptr<TdxfObject> FPlotSettings;
  // After the marker "AcDbLayout": the layout's own groups, whose 330 names its block record (the 330 before the
  // marker is the owner, the layout dictionary).
  bool FLayoutData = false;
  uint64_t FRecordNamed = 0;
};

// "PLOTSETTINGS", standing alone or inside a layout.
class TdxfPlotSettings : public TdxfEntity {
public:
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
  // Read inside a layout: the groups end at a group 100 other than "AcDbPlotSettings" too.
  bool EndsBefore(TdxfReader& AReader) const override;
  void ReadGroup(TdxfReader& AReader) override;
  void SetEmbedded(bool AValue) { FEmbedded = AValue; }

protected:
  // Groups 66 and 67 have no meaning of their own here.
  bool Owns66And67() const override { return true; }

private:
  bool FEmbedded = false;
};

// "XRECORD": every data group becomes an extended-data item; the record takes its name from the dictionary that
// owns it and goes into that dictionary.
class TdxfXRecord : public TdxfObject {
public:
  void ReadGroups(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;
  bool AddToOwner() override;

private:
  void ReadData(TdxfReader& AReader);

  TkvDXFEntity* FSoftOwner = nullptr;
  bool FStartData = false;
};

// "MLINESTYLE": each group 49 completes the element before it.
class TdxfMLStyle : public TdxfEntity {
public:
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  void CompleteElement(TdxfReader& AReader);
  int FCount = 0;
  double FOffset = 0;
};

// "SORTENTSTABLE": entity handles (331) and, after its marker, sort handles (5).
class TdxfSortEntsTable : public TdxfObject {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  bool FStartTable = false;
};

// "GROUP": its description (300), the unnamed (70) and selectable (71) flags and its members' handles (340); the
// group takes its name from its entry in ACAD_GROUP, when the post-read steps adopt that dictionary.
class TdxfEntityGroup : public TdxfObject {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  UnicodeString FDescription;
  bool FUnnamed = false;
  bool FSelectable = true;
  std::vector<uint64_t> FMembers;
};

class TdxfWipeoutVars : public TdxfEntity {
public:
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
  void Apply(TdxfReader& AReader) override;
};

class TdxfRasterVariables : public TdxfEntity {
public:
  void SetLayerByName(TdxfReader& AReader, const UnicodeString& AName) override;
  void Apply(TdxfReader& AReader) override;
};

// "FIELD": the field code, its cache and its data sets (a state machine), and binary values from 92 and 310.
class TdxfField : public TdxfObject {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  // The extended data the current value goes to: the cache, a data set, or nil.
  TkvCADExtendedData* Target() const;
  // The buffer, full or not, becomes binary items of the target.
  void FlushBuffer();

  int64_t FBuffSize = 0;
  int64_t FBytesRead = 0;
  AnsiString FData;
  bool FHasBuffer = false;
  bool FReadCache = false;
  bool FReadDataSet = false;
  bool FReadFieldObject = false;
  uint64_t FDictionary = 0;
};

// "FIELDLIST": the fields by handle after the "AcDbIdSet" marker.
class TdxfFieldList : public TdxfObject {
public:
  void ReadGroup(TdxfReader& AReader) override;
  void Apply(TdxfReader& AReader) override;

private:
  uint64_t FOwnerDictionary = 0;
  bool FAcDbIdSet = false;
};

// "DIMASSOC": the dimension and the object it is associated with, kept for the post-read step that links them.
class TdxfDimAssoc : public TdxfObject {
public:
  void Apply(TdxfReader& AReader) override;
};
