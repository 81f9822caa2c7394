// The external mesh builder: the interface through which ACIS surfaces and edge curves would be meshed, its switches,
// and the guarded entry points the model calls.
//
// No mesh-builder library exists for Linux, and none is looked for: the implementation in use is absent unless one is
// set with SetMeshBuilder (tests set fakes). With none, EnsureMeshBuilder answers false, every entry point answers -1,
// and the ACIS entities get wireframe children (kvBrepConverter.h). Nothing is ever loaded from the drawing's folder or
// any other path, and the working folder is never changed.
//
// Switches: the process switch MeshBuilderDisabled (off by default) and a per-thread switch
// (DisableMeshBuilderForThread / EnableMeshBuilderForThread, off at the start of every thread). Regions turn the
// thread's switch on while they load, so they always get wireframes.
//
// Threads: the one-time set-up runs under std::call_once; the implementation pointer and the process switch are
// atomics; the thread switch is thread_local. An implementation that is set must be safe to call from every thread
// that loads drawings.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"

// The mesh builder's handle of one face, kept in the face (TkvBrepFace) and handed to every entry point.
struct TkvContext {
  int32_t MagicBegin = 0;
  void* Context = nullptr;  // nil when the face has none
  int32_t MagicEnd = 0;
};

// --- What the mesh builder hands back -----------------------------------------------------------------------------

// What the builder says of a segment it opens (may be absent).
struct TkvMeshSegmentInfo {
  int32_t ColorPresent = 0;
  double Red = 0, Green = 0, Blue = 0;  // 0 to 1
  const char* Name = nullptr;           // 8-bit text; may be nil
  int32_t TopologyInformation = 0;      // above 0: Volume, Area and CenterMass are given
  double Volume = 0;
  double Area = 0;
  TFPoint CenterMass{};
};

// One triangle of a face.
struct TkvMeshTriangle {
  TFPoint Points[3];
};

// One wire or iso-line segment and the creator it is for (the parameters' Creator).
struct TkvMeshSegment {
  TFPoint First{};
  TFPoint Second{};
  void* Creator = nullptr;
};

// The callbacks. AMeshParam is the request's MeshParam: a block of three pointers whose first is the creator (segment
// callbacks) or the group that takes the triangles (triangle callback).
using TkvMeshSegmentFunc = void (*)(const TkvMeshSegment& ASegment);
using TkvMeshTriangleFunc = void (*)(std::span<const TkvMeshTriangle> ATriangles, void* AMeshParam);
using TkvMeshBeginSegmentFunc = void (*)(void* AMeshParam, int32_t ACode, const TkvMeshSegmentInfo* AInfo);
using TkvMeshEndSegmentFunc = void (*)(void* AMeshParam);
// A callback the system never sets (test, new face group, stop).
using TkvMeshCallback = const void*;

// What a mesh request carries (TkvBrepEntity::GetMeshBrep): the model file of a B-rep group, the face to
// triangulate, the callbacks and the objects they are called for.
struct TkvInitMeshBuilderData {
  int32_t File3DType = 0;  // 0 IGES, 1 STEP, 2 B-rep, 4 other
  const char* File3DName = nullptr;
  int32_t IndexFaceMap = 0;  // the face to triangulate
  TkvMeshSegmentFunc DrawWireFunc = nullptr;
  TkvMeshSegmentFunc DrawISOFunc = nullptr;
  TkvMeshCallback DrawTestFunc = nullptr;
  TkvMeshTriangleFunc TriangleFunc = nullptr;
  void* Self = nullptr;
  void* Creator = nullptr;
  void* MeshParam = nullptr;  // handed back to the callbacks
  TkvMeshCallback NewFaceGroupFunc = nullptr;
  TkvMeshCallback StopFunc = nullptr;
  TkvMeshBeginSegmentFunc BeginSegment = nullptr;
  TkvMeshEndSegmentFunc EndSegment = nullptr;
};

// The parameters of kvInitParser, filled from a mesh request and a deviation coefficient.
struct TkvMeshParams {
  void* Self = nullptr;
  void* Creator = nullptr;
  TkvMeshSegmentFunc DrawWireFunc = nullptr;
  TkvMeshSegmentFunc DrawISOFunc = nullptr;
  TkvMeshCallback DrawTestFunc = nullptr;
  TkvMeshCallback StopFunc = nullptr;
  double DeviationCoefficient = 0;
  int32_t TopologyInformation = 1;  // always 1
  int32_t SecondSwitch = 0;         // always 0
};

// The callbacks of kvEndMakeShape and kvFile3DVectFile (nil for a face whose surface was refused).
struct TkvMeshCallbacks {
  TkvMeshTriangleFunc TriangleFunc = nullptr;
  void* MeshParam = nullptr;
  TkvMeshCallback NewFaceGroupFunc = nullptr;
  TkvMeshBeginSegmentFunc BeginSegment = nullptr;
  TkvMeshEndSegmentFunc EndSegment = nullptr;
};

// --- The records of the entry points ---------------------------------------------------------------------------------
// Plain values; the lists are views of the model's lists, valid for the call.

// kvBeginMakeShape: the body's transform (its matrix rows and scale) and whether the face has more than 50 loops.
struct TkvMeshShapeData {
  TFMatrix Matrix{};
  double MatrixPlus = 1;
  int32_t ManyLoops = 0;
};

// The surfaces. Orientation is the face's (1: reversed).
struct TkvMeshPlaneSurface {
  TFPoint RootPoint{}, Normal{}, UDeriv{};
  int32_t ReverseV = 0;
  int32_t Orientation = 0;
};

struct TkvMeshConeSurface {
  TFPoint Center{}, Normal{}, MajorAxis{};  // the base ellipse
  double RadiusRatio = 0;
  double SineAngle = 0, CosineAngle = 0;
  int32_t ReverseU = 0;
  int32_t Orientation = 0;
};

struct TkvMeshSphereSurface {
  TFPoint Center{};
  double Radius = 0;
  TFPoint UVOridir{}, PoleDir{};
  int32_t ReverseV = 0;
  int32_t Orientation = 0;
};

struct TkvMeshTorusSurface {
  TFPoint Center{}, Normal{};
  double MajorRadius = 0, MinorRadius = 0;
  TFPoint UVOridir{};
  int32_t ReverseV = 0;
  int32_t Orientation = 0;
};

// One direction of a spline surface.
struct TkvMeshSplineDirection {
  int32_t Degree = 0;
  int32_t Periodic = 0;  // 1 for a periodic closure
  std::span<const double> Knots;
  std::span<const int32_t> Multiplicities;
};

struct TkvMeshSplineSurface {
  TkvMeshSplineDirection U, V;
  std::span<const TFPoint> ControlPointsUV;
  std::span<const double> WeightsUV;
  int32_t Orientation = 0;
};

// The edge an edge curve belongs to, as every curve record carries it.
struct TkvMeshEdgePart {
  double StartParam = 0, EndParam = 0;
  TFPoint StartPoint{}, EndPoint{};
  int32_t EdgeOrientation = 0;
  int32_t CoEdgeOrientation = 0;
};

// The curves. Unbounded is 1 when the edge's parameter range is open at either end.
struct TkvMeshStraightCurve {
  TFPoint Direction{}, Root{};
  int32_t Unbounded = 0;
  TkvMeshEdgePart Edge;
};

struct TkvMeshEllipseCurve {
  TFPoint Center{}, Normal{}, MajorAxis{};
  double RadiusRatio = 0;
  int32_t Unbounded = 0;
  TkvMeshEdgePart Edge;
};

struct TkvMeshBSplineCurve {
  int32_t Degree = 0;
  int32_t Periodic = 0;
  std::span<const TFPoint> ControlPoints;
  std::span<const double> Weights;
  std::span<const double> Knots;
  std::span<const int32_t> Multiplicities;
  int32_t Unbounded = 0;
  TkvMeshEdgePart Edge;
};

// kvEndWire: the orientations of the first coedge of the loop whose edge was accepted, and of that edge (both 0 when
// none was).
struct TkvMeshWireData {
  int32_t CoEdgeOrientation = 0;
  int32_t EdgeOrientation = 0;
};

// kvFile3DVectFile: the model file of a B-rep group and the face to triangulate.
struct TkvMeshFileData {
  int32_t File3DType = 0;
  const char* File3DName = nullptr;
  int32_t IndexFaceMap = 0;
  void* Self = nullptr;
};

// The mesh builder. Every entry takes the face's context first; a surface is accepted when its entry answers 0,
// kvEndMakeShape answers -1 on failure.
class IMeshBuilder {
public:
  virtual ~IMeshBuilder() = default;
  virtual int InitContext(TkvContext* AContext) = 0;
  virtual int FreeContext(TkvContext* AContext) = 0;
  virtual int InitParser(TkvContext* AContext, const TkvMeshParams& AParams) = 0;
  virtual int BeginMakeShape(TkvContext* AContext, const TkvMeshShapeData& AShape) = 0;
  virtual int AddPlaneSurface(TkvContext* AContext, const TkvMeshPlaneSurface& ASurface) = 0;
  virtual int AddConeSurface(TkvContext* AContext, const TkvMeshConeSurface& ASurface) = 0;
  virtual int AddSphereSurface(TkvContext* AContext, const TkvMeshSphereSurface& ASurface) = 0;
  virtual int AddTorusSurface(TkvContext* AContext, const TkvMeshTorusSurface& ASurface) = 0;
  virtual int AddSplineSurface(TkvContext* AContext, const TkvMeshSplineSurface& ASurface) = 0;
  virtual int BeginWire(TkvContext* AContext) = 0;
  virtual int AddStraight(TkvContext* AContext, const TkvMeshStraightCurve& ACurve) = 0;
  virtual int AddEllipse(TkvContext* AContext, const TkvMeshEllipseCurve& ACurve) = 0;
  virtual int AddBSpline(TkvContext* AContext, const TkvMeshBSplineCurve& ACurve) = 0;
  virtual int EndWire(TkvContext* AContext, const TkvMeshWireData& AWire) = 0;
  // ACallbacks is nil for a face whose surface was refused.
  virtual int EndMakeShape(TkvContext* AContext, const TkvMeshCallbacks* ACallbacks) = 0;
  virtual int File3DVectFile(TkvContext* AContext, const TkvMeshFileData& AFile, const TkvMeshCallbacks& ACallbacks) = 0;
};

// The implementation the entry points call; nil (the default) is the absent one. Not owned: it must outlive every
// call. Setting it while other threads mesh is the caller's affair.
void SetMeshBuilder(IMeshBuilder* ABuilder);
IMeshBuilder* GetMeshBuilder();

// The process switch, off by default: on, EnsureMeshBuilder answers false on every thread.
extern std::atomic<bool> MeshBuilderDisabled;

// The per-thread switch, off at the start of every thread.
void DisableMeshBuilderForThread();
void EnableMeshBuilderForThread();
bool IsMeshBuilderDisabledForThread();

// The one-time set-up of the process (std::call_once); answers whether a mesh builder is bound. No library is
// loaded: AFolder is not used, and the working folder is left alone.
bool LoadMeshBuilder(const UnicodeString& AFolder);
// False while the builder is switched off for the thread or the process; otherwise the set-up runs once and the
// answer is whether a builder is bound.
bool EnsureMeshBuilder();

// The guarded entry points: -1 without a builder or when the call raises.
int kvInitContext(TkvContext* AContext);
int kvFreeContext(TkvContext* AContext);
int kvInitParser(TkvContext* AContext, const TkvMeshParams& AParams);
int kvBeginMakeShape(TkvContext* AContext, const TkvMeshShapeData& AShape);
int kvAddPlaneSurface(TkvContext* AContext, const TkvMeshPlaneSurface& ASurface);
int kvAddConeSurface(TkvContext* AContext, const TkvMeshConeSurface& ASurface);
int kvAddSphereSurface(TkvContext* AContext, const TkvMeshSphereSurface& ASurface);
int kvAddTorusSurface(TkvContext* AContext, const TkvMeshTorusSurface& ASurface);
int kvAddSplineSurface(TkvContext* AContext, const TkvMeshSplineSurface& ASurface);
int kvBeginWire(TkvContext* AContext);
int kvAddStraight(TkvContext* AContext, const TkvMeshStraightCurve& ACurve);
int kvAddEllipse(TkvContext* AContext, const TkvMeshEllipseCurve& ACurve);
int kvAddBSpline(TkvContext* AContext, const TkvMeshBSplineCurve& ACurve);
int kvEndWire(TkvContext* AContext, const TkvMeshWireData& AWire);
int kvEndMakeShape(TkvContext* AContext, const TkvMeshCallbacks* ACallbacks);
int kvFile3DVectFile(TkvContext* AContext, const TkvMeshFileData& AFile, const TkvMeshCallbacks& ACallbacks);
