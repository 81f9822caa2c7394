// TkvBaseList: storage, growth, search, sorting, the text form.
#include "foundation/kvLists.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/ListAlgorithms.h"
#include "platform/Memory.h"

TkvInterfacedObject::~TkvInterfacedObject() = default;

namespace {

constexpr int kMaxCount = std::numeric_limits<int32_t>::max();

// The capacity a list takes when its count grows past the capacity to N.
int GrownCapacity(int N)
{
  // The sum is made in 64 bits and then cut to kMaxCount, so a count near the int limit cannot
  // overflow. Examples: 8 gives 12, 9 gives 25, 64 gives 80 and 100 gives 125.
  const int64_t n = N;
  const int64_t cap = n > 64 ? n + n / 4 : (n < 9 ? n + 4 : n + 16);
  return static_cast<int>(std::min<int64_t>(cap, kMaxCount));
}

// A scratch area of one item.
class ItemBuffer {
public:
  // Items of up to 64 bytes use the local array and cost no allocation; a larger size goes to the
  // heap. Get tells the two apart by whether FHeap is empty.
  explicit ItemBuffer(int size)
  {
    if (static_cast<size_t>(size) > FLocal.size()) FHeap.resize(static_cast<size_t>(size));
  }
  void* Get() { return FHeap.empty() ? static_cast<void*>(FLocal.data()) : FHeap.data(); }

private:
  alignas(std::max_align_t) std::array<std::byte, 64> FLocal;
  std::vector<std::byte> FHeap;
};

bool IsPointerListType(TkvListType t) { return t == ltNil || t == ltList || t == ltPointer; }

// The leading number of a text ("." as decimal separator), 0 when it does not start with one.
double LeadingNumber(std::u16string_view s)
{
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  std::string ascii;
  // Collecting stops at the first blank, control or non-ASCII character, so "12 34" reads as 12.
  for (; i < s.size() && s[i] > 32 && s[i] < 127; ++i) ascii += static_cast<char>(s[i]);
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  // std::from_chars does not accept a leading plus sign, so it is skipped here.
  if (first != last && *first == '+') ++first;
  double v = 0;
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  // The end pointer is not checked, so trailing characters are tolerated ("1.5mm" gives 1.5); a
  // number out of double's range gives 0.
  return r.ec == std::errc() ? v : 0.0;
}

// Hexadecimal digits to a pointer-sized word; 0 when the text is not valid.
uintptr_t HexWord(std::u16string_view s)
{
  std::string ascii;
  for (char16_t c : s) {
    if (c > 127) return 0;
    ascii += static_cast<char>(c);
  }
  uintptr_t v = 0;
  const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, 16);
  // Unlike LeadingNumber, the whole text must be digits: "1F" gives 31, while "1Fz", an empty text
  // or a value too large for the word gives 0.
  return (r.ec == std::errc() && r.ptr == ascii.data() + ascii.size()) ? v : 0;
}

// Converting a finite double beyond float's range is undefined in C++, so such values become an
// infinity of the same sign first. NaN and infinities pass through the cast.
float ToSingle(double v)
{
  if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Coordinates the text does not reach are left as the caller set them: "1,2" read with n = 3
// writes two values, and the third keeps the caller's 0. Parts beyond n are ignored.
void ReadCoordinates(std::u16string_view s, double* coords, int n)
{
  for (int k = 0; k < n; ++k) {
    const size_t comma = s.find(u',');
    coords[k] = LeadingNumber(s.substr(0, comma));
    if (comma == std::u16string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
}

}  // namespace

// No block is allocated yet. FDefaultCompare keeps the original comparison so that SetProcCompare
// can return to it.
TkvBaseList::TkvBaseList(TkvListType AListType, int AItemSize, TkvObjProcCompare ADefaultCompare)
    : FSortSmallerFunc(ADefaultCompare), FDefaultCompare(ADefaultCompare), FListType(AListType), FItemSize(AItemSize)
{
}

TkvBaseList::~TkvBaseList() = default;

// The single place where the block is resized or released. Any pointer from RawData or RawItem may
// be stale afterwards. When allocation fails, the list keeps its old block, count and capacity.
void TkvBaseList::SetCapacity(int N)
{
  if (N < 0) throw EListError("List capacity out of bounds (" + std::to_string(N) + ")");
  if (N == FCapacity) return;
  if (N == 0) {
    FRawData.reset();
    FCapacity = FCount = FZeroFrom = 0;
    return;
  }
  const size_t newBytes = static_cast<size_t>(N) * static_cast<size_t>(FItemSize);
  void* p = std::realloc(FRawData.get(), newBytes);
  if (!p) throw std::bad_alloc();  // the former block stays
  (void)FRawData.release();
  // std::realloc has already disposed of the old block, so the owner had to let go of it before
  // this reset; otherwise it would be freed twice.
  FRawData.reset(static_cast<std::byte*>(p));
  // Storage added here is cleared only when it comes into use (ZeroUpTo): a list filled item by item never writes
  // its block twice, and the spare room at its end is never touched.
  plat::AdviseLargeBlock(p, newBytes);
  FCapacity = N;
  if (FCount > N) FCount = N;
  // The cut-off storage is gone, so the mark must drop with it; a later growth would otherwise
  // take fresh, uncleared bytes for used ones.
  if (FZeroFrom > N) FZeroFrom = N;
}

// With FZeroFrom at 3 and N at 10, items 3 to 9 are cleared and the mark moves to 10. The caller
// must have raised the capacity to N first.
void TkvBaseList::ZeroUpTo(int N)
{
  if (N <= FZeroFrom) return;
  std::memset(FRawData.get() + static_cast<size_t>(FZeroFrom) * static_cast<size_t>(FItemSize), 0,
              static_cast<size_t>(N - FZeroFrom) * static_cast<size_t>(FItemSize));
  FZeroFrom = N;
}

void TkvBaseList::SetCount(int N)
{
  if (N < 0) throw EListError("List count out of bounds (" + std::to_string(N) + ")");
  if (N > FCount && N > FCapacity) SetCapacity(GrownCapacity(N));
  // This must follow SetCapacity, as it writes up to item N. When the count shrinks it does
  // nothing, and the dropped items' bytes reappear if the count grows again.
  ZeroUpTo(N);
  FCount = N;
}

void TkvBaseList::SetSorted(bool Value)
{
  // A list whose flag is already on is not sorted again.
  if (Value && !FSorted) Sort(DefaultSimpleSortCount);
  FSorted = Value;
}

// Only the function changes and no item moves, so a sorted list needs a Sort under the new
// comparison before FindItem's binary search can rely on the order.
void TkvBaseList::SetProcCompare(TkvObjProcCompare Value) { FSortSmallerFunc = Value ? Value : FDefaultCompare; }

void TkvBaseList::FillChar(uint8_t B)
{
  if (FCount > 0) std::memset(FRawData.get(), B, static_cast<size_t>(FCount) * static_cast<size_t>(FItemSize));
}

void TkvBaseList::SwapItems(int Index1, int Index2, void* Buffer)
{
  CheckIndex(Index1);
  CheckIndex(Index2);
  // Equal indexes end here, since memcpy must not be given overlapping areas.
  if (Index1 == Index2) return;
  ItemBuffer own(Buffer ? 0 : FItemSize);
  void* tmp = Buffer ? Buffer : own.Get();
  const size_t n = static_cast<size_t>(FItemSize);
  std::memcpy(tmp, RawItem(Index1), n);
  std::memcpy(RawItem(Index1), RawItem(Index2), n);
  std::memcpy(RawItem(Index2), tmp, n);
}

void TkvBaseList::Flip()
{
  ItemBuffer tmp(FItemSize);
  // One scratch buffer serves all the swaps, so large items cost one allocation instead of one per
  // pair. With an odd count the middle item stays put.
  for (int i = 0, j = FCount - 1; i < j; ++i, --j) SwapItems(i, j, tmp.Get());
}

void TkvBaseList::CyclicShiftLeft(int N)
{
  if (N < 0 || FCount == 0) return;
  N %= FCount;
  if (N == 0) return;
  std::byte* first = FRawData.get();
  const size_t itemSize = static_cast<size_t>(FItemSize);
  // Rotates bytes by a whole number of items, so no item is split. With A B C D E and N = 2, the
  // byte at item 3 becomes the first, giving D E A B C.
  std::rotate(first, first + static_cast<size_t>(FCount - N) * itemSize, first + static_cast<size_t>(FCount) * itemSize);
}

void TkvBaseList::CyclicShiftRight(int N)
{
  // With five items and N = 2, left is 3 and the last three move to the front: C D E A B. An N
  // above the count makes left negative and changes nothing.
  const int64_t left = int64_t(FCount) - N;
  if (left < 0 || FCount == 0) return;
  CyclicShiftLeft(static_cast<int>(left % FCount));
}

// Compares raw bytes, not CompareItems, so 0.0 and -0.0 count as different. The set holds views
// into the block, which stays in place during the loop.
bool TkvBaseList::IsItemsUnique() const
{
  std::unordered_set<std::string_view> seen;
  seen.reserve(static_cast<size_t>(FCount));
  for (int i = 0; i < FCount; ++i) {
    const std::string_view bytes(static_cast<const char*>(RawItem(i)), static_cast<size_t>(FItemSize));
    if (!seen.insert(bytes).second) return false;
  }
  return true;
}

bool TkvBaseList::IsEqual(const TkvBaseList* AList, TkvObjProcCompare Compare) const
{
  if (!AList || AList->FCount != FCount || AList->FListType != FListType) return false;
  for (int i = 0; i < FCount; ++i) {
    const int c = Compare ? Compare(RawItem(i), AList->RawItem(i)) : CompareItems(RawItem(i), AList->RawItem(i));
    if (c != 0) return false;
  }
  return true;
}

void TkvBaseList::AppendDynArray(const TkvBaseList& Arr) { AppendDynArray(Arr, 0, Arr.FCount); }

// Arr may be this very list: AppendItems copes with a source inside its own block. An Index
// outside Arr is ignored rather than raised.
void TkvBaseList::AppendDynArray(const TkvBaseList& Arr, int Index, int ACount)
{
  if (FSorted || Arr.FListType != FListType) return;
  if (Index < 0 || Index >= Arr.FCount || ACount <= 0) return;
  ACount = std::min(ACount, Arr.FCount - Index);
  AppendItems(Arr.RawItem(Index), ACount);
}

void TkvBaseList::AppendItems(const void* Items, int ACount)
{
  if (FSorted || ACount <= 0 || !Items) return;
  if (ACount > kMaxCount - FCount) throw EListError("List count out of bounds");
  // The items may lie in this list's own block, which growing can move.
  const std::byte* src = static_cast<const std::byte*>(Items);
  const std::byte* base = FRawData.get();
  const std::byte* end = base + static_cast<size_t>(FCapacity) * static_cast<size_t>(FItemSize);
  // std::less gives a defined order even for pointers into unrelated blocks, which the plain
  // operator does not promise.
  const bool inside = base && !std::less<const std::byte*>()(src, base) && std::less<const std::byte*>()(src, end);
  const ptrdiff_t offset = inside ? src - base : 0;
  const int old = FCount;
  SetCount(FCount + ACount);
  // After growth the source is found again by its offset from the start of the block, as the old
  // address may no longer exist.
  if (inside) src = FRawData.get() + offset;
  std::memcpy(RawItem(old), src, static_cast<size_t>(ACount) * static_cast<size_t>(FItemSize));
}

void TkvBaseList::Assign(const TkvBaseList* Source)
{
  if (!Source || Source == this || Source->FListType != FListType) return;
  SetCount(Source->FCount);
  if (FCount > 0)
    std::memcpy(FRawData.get(), Source->FRawData.get(), static_cast<size_t>(FCount) * static_cast<size_t>(FItemSize));
  // The flag is taken over without sorting, because the items arrive in the source's order.
  FSorted = Source->FSorted;
  FDuplicates = Source->FDuplicates;
}

// Count, capacity and zero mark describe the block, so they travel with it; exchanging only some
// of them would make a list misjudge its storage.
void TkvBaseList::ExchangeStorage(TkvBaseList& Other)
{
  if (&Other == this || Other.FListType != FListType || Other.FItemSize != FItemSize) return;
  std::swap(FRawData, Other.FRawData);
  std::swap(FCount, Other.FCount);
  std::swap(FCapacity, Other.FCapacity);
  std::swap(FZeroFrom, Other.FZeroFrom);
}

// Without ClearCapacity the block and its zero mark stay, so a later SetCount brings the old
// items' bytes back into use rather than zeros.
void TkvBaseList::Clear(bool ClearCapacity)
{
  FCount = 0;
  if (ClearCapacity) SetCapacity(0);
}

bool TkvBaseList::CopyFrom(const plat::TList* AList, TkvCopyMode AMode)
{
  if (!AList || !IsPointerListType(FListType)) return false;
  const int n = AList->Count();
  const int start = AMode == cmAppend ? FCount : 0;
  if (n > kMaxCount - start) throw EListError("List count out of bounds");
  // The count is set before the test for an empty source, so cmCopy from an empty list still
  // empties this one although the answer is false.
  SetCount(start + n);
  if (n == 0) return false;
  std::memcpy(RawItem(start), AList->List(), static_cast<size_t>(n) * sizeof(void*));
  if (FSorted) Sort(DefaultSimpleSortCount);
  return true;
}

bool TkvBaseList::CopyTo(plat::TList* AList, TkvCopyMode AMode) const
{
  if (!AList || !IsPointerListType(FListType)) return false;
  const int start = AMode == cmAppend ? AList->Count() : 0;
  if (FCount > kMaxCount - start) throw EListError("List count out of bounds");
  // As in CopyFrom, the target is resized first: cmCopy from an empty list empties it and answers
  // false.
  AList->SetCount(start + FCount);
  if (FCount == 0) return false;
  for (int i = 0; i < FCount; ++i) {
    void* item;
    std::memcpy(&item, RawItem(i), sizeof item);
    AList->Put(start + i, item);
  }
  return true;
}

void TkvBaseList::Delete(int Index) { Delete(Index, 1); }

// The index is checked before ACount, so even a zero ACount raises for a bad index. With 10 items,
// Delete(7, 5) is cut to three and leaves 7. The capacity is unchanged, and objects behind pointer
// items are not freed.
void TkvBaseList::Delete(int Index, int ACount)
{
  CheckIndex(Index);
  if (ACount <= 0) return;
  ACount = std::min(ACount, FCount - Index);
  const size_t itemSize = static_cast<size_t>(FItemSize);
  std::memmove(RawItem(Index), RawItem(Index + ACount), static_cast<size_t>(FCount - Index - ACount) * itemSize);
  FCount -= ACount;
}

namespace {
// The operations plat::HoareSortRange works through. Comparisons go through CompareItems, so a
// descendant's override decides the order. The pivot is a copy because swaps may move the item it
// came from.
struct BaseListSortOps {
  TkvBaseList& list;
  size_t size;
  ItemBuffer pivot;
  ItemBuffer scratch;

  BaseListSortOps(TkvBaseList& l) : list(l), size(static_cast<size_t>(l.ItemSize())), pivot(l.ItemSize()), scratch(l.ItemSize()) {}
  void Pivot(int i) { std::memcpy(pivot.Get(), list.RawItem(i), size); }
  bool BeforePivot(int i) { return list.CompareItems(list.RawItem(i), pivot.Get()) < 0; }
  bool AfterPivot(int j) { return list.CompareItems(pivot.Get(), list.RawItem(j)) < 0; }
  bool Less(int a, int b) { return list.CompareItems(list.RawItem(a), list.RawItem(b)) < 0; }
  void Swap(int a, int b)
  {
    std::memcpy(scratch.Get(), list.RawItem(a), size);
    std::memcpy(list.RawItem(a), list.RawItem(b), size);
    std::memcpy(list.RawItem(b), scratch.Get(), size);
  }
};
}  // namespace

void TkvBaseList::Sort(int FirstIndex, int LastIndex, int CountToUseSimpleSort)
{
  // Also covers an empty list, whose High() is -1, and a range of one item.
  if (FirstIndex < 0 || LastIndex >= FCount || LastIndex <= FirstIndex) return;
  BaseListSortOps ops(*this);
  plat::HoareSortRange(ops, FirstIndex, LastIndex, CountToUseSimpleSort);
}

// On a sorted list Index is meaningful even when the answer is false: AddItem inserts there.
// Callers wanting -1 for a missing item use IndexOfItem.
bool TkvBaseList::FindItem(const void* Item, int& Index) const
{
  if (FSorted)
    return plat::FindSorted(
        FCount, FDuplicates == dupAccept, [&](int i) { return CompareItems(RawItem(i), Item); }, Index);
  for (int i = 0; i < FCount; ++i) {
    if (CompareItems(RawItem(i), Item) == 0) {
      Index = i;
      return true;
    }
  }
  Index = -1;
  return false;
}

// Index must lie in 0 to Count, which is not checked here. With five items and Index 2, the count
// becomes 6 and items 2 to 4 move to 3 to 5. Slot 2 still holds old bytes until the caller writes
// it.
void TkvBaseList::OpenSlot(int Index)
{
  if (FCount == kMaxCount) throw EListError("List count out of bounds");
  SetCount(FCount + 1);
  std::memmove(RawItem(Index + 1), RawItem(Index),
               static_cast<size_t>(FCount - 1 - Index) * static_cast<size_t>(FItemSize));
}

int TkvBaseList::AddItem(const void* Item)
{
  // The common case, an unsorted list that accepts the item and has room: the item goes straight to its slot (the
  // block does not move, and the slot is outside the items in use, so Item cannot overlap it).
  if (!FSorted && FDuplicates != dupIgnore && FCount < FCapacity) {
    const int index = FCount++;
    std::memcpy(RawItem(index), Item, static_cast<size_t>(FItemSize));
    // The slot was written without SetCount, so the mark is raised here; otherwise a later
    // SetCount would clear this item.
    if (FCount > FZeroFrom) FZeroFrom = FCount;
    return index;
  }
  // Item may lie in this list's block, which growing can move: work on a copy.
  ItemBuffer copy(FItemSize);
  std::memcpy(copy.Get(), Item, static_cast<size_t>(FItemSize));
  int index = -1;
  if (FSorted) {
    // Under dupIgnore and dupError alike, an equal item's index is answered and nothing is stored.
    // Otherwise index is the insertion point FindItem left.
    if (FindItem(copy.Get(), index) && FDuplicates != dupAccept) return index;
    OpenSlot(index);
  } else {
    // Only dupIgnore pays for a linear search in an unsorted list; dupError appends without
    // looking.
    if (FDuplicates == dupIgnore && FindItem(copy.Get(), index)) return index;
    index = FCount;
    if (FCount == kMaxCount) throw EListError("List count out of bounds");
    SetCount(FCount + 1);
  }
  std::memcpy(RawItem(index), copy.Get(), static_cast<size_t>(FItemSize));
  return index;
}

void TkvBaseList::InsertItem(int Index, const void* Item)
{
  if (Index < 0 || Index > FCount) plat::ListIndexError(Index);
  ItemBuffer copy(FItemSize);
  std::memcpy(copy.Get(), Item, static_cast<size_t>(FItemSize));
  // A position chosen by the caller may break the order, so the list stops counting as sorted. The
  // copy above is taken first because OpenSlot can move the block Item lies in.
  FSorted = false;
  OpenSlot(Index);
  std::memcpy(RawItem(Index), copy.Get(), static_cast<size_t>(FItemSize));
}

int TkvBaseList::IndexOfItem(const void* Item) const
{
  int index = -1;
  return FindItem(Item, index) ? index : -1;
}

// Removes a single match, so other equal items stay. The answer is the index it had, or -1 when
// nothing matched.
int TkvBaseList::RemoveItem(const void* Item)
{
  const int index = IndexOfItem(Item);
  if (index >= 0) Delete(index);
  return index;
}

// ---------------------------------------------------------------------------------------------------------------
// Text form.

std::u16string_view TkvBaseList::XMLTypeName(TkvListType AListType)
{
  switch (AListType) {
    case ltSingle: return u"Single";
    case ltDouble: return u"Double";
    case ltFloat: return u"Float";
    case ltInt64: return u"Int64";
    case ltInteger: return u"Int";
    case ltFPoint: return u"FPoint";
    case ltF2DPoint: return u"F2DPoint";
    case ltPointer: return u"Pointer";
    default: return {};
  }
}

UnicodeString TkvBaseList::ItemToStr(int Index) const
{
  const void* p = RawItem(Index);
  switch (FListType) {
    case ltDouble:
    case ltFloat: {
      double v;
      std::memcpy(&v, p, sizeof v);
      return FloatToStr(v);
    }
    case ltSingle: {
      float v;
      std::memcpy(&v, p, sizeof v);
      return FloatToStr(static_cast<double>(v));
    }
    case ltInt64: {
      int64_t v;
      std::memcpy(&v, p, sizeof v);
      return IntToStr(v);
    }
    case ltInteger: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      return IntToStr(v);
    }
    case ltFPoint:
    case ltF2DPoint: {
      double c[3] = {0, 0, 0};
      const int n = FListType == ltFPoint ? 3 : 2;
      std::memcpy(c, p, sizeof(double) * static_cast<size_t>(n));
      UnicodeString s = FloatToStr(c[0]);
      for (int k = 1; k < n; ++k) {
        s += u',';
        s += FloatToStr(c[k]);
      }
      return s;
    }
    default: {
      uintptr_t word = 0;
      // An item smaller than a word leaves the remaining bytes of word at zero; of a larger one
      // only the first word is written out.
      std::memcpy(&word, p, std::min(sizeof word, static_cast<size_t>(FItemSize)));
      return IntToHex(word, 1);
    }
  }
}

void TkvBaseList::ItemFromStr(int Index, std::u16string_view Text)
{
  void* p = RawItem(Index);
  // Clearing first leaves zeros in whatever the cases below do not write, such as the part of a
  // large item beyond its first word.
  std::memset(p, 0, static_cast<size_t>(FItemSize));
  switch (FListType) {
    case ltDouble:
    case ltFloat: {
      const double v = LeadingNumber(Text);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case ltSingle: {
      const float v = ToSingle(LeadingNumber(Text));
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case ltInt64: {
      const int64_t v = StrToInt64Def(Text, 0);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case ltInteger: {
      const int32_t v = StrToIntDef(Text, 0);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case ltFPoint:
    case ltF2DPoint: {
      double c[3] = {0, 0, 0};
      const int n = FListType == ltFPoint ? 3 : 2;
      ReadCoordinates(Text, c, n);
      std::memcpy(p, c, sizeof(double) * static_cast<size_t>(n));
      break;
    }
    default: {
      const uintptr_t word = HexWord(Text);
      std::memcpy(p, &word, std::min(sizeof word, static_cast<size_t>(FItemSize)));
      break;
    }
  }
}

UnicodeString TkvBaseList::ToStr() const
{
  UnicodeString s;
  for (int i = 0; i < FCount; ++i) {
    if (i > 0) s += u'|';
    s += ItemToStr(i);
  }
  return s;
}

int TkvBaseList::FromStr(std::u16string_view Text)
{
  // An empty text must be caught here, since the count of bars plus one would make it one item.
  if (Text.empty()) {
    SetCount(0);
    return 0;
  }
  // Empty parts count too: "5||7" gives 5, 0, 7 in a list of numbers, and a trailing bar adds a
  // last item of 0.
  const int64_t parts = std::count(Text.begin(), Text.end(), u'|') + 1;
  if (parts > kMaxCount) throw EListError("List count out of bounds");
  SetCount(static_cast<int>(parts));
  for (int i = 0; i < FCount; ++i) {
    const size_t bar = Text.find(u'|');
    ItemFromStr(i, Text.substr(0, bar));
    if (bar != std::u16string_view::npos) Text.remove_prefix(bar + 1);
  }
  // Sorting waits until all parts are read, because the loop fills the items by their position in
  // the text.
  if (FSorted) Sort(DefaultSimpleSortCount);
  return FCount;
}
