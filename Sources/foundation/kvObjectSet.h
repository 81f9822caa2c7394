// TkvObjectSet: a set of pointers to objects that takes a few bytes a member where the members lie close together in
// memory. The walks over a whole drawing remember every object they met in one.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/kvPointerSet.h"

// A set of pointers to objects of class T that takes a few bytes a member where the members lie close together in
// memory, as the objects of one drawing do (a walk over a drawing of a million entities met 2.7 million objects:
// 32 MB in a TkvPointerSet, under 10 MB here). The address bits T's alignment keeps zero are dropped; the rest is a
// range number and a 16-bit offset in the range. A range keeps the offsets of its members in an open table
// (TkvOpenSet), and once it has more members than MaxTableMembers a bitmap of all 65,536 offsets in its place (8 KB,
// no more than the largest table). The first SmallCount members stay inside the set, so that the many small walks
// allocate nothing. Nil is a member like any other.
template <class T>
class TkvObjectSet {
public:
  TkvObjectSet() = default;
  TkvObjectSet(const TkvObjectSet&) = delete;
  TkvObjectSet& operator=(const TkvObjectSet&) = delete;

  // Adds AObject; true when it was not in the set yet.
  bool Insert(const T* AObject)
  {
    const uint64_t key = KeyOf(AObject);
    if (FRanges.empty()) {
      for (size_t i = 0; i < FCount; ++i)
        if (FSmall[i] == key) return false;
      if (FCount < SmallCount) {
        FSmall[FCount++] = key;
        return true;
      }
      // Full: the members move into their ranges.
      for (const uint64_t small : FSmall) RangeOf(small >> 16).Insert(static_cast<uint16_t>(small));
    }
    const bool added = RangeOf(key >> 16).Insert(static_cast<uint16_t>(key));
    if (added) ++FCount;
    return added;
  }

  bool Contains(const T* AObject) const
  {
    const uint64_t key = KeyOf(AObject);
    if (FRanges.empty()) {
      for (size_t i = 0; i < FCount; ++i)
        if (FSmall[i] == key) return true;
      return false;
    }
    const auto range = FRanges.find(key >> 16);
    return range != FRanges.end() && range->second.Contains(static_cast<uint16_t>(key));
  }

  size_t Size() const { return FCount; }

  static constexpr size_t SmallCount = 16;
  static constexpr uint32_t MaxTableMembers = 3072;  // three quarters of a table of 4,096 offsets (8 KB)

private:
  static constexpr int AlignBits = std::countr_zero(alignof(T));

  static uint64_t KeyOf(const T* AObject)
  {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(AObject)) >> AlignBits;
  }

  // The members in one range of 65,536 offsets: an open table of offsets, then the bitmap.
  class TRange {
  public:
    bool Insert(uint16_t AOffset)
    {
      if (!FBits.empty()) return BitmapAdd(FBits, AOffset);
      if (FTable.Size() >= MaxTableMembers && !FTable.Contains(AOffset)) {
        FBits.assign(65536 / 64, 0);
        FTable.ForEach([&](uint16_t AMember) { BitmapAdd(FBits, AMember); });
        FTable.Clear();
        return BitmapAdd(FBits, AOffset);
      }
      return FTable.Insert(AOffset);
    }

    bool Contains(uint16_t AOffset) const
    {
      return FBits.empty() ? FTable.Contains(AOffset) : BitmapHas(FBits, AOffset);
    }

  private:
    TkvOpenSet<uint16_t> FTable;
    std::vector<uint64_t> FBits;  // the bitmap, once there are too many members for the table
  };

  TRange& RangeOf(uint64_t ANumber)
  {
    // Members come in runs from one range: the last one found is tried first. Elements of the map keep their
    // places when it grows.
    if (FLast && FLastNumber == ANumber) return *FLast;
    FLast = &FRanges[ANumber];
    FLastNumber = ANumber;
    return *FLast;
  }

  std::array<uint64_t, SmallCount> FSmall{};     // the first members, before there are ranges
  std::unordered_map<uint64_t, TRange> FRanges;  // by range number
  TRange* FLast = nullptr;
  uint64_t FLastNumber = 0;
  size_t FCount = 0;
};
