// A set of pointers in one open-addressed table: the walks over a whole drawing remember every object they met, and a
// node-based set spent an allocation and some forty bytes on each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TkvPointerSet {
public:
  TkvPointerSet() = default;

  // Adds AItem; true when it was not in the set yet.
  bool Insert(const void* AItem)
  {
    if (!AItem) {
      const bool added = !FHasNull;
      FHasNull = true;
      return added;
    }
    if ((FCount + 1) * 4 > FSlots.size() * 3) Grow();
    const size_t mask = FSlots.size() - 1;
    for (size_t i = Hash(AItem) & mask;; i = (i + 1) & mask) {
      if (FSlots[i] == AItem) return false;
      if (!FSlots[i]) {
        FSlots[i] = AItem;
        ++FCount;
        return true;
      }
    }
  }

  bool Contains(const void* AItem) const
  {
    if (!AItem) return FHasNull;
    if (FSlots.empty()) return false;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = Hash(AItem) & mask; FSlots[i]; i = (i + 1) & mask)
      if (FSlots[i] == AItem) return true;
    return false;
  }

  size_t Size() const { return FCount + (FHasNull ? 1 : 0); }

  // Empty again, the table given back.
  void Clear()
  {
    std::vector<const void*>().swap(FSlots);
    FCount = 0;
    FHasNull = false;
  }

private:
  static size_t Hash(const void* AItem)
  {
    uint64_t x = reinterpret_cast<uintptr_t>(AItem);
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(x ^ (x >> 32));
  }

  void Grow()
  {
    std::vector<const void*> old(FSlots.size() < 16 ? 16 : FSlots.size() * 2, nullptr);
    old.swap(FSlots);
    const size_t mask = FSlots.size() - 1;
    for (const void* item : old) {
      if (!item) continue;
      size_t i = Hash(item) & mask;
      while (FSlots[i]) i = (i + 1) & mask;
      FSlots[i] = item;
    }
  }

  std::vector<const void*> FSlots;  // a power of two long, empty slots null; at most three quarters full
  size_t FCount = 0;                // the pointers in FSlots
  bool FHasNull = false;
};
