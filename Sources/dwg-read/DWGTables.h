// The symbol tables of R13-and-later files: one control object per table (BLOCK, LAYER, STYLE, LTYPE, VPORT, APPID
// and DIMSTYLE controls), which lists the handles of its entries, and one object per entry. Each control installs
// its model table as the document's table of its kind and loads its entries while it is applied, so a table is
// complete, sorted and fixed up before the entities that refer to it are read. Entries whose owner does not resolve
// go into the document's table of their kind (application ids are dropped then).
//
// Sources: DWGTables.cpp (controls, the TABLES section, block records), DWGTableItems.cpp (layers, line types, text
// styles, view ports, application ids), DWGDimStyle.cpp (dimension styles).
//
// Bounds: entry counts are checked against the handle data before anything is reserved for them; the handle loop of
// the DIMSTYLE control before R2007, the insert-count bytes of a block record and the strings area of a line type
// stop at the end of the object's data.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DXFConvTypes.h"
#include "dwg-read/DWGEntity.h"

class TkvLinkObject;

// The base of the control objects: the control's model object is a table filed in the TABLES section; its children
// are the entry handles of reference code 2, always loaded from that list.
class TdwgCustomControl : public TdwgObject {
public:
  ~TdwgCustomControl() override;
  // The document's TABLES section.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
  // InstallTable, the control's common layout (ReadControl), then ReadControlHandles. A control whose table cannot
  // be installed is not read (its data counts as damaged).
  void ReadData(TdwgBitStream& ACursor) override;
  // The owner is the TABLES section; the owner handle is not followed.
  void ResolveOwner(TdwgReader& AReader) override;
  // FSubEnts handles with their codes; those of code 2 are the entries.
  void ReadChildHandles(TdwgBitStream& ACursor, int AFlags) override;
  void LoadChildren(TdwgReader& AReader) override { LoadChildList(AReader); }
  // A control that cannot be decoded: its table stays the document's, and its records are those the object map holds
  // of the table's record type (a load warning says so). False when its table cannot be installed.
  bool StandInForLeftOut(TdwgReader& AReader) override;

protected:
  // The section the control's table stands for (-1: none of the document's) and the table's name.
  virtual int TableSection() const = 0;
  virtual const char16_t* TableName() const = 0;
  // The handles that follow the entries; nothing here.
  virtual void ReadControlHandles(TdwgBitStream& ACursor) { (void)ACursor; }
  // Names the model table, attaches it to the document and, for a section of the document, puts it in place of the
  // document's table of that kind (which leaves TABLES and is freed). A damaged file may hold a second control of a
  // table whose first control is still being read (its entries load their owner): the first one's table stays, and
  // the answer is False. The control counts as being read from here until it goes.
  bool InstallTable(int ASection, const UnicodeString& AName);
  // Common object data, BL entry count, owner handles, entry handles.
  void ReadControl(TdwgBitStream& ACursor);
  // Appends a handle to the child list when it is not 0 and not in it yet.
  void AddChild(uint64_t AHandle);

private:
  bool FOpen = false;  // listed among the reader's controls being read
};

class TdwgBlockControl : public TdwgCustomControl {
public:
  // An entry whose handle is that of the reader's model-space (paper-space) block record takes that record as its
  // model object; the record made from the type table is freed with its block.
  void CreateObjectReader(int AType, std::unique_ptr<TdwgObject>& AObject, uint64_t AHandle) override;

  uint64_t FModel = 0;  // the model-space block record
  uint64_t FPaper = 0;  // the paper-space block record

protected:
  int TableSection() const override { return csBlockRecords; }
  const char16_t* TableName() const override { return u"BLOCK_RECORD"; }
  void ReadControlHandles(TdwgBitStream& ACursor) override;
};

// The document's layers sorted by handle with "0" first (made, with a new handle, when missing). Run once the tables
// are read: the layer table may be read from inside the read of one of its own entries (that a table entry's
// extended data named first, 1003), which is filed in the table only once read.
void OrderLayerTable(TkvDXFConverter& ADocument);

class TdwgLayerControl : public TdwgCustomControl {
protected:
  int TableSection() const override { return csLayers; }
  const char16_t* TableName() const override { return u"LAYER"; }
};

class TdwgStyleControl : public TdwgCustomControl {
public:
  // The base step; each style under its font file and face names in the reader's FStylesByFont; a style of a shape
  // file (which has no name) is named "SHAPE" and the first number that gives a name not in the table.
  void ApplyToModel(TdwgReader& AReader) override;

protected:
  int TableSection() const override { return csStyles; }
  const char16_t* TableName() const override { return u"STYLE"; }
};

class TdwgLTControl : public TdwgCustomControl {
public:
  // The base step; the line types sorted by handle, then BYBLOCK, BYLAYER, CONTINUOUS first in that order.
  void ApplyToModel(TdwgReader& AReader) override;

  uint64_t FByLayer = 0;
  uint64_t FByBlock = 0;

protected:
  int TableSection() const override { return csLTypes; }
  const char16_t* TableName() const override { return u"LTYPE"; }
  void ReadControlHandles(TdwgBitStream& ACursor) override;
};

class TdwgVPortControl : public TdwgCustomControl {
protected:
  int TableSection() const override { return csVPorts; }
  const char16_t* TableName() const override { return u"VPORT"; }
};

class TdwgAppIDControl : public TdwgCustomControl {
public:
  // The base step; the handles of the entries "ACAD", the library's own name and "AcadAnnotative" into the reader.
  void ApplyToModel(TdwgReader& AReader) override;

protected:
  int TableSection() const override { return -1; }
  const char16_t* TableName() const override { return u"APPID"; }
};

class TdwgDimStyleControl : public TdwgCustomControl {
public:
  // From R2007 the control layout; before R2007 a handle run of its own (see the source).
  void ReadData(TdwgBitStream& ACursor) override;

protected:
  int TableSection() const override { return csDimStyles; }
  const char16_t* TableName() const override { return u"DIMSTYLE"; }
};

// The reader object whose model object is the document's TABLES section: the host of the block control's read.
class TdwgTables : public TdwgCustomControl {
public:
  // The document's main section.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
  void ReadData(TdwgBitStream& ACursor) override { (void)ACursor; }

protected:
  int TableSection() const override { return -1; }
  const char16_t* TableName() const override { return u"TABLES"; }
};

// The base of the table entries: the common entry part (name and flags) and one more owner handle.
class TdwgTableItem : public TdwgObject {
public:
  // ReadTableEntryCommon into FFlags and FEntryName.
  void ReadData(TdwgBitStream& ACursor) override;
  // The base handles, then the external-reference block handle, passed over.
  void ReadOwnerHandles(TdwgBitStream& ACursor) override;
  // The resolved owner; without one the document's table of the entry's kind (FallbackSection).
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;

  UnicodeString FEntryName;
  int FFlags = 0;  // DXF group 70: 64 referenced, 16 dependent on an external reference, and the entry's own bits

protected:
  // The document table an entry without owner goes to; -1: none (the model object is dropped).
  virtual int FallbackSection() const { return -1; }
};

class TdwgBlockRecord : public TdwgTableItem {
public:
  TdwgBlockRecord();
  ~TdwgBlockRecord() override;

  void ReadData(TdwgBitStream& ACursor) override;
  // The base step (the block's entities), then the BLOCK entity read into FBlock and applied.
  void ApplyToModel(TdwgReader& AReader) override;
  // The block's entities now, or, deeper than DwgDeferChildrenDepth load levels, kept for the reader to load from
  // the top level (TdwgReader::DeferChildren).
  void LoadChildren(TdwgReader& AReader) override;
  // Only when the group does not hold the record yet.
  int AddToOwner(TkvDXFEntity* AGroup) override;
  // A record that cannot be decoded: the reader's own record of a space stays; another record's block is made from
  // the BLOCK entity the record owns (its name; its base point (0,0,0)), with a load warning. False (the record and
  // its block are left out) when no BLOCK entity names the record as its owner.
  bool StandInForLeftOut(TdwgReader& AReader) override;

  uint64_t FBlockEnd = 0;
  std::unique_ptr<TdwgBlock> FBlock;
  uint64_t FLayout = 0;
  int FInsertCount = 0;

protected:
  int FallbackSection() const override { return csBlockRecords; }

private:
  // The name and the model object: anonymous numbering, the paper-space record, the record's own block.
  void SettleName();
};

class TdwgLayer : public TdwgTableItem {
public:
  TdwgLayer();
  void ReadData(TdwgBitStream& ACursor) override;
  // The base step; then name, line weight, plotting, visibility, colour, flags and line type on the model layer.
  void ApplyToModel(TdwgReader& AReader) override;

  uint64_t FLType = 0;
  uint64_t FPlotStyle = 0;  // the placeholder of the plot style name dictionary it names (R2000 on)
  TkvColorCAD FColor;
  bool FIsPlotting = true;
  bool FVisible = true;

protected:
  int FallbackSection() const override { return csLayers; }
};

class TdwgLType : public TdwgTableItem {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The base step; each element's text style from its handle.
  void ApplyToModel(TdwgReader& AReader) override;

protected:
  int FallbackSection() const override { return csLTypes; }
};

class TdwgStyle : public TdwgTableItem {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The annotative application (the base rule) and "ACAD".
  bool NeedsExtendedData(uint64_t AAppHandle) override;
  // The annotative flags; for "ACAD" the TrueType face name and its bold and italic bits.
  bool ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle) override;

protected:
  int FallbackSection() const override { return csStyles; }
};

class TdwgVPort : public TdwgTableItem {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The base step; the first entry named "*ACTIVE" (any case) becomes the reader's active view port. An entry whose
  // display settings are not the authoring program's defaults is noted as left out.
  void ApplyToModel(TdwgReader& AReader) override;

protected:
  int FallbackSection() const override { return csVPorts; }

private:
  bool FOwnDisplay = false;  // display settings of R2007 and later other than the authoring program's defaults
};

class TdwgAppID : public TdwgTableItem {
public:
  void ReadData(TdwgBitStream& ACursor) override;
};

class TdwgDimStyle : public TdwgTableItem {
public:
  TdwgDimStyle();
  ~TdwgDimStyle() override;

  void ReadData(TdwgBitStream& ACursor) override;
  // The base step; the text style and the arrow blocks (see the source).
  void ApplyToModel(TdwgReader& AReader) override;

  TObjectPtr<TkvLinkObject> FBlockArrow;   // DIMBLK
  TObjectPtr<TkvLinkObject> FBlockArrowL;  // DIMLDRBLK, R2000 on
  TObjectPtr<TkvLinkObject> FBlockArrow1;  // DIMBLK1
  TObjectPtr<TkvLinkObject> FBlockArrow2;  // DIMBLK2
  uint64_t FTextStyle = 0;
  uint64_t FLineTypes[3] = {};  // DIMLTYPE, DIMLTEX1, DIMLTEX2, R2007 on

protected:
  int FallbackSection() const override { return csDimStyles; }
};
