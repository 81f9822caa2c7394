// Document-level routines: line types made from dash patterns and the standard ones, the true colours of layers in
// their extension dictionaries, the registration of the document's classes, and a read of lines, points and solids
// through both after-load passes with the layer and line-type rules.
#include <gtest/gtest.h>

#include "support/ModelTestHelpers.h"

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ItemTestClasses.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvRoutines.h"
#include "document/kvLines.h"
#include "foundation/kvFunctionColors.h"

using namespace itest;

using qtest::ChildNames;

namespace {

std::vector<double> Dashes(const TkvDXFLineType* ALineType)
{
  std::vector<double> dashes;
  const TkvLines* lines = ALineType->GetLines();
  for (int i = 0; i < lines->ElementsCount(); ++i) dashes.push_back(lines->GetElement(i)->Dash);
  return dashes;
}

// A node of a walked graph: lists its children without owning them (any node, nil, itself, an ancestor, twice).
class TWalkNode : public TkvDXFEntity {
public:
  std::vector<TkvDXFEntity*> Children;
  int GetCount() const override { return static_cast<int>(Children.size()); }
  TkvDXFEntity* GetEntity(int AIndex) const override { return Children[static_cast<size_t>(AIndex)]; }
};

// The walk's contract kept by a node set: what ForEachPostOrder must answer.
template <class TStep>
void ReferencePostOrder(TkvDXFEntity* AObject, TStep AStep)
{
  std::set<TkvDXFEntity*> met{AObject};
  std::vector<std::pair<TkvDXFEntity*, int>> stack{{AObject, 0}};
  while (!stack.empty()) {
    auto& [object, next] = stack.back();
    if (next < object->GetCount()) {
      TkvDXFEntity* child = object->GetEntity(next++);
      if (child && met.insert(child).second) stack.push_back({child, 0});
      continue;
    }
    TkvDXFEntity* done = object;
    stack.pop_back();
    AStep(done);
  }
}

// Nodes side by side (thousands of them in one range of the walk's set) and a few apart, children drawn at random:
// cycles, duplicates within a list and across lists, nil. Every seventh step gives a random node one more child.
struct TWalkGraph {
  std::vector<TWalkNode> Nodes;
  std::vector<std::unique_ptr<TWalkNode>> Apart;
  std::vector<TWalkNode*> All;
  std::unordered_map<const TkvDXFEntity*, size_t> Index;
  std::mt19937 Random;

  explicit TWalkGraph(unsigned ASeed) : Nodes(6000), Random(ASeed)
  {
    for (TWalkNode& node : Nodes) All.push_back(&node);
    for (int i = 0; i < 40; ++i) All.push_back(Apart.emplace_back(std::make_unique<TWalkNode>()).get());
    for (size_t i = 0; i < All.size(); ++i) Index[All[i]] = i;
    for (TWalkNode* node : All) {
      const unsigned fanOut = Random() % 8 == 0 ? Random() % 40 : Random() % 3;
      for (unsigned i = 0; i < fanOut; ++i) node->Children.push_back(Random() % 50 == 0 ? nullptr : Pick());
    }
  }
  TWalkNode* Pick() { return All[Random() % All.size()]; }
  std::vector<TkvDXFEntity*> Walk(bool AReference)
  {
    std::vector<TkvDXFEntity*> stepped;
    auto step = [this, &stepped](TkvDXFEntity* AEntity) {
      stepped.push_back(AEntity);
      if (stepped.size() % 7 == 0) Pick()->Children.push_back(Pick());
    };
    if (AReference)
      ReferencePostOrder(All[0], step);
    else
      ForEachPostOrder(All[0], step);
    return stepped;
  }
};

}  // namespace

TEST(DocumentRoutines, ThePostOrderWalkStepsEachObjectOnce)
{
  // root: a, a, b, nil, root; b: a, b, c.
  TWalkNode root, a, b, c;
  root.Children = {&a, &a, &b, nullptr, &root};
  b.Children = {&a, &b, &c};
  std::vector<TkvDXFEntity*> stepped;
  ForEachPostOrder(&root, [&stepped](TkvDXFEntity* AEntity) { stepped.push_back(AEntity); });
  EXPECT_EQ(stepped, (std::vector<TkvDXFEntity*>{&a, &c, &b, &root}));
  ForEachPostOrder(nullptr, [](TkvDXFEntity*) { ADD_FAILURE(); });

  // Graphs of thousands of nodes whose steps add children: the same steps in the same order as a node set gives.
  for (unsigned seed : {1u, 2u}) {
    TWalkGraph expected(seed), actual(seed);
    const std::vector<TkvDXFEntity*> reference = expected.Walk(true);
    const std::vector<TkvDXFEntity*> walked = actual.Walk(false);
    ASSERT_EQ(walked.size(), reference.size()) << seed;
    EXPECT_GT(walked.size(), 3000u) << seed;
    // The same node of each graph: by its place among the graph's nodes.
    for (size_t i = 0; i < walked.size(); ++i)
      ASSERT_EQ(actual.Index.at(walked[i]), expected.Index.at(reference[i])) << seed << " " << i;
  }
}

TEST(DocumentRoutines, AddLineTypeMakesOnceAndLoads)
{
  auto doc = Make<TkvDXFConverter>();
  const double parts[] = {0.5, -0.25, 0, -0.25};
  TkvDXFLineType* dashDot = doc->AddLineType(u"DashDot", true, parts);
  ASSERT_NE(dashDot, nullptr);
  ASSERT_NE(doc->GetSection(csLTypes), nullptr);  // the table was made
  EXPECT_EQ(doc->LTypeByName(u"DASHDOT"), dashDot);
  EXPECT_EQ(Dashes(dashDot), (std::vector<double>{0.5, -0.25, 0, -0.25}));
  EXPECT_TRUE(dashDot->GetLines()->GetIsUniform());
  EXPECT_EQ(dashDot->GetLines()->SimpleElementsCount(), 4);  // expanded: loaded after the pattern was set
  EXPECT_DOUBLE_EQ(dashDot->GetLines()->PatternLength(), 1);
  EXPECT_NE(dashDot->GetHandle(), 0u);

  // An existing line type is answered unchanged.
  const double other[] = {2, -1};
  EXPECT_EQ(doc->AddLineType(u"dashdot", false, other), dashDot);
  EXPECT_EQ(Dashes(dashDot).size(), 4u);
  EXPECT_TRUE(dashDot->GetLines()->GetIsUniform());

  // No dashes: a solid line.
  TkvDXFLineType* solid = doc->AddLineType(u"Solid", false, {});
  EXPECT_TRUE(solid->GetLines()->IsSolid());
  EXPECT_EQ(doc->GetSection(csLTypes)->GetCount(), 2);
}

TEST(DocumentRoutines, StandardLineTypesWithAPrefixLeaveExistingOnesAlone)
{
  auto doc = Make<TkvDXFConverter>();
  const double mine[] = {3, -3};
  TkvDXFLineType* center = doc->AddLineType(u"CGM CENTER", false, mine);
  AddStandardLineTypes(doc.get(), u"CGM ", true);
  EXPECT_EQ(ChildNames(doc->GetSection(csLTypes)),
            (std::vector<UnicodeString>{u"CGM CENTER", u"CGM CONTINUOUS", u"CGM ISO dash", u"CGM ISO dot",
                                        u"CGM ISO dash dot", u"CGM ISO dash double-dot", u"CGM ISO dash triple-dot",
                                        u"CGM ISO dash long gaps"}));
  EXPECT_EQ(doc->LTypeByName(u"CGM CENTER"), center);
  EXPECT_EQ(Dashes(center), (std::vector<double>{3, -3}));
  EXPECT_FALSE(center->GetLines()->GetIsUniform());

  struct Expected {
    const char16_t* Name;
    std::vector<double> Parts;
  };
  const Expected standard[] = {
      {u"CONTINUOUS", {}},
      {u"ISO dash", {1.2, -0.3}},
      {u"ISO dot", {0, -0.3}},
      {u"ISO dash dot", {1.2, -0.3, 0, -0.3}},
      {u"ISO dash double-dot", {1.2, -0.3, 0, -0.3, 0, -0.3}},
      {u"ISO dash triple-dot", {1.2, -0.3, 0, -0.3, 0, -0.3, 0, -0.3}},
      {u"ISO dash long gaps", {1.2, -1.8}},
  };
  for (const Expected& e : standard) {
    const TkvDXFLineType* lineType = doc->LTypeByName(UnicodeString(u"CGM ") + e.Name);
    ASSERT_NE(lineType, nullptr) << UnicodeToUtf8(e.Name);
    EXPECT_EQ(Dashes(lineType), e.Parts) << UnicodeToUtf8(e.Name);
    EXPECT_TRUE(lineType->GetLines()->GetIsUniform());
  }

  // Without a prefix CENTER is added next to the document's own CONTINUOUS, which stays as it is.
  auto plain = Make<TkvDXFConverter>();
  TkvDXFEntity* continuous = plain->GetOrCreateNamedItem(u"CONTINUOUS", csLTypes);
  AddStandardLineTypes(plain.get(), u"", false);
  EXPECT_EQ(plain->LTypeByName(u"CONTINUOUS"), continuous);
  EXPECT_EQ(Dashes(plain->LTypeByName(u"CENTER")), (std::vector<double>{1.25, -0.25, 0.25, -0.25}));
  EXPECT_EQ(plain->GetSection(csLTypes)->GetCount(), 8);
  AddStandardLineTypes(nullptr, u"", false);  // nothing, no failure
}

TEST(DocumentRoutines, LayerTrueColorsFromTheRoundTripRecords)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFGroup* objects = doc->GetSection(csObjects);
  std::vector<TObjectPtr<TkvLinkObject>> links;
  // An extension dictionary in OBJECTS holding a round-trip record with AData's items; answers its placeholder.
  auto dictionaryOf = [&](auto AFill) {
    auto* dictionary = new TkvDXFDictionary();
    objects->AddEntity(dictionary);
    doc->Loads(dictionary);
    auto* record = new TkvDXFXRecord();
    record->SetName(u"ACAD_XREC_ROUNDTRIP");
    dictionary->AddEntity(record);
    AFill(record->GetData());
    links.emplace_back(new TkvLinkObject(lodtHandle, dictionary->GetHandle()));
    return links.back().get();
  };
  auto missing = [&] {
    links.emplace_back(new TkvLinkObject(lodtHandle, 0xFFFFFF));
    return links.back().get();
  };

  TkvDXFLayer* trueColor = doc->LayerByName(u"True");
  TkvDXFLayer* gone1 = doc->LayerByName(u"Gone1");
  TkvDXFLayer* gone2 = doc->LayerByName(u"Gone2");
  TkvDXFLayer* aci = doc->LayerByName(u"Aci");
  TkvDXFLayer* unnamed = doc->LayerByName(u"Unnamed");
  auto line = Make<TkvDXFLine>();
  doc->Loads(line.get());

  trueColor->SetDictionary(dictionaryOf([](TkvCADExtendedData& D) {
    D.AddString(102, u"COLORTRUE", 1000);
    D.AddInt(90, 0x00FF0000, 1071);
  }));
  gone1->SetDictionary(missing());
  gone2->SetDictionary(missing());
  aci->SetDictionary(dictionaryOf([](TkvCADExtendedData& D) {
    D.AddString(102, u"COLORACI", 1000);
    D.AddInt16(70, 0x0103, 1070);
    D.AddInt(90, 0x123456, 1071);  // no name before it any more: ignored
  }));
  unnamed->SetDictionary(dictionaryOf([](TkvCADExtendedData& D) {
    D.AddInt(90, 0x123456, 1071);  // no name
    D.AddString(102, u"COLORTRUE", 1000);
    D.AddInt16(70, 5, 1070);  // the wrong kind for the name
  }));
  line->SetDictionary(missing());  // not a layer: left alone
  TkvEntityDictionary* entries = doc->GetEntityDictionary();
  ASSERT_EQ(entries->Count(), 6);

  doc->ApplyRoundTripRecords();
  EXPECT_EQ(trueColor->GetColorCAD().Active, acRGBColor);
  EXPECT_EQ(trueColor->GetColorCAD().Color, 0x000000FFu);
  EXPECT_EQ(aci->GetColorCAD().Active, acIndexColor);
  EXPECT_EQ(aci->GetColorCAD().Color, 3u);
  EXPECT_TRUE(IsSameColorCAD(unnamed->GetColorCAD(), ColorCADIndex7));
  // Both consecutive entries without dictionaries are gone; every kept layer entry holds its dictionary now, with its
  // record (applied or not, it stays: the writers of older releases write none of their own).
  EXPECT_EQ(entries->Count(), 4);
  EXPECT_EQ(gone1->GetDictionary(), nullptr);
  EXPECT_EQ(gone2->GetDictionary(), nullptr);
  for (TkvDXFLayer* layer : {trueColor, aci, unnamed}) {
    ASSERT_NE(layer->GetDictionary(), nullptr);
    EXPECT_TRUE(IsExactClass(layer->GetDictionary(), TkvDXFDictionary::StaticClass()));
    EXPECT_NE(layer->GetDictionary()->FindEntByName(u"ACAD_XREC_ROUNDTRIP"), nullptr);
  }
  EXPECT_TRUE(IsLinkObject(line->GetDictionary()));
  links.clear();
  EXPECT_EQ(line->GetDictionary(), nullptr);  // its placeholder went with the reader's others
  ApplyRoundTripRecords(nullptr);
}

TEST(DocumentRoutines, TheDocumentClassesRegisterOnce)
{
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(RegisterDocumentClasses);
  for (std::thread& t : threads) t.join();
  TkvGlobalkvTypes& types = GlobalkvTypes();
  const int count = types.Count();
  RegisterDocumentClasses();
  EXPECT_EQ(types.Count(), count);
  EXPECT_GE(count, static_cast<int>(DocumentModelClasses().size()));
  for (const TClass c : DocumentModelClasses()) {
    EXPECT_EQ(types.GetClassByName(TkvObject::GetXMLName(c)), c) << c->Name;
    EXPECT_EQ(types.GetClass(LowerCase(TkvObject::GetPropertyName(c))), c) << c->Name;
  }
  // A reader of the XML form makes objects of the exact class by element name.
  TObjectPtr<TkvDXFEntity> line = CreateInstance<TkvDXFEntity>(FindRegisteredClass(u"cstLine"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(IsExactClass(line.get(), TkvDXFLine::StaticClass()));
  EXPECT_EQ(FindRegisteredClass(u"cstVertex"), TkvDXFVertex::StaticClass());
}

TEST(DocumentRoutines, AReadOfBasicEntitiesThroughBothPasses)
{
  auto doc = Make<TkvDXFConverter>();
  doc->SetLoadingState(true);
  doc->InitializeSectionsBegin();
  std::vector<TObjectPtr<TkvLinkObject>> links;
  auto byName = [&](const UnicodeString& AName) {
    links.emplace_back(new TkvLinkObject(AName));
    return links.back().get();
  };
  for (const char16_t* name : {u"BYLAYER", u"BYBLOCK", u"CONTINUOUS", u"DASHED"}) {
    auto* lineType = new TkvDXFLineType();
    lineType->SetName(name);
    doc->GetSection(csLTypes)->AddEntity(lineType);
  }
  const double dashed[] = {0.5, -0.25};
  doc->LTypeByName(u"DASHED")->GetLines()->Initialize(dashed);
  auto* layer0 = new TkvDXFLayer();
  TkvDXFConverter::SetLayerNameChecked(layer0, u"0");
  layer0->SetLineType(byName(u"ByLayer"));  // a layer draws its own line type: BYLAYER becomes CONTINUOUS
  doc->GetSection(csLayers)->AddEntity(layer0);
  auto* pipes = new TkvDXFLayer();
  TkvDXFConverter::SetLayerNameChecked(pipes, u"Pipes");
  pipes->SetLineType(byName(u"dashed"));
  doc->GetSection(csLayers)->AddEntity(pipes);

  TkvDXFGroup* model = doc->GetSection(csEntities);
  auto* line = new TkvDXFLine();  // no layer, no line type
  line->SetPoint1({1, 0, 0});
  model->AddEntity(line);
  auto* pipe = new TkvDXFLine();  // on Pipes, BYLAYER
  pipe->SetLayer(byName(u"PIPES"));
  pipe->SetLineType(byName(u"BYLAYER"));
  model->AddEntity(pipe);
  auto* point = new TkvDXFPoint();  // on Pipes, no line type, an unknown layer name
  point->SetLayer(byName(u"Survey"));
  model->AddEntity(point);
  auto* solid = new TkvDXFSolid();
  solid->SetLayer(byName(u"Pipes"));
  solid->SetLineType(byName(u"DASHED"));
  solid->SetPoint1({1, 0, 0});
  solid->SetPoint2({0, -1, 0});  // clockwise: faces down
  solid->SetPoint3({0, -1, 0});
  model->AddEntity(solid);

  ResolveConverterLinks(doc.get());
  links.clear();
  LoadConverterEntities(doc.get());
  doc->SetLoadingState(false);

  EXPECT_EQ(layer0->GetLineType(), doc->LTypeByName(u"CONTINUOUS"));
  // A line read without a layer gets "0" and keeps no line type: its layer's pattern draws it.
  EXPECT_EQ(line->GetLayer(), layer0);
  EXPECT_EQ(line->GetLineType(), nullptr);
  EXPECT_TRUE(line->GetLines()->IsSolid());
  EXPECT_EQ(pipe->GetLayer(), pipes);
  EXPECT_EQ(pipe->GetLineType(), doc->LTypeByName(u"BYLAYER"));
  EXPECT_EQ(pipe->GetLines(), doc->LinesByName(u"DASHED"));
  EXPECT_FALSE(pipe->IsOnePixelOptimisationValid());
  // A point read without a line type holds BYLAYER; its unknown layer was made.
  EXPECT_EQ(point->GetLineType(), doc->LTypeByName(u"BYLAYER"));
  ASSERT_NE(point->GetLayer(), nullptr);
  EXPECT_EQ(point->GetLayer()->GetName(), u"Survey");
  EXPECT_TRUE(point->GetLines()->IsSolid());
  // A solid keeps what it was given and gets its face flags.
  EXPECT_EQ(solid->GetLineType(), doc->LTypeByName(u"DASHED"));
  EXPECT_EQ(solid->GetInternalFlags() & SolidFaceFlags, SolidFlagFirstFacesDown | SolidFlagSecondDegenerate);
  for (TkvDXFEntity* e : {static_cast<TkvDXFEntity*>(line), static_cast<TkvDXFEntity*>(pipe),
                          static_cast<TkvDXFEntity*>(point), static_cast<TkvDXFEntity*>(solid)})
    EXPECT_NE(e->GetHandle(), 0u);
}

TEST(DocumentRoutines, SmallGeometricRoutines)
{
  // The arcsine through ArcTan2: the usual values inside [-1, 1], finite angles beyond (asin would give NaN).
  for (const double x : {-1.0, -0.5, 0.0, 0.25, 1.0}) EXPECT_NEAR(ArcSinSafe(x), std::asin(x), 1e-15) << x;
  EXPECT_NEAR(ArcSinSafe(2), std::atan2(2, std::sqrt(3.0)), 1e-15);
  EXPECT_NEAR(ArcSinSafe(-2), -std::atan2(2, std::sqrt(3.0)), 1e-15);

  // Doubles to singles: clamped beyond the single range, with the sign kept; NaN stays NaN.
  constexpr float largest = std::numeric_limits<float>::max();
  struct TCase {
    double In;
    float Out;
  };
  for (const TCase c : {TCase{0.1, 0.1f}, {-2.5, -2.5f}, {1e39, largest}, {-1e39, -largest}, {1e300, largest},
                        {-std::numeric_limits<double>::infinity(), -largest},
                        {std::numeric_limits<double>::infinity(), largest}, {3.4028234e38, 3.4028234e38f}})
    EXPECT_EQ(DoubleToSingleClamped(c.In), c.Out) << c.In;
  EXPECT_TRUE(std::isnan(DoubleToSingleClamped(std::numeric_limits<double>::quiet_NaN())));
  // The same range, the double's precision kept.
  EXPECT_EQ(ClampedToSingleRange(0.1), 0.1);
  EXPECT_EQ(ClampedToSingleRange(-1e39), -double(largest));
  EXPECT_EQ(ClampedToSingleRange(1e300), double(largest));
  EXPECT_TRUE(std::isnan(ClampedToSingleRange(std::numeric_limits<double>::quiet_NaN())));

  // Points differ beyond 1e-6 on any axis.
  EXPECT_FALSE(PointsDiffer({1, 2, 3}, {1 + 1e-7, 2 - 1e-7, 3}));
  EXPECT_FALSE(PointsDiffer({1, 2, 3}, {1, 2, 3 + 0.5e-6}));
  EXPECT_TRUE(PointsDiffer({1, 2, 3}, {1, 2, 3 + 2e-6}));
  EXPECT_TRUE(PointsDiffer({1, 2, 3}, {1.00001, 2, 3}));

  EXPECT_FALSE(IsNonZeroFPoint({0, 0, 0}));
  EXPECT_FALSE(IsNonZeroFPoint({-0.0, 0, 0}));
  EXPECT_TRUE(IsNonZeroFPoint({0, 0, 1e-300}));
  EXPECT_TRUE(IsNonZeroFPoint({0, -3, 0}));

  const TFPoint sum = AddOrSubPoints({1, 2, 3}, {10, 20, 30}, true);
  const TFPoint difference = AddOrSubPoints({1, 2, 3}, {10, 20, 30}, false);
  EXPECT_EQ(std::vector<double>({sum.X, sum.Y, sum.Z}), std::vector<double>({11, 22, 33}));
  EXPECT_EQ(std::vector<double>({difference.X, difference.Y, difference.Z}), std::vector<double>({-9, -18, -27}));

  TFRect box{-5, 7, 2, 9, -3, 4};
  SetUnitFRect(box);
  EXPECT_EQ(box, (TFRect{0, 1, 0, 1, 0, 0}));

  // A direction in the object coordinates of the extrusion (0, 0, -1) comes out mirrored in X (the arbitrary axis
  // rule); the default extrusion leaves it as it is.
  TFPoint direction{1, 2, 3};
  TransformDirection(direction, {0, 0, -1});
  qtest::ExpectNear(direction, {-1, 2, -3});
  TFPoint same{1, 2, 3};
  TransformDirection(same, {0, 0, 1});
  qtest::ExpectNear(same, {1, 2, 3});
}

TEST(DocumentRoutines, NegativeColorsAreThoseWithTheTopBitSet)
{
  EXPECT_FALSE(IsNegativeColor(0));
  EXPECT_FALSE(IsNegativeColor(clByLayerCode));
  EXPECT_FALSE(IsNegativeColor(0x7FFFFFFF));
  EXPECT_TRUE(IsNegativeColor(0x80000000));
  EXPECT_TRUE(IsNegativeColor(0xFFFFFFFF));
}
