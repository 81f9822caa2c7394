// The mesh builder: absent on this platform (every entry -1), its process and thread switches, and a builder that
// is set (a fake) being called through the guards.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "AcisTestSupport.h"

namespace acis_mesh_builder_test {

using namespace acistest;

TEST(AcisMeshBuilder, AbsentBuilderAnswersMinusOneEverywhere)
{
  // The answers below hold only while no builder is set, so a fake left behind by another test
  // stops this one here.
  ASSERT_EQ(GetMeshBuilder(), nullptr);
  EXPECT_FALSE(EnsureMeshBuilder());
  EXPECT_FALSE(LoadMeshBuilder(u"/somewhere/with/a/library"));
  TkvContext context;
  TkvMeshParams params;
  const TkvMeshShapeData shape;
  const TkvMeshPlaneSurface plane;
  const TkvMeshConeSurface cone;
  const TkvMeshSphereSurface sphere;
  const TkvMeshTorusSurface torus;
  const TkvMeshSplineSurface spline;
  const TkvMeshStraightCurve straight;
  const TkvMeshEllipseCurve ellipse;
  const TkvMeshBSplineCurve bspline;
  const TkvMeshWireData wire;
  const TkvMeshCallbacks callbacks;
  const TkvMeshFileData file;
  // A braced list is evaluated from left to right, so the calls run in the written order, and one
  // comparison then covers all 16 answers.
  const std::vector<int> answers = {kvInitContext(&context),
                                    kvFreeContext(&context),
                                    kvInitParser(&context, params),
                                    kvBeginMakeShape(&context, shape),
                                    kvAddPlaneSurface(&context, plane),
                                    kvAddConeSurface(&context, cone),
                                    kvAddSphereSurface(&context, sphere),
                                    kvAddTorusSurface(&context, torus),
                                    kvAddSplineSurface(&context, spline),
                                    kvBeginWire(&context),
                                    kvAddStraight(&context, straight),
                                    kvAddEllipse(&context, ellipse),
                                    kvAddBSpline(&context, bspline),
                                    kvEndWire(&context, wire),
                                    kvEndMakeShape(&context, &callbacks),
                                    kvFile3DVectFile(&context, file, callbacks)};
  // Round brackets matter: they make sixteen elements of -1, where braces would make the two
  // elements 16 and -1.
  EXPECT_EQ(answers, std::vector<int>(16, -1));
  EXPECT_EQ(context.Context, nullptr);
}

TEST(AcisMeshBuilder, SetBuilderIsCalledAndARaisingCallAnswersMinusOne)
{
  TFakeMeshBuilderScope scope;
  EXPECT_TRUE(EnsureMeshBuilder());
  TkvContext context;
  EXPECT_EQ(kvInitContext(&context), 0);
  EXPECT_NE(context.Context, nullptr);
  EXPECT_EQ(kvInitParser(&context, TkvMeshParams()), 0);
  // From here the fake raises inside the call. The guard has to turn that into -1, so that no
  // exception reaches the caller.
  scope.Fake.Throw = true;
  EXPECT_EQ(kvInitParser(&context, TkvMeshParams()), -1);
  // A failed call leaves the context in place, and it can still be freed.
  EXPECT_EQ(kvFreeContext(&context), 0);
  EXPECT_EQ(scope.Fake.Inits, 1);
  EXPECT_EQ(scope.Fake.Frees, 1);
}

TEST(AcisMeshBuilder, ProcessSwitchTurnsTheBuilderOffEverywhere)
{
  TFakeMeshBuilderScope scope;
  MeshBuilderDisabled = true;
  // Starts as the opposite of the expected answer, so a thread that never wrote it would fail the
  // test.
  bool otherThread = true;
  std::thread([&] { otherThread = EnsureMeshBuilder(); }).join();
  const bool thisThread = EnsureMeshBuilder();
  // The switch belongs to the whole process, so it is turned back before the results are checked
  // and before other tests run.
  MeshBuilderDisabled = false;
  EXPECT_FALSE(thisThread);
  EXPECT_FALSE(otherThread);
  EXPECT_TRUE(EnsureMeshBuilder());
}

TEST(AcisMeshBuilder, ThreadSwitchActsOnItsOwnThreadOnly)
{
  TFakeMeshBuilderScope scope;
  // Fixes the order between the threads: the worker sets 1 after its first answer, the main thread
  // then turns itself off and sets 2, and only then does the worker ask again.
  std::atomic<int> phase{0};
  bool workerBefore = false, workerWhileMainOff = false, workerOff = true, workerOn = false;
  std::thread worker([&] {
    workerBefore = EnsureMeshBuilder();
    phase = 1;
    while (phase != 2) std::this_thread::yield();
    workerWhileMainOff = EnsureMeshBuilder();
    DisableMeshBuilderForThread();
    workerOff = EnsureMeshBuilder();
    EnableMeshBuilderForThread();
    workerOn = EnsureMeshBuilder();
  });
  while (phase != 1) std::this_thread::yield();
  DisableMeshBuilderForThread();
  phase = 2;
  // The plain bools written by the worker may be read only after this join.
  worker.join();
  // The worker turned its own switch on again before it ended, yet this thread is still off.
  EXPECT_FALSE(EnsureMeshBuilder());
  EXPECT_TRUE(IsMeshBuilderDisabledForThread());
  // Later tests may run on this same thread, so its switch must not stay off.
  EnableMeshBuilderForThread();
  EXPECT_TRUE(EnsureMeshBuilder());
  EXPECT_TRUE(workerBefore);
  EXPECT_TRUE(workerWhileMainOff);
  EXPECT_FALSE(workerOff);
  EXPECT_TRUE(workerOn);
}

TEST(AcisMeshBuilder, ConcurrentFirstCallsAgree)
{
  std::vector<std::thread> threads;
  // Elements of type int can be written by different threads at once; a vector of bool packs its
  // bits together and would not allow that. The -1 marks an answer never given.
  std::vector<int> answers(8, -1);
  // The index is captured by value because the loop goes on changing it while the threads run.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&answers, i] { answers[i] = EnsureMeshBuilder() ? 1 : 0; });
  for (std::thread& t : threads) t.join();
  // No builder is set here, so the agreed answer is 0, meaning false, from all eight threads.
  EXPECT_EQ(answers, std::vector<int>(8, 0));
}

}  // namespace acis_mesh_builder_test
