// The B-rep model of ACIS data: the tree the SAT parser builds under a TkvBrepRoot that an ACIS entity owns.
//
//   topology  TkvBody > TkvBrepLump > TkvBrepShell (sub-shells, wires) > TkvBrepFace (surface, mesh-builder context)
//             > TkvBrepLoop > TkvBrepCoEdge > TkvBrepEdge (points, parameters, curve) > TkvBrepVertices
//   surfaces  plane, cone (with its base ellipse), sphere, torus, exact spline surface (two TkvBrepBs3Surface)
//   curves    ellipse, straight, exact curve (a TkvBrepBs3Curve); all with a parameter interval
//
// The nodes are model objects only: they are never in a document, drawn or written, so they are plain C++ objects
// rather than drawing entities. Every node owns its children and its geometry (std::unique_ptr); freeing the root
// frees the tree. The depth of the tree is fixed, so freeing it never recurses deeper than the topology levels.
// Destroying a face first releases its mesh-builder context (kvFreeContext) when it has one.
//
// Geometry values are plain public members named as their properties; the owned sub-objects and lists of the exact
// spline surface and the exact curve are reached through accessors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "entities/kvMeshBuilderWrapper.h"
#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"

class TkvEntityBrepTopology;

// The base of every node: the kind it reports.
class TkvEntityBrep {
public:
  TkvEntityBrep() = default;
  TkvEntityBrep(const TkvEntityBrep&) = delete;
  TkvEntityBrep& operator=(const TkvEntityBrep&) = delete;
  virtual ~TkvEntityBrep();

  // seBrepEntity here.
  virtual TkvBrepEntities BrepEntType() const { return seBrepEntity; }
};

// The nodes of one child list, seen as nodes of class T.
using TkvBrepNodeList = std::vector<std::unique_ptr<TkvEntityBrepTopology>>;

template <class T>
class TkvBrepNodes {
public:
  class iterator {
  public:
    explicit iterator(TkvBrepNodeList::const_iterator AIt) : FIt(AIt) {}
    T* operator*() const { return static_cast<T*>(FIt->get()); }
    iterator& operator++()
    {
      ++FIt;
      return *this;
    }
    bool operator==(const iterator& O) const { return FIt == O.FIt; }

  private:
    TkvBrepNodeList::const_iterator FIt;
  };

  explicit TkvBrepNodes(const TkvBrepNodeList& AList) : FList(&AList) {}
  int Count() const { return static_cast<int>(FList->size()); }
  // Checked (std::out_of_range).
  T* operator[](int AIndex) const { return static_cast<T*>(FList->at(static_cast<size_t>(AIndex)).get()); }
  iterator begin() const { return iterator(FList->begin()); }
  iterator end() const { return iterator(FList->end()); }

private:
  const TkvBrepNodeList* FList;
};

// A topology node: its parent, its orientation (1: reversed) and its children.
class TkvEntityBrepTopology : public TkvEntityBrep {
public:
  // The parent node; nil for a body and for wires and sub-shells.
  virtual TkvEntityBrepTopology* Owned() const { return FOwned; }
  int32_t Orientation() const { return FOrientation; }
  void SetOrientation(int32_t AValue) { FOrientation = AValue; }
  const TkvBrepNodeList& Children() const { return FChildren; }

protected:
  // A new node of class T, owned by AList; its parent is this node when ASetOwner.
  template <class T>
  T* AddNode(TkvBrepNodeList& AList, bool ASetOwner)
  {
    auto node = std::make_unique<T>();
    T* raw = node.get();
    if (ASetOwner) raw->FOwned = this;
    AList.push_back(std::move(node));
    return raw;
  }

  TkvEntityBrepTopology* FOwned = nullptr;
  int32_t FOrientation = 0;
  TkvBrepNodeList FChildren;
};

// A second child list.
class TkvEntityBrepTwo : public TkvEntityBrepTopology {
protected:
  TkvBrepNodeList FChildrenTwo;
};

// A third child list.
class TkvEntityBrepThree : public TkvEntityBrepTwo {
protected:
  TkvBrepNodeList FChildrenThree;
};

class TkvBrepLump;
class TkvBrepShell;
class TkvBrepSubShell;
class TkvBrepFace;
class TkvBrepWire;
class TkvBrepLoop;
class TkvBrepCoEdge;
class TkvBrepEdge;
class TkvBrepVertices;
class TkvBrepSurface;
class TkvBrepCurve;

// A body: its lumps, its transform (the matrix rows of the file) and the transform's scale.
class TkvBody : public TkvEntityBrepTopology {
public:
  TkvBrepNodes<TkvBrepLump> Lumps() const { return TkvBrepNodes<TkvBrepLump>(FChildren); }
  TkvBrepLump* AddLump();

  TFMatrix Matrix = IdentityMatrix;
  double MatrixPlus = 1.0;
};

class TkvBrepLump : public TkvEntityBrepTopology {
public:
  TkvBrepNodes<TkvBrepShell> Shell() const { return TkvBrepNodes<TkvBrepShell>(FChildren); }
  TkvBrepShell* AddShell();
};

// A sub-shell: faces and wires.
class TkvBrepSubShell : public TkvEntityBrepTwo {
public:
  TkvBrepNodes<TkvBrepFace> Face() const { return TkvBrepNodes<TkvBrepFace>(FChildren); }
  TkvBrepNodes<TkvBrepWire> Wire() const { return TkvBrepNodes<TkvBrepWire>(FChildrenTwo); }
};

// A shell: faces, wires and sub-shells. Wires and sub-shells get no parent.
class TkvBrepShell : public TkvEntityBrepThree {
public:
  TkvBrepNodes<TkvBrepFace> Face() const { return TkvBrepNodes<TkvBrepFace>(FChildren); }
  TkvBrepNodes<TkvBrepWire> Wire() const { return TkvBrepNodes<TkvBrepWire>(FChildrenTwo); }
  TkvBrepNodes<TkvBrepSubShell> SubShell() const { return TkvBrepNodes<TkvBrepSubShell>(FChildrenThree); }
  TkvBrepFace* AddFace();
  TkvBrepWire* AddWire();
  TkvBrepSubShell* AddSubShell();
};

// A face: its loops, its surface (owned; nil when there is none or it was dropped) and its mesh-builder context.
class TkvBrepFace : public TkvEntityBrepTopology {
public:
  // Releases the context through the mesh builder when it is set, then frees the surface.
  ~TkvBrepFace() override;

  TkvBrepNodes<TkvBrepLoop> Loops() const { return TkvBrepNodes<TkvBrepLoop>(FChildren); }
  TkvBrepLoop* AddLoop();
  TkvBrepSurface* Sufface() const { return FSufface.get(); }
  // Takes ownership; the surface held before is freed.
  void SetSufface(std::unique_ptr<TkvBrepSurface> AValue);
  // The context handed to the mesh builder's entry points.
  TkvContext* GetContex() { return &FContext; }

private:
  std::unique_ptr<TkvBrepSurface> FSufface;
  TkvContext FContext;
};

class TkvBrepLoop : public TkvEntityBrepTopology {
public:
  TkvBrepNodes<TkvBrepCoEdge> CoEdges() const { return TkvBrepNodes<TkvBrepCoEdge>(FChildren); }
  TkvBrepCoEdge* AddCoEdge();
};

class TkvBrepWire : public TkvBrepLoop {};

class TkvBrepCoEdge : public TkvEntityBrepTopology {
public:
  TkvBrepNodes<TkvBrepEdge> Edges() const { return TkvBrepNodes<TkvBrepEdge>(FChildren); }
  TkvBrepEdge* AddEdge();
};

// An edge: its vertex points, its parameter range and its curve (owned, nil when there is none).
class TkvBrepEdge : public TkvEntityBrepTopology {
public:
  ~TkvBrepEdge() override;

  TkvBrepNodes<TkvBrepVertices> Vertices() const { return TkvBrepNodes<TkvBrepVertices>(FChildren); }
  TkvBrepVertices* AddVertice();
  TkvBrepCurve* Curve() const { return FCurve.get(); }
  // Takes ownership; the curve held before is freed.
  void SetCurve(std::unique_ptr<TkvBrepCurve> AValue);

  TFPoint PointA{}, PointB{};
  double StartParam = 0, EndParam = 0;

private:
  std::unique_ptr<TkvBrepCurve> FCurve;
};

class TkvBrepVertices : public TkvEntityBrepTopology {};

// ---------------------------------------------------------------------------------------------------------------
// Geometry.

class TkvBrepEntityGeometry : public TkvEntityBrep {};

class TkvBrepSurface : public TkvBrepEntityGeometry {};

class TkvBrepPlaneSurface : public TkvBrepSurface {
public:
  TkvBrepEntities BrepEntType() const override { return sePlaneSurface; }

  TFPoint RootPoint{}, Normal{}, UDeriv{};
  bool ReverseV = false;
};

// The parameter interval of a curve.
enum TkvBrepIntervalType : uint8_t { itUnknown, itFinite, itFiniteBelow, itFiniteAbove, itInfinite };

class TkvBrepInterval : public TkvBrepEntityGeometry {
public:
  TkvBrepIntervalType IntervalType = itUnknown;
  double RangeaA = 0, RangeaB = 0;
};

class TkvBrepCurve : public TkvBrepInterval {};

class TkvBrepEllipsCurve : public TkvBrepCurve {
public:
  TkvBrepEntities BrepEntType() const override { return seEllipsCurve; }

  TFPoint Center{}, MajorAxis{}, Normal{};
  double ParamOff = 0, RadiusRatio = 0;
};

// A cone: its base ellipse (owned, made with the cone) and its half angle.
class TkvBrepConeSurface : public TkvBrepSurface {
public:
  TkvBrepConeSurface();
  ~TkvBrepConeSurface() override;

  TkvBrepEntities BrepEntType() const override { return seConeSurface; }
  TkvBrepEllipsCurve& Base() const { return *FBase; }

  double CosineAngle = 0, SineAngle = 0;
  bool ReverseU = false;
  double UParamScale = 0;

private:
  std::unique_ptr<TkvBrepEllipsCurve> FBase;
};

class TkvBrepSphereSurface : public TkvBrepSurface {
public:
  TkvBrepEntities BrepEntType() const override { return seSphereSurface; }

  TFPoint Center{};
  double Radius = 0;
  TFPoint UVOridir{}, PoleDir{};
  bool ReverseV = false;
};

class TkvBrepTorusSurface : public TkvBrepSurface {
public:
  TkvBrepEntities BrepEntType() const override { return seTorusSurface; }

  TFPoint Center{}, Normal{};
  double MajorRadius = 0, MinorRadius = 0;
  TFPoint UVOridir{};
  bool ReverseV = false;
};

// One direction of a spline surface: degree, closure and singularity codes, knots with multiplicities, and the
// control points and weights.
class TkvBrepBs3Surface : public TkvBrepSurface {
public:
  int32_t Degree = 0, IdentClosere = 0, IdentSingularities = 0;
  TFPointList ControlPoints;
  TkvDoubleList Knots;
  TkvIntegerList Multiplicities;
  TkvDoubleList Weights;
};

class TkvBrepSplineSurface : public TkvBrepSurface {};

// An exact spline surface: the U and V directions (owned, made with it) and the U x V control points and weights.
class TkvBrepExactSplineSurface : public TkvBrepSplineSurface {
public:
  TkvBrepExactSplineSurface();
  ~TkvBrepExactSplineSurface() override;

  TkvBrepEntities BrepEntType() const override { return seExactSplineSurface; }
  TkvBrepBs3Surface& Bs3SurfaceU() const { return *FBs3SurfaceU; }
  TkvBrepBs3Surface& Bs3SurfaceV() const { return *FBs3SurfaceV; }
  TFPointList& ControlPointsUV() const { return *FControlPointsUV; }
  TkvDoubleList& WeightsUV() const { return *FWeightsUV; }

private:
  std::unique_ptr<TkvBrepBs3Surface> FBs3SurfaceU, FBs3SurfaceV;
  std::unique_ptr<TFPointList> FControlPointsUV;
  std::unique_ptr<TkvDoubleList> FWeightsUV;
};

class TkvBrepStraightCurve : public TkvBrepCurve {
public:
  TkvBrepEntities BrepEntType() const override { return seStraightCurve; }

  TFPoint Direction{};
  double ParamScale = 0;
  TFPoint Root{};
};

// A B-spline curve: degree, closure code, knots with multiplicities, control points and weights.
class TkvBrepBs3Curve : public TkvBrepCurve {
public:
  TkvBrepEntities BrepEntType() const override { return seBs3Curve; }

  int32_t Degree = 0, IdentClosere = 0;
  TFPointList ControlPoints;
  TkvDoubleList Knots;
  TkvIntegerList Multiplicities;
  TkvDoubleList Weights;
};

class TkvBrepIntCurve : public TkvBrepCurve {};

// An exact curve: its B-spline (owned, made with it) and what the file says of its support (not owned).
class TkvBrepExactCurve : public TkvBrepIntCurve {
public:
  TkvBrepExactCurve();
  ~TkvBrepExactCurve() override;

  TkvBrepEntities BrepEntType() const override { return seExactCurve; }
  TkvBrepBs3Curve& Bs3Curve() const { return *FBs3Curve; }

  TkvBrepSurface* FirstSurface = nullptr;
  TkvBrepSurface* SecondSurface = nullptr;
  TkvBrepCurve* FirstCurve = nullptr;
  TkvBrepCurve* SecondCurve = nullptr;
  TFPointList Fit;
  bool Rev = false;

private:
  std::unique_ptr<TkvBrepBs3Curve> FBs3Curve;
};

// The model of one ACIS entity: its bodies.
class TkvBrepRoot : public TkvEntityBrep {
public:
  ~TkvBrepRoot() override;

  const std::vector<std::unique_ptr<TkvBody>>& Body() const { return FBody; }
  TkvBody* AddBody();

private:
  std::vector<std::unique_ptr<TkvBody>> FBody;
};
