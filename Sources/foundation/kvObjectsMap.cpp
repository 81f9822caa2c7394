#include "foundation/kvObjectsMap.h"

#include <memory>

#include "foundation/kvFunctionLists.h"

TkvObjectsMap::TkvObjectsMap()
{
  FMap.SetDuplicates(dupAccept);
  FMap.SetCapacity(1024);
  FMap.SetProcCompare({CompareHandles});
  FObjectLoadedIndexes.SetCapacity(1024);
}

TkvObjectsMap::~TkvObjectsMap() { Clear(); }

int TkvObjectsMap::CompareHandles(void*, const void* A, const void* B)
{
  return CompareUInt64(static_cast<const TdwgMapElementList*>(A)->Handle,
                       static_cast<const TdwgMapElementList*>(B)->Handle);
}

void TkvObjectsMap::Clear()
{
  for (int i = 0; i < FMap.Count(); ++i) delete static_cast<TdwgMapElementList*>(FMap.List()[i]);
  FMap.Clear();
  FObjectLoadedIndexes.Clear();
  FObjectsLoaded = 0;
}

void TkvObjectsMap::AddDwgElement(uint64_t AHandle, int64_t ALocation, TObject* AObj)
{
  auto entry = std::make_unique<TdwgMapElementList>(TdwgMapElementList{AHandle, ALocation, AObj});
  FObjectLoadedIndexes.Add(-1);
  const int index = FMap.Add(entry.get());
  if (FMap.List()[index] == entry.get()) (void)entry.release();  // the map owns it now
}

void TkvObjectsMap::Sort()
{
  if (!FMap.Sorted()) FMap.SetSorted(true);
}

int TkvObjectsMap::IndexOfHandle(uint64_t AHandle) const
{
  TdwgMapElementList key{AHandle, 0, nullptr};
  return FMap.IndexOf(&key);
}

TdwgMapElementList TkvObjectsMap::GetMapElement(int AIndex) const
{
  return *static_cast<const TdwgMapElementList*>(FMap.GetItem(AIndex));
}

void TkvObjectsMap::SetObject(int AIndex, TObject* Value)
{
  auto* entry = static_cast<TdwgMapElementList*>(FMap.GetItem(AIndex));
  int32_t& counter = FObjectLoadedIndexes.List()[AIndex];  // one counter per entry
  if (counter == -1) {
    counter = 0;
    ++FObjectsLoaded;
  } else {
    ++counter;
  }
  entry->Obj = Value;
}

void TkvObjectsMap::SetObjectLoaded(int Index, bool Value)
{
  if (Index < 0 || Index >= FObjectLoadedIndexes.Count()) return;
  int32_t& counter = FObjectLoadedIndexes.List()[Index];
  counter = Value ? counter + 1 : -1;
}

bool TkvObjectsMap::GetObjectLoaded(int Index) const
{
  return Index >= 0 && Index < FObjectLoadedIndexes.Count() && FObjectLoadedIndexes.List()[Index] != -1;
}

int TkvObjectsMap::GetObjectLoadedCount(int Index) const
{
  return GetObjectLoaded(Index) ? FObjectLoadedIndexes.List()[Index] : 0;
}
