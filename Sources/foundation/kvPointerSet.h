// Sets of pointers or of handle values in one open-addressed table: the walks over a whole drawing remember every
// object they met, the writers every handle they wrote, and a node-based set spent an allocation and some forty bytes
// on each.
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
// Handles written or met, by value.
using TkvHandleSet = TkvOpenSet<uint64_t>;
