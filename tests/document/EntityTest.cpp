// The entity root and the storing bases: container protocol of a class without storage, kind names, flags and pen
// bits, copying, the destruction order, search by handle, extension dictionaries and box corners.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocumentTestClasses.h"

using namespace dtest;

TEST(Entity, AClassWithoutStorageRefusesChildrenAndAnswersTheBaseValues)
{
  auto root = Make<TkvDXFEntity>();
  auto child = Make<TkvDXFEntity>();
  // The refused child gets no owner, so both objects are still freed by their own pointers at the
  // end of the test.
  EXPECT_EQ(root->AddEntity(child.get()), -1);
  EXPECT_EQ(root->GetCount(), 0);
  EXPECT_EQ(root->IndexOfEntity(child.get()), -1);
  EXPECT_FALSE(root->RemoveEntity(child.get()));
  EXPECT_EQ(root->GetLineWeight(), -1);
  EXPECT_EQ(root->GetLineTypeScale(), 1.0);
  EXPECT_EQ(root->GetColorCAD().Color, 256u);
  // Colour number 256 reads back as the by-layer code.
  EXPECT_EQ(root->GetColor(), clByLayerCode);
  EXPECT_EQ(root->GetExtrusion(), DefaultExtrusion);
  EXPECT_EQ(root->GetBox(), BadRectSentinel);
  EXPECT_EQ(root->GetEntClass().Id(), TkvEntClass({gtCAD, {ceEntity}}).Id());
  EXPECT_EQ(root->GetName(), u"ENTITY");
  EXPECT_EQ(root->GetSrcEnd(), nullptr);
  EXPECT_TRUE(root->GetVisible());
}

TEST(Entity, KindNameIsTheClassNameUpperCasedWithoutItsPrefix)
{
  // The prefixes TkvDXF and TkvCAD are cut off. A name without such a prefix is kept whole, as
  // TMYSHAPE shows with its leading T, and a name that is nothing but the prefix Tkv leaves an
  // empty string.
  const struct {
    const char* ClassName;
    const char16_t* Name;
  } cases[] = {
      {"TkvDXFLWPolyline", u"LWPOLYLINE"}, {"TkvDXFInsert", u"INSERT"}, {"TkvDXFLine", u"LINE"},
      {"TkvCADHatch", u"HATCH"},           {"TkvDXFEntity", u"ENTITY"}, {"TMyShape", u"TMYSHAPE"},
      {"Tkv", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(EntNameOfClassName(c.ClassName), c.Name) << c.ClassName;
  EXPECT_EQ(Make<TkvDXFGroup>()->EntName(), u"GROUP");
  EXPECT_EQ(Make<TkvDXFXRecord>()->EntName(), u"XRECORD");
  EXPECT_EQ(Make<TkvDXFTable>()->EntName(), u"TABLE");
}

TEST(Entity, VisibilityAndBitFourClearEveryFlagBitAboveSeven)
{
  auto e = Make<TkvDXFObjectEntity>();
  // Bit 8 is set on purpose to show that it is lost: hiding keeps 0x01 of 0x101 and adds 0x80,
  // which gives 0x81. Showing the entity again removes 0x80 and leaves 0x01.
  e->SetFlags(0x101);
  e->SetVisibility(false);
  EXPECT_EQ(e->GetFlags(), 0x81);
  EXPECT_FALSE(e->GetVisibility());
  EXPECT_FALSE(e->GetVisible());
  e->SetVisibility(true);
  EXPECT_EQ(e->GetFlags(), 0x01);

  e->SetFlags(0x80);
  e->SetFlagBit4(true);
  EXPECT_EQ(e->GetFlags(), 0x90);
  EXPECT_TRUE(e->GetFlagBit4());
  // 0x1F3 loses bit 8 and becomes 0xF3, and clearing 0x10 then gives 0xE3. The other low bits stay
  // as they were.
  e->SetFlags(0x1F3);
  e->SetFlagBit4(false);
  EXPECT_EQ(e->GetFlags(), 0xE3);
}

TEST(Entity, PenCapAndJoinKeepEachOther)
{
  auto e = Make<TkvDXFObjectEntity>();
  e->SetPenEndCap(PenEndCapFlat);
  e->SetPenJoin(PenJoinMiter);
  EXPECT_EQ(e->GetPenEndCap(), PenEndCapFlat);
  EXPECT_EQ(e->GetPenJoin(), PenJoinMiter);
  // The cap and the join share one value, so a setter that took more than its own bits would
  // change the other setting. Of 0xFFFF only 0xF000 belongs to the join.
  e->SetPenJoin(0xFFFF);  // only the join bits are taken
  EXPECT_EQ(e->GetPenEndCap(), PenEndCapFlat);
  EXPECT_EQ(e->GetPenJoin(), 0xF000);
}

TEST(Entity, AssignEntityCopiesLayerFlagsPenAndColourButNotTheHandle)
{
  auto layers = Make<TkvDXFTable>();
  // The table owns the layer once it is added; the entities below only hold references to it.
  TTestItem* layer = NewItem(u"WALLS");
  layers->AddEntity(layer);

  auto source = Make<TTestEntity>();
  source->SetHandle(0x2A);
  source->SetLayer(layer);
  source->SetFlags(0x90);
  source->SetPenJoin(PenJoinBevel);
  source->SetColorCAD({acIndexColor, 3, {}});
  source->SetInternalFlags(InternalFlagLoaded);

  auto copy = Make<TTestEntity>();
  copy->AssignEntity(source.get());
  EXPECT_EQ(copy->GetLayer(), layer);
  EXPECT_EQ(copy->GetFlags(), 0x90);
  EXPECT_EQ(copy->GetPenJoin(), PenJoinBevel);
  EXPECT_EQ(copy->GetColorCAD().Color, 3u);
  EXPECT_EQ(copy->GetInternalFlags(), InternalFlagLoaded);
  EXPECT_EQ(copy->GetHandle(), 0u);
  // The count is taken before the clone is made, because the clone would be one more holder of the
  // layer.
  EXPECT_EQ(layer->GetNamedItem()->RefCount(), 3);  // the table and two holders

  auto clone = Make<TTestEntity>();
  // Clone carries the handle over as well, whereas AssignEntity above left it at 0.
  clone->Clone(source.get());
  EXPECT_EQ(clone->GetHandle(), 0x2Au);
}

TEST(Entity, APlaceholderSourceCopiesNothing)
{
  auto link = Make<TkvLinkObject>(u"X");
  auto e = Make<TTestEntity>();
  // The flags are moved off their default first, so that a copy which reset them would show.
  e->SetFlags(0x10);
  e->AssignEntity(link.get());
  EXPECT_EQ(e->GetFlags(), 0x10);
  EXPECT_EQ(e->GetColorCAD().Color, 256u);
}

TEST(Entity, VisibleFollowsTheLayerFrozenBitAndVisibleFlag)
{
  auto e = Make<TTestEntity>();
  EXPECT_EQ(e->GetVisible(), e->GetVisibility());
  e->SetVisibility(false);
  EXPECT_EQ(e->GetVisible(), e->GetVisibility());
  e->SetVisibility(true);

  bool layerFreed = false;
  TTestItem* layer = NewItem(u"L", &layerFreed);
  e->SetLayer(layer);
  EXPECT_TRUE(e->GetVisible());
  // The layer's bit hides the entity while the entity's own visibility flag stays set, so both
  // have to be looked at.
  layer->SetFlags(0x1);  // frozen
  EXPECT_FALSE(e->GetVisible());
  // The last reference goes here and the layer is freed with it, so the layer pointer must not be
  // used afterwards.
  e->SetLayer(nullptr);  // the only reference to a layer in no table
  EXPECT_TRUE(layerFreed);
}

TEST(Entity, FreeRunsThePhasesInTheModelsOrderBeforeTheDestructor)
{
  std::vector<std::string> log;
  TPhaseEntity* e = new TPhaseEntity();
  e->Log = &log;
  // The phases are virtual and have to run before the delete: once the destructor of a base class
  // is running, calls no longer reach the overrides of the derived class.
  FreeObject(e);
  EXPECT_EQ(log, (std::vector<std::string>{"clear(free)", "release references", "free owned parts", "destructor"}));
}

TEST(Entity, ChildrenAreFreedCompletelyInOrderBeforeTheirOwnerReleasesItsReferences)
{
  // Every object runs the phases in the model's order, and the children a clear lets go are gone before the next
  // phase of the container that held them.
  std::vector<std::string> log;
  // The overrides call TkvDXFGroupName directly and pass over those of TPhaseEntity, so each phase
  // is logged once, with the tag of its object.
  struct TNamed : TPhaseEntity {
    std::string Tag;
    void Clear(bool AFree) override
    {
      Log->push_back(Tag + " clear");
      TkvDXFGroupName::Clear(AFree);
    }
    void ReleaseReferences() override
    {
      Log->push_back(Tag + " release");
      TkvDXFGroupName::ReleaseReferences();
    }
    void FreeOwnedParts() override
    {
      Log->push_back(Tag + " parts");
      TkvDXFGroupName::FreeOwnedParts();
    }
    ~TNamed() override
    {
      Log->push_back(Tag + " delete");
      // The destructor of TPhaseEntity runs next and logs whenever it has a log; the null keeps
      // its line out of the expected list.
      Log = nullptr;
    }
  };
  const auto make = [&log](const char* ATag) {
    auto* e = new TNamed();
    e->Log = &log;
    e->Tag = ATag;
    return e;
  };
  TNamed* root = make("root");
  TNamed* a = make("a");
  TNamed* b = make("b");
  root->AddEntity(a);
  root->AddEntity(b);
  a->AddEntity(make("a1"));
  // Clearing root takes b through all its phases and then a. The child a1 is finished inside the
  // clear of a, so its four lines stand between "a clear" and "a release", and root releases its
  // references only after all three are gone.
  FreeObject(root);
  // The list empties from its end: b first.
  EXPECT_EQ(log, (std::vector<std::string>{"root clear",  "b clear",     "b release",  "b parts",    "b delete",
                                           "a clear",     "a1 clear",    "a1 release", "a1 parts",   "a1 delete",
                                           "a release",   "a parts",     "a delete",   "root release",
                                           "root parts",  "root delete"}));
}

TEST(Entity, AnOwnerChainThatComesBackOnItselfHasNoDocument)
{
  auto doc = Make<TkvDXFConverter>();
  auto* a = new TkvDXFGroupName();
  auto* b = new TkvDXFGroupName();
  auto* c = new TkvDXFGroupName();
  a->AddEntity(b);
  b->AddEntity(c);
  c->AddEntity(a);  // a damaged model: a is its own grand-grandchild
  // The document is found by walking up the owners. On this loop the walk goes a, c, b and back to
  // a, so it has to notice the return and answer null instead of going on for ever.
  EXPECT_EQ(a->GetConverter(), nullptr);
  EXPECT_EQ(c->GetConverter(), nullptr);
  // Attached to a document through a container that stores it, the chain answers that document.
  c->RemoveEntity(a);
  doc->GetSection(csObjects)->AddEntity(a);
  EXPECT_EQ(c->GetConverter(), doc.get());
}

TEST(Entity, FindEntByHandleSearchesTheLevelsItIsAskedTo)
{
  auto root = Make<TkvDXFGroup>();
  auto block = Make<TkvDXFGroupName>();
  block->AddEntity(NewEntity(0x30));
  auto* inner = new TkvDXFGroup();
  inner->SetHandle(0x20);
  inner->AddEntity(NewEntity(0x21));
  auto* insert = new TTestInsert();
  insert->SetHandle(0x40);
  // The block is no child of root and can be reached only through this insert.
  insert->Block = block.get();
  insert->AddEntity(NewEntity(0x30));  // an attribute with the same handle as the block's child
  root->AddEntity(NewEntity(0x10));
  root->AddEntity(inner);
  root->AddEntity(insert);

  EXPECT_EQ(root->FindEntByHandle(0x20), inner);
  // By default only the direct children are compared. 0x21 lies one level down, so it takes the
  // second argument to find it.
  EXPECT_EQ(root->FindEntByHandle(0x21), nullptr);
  EXPECT_EQ(root->FindEntByHandle(0x21, true)->GetHandle(), 0x21u);
  // The insert's own children come before its block.
  EXPECT_EQ(root->FindEntByHandle(0x30, true, true), insert->GetEntity(0));
  block->AddEntity(NewEntity(0x31));
  // The second argument alone descends into children; the third also opens the blocks of inserts,
  // the only way to 0x31.
  EXPECT_EQ(root->FindEntByHandle(0x31, true, false), nullptr);
  EXPECT_EQ(root->FindEntByHandle(0x31, true, true), block->GetEntity(1));
  EXPECT_EQ(root->FindEntByHandle(0x99, true, true), nullptr);
}

TEST(Entity, FindEntByHandleEndsOnBlocksThatInsertThemselves)
{
  // Block A holds an insert of A and an insert of B; block B holds an insert of A.
  auto a = Make<TkvDXFGroupName>();
  auto b = Make<TkvDXFGroupName>();
  auto* aInA = new TTestInsert();
  aInA->Block = a.get();
  auto* bInA = new TTestInsert();
  bInA->Block = b.get();
  auto* aInB = new TTestInsert();
  aInB->Block = a.get();
  a->AddEntity(aInA);
  a->AddEntity(bInA);
  b->AddEntity(aInB);
  // The wanted entity stands after the insert that leads back to A, so the search must return from
  // the loop and go on with the rest of B to find it.
  b->AddEntity(NewEntity(0x77));

  // A handle that nothing has forces the search through everything, so this call ends only if a
  // block already being searched is not entered again.
  EXPECT_EQ(a->FindEntByHandle(0x1234, true, true), nullptr);
  EXPECT_EQ(a->FindEntByHandle(0x77, true, true), b->GetEntity(1));
}

TEST(Entity, BoxCornersComeInTheirOrderAndNotForAnInvalidBox)
{
  std::vector<TFPoint> points;
  // The callback is a plain function with an untyped pointer to its data, so the vector travels as
  // Self and is cast back inside.
  const TFPointProc collect(
      [](void* Self, const TFPoint& P) { static_cast<std::vector<TFPoint>*>(Self)->push_back(P); }, &points);
  auto e = Make<TTestEntity>();
  // A new test entity has the sentinel box, which counts as invalid: the answer is false and the
  // callback is not called.
  EXPECT_FALSE(e->GetBoxPoints(collect, true));
  EXPECT_TRUE(points.empty());

  // The six numbers are two corners of three coordinates, (0, 2, 0) and (1, 0, 3). With false just
  // these two are reported, with true all eight corners.
  e->Box = {0, 2, 0, 1, 0, 3};
  EXPECT_TRUE(e->GetBoxPoints(collect, false));
  EXPECT_EQ(points, (std::vector<TFPoint>{{0, 2, 0}, {1, 0, 3}}));
  // The callback appends, so the two points of the first call have to go before the eight are
  // counted and indexed.
  points.clear();
  e->GetBoxPoints(collect, true);
  ASSERT_EQ(points.size(), 8u);
  EXPECT_EQ(points[2], (TFPoint{0, 2, 3}));
  EXPECT_EQ(points[7], (TFPoint{1, 0, 0}));
}

TEST(Entity, ColourGoesThroughColorCAD)
{
  auto e = Make<TTestEntity>();
  // The by-block code is stored as colour number 0 and the code for index 7 as 7, while an RGB
  // value comes back unchanged.
  e->SetColor(clByBlockCode);
  EXPECT_EQ(e->GetColorCAD().Color, 0u);
  e->SetColor(clIndex7Code);
  EXPECT_EQ(e->GetColorCAD().Color, 7u);
  EXPECT_EQ(e->GetColor(), clIndex7Code);
  e->SetColorCAD({acRGBColor, 0x123456, {}});
  EXPECT_EQ(e->GetColor(), 0x123456u);
}

TEST(Entity, ExtensionDictionaryIsKeptByHandleInTheDocument)
{
  auto doc = Make<TkvDXFConverter>();
  auto objects = Make<TkvDXFTable>();
  auto* dictionary = new TkvDXFDictionary();
  objects->AddEntity(dictionary);
  auto e = Make<TTestEntity>();
  e->SetConverter(doc.get());

  e->SetDictionary(dictionary);  // handle 0: nothing
  EXPECT_EQ(doc->GetEntityDictionary()->Count(), 0);
  EXPECT_EQ(e->GetDictionary(), nullptr);

  // The document keys its entries by the entity's handle, so the handle has to be set before the
  // dictionary.
  e->SetHandle(0x50);
  e->SetDictionary(dictionary);
  EXPECT_EQ(e->GetDictionary(), dictionary);
  // One reference is the objects table's and the other is the document's entry. Taking the entry
  // away brings the count back to 1, and the dictionary lives on in the table.
  EXPECT_EQ(dictionary->GetNamedItem()->RefCount(), 2);
  e->SetDictionary(nullptr);
  EXPECT_EQ(doc->GetEntityDictionary()->Count(), 0);
  EXPECT_EQ(dictionary->GetNamedItem()->RefCount(), 1);

  // An entity freed while it has a dictionary drops its entry.
  e->SetDictionary(dictionary);
  e.reset();
  EXPECT_EQ(doc->GetEntityDictionary()->Count(), 0);
  EXPECT_EQ(dictionary->GetNamedItem()->RefCount(), 1);
}

TEST(Entity, ViewportCutHidesWhatLiesApartFromTheRectangle)
{
  auto doc = Make<TkvDXFConverter>();
  auto e = Make<TTestEntity>();
  // The box spans 10 to 12 in X and 10 to 11 in Y, wholly outside the rectangle from 0 to 5 that
  // is set below.
  e->Box = {10, 11, 0, 12, 10, 0};
  EXPECT_TRUE(e->IsVisibleInViewPort(doc.get()));
  doc->SetViewPortCut(true, {0, 5, 0, 5, 0, 0});
  EXPECT_TRUE(e->IsVisibleInViewPort(doc.get()));  // not in import mode
  doc->SetImportMode(imImport);
  EXPECT_FALSE(e->IsVisibleInViewPort(doc.get()));

  TkvCADIterate params;
  params.Matrix = IdentityMatrix;
  // The shift brings the box to 1 to 3 in X and 2 to 3 in Y, inside the rectangle; the test is
  // made on the transformed box.
  params.Matrix.E0 = {-9, -8, 0};  // moves the box onto the rectangle
  doc->SetParams(&params);
  EXPECT_TRUE(e->IsVisibleInViewPort(doc.get()));
  int calls = 0;
  // The callback returns the new count, which DoIterate passes on as its result.
  const TkvCADEntityProc count([](void* Self, TkvDXFEntity*) { return ++*static_cast<int*>(Self); }, &calls);
  EXPECT_EQ(e->DoIterate(doc.get(), count, {}), 1);
  // Without the parameters the box is tested where it lies and is hidden again, so the callback is
  // not called and the count stays at 1. This also ends the document's use of the local variable.
  doc->SetParams(nullptr);
  EXPECT_EQ(e->DoIterate(doc.get(), count, {}), 0);
  EXPECT_EQ(calls, 1);
}

TEST(Entity, SubEntityGroupListsChildrenWithAKindAndAHandle)
{
  // The base class answers that it has no such group, as the last check of the test shows, so the
  // override is needed to get one built.
  class TGrouped : public TkvDXFGroup {
  public:
    bool HasSubEntityGroup() const override { return true; }
  };
  auto e = Make<TGrouped>();
  e->AddEntity(NewEntity(0x10));
  e->AddEntity(NewEntity(0));              // needs a handle and has none
  e->AddEntity(NewEntity(0x11, ceEntity));  // no kind
  EXPECT_TRUE(e->RebuildSubEntityGroup(nullptr));
  ASSERT_NE(e->GetSubEntityGroup(), nullptr);
  EXPECT_EQ(e->GetSubEntityGroup()->GetCount(), 1);
  EXPECT_EQ(e->GetSubEntityGroup()->GetEntity(0), e->GetEntity(0));
  EXPECT_EQ(e->GetEntity(0)->GetOwner(), nullptr);  // a plain group takes no ownership
  // Freeing the group drops only the list; the three children stay with the entity.
  e->FreeSubEntityGroup();
  EXPECT_EQ(e->GetSubEntityGroup(), nullptr);
  EXPECT_EQ(e->GetCount(), 3);
  EXPECT_FALSE(Make<TkvDXFGroup>()->RebuildSubEntityGroup(nullptr));
}
