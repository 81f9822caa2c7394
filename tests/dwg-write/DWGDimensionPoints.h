// The defining points of a dimension that the R2000 record of its kind holds, each with the DXF group that holds it
// in a DXF file: what a dimension keeps through a DWG file, for the writer's tests.
#pragma once

#include <utility>
#include <vector>

#include "entities/DXFConvDimensions.h"

namespace qtest {

// The groups of the points the record of a kind holds. 11 (text), 12 (clone insertion) and 16 (arc) lie in the
// plane of the dimension: the record holds their X and Y.
inline std::vector<int> DWGDimensionGroups(TkvDimensionType AKind)
{
  switch (AKind) {
    case dmtAngular: return {10, 11, 12, 13, 14, 15, 16};
    case dmtAngular3Point: return {10, 11, 12, 13, 14, 15};
    case dmtRadius:
    case dmtDiameter: return {10, 11, 12, 15};
    default: return {10, 11, 12, 13, 14};  // rotated, aligned, ordinate
  }
}

// The point of a dimension that a DXF group from 10 to 16 holds.
inline TFPoint DimensionPointOfGroup(const TkvDXFDimension& ADimension, int AGroup)
{
  switch (AGroup) {
    case 10: return ADimension.GetDefPoint();
    case 11: return ADimension.GetMiddlePoint();
    case 12: return ADimension.GetClonePoint();
    case 13: return ADimension.GetLinDefPoint1();
    case 14: return ADimension.GetLinDefPoint2();
    case 15: return ADimension.GetRadDefPoint();
    default: return ADimension.GetArcDefPoint();
  }
}

// The points the record of the dimension's kind holds, in the order of their groups.
inline std::vector<std::pair<int, TFPoint>> DWGDimensionPoints(const TkvDXFDimension& ADimension)
{
  std::vector<std::pair<int, TFPoint>> points;
  for (int group : DWGDimensionGroups(ADimension.GetDimType()))
    points.emplace_back(group, DimensionPointOfGroup(ADimension, group));
  return points;
}

}  // namespace qtest
