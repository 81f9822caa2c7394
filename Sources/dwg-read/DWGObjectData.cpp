// TdwgObject: the parts of a record every reader shares: extended data, the common data of objects and table
// entries, the owner, reactors and X-dictionary, and the child handles.
#include <algorithm>

#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "dwg-read/DWGObject.h"
#include "foundation/kvFunctionText.h"

bool TdwgObject::NeedsExtendedData(uint64_t AAppHandle)
{
  // Zero is tested first so that a block without an application handle does not match while
  // FAnnotativeAppID is itself 0.
  return AAppHandle != 0 && AAppHandle == FReader->FAnnotativeAppID;
}

bool TdwgObject::ApplyExtendedData(TkvCADExtendedData* AData, uint64_t AAppHandle)
{
  // The handle is tested here as well as in NeedsExtendedData, so a descendant that asks for
  // further applications still gets false for them from this base.
  if (AAppHandle == 0 || AAppHandle != FReader->FAnnotativeAppID) return false;
  ReadAnnotativeFlags(AData);
  return true;
}

int TdwgObject::ReadAnnotativeFlags(TkvCADExtendedData* AData)
{
  FAnnotativeFlags = 0;
  const int count = AData->DataCount();
  // Item 0 is the application's handle, so the search starts at 1. Each 1070 value moves the
  // earlier ones up by 16 bits: 1 and then 2 give 0x00010002, and a third value pushes the first
  // one out.
  for (int i = 1; i < count; ++i) {
    if (AData->GetDataType(i) == edtInt16 && AData->GetDataCode(i) == 1070)
      FAnnotativeFlags = static_cast<int>((static_cast<uint32_t>(FAnnotativeFlags) << 16) |
                                          static_cast<uint16_t>(AData->GetDataInt16(i)));
  }
  return count;
}

TkvExtendedDataList& TdwgObject::ReadEEDs(TdwgBitStream& ACursor)
{
  for (;;) {
    const int32_t size = ACursor.ReadBS();
    if (size == 0) break;
    if (size < 0) RaiseDwgUnexpectedEnd();
    const uint64_t app = ACursor.ReadHandle(FHandle).Handle;
    // The size counts bytes and the cursor counts bits, so a size of 10 puts the end 80 bits on.
    // The block has to fit the data before any of it is read.
    ACursor.Require(uint64_t(size) * 8);
    const uint64_t end = ACursor.Position() + uint64_t(size) * 8;
    if (NeedsExtendedData(app)) {
      if (TkvCADExtendedData* data = ReadExtendedData(ACursor, end, app)) ApplyExtendedData(data, app);
    } else {
      // The block of any other application is kept for the model object (TakeExtendedData); one that does not read
      // is left out and counted (not for a probe, whose object is read for what it holds), and the record goes on.
      const size_t kept = FEEDataList.size();
      try {
        ReadExtendedData(ACursor, end, app);
      } catch (const Exception&) {
        // ReadExtendedData keeps a partly read block before it rethrows, so the list is cut back
        // to the length it had before.
        FEEDataList.resize(kept);
        if (!FProbe) FReader->NoteXDataDamaged();
      }
    }
    // Whatever the items consumed, the next size is read from the block's stated end; this is also
    // what steps over a damaged block.
    ACursor.SetPosition(end);
  }
  return FEEDataList;
}

TkvCADExtendedData* TdwgObject::ReadExtendedData(TdwgBitStream& ACursor, uint64_t AEnd, uint64_t AAppHandle)
{
  TObjectPtr<TkvCADExtendedData> data(new TkvCADExtendedData());
  // Item 0 always holds the application's handle: ReadAnnotativeFlags skips it and
  // TakeExtendedData looks the name up from it.
  data->AddInt64(1001, static_cast<int64_t>(AAppHandle), 1005);
  // The block is kept when it holds more than its application, also when an item fails to read.
  auto keep = [&]() -> TkvCADExtendedData* {
    if (data->DataCount() <= 1) return nullptr;
    // The list takes the block over, so the pointer answered is good only while the block stays in
    // FEEDataList.
    FEEDataList.push_back(std::move(data));
    return FEEDataList.back().get();
  };
  TdwgStringReader& strings = FReader->StringReader();
  // The string reader belongs to FReader and is shared, so both ways out of the loop below take
  // this record's cursor away from it again.
  strings.SetCursor(&ACursor);
  strings.SetCodePage(FReader->FConverter->GetCodePage());
  auto handle8 = [&] {
    uint64_t value = 0;
    // The most significant byte comes first: six zero bytes, then 0x01 and 0x2C, give 0x12C.
    for (int i = 0; i < 8; ++i) value = (value << 8) | ACursor.ReadRC();
    return static_cast<int64_t>(value);
  };
  try {
    while (ACursor.IsBefore(AEnd)) {
      const uint8_t code = ACursor.ReadRC();
      if (code == 0) {
        // Before R2007 a character the code page lacks is written as "\U+" and its four hexadecimal digits.
        const UnicodeString text = strings.ReadExtDataString();
        data->AddString(1000, FReader->FVersion < acR2007 ? DecodeUnicodeEscapes(text, kvDecodeU | kvDecodeM) : text,
                        1000);
      } else if (code == 2) {
        data->AddByte(1002, ACursor.ReadRC(), 1070);
      } else if (code == 3) {
        data->AddInt64(1003, handle8(), 1005);
      } else if (code == 4) {
        const uint8_t count = ACursor.ReadRC();
        // The count is a single byte, at most 255, so the buffer holds a chunk of any stored
        // length.
        uint8_t bytes[255];
        ACursor.ReadRawBytes(bytes, count);
        data->AddBinary(1004, count, count ? bytes : nullptr, 1004);
      } else if (code == 5) {
        data->AddInt64(1005, handle8(), 1005);
      } else if (code >= 10 && code <= 13) {
        // The stored code plus 1000 is the DXF group code, here and in the ranges below: 11
        // becomes 1011 and 40 becomes 1040.
        data->AddPoint(static_cast<int16_t>(1000 + code), ACursor.Read3RD(), 1010);
      } else if (code >= 40 && code <= 42) {
        data->AddDouble(static_cast<int16_t>(1000 + code), ACursor.ReadRD(), 1040);
      } else if (code >= 60 && code <= 70) {
        data->AddInt16(static_cast<int16_t>(1000 + code), ACursor.ReadRS(), 1070);
      } else if (code == 71) {
        data->AddInt(1071, ACursor.ReadRL(), 1071);
      }
    }
  } catch (...) {
    strings.SetCursor(nullptr);
    keep();
    throw;
  }
  strings.SetCursor(nullptr);
  return keep();
}

void TdwgObject::TakeExtendedData()
{
  // Extended data the model object already has is left as it is.
  if (!FEntity || FEEDataList.empty() || FEntity->GetXData()) return;
  TObjectPtr<TkvCADExtendedData> xdata(new TkvCADExtendedData());
  for (const auto& block : FEEDataList) {
    if (!block || block->DataCount() == 0) continue;
    const UnicodeString name = FReader->AppIdName(*this, static_cast<uint64_t>(block->GetDataInt64(0)));
    if (name.empty()) {
      FReader->NoteXDataWithoutApplication();
      continue;
    }
    xdata->AddString(1001, name, 1001);
    for (int i = 1; i < block->DataCount(); ++i) {
      switch (block->GetDataCode(i)) {
        case 1002: xdata->AddString(1002, block->GetDataByte(i) == 0 ? u"{" : u"}", 1002); break;
        case 1003: {
          // A layer by its handle here, by its name in the model (and in DXF).
          const auto handle = static_cast<uint64_t>(block->GetDataInt64(i));
          // The lookup may load the layer on demand. A handle that leads to no layer is written as
          // hexadecimal digits, so the item is not lost.
          const auto* layer = EntityAs<TkvDXFLayer>(ObjectByHandle(handle));
          xdata->AddString(1003, layer ? layer->GetName() : IntToHex(handle, 1), 1003);
          break;
        }
        default: xdata->AppendItems(*block, i, i + 1); break;
      }
    }
  }
  FEntity->SetXData(std::move(xdata));
}

void TdwgObject::ReadObjectCommon(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  if (version <= acR14) ACursor.Skip(32);
  FReactorsCount = ACursor.ReadBL();
  // The bit is set when the dictionary is missing. Before R2004 the field is not touched here, and
  // ReadReactorsAndXDict knows the dictionary by its reference code instead.
  if (version >= acR2004) FXDicHandlePresent = ACursor.ReadBit() == 0;
  if (version >= acR2013) ACursor.Skip(1);
}

void TdwgObject::ReadTableEntryCommon(TdwgBitStream& ACursor, int& AFlags, UnicodeString& AName)
{
  ReadObjectCommon(ACursor);
  AName = FStringReader ? FStringReader->ReadString() : UnicodeString();
  if (FReader->FVersion < acR2007) {
    // The two bits land at 64 and 16, so both set give 80; the BS between them has to be consumed
    // to reach the second.
    AFlags = ACursor.ReadBit() << 6;
    (void)ACursor.ReadBS();  // the external-reference index
    AFlags |= ACursor.ReadBit() << 4;
  } else {
    AFlags = ACursor.ReadBS();
  }
}

void TdwgObject::ReadOwnerHandles(TdwgBitStream&)
{
  // The owner comes first in the handle stream, so it must be read before the reactors.
  FOwner = ReadHandle();
  ReadReactorsAndXDict();
}

void TdwgObject::ReadReactorsAndXDict()
{
  if (!FPHnds) RaiseDwgUnexpectedEnd();
  if (FReader->FVersion < acR2004) {
    // Reactors (code 4) until the X-dictionary (code 3); handles of other codes are dropped.
    const int64_t bound = int64_t(std::max(FReactorsCount, 0)) + 1;
    // A count of 2 allows three handles, the third for the X-dictionary; a negative count still
    // allows one. A dropped handle uses up a turn too. The bound is 64 bits wide so that adding
    // one cannot overflow.
    for (int64_t i = 0; i < bound; ++i) {
      const TkvDWGHandle h = ReadHandleWithCode();
      if (h.Code == 4) {
        FReactors.Add(static_cast<int64_t>(h.Handle));
      } else if (h.Code == 3) {
        FXDict = h.Handle;
        break;
      }
    }
    return;
  }
  // A handle takes at least 8 bits, so a count the stream cannot hold is refused before the list
  // grows.
  FPHnds->RequireCount(FReactorsCount, 8);
  for (int i = 0; i < FReactorsCount; ++i) FReactors.Add(static_cast<int64_t>(ReadHandle()));
  if (FXDicHandlePresent) FXDict = ReadHandle();
}

void TdwgObject::ReadChildHandles(TdwgBitStream&, int AFlags)
{
  if (FReader->FVersion >= acR2004) {
    if (FSubEnts <= 0) return;
    if (!FPHnds) RaiseDwgUnexpectedEnd();
    FPHnds->RequireCount(FSubEnts, 8);
    NewChildren();
    FChildren->SetCapacity(FSubEnts);
    for (int i = 0; i < FSubEnts; ++i) FChildren->Add(static_cast<int64_t>(ReadHandle()));
    // FSubEnts is above 0 here, so item 0 exists. FLastChildHandle is not set on this path.
    FFirstChildHandle = static_cast<uint64_t>(FChildren->GetItem(0));
    return;
  }
  if (AFlags & 0xC) return;
  FFirstChildHandle = ReadHandle();
  FLastChildHandle = ReadHandle();
}
