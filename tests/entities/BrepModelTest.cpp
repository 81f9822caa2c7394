// The B-rep model: what each node reports, and what freeing a node frees.
#include <gtest/gtest.h>

#include <memory>

#include "AcisTestSupport.h"

namespace brep_model_test {

using namespace acistest;

TEST(BrepModel, KindsReported)
{
  // Pairs in a plain array can hold move-only `unique_ptr` values, which an initializer list for a
  // vector could not hand over. `seBrepEntity` is shared by body, face, root, `TkvBrepBs3Surface`
  // and `TkvBrepIntCurve`, so the kind alone cannot tell these apart.
  const std::pair<std::unique_ptr<TkvEntityBrep>, TkvBrepEntities> table[] = {
      {std::make_unique<TkvBody>(), seBrepEntity},
      {std::make_unique<TkvBrepFace>(), seBrepEntity},
      {std::make_unique<TkvBrepPlaneSurface>(), sePlaneSurface},
      {std::make_unique<TkvBrepConeSurface>(), seConeSurface},
      {std::make_unique<TkvBrepSphereSurface>(), seSphereSurface},
      {std::make_unique<TkvBrepTorusSurface>(), seTorusSurface},
      {std::make_unique<TkvBrepBs3Surface>(), seBrepEntity},
      {std::make_unique<TkvBrepExactSplineSurface>(), seExactSplineSurface},
      {std::make_unique<TkvBrepEllipsCurve>(), seEllipsCurve},
      {std::make_unique<TkvBrepStraightCurve>(), seStraightCurve},
      {std::make_unique<TkvBrepBs3Curve>(), seBs3Curve},
      {std::make_unique<TkvBrepIntCurve>(), seBrepEntity},
      {std::make_unique<TkvBrepExactCurve>(), seExactCurve},
      {std::make_unique<TkvBrepRoot>(), seBrepEntity},
  };
  // `typeid` of the dereferenced node gives its dynamic class, so a failure names the row that
  // broke.
  for (const auto& [node, kind] : table) EXPECT_EQ(node->BrepEntType(), kind) << typeid(*node).name();
}

TEST(BrepModel, ChildFactoriesSetTheParent)
{
  // The root owns the whole chain built below; the raw pointers are borrowed and die with it.
  TkvBrepRoot root;
  TkvBody* body = root.AddBody();
  TkvBrepShell* shell = body->AddLump()->AddShell();
  TkvBrepFace* face = shell->AddFace();
  TkvBrepEdge* edge = face->AddLoop()->AddCoEdge()->AddEdge();
  TkvBrepVertices* vertex = edge->AddVertice();
  EXPECT_EQ(face->Owned(), shell);
  EXPECT_EQ(vertex->Owned(), edge);
  // A body is the top of the parent chain: it does not report the root that made it.
  EXPECT_EQ(body->Owned(), nullptr);
  // Wires and sub-shells get no parent.
  EXPECT_EQ(shell->AddWire()->Owned(), nullptr);
  EXPECT_EQ(shell->AddSubShell()->Owned(), nullptr);
  // Having no parent does not keep a wire or sub-shell out of the shell's own lists.
  EXPECT_EQ(shell->Wire().Count(), 1);
  EXPECT_EQ(shell->SubShell().Count(), 1);
  EXPECT_EQ(shell->Face()[0], face);
  EXPECT_THROW(shell->Face()[1], std::out_of_range);
}

TEST(BrepModel, FreeingTheRootFreesTheTreeAndReleasesFaceContexts)
{
  // Declared before the root, so even when an ASSERT leaves early the tree is destroyed while the
  // builder still exists.
  TFakeMeshBuilderScope builder;
  auto root = std::make_unique<TkvBrepRoot>();
  int withContext = 0;
  for (int b = 0; b < 2; ++b) {
    TkvBrepShell* shell = root->AddBody()->AddLump()->AddShell();
    for (int f = 0; f < 3; ++f) {
      TkvBrepFace* face = shell->AddFace();
      face->SetSufface(std::make_unique<TkvBrepConeSurface>());
      TkvBrepEdge* edge = face->AddLoop()->AddCoEdge()->AddEdge();
      edge->SetCurve(std::make_unique<TkvBrepExactCurve>());
      edge->AddVertice();
      if (f != 1) {  // one face of three keeps no context
        // Counted only after a successful init: 2 bodies with 2 such faces each give 4.
        ASSERT_EQ(kvInitContext(face->GetContex()), 0);
        ++withContext;
      }
    }
  }
  // A face whose surface was dropped.
  root->Body()[0]->Lumps()[0]->Shell()[0]->Face()[2]->SetSufface(nullptr);
  // Freed explicitly, because the count must be read after the face destructors have run. Exact
  // equality catches a missed release as well as a double one.
  root.reset();
  EXPECT_EQ(builder.Fake.Frees, withContext);
}

TEST(BrepModel, AFaceWithoutContextCallsNoBuilder)
{
  // The face gets its own block so that it is destroyed before the count is read.
  TFakeMeshBuilderScope builder;
  { TkvBrepFace face; }
  EXPECT_EQ(builder.Fake.Frees, 0);
}

}  // namespace brep_model_test
