// The colour, layer and line weight an entity draws with, at the top level and inside a chain of inserts being
// drawn (an insert with colour and weight by block on layer "0", inside an insert on a layer of its own).
#include <gtest/gtest.h>

#include <map>

#include "InsertTestClasses.h"

using namespace instest;

namespace {

// An entity with a colour, a layer and a line weight of its own.
class TWeightEntity : public dtest::TTestEntity {
public:
  KV_DECLARE_CLASS()
  double Weight = LineWeightByLayer;
  bool Weighs = true;

  double GetLineWeight() const override { return Weight; }
  bool UsesLineWeight() const override { return Weighs; }
};

KV_IMPLEMENT_CLASS(TWeightEntity, dtest::TTestEntity)

struct TResolved {
  TColor Color;
  TkvDXFLayer* Layer;
  double Weight;
};

// Resolves every entity it is called for with the current insert of the iteration.
struct TResolver {
  TkvDXFConverter* Doc;
  std::map<const TkvDXFEntity*, TResolved> Seen;

  static int Proc(void* Self, TkvDXFEntity* AEntity)
  {
    auto* resolver = static_cast<TResolver*>(Self);
    const TkvDXFInsert* insert = resolver->Doc->GetParams()->Insert;
    resolver->Seen[AEntity] = {GetEntityRealColor(AEntity, insert), GetEntityRealLayer(AEntity, insert),
                               GetEntityRealLineWeight(AEntity, insert)};
    return 1;
  }
};

const TkvColorCAD ByLayer{acIndexColor, 256, {}};
const TkvColorCAD ByBlock{acIndexColor, 0, {}};
constexpr TColor Red = 0x0000FF, Yellow = 0x00FFFF, Green = 0x00FF00, Blue = 0xFF0000, Own = 0x563412;

TkvDXFLayer* NewLayer(TkvDXFConverter* ADoc, const UnicodeString& AName, uint32_t AIndex, double AWeight)
{
  TkvDXFLayer* layer = ADoc->LayerByName(AName);
  layer->SetColorCAD({acIndexColor, AIndex, {}});
  layer->SetLineWeight(AWeight);
  return layer;
}

}  // namespace

TEST(Resolve, ColoursLayersAndLineWeightsThroughTheChainOfInserts)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFLayer* zero = doc->LayerByName(u"0");  // colour 7, weight default
  TkvDXFLayer* l1 = NewLayer(doc.get(), u"L1", 1, 0.30);
  TkvDXFLayer* l2 = NewLayer(doc.get(), u"L2", 3, 0.50);
  TkvDXFLayer* l3 = NewLayer(doc.get(), u"L3", 5, 0.70);

  struct Case {
    const char* Name;
    TkvColorCAD Color;
    TkvDXFLayer* Layer;
    double Weight;
    bool Weighs;
    TColor InsideColor;  // drawn inside the chain
    TkvDXFLayer* InsideLayer;
    double InsideWeight;
    TColor TopColor;  // drawn at the top level
    TkvDXFLayer* TopLayer;
    double TopWeight;
  };
  const Case cases[] = {
      // By block on "0": the nested insert is by block too, so the colour comes from the outer insert.
      {"by block on 0", ByBlock, zero, LineWeightByBlock, true, Yellow, l2, 0.50, clIndex7Code, zero, 0},
      {"by layer on 0", ByLayer, zero, LineWeightByLayer, true, Green, l2, 0.50, clIndex7Code, zero, 0},
      {"by layer on L1", ByLayer, l1, LineWeightByLayer, true, Red, l1, 0.30, Red, l1, 0.30},
      {"own colour on L1", {acRGBColor, Own, {}}, l1, 0.25, true, Own, l1, 0.25, Own, l1, 0.25},
      {"default weight", ByLayer, l3, LineWeightDefault, true, Blue, l3, 0, Blue, l3, 0},
      {"no line weight", ByLayer, l3, 0.25, false, Blue, l3, 0, Blue, l3, 0},
      // Without a layer: index 7 whatever the colour, unless a by-layer or by-block colour resolves through the
      // inserts; the weight stays as it is.
      {"own colour, no layer", {acRGBColor, Own, {}}, nullptr, LineWeightByLayer, true, clIndex7Code, l2,
       LineWeightByLayer, clIndex7Code, nullptr, LineWeightByLayer},
      {"by layer, no layer", ByLayer, nullptr, LineWeightByBlock, true, Green, l2, LineWeightByBlock, clIndex7Code,
       nullptr, LineWeightByBlock},
  };

  TkvDXFBlock* inner = AddBlock(doc.get(), u"INNER");
  std::vector<TWeightEntity*> entities;
  for (const Case& c : cases) {
    auto* entity = new TWeightEntity();
    entity->SetColorCAD(c.Color);
    if (c.Layer) entity->SetLayer(c.Layer);
    entity->Weight = c.Weight;
    entity->Weighs = c.Weighs;
    entities.push_back(entity);
    inner->AddEntity(entity);
  }
  TkvDXFBlock* outer = AddBlock(doc.get(), u"OUTER");
  TkvDXFInsert* nested = AddInsert(doc.get(), outer, inner, {});
  nested->SetColorCAD(ByBlock);
  nested->SetLayer(zero);
  nested->SetLineWeight(LineWeightByBlock);
  TkvDXFInsert* top = AddInsert(doc.get(), nullptr, outer, {});
  top->SetColorCAD({acIndexColor, 2, {}});
  top->SetLayer(l2);
  top->SetLineWeight(0.50);
  LoadConverterEntities(doc.get());

  TResolver resolver{doc.get(), {}};
  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  doc->Iterate({&TResolver::Proc, &resolver}, {}, params);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const TResolved& inside = resolver.Seen.at(entities[i]);
    EXPECT_EQ(inside.Color, c.InsideColor) << c.Name;
    EXPECT_EQ(inside.Layer, c.InsideLayer) << c.Name;
    EXPECT_EQ(inside.Weight, c.InsideWeight) << c.Name;
    EXPECT_EQ(GetEntityRealColor(entities[i], nullptr), c.TopColor) << c.Name;
    EXPECT_EQ(GetEntityRealLayer(entities[i], nullptr), c.TopLayer) << c.Name;
    EXPECT_EQ(GetEntityRealLineWeight(entities[i], nullptr), c.TopWeight) << c.Name;
  }

  // One insert on its own: by block on "0" takes the insert's colour, by layer on "0" the insert's layer's; the
  // insert itself answers its real layer and colour.
  top->SetColorCAD({acIndexColor, 1, {}});
  EXPECT_EQ(GetEntityRealColor(entities[0], top), Red);
  EXPECT_EQ(GetEntityRealColor(entities[1], top), Green);
  EXPECT_EQ(top->RealLayer(), l2);
  EXPECT_EQ(top->RealColor(clByLayerCode), Red);
  EXPECT_EQ(top->RealColor(Blue), Blue);
  EXPECT_EQ(nested->RealLayer(), zero);  // not drawn through the top insert now
  EXPECT_EQ(nested->RealColor(clByLayerCode), clByBlockCode);
  // An insert without a layer gives nothing to an entity on "0": the colour stays unresolved.
  top->SetLayer(nullptr);
  EXPECT_EQ(GetEntityRealColor(entities[0], top), clByBlockCode);
  EXPECT_EQ(GetEntityRealColor(nullptr, top), clIndex7Code);
}

TEST(Resolve, ALayerOfAnExternalReferenceStandsForItsHostLayer)
{
  auto root = Make<TkvDXFConverter>();
  TkvDXFLayer* host = NewLayer(root.get(), u"P|W", 4, 0.35);
  TkvDXFBlock* block = AddBlock(root.get(), u"P");
  auto* xref = new TTestXref();
  block->AddEntity(xref);
  auto xdoc = Make<TkvDXFConverter>();
  xdoc->SetOwnerConverter(root.get());
  xdoc->SetContainerXref(xref);
  TkvDXFLayer* own = NewLayer(xdoc.get(), u"W", 1, 0.18);
  ASSERT_EQ(own->GetXrefHostLayer(), host);

  auto entity = Make<TWeightEntity>();
  entity->SetColorCAD(ByLayer);
  entity->SetLayer(own);
  auto insert = Make<TkvDXFInsert>();
  insert->SetLayer(own);
  EXPECT_EQ(GetEntityRealLayer(entity.get(), nullptr), host);
  EXPECT_EQ(insert->RealLayer(), host);
  EXPECT_EQ(GetEntityRealColor(entity.get(), insert.get()), 0xFFFF00u);  // index 4 of the host
  EXPECT_EQ(GetEntityRealColor(entity.get(), nullptr), Red);               // the entity's own layer at the top
  entity.reset();
  insert.reset();
  xdoc.reset();
}
