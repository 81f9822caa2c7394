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

#include "foundation/kvSysUtils.h"

// The mesh builder's handle of one face, kept in the face (TkvBrepFace) and handed to every entry point.
struct TkvContext {
  int32_t MagicBegin = 0;
  void* Context = nullptr;  // nil when the face has none
  int32_t MagicEnd = 0;
};

// A callback into the system; the mesh feed casts each to its own signature.
using TkvMeshCallback = void*;

// What a mesh request carries (TkvBrepEntity::GetMeshBrep): the model file of a B-rep group, the face to
// triangulate, the callbacks and the objects they are called for.
struct TkvInitMeshBuilderData {
  int32_t File3DType = 0;  // 0 IGES, 1 STEP, 2 B-rep, 4 other
  const char* File3DName = nullptr;
  int32_t IndexFaceMap = 0;  // the face to triangulate
  TkvMeshCallback DrawWireFunc = nullptr;
  TkvMeshCallback DrawISOFunc = nullptr;
  TkvMeshCallback DrawTestFunc = nullptr;
  TkvMeshCallback TriangleFunc = nullptr;
  void* Self = nullptr;
  void* Creator = nullptr;
  void* MeshParam = nullptr;  // handed back to the callbacks
  TkvMeshCallback NewFaceGroupFunc = nullptr;
  TkvMeshCallback StopFunc = nullptr;
  TkvMeshCallback BeginSegment = nullptr;
  TkvMeshCallback EndSegment = nullptr;
};

// The parameters of kvInitParser, filled from a mesh request and a deviation coefficient.
struct TkvMeshParams {
  void* Self = nullptr;
  void* Creator = nullptr;
  TkvMeshCallback DrawWireFunc = nullptr;
  TkvMeshCallback DrawISOFunc = nullptr;
  TkvMeshCallback DrawTestFunc = nullptr;
  TkvMeshCallback StopFunc = nullptr;
  double DeviationCoefficient = 0;
  int32_t TopologyInformation = 1;  // always 1
  int32_t SecondSwitch = 0;         // always 0
};

// The records of the other entry points; the mesh feed defines them.
struct TkvMeshShapeData;
struct TkvMeshPlaneSurface;
struct TkvMeshConeSurface;
struct TkvMeshSphereSurface;
struct TkvMeshTorusSurface;
struct TkvMeshSplineSurface;
struct TkvMeshStraightCurve;
struct TkvMeshEllipseCurve;
struct TkvMeshBSplineCurve;
struct TkvMeshWireData;
struct TkvMeshCallbacks;
struct TkvMeshFileData;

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
