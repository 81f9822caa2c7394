// Helpers of the hatch and boundary tests: a document to load entities in, edge and path builders, and point
// checks.
#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "document/DXFConv.h"
#include "entities/DXFConvHatch.h"
#include "foundation/kvFunctionGeometry.h"

namespace hatchtest {

// A new document with its standard content and the hatch classes registered.
inline TObjectPtr<TkvDXFConverter> NewHatchDocument()
{
  RegisterHatchClasses();
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetLoadingState(true);
  doc->SetLoadingState(false);
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);
  LoadConverterEntities(doc.get());
  doc->Loads(doc->GetSection(csLayouts));
  return doc;
}

// Adds AEntity to the document's model space and runs the document's after-load step on it: the folder's one helper,
// so that a file naming both namespaces finds one function.
using entitiestest::AddToModel;

inline Tkv2DLine* Line(double X1, double Y1, double X2, double Y2)
{
  auto* line = new Tkv2DLine();
  line->SetStartPoint({X1, Y1});
  line->SetEndPoint({X2, Y2});
  return line;
}

inline Tkv2DArc* Arc(double CX, double CY, double R, double Start, double End, bool CCW)
{
  auto* arc = new Tkv2DArc();
  arc->SetCenterPoint({CX, CY});
  arc->SetRadius(R);
  arc->SetStartParam(Start);
  arc->SetEndParam(End);
  arc->SetCounterClockWise(CCW);
  return arc;
}

// A closed polyline path edge through the points.
inline Tkv2DPolyline* Polygon(std::initializer_list<TF2DPoint> APoints)
{
  auto* polyline = new Tkv2DPolyline();
  for (const TF2DPoint& p : APoints) polyline->AddVertex(p);
  polyline->SetClosed(true);
  return polyline;
}

// The four sides of the axis-aligned square from (X, Y) with side S, in order bottom, right, top, left.
inline void AddSquare(Tkv2DBoundaryList* APath, double X, double Y, double S)
{
  APath->Add(Line(X, Y, X + S, Y));
  APath->Add(Line(X + S, Y, X + S, Y + S));
  APath->Add(Line(X + S, Y + S, X, Y + S));
  APath->Add(Line(X, Y + S, X, Y));
}

inline std::vector<TF2DPoint> PointsOf(const TF2DPointList& AList)
{
  return std::vector<TF2DPoint>(AList.List(), AList.List() + AList.Count());
}

inline ::testing::AssertionResult Near(const TF2DPoint& A, const TF2DPoint& B, double AEps = 1e-9)
{
  if (std::fabs(A.X - B.X) <= AEps && std::fabs(A.Y - B.Y) <= AEps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << A.X << ", " << A.Y << ") is not (" << B.X << ", " << B.Y << ")";
}

inline ::testing::AssertionResult SamePoints(const std::vector<TF2DPoint>& A, const std::vector<TF2DPoint>& B,
                                             double AEps = 1e-9)
{
  if (A.size() != B.size())
    return ::testing::AssertionFailure() << A.size() << " points, expected " << B.size();
  for (size_t i = 0; i < A.size(); ++i)
    if (const auto near = Near(A[i], B[i], AEps); !near)
      return ::testing::AssertionFailure() << "point " << i << ": " << near.message();
  return ::testing::AssertionSuccess();
}

}  // namespace hatchtest
