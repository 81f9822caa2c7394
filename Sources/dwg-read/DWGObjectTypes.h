// The two tables that type the objects of an R13-and-later DWG file: the class-name table (DXF class names of the
// classes section to the type numbers this reader gives them) and the object type table (type 0..98 to the reader
// class that decodes the record and the model class it fills).
//
// Types 0 to 82 are the fixed types of the file; 83 to 98 are numbers this reader gives to classes (83 the proxy
// entity every unknown entity class is read as). A type without a reader class is not loaded.
#pragma once

#include <memory>
#include <string_view>

#include "foundation/kvXMLParser.h"

class TdwgObject;

// Makes a new reader object of one reader class.
using TdwgReaderFactory = std::unique_ptr<TdwgObject> (*)();
// The class record of a model class.
using TdwgModelClassOf = TClass (*)();

template <class T>
std::unique_ptr<TdwgObject> NewDwgReader()
{
  return std::make_unique<T>();
}

struct TdwgObjectTypeRow {
  TdwgReaderFactory Reader = nullptr;  // nil: objects of the type are not loaded
  TdwgModelClassOf Model = nullptr;
};

// The last type number of the object type table.
constexpr int DwgLastObjectType = 98;
// The type every entity class missing from the class-name table is read as.
constexpr int DwgProxyEntityType = 83;
// The fixed types of a dictionary, a block record and a line type.
constexpr int DwgDictionaryType = 42;
constexpr int DwgBlockRecordType = 49;
constexpr int DwgLineTypeType = 57;
// Item class ids of the classes section.
constexpr int DwgEntityClassId = 498;
constexpr int DwgObjectClassId = 499;

// The row of a type; an empty row for a type outside 0..98.
// The reader's own type of ACDBDICTIONARYWDFLT, the plot style name dictionary (its class's number varies by file).
constexpr int DwgPlotStyleDictionaryType = 98;

const TdwgObjectTypeRow& DwgObjectTypeRow(int AType);

// The type of a DXF class name (any case) in the class-name table; 0 when absent.
int ClassTypeOfName(std::u16string_view AName);

// The DXF name of a fixed object type of the file (0 to 82: "LINE", "BLOCK_RECORD", "LAYER_CONTROL" ...), for
// messages; empty for other numbers.
std::u16string_view DwgFixedTypeName(int AType);
