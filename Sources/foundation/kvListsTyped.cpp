// The typed lists: construction, nearest-item search, point orders.
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "foundation/kvLists.h"

namespace {

using PC = TkvPointerTypeComparer;

// The nearest-index search shared by the double and the point list; dist(i) is the distance of item i.
template <class Dist>
int NearestIndex(int count, bool sorted, Dist dist)
{
  if (count == 0) return -1;
  double best = dist(0);
  if (best == 0) return 0;
  // NaN compares false with everything, so no later item could ever replace it as the best
  // distance.
  if (std::isnan(best)) return -1;
  int result = 0;
  if (sorted) {
    int lo = 1, hi = count - 1;
    while (hi >= lo) {
      const int mid = lo + (hi - lo) / 2;
      const double d = dist(mid);
      if (d <= best) {
        if (d == best) return mid;
        result = mid;
        best = d;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    return result;
  }
  for (int i = 1; i < count; ++i) {
    const double d = dist(i);
    // The strict comparison keeps the lowest index on a tie: distances 4, 1, 1 give index 1. A NaN
    // distance never passes it, so such items are skipped.
    if (d < best) {
      best = d;
      result = i;
      if (d == 0) return i;
    }
  }
  return result;
}

// The angle of a point around a centre, 0 .. 360 degrees.
double AngleAround(const TFPoint& P, const TFPoint& Center)
{
  const double dx = P.X - Center.X, dy = P.Y - Center.Y;
  // Guards the division below. Points straight above or below the centre get 90 or 270, and the
  // centre itself counts as 90.
  if (std::fabs(dx) <= 1e-9) return dy >= 0 ? 90.0 : 270.0;
  // This is the acute angle to the horizontal, and the signs of dx and dy then place it in its
  // quadrant. With a = 45, (-1, 1) gives 135, (-1, -1) gives 225 and (1, -1) gives 315.
  const double a = std::atan(std::fabs(dy) / std::fabs(dx)) * 180.0 / std::numbers::pi;
  if (dx >= 0 && dy >= 0) return a;
  if (dx >= 0) {
    const double r = 360.0 - a;
    // A point a hair below the positive x axis would come out just under 360 and sort last. It is
    // folded to 0 so that it sorts with the points on the axis.
    return (r > 360.0 || IsNearlyEqualRel(r, 360.0, 1e-9)) ? 0.0 : r;
  }
  return dy >= 0 ? 180.0 - a : 180.0 + a;
}

}  // namespace

TkvSingleList::TkvSingleList() : TkvTypedList(TkvObjProcCompare{PC::CmpSingle}) {}
TkvSingleList::TkvSingleList(int InitialCount, int ACapacity) : TkvTypedList(TkvObjProcCompare{PC::CmpSingle}, InitialCount, ACapacity) {}
TkvSingleList::TkvSingleList(const TkvBaseList& Source) : TkvTypedList(TkvObjProcCompare{PC::CmpSingle}, Source) {}

TkvDoubleList::TkvDoubleList() : TkvTypedList(TkvObjProcCompare{PC::CmpDouble}) {}
TkvDoubleList::TkvDoubleList(int InitialCount, int ACapacity) : TkvTypedList(TkvObjProcCompare{PC::CmpDouble}, InitialCount, ACapacity) {}
TkvDoubleList::TkvDoubleList(const TkvBaseList& Source) : TkvTypedList(TkvObjProcCompare{PC::CmpDouble}, Source) {}

// Gives -1 for an empty list, and also when the distance to the first item is NaN.
int TkvDoubleList::GetNearestIndex(double Value) const
{
  const double* items = List();
  return NearestIndex(Count(), Sorted(), [&](int i) { return TkvTypeComparer::NearestDouble(items[i], Value); });
}

TkvInt64List::TkvInt64List() : TkvTypedList(TkvObjProcCompare{PC::CmpInt64}) {}
TkvInt64List::TkvInt64List(int InitialCount, int ACapacity) : TkvTypedList(TkvObjProcCompare{PC::CmpInt64}, InitialCount, ACapacity) {}
TkvInt64List::TkvInt64List(const TkvBaseList& Source) : TkvTypedList(TkvObjProcCompare{PC::CmpInt64}, Source) {}

TkvIntegerList::TkvIntegerList() : TkvTypedList(TkvObjProcCompare{PC::CmpInteger}) {}
TkvIntegerList::TkvIntegerList(int InitialCount, int ACapacity)
    : TkvTypedList(TkvObjProcCompare{PC::CmpInteger}, InitialCount, ACapacity)
{
}
TkvIntegerList::TkvIntegerList(const TkvBaseList& Source) : TkvTypedList(TkvObjProcCompare{PC::CmpInteger}, Source) {}

// Overwrites the existing items only and never adds any. A sorted list is left untouched, and the
// caller gets no sign of it.
void TkvIntegerList::SetAll(int32_t Item)
{
  if (Sorted()) return;
  int32_t* items = List();
  for (int i = 0; i < Count(); ++i) items[i] = Item;
}

TFPointList::TFPointList() : TkvTypedList(TkvObjProcCompare{PC::CmpFPoint}) {}
TFPointList::TFPointList(int InitialCount, int ACapacity) : TkvTypedList(TkvObjProcCompare{PC::CmpFPoint}, InitialCount, ACapacity) {}
TFPointList::TFPointList(const TkvBaseList& Source) : TkvTypedList(TkvObjProcCompare{PC::CmpFPoint}, Source) {}

void TFPointList::AppendArray(const IkvArrayFPoint& Source)
{
  // The count is read once, so the loop ends after the points present at the start even if Source
  // grows while they are added.
  const int n = Source.FPointCount();
  for (int i = 0; i < n; ++i) Add(Source.GetFPoint(i));
}

int TFPointList::GetNearestIndex(const TFPoint& Value) const
{
  const TFPoint* items = List();
  return NearestIndex(Count(), Sorted(), [&](int i) { return TkvTypeComparer::NearestFPoint(items[i], Value); });
}

// Sorts by angle around Center, starting from the direction Angle in degrees. Angles are computed
// once into a parallel array, and every exchange is made in both arrays so that angles[i] keeps
// describing points[i]. The exchange sort compares every pair, so 1000 points cost 499,500
// comparisons.
void TFPointList::SortOnAngle(const TFPoint& Center, double Angle)
{
  const int n = Count();
  if (n == 0) return;
  std::vector<double> angles(static_cast<size_t>(n));
  TFPoint* points = List();
  for (int i = 0; i < n; ++i) angles[static_cast<size_t>(i)] = AngleAround(points[i], Center);
  // A sorted list keeps its points in the order of its comparison.
  const bool movePoints = !Sorted();
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (angles[static_cast<size_t>(j)] < angles[static_cast<size_t>(i)]) {
        std::swap(angles[static_cast<size_t>(i)], angles[static_cast<size_t>(j)]);
        if (movePoints) std::swap(points[i], points[j]);
      }
    }
  }
  // With Angle 0 the ascending order already starts in the right place, and a sorted list must not
  // be rotated.
  if (Angle == 0 || !movePoints) return;
  // Counts the points that lie before the start direction. Angles 10, 80, 200, 300 with Angle 90
  // give m = 2, the index of 200. An angle within rounding of Angle counts as having reached it,
  // so that point is not taken for an earlier one. If all angles are smaller, m equals n and the
  // shift is 0.
  int m = 0;
  while (m < n && angles[static_cast<size_t>(m)] < Angle && !IsNearlyEqualRel(angles[static_cast<size_t>(m)], Angle, 1e-9))
    ++m;
  CyclicShiftLeft(n - m);  // the first m points go to the end, in their order
}

void TFPointList::SortOnVector(const TFPoint& Vector)
{
  // Only the signs of the vector matter, not its length or slope. Zero counts as not positive, so
  // (0, 1) selects CmpFPoint2DXnegY and (0, 0) selects CmpFPoint2DXnegYneg.
  const bool xPositive = Vector.X > 1e-9, yPositive = Vector.Y > 1e-9;
  TkvObjProcCompare order;
  if (xPositive && yPositive)
    order = {PC::CmpFPoint};
  else if (xPositive)
    order = {PC::CmpFPoint2DXYneg};
  else if (yPositive)
    order = {PC::CmpFPoint2DXnegY};
  else
    order = {PC::CmpFPoint2DXnegYneg};
  // Puts the list's own comparison back on every way out, including an exception from the sort. It
  // has to be created before SetProcCompare below, because it saves the comparison that call
  // replaces.
  struct Restore {
    TFPointList& list;
    TkvObjProcCompare saved;
    ~Restore() { list.SetProcCompare(saved); }
  } restore{*this, ProcCompare()};
  SetProcCompare(order);
  Sort(DefaultSimpleSortCount);
}

TF2DPointList::TF2DPointList() : TkvTypedList(TkvObjProcCompare{PC::CmpF2DPoint}) {}
TF2DPointList::TF2DPointList(int InitialCount, int ACapacity)
    : TkvTypedList(TkvObjProcCompare{PC::CmpF2DPoint}, InitialCount, ACapacity)
{
}
TF2DPointList::TF2DPointList(const TkvBaseList& Source) : TkvTypedList(TkvObjProcCompare{PC::CmpF2DPoint}, Source) {}

TkvPointerList::TkvPointerList() : TkvTypedList(TkvObjProcCompare{PC::CmpPointer}) {}
TkvPointerList::TkvPointerList(int InitialCount, int ACapacity)
    : TkvTypedList(TkvObjProcCompare{PC::CmpPointer}, InitialCount, ACapacity)
{
}
TkvPointerList::TkvPointerList(const TkvBaseList& Source) : TkvTypedList(TkvObjProcCompare{PC::CmpPointer}, Source) {}
// Lets a derived class supply its own comparison, as TkvList does with CmpStoredPointers.
TkvPointerList::TkvPointerList(TkvObjProcCompare ADefaultCompare) : TkvTypedList(ADefaultCompare) {}

// The new pointer may not fit the order at Index, so the list stops counting as sorted. The
// pointer it replaces is not freed here.
void TkvPointerList::SetItem(int Index, void* const& Value)
{
  CheckIndex(Index);
  FSorted = false;
  List()[Index] = Value;
}

TFPoint TkvPointerList::GetFPoint(int Index) const
{
  // Without FFPointProc there is no way to turn an item into a point, and this is reported as an
  // index error even if Index is in range.
  if (!FFPointProc) plat::ListIndexError(Index);
  return FFPointProc(GetItem(Index));
}

// Frees the pointed-to memory by kind, with std::free for records, and frees nothing for other
// kinds. With ACallClear false the slots keep their old, now dangling pointers, so the caller must
// drop or overwrite them before anything follows them.
void TkvPointerList::ClearTypeList(TkvPointerTypeValue ATypeValue, bool AClearCapacity, bool ACallClear)
{
  if (ATypeValue == ptvRecord) {
    for (int i = 0; i < Count(); ++i) std::free(List()[i]);
  } else if (ATypeValue == ptvObject) {
    for (int i = 0; i < Count(); ++i) FreeObject(static_cast<TObject*>(List()[i]));
  }
  if (ACallClear) Clear(AClearCapacity);
}

void TkvPointerList::Sort(int FirstIndex, int LastIndex, int CountToUseSimpleSort)
{
  // The flag covers the whole list whatever range is given, so a caller that sorts only a part
  // must know that the rest is already in place.
  FSorted = true;
  TkvBaseList::Sort(FirstIndex, LastIndex, CountToUseSimpleSort);
}
