// The table of a DWG file's object map: for every handle, where the object's data lies in the file and, once
// decoded, the object; with a counter per entry of how often an object was stored.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"  // EListError

struct TdwgMapElementList {
  uint64_t Handle = 0;
  // The position of the object's data in the file. DWG positions fit 32 bits; they are kept in 64.
  int64_t Location = 0;
  // The decoded object, nil until set; not owned by the map.
  TObject* Obj = nullptr;
};

class TkvObjectsMap : public TObject {
public:
  TkvObjectsMap();
  ~TkvObjectsMap() override;

  // The highest index: the number of entries minus one (-1 when empty).
  int Count() const { return static_cast<int>(FMap.size()) - 1; }
  // The number of entries whose object was stored at least once.
  int ObjectsLoaded() const { return FObjectsLoaded; }

  // Frees every entry, empties both lists and sets ObjectsLoaded to 0. The objects are not freed.
  void Clear();
  // Appends an entry and a counter of -1. All entries are added before Sort, and no object is stored before it.
  void AddDwgElement(uint64_t AHandle, int64_t ALocation, TObject* AObj);
  // Orders the entries by handle (unsigned, ascending), once; the counters stay where they are.
  void Sort();
  // Once sorted and before any object is stored: every entry whose handle the entry before it holds too (a damaged
  // map) takes the handle ANext, ANext + 1 ... in order, and moves to the end, so that the map stays sorted when ANext
  // lies above every handle. Answers how many entries took a new handle; -1, with the map unchanged, when the handles
  // from ANext on cannot number them all (ANext is 0 or they would pass the highest handle there is).
  int RenumberRepeatedHandles(uint64_t ANext);
  // The index of an entry with that handle (binary search once sorted), -1 when absent.
  int IndexOfHandle(uint64_t AHandle) const;
  // A copy of the entry at AIndex. The index is checked: EListError outside 0 .. Count.
  TdwgMapElementList GetMapElement(int AIndex) const;
  // Stores the object of entry AIndex (checked as above): the first store counts the entry in ObjectsLoaded and
  // sets its counter to 0, each further store adds 1 to the counter.
  void SetObject(int AIndex, TObject* Value);
  // Nothing for an index outside the counters. True: counter + 1; False: counter -1 (ObjectsLoaded stays).
  void SetObjectLoaded(int Index, bool Value);
  // True when the index is valid and its counter is not -1.
  bool GetObjectLoaded(int Index) const;
  // The counter when GetObjectLoaded, else 0.
  int GetObjectLoadedCount(int Index) const;

private:
  // The entries by value, one block for the whole map (a file holds one entry per object); the counters beside.
  std::vector<TdwgMapElementList> FMap;
  std::vector<int32_t> FObjectLoadedIndexes;
  bool FSorted = false;
  int FObjectsLoaded = 0;
};
