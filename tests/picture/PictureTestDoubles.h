// Test doubles of drawing pictures and small builders of drawings for the picture tests.
//
// TReaderPictureDouble is a reader picture as every reader is written: inherited step, load guard, document cleared,
// source kept, drawing read, view twist and extents. It "reads" a small text file, one instruction per line:
//   "line x1 y1 x2 y2"   a line in model space
//   "fail"               the read raises gfx::EInvalidGraphic
//   "nested <file>"      loads <file> (beside this one) into a second picture of this class while reading
// What the picture saw at the start of its read, and after each nested load, is kept in Observations.
#pragma once

#include <string>
#include <vector>

#include "document/DXFConv.h"
#include "foundation/kvFunctionGeometry.h"
#include "picture/CADImage.h"

namespace ptest {

struct TLoadObservation {
  bool IsLoading = false;
  TkvCADImage* Current = nullptr;
  UnicodeString SHXHead;
  UnicodeString DocumentFileName;
};

class TReaderPictureDouble : public TkvImageWithHandles {
public:
  KV_DECLARE_CLASS()

  TReaderPictureDouble() = default;

  void loadFromStream(plat::TStream& AStream) override;

  using TkvCADImage::DoAfterRotate;
  using TkvCADImage::DoBeforeRotate;
  using TkvCADImage::ReportReadProgress;

  // The clock the picture reads while it is not negative; the steady clock otherwise.
  int64_t Clock = -1;
  std::vector<TLoadObservation> Observations;

protected:
  int64_t TickCount() const override;

private:
  void Observe();
};

// A plain vector picture (its document makes its own handles).
class TVectorPictureDouble : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TVectorPictureDouble() = default;
};

// A line from (X1, Y1) to (X2, Y2) added to the model space of ADocument and loaded.
void AddModelLine(TkvDXFConverter* ADocument, double AX1, double AY1, double AX2, double AY2);
// A picture whose model holds one line per box diagonal given, with its extents applied.
TObjectPtr<TReaderPictureDouble> PictureOfLines(std::initializer_list<TFRect> ADiagonals);

}  // namespace ptest
