// The external mesh builder: the switches, the one-time set-up and the guarded entry points.
#include "entities/kvMeshBuilderWrapper.h"

#include <mutex>

// Forwards mesh requests to one process-wide builder object and turns a missing builder or an
// exception into -1. Each entry point wraps its arguments in a lambda and gives it to Guarded,
// which reads the shared pointer and makes the call on the caller's thread. The two switches are
// consulted by EnsureMeshBuilder and not by Guarded, so code that must respect them has to ask
// EnsureMeshBuilder before it calls the entry points.
std::atomic<bool> MeshBuilderDisabled{false};

namespace {

std::atomic<IMeshBuilder*> TheMeshBuilder{nullptr};
// Each thread has its own copy, so it needs no atomic, and changing it on one thread leaves the
// others as they were.
thread_local bool ThreadMeshBuilderDisabled = false;

// Calls AEntry on the builder; -1 without one or when the call raises.
template <class F>
int Guarded(F AEntry)
{
  // One load into a local keeps the null test and the call on the same object even if
  // SetMeshBuilder stores another in between. The acquire pairs with the release in
  // SetMeshBuilder, so what was written to the builder before it was set is visible here.
  IMeshBuilder* builder = TheMeshBuilder.load(std::memory_order_acquire);
  if (!builder) return -1;
  try {
    // The builder's own answer passes through unchanged, so a -1 it returns looks the same as a
    // missing builder.
    return AEntry(*builder);
  } catch (...) {
    return -1;
  }
}

}  // namespace

void SetMeshBuilder(IMeshBuilder* ABuilder) { TheMeshBuilder.store(ABuilder, std::memory_order_release); }

IMeshBuilder* GetMeshBuilder() { return TheMeshBuilder.load(std::memory_order_acquire); }

void DisableMeshBuilderForThread() { ThreadMeshBuilderDisabled = true; }

void EnableMeshBuilderForThread() { ThreadMeshBuilderDisabled = false; }

bool IsMeshBuilderDisabledForThread() { return ThreadMeshBuilderDisabled; }

bool LoadMeshBuilder(const UnicodeString&)
{
  // There is no library to bind on this platform: the set-up only marks itself done, once for the process.
  static std::once_flag once;
  std::call_once(once, [] {});
  // The pointer is read anew on each call, so a builder set after the first call is still seen.
  return GetMeshBuilder() != nullptr;
}

bool EnsureMeshBuilder()
{
  // Relaxed order is enough because the flag publishes no other data.
  if (ThreadMeshBuilderDisabled || MeshBuilderDisabled.load(std::memory_order_relaxed)) return false;
  return LoadMeshBuilder(UnicodeString());
}

int kvInitContext(TkvContext* AContext)
{
  return Guarded([&](IMeshBuilder& B) { return B.InitContext(AContext); });
}

int kvFreeContext(TkvContext* AContext)
{
  return Guarded([&](IMeshBuilder& B) { return B.FreeContext(AContext); });
}

int kvInitParser(TkvContext* AContext, const TkvMeshParams& AParams)
{
  return Guarded([&](IMeshBuilder& B) { return B.InitParser(AContext, AParams); });
}

int kvBeginMakeShape(TkvContext* AContext, const TkvMeshShapeData& AShape)
{
  return Guarded([&](IMeshBuilder& B) { return B.BeginMakeShape(AContext, AShape); });
}

int kvAddPlaneSurface(TkvContext* AContext, const TkvMeshPlaneSurface& ASurface)
{
  return Guarded([&](IMeshBuilder& B) { return B.AddPlaneSurface(AContext, ASurface); });
}

int kvAddConeSurface(TkvContext* AContext, const TkvMeshConeSurface& ASurface)
{
  return Guarded([&](IMeshBuilder& B) { return B.AddConeSurface(AContext, ASurface); });
}

int kvAddSphereSurface(TkvContext* AContext, const TkvMeshSphereSurface& ASurface)
{
  return Guarded([&](IMeshBuilder& B) { return B.AddSphereSurface(AContext, ASurface); });
}

int kvAddTorusSurface(TkvContext* AContext, const TkvMeshTorusSurface& ASurface)
{
  return Guarded([&](IMeshBuilder& B) { return B.AddTorusSurface(AContext, ASurface); });
}

int kvAddSplineSurface(TkvContext* AContext, const TkvMeshSplineSurface& ASurface)
{
  return Guarded([&](IMeshBuilder& B) { return B.AddSplineSurface(AContext, ASurface); });
}

int kvBeginWire(TkvContext* AContext)
{
  return Guarded([&](IMeshBuilder& B) { return B.BeginWire(AContext); });
}

int kvAddStraight(TkvContext* AContext, const TkvMeshStraightCurve& ACurve)
{
  return Guarded([&](IMeshBuilder& B) { return B.AddStraight(AContext, ACurve); });
}

int kvAddEllipse(TkvContext* AContext, const TkvMeshEllipseCurve& ACurve)
{
  return Guarded([&](IMeshBuilder& B) { return B.AddEllipse(AContext, ACurve); });
}

int kvAddBSpline(TkvContext* AContext, const TkvMeshBSplineCurve& ACurve)
{
  return Guarded([&](IMeshBuilder& B) { return B.AddBSpline(AContext, ACurve); });
}

int kvEndWire(TkvContext* AContext, const TkvMeshWireData& AWire)
{
  return Guarded([&](IMeshBuilder& B) { return B.EndWire(AContext, AWire); });
}

int kvEndMakeShape(TkvContext* AContext, const TkvMeshCallbacks* ACallbacks)
{
  return Guarded([&](IMeshBuilder& B) { return B.EndMakeShape(AContext, ACallbacks); });
}

int kvFile3DVectFile(TkvContext* AContext, const TkvMeshFileData& AFile, const TkvMeshCallbacks& ACallbacks)
{
  return Guarded([&](IMeshBuilder& B) { return B.File3DVectFile(AContext, AFile, ACallbacks); });
}
