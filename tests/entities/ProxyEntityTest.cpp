// The proxy entity: its sub-entities, their box, their iteration; the surface and SEQEND kinds; a proxy filled from
// a proxy-graphics stream and loaded into a document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvProxy.h"
#include "entities/DXFConvProxyGraphics.h"
#include "support/ProxyGraphicsWriter.h"

namespace proxy_entity_test {

using entitiestest::NewDrawing;

// AEntity added to model space and loaded as a read loads it: its sub-entities first.
template <class T>
T* AddLoaded(TkvDXFConverter* ADoc, TObjectPtr<T> AEntity)
{
  // The raw pointer is taken before release() empties the smart pointer; after that the section
  // holds the entity, and raw can be used only while the drawing lives.
  T* raw = AEntity.get();
  EXPECT_GE(ADoc->GetSection(csEntities)->AddEntity(AEntity.release()), 0);
  LoadsPostOrder(raw, ADoc);
  return raw;
}

TObjectPtr<TkvDXFLine> NewLine(const TFPoint& A, const TFPoint& B, bool AVisible = true)
{
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(A);
  line->SetPoint1(B);
  line->SetVisibility(AVisible);
  return line;
}

// The visible line from (5, 5) to (6, 7) gives Left 5, Right 6, Bottom 5 and Top 7. If the hidden
// line counted too, Left and Bottom would be 0. With nothing visible there is no box, which GetBox
// reports as BadRectSentinel.
TEST(ProxyEntity, BoxCoversTheVisibleSubEntitiesOnly)
{
  auto doc = NewDrawing();
  TObjectPtr<TkvDXFProxy> hidden(new TkvDXFProxy());
  // AddEntity returns the index of the new sub-entity and takes it over, hence the release().
  EXPECT_EQ(hidden->AddEntity(NewLine({0, 0, 0}, {1, 1, 0}, false).release()), 0);
  EXPECT_EQ(hidden->AddEntity(NewLine({5, 5, 0}, {6, 7, 0}, false).release()), 1);
  TkvDXFProxy* hiddenRaw = AddLoaded(doc.get(), std::move(hidden));
  EXPECT_EQ(hiddenRaw->GetBox(), BadRectSentinel);

  // A surface is held through a proxy pointer here, so the same box rule is checked for both
  // kinds.
  TObjectPtr<TkvDXFProxy> mixed(new TkvDXFSurface());
  mixed->AddEntity(NewLine({0, 0, 0}, {1, 1, 0}, false).release());
  mixed->AddEntity(NewLine({5, 5, 0}, {6, 7, 0}).release());
  TkvDXFProxy* mixedRaw = AddLoaded(doc.get(), std::move(mixed));
  const TFRect box = mixedRaw->GetBox();
  EXPECT_EQ(box.Left, 5);
  EXPECT_EQ(box.Right, 6);
  EXPECT_EQ(box.Bottom, 5);
  EXPECT_EQ(box.Top, 7);
  EXPECT_EQ(mixedRaw->GetEntType(), ceSurface);
  EXPECT_EQ(hiddenRaw->GetEntType(), ceProxy);
  // The sub-entities were loaded with the proxy: they have their document and handles.
  EXPECT_NE(mixedRaw->GetEntity(1)->GetHandle(), 0u);
}

TEST(ProxyEntity, SubEntityListAndIteration)
{
  TObjectPtr<TkvDXFProxy> proxy(new TkvDXFProxy());
  // A null pointer and the proxy itself are refused and leave the list empty, so the indexes below
  // start from 0.
  EXPECT_FALSE(proxy->InsertEntity(0, nullptr));
  EXPECT_FALSE(proxy->InsertEntity(0, proxy.get()));
  TkvDXFLine* a = NewLine({0, 0, 0}, {1, 0, 0}).release();
  TkvDXFLine* b = NewLine({0, 0, 0}, {0, 1, 0}).release();
  TkvDXFLine* c = NewLine({0, 0, 0}, {0, 0, 1}).release();
  EXPECT_TRUE(proxy->InsertEntity(0, a));
  // Inserting at 0 pushes a to index 1. With c appended at 2 the order is b, a, c, which the
  // iteration below must follow.
  EXPECT_TRUE(proxy->InsertEntity(0, b));
  EXPECT_EQ(proxy->AddEntity(c), 2);
  EXPECT_EQ(proxy->GetEntity(0), b);
  EXPECT_EQ(proxy->IndexOfEntity(a), 1);
  EXPECT_THROW(proxy->GetEntity(3), EListError);

  // The procedure sees the proxy, then each sub-entity; the finishing procedure comes last.
  struct TLog {
    std::vector<const TkvDXFEntity*> Seen;
    int Finished = 0;
  } log;
  // The lambdas capture nothing; the log is handed over as a plain pointer and comes back as S.
  const TkvCADEntityProc proc([](void* S, TkvDXFEntity* E) {
    static_cast<TLog*>(S)->Seen.push_back(E);
    return 0;
  }, &log);
  const TkvCADEntityProc finish([](void* S, TkvDXFEntity*) {
    ++static_cast<TLog*>(S)->Finished;
    return 0;
  }, &log);
  proxy->DoIterate(nullptr, proc, finish);
  EXPECT_EQ(log.Seen, (std::vector<const TkvDXFEntity*>{proxy.get(), b, a, c}));
  EXPECT_EQ(log.Finished, 1);

  // Deleting unlinks (the caller owns the sub-entity then); replacing unlinks the old one; Clear(true) frees.
  TkvDXFEntity* removed = proxy->DeleteEntity(0);
  // Taking b out leaves a at 0 and c at 1.
  EXPECT_EQ(removed, b);
  EXPECT_EQ(proxy->GetCount(), 2);
  // This puts b in the place of a, so a now belongs to the test and needs the FreeObject below.
  // The proxy keeps b and c, which Clear(true) frees; freeing either by hand would free it twice.
  proxy->SetEntity(0, removed);
  EXPECT_EQ(proxy->GetEntity(0), b);
  FreeObject(a);
  proxy->Clear(true);
  EXPECT_EQ(proxy->GetCount(), 0);
}

TEST(ProxyEntity, FilledFromProxyGraphicsAndLoaded)
{
  auto doc = NewDrawing();
  qtest::ProxyGraphicsWriter w;
  // A type 14 record only sets the colour, so three records give two entities.
  w.Record(14, qtest::ProxyFields().Int(3));
  w.Record(6, qtest::ProxyFields().Points({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}}));
  w.Record(2, qtest::ProxyFields().Point({10, 10, 0}).Double(1).Point({0, 0, 1}));
  const std::vector<uint8_t> bytes = w.Bytes();
  TCustomAlignedDataReader reader(bytes, acR2000);
  std::vector<TObjectPtr<TkvDXFEntity>> entities;
  std::vector<TkvProxyAttributes> attributes;
  ReadProxyGraphics(entities, attributes, doc.get(), reader);
  ASSERT_EQ(entities.size(), 2u);
  TObjectPtr<TkvDXFProxy> proxy(new TkvDXFProxy());
  // Ownership moves from the vector to the proxy; the attributes stay behind in their own list.
  for (auto& entity : entities) ASSERT_GE(proxy->AddEntity(entity.release()), 0);
  TkvDXFProxy* raw = AddLoaded(doc.get(), std::move(proxy));
  const TFRect box = raw->GetBox();
  EXPECT_NEAR(box.Left, 0, 1e-9);
  EXPECT_NEAR(box.Bottom, 0, 1e-9);
  // Right and Top come from the circle, 10 + 1 = 11, while Left and Bottom come from the
  // polyline's first point.
  EXPECT_NEAR(box.Right, 11, 1e-9);
  EXPECT_NEAR(box.Top, 11, 1e-9);
  // The colour was set once, before both entities, and still stands at the second.
  EXPECT_EQ(attributes[1].ColorIndex, 3);
}

TEST(ProxyEntity, SeqendAndRegistration)
{
  RegisterComplexEntityClasses();
  TObjectPtr<TkvDXFGroup> group(new TkvDXFGroup());
  TObjectPtr<TkvDXFSeqend> seqend(new TkvDXFSeqend());
  EXPECT_EQ(seqend->GetEntType(), ceSeqEnd);
  // The group refuses a SEQEND with a negative index. Passing get() instead of release() leaves
  // the smart pointer as the owner after the refusal.
  EXPECT_LT(group->AddEntity(seqend.get()), 0);
  for (const char* name : {"TkvDXFProxy", "TkvDXFSurface", "TkvDXFSeqend", "TkvFlatPoly", "TkvFlatPoly3D",
                           "TkvFlatHatch"})
    EXPECT_NE(GlobalkvTypes().GetClassByClassName(name), nullptr) << name;
}

}  // namespace proxy_entity_test
