/*
 * Builds a complete drawing file in memory and returns it as a string. The Add helpers only
 * collect entries in the writer's lists; Build turns them into bytes in the order header,
 * entities, tables, blocks. Section positions are known only once the sections are appended, so
 * the header starts as zeros and is patched at the end, its CRC last. The BLOCK table needs block
 * offsets before the blocks section is reached, so the blocks are serialized first and appended
 * last. Entities pass through DWG12EntityBytes, which asks the writer about the version and calls
 * itself for children.
 */
#include "support/DWG12Writer.h"

#include <algorithm>
#include <cstring>

#include "foundation/kvFunctionDWG.h"

namespace qtest {

namespace {

// This is only the starting size of the output; Build resizes it to the real header length. The
// last drawing setting ends at byte 322, so a HeaderSize below that would put it over the
// entities.
constexpr size_t DWG12HeaderBytes = 356;
constexpr size_t DWG12VPortRecordAt = 0x500;
constexpr size_t DWG12Trailer = 32;

// Overwrites bytes in place and never grows the string, so AOut must already reach AAt + ABytes.
// The value 1308 (0x51C) in 4 bytes becomes 1C 05 00 00.
void PutLE(std::string& AOut, size_t AAt, uint64_t AValue, int ABytes)
{
  for (int i = 0; i < ABytes; ++i) AOut[AAt + i] = static_cast<char>(AValue >> (8 * i) & 0xFF);
}

void PutRD(std::string& AOut, size_t AAt, double AValue)
{
  uint64_t bits;
  std::memcpy(&bits, &AValue, sizeof bits);
  PutLE(AOut, AAt, bits, 8);
}

// What a table's header record needs: the stride of its entries, their number and the file offset
// of the first. The defaults describe an absent table.
struct TableOut {
  uint16_t Size = 0;
  int16_t Count = 0;
  int32_t Start = 0;
};

}  // namespace

// --- DWG12Bytes ---------------------------------------------------------------------------------------------------

DWG12Bytes& DWG12Bytes::RC(uint8_t AValue)
{
  FData.push_back(AValue);
  return *this;
}

DWG12Bytes& DWG12Bytes::RS(uint16_t AValue) { return RC(AValue & 0xFF).RC(AValue >> 8); }

// The cast to unsigned keeps the bit pattern, so -1 is stored as FF FF FF FF.
DWG12Bytes& DWG12Bytes::RL(int32_t AValue)
{
  const auto v = static_cast<uint32_t>(AValue);
  return RS(v & 0xFFFF).RS(v >> 16);
}

DWG12Bytes& DWG12Bytes::RD(double AValue)
{
  uint64_t bits;
  std::memcpy(&bits, &AValue, sizeof bits);
  for (int i = 0; i < 8; ++i) RC(bits >> (8 * i) & 0xFF);
  return *this;
}

// A text of ASize bytes or more fills the field and leaves no terminating zero.
DWG12Bytes& DWG12Bytes::Fixed(std::string_view AText, size_t ASize)
{
  for (size_t i = 0; i < ASize; ++i) RC(i < AText.size() ? static_cast<uint8_t>(AText[i]) : 0);
  return *this;
}

// The count has 16 bits, so the text must not exceed 65535 bytes.
DWG12Bytes& DWG12Bytes::Counted(std::string_view AText)
{
  RS(static_cast<uint16_t>(AText.size()));
  return Raw(AText);
}

DWG12Bytes& DWG12Bytes::Raw(std::string_view ABytes)
{
  FData.insert(FData.end(), ABytes.begin(), ABytes.end());
  return *this;
}

DWG12Bytes& DWG12Bytes::Zeros(size_t ACount)
{
  FData.insert(FData.end(), ACount, 0);
  return *this;
}

// AOther must be a different object, since a vector cannot insert a range of itself.
DWG12Bytes& DWG12Bytes::Append(const DWG12Bytes& AOther)
{
  FData.insert(FData.end(), AOther.FData.begin(), AOther.FData.end());
  return *this;
}

uint16_t DWG12CRC(const uint8_t* AData, size_t ASize) { return CRC16Update(AData, 0xC0C1, ASize); }

// --- Entities -----------------------------------------------------------------------------------------------------

DWG12Bytes DWG12EntityBytes(const DWG12Writer& AWriter, const DWG12Entity& AEntity)
{
  // The body is built before the record because the record's length field comes ahead of it. The
  // order of the steps below is the order in the file: PaperIndex depends on Extra but is stored
  // much later, right before Data.
  DWG12Bytes body;
  body.RS(AEntity.Layer).RS(AEntity.Options);
  if (AEntity.Flags & 0x40) body.RC(AEntity.Extra);
  if ((AEntity.Flags & 0x40) && (AEntity.Extra & 0x02))
    body.RS(static_cast<uint16_t>(AEntity.ExtendedData.Size())).Append(AEntity.ExtendedData);
  if (AEntity.Flags & 0x01) body.RC(AEntity.Color);
  // Files other than AC1009 keep only the low byte of the index, so 256 would be stored as 0.
  if (AEntity.Flags & 0x02) {
    if (AWriter.IsR12())
      body.RS(AEntity.LType);
    else
      body.RC(static_cast<uint8_t>(AEntity.LType));
  }
  // An elevation is stored for flag 0x04, except by faces, and by lines and points of R10 and later, whose flag only
  // says their points are 2D.
  const bool elevation = (AEntity.Flags & 0x04) && AEntity.Type != 22 &&
                         !((AEntity.Type == 1 || AEntity.Type == 2) && AWriter.HasVPortTable());
  // A line with flag 0x04 gets nothing here in an AC1006 file, but eight bytes of Elevation under
  // an older identifier.
  if (elevation) body.RD(AEntity.Elevation);
  if (AEntity.Flags & 0x08) body.RD(AEntity.Thickness);
  if (AEntity.Flags & 0x20) {
    body.RC(static_cast<uint8_t>(AEntity.Handle.size()));
    for (const uint8_t b : AEntity.Handle) body.RC(b);
  }
  if ((AEntity.Flags & 0x40) && (AEntity.Extra & 0x04)) body.RS(AEntity.PaperIndex);
  body.Append(AEntity.Data);

  DWG12Bytes record;
  // R11 and R12 records end with the CRC of their bytes.
  const size_t crc = AWriter.IsR12() ? 2 : 0;
  // The 4 covers type, flags and the length field itself. A flat line in an AC1009 file has 4
  // bytes of layer and options and 32 of coordinates, so 4 + 36 + 2 = 42. Children are not
  // counted.
  const auto length = static_cast<uint16_t>(4 + body.Size() + crc);
  // A Length set by the test changes only the stored number, not the bytes written. The CRC is
  // taken afterwards, so it matches even then.
  record.RC(AEntity.Type).RC(AEntity.Flags).RS(AEntity.Length.value_or(length)).Append(body);
  if (crc) record.RS(DWG12CRC(record.Bytes().data(), record.Size()));
  // Children follow the parent's CRC as full records with their own length and CRC, to any depth.
  for (const DWG12Entity& child : AEntity.Children) record.Append(DWG12EntityBytes(AWriter, child));
  return record;
}

DWG12Entity DWG12Line(double AX1, double AY1, double AX2, double AY2, bool AFlat)
{
  DWG12Entity e;
  e.Type = 1;
  if (AFlat) {
    e.Flags = 0x04;
    e.Data.Point2(AX1, AY1).Point2(AX2, AY2);
  } else {
    e.Data.Point3(AX1, AY1, 0).Point3(AX2, AY2, 0);
  }
  return e;
}

// AAttribs only sets the flag. The caller supplies the attribute records and the closing
// DWG12EndSequence, for example through Children.
DWG12Entity DWG12Insert(uint16_t ABlockIndex, double AX, double AY, bool AAttribs)
{
  DWG12Entity e;
  e.Type = 14;
  e.Flags = AAttribs ? 0x80 : 0;
  e.Data.RS(ABlockIndex).Point2(AX, AY);
  return e;
}

DWG12Entity DWG12Attrib(double AX, double AY, std::string_view AValue, std::string_view ATag)
{
  DWG12Entity e;
  e.Type = 16;
  e.Data.Point2(AX, AY).RD(1.0).Counted(AValue).Counted(ATag).RC(0);
  return e;
}

DWG12Entity DWG12EndSequence()
{
  DWG12Entity e;
  e.Type = 17;
  return e;
}

// Build does not write the block's Name; it only matches it against the Block field of BLOCK table
// entries.
DWG12Block::DWG12Block()
{
  Begin.Type = 12;
  Begin.Data.Point2(0, 0);
}

// --- The file -----------------------------------------------------------------------------------------------------

DWG12Writer::DWG12Writer(std::string AVersionId) : FVersionId(std::move(AVersionId)) {}

int DWG12Writer::NameLength() const { return IsR12() ? 34 : 32; }

// DWG12EntityBytes also relies on this answer to decide whether lines and points store an
// elevation, so a change here alters entity records as well as the header.
bool DWG12Writer::HasVPortTable() const { return FVersionId == "AC1009" || FVersionId == "AC1006"; }

// Data stays empty on purpose: that is what makes Build look up the offset of the block, which is
// AName unless ABlock names another.
void DWG12Writer::AddBlockRecord(std::string_view AName, uint8_t AFlags, std::string_view ABlock)
{
  DWG12TableEntry e;
  e.Flags = AFlags;
  e.Name = AName;
  e.Block = ABlock.empty() ? std::string(AName) : std::string(ABlock);
  BlockRecords.push_back(std::move(e));
}

// With Data filled, Build writes AOffset as given and looks nothing up, so an offset that fits no
// block can be stored.
void DWG12Writer::AddBlockRecordAt(std::string_view AName, int32_t AOffset, uint8_t AFlags)
{
  DWG12TableEntry e;
  e.Flags = AFlags;
  e.Name = AName;
  e.Data.RL(AOffset);
  BlockRecords.push_back(std::move(e));
}

void DWG12Writer::AddLayer(std::string_view AName, int16_t AColor, uint16_t ALType, uint8_t AFlags)
{
  DWG12TableEntry e;
  e.Flags = AFlags;
  e.Name = AName;
  e.Data.SignedRS(AColor).RS(ALType);
  Layers.push_back(std::move(e));
}

void DWG12Writer::AddStyle(std::string_view AName, std::string_view AFont)
{
  DWG12TableEntry e;
  e.Name = AName;
  e.Data.RD(0).RD(1).RD(0).RC(0).RD(0.2).Fixed(AFont, 128);
  Styles.push_back(std::move(e));
}

// The pattern length is the sum of the absolute dash values, so 0.5 and -0.25 give 0.75. ACount
// replaces only the stored count; all values of ADashes are still written.
void DWG12Writer::AddLType(std::string_view AName, const std::vector<double>& ADashes, int ACount,
                           std::string_view ADescription)
{
  DWG12TableEntry e;
  e.Name = AName;
  e.Data.Fixed(ADescription, 48).RC('A').RC(static_cast<uint8_t>(ACount >= 0 ? ACount : static_cast<int>(ADashes.size())));
  double length = 0;
  for (const double d : ADashes) length += d < 0 ? -d : d;
  e.Data.RD(length);
  for (const double d : ADashes) e.Data.RD(d);
  LTypes.push_back(std::move(e));
}

void DWG12Writer::AddVPort(std::string_view AName, double AViewHeight)
{
  DWG12TableEntry e;
  e.Name = AName;
  DWG12Bytes data;
  // These fields end at byte 120 and AViewHeight sits at 88, counted from the end of the name. The
  // padding then puts the next byte at 146 and the end at 216. The subtractions are unsigned, so
  // the fields before them must not grow past those marks.
  data.Zeros(32).Point3(0, 0, 0).Point3(0, 0, 1).RD(0).RD(AViewHeight).Point2(5, 5).RD(1.5);
  data.Zeros(146 - data.Size()).RC(100);
  data.Zeros(216 - data.Size());
  e.Data = data;
  VPorts.push_back(std::move(e));
}

std::string DWG12Writer::Build() const
{
  // The blocks section first, so that the BLOCK table can give each block's offset.
  DWG12Bytes blocks;
  // Offsets count from the start of the blocks section, not of the file. Blocks with equal names
  // are both kept, and the lookup below takes the first.
  std::vector<std::pair<std::string, int32_t>> offsets;
  for (const DWG12Block& block : Blocks) {
    offsets.emplace_back(block.Name, static_cast<int32_t>(blocks.Size()));
    blocks.Append(DWG12EntityBytes(*this, block.Begin));
    for (const DWG12Entity& e : block.Entities) blocks.Append(DWG12EntityBytes(*this, e));
    if (block.EndBlock) {
      DWG12Entity end;
      end.Type = 13;
      blocks.Append(DWG12EntityBytes(*this, end));
    }
  }
  // R11 and R12 files close every section and table with a sentinel (here 32 zero bytes); older files run them on.
  const size_t trailer = IsR12() ? DWG12Trailer : 0;
  // Taken before the sentinel is added. With 200 bytes of blocks in an AC1009 file the header
  // stores 0x400000C8, while BlockEnd lies 232 bytes after Blocks.
  const size_t blocksSize = blocks.Size();
  blocks.Zeros(trailer);

  std::string out(DWG12HeaderBytes, '\0');
  std::memcpy(out.data(), FVersionId.data(), std::min<size_t>(FVersionId.size(), 12));
  // The default is 0x500 + 10 = 1290 bytes. AC1009 adds 18 for the CRC and sentinel, so its
  // entities start at 1308 unless a header field reaches further.
  size_t header = HeaderSize ? HeaderSize : DWG12VPortRecordAt + 10;
  for (const auto& [at, bytes] : HeaderFields) header = std::max(header, at + bytes.Size());
  // R11 and R12 headers end with their CRC and a 16-byte sentinel.
  const size_t headerCRC = header;
  if (IsR12()) header += 2 + 16;
  out.resize(header, '\0');

  FLayout.Entities = static_cast<int32_t>(out.size());
  for (const DWG12Entity& e : Entities) {
    const DWG12Bytes bytes = DWG12EntityBytes(*this, e);
    out.append(reinterpret_cast<const char*>(bytes.Bytes().data()), bytes.Size());
  }
  // EntEnd is taken before the sentinel, whereas BlockEnd below includes it.
  FLayout.EntEnd = static_cast<int32_t>(out.size());
  out.append(trailer, '\0');

  const int names = NameLength();
  const size_t crc = IsR12() ? 2 : 0;
  // Appends one table to the output and returns its header record. All entries are built before
  // any is written, because the stride depends on the longest.
  auto table = [&](const std::vector<DWG12TableEntry>& AEntries, const std::optional<uint16_t>& ASize) {
    TableOut t;
    size_t size = 33 + crc;
    std::vector<DWG12Bytes> entries;
    for (const DWG12TableEntry& entry : AEntries) {
      DWG12Bytes bytes;
      bytes.RC(entry.Flags).Fixed(entry.Name, names);
      if (entry.Data.Size() == 0 && !entry.Block.empty()) {
        // A name that matches no block leaves -1 as the stored offset.
        int32_t offset = -1;
        for (const auto& [name, at] : offsets)
          if (name == entry.Block && offset < 0) offset = at;
        bytes.RL(offset);
      } else {
        bytes.Append(entry.Data);
      }
      size = std::max(size, bytes.Size() + crc);
      entries.push_back(std::move(bytes));
    }
    t.Size = ASize.value_or(static_cast<uint16_t>(size));
    t.Count = static_cast<int16_t>(AEntries.size());
    t.Start = static_cast<int32_t>(out.size());
    for (DWG12Bytes& bytes : entries) {
      std::vector<uint8_t> b = bytes.Bytes();
      // Every entry is padded, or cut when ASize is smaller, to the stride before its CRC is
      // computed. An AC1009 layer has 1 + 34 + 4 + 2 = 41 bytes; with a stride of 37 the CRC takes
      // the place of the colour.
      b.resize(t.Size, 0);
      // R11 and R12 entries end with their CRC (an entry too short for it keeps none).
      if (crc && b.size() >= 2) {
        const uint16_t value = DWG12CRC(b.data(), b.size() - 2);
        b[b.size() - 2] = static_cast<uint8_t>(value & 0xFF);
        b[b.size() - 1] = static_cast<uint8_t>(value >> 8);
      }
      out.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    out.append(trailer, '\0');
    return t;
  };
  // The order of these calls is the order of the tables in the file.
  const TableOut blockRecords = table(BlockRecords, BlockRecordSize);
  const TableOut layers = table(Layers, LayerSize);
  const TableOut styles = table(Styles, StyleSize);
  const TableOut ltypes = table(LTypes, LTypeSize);
  const TableOut vports = table(VPorts, VPortSize);

  FLayout.Blocks = static_cast<int32_t>(out.size());
  out.append(reinterpret_cast<const char*>(blocks.Bytes().data()), blocks.Size());
  FLayout.BlockEnd = static_cast<int32_t>(out.size());

  PutLE(out, 20, static_cast<uint32_t>(FLayout.Entities), 4);
  PutLE(out, 24, static_cast<uint32_t>(FLayout.EntEnd), 4);
  PutLE(out, 28, static_cast<uint32_t>(FLayout.Blocks), 4);
  // The size of the blocks section again (without its sentinel), and that nothing follows it.
  PutLE(out, 32, 0x40000000u | static_cast<uint32_t>(blocksSize), 4);
  PutLE(out, 36, BlockEndZero ? 0u : static_cast<uint32_t>(FLayout.BlockEnd), 4);
  PutLE(out, 40, 0x80000000u, 4);
  // Bytes 4 and 5 of the 10-byte record are not written and stay zero unless a header field sets
  // them.
  auto record = [&out](size_t AAt, const TableOut& ATable) {
    PutLE(out, AAt, ATable.Size, 2);
    PutLE(out, AAt + 2, static_cast<uint16_t>(ATable.Count), 2);
    PutLE(out, AAt + 6, static_cast<uint32_t>(ATable.Start), 4);
  };
  record(44, blockRecords);
  record(54, layers);
  record(64, styles);
  record(74, ltypes);
  record(84, TableOut{});
  // Older versions get this record only when a test adds viewports, and then the header must reach
  // 0x500 + 10 bytes.
  if (HasVPortTable() || !VPorts.empty()) record(DWG12VPortRecordAt, vports);
  // Drawing settings: LTSCALE 1 and TEXTSIZE 0.2, the extents from (0, 0, 0) to (10, 10, 0).
  PutRD(out, 144, 10);
  PutRD(out, 152, 10);
  PutRD(out, 306, 1.0);
  PutRD(out, 314, 0.2);
  // Copied after all other fields so that they win, and before the CRC so that it covers them. The
  // header was sized above to hold each one.
  for (const auto& [at, bytes] : HeaderFields) std::memcpy(out.data() + at, bytes.Bytes().data(), bytes.Size());
  if (IsR12()) PutLE(out, headerCRC, DWG12CRC(reinterpret_cast<const uint8_t*>(out.data()), headerCRC), 2);
  return out;
}

}  // namespace qtest
