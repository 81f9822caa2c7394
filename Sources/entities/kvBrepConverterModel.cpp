// The B-rep model: child factories and the owned parts.
#include "entities/kvBrepConverterModel.h"

// Builds and frees the owned tree. Each Add method makes one child through AddNode, stores it in a
// list of its parent and hands back a raw pointer that holds as long as the parent lives. Surfaces
// and curves are handed in whole through the Set methods, while cones, exact spline surfaces and
// exact curves make their parts in the constructor, so their reference accessors have a target
// from the start.
TkvEntityBrep::~TkvEntityBrep() = default;

TkvBrepLump* TkvBody::AddLump() { return AddNode<TkvBrepLump>(FChildren, true); }

TkvBrepShell* TkvBrepLump::AddShell() { return AddNode<TkvBrepShell>(FChildren, true); }

TkvBrepFace* TkvBrepShell::AddFace() { return AddNode<TkvBrepFace>(FChildren, true); }

TkvBrepWire* TkvBrepShell::AddWire() { return AddNode<TkvBrepWire>(FChildrenTwo, false); }

TkvBrepSubShell* TkvBrepShell::AddSubShell() { return AddNode<TkvBrepSubShell>(FChildrenThree, false); }

TkvBrepFace::~TkvBrepFace()
{
  // The destructor body runs before the members are destroyed, so the context is released while
  // the face's surface and loops still exist.
  if (FContext.Context) kvFreeContext(&FContext);
  FSufface.reset();
}

TkvBrepLoop* TkvBrepFace::AddLoop() { return AddNode<TkvBrepLoop>(FChildren, true); }

void TkvBrepFace::SetSufface(std::unique_ptr<TkvBrepSurface> AValue) { FSufface = std::move(AValue); }

TkvBrepCoEdge* TkvBrepLoop::AddCoEdge() { return AddNode<TkvBrepCoEdge>(FChildren, true); }

TkvBrepEdge* TkvBrepCoEdge::AddEdge() { return AddNode<TkvBrepEdge>(FChildren, true); }

TkvBrepEdge::~TkvBrepEdge() = default;

TkvBrepVertices* TkvBrepEdge::AddVertice() { return AddNode<TkvBrepVertices>(FChildren, true); }

void TkvBrepEdge::SetCurve(std::unique_ptr<TkvBrepCurve> AValue) { FCurve = std::move(AValue); }

TkvBrepConeSurface::TkvBrepConeSurface() : FBase(std::make_unique<TkvBrepEllipsCurve>()) {}

TkvBrepConeSurface::~TkvBrepConeSurface() = default;

TkvBrepExactSplineSurface::TkvBrepExactSplineSurface()
    : FBs3SurfaceU(std::make_unique<TkvBrepBs3Surface>()),
      FBs3SurfaceV(std::make_unique<TkvBrepBs3Surface>()),
      FControlPointsUV(std::make_unique<TFPointList>()),
      FWeightsUV(std::make_unique<TkvDoubleList>())
{
}

TkvBrepExactSplineSurface::~TkvBrepExactSplineSurface() = default;

TkvBrepExactCurve::TkvBrepExactCurve() : FBs3Curve(std::make_unique<TkvBrepBs3Curve>()) {}

TkvBrepExactCurve::~TkvBrepExactCurve() = default;

TkvBrepRoot::~TkvBrepRoot() = default;

TkvBody* TkvBrepRoot::AddBody()
{
  // The vector holds pointers, so a body keeps its address when a later call makes the vector
  // grow.
  FBody.push_back(std::make_unique<TkvBody>());
  return FBody.back().get();
}
