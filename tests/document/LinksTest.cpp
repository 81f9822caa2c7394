// Placeholders: resolution by name, handle, index and arrow kind, resolving once, the layer links of storing
// objects, exact-class recognition, and a read that fails before its link pass.
#include <gtest/gtest.h>

#include <vector>

#include "DocumentTestClasses.h"

using namespace dtest;

namespace {

// A LAYER table holding "0" (0x10), "DIM" (0x11) and "Walls" (0x12).
TObjectPtr<TkvDXFTable> MakeLayers()
{
  TObjectPtr<TkvDXFTable> layers(new TkvDXFTable());
  layers->SetName(u"LAYER");
  layers->AddEntity(NewItem(u"0", nullptr, 0x10));
  layers->AddEntity(NewItem(u"DIM", nullptr, 0x11));
  layers->AddEntity(NewItem(u"Walls", nullptr, 0x12));
  return layers;
}

}  // namespace

TEST(Link, ResolvesByNameHandleAndIndex)
{
  auto layers = MakeLayers();
  EXPECT_EQ(Make<TkvLinkObject>(u"WALLS")->GetObject(layers.get()), layers->GetEntity(2));
  EXPECT_EQ(Make<TkvLinkObject>(lodtHandle, 0x11)->GetObject(layers.get()), layers->GetEntity(1));
  EXPECT_EQ(Make<TkvLinkObject>(lodtHandle, 0x99)->GetObject(layers.get()), nullptr);
  EXPECT_EQ(Make<TkvLinkObject>(lodtIndex, 0)->GetObject(layers.get()), layers->GetEntity(0));
  EXPECT_EQ(Make<TkvLinkObject>(lodtIndex, 3)->GetObject(layers.get()), nullptr);
  EXPECT_EQ(Make<TkvLinkObject>(lodtIndex, 0xFFFFFFFFull)->GetObject(layers.get()), nullptr);  // index -1
  EXPECT_EQ(Make<TkvLinkObject>(u"DIM")->GetObject(nullptr), nullptr);
}

TEST(Link, AResolvedPlaceholderAnswersTheSameObjectForAnotherOwner)
{
  auto layers = MakeLayers();
  auto other = MakeLayers();
  auto link = Make<TkvLinkObject>(u"dim");
  TkvDXFEntity* found = link->GetObject(layers.get());
  EXPECT_EQ(found, layers->GetEntity(1));
  EXPECT_EQ(link->GetObject(other.get()), found);
  EXPECT_EQ(link->GetObject(nullptr), found);
}

TEST(Link, NamesOfTheKinds)
{
  EXPECT_EQ(Make<TkvLinkObject>(int8_t{2})->GetName(), u"_CLOSED");
  EXPECT_EQ(Make<TkvLinkObject>(int8_t{0})->GetName(), u"_CLOSEDFILLED");
  EXPECT_EQ(Make<TkvLinkObject>(int8_t{20})->GetName(), u"_NONE");
  EXPECT_EQ(Make<TkvLinkObject>(int8_t{-1})->GetName(), u"");
  EXPECT_EQ(Make<TkvLinkObject>(lodtHandle, 0x10)->GetName(), u"");
  auto link = Make<TkvLinkObject>(lodtHandle, 0x10);
  link->SetName(u"N");
  EXPECT_EQ(link->GetLinkType(), lodtName);
  EXPECT_EQ(GetLinkOrEntityName(link.get()), u"N");
  EXPECT_EQ(GetLinkOrEntityName(nullptr), u"");
  EXPECT_EQ(GetLinkOrEntityName(MakeLayers().get()), u"LAYER");

  TkvLinkObjectData data;
  data.LinkType = lodtDimArrow;
  data.Value = 4;
  EXPECT_EQ(TkvLinkObject(data).GetName(), UnicodeString(ArrowNameOf(4)));
}

TEST(Link, APlaceholderIsRecognisedByItsExactClass)
{
  auto link = Make<TkvLinkObject>(u"A");
  EXPECT_TRUE(IsLinkObject(link.get()));
  EXPECT_FALSE(IsLinkObject(Make<TDerivedLink>().get()));
  EXPECT_FALSE(IsLinkObject(Make<TkvDXFEntity>().get()));
  EXPECT_FALSE(IsLinkObject(nullptr));

  // Holders do not count placeholders.
  TkvTableItem holder;
  holder.SetItem(link.get());
  EXPECT_TRUE(holder.IsLink());
  EXPECT_EQ(link->Holders().Count(), 1);
  holder.SetItem(nullptr);
}

TEST(Link, StoringObjectsResolveTheirLayerInTheLayerTable)
{
  auto doc = Make<TkvDXFConverter>();
  auto layers = MakeLayers();
  doc->SetSection(csLayers, layers.get());
  auto byName = Make<TkvLinkObject>(u"walls");
  auto byHandle = Make<TkvLinkObject>(lodtHandle, 0x11);
  auto missing = Make<TkvLinkObject>(lodtHandle, 0x4711);

  std::vector<TObjectPtr<TTestEntity>> entities;
  for (TkvLinkObject* link : {byName.get(), byHandle.get(), missing.get()}) {
    entities.emplace_back(NewEntity());
    entities.back()->SetLayer(link);
    EXPECT_EQ(link->GetNamedItem(), nullptr);
  }
  EXPECT_EQ(byName->Holders().Count(), 1);
  for (auto& e : entities) e->ResolveLinks(doc.get());
  EXPECT_EQ(entities[0]->GetLayer(), layers->GetEntity(2));
  EXPECT_EQ(entities[1]->GetLayer(), layers->GetEntity(1));
  EXPECT_EQ(entities[2]->GetLayer(), layers->GetEntity(0));  // an unmatched handle gives layer "0"
  EXPECT_EQ(entities[0]->GetConverter(), doc.get());
  EXPECT_EQ(byName->Holders().Count(), 0);
  EXPECT_EQ(layers->GetEntity(2)->GetNamedItem()->RefCount(), 2);

  // A name no layer has makes the document create the layer.
  auto unknown = Make<TkvLinkObject>(u"NEW");
  auto e = Make<TTestEntity>();
  e->SetLayer(unknown.get());
  e->ResolveLinks(doc.get());
  ASSERT_NE(e->GetLayer(), nullptr);
  EXPECT_EQ(e->GetLayer()->GetName(), u"NEW");
  EXPECT_EQ(layers->FindEntByName(u"new"), e->GetLayer());

  // Files hold layer names the interactive check refuses ("A/B"): the layer is made all the same, or the read fails.
  auto slashed = Make<TkvLinkObject>(u"A/B");
  auto f = Make<TTestEntity>();
  f->SetLayer(slashed.get());
  EXPECT_NO_THROW(f->ResolveLinks(doc.get()));
  ASSERT_NE(f->GetLayer(), nullptr);
  EXPECT_EQ(f->GetLayer()->GetName(), u"A/B");
  f->SetLayer(nullptr);
  f->SetConverter(nullptr);
  e->SetLayer(nullptr);
  for (auto& x : entities) x->SetConverter(nullptr);
  e->SetConverter(nullptr);
  doc->SetSection(csLayers, nullptr);
}

TEST(Link, AReadThatFailsBeforeItsLinkPassLeavesNoDanglingPlaceholder)
{
  // The reader owns its placeholders; the model's holders refer to them. The read fails, the reader is destroyed
  // first, then the half-read model: every holder was let go by its placeholder and releases nothing.
  struct Reader {
    std::vector<TObjectPtr<TkvLinkObject>> Links;
    TkvLinkObject* ByName(const UnicodeString& AName)
    {
      Links.emplace_back(new TkvLinkObject(AName));
      return Links.back().get();
    }
  };
  auto model = Make<TkvDXFGroupName>();
  auto styles = Make<TkvDXFTable>();
  styles->SetInternalFlags(InternalFlagCountedChildren);
  {
    Reader reader;
    TkvLinkObject* layer = reader.ByName(u"WALLS");
    for (int i = 0; i < 3; ++i) {
      TTestEntity* e = NewEntity(0x100 + i);
      e->SetLayer(layer);
      model->AddEntity(e);
    }
    auto* context = new TkvDXFObjectContextData();
    context->SetScale(reader.ByName(u"1:2"));
    styles->AddEntity(context);
    EXPECT_EQ(layer->Holders().Count(), 3);
    // The read fails here: no link pass.
  }
  EXPECT_EQ(model->GetEntity(0)->GetLayer(), nullptr);
  EXPECT_EQ(static_cast<TkvDXFObjectContextData*>(styles->GetEntity(0))->GetScale(), nullptr);
  model.reset();
  styles.reset();
}
