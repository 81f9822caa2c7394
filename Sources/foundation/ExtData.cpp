/*
 * Stores typed values as small heap blocks hung on item records, which one lazily created list
 * holds by raw pointer. The Add methods build a block first and pass it to AddItem, which creates
 * the list when needed and takes ownership. Lookups turn an index into a position through
 * Position, check the kind through ItemOfKind and copy the value out of or into the block. FFlags
 * lives outside the list, so the code lookup and sorting settings survive when the list is dropped
 * with its last item.
 */
#include "foundation/ExtData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/kvSysUtils.h"

namespace {

// The size of the value block of the kinds whose value has a fixed size; 0 for the others.
size_t BlockSize(TkvExtDataType Kind)
{
  // These sizes must match the types used with GetValue and SetValue, which copy sizeof(T) bytes
  // and do not look at the block's real length.
  switch (Kind) {
    case edtByte: return 1;
    case edtInt16: return 2;
    case edtInt: return 4;
    case edtInt64: return 8;
    case edtSingle: return 4;
    case edtDouble: return 8;
    case edtF2DPoint: return sizeof(TF2DPoint);
    case edtF3DPoint: return sizeof(TFPoint);
    case edtObject: return sizeof(TObject*);
    default: return 0;
  }
}

// The block comes zeroed, which ChangeType and a binary item without source data rely on. It is
// allocated with calloc, so it must be released with free, not delete.
void* NewBlock(size_t n)
{
  if (n == 0) return nullptr;
  void* p = std::calloc(1, n);
  if (!p) throw std::bad_alloc();
  return p;
}

// A signed 32-bit byte count, then the UTF-16 units; no block for the empty text.
void* StringBlock(std::u16string_view s)
{
  if (s.empty()) return nullptr;
  // The cap keeps the byte count within a signed 32-bit number: at most 1073741823 units, which is
  // 2147483646 bytes. A longer text is cut there.
  const size_t units = std::min<size_t>(s.size(), std::numeric_limits<int32_t>::max() / 2);
  const int32_t bytes = static_cast<int32_t>(units * 2);
  // For the text "AB" the count is 4 and the block takes 8 bytes: four for the count and four for
  // two units. There is no terminating zero, so the count alone marks the end.
  auto* p = static_cast<std::byte*>(NewBlock(sizeof bytes + static_cast<size_t>(bytes)));
  std::memcpy(p, &bytes, sizeof bytes);
  std::memcpy(p + sizeof bytes, s.data(), static_cast<size_t>(bytes));
  return p;
}

// Reverses StringBlock: a nil block or a count of zero or less reads as the empty text. An odd
// count drops its last byte, so 5 bytes give 2 units.
UnicodeString ReadString(const void* block)
{
  if (!block) return {};
  int32_t bytes;
  std::memcpy(&bytes, block, sizeof bytes);
  if (bytes <= 0) return {};
  UnicodeString s(static_cast<size_t>(bytes / 2), u'\0');
  std::memcpy(s.data(), static_cast<const std::byte*>(block) + sizeof bytes, s.size() * 2);
  return s;
}

// A count byte, then that many bytes (zeros when data is nil).
void* BinaryBlock(uint8_t count, const void* data)
{
  // Even an empty value gets a block, a single byte holding 0, so a binary item added with no
  // bytes still has a non-nil EData.
  auto* p = static_cast<uint8_t*>(NewBlock(1 + size_t(count)));
  p[0] = count;
  if (data && count) std::memcpy(p + 1, data, count);
  return p;
}

// Keeps the low 16 bits, so a value outside the range wraps instead of being refused: 70000
// becomes 4464.
int16_t Cut16(int v) { return static_cast<int16_t>(v); }

// Holds a value block until an item has taken it over, so that an exception on the way does not
// leak it. Setting block to nil hands the block on, since free ignores nil.
struct BlockGuard {
  void* block;
  ~BlockGuard() { std::free(block); }
};

}  // namespace

TkvCADExtendedData::TkvCADExtendedData() = default;

// The list holds untyped pointers and frees no items itself, so they have to be freed here before
// it goes.
TkvCADExtendedData::~TkvCADExtendedData() { Clear(); }

int TkvCADExtendedData::CompareCodes(void*, const void* A, const void* B)
{
  // Subtracting as int cannot overflow: the widest difference between two 16-bit codes is 65535.
  // Only the code is compared, so items with equal codes count as equal whatever their kind or
  // value.
  return int(static_cast<const TkvExtData*>(A)->ECode) - int(static_cast<const TkvExtData*>(B)->ECode);
}

// Bit 1 of FFlags is this setting and bit 2 is Sorted; each setter leaves the other's bit alone.
void TkvCADExtendedData::SetUseCode(bool Value) { FFlags = uint8_t(Value ? (FFlags | 1) : (FFlags & ~1)); }

void TkvCADExtendedData::SetSorted(bool Value)
{
  FFlags = uint8_t(Value ? (FFlags | 2) : (FFlags & ~2));
  // Without a list the flag is only remembered, and AddItem applies it when it creates one.
  if (FData) FData->SetSorted(Value);
}

// Frees the record and its value block. For an edtObject item the block holds just the pointer, so
// the object itself is left untouched. The item must already be out of the list, or the list must
// be about to go.
void TkvCADExtendedData::FreeItem(TkvExtData* AItem)
{
  if (!AItem) return;
  std::free(AItem->EData);
  delete AItem;
}

void TkvCADExtendedData::Clear()
{
  if (!FData) return;
  for (int i = 0; i < FData->Count(); ++i) FreeItem(static_cast<TkvExtData*>(FData->List()[i]));
  FData.reset();
}

int TkvCADExtendedData::Position(int AIndex) const
{
  if (!FData) return -1;
  if (GetUseCode()) {
    // A value that does not fit a code is turned away before the cast. Otherwise 65541 would wrap
    // to 5 and find the item with code 5.
    if (AIndex < std::numeric_limits<int16_t>::min() || AIndex > std::numeric_limits<int16_t>::max()) return -1;
    return IndexOfCode(static_cast<int16_t>(AIndex));
  }
  return AIndex >= 0 && AIndex < FData->Count() ? AIndex : -1;
}

// Takes a position whatever UseCode says. Internal loops use this one, because Item would read
// their counter as a code.
TkvExtData* TkvCADExtendedData::ItemAt(int APosition) const
{
  if (!FData || APosition < 0 || APosition >= FData->Count()) return nullptr;
  return static_cast<TkvExtData*>(FData->List()[APosition]);
}

TkvExtData* TkvCADExtendedData::ItemOfKind(int AIndex, TkvExtDataType AKind) const
{
  TkvExtData* item = Item(AIndex);
  return item && item->EType == AKind ? item : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Adding.

int TkvCADExtendedData::AddItem(TkvExtDataType AKind, int16_t ACode, int AGroupCode, void* ABlock)
{
  // Takes ownership of ABlock at once: if creating the list or the item, or adding it, throws, the
  // block is freed here and the caller has nothing to clean up.
  BlockGuard guard{ABlock};
  if (!FData) {
    auto list = std::make_unique<TkvList>();
    // Several items may share one code, as the points of a list and the pieces of a long binary
    // value do.
    list->SetDuplicates(dupAccept);
    list->SetProcCompare({CompareCodes});
    if (Sorted()) list->SetSorted(true);
    FData = std::move(list);
  }
  auto item = std::make_unique<TkvExtData>(TkvExtData{AKind, ACode, Cut16(AGroupCode), ABlock});
  const int position = FData->Add(item.get());
  (void)item.release();  // the container owns the item and its block now
  guard.block = nullptr;
  return position;
}

// T must be the type whose size BlockSize gives for AKind, because sizeof(T) bytes are copied into
// a block of that size. A kind without a fixed size would give no block at all.
template <class T>
int TkvCADExtendedData::AddValue(TkvExtDataType AKind, int16_t ACode, const T& AData, int AGroupCode)
{
  static_assert(sizeof(T) <= 24);
  void* block = NewBlock(BlockSize(AKind));
  std::memcpy(block, &AData, sizeof(T));
  return AddItem(AKind, ACode, AGroupCode, block);
}

int TkvCADExtendedData::AddByte(int16_t ACode, uint8_t AData, int AGroupCode)
{
  return AddValue(edtByte, ACode, AData, AGroupCode);
}
int TkvCADExtendedData::AddInt16(int16_t ACode, int16_t AData, int AGroupCode)
{
  return AddValue(edtInt16, ACode, AData, AGroupCode);
}
int TkvCADExtendedData::AddInt(int16_t ACode, int32_t AData, int AGroupCode)
{
  return AddValue(edtInt, ACode, AData, AGroupCode);
}
int TkvCADExtendedData::AddInt64(int16_t ACode, int64_t AData, int AGroupCode)
{
  return AddValue(edtInt64, ACode, AData, AGroupCode);
}
int TkvCADExtendedData::AddSingle(int16_t ACode, float AData, int AGroupCode)
{
  return AddValue(edtSingle, ACode, AData, AGroupCode);
}
int TkvCADExtendedData::AddDouble(int16_t ACode, double AData, int AGroupCode)
{
  return AddValue(edtDouble, ACode, AData, AGroupCode);
}
int TkvCADExtendedData::AddPoint2D(int16_t ACode, const TF2DPoint& AData, int AGroupCode)
{
  return AddValue(edtF2DPoint, ACode, AData, AGroupCode);
}
int TkvCADExtendedData::AddPoint(int16_t ACode, const TFPoint& AData, int AGroupCode)
{
  return AddValue(edtF3DPoint, ACode, AData, AGroupCode);
}
int TkvCADExtendedData::AddObject(int16_t ACode, TObject* AData, int AGroupCode)
{
  return AddValue(edtObject, ACode, AData, AGroupCode);
}

int TkvCADExtendedData::AddString(int16_t ACode, std::u16string_view AData, int AGroupCode)
{
  return AddItem(edtString, ACode, AGroupCode, StringBlock(AData));
}

int TkvCADExtendedData::AddBinary(int16_t ACode, uint8_t ACount, const void* AData, int AGroupCode)
{
  return AddItem(edtBinary, ACode, AGroupCode, BinaryBlock(ACount, AData));
}

// The caller passes the X code for all three axes, and that code ties Y and Z to the point begun
// by X. With AFlat, the values 1, 2 and 3 for axes 0, 1 and 2 first append the 2D point (1, 0),
// then make it (1, 2), then turn it into the 3D point (1, 2, 3).
int TkvCADExtendedData::AddPointAxis(int16_t AXCode, int AAxis, double AValue, int AGroupCode, bool AFlat)
{
  const int last = DataCount() - 1;
  // Axis 0 never looks at the last item, so a repeated X code starts a new point instead of
  // overwriting the previous one.
  TkvExtData* item = AAxis > 0 ? ItemAt(last) : nullptr;
  if (item && item->ECode == AXCode && item->EData && item->EType == edtF2DPoint) {
    TF2DPoint flat;
    std::memcpy(&flat, item->EData, sizeof flat);
    if (AAxis == 1) {
      flat.Y = AValue;
      std::memcpy(item->EData, &flat, sizeof flat);
      return last;
    }
    // The X and Y already copied into flat are what survive here: ChangeType frees the 2D block
    // and puts a zeroed 3D block in its place. It takes a position, so UseCode does not matter.
    ChangeType(last, edtF3DPoint);
    const TFPoint point{flat.X, flat.Y, AValue};
    std::memcpy(ItemAt(last)->EData, &point, sizeof point);
    return last;
  }
  if (item && item->ECode == AXCode && item->EData && item->EType == edtF3DPoint) {
    TFPoint point;
    std::memcpy(&point, item->EData, sizeof point);
    (AAxis == 1 ? point.Y : point.Z) = AValue;
    std::memcpy(item->EData, &point, sizeof point);
    return last;
  }
  // A Y without a matching point becomes (0, Y) when flat. A lone Z needs three coordinates, so it
  // falls through to a 3D point (0, 0, Z) even with AFlat.
  if (AFlat && AAxis < 2)
    return AddPoint2D(AXCode, AAxis == 0 ? TF2DPoint{AValue, 0} : TF2DPoint{0, AValue}, AGroupCode);
  TFPoint point{};
  (AAxis == 0 ? point.X : AAxis == 1 ? point.Y : point.Z) = AValue;
  return AddPoint(AXCode, point, AGroupCode);
}

int TkvCADExtendedData::AddBinaryBytes(int16_t ACode, std::string_view ABytes, int AGroupCode)
{
  // The count byte of a binary block holds no more than 255. So 600 bytes become three items of
  // 255, 255 and 90 bytes, taken from offsets 0, 255 and 510.
  constexpr size_t ItemBytes = 255;
  if (ABytes.empty()) return AddBinary(ACode, 0, nullptr, AGroupCode);
  int first = -1;
  for (size_t at = 0; at < ABytes.size(); at += ItemBytes) {
    const size_t n = std::min(ItemBytes, ABytes.size() - at);
    const int position = AddBinary(ACode, static_cast<uint8_t>(n), ABytes.data() + at, AGroupCode);
    if (first < 0) first = position;
  }
  return first;
}

template <class P, class AddPointFn>
int TkvCADExtendedData::AddPointItems(int16_t ACodeCount, const plat::TList* AList, AddPointFn AddOne)
{
  if (!AList) return -1;
  int n = 0;
  // The non-nil entries are counted first because the count item is added ahead of the points, and
  // its number has to match the points that follow. A list of p, nil, q gives the count 2 and two
  // points; a list of only nil entries adds nothing.
  for (int i = 0; i < AList->Count(); ++i)
    if (AList->Get(i)) ++n;
  if (n == 0) return -1;
  const int position = AddInt(ACodeCount, n, 1071);
  for (int i = 0; i < AList->Count(); ++i)
    if (const void* p = AList->Get(i)) AddOne(*static_cast<const P*>(p));
  return position;
}

int TkvCADExtendedData::AddListPoints(int16_t ACodeCount, int16_t ACodePoint, const plat::TList* AList)
{
  return AddPointItems<TFPoint>(ACodeCount, AList, [&](const TFPoint& p) { AddPoint(ACodePoint, p, 1010); });
}

int TkvCADExtendedData::AddListPoints2D(int16_t ACodeCount, int16_t ACodePoint, const plat::TList* AList)
{
  return AddPointItems<TF2DPoint>(ACodeCount, AList, [&](const TF2DPoint& p) { AddPoint2D(ACodePoint, p, 1010); });
}

// ---------------------------------------------------------------------------------------------------------------
// Reading and writing.

TkvExtData TkvCADExtendedData::GetData(int AIndex) const
{
  // The result is a copy of the record, but its EData still points at the container's own block.
  // The caller must not free it, and it goes stale once the item is deleted, changes kind or gets
  // a new text or binary value.
  const TkvExtData* item = Item(AIndex);
  return item ? *item : TkvExtData{};
}

TkvExtDataType TkvCADExtendedData::GetDataType(int AIndex) const
{
  const TkvExtData* item = Item(AIndex);
  return item ? item->EType : edtUndefined;
}

int TkvCADExtendedData::GetGroupCode(int AIndex) const
{
  const TkvExtData* item = Item(AIndex);
  return item ? item->EGroupCode : 0;
}

bool TkvCADExtendedData::SetGroupCode(int AIndex, int AValue)
{
  TkvExtData* item = Item(AIndex);
  if (!item) return false;
  // The order of a sorted list depends on ECode alone, so changing the group code never calls for
  // moving the item.
  item->EGroupCode = Cut16(AValue);
  return true;
}

bool TkvCADExtendedData::SetDataCode(int AIndex, int16_t AValue)
{
  // The position is kept because the item has to be taken out by it below. With UseCode set,
  // AIndex is the old code, and afterwards it no longer names this item.
  const int position = Position(AIndex);
  TkvExtData* item = ItemAt(position);
  if (!item) return false;
  item->ECode = AValue;
  if (Sorted()) {  // back to the place of its new code
    // Delete only takes the pointer out of the list and does not free the item, so the same record
    // can be added again.
    FData->Delete(position);
    FData->Add(item);
  }
  return true;
}

template <class T>
T TkvCADExtendedData::GetValue(int AIndex, TkvExtDataType AKind) const
{
  // No conversion between kinds takes place: asking an edtInt16 item for an edtInt value gives 0.
  // GetDataNumber is the way to read a number of whichever kind.
  const TkvExtData* item = ItemOfKind(AIndex, AKind);
  T v{};
  if (item && item->EData) std::memcpy(&v, item->EData, sizeof v);
  return v;
}

template <class T>
bool TkvCADExtendedData::SetValue(int AIndex, TkvExtDataType AKind, const T& AValue)
{
  TkvExtData* item = ItemOfKind(AIndex, AKind);
  // Writes only into an existing block, so the item must already have this kind; ChangeType
  // supplies a block of the right size.
  if (!item || !item->EData) return false;
  std::memcpy(item->EData, &AValue, sizeof AValue);
  return true;
}

uint8_t TkvCADExtendedData::GetDataByte(int AIndex) const { return GetValue<uint8_t>(AIndex, edtByte); }
int16_t TkvCADExtendedData::GetDataInt16(int AIndex) const { return GetValue<int16_t>(AIndex, edtInt16); }
int32_t TkvCADExtendedData::GetDataInt(int AIndex) const { return GetValue<int32_t>(AIndex, edtInt); }
int64_t TkvCADExtendedData::GetDataInt64(int AIndex) const { return GetValue<int64_t>(AIndex, edtInt64); }
float TkvCADExtendedData::GetDataSingle(int AIndex) const { return GetValue<float>(AIndex, edtSingle); }
double TkvCADExtendedData::GetDataDouble(int AIndex) const { return GetValue<double>(AIndex, edtDouble); }
TFPoint TkvCADExtendedData::GetDataPoint(int AIndex) const { return GetValue<TFPoint>(AIndex, edtF3DPoint); }
TF2DPoint TkvCADExtendedData::GetDataPoint2D(int AIndex) const { return GetValue<TF2DPoint>(AIndex, edtF2DPoint); }
TObject* TkvCADExtendedData::GetDataObject(int AIndex) const { return GetValue<TObject*>(AIndex, edtObject); }

std::optional<double> TkvCADExtendedData::GetDataNumber(int AIndex) const
{
  switch (GetDataType(AIndex)) {
    case edtByte: return GetDataByte(AIndex);
    case edtInt16: return GetDataInt16(AIndex);
    case edtInt: return GetDataInt(AIndex);
    // A double holds integers exactly only up to 2^53, so larger 64-bit values are rounded here.
    case edtInt64: return static_cast<double>(GetDataInt64(AIndex));
    case edtSingle: return GetDataSingle(AIndex);
    case edtDouble: return GetDataDouble(AIndex);
    default: return std::nullopt;
  }
}

UnicodeString TkvCADExtendedData::GetDataString(int AIndex) const
{
  const TkvExtData* item = ItemOfKind(AIndex, edtString);
  return item ? ReadString(item->EData) : UnicodeString();
}

const uint8_t* TkvCADExtendedData::GetDataBinary(int AIndex) const
{
  const TkvExtData* item = ItemOfKind(AIndex, edtBinary);
  return item ? static_cast<const uint8_t*>(item->EData) : nullptr;
}

bool TkvCADExtendedData::SetDataByte(int AIndex, uint8_t AValue) { return SetValue(AIndex, edtByte, AValue); }
bool TkvCADExtendedData::SetDataInt16(int AIndex, int16_t AValue) { return SetValue(AIndex, edtInt16, AValue); }
bool TkvCADExtendedData::SetDataInt(int AIndex, int32_t AValue) { return SetValue(AIndex, edtInt, AValue); }
bool TkvCADExtendedData::SetDataInt64(int AIndex, int64_t AValue) { return SetValue(AIndex, edtInt64, AValue); }
bool TkvCADExtendedData::SetDataSingle(int AIndex, float AValue) { return SetValue(AIndex, edtSingle, AValue); }
bool TkvCADExtendedData::SetDataDouble(int AIndex, double AValue) { return SetValue(AIndex, edtDouble, AValue); }
bool TkvCADExtendedData::SetDataPoint(int AIndex, const TFPoint& AValue)
{
  return SetValue(AIndex, edtF3DPoint, AValue);
}
bool TkvCADExtendedData::SetDataPoint2D(int AIndex, const TF2DPoint& AValue)
{
  return SetValue(AIndex, edtF2DPoint, AValue);
}
bool TkvCADExtendedData::SetDataObject(int AIndex, TObject* AValue) { return SetValue(AIndex, edtObject, AValue); }

bool TkvCADExtendedData::SetDataString(int AIndex, std::u16string_view AValue)
{
  TkvExtData* item = ItemOfKind(AIndex, edtString);
  if (!item) return false;
  // The new block is made before the old one is freed, so the item keeps its old text if the
  // allocation throws. An empty text leaves the item without a block, which ReadString takes as
  // empty.
  void* block = StringBlock(AValue);
  std::free(item->EData);
  item->EData = block;
  return true;
}

bool TkvCADExtendedData::SetDataBinary(int AIndex, const uint8_t* AValue)
{
  TkvExtData* item = ItemOfKind(AIndex, edtBinary);
  if (!item || !AValue) return false;
  // The copy comes before the free because AValue may be the pointer that GetDataBinary returned
  // for this very item.
  void* block = BinaryBlock(AValue[0], AValue + 1);
  std::free(item->EData);
  item->EData = block;
  return true;
}

int16_t TkvCADExtendedData::GetDataCode(int AIndex) const
{
  // The argument is a position even with UseCode set. A stored code of -1 cannot be told from a
  // missing item by the result.
  const TkvExtData* item = ItemAt(AIndex);
  return item ? item->ECode : int16_t(-1);
}

void TkvCADExtendedData::ChangeType(int AIndex, TkvExtDataType ANewType)
{
  TkvExtData* item = ItemAt(AIndex);
  if (!item || item->EType == ANewType) return;
  // Allocated before the old block is freed, so a failed allocation leaves the item's kind and
  // value as they were. The old value is not converted.
  void* block = NewBlock(BlockSize(ANewType));
  std::free(item->EData);
  item->EData = block;
  item->EType = ANewType;
}

// ---------------------------------------------------------------------------------------------------------------
// Searching and removing.

int TkvCADExtendedData::IndexOfCode(int16_t ACode) const
{
  if (!FData) return -1;
  // A temporary item serves as the search key. Filling in its code is enough, since CompareCodes
  // looks at nothing else.
  TkvExtData key;
  key.ECode = ACode;
  return FData->IndexOf(&key);
}

bool TkvCADExtendedData::HasCode(int16_t ACode, int* AIndex) const
{
  const int position = IndexOfCode(ACode);
  // AIndex is written in both cases and receives -1 when the code is absent. It is a position, not
  // a code.
  if (AIndex) *AIndex = position;
  return position >= 0;
}

void TkvCADExtendedData::Delete(int AIndex)
{
  const int position = Position(AIndex);
  TkvExtData* item = ItemAt(position);
  if (!item) return;
  // The item leaves the list before it is freed, so the list never holds a dangling pointer.
  FData->Delete(position);
  FreeItem(item);
  if (FData->Count() == 0) FData.reset();
}

TkvExtDataType TkvCADExtendedData::GetTypeByCode(int ACode)
{
  // Both ends of a range are included. The ranges do not overlap, so their order does not affect
  // the result: 40 gives edtDouble and 1071 edtInt. A code between two ranges, such as 85, gives
  // edtUndefined.
  struct Range {
    int first, last;
    TkvExtDataType kind;
  };
  static constexpr Range ranges[] = {
      {0, 4, edtString},       {5, 5, edtInt64},        {6, 9, edtString},       {10, 37, edtF3DPoint},
      {38, 59, edtDouble},     {60, 79, edtInt16},      {90, 99, edtInt},        {100, 104, edtString},
      {105, 105, edtInt64},    {106, 109, edtString},   {110, 149, edtDouble},   {170, 179, edtInt16},
      {210, 239, edtDouble},   {270, 289, edtInt16},    {290, 299, edtByte},     {300, 309, edtString},
      {310, 369, edtInt64},    {370, 389, edtInt16},    {390, 399, edtInt64},    {400, 409, edtInt16},
      {410, 419, edtString},   {999, 1009, edtString},  {1010, 1059, edtDouble}, {1060, 1070, edtInt16},
      {1071, 1071, edtInt},
  };
  for (const Range& r : ranges)
    if (ACode >= r.first && ACode <= r.last) return r.kind;
  return edtUndefined;
}

void TkvCADExtendedData::AssignData(const TkvCADExtendedData* Source)
{
  // Assigning a container to itself must stop here, because Clear would free the items about to be
  // copied. A nil Source empties the container and leaves its flags as they are.
  if (Source == this) return;
  Clear();
  if (!Source) return;
  // The flags come before the items, so that the list AddItem creates for the first copy is sorted
  // from the start when Source is.
  FFlags = Source->FFlags;
  for (int i = 0; i < Source->DataCount(); ++i) CopyItem(*Source->ItemAt(i));
}

void TkvCADExtendedData::CopyItem(const TkvExtData& AItem)
{
  switch (AItem.EType) {
    case edtByte:
    case edtInt16:
    case edtInt:
    case edtInt64:
    case edtSingle:
    case edtDouble:
    case edtF2DPoint:
    case edtF3DPoint:
    case edtObject: {
      void* block = NewBlock(BlockSize(AItem.EType));
      // An item of a fixed-size kind that has no block is copied with a zero value, since the new
      // block is already zeroed.
      if (AItem.EData) std::memcpy(block, AItem.EData, BlockSize(AItem.EType));
      AddItem(AItem.EType, AItem.ECode, AItem.EGroupCode, block);
      break;
    }
    case edtString:
      AddString(AItem.ECode, ReadString(AItem.EData), AItem.EGroupCode);
      break;
    case edtBinary: {
      const auto* b = static_cast<const uint8_t*>(AItem.EData);  // a binary item without block copies as empty
      AddBinary(AItem.ECode, b ? b[0] : 0, b ? b + 1 : nullptr, 1004);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Extended data of applications.

int TkvCADExtendedData::XDataBlockEnd(int AStart) const
{
  const int count = DataCount();
  // The search starts after AStart, so a 1001 item there does not end its own block. With the
  // codes 1001, 1000, 1070, 1001, 1040, start 0 gives 3 and start 3 gives 5. A start past the end
  // gives the number of items.
  int i = std::max(AStart + 1, 0);
  while (i < count && ItemAt(i)->ECode != 1001) ++i;
  return std::min(i, count);
}

UnicodeString TkvCADExtendedData::XDataBlockName(int AStart) const
{
  const TkvExtData* item = ItemAt(AStart);
  // A 1001 item that holds no text also gives an empty name.
  return item && item->ECode == 1001 && item->EType == edtString ? ReadString(item->EData) : UnicodeString();
}

bool TkvCADExtendedData::DeleteXDataApplication(std::u16string_view AName, std::u16string_view AFirstText)
{
  bool found = false;
  for (int i = 0; i < DataCount();) {
    const int end = XDataBlockEnd(i);
    // The first item must lie inside this block. An application with nothing after its name has
    // none, so it matches only when AFirstText is empty.
    const TkvExtData* first = i + 1 < end ? ItemAt(i + 1) : nullptr;
    const bool text = AFirstText.empty() ||
                      (first && first->EType == edtString && SameText(ReadString(first->EData), AFirstText));
    // The code is checked as well as the name, because items ahead of the first 1001 item have an
    // empty block name and would otherwise match an empty AName.
    if (ItemAt(i)->ECode == 1001 && SameText(XDataBlockName(i), AName) && text) {
      // Going backwards keeps the positions of the block's remaining items valid while the later
      // ones are taken out.
      for (int k = end - 1; k >= i; --k) {
        TkvExtData* item = ItemAt(k);
        FData->Delete(k);
        FreeItem(item);
      }
      if (FData->Count() == 0) FData.reset();
      found = true;
      // The following block has moved down to position i, so i stays where it is. If the list is
      // gone, DataCount is 0 and the loop ends.
      continue;
    }
    i = end;
  }
  return found;
}

void TkvCADExtendedData::AppendItems(const TkvCADExtendedData& ASource, int AFrom, int ATo)
{
  if (&ASource == this) return;
  // The range is cut to the items ASource has, so a negative AFrom or an ATo past the end is
  // harmless. CopyItem gives each copy a block of its own, and the flags of this container stay
  // unchanged.
  for (int i = std::max(AFrom, 0); i < ATo && i < ASource.DataCount(); ++i) CopyItem(*ASource.ItemAt(i));
}
