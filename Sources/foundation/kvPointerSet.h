// Sets of pointers or of handle values in one open-addressed table: the walks over a whole drawing remember every
// object they met, the writers every handle they wrote, and a node-based set spent an allocation and some forty bytes
// on each. Handles, numbered from 1 up with few gaps in most drawings, are mostly kept as bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// TKey: a pointer or an unsigned integer; its zero value (null, 0) is a member like any other.
template <class TKey>
class TkvOpenSet {
public:
  TkvOpenSet() = default;

  // Adds AItem; true when it was not in the set yet.
  bool Insert(TKey AItem)
  {
    if (AItem == TKey{}) {
      const bool added = !FHasZero;
      FHasZero = true;
      return added;
    }
    if ((FCount + 1) * 4 > FSlots.size() * 3) Grow();
    const size_t mask = FSlots.size() - 1;
    for (size_t i = Hash(AItem) & mask;; i = (i + 1) & mask) {
      if (FSlots[i] == AItem) return false;
      if (FSlots[i] == TKey{}) {
        FSlots[i] = AItem;
        ++FCount;
        return true;
      }
    }
  }

  bool Contains(TKey AItem) const
  {
    if (AItem == TKey{}) return FHasZero;
    if (FSlots.empty()) return false;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = Hash(AItem) & mask; FSlots[i] != TKey{}; i = (i + 1) & mask)
      if (FSlots[i] == AItem) return true;
    return false;
  }

  size_t Size() const { return FCount + (FHasZero ? 1 : 0); }

  // Calls AStep with every member.
  template <class TStep>
  void ForEach(TStep AStep) const
  {
    if (FHasZero) AStep(TKey{});
    for (const TKey item : FSlots)
      if (item != TKey{}) AStep(item);
  }

  // Empty again, the table given back.
  void Clear()
  {
    std::vector<TKey>().swap(FSlots);
    FCount = 0;
    FHasZero = false;
  }

private:
  static size_t Hash(TKey AItem)
  {
    uint64_t x;
    if constexpr (std::is_pointer_v<TKey>)
      x = reinterpret_cast<uintptr_t>(AItem);
    else
      x = static_cast<uint64_t>(AItem);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(x ^ (x >> 32));
  }

  void Grow()
  {
    std::vector<TKey> old(FSlots.size() < 16 ? 16 : FSlots.size() * 2, TKey{});
    old.swap(FSlots);
    const size_t mask = FSlots.size() - 1;
    for (const TKey item : old) {
      if (item == TKey{}) continue;
      size_t i = Hash(item) & mask;
      while (FSlots[i] != TKey{}) i = (i + 1) & mask;
      FSlots[i] = item;
    }
  }

  std::vector<TKey> FSlots;  // a power of two long, empty slots zero; at most three quarters full
  size_t FCount = 0;         // the non-zero keys in FSlots
  bool FHasZero = false;
};

using TkvPointerSet = TkvOpenSet<const void*>;

// Bit AIndex of a bitmap kept in 64-bit words (AIndex within it): whether it is set; setting it answers whether it
// was clear.
inline bool BitmapHas(const std::vector<uint64_t>& ABits, uint64_t AIndex)
{
  return (ABits[AIndex >> 6] >> (AIndex & 63)) & 1;
}

inline bool BitmapAdd(std::vector<uint64_t>& ABits, uint64_t AIndex)
{
  uint64_t& word = ABits[AIndex >> 6];
  const uint64_t bit = uint64_t(1) << (AIndex & 63);
  if (word & bit) return false;
  word |= bit;
  return true;
}

// Handles written or met, by value. The handles below a bound that grows with the count (64 bits a member, and 64K
// bits from the start) are bits of one array, a million handles of a drawing in 128 KB where a table spends 16 MB;
// those above it, which a damaged file may give in any number, go to an open table. Growing the bits moves the
// table's members they now cover into them.
class TkvHandleSet {
public:
  bool Insert(uint64_t AHandle)
  {
    if (AHandle >= DenseBits() && AHandle < DenseBound()) GrowDense(AHandle);
    if (AHandle < DenseBits()) {
      if (!BitmapAdd(FBits, AHandle)) return false;
    } else if (!FSparse.Insert(AHandle)) {
      return false;
    }
    ++FCount;
    return true;
  }

  bool Contains(uint64_t AHandle) const
  {
    if (AHandle < DenseBits()) return BitmapHas(FBits, AHandle);
    return FSparse.Contains(AHandle);
  }

  size_t Size() const { return FCount; }

  void Clear()
  {
    std::vector<uint64_t>().swap(FBits);
    FSparse.Clear();
    FCount = 0;
  }

private:
  uint64_t DenseBits() const { return uint64_t(FBits.size()) * 64; }
  uint64_t DenseBound() const { return (uint64_t(1) << 16) + 64 * uint64_t(FCount); }

  void GrowDense(uint64_t AHandle)
  {
    size_t words = FBits.empty() ? 1024 : FBits.size() * 2;
    while (uint64_t(words) * 64 <= AHandle) words *= 2;
    FBits.resize(words, 0);
    if (FSparse.Size() == 0) return;
    TkvOpenSet<uint64_t> rest;
    FSparse.ForEach([&](uint64_t AMember) {
      if (AMember < DenseBits())
        BitmapAdd(FBits, AMember);
      else
        rest.Insert(AMember);
    });
    FSparse = std::move(rest);
  }

  std::vector<uint64_t> FBits;
  TkvOpenSet<uint64_t> FSparse;
  size_t FCount = 0;
};
