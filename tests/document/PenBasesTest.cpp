// The pen bases: line-type scale, the line-type reference and the pattern an entity draws with, the defining point,
// extrusion, line weight and Z thickness, and their after-load steps.
#include <gtest/gtest.h>

#include <vector>

#include "ItemTestClasses.h"
#include "document/DXFConvReadRepairs.h"
#include "document/DXFConvPenBases.h"
#include "document/kvLines.h"

using namespace itest;

namespace {

// A document with the standard line types and a line type DASHED.
struct TPenFixture {
  TObjectPtr<TkvDXFConverter> Doc = Make<TkvDXFConverter>();
  TkvDXFLineType* ByLayer;
  TkvDXFLineType* ByBlock;
  TkvDXFLineType* Dashed;

  TPenFixture()
  {
    ByLayer = EntityAs<TkvDXFLineType>(Doc->GetOrCreateNamedItem(u"BYLAYER", csLTypes));
    ByBlock = EntityAs<TkvDXFLineType>(Doc->GetOrCreateNamedItem(u"BYBLOCK", csLTypes));
    Dashed = EntityAs<TkvDXFLineType>(Doc->GetOrCreateNamedItem(u"DASHED", csLTypes));
    const double parts[] = {0.5, -0.25};
    Dashed->GetLines()->Initialize(parts);
    Doc->Loads(Dashed);
  }
};

}  // namespace

TEST(PenBases, ScaleExtrusionAndWeightSetters)
{
  auto line = Make<TkvDXFPenLine>();
  EXPECT_EQ(line->GetLineTypeScale(), 1.0);
  EXPECT_EQ(line->GetLineWeight(), -1);
  EXPECT_EQ(line->GetZThick(), 0);
  EXPECT_FALSE(line->HasExtrusion());
  EXPECT_EQ(line->GetExtrusion(), (TFPoint{0, 0, 1}));
  EXPECT_TRUE(line->IsDrawingEntity());

  // The scale is stored as given; the after-load sequence repairs one no line type is drawn with, and notes it.
  line->SetLineTypeScale(-2);
  EXPECT_EQ(line->GetLineTypeScale(), -2);
  auto doc = Make<TkvDXFConverter>();
  line->RepairReadValues(*doc);
  EXPECT_EQ(line->GetLineTypeScale(), 2);
  EXPECT_EQ(doc->ReadRepairs().Count(rrLineTypeScale), 1);

  // A direction is stored as given; one within 1e-9 of (0, 0, 1) in each coordinate is no direction at all.
  line->SetExtrusion({0, 0, -2});
  EXPECT_TRUE(line->HasExtrusion());
  EXPECT_EQ(line->GetExtrusion(), (TFPoint{0, 0, -2}));
  line->SetExtrusion({0, 0, 1.0000000001});
  EXPECT_FALSE(line->HasExtrusion());
  EXPECT_EQ(line->GetExtrusion(), (TFPoint{0, 0, 1}));
  line->SetExtrusion({1e-8, 0, 1});
  EXPECT_TRUE(line->HasExtrusion());

  // A weight code is taken only while the weight is by layer.
  struct Case {
    double Before;
    double After;
  };
  for (const Case c : {Case{-1, 0.5}, Case{-3, -3}, Case{0.25, 0.25}, Case{-2, -2}}) {
    line->SetLineWeight(c.Before);
    line->SetLWeight(50);
    EXPECT_EQ(line->GetLineWeight(), c.After) << c.Before;
  }
  // GetThickness is the pen (the line weight); the Z thickness is apart.
  line->SetLineWeight(0.35);
  line->SetZThick(7);
  EXPECT_EQ(line->GetThickness(), 0.35);
  EXPECT_EQ(line->GetZThick(), 7);
}

TEST(PenBases, TheExtrusionIsAppliedOnceHoweverOftenTheEntityLoads)
{
  TPenFixture f;
  auto line = Make<TkvDXFPenLine>();
  line->SetExtrusion({0, 0, -1});
  line->SetPoint({5, 0, 0});
  f.Doc->Loads(line.get());
  EXPECT_EQ(line->GetPoint(), (TFPoint{-5, 0, 0}));
  EXPECT_TRUE(line->IsExtrusionApplied());
  f.Doc->Loads(line.get());
  line->Loaded(f.Doc.get());
  EXPECT_EQ(line->GetPoint(), (TFPoint{-5, 0, 0}));

  // A copy of a converted entity is in world coordinates already; a copy of one not loaded yet converts on load.
  auto copy = Make<TkvDXFPenLine>();
  copy->AssignEntity(line.get());
  EXPECT_EQ(copy->GetPoint(), (TFPoint{-5, 0, 0}));
  EXPECT_EQ(copy->GetExtrusion(), (TFPoint{0, 0, -1}));
  copy->Loaded(nullptr);
  EXPECT_EQ(copy->GetPoint(), (TFPoint{-5, 0, 0}));

  auto unloaded = Make<TkvDXFPenLine>();
  unloaded->SetExtrusion({0, 0, -1});
  unloaded->SetPoint({1, 2, 3});
  auto fresh = Make<TkvDXFPenLine>();
  fresh->AssignEntity(unloaded.get());
  fresh->Loaded(nullptr);
  EXPECT_EQ(fresh->GetPoint(), (TFPoint{-1, 2, -3}));

  // A general direction: the point goes through the arbitrary axes of the direction.
  auto tilted = Make<TkvDXFPenLine>();
  tilted->SetExtrusion({1, 0, 0});
  tilted->SetPoint({1, 2, 3});
  tilted->Loaded(nullptr);
  EXPECT_NEAR(tilted->GetPoint().X, 3, 1e-12);
  EXPECT_NEAR(tilted->GetPoint().Y, 1, 1e-12);
  EXPECT_NEAR(tilted->GetPoint().Z, 2, 1e-12);

  // Without an extrusion nothing moves, and an extrusion set after the first load does not move the point either.
  auto plain = Make<TkvDXFPenLine>();
  plain->SetPoint({5, 0, 0});
  plain->Loaded(nullptr);
  plain->SetExtrusion({0, 0, -1});
  plain->Loaded(nullptr);
  EXPECT_EQ(plain->GetPoint(), (TFPoint{5, 0, 0}));
}

TEST(PenBases, ThePatternAnEntityDrawsWith)
{
  TPenFixture f;
  auto entity = Make<TkvDXFPenLine>();
  // Nothing set: the shared solid pattern.
  EXPECT_EQ(entity->GetLines(), SharedEmptyLines());
  EXPECT_TRUE(entity->IsOnePixelOptimisationValid());

  // BYLAYER on a dashed layer: the layer's pattern.
  TkvDXFLayer* layer = f.Doc->LayerByName(u"Pipes");
  layer->SetLineType(f.Dashed);
  entity->SetLayer(layer);
  entity->SetLineType(f.ByLayer);
  EXPECT_EQ(entity->GetLines(), f.Dashed->GetLines());
  EXPECT_FALSE(entity->IsOnePixelOptimisationValid());

  // A line type of its own wins over the layer; BYBLOCK answers its own empty pattern.
  TkvDXFLayer* plain = f.Doc->LayerByName(u"Plain");
  entity->SetLayer(plain);
  entity->SetLineType(f.Dashed);
  EXPECT_EQ(entity->GetLines(), f.Dashed->GetLines());
  EXPECT_FALSE(entity->IsOnePixelOptimisationValid());
  entity->SetLayer(layer);
  entity->SetLineType(f.ByBlock);
  EXPECT_EQ(entity->GetLines(), f.ByBlock->GetLines());
  EXPECT_TRUE(entity->IsOnePixelOptimisationValid());

  // No line type: the layer's pattern.
  entity->SetLineType(nullptr);
  EXPECT_EQ(entity->GetLines(), f.Dashed->GetLines());
}

TEST(PenBases, AfterARead)
{
  TPenFixture f;
  // Placeholders become the line types they name; one that names nothing leaves no line type, and the load gives
  // that entity BYLAYER.
  TkvLinkObject dashedLink(u"dashed");
  TkvLinkObject missingLink(u"NOSUCH");
  auto named = Make<TkvDXFPenLine>();
  auto missing = Make<TkvDXFPenLine>();
  auto bare = Make<TkvDXFPenLine>();
  named->SetLineType(&dashedLink);
  missing->SetLineType(&missingLink);
  for (TkvDXFPenLine* e : {named.get(), missing.get(), bare.get()}) e->ResolveLinks(f.Doc.get());
  EXPECT_EQ(named->GetLineType(), f.Dashed);
  EXPECT_EQ(missing->GetLineType(), nullptr);
  for (TkvDXFPenLine* e : {named.get(), missing.get(), bare.get()}) f.Doc->Loads(e);
  EXPECT_EQ(named->GetLineType(), f.Dashed);
  EXPECT_EQ(missing->GetLineType(), f.ByLayer);
  EXPECT_EQ(bare->GetLineType(), f.ByLayer);

  // Without a document no line type is given.
  auto alone = Make<TkvDXFPenLine>();
  alone->Loaded(nullptr);
  EXPECT_EQ(alone->GetLineType(), nullptr);
}

TEST(PenBases, CopiesAndTheLineTypeReference)
{
  TPenFixture f;
  auto source = Make<TkvDXFPenLine>();
  source->SetLineType(f.Dashed);
  source->SetLayer(f.Doc->LayerByName(u"Walls"));
  source->SetPoint({1, 2, 3});
  source->SetZThick(4);
  source->SetLineWeight(0.5);
  source->SetLineTypeScale(3);
  source->SetExtrusion({0, 1, 0});
  auto copy = Make<TkvDXFPenLine>();
  copy->SetExtrusion({1, 0, 0});
  copy->AssignEntity(source.get());
  EXPECT_EQ(copy->GetLineType(), f.Dashed);
  EXPECT_EQ(copy->GetLayer(), source->GetLayer());
  EXPECT_EQ(copy->GetPoint(), (TFPoint{1, 2, 3}));
  EXPECT_EQ(copy->GetZThick(), 4);
  EXPECT_EQ(copy->GetLineWeight(), 0.5);
  EXPECT_EQ(copy->GetLineTypeScale(), 3);
  EXPECT_EQ(copy->GetExtrusion(), (TFPoint{0, 1, 0}));
  source->SetExtrusion({0, 0, 1});
  copy->AssignEntity(source.get());
  EXPECT_FALSE(copy->HasExtrusion());

  // The reference counts: the table's membership and the two holders.
  EXPECT_EQ(f.Dashed->GetNamedItem()->RefCount(), 3);
  copy.reset();
  EXPECT_EQ(f.Dashed->GetNamedItem()->RefCount(), 2);

  // A line type that no table owns lives as long as an entity holds it.
  bool destroyed = false;
  auto* loose = new TWatchedLineType();
  loose->W.Destroyed = &destroyed;
  source->SetLineType(loose);
  EXPECT_EQ(f.Dashed->GetNamedItem()->RefCount(), 1);
  EXPECT_FALSE(destroyed);
  source.reset();
  EXPECT_TRUE(destroyed);
}
