// What the tests of the polyline family share: a document with the standard line types and a dashed one, point
// comparisons, and a library setting changed for one test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "DocumentTestClasses.h"
#include "document/DXFConv.h"
#include "document/kvLines.h"

namespace ctest {

using dtest::Make;

// A document that went through a (empty) load: BYLAYER, BYBLOCK, CONTINUOUS, layer "0", and a line type DASHED of
// dash 0.5 and gap 0.25.
struct TCurveDocument {
  TObjectPtr<TkvDXFConverter> Doc = Make<TkvDXFConverter>();
  TkvDXFLineType* Dashed = nullptr;

  TCurveDocument()
  {
    Doc->SetLoadingState(true);
    Doc->SetLoadingState(false);
    Dashed = EntityAs<TkvDXFLineType>(Doc->GetOrCreateNamedItem(u"DASHED", csLTypes));
    const double parts[] = {0.5, -0.25};
    Dashed->GetLines()->Initialize(parts);
    Doc->Loads(Dashed);
  }
};

// Sets an int library setting for the scope of a test and puts the old value back.
class TScopedSetting {
public:
  TScopedSetting(int& ASetting, int AValue) : FSetting(ASetting), FSaved(ASetting) { ASetting = AValue; }
  ~TScopedSetting() { FSetting = FSaved; }
  TScopedSetting(const TScopedSetting&) = delete;
  TScopedSetting& operator=(const TScopedSetting&) = delete;

private:
  int& FSetting;
  int FSaved;
};

inline std::string PointText(const TFPoint& P)
{
  return "(" + std::to_string(P.X) + ", " + std::to_string(P.Y) + ", " + std::to_string(P.Z) + ")";
}

inline ::testing::AssertionResult PointNear(const TFPoint& AActual, const TFPoint& AExpected, double ATol = 1e-9)
{
  if (std::fabs(AActual.X - AExpected.X) <= ATol && std::fabs(AActual.Y - AExpected.Y) <= ATol &&
      std::fabs(AActual.Z - AExpected.Z) <= ATol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << PointText(AActual) << " is not " << PointText(AExpected);
}

inline double Distance(const TFPoint& A, const TFPoint& B)
{
  return std::sqrt((A.X - B.X) * (A.X - B.X) + (A.Y - B.Y) * (A.Y - B.Y) + (A.Z - B.Z) * (A.Z - B.Z));
}

constexpr double Pi = 3.14159265358979323846;

}  // namespace ctest
