// The non-graphical objects that hang in the tree of dictionaries of an R13-and-later file: DICTIONARY (which also
// names the objects it holds, routes extension dictionaries to their owners and tells the reader where the standard
// dictionaries are), XRECORD (a record of tagged values kept as extended data), DICTIONARYVAR and DBCOLOR; and
// TdwgDataBase, the reader-owned object whose children are the whole object map: it loads every object that the
// tables, blocks and dictionaries did not load on their own.
//
// Bounds: entry counts and the data size of an xrecord are checked against what remains of the object before
// anything is reserved for them, and the tagged values of an xrecord end where its data size says.
#pragma once

#include <cstdint>
#include <vector>

#include "dwg-read/DWGObject.h"

class TdwgDictionary : public TdwgObject {
public:
  // A dictionary its owner dictionary lists as an entry goes into that dictionary; any other is its owner's extension
  // dictionary (of an entity, a table entry, a layout, a dictionary) and goes into OBJECTS.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
  void ReadData(TdwgBitStream& ACursor) override;
  // The base step (the entries load), then each entry found among the model's children takes its entry name
  // (not in the layouts dictionary: layouts are named by themselves); the dictionary is named.
  void ApplyToModel(TdwgReader& AReader) override;
  // The entry handles, then the standard dictionaries of the named objects dictionary into the reader, and the name.
  void ReadChildHandles(TdwgBitStream& ACursor, int AFlags) override;
  void LoadChildren(TdwgReader& AReader) override { LoadChildList(AReader); }
  // The entry being loaded gets its entry name as its model object's name.
  void CreateObjectReader(int AType, std::unique_ptr<TdwgObject>& AObject, uint64_t AHandle) override;
  // A group that is not a table (an entity owning its extension dictionary) stands for OBJECTS.
  int AddToOwner(TkvDXFEntity* AGroup) override;
  // The entry's name (a missing entry is named in its warning).
  UnicodeString ChildName(int AIndex) const override;

  std::vector<UnicodeString> FNames;  // entry i is named FNames[i] and has child handle i

private:
  // A standard dictionary's name, otherwise "DICTIONARY" for a model object without a name yet.
  void NameDictionary();
};

// ACDBDICTIONARYWDFLT, a dictionary with a default entry (a hard pointer after the entries): the plot style name
// dictionary, whose entries (placeholders, read by no reader) are the drawing's plot style names. The one the named
// objects dictionary names under ACAD_PLOTSTYLENAME gives the reader the names (FPlotStyleEntries).
class TdwgPlotStyleDictionary : public TdwgDictionary {
public:
  void ReadChildHandles(TdwgBitStream& ACursor, int AFlags) override;
};

// An object of plain data (a record, a variable, a colour) that stays with the drawing when its
// owner is not one the model can hold it in: an owner the file does not hold, one of a class the reader does not read
// (the 180 cell records of a table's data table), or one that takes no children. It is then kept in OBJECTS, as the
// DXF reader keeps every object of that section.
class TdwgLooseObject : public TdwgObject {
public:
  // The resolved owner, else OBJECTS.
  TkvDXFEntity* GetOwnerGroup(TdwgReader& AReader) override;
  // The owner, else (it refuses the object) OBJECTS.
  int AddToOwner(TkvDXFEntity* AGroup) override;
};

class TdwgXRecord : public TdwgLooseObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
};

class TdwgDbColor : public TdwgLooseObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
  // The colour takes the name of its entry ("BOOK$COLOUR"), also when an entity of its colour asked for it before
  // its dictionary was read.
  void ApplyToModel(TdwgReader& AReader) override;
};

class TdwgDictionaryVar : public TdwgLooseObject {
public:
  void ReadData(TdwgBitStream& ACursor) override;
};

// The whole object map as one object's children.
class TdwgDataBase : public TdwgObject {
public:
  uint64_t GetChildHandle(int AIndex) override;
  int GetChildCount() override;
  void ReadData(TdwgBitStream& ACursor) override { (void)ACursor; }
  // Every element not loaded yet, in map order, until the read stops: read, applied and filed; from R2000 (and for
  // R13 and R14 in the model or paper space block, or for objects that are not entities) in the group it names, while
  // an R13 or R14 entity of another block is freed and left to its block's chain.
  void LoadChildren(TdwgReader& AReader) override;
};
