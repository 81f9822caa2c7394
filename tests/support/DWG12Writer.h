// A writer of small DWG files of R12 and older for tests: byte records (RC, RS, RL, RD little-endian), entity records
// with their common data, the five tables and the blocks and entities sections behind a 356-byte header. R11 and R12
// files (AC1009) get what their releases hold: a CRC ending every record, table entry and the header, and a sentinel
// (32 zero bytes) closing every section and table. Tests build
// exactly the file that shows a case; nothing is checked here that the reader should refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qtest {

// Little-endian bytes.
class DWG12Bytes {
public:
  DWG12Bytes& RC(uint8_t AValue);
  DWG12Bytes& RS(uint16_t AValue);
  DWG12Bytes& SignedRS(int16_t AValue) { return RS(static_cast<uint16_t>(AValue)); }
  DWG12Bytes& RL(int32_t AValue);
  DWG12Bytes& RD(double AValue);
  DWG12Bytes& Point2(double AX, double AY) { return RD(AX).RD(AY); }
  DWG12Bytes& Point3(double AX, double AY, double AZ) { return RD(AX).RD(AY).RD(AZ); }
  // The bytes of AText, zero-padded (or cut) to ASize.
  DWG12Bytes& Fixed(std::string_view AText, size_t ASize);
  // RS length and the bytes.
  DWG12Bytes& Counted(std::string_view AText);
  DWG12Bytes& Raw(std::string_view ABytes);
  DWG12Bytes& Zeros(size_t ACount);
  DWG12Bytes& Append(const DWG12Bytes& AOther);
  const std::vector<uint8_t>& Bytes() const { return FData; }
  size_t Size() const { return FData.size(); }

private:
  std::vector<uint8_t> FData;
};

// One entity record. The common data is written as the flags ask for it: Extra when Flags has 0x40, the extended
// data when Extra has 0x02, Color for 0x01, LType for 0x02, Elevation for 0x04 (not for a 3DFACE, nor for a LINE or
// POINT of R10 and later), Thickness for 0x08, Handle for 0x20 and PaperIndex when Extra has 0x04. Data holds the
// type's own fields.
struct DWG12Entity {
  uint8_t Type = 0;
  uint8_t Flags = 0;
  uint16_t Layer = 0;
  uint16_t Options = 0;
  uint8_t Extra = 0;
  DWG12Bytes ExtendedData;  // the n bytes after the RS n
  uint8_t Color = 0;
  uint16_t LType = 0;
  double Elevation = 0;
  double Thickness = 0;
  std::vector<uint8_t> Handle;  // most significant byte first
  uint16_t PaperIndex = 0;
  DWG12Bytes Data;
  // The stored length; by default the length of the record.
  std::optional<uint16_t> Length;
  // Records that follow this one as its children (vertices, attributes, a sequence end).
  std::vector<DWG12Entity> Children;
};

// A block of the blocks section: the BLOCK record, its entities and the end-of-block record.
struct DWG12Block {
  DWG12Block();
  std::string Name;  // what BLOCK table records point at by name
  DWG12Entity Begin;  // type 12, a base point (0, 0)
  std::vector<DWG12Entity> Entities;
  bool EndBlock = true;
};

// A table entry: flags, the name and the fields after it (zero-padded to the table's entry size).
struct DWG12TableEntry {
  uint8_t Flags = 0;
  std::string Name;
  DWG12Bytes Data;
  // BLOCK table: the offset of the named block of the blocks section (when Data is empty).
  std::string Block;
};

class DWG12Writer {
public:
  // "AC1009" (R12, names of 34 bytes, RS line-type indexes), "AC1006" (R10) or an older identifier (R9 and R2.x).
  explicit DWG12Writer(std::string AVersionId = "AC1009");

  int NameLength() const;
  bool IsR12() const { return FVersionId == "AC1009"; }
  bool HasVPortTable() const;

  // Table entries, in table order.
  std::vector<DWG12TableEntry> BlockRecords, Layers, Styles, LTypes, VPorts;
  // Entry sizes to write in place of the largest entry (the stride of the table).
  std::optional<uint16_t> BlockRecordSize, LayerSize, StyleSize, LTypeSize, VPortSize;
  // The sections.
  std::vector<DWG12Entity> Entities;
  std::vector<DWG12Block> Blocks;
  // Store BlockEnd as 0 (the blocks section then ends the file).
  bool BlockEndZero = false;
  // The length of the header, where the entities section starts (0: up to the end of the VPORT table record; a
  // shorter header suits versions before R10, which have no such record).
  size_t HeaderSize = 0;
  // Bytes put into the header at their offsets, over what the writer puts there (the header grows to hold them).
  std::vector<std::pair<size_t, DWG12Bytes>> HeaderFields;

  // Entry helpers.
  void AddBlockRecord(std::string_view AName, uint8_t AFlags = 0, std::string_view ABlock = {});
  void AddBlockRecordAt(std::string_view AName, int32_t AOffset, uint8_t AFlags = 0);
  void AddLayer(std::string_view AName, int16_t AColor, uint16_t ALType = 0, uint8_t AFlags = 0);
  void AddStyle(std::string_view AName, std::string_view AFont = "txt");
  // ACount is the stored dash count (more values than 12 may be stored).
  void AddLType(std::string_view AName, const std::vector<double>& ADashes, int ACount = -1,
                std::string_view ADescription = {});
  void AddVPort(std::string_view AName, double AViewHeight = 10);

  // The file.
  std::string Build() const;
  // Where the sections went in the last Build.
  struct Layout {
    int32_t Entities = 0, EntEnd = 0, Blocks = 0, BlockEnd = 0;
  };
  const Layout& LastLayout() const { return FLayout; }

private:
  std::string FVersionId;
  mutable Layout FLayout;
};

// The CRC of R11 and R12 records, table entries and headers (seed 0xC0C1), stored least significant byte first.
uint16_t DWG12CRC(const uint8_t* AData, size_t ASize);
// The record of an entity (type code, flags, length, common data, data; R11 and R12: its CRC), its children after it.
DWG12Bytes DWG12EntityBytes(const DWG12Writer& AWriter, const DWG12Entity& AEntity);

// Entity builders. A LINE of two 3D points (Z 0), or of two 2D points when AFlat (flag 0x04 set; R9 files always
// store 2D points).
DWG12Entity DWG12Line(double AX1, double AY1, double AX2, double AY2, bool AFlat = false);
// An INSERT of block AIndex at (AX, AY); with attributes (flag 0x80) when AAttribs.
DWG12Entity DWG12Insert(uint16_t ABlockIndex, double AX, double AY, bool AAttribs = false);
// An ATTRIB at (AX, AY), height 1, value and tag.
DWG12Entity DWG12Attrib(double AX, double AY, std::string_view AValue, std::string_view ATag);
// The end of a sequence (type 17).
DWG12Entity DWG12EndSequence();

}  // namespace qtest
