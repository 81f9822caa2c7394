// Entities whose data the reader passes over, and ACAD_TABLE, drawn as an insert of its block.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "dwg-read/DWGEntityKinds2.h"
#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "dwg-read/DWGTables.h"
#include "dwg-read/kvDataSegFile.h"
#include "entities/DXFConvACIS.h"

// Jumps to the end of the object's data, FObjectBeginning plus the bit size, whatever has been
// read so far. The other readers here call it last, so fields they leave unread don't shift what
// is read next. A negative size is taken as 0 before the cast, which would otherwise turn it into
// a huge offset.
void TdwgUndefinedEntity::ReadEntityData(TdwgBitStream& ACursor)
{
  ACursor.SetPosition(FObjectBeginning + static_cast<uint64_t>(std::max(GetBitSize(), 0)));
}

void TdwgAcadTable::ReadEntityData(TdwgBitStream& ACursor)
{
  DwgModelAs<TkvDXFInsert>(FEntity).SetPoint(ACursor.Read3BD());
  TdwgUndefinedEntity::ReadEntityData(ACursor);
}

void TdwgAcadTable::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (!FCorrectData) return;
  // Handles are read in sequence, so the block record must come before the style. Without
  // FCorrectData neither is read.
  FBlockRecord = ReadHandle();
  FTableStyle = ReadHandle();
}

void TdwgAcadTable::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  // The insert of the table's block is all that is kept of it: its cells and style are not read.
  AReader.FLeftOut.NoteKeptAsDrawn(u"ACAD_TABLE");
  DwgModelAs<TkvDXFInsert>(FEntity).SetBlockRecord(
      AReader.ObjectOfClass(TkvDXFBlockRecord::StaticClass(), FBlockRecord));
}

// ---------------------------------------------------------------------------------------------------------------
// REGION, 3DSOLID, BODY.

namespace {

constexpr uint8_t DwgACISBinaryEnd[] = {'E', 'n', 'd', 0x0E, 0x02, 'o', 'f', 0x0E, 0x04,
                                        'A', 'C', 'I', 'S', 0x0D, 0x04, 'd', 'a', 't', 'a'};
constexpr std::string_view DwgACISTextEnd = "End-of-ACIS-data";
constexpr size_t DwgACISChunk = 1024;

// Where an end marker starts in ABytes at or after AFrom (the binary one first); npos when none.
size_t FindACISEnd(const std::vector<uint8_t>& ABytes, size_t AFrom)
{
  // A start past the end is clamped, so the search gets an empty range and finds nothing.
  const auto from = ABytes.begin() + static_cast<std::ptrdiff_t>(std::min(AFrom, ABytes.size()));
  auto at = std::search(from, ABytes.end(), std::begin(DwgACISBinaryEnd), std::end(DwgACISBinaryEnd));
  // The text marker is tried only when no binary one follows AFrom, so a binary marker wins even
  // over an earlier text one.
  if (at == ABytes.end()) at = std::search(from, ABytes.end(), DwgACISTextEnd.begin(), DwgACISTextEnd.end());
  return at == ABytes.end() ? std::string::npos : static_cast<size_t>(at - ABytes.begin());
}

}  // namespace

void TdwgACISEntity::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& model = DwgModelAs<TkvDXFACISEntity>(FEntity);
  // Emptied first, so an entity whose data is not found ends up with none.
  model.SetProprietaryData({});
  const bool encoded = ACursor.Read2Bits() != 0;
  model.SetEncoded(encoded);
  if (FReader->FVersion >= acR2013 && FReader->FSegmentedFile) {
    const TkvSegmentedFile& storage = *FReader->FSegmentedFile;
    // The solid's data lies outside the object here and is found by its handle. When there is no
    // entry, the object's own stream is not tried instead.
    const int index = storage.IndexOf(FHandle);
    if (index >= 0) {
      const TkvDataSegmentEntry entry = storage.GetDataEntry(index);
      if (entry.EntryType == etACISBin && entry.Data) LoadACIS(entry.Data, entry.DataSize);
    }
  } else if (ACursor.ReadRC() == 0x40) {
    (void)ACursor.ReadBD();
    if (encoded) ReadEncodedBlocks(ACursor);
    else ReadBinaryChunks(ACursor);
  }
  TdwgUndefinedEntity::ReadEntityData(ACursor);
}

// The bytes stay the caller's: ReadBinaryChunks passes a local buffer that is gone once it
// returns.
bool TdwgACISEntity::LoadACIS(const uint8_t* AData, size_t ASize)
{
  auto& model = DwgModelAs<TkvDXFACISEntity>(FEntity);
  model.SetDelimiter(u' ');
  model.LoadFromMemory(AData, static_cast<int64_t>(ASize), false);
  model.SetIncorrectAttribsChecked(true);
  return !model.ProprietaryData().empty();
}

void TdwgACISEntity::ReadEncodedBlocks(TdwgBitStream& ACursor)
{
  // The blocks are joined before the text is split, since a line may run from one block into the
  // next. A size of zero or less ends them.
  UnicodeString text;
  for (;;) {
    const int32_t size = ACursor.ReadBL();
    if (size <= 0) break;
    ACursor.RequireCount(size, 8);
    for (int32_t i = 0; i < size; ++i) {
      const auto c = static_cast<char16_t>(ACursor.ReadRC());
      if (c == u'\t') text += u' ';
      else if (c == u'^') text += u"^ ";
      else text += c;
    }
  }
  std::vector<UnicodeString> lines;
  size_t start = 0;
  while (start < text.size()) {
    // A last line without a line feed runs to the end of the text. "ab\r\n\r\ncd" gives "ab", an
    // empty line and "cd"; a closing line feed adds no further line.
    size_t end = text.find(u'\n', start);
    if (end == UnicodeString::npos) end = text.size();
    UnicodeString line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  DwgModelAs<TkvDXFACISEntity>(FEntity).SetProprietaryData(std::move(lines));
}

void TdwgACISEntity::ReadBinaryChunks(TdwgBitStream& ACursor)
{
  // The data ends at the object's data end where the record gives it (R13 to R2004), else at the cursor's limit.
  uint64_t limit = ACursor.Limit();
  if (GetBitSize() > 0) limit = std::min<uint64_t>(limit, FObjectBeginning + static_cast<uint64_t>(GetBitSize()));
  std::vector<uint8_t> bytes;
  size_t marker = std::string::npos;
  while (marker == std::string::npos && ACursor.Position() + 8 <= limit) {
    const size_t chunk = std::min<uint64_t>(DwgACISChunk, (limit - ACursor.Position()) / 8);
    // The search steps back by the 19 bytes of the longer marker, to catch one split between two
    // chunks: with 1024 bytes held it starts at 1005.
    const size_t searchFrom = bytes.size() > sizeof(DwgACISBinaryEnd) ? bytes.size() - sizeof(DwgACISBinaryEnd) : 0;
    const size_t held = bytes.size();
    bytes.resize(held + chunk);
    ACursor.ReadRawBytes(bytes.data() + held, chunk);
    marker = FindACISEnd(bytes, searchFrom);
  }
  if (marker == std::string::npos) return;  // no end marker in the object: no ACIS data
  // The marker and what was read after it are cut off before loading.
  bytes.resize(marker);
  LoadACIS(bytes.data(), bytes.size());
}
