// SVG path data: the "d" text read into command records (`SvgReadPathData`), the path entity `TkvSVGPath` that keeps
// them, and `TkvPathLoader`, which turns the records into light-weight polylines, flattening Bezier curves and
// elliptic arcs through the library's curve tessellator.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "formats/SVGEntities.h"

// One command: an upper-case letter (absolute) has the even code, its lower-case letter the next odd one; Z is 1.
// Codes: Z 1, M 2, L 4, C 6, Q 8, A 10, H 12, V 14, S 16, T 18. Values per code (in this order): M, L, T: X, Y;
// C: X1, Y1, X2, Y2, X, Y; Q, S: X1, Y1, X, Y; A: arc flags (2 x sweep + large arc), x-axis rotation, X, Y, RX, RY;
// H: X; V: Y.
struct TsvgPathRecord {
  uint8_t Code = 0;
  std::array<float, 6> Values{};
};
using TsvgPathData = std::vector<TsvgPathRecord>;

// The commands of a "d" text. Numbers before the first command count for it; after the first record of an M (m)
// further pairs are L (l); values that do not fill a record are dropped; Z takes none.
TsvgPathData SvgReadPathData(std::u16string_view AText);

class TkvSVGPath : public TkvSVGEntity {
public:
  KV_DECLARE_CLASS()
  TkvSVGPath() { UseProperties(1); }
  int GetPropertiesKind() const override { return 1; }
  TsvgEntity GetSVGType() const override { return svgPath; }
  void BuildGeometry() override;
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // Each record as key 73 (its code) and its values under keys 16 to 18 (points), 74 (arc flags) and 130 (numbers).
  void WriteSVGData(TkvCADExtendedData& AData) const override;
  void ReadSVGDataItem(int AKey, const TkvCADExtendedData& AData, int AIndex) override;
  void SetExtData(const TkvCADExtendedData& AData) override;

  const TsvgPathData& Data() const { return FData; }
  void SetData(TsvgPathData AData) { FData = std::move(AData); }

private:
  void StorePending();

  TsvgPathData FData;
  // The record being read back from extended data and the number of its values read.
  std::optional<TsvgPathRecord> FPending;
  size_t FPendingCount = 0;
};

// Interprets path records into open and closed light-weight polylines.
class TkvPathLoader {
public:
  // False when the document is missing; the polylines are appended to AOut.
  bool LoadEntities(TkvDXFConverter* AConverter, const TsvgPathData& AData,
                    std::vector<TObjectPtr<TkvDXFEntity>>& AOut);
};
