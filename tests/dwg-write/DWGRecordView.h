// Reading back the object records of an R2000 file the writer wrote, for the writer's tests: the object map (through
// the independent container checker), each record's frame (MS, OT, RL handle-stream position, own handle, extended
// data, reactors) and its handle references, decoded with the DWG reader's bit stream (which shares no code with the
// writer). Texts are TV: a BS length and that many bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "dwg-read/DWGBits.h"
#include "support/DWGR2000Checker.h"

namespace qtest {

// One extended-data block of a record: its application handle and its bytes.
struct TDWGRecordEED {
  uint64_t App = 0;
  std::vector<uint8_t> Bytes;
};

// One record of the file.
struct TDWGRecordView {
  uint64_t Handle = 0;
  int Type = 0;
  uint32_t Size = 0;           // the MS value
  uint64_t DataStart = 0;      // the bit after the MS
  uint64_t HandleStream = 0;   // absolute bit of the first handle reference
  uint64_t AfterFrame = 0;     // absolute bit after the reactor count (objects) or the entity mode (entities)
  std::vector<TDWGRecordEED> EED;
  std::vector<TkvDWGHandle> Handles;  // every reference of the handle stream, codes kept, absolute values
};

inline std::string DWGViewText(TdwgBitStream& ABits)
{
  const int32_t length = ABits.ReadBS();
  std::string text;
  for (int32_t i = 0; i < length; ++i) text += static_cast<char>(ABits.ReadRC());
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

// Every record of the map, by handle (the records' CRCs are the container checker's). The frame is read up to the
// reactor count; for entities (BLOCK, ENDBLK and the fixed entity codes) the graphic flag and the mode come before it.
class TDWGRecords {
public:
  // AEntityClasses: the class numbers whose records are entities (IMAGE, WIPEOUT, MPOLYGON), framed as entities.
  explicit TDWGRecords(const std::vector<uint8_t>& AFile, std::vector<int> AEntityClasses = {})
      : FEntityClasses(std::move(AEntityClasses)), FFile(AFile)
  {
    Check = CheckDWG2000File(FFile);
    for (const TDWG2000MapPair& pair : Check.Map) Read(pair.Handle, pair.Location);
  }

  TDWG2000Check Check;
  std::map<uint64_t, TDWGRecordView> Records;
  std::vector<uint64_t> Order;  // handles in map order

  // A stream over the whole file standing at ABit.
  TdwgBitStream At(uint64_t ABit) const
  {
    return TdwgBitStream(FFile.data(), FFile.size() * 8, ABit, acR2000);
  }
  const TDWGRecordView* Find(uint64_t AHandle) const
  {
    const auto it = Records.find(AHandle);
    return it == Records.end() ? nullptr : &it->second;
  }
  std::vector<const TDWGRecordView*> OfType(int AType) const
  {
    std::vector<const TDWGRecordView*> result;
    for (uint64_t handle : Order)
      if (Records.at(handle).Type == AType) result.push_back(&Records.at(handle));
    return result;
  }
  // A stream over a record's own data: after the frame, limited to its handle stream.
  TdwgBitStream Data(const TDWGRecordView& ARecord) const
  {
    TdwgBitStream bits = At(ARecord.AfterFrame);
    bits.SetLimit(ARecord.HandleStream);
    return bits;
  }

private:
  bool IsEntityType(int AType) const
  {
    if (std::find(FEntityClasses.begin(), FEntityClasses.end(), AType) != FEntityClasses.end()) return true;
    return AType == 4 || AType == 5 || (AType >= 1 && AType <= 47 && AType != 42) || AType == 74 || AType == 77 ||
           AType == 78;
  }

  void Read(uint64_t AHandle, int64_t ALocation)
  {
    TDWGRecordView view;
    TdwgBitStream bits = At(static_cast<uint64_t>(ALocation) * 8);
    view.Size = bits.ReadMS();
    view.DataStart = bits.Position();
    const uint64_t end = view.DataStart + uint64_t(view.Size) * 8;
    bits.SetLimit(end);
    view.Type = bits.ReadOT();
    view.HandleStream = view.DataStart + static_cast<uint32_t>(bits.ReadRL());
    TkvDWGHandle own = bits.ReadHandle(0);
    view.Handle = own.Handle;
    for (;;) {
      const int32_t size = bits.ReadBS();
      if (size <= 0) break;
      TDWGRecordEED eed;
      eed.App = bits.ReadHandle(view.Handle).Handle;
      eed.Bytes.resize(static_cast<size_t>(size));
      bits.ReadRawBytes(eed.Bytes.data(), eed.Bytes.size());
      view.EED.push_back(std::move(eed));
    }
    if (IsEntityType(view.Type)) {
      bits.ReadBit();
      bits.Read2Bits();
    }
    bits.ReadBL();
    view.AfterFrame = bits.Position();
    TdwgBitStream handles = At(view.HandleStream);
    handles.SetLimit(end);
    while (handles.BitsLeft() >= 8) {
      const uint64_t before = handles.Position();
      try {
        view.Handles.push_back(handles.ReadHandle(view.Handle));
      } catch (...) {
        break;
      }
      if (handles.Position() == before) break;
    }
    // Trailing zero bits of the last byte read as null handles; they are padding.
    while (!view.Handles.empty() && view.Handles.back().Handle == 0 && view.Handles.back().Code == 0)
      view.Handles.pop_back();
    EXPECT_EQ(own.Handle, AHandle) << "a record's own handle differs from its map entry";
    Order.push_back(AHandle);
    Records[AHandle] = std::move(view);
  }

  std::vector<int> FEntityClasses;
  const std::vector<uint8_t>& FFile;
};

// A TABLESTYLE record's data read in the layout of AutoCAD's own R2000 files: the description, flow direction, flags,
// the two margins and the two suppression bits, then per cell style (data, title, header) the text height and
// alignment, the text and fill colours, the background bit and six borders (weight, visibility, colour). Every colour
// there is BS 0, the BL colour value (its method in the high byte) and RC 0.
struct TDWGTableStyleView {
  std::string Description;
  std::vector<double> TextHeights;
  std::vector<uint32_t> Colors;  // per cell style its text, fill and six border colours: 24 in all
  bool ColorsInForm = true;      // every colour BS 0 ... RC 0
  bool EndsAtHandles = false;    // the data ends where the record's handle stream starts
};

inline TDWGTableStyleView ReadR2000TableStyle(const TDWGRecords& AFile, const TDWGRecordView& ARecord)
{
  TDWGTableStyleView view;
  TdwgBitStream bits = AFile.Data(ARecord);
  try {
    view.Description = DWGViewText(bits);
    bits.ReadBS();
    bits.ReadBS();
    bits.ReadBD();
    bits.ReadBD();
    bits.ReadBit();
    bits.ReadBit();
    const auto color = [&]() {
      const int32_t index = bits.ReadBS();
      view.Colors.push_back(static_cast<uint32_t>(bits.ReadBL()));
      const int names = bits.ReadRC();
      view.ColorsInForm = view.ColorsInForm && index == 0 && names == 0;
    };
    for (int cell = 0; cell < 3; ++cell) {
      view.TextHeights.push_back(bits.ReadBD());
      bits.ReadBS();
      color();
      color();
      bits.ReadBit();
      for (int border = 0; border < 6; ++border) {
        bits.ReadBS();
        bits.ReadBit();
        color();
      }
    }
    view.EndsAtHandles = bits.Position() == ARecord.HandleStream;
  } catch (...) {
    view.EndsAtHandles = false;
  }
  return view;
}

// Every reference of every record that names no record of the file and is not 0 (the handle stream's references
// and the applications of extended data), one text each: "<record> (type <code>) -> <reference>", handles in
// hexadecimal, in map order.
inline std::vector<std::string> ReferencesToMissingObjects(const TDWGRecords& AFile)
{
  std::vector<std::string> missing;
  const auto check = [&](const TDWGRecordView& ARecord, uint64_t AReference) {
    if (AReference == 0 || AFile.Find(AReference)) return;
    char text[64];
    std::snprintf(text, sizeof text, "%llX (type %d) -> %llX", static_cast<unsigned long long>(ARecord.Handle),
                  ARecord.Type, static_cast<unsigned long long>(AReference));
    missing.push_back(text);
  };
  for (uint64_t handle : AFile.Order) {
    const TDWGRecordView& record = AFile.Records.at(handle);
    for (const TDWGRecordEED& eed : record.EED) check(record, eed.App);
    for (const TkvDWGHandle& reference : record.Handles) check(record, reference.Handle);
  }
  return missing;
}

}  // namespace qtest
