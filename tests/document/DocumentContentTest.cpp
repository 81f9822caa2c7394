// The document's own content: what a new document holds, the lookups that create and those that only find, the
// standard content a load ends with, the counted lifecycle, Clear, the reading state, handles by the Loads protocol,
// and lookups of several handles at once.
#include <gtest/gtest.h>

#include "support/ModelTestHelpers.h"

#include "ItemTestClasses.h"
#include "document/DXFConvHandleMap.h"
#include "document/DXFConvSections.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvImages.h"
#include "platform/StringList.h"
#include "text/DXFConvTextStyles.h"

using namespace dtest;

using qtest::ChildNames;

namespace {


// A document class that reports its hooks and its end.
class TWatchedDocument : public TkvDXFConverter {
public:
  KV_DECLARE_CLASS()
  using TkvDXFConverter::TkvDXFConverter;
  TWatchedDocument() = default;
  // Not owned, like Destroyed. Both stay null until a test sets them, so the hooks test them
  // first. A hook that runs while the document is being created therefore leaves no entry in the
  // log.
  std::vector<std::string>* Log = nullptr;
  bool* Destroyed = nullptr;

  void AfterCreate() override
  {
    if (Log) Log->push_back("after create");
  }
  void PrepareDestroy() override
  {
    if (Log) Log->push_back("prepare destroy");
  }
  void DestroyExtraData() override
  {
    if (Log) Log->push_back("destroy extra data");
  }
  ~TWatchedDocument() override
  {
    // The flag is written from the destructor, so the variable it points to must outlive the
    // document.
    if (Destroyed) *Destroyed = true;
  }
};

KV_IMPLEMENT_CLASS(TWatchedDocument, TkvDXFConverter)

}  // namespace

TEST(DocumentContent, ANewDocumentHoldsItsSectionsDictionariesAndTwoLayouts)
{
  auto doc = Make<TkvDXFConverter>();
  EXPECT_EQ(ChildNames(doc->GetMain()), (std::vector<UnicodeString>{u"TABLES", u"OBJECTS", u"BLOCKS"}));
  EXPECT_TRUE(IsExactClass(doc->GetSection(csTables), TkvDXFSectionTables::StaticClass()));
  EXPECT_TRUE(IsExactClass(doc->GetSection(csObjects), TkvDXFSectionObjects::StaticClass()));
  EXPECT_TRUE(IsExactClass(doc->GetSection(csBlocks), TkvDXFSectionBlocks::StaticClass()));
  EXPECT_EQ(ChildNames(doc->GetSection(csObjects)),
            (std::vector<UnicodeString>{u"MLINESTYLES", u"LAYOUTS", u"IMAGEDEFS"}));
  EXPECT_EQ(doc->GetSection(csLayouts)->GetName(), u"LAYOUTS");
  EXPECT_NE(doc->GetSection(csMLineStyles), nullptr);
  EXPECT_NE(doc->GetSection(csImageDefs), nullptr);
  ASSERT_EQ(doc->LayoutsCount(), 2);
  EXPECT_EQ(doc->GetLayout(0)->GetName(), u"Model");
  EXPECT_EQ(doc->GetLayout(1)->GetName(), u"Layout1");
  EXPECT_TRUE(doc->GetLayout(0)->GetIsModel());
  // An index past the last layout gives null, so callers can probe without checking the count
  // first.
  EXPECT_EQ(doc->GetLayout(2), nullptr);
  EXPECT_EQ(doc->GetRefs(), 1);
  EXPECT_EQ(doc->GetStatus(), stDefault);
  // The tables under TABLES do not come with a new document. GetSection only reports them and
  // returns null until a creating lookup or the end of a load has made them.
  for (const TConvSection s : {csLTypes, csLayers, csStyles, csDimStyles, csBlockRecords, csVPorts})
    EXPECT_EQ(doc->GetSection(s), nullptr) << s;
  EXPECT_EQ(doc->GetSection(csBlocks)->GetCount(), 0);  // layout blocks are made on first use
  EXPECT_NE(doc->SHXFonts(), nullptr);
  EXPECT_EQ(doc->HeadVarStruct().DimProps.Txt, DefaultHeadVars.DimProps.Txt);
  // Nothing has been given a handle yet, so the highest one is still 0.
  EXPECT_EQ(doc->GetMaxHandle(), 0u);

  // Model space is the model layout's block, made with handles on first use.
  TkvDXFGroup* model = doc->GetSection(csEntities);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetName(), u"*MODEL_SPACE");
  // Block names are compared without regard to case, and the lookup returns the block just made
  // instead of a second one.
  EXPECT_EQ(doc->BlockByName(u"*model_space"), model);
  EXPECT_NE(model->GetHandle(), 0u);
  EXPECT_EQ(doc->GetSection(csEntities), model);
}

TEST(DocumentContent, LookupsCreateLayersAndStylesButOnlyFindTheRest)
{
  auto doc = Make<TkvDXFConverter>();
  int created = 0;
  // The handler is a function plus the pointer it gets back as Self, here the address of the
  // counter. Each object the document reports as created adds one.
  doc->SetOnCreate({[](void* Self, TObject*) { ++*static_cast<int*>(Self); }, &created});

  TkvDXFLayer* walls = doc->LayerByName(u"Walls");
  ASSERT_NE(walls, nullptr);
  EXPECT_EQ(created, 2);  // the LAYER table, then the layer
  ASSERT_NE(doc->GetSection(csLayers), nullptr);
  EXPECT_EQ(doc->GetSection(csLayers)->GetName(), u"LAYER");
  EXPECT_EQ(doc->GetSection(csLayers)->GetOwner(), doc->GetSection(csTables));
  EXPECT_NE(doc->GetSection(csLayers)->GetHandle(), 0u);  // both went through Loads
  EXPECT_NE(walls->GetHandle(), 0u);
  // A different case still finds the same layer, so nothing is created and the count below stays
  // at 2.
  EXPECT_EQ(doc->LayerByName(u"WALLS"), walls);
  EXPECT_EQ(doc->GetLayer(0), walls);
  EXPECT_EQ(created, 2);

  // An empty name stands for the STANDARD style, which is created here because the document has no
  // styles yet.
  TkvDXFStyle* standard = doc->StyleByName(u"");
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->GetName(), u"STANDARD");
  EXPECT_EQ(doc->StyleByName(u"standard"), standard);
  EXPECT_EQ(doc->StyleByName(u"Notes")->GetName(), u"NOTES");  // style names are upper-cased
  TkvDXFDimensionStyle* dimStyle = doc->DimensionStyleByName(u"ISO-25");
  ASSERT_NE(dimStyle, nullptr);
  EXPECT_EQ(dimStyle->GetName(), u"ISO-25");
  // The style made for the empty name has txt as its primary font. An empty font name matches no
  // style, not even this one.
  EXPECT_EQ(doc->StyleByPrimaryFont(u"txt"), standard);
  EXPECT_EQ(doc->StyleByPrimaryFont(u""), nullptr);
  EXPECT_EQ(doc->GetReference(TkvDXFLayer::StaticClass(), u"walls"), walls);
  // GetReference resolves the layer by class and name, but for the style class it returns null
  // even though a STANDARD style exists. StyleByName is the way to reach a style.
  EXPECT_EQ(doc->GetReference(TkvDXFStyle::StaticClass(), u"STANDARD"), nullptr);

  // The counter starts again so that the zero checked below covers just the lookups that must not
  // create anything.
  created = 0;
  EXPECT_EQ(doc->LTypeByName(u"DASHED"), nullptr);
  EXPECT_EQ(doc->LinesByName(u"DASHED"), nullptr);
  EXPECT_EQ(doc->GetSection(csLTypes), nullptr);  // no table was made either
  EXPECT_EQ(doc->BlockByName(u"A"), nullptr);
  EXPECT_EQ(doc->LayoutByName(u"Layout9"), nullptr);
  EXPECT_EQ(doc->LayoutByName(u"layout1"), doc->GetLayout(1));
  EXPECT_EQ(created, 0);
  // A missing image definition is made as one.
  EXPECT_NE(dynamic_cast<TkvDXFImageDef*>(doc->GetOrCreateNamedItem(u"Image", csImageDefs)), nullptr);
}

TEST(DocumentContent, TheEndOfALoadBringsTheStandardContent)
{
  auto doc = Make<TkvDXFConverter>();
  // This layer is made before the load and has no line type set. The end of the load has to give
  // it CONTINUOUS, which is checked below.
  TkvDXFLayer* bare = doc->LayerByName(u"Bare");
  // The header names three styles that do not exist yet. The end of the load creates them from
  // these names and adds STANDARD after them. Text style names come out in upper case, while the
  // dimension style keeps Arch as written.
  doc->HeadVarStructRef().TextStyle = u"Notes";
  doc->HeadVarStructRef().DimStyle = u"Arch";
  doc->HeadVarStructRef().DimTextStyle = u"DimText";
  // Nothing is read between the two calls, so whatever appears afterwards is the work of leaving
  // the loading state.
  doc->SetLoadingState(true);
  doc->SetLoadingState(false);

  for (const char16_t* name : {u"BYLAYER", u"BYBLOCK", u"CONTINUOUS"}) EXPECT_NE(doc->LTypeByName(name), nullptr);
  EXPECT_EQ(ChildNames(doc->GetSection(csLTypes)), (std::vector<UnicodeString>{u"BYLAYER", u"BYBLOCK", u"CONTINUOUS"}));
  EXPECT_EQ(ChildNames(doc->GetSection(csStyles)), (std::vector<UnicodeString>{u"NOTES", u"DIMTEXT", u"STANDARD"}));
  EXPECT_EQ(ChildNames(doc->GetSection(csDimStyles)), (std::vector<UnicodeString>{u"Arch", u"STANDARD"}));
  // The dimension style created for the header's name is linked to the text style that
  // DimTextStyle names, so the two header fields work together.
  EXPECT_EQ(doc->DimensionStyleByName(u"Arch")->GetTextStyle(), doc->StyleByName(u"DimText"));
  for (const TConvSection s : {csBlockRecords, csVPorts}) ASSERT_NE(doc->GetSection(s), nullptr) << s;
  EXPECT_TRUE(IsExactClass(doc->GetSection(csBlockRecords), TkvDXFBlockRecords::StaticClass()));
  EXPECT_EQ(bare->GetLineType(), doc->LTypeByName(u"CONTINUOUS"));
  // Every table went through Loads and has a handle; the empty paper layout is gone.
  for (int i = 0; i < doc->GetSection(csTables)->GetCount(); ++i)
    EXPECT_NE(doc->GetTable(i)->GetHandle(), 0u) << i;
  // A new document has two layouts. Layout1 holds no entities and is dropped, which leaves the
  // model layout.
  EXPECT_EQ(doc->LayoutsCount(), 1);
}

TEST(DocumentContent, NotificationsKeepTheSectionReferences)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFGroup* objects = doc->GetSection(csObjects);
  TkvDXFGroup* images = doc->GetSection(csImageDefs);
  // Extracting the group also clears the document's reference to it, so the section lookup gives
  // null instead of a stale pointer. The group then belongs to the test, which frees it.
  EXPECT_TRUE(doc->ExtractFromTable(objects, images));
  EXPECT_EQ(doc->GetSection(csImageDefs), nullptr);
  FreeObject(images);
  // The names the files use are followed too, exactly as written.
  for (const auto& [name, section] : {std::pair{u"ACAD_IMAGE_DICT", csImageDefs}, {u"ACAD_MLINESTYLE", csMLineStyles},
                                      {u"ACAD_TABLESTYLE", csTableStyles}}) {
    auto* dictionary = new TkvDXFDictionary();
    dictionary->SetName(name);
    objects->AddEntity(dictionary);
    // Adding the dictionary to OBJECTS is enough to make it the section. For ACAD_MLINESTYLE it
    // takes the place of the MLINESTYLES dictionary the document had made itself.
    EXPECT_EQ(doc->GetSection(section), dictionary) << UnicodeToUtf8(name);
  }
  auto* lower = new TkvDXFDictionary();
  lower->SetName(u"acad_group");
  objects->AddEntity(lower);

  // A dictionary that leaves OBJECTS is no layer's extension dictionary any more.
  TkvDXFLayer* layer = doc->LayerByName(u"L");
  layer->SetDictionary(lower);
  EXPECT_EQ(layer->GetDictionary(), lower);
  // The removal has to clear the layer's pointer, since the dictionary is freed right after and
  // the layer would otherwise point to freed memory.
  objects->RemoveEntity(lower);
  EXPECT_EQ(layer->GetDictionary(), nullptr);
  FreeObject(lower);

  // A table of another class under a table's name is not taken as that table.
  auto* plain = new TkvDXFGroupName();
  plain->SetName(u"STYLE");
  doc->GetSection(csTables)->AddEntity(plain);
  // The name alone does not make a table: the added object is called STYLE but is a plain group,
  // so the document still has no style table.
  EXPECT_EQ(doc->GetSection(csStyles), nullptr);
}

TEST(DocumentContent, CleaningLayoutsKeepsLayoutsWithEntities)
{
  auto doc = Make<TkvDXFConverter>();
  for (const char16_t* name : {u"Empty2", u"Full", u"Empty4"}) {
    auto* layout = new TkvDXFLayout();
    layout->SetName(name);
    // AddLayout returns the index of the new layout. Model and Layout1 hold 0 and 1, so an added
    // one comes at 2 or later.
    EXPECT_GE(doc->AddLayout(layout), 2);
  }
  doc->LayoutByName(u"Full")->AddEntity(NewEntity());
  // With false the first two layouts stay even when empty, and the empty ones after them are
  // removed. Full stays because it has an entity.
  doc->CleaningLayouts(false);
  EXPECT_EQ(ChildNames(doc->GetSection(csLayouts)), (std::vector<UnicodeString>{u"Model", u"Layout1", u"Full"}));
  EXPECT_FALSE(doc->DeleteLayout(doc->GetLayout(0)));
  // With true the empty Layout1 goes as well. Model is empty too but is kept, just as DeleteLayout
  // refuses it above.
  doc->CleaningLayouts(true);
  EXPECT_EQ(ChildNames(doc->GetSection(csLayouts)), (std::vector<UnicodeString>{u"Model", u"Full"}));
  TkvDXFLayout* full = doc->GetLayout(1);
  EXPECT_TRUE(doc->DeleteLayout(full));  // unlinked, not freed
  EXPECT_EQ(doc->LayoutsCount(), 1);
  FreeObject(full);
}

TEST(DocumentContent, LoadEndDropsEmptyPaperLayoutsUnlessTheReaderKeepsThem)
{
  for (const bool clean : {true, false}) {
    SCOPED_TRACE(clean);
    auto doc = Make<TkvDXFConverter>();
    for (const char16_t* name : {u"Empty2", u"Full"}) {
      auto* layout = new TkvDXFLayout();
      layout->SetName(name);
      EXPECT_GE(doc->AddLayout(layout), 2);
    }
    doc->LayoutByName(u"Full")->AddEntity(NewEntity());
    doc->SetLoadingState(true);
    // The last argument decides whether empty paper layouts are dropped when the load ends. With
    // false all four stay in the order they were added, so a reader can keep layouts that have no
    // entities.
    doc->SetLoadingState(false, nullptr, clean);
    EXPECT_EQ(ChildNames(doc->GetSection(csLayouts)),
              clean ? (std::vector<UnicodeString>{u"Model", u"Full"})
                    : (std::vector<UnicodeString>{u"Model", u"Layout1", u"Empty2", u"Full"}));
  }
}

TEST(DocumentContent, ReleaseWhileLoadingStopsTheLoadAndKeepsTheDocument)
{
  // The log and the flag are declared before the document because its hooks and destructor write
  // to them.
  std::vector<std::string> log;
  bool destroyed = false;
  TObjectPtr<TWatchedDocument> doc = TkvDXFConverter::CreateEx<TWatchedDocument>();
  doc->Log = &log;
  doc->Destroyed = &destroyed;
  plat::TMemoryStream source(std::vector<uint8_t>{'0', '\n', 'E', 'O', 'F'});
  doc->SetSourceStream(source);
  // The second argument is where reading starts. It lies 2 bytes into the source, and GetPos
  // answers 3.
  doc->SetLoadingState(true, doc->GetSource()->Memory() + 2);
  EXPECT_EQ(doc->GetPos(), 3);
  EXPECT_EQ(doc->GetCount(), 5);  // the size of the source while loading

  // An ordinary pair during a load goes from 1 to 2 and back to 1, and does not disturb the load.
  doc->Reference();
  doc->Release();
  EXPECT_EQ(doc->GetRefs(), 1);
  // Dropping the last reference while loading does not destroy the document. It ends the load,
  // sets the status back and leaves the object to whoever is still reading.
  doc->Release();  // the last reference, during the load
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(doc->GetStatus(), stDefault);
  EXPECT_EQ(doc->GetPos(), 0);  // the load stopped: back at the start of the source
  // The count is at 0 after the release above, so one reference is taken again. The next Release
  // then brings it back to 0 outside a load and destroys the document.
  doc->Reference();
  // The smart pointer must give up the object first, because Release destroys it and doc would
  // otherwise free it a second time.
  TWatchedDocument* raw = doc.release();
  raw->Release();
  EXPECT_TRUE(destroyed);
  // Each hook ran once, and in this order. The release during the load did not call them, and Log
  // was set too late to see the creation.
  EXPECT_EQ(log, (std::vector<std::string>{"prepare destroy", "destroy extra data"}));

  log.clear();
  // The class is chosen at run time through its class object. A class that is not a document, such
  // as the layer below, gives null.
  TObjectPtr<TkvDXFConverter> made = TkvDXFConverter::CreateFromFile(TWatchedDocument::StaticClass(), u"a.dxf");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetFileName(), u"a.dxf");
  EXPECT_EQ(TkvDXFConverter::CreateFromFile(TkvDXFLayer::StaticClass(), u"a.dxf"), nullptr);
}

TEST(DocumentContent, ClearKeepsTheMainSectionsAndTheFirstTwoLayouts)
{
  auto doc = Make<TkvDXFConverter>();
  // These pointers are kept to show that Clear empties the same groups rather than freeing them
  // and making new ones.
  TkvDXFGroup* tables = doc->GetSection(csTables);
  TkvDXFGroup* objects = doc->GetSection(csObjects);
  TkvDXFGroup* blocks = doc->GetSection(csBlocks);
  TkvDXFGroup* layouts = doc->GetSection(csLayouts);
  doc->LayerByName(u"W");
  doc->GetSection(csEntities)->AddEntity(NewEntity());
  auto* third = new TkvDXFLayout();
  third->SetName(u"Third");
  doc->AddLayout(third);
  doc->SetStatus(stLoading);
  doc->Clear();
  EXPECT_EQ(doc->GetStatus(), stLoading);  // a loading document stays loading
  // The sections no longer hang under the main group, yet GetSection still returns them: the
  // document holds them apart from the tree until a reader puts them back.
  EXPECT_EQ(doc->GetMain()->GetCount(), 0);
  EXPECT_EQ(doc->GetSection(csTables), tables);
  EXPECT_EQ(doc->GetSection(csObjects), objects);
  EXPECT_EQ(doc->GetSection(csBlocks), blocks);
  EXPECT_EQ(doc->GetSection(csLayouts), layouts);
  EXPECT_EQ(tables->GetCount(), 0);
  EXPECT_EQ(objects->GetCount(), 0);
  EXPECT_EQ(blocks->GetCount(), 0);
  EXPECT_EQ(doc->GetSection(csLayers), nullptr);
  EXPECT_EQ(ChildNames(layouts), (std::vector<UnicodeString>{u"Model", u"Layout1"}));
  // The model layout survives, but its block went with the other blocks. This getter only looks,
  // so it does not create a new one as GetSection(csEntities) would.
  EXPECT_EQ(doc->GetLayout(0)->GetPaperSpaceBlockIfAny(), nullptr);

  // A reader puts the sections back and makes the tables.
  doc->InitializeSectionsBegin();
  // The order differs from that of a new document, where OBJECTS comes before BLOCKS. Only LAYOUTS
  // returns under OBJECTS; the MLINESTYLES and IMAGEDEFS dictionaries do not.
  EXPECT_EQ(ChildNames(doc->GetMain()), (std::vector<UnicodeString>{u"TABLES", u"BLOCKS", u"OBJECTS"}));
  EXPECT_EQ(ChildNames(objects), std::vector<UnicodeString>{u"LAYOUTS"});
  EXPECT_EQ(ChildNames(tables),
            (std::vector<UnicodeString>{u"LTYPE", u"LAYER", u"STYLE", u"DIMSTYLE", u"BLOCK_RECORD", u"VPORT"}));
  for (const TConvSection s : {csLTypes, csLayers, csStyles, csDimStyles, csBlockRecords, csVPorts})
    EXPECT_EQ(doc->GetSection(s)->GetOwner(), tables) << s;
  // The flag differs from table to table: the layer table counts references to its children, the
  // viewport table does not.
  EXPECT_NE(doc->GetSection(csLayers)->GetInternalFlags() & InternalFlagCountedChildren, 0);
  EXPECT_EQ(doc->GetSection(csVPorts)->GetInternalFlags() & InternalFlagCountedChildren, 0);
  // A document freed right after Clear frees the sections it kept.
  doc->SetStatus(stDefault);
  doc->Clear();
}

TEST(DocumentContent, ClearingBlocksKeepsTheLayoutBlocksEmpty)
{
  auto doc = Make<TkvDXFConverter>();
  // Asking for the entities makes the model block, so BLOCKS holds it before the other block is
  // added.
  TkvDXFGroup* model = doc->GetSection(csEntities);
  model->AddEntity(NewEntity());
  bool freed = false;
  TkvDXFBlock* other = itest::NewBlock(u"Other", &freed);
  other->AddEntity(NewEntity());
  doc->GetSection(csBlocks)->AddEntity(other);
  // A layout's block keeps its identity and loses its entities, while a block that belongs to no
  // layout is freed. Of the two blocks one remains, at the same address as before.
  doc->ClearBlocksKeepLayoutSpaces();
  EXPECT_TRUE(freed);
  EXPECT_EQ(doc->GetStatus(), stDefault);
  EXPECT_EQ(doc->GetSection(csBlocks)->GetCount(), 1);
  EXPECT_EQ(model->GetCount(), 0);
  EXPECT_EQ(doc->BlockByName(u"*MODEL_SPACE"), model);
  EXPECT_EQ(doc->BlockByName(u"Other"), nullptr);
}

TEST(DocumentContent, SHXSearchPathAndSourceSentinel)
{
  struct Case {
    std::vector<UnicodeString> Folders;
    UnicodeString Extra;
    UnicodeString Path;
  };
  // Each folder ends with exactly one semicolon: /a gains one, and /b; does not get a second.
  // Empty parts of the extra path are skipped, so ;;;/x;;/y becomes /x;/y;. With nothing to join
  // the result is a single semicolon.
  const Case cases[] = {
      {{u"/a", u"/b;"}, u"", u"/a;/b;"},
      {{}, u";;;/x;;/y", u"/x;/y;"},
      {{}, u"", u";"},
      {{u"/a"}, u"/c;", u"/a;/c;"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildSHXSearchPath(c.Folders, c.Extra), c.Path) << UnicodeToUtf8(c.Path);

  auto doc = Make<TkvDXFConverter>();
  plat::TMemoryStream stream(std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The document copies from the current position, so bytes 0 to 3 are left out and 6 bytes
  // remain.
  stream.SetPosition(4);
  doc->SetSourceStream(stream);
  ASSERT_NE(doc->GetSource(), nullptr);
  EXPECT_TRUE(doc->GetOwnSource());
  EXPECT_EQ(doc->GetLimit() - doc->GetSource()->Memory(), 6);
  // The buffer goes on 3 bytes past the limit with a line end and a zero. They are not part of the
  // data, which is why the limit is at 6 while 9 bytes can be read.
  EXPECT_EQ(std::vector<uint8_t>(doc->GetSource()->Memory(), doc->GetSource()->Memory() + 9),
            (std::vector<uint8_t>{4, 5, 6, 7, 8, 9, 0x0D, 0x0A, 0x00}));
  // Giving up ownership also drops the source, so the pointer must not be used after this call.
  doc->SetOwnSource(false);
  EXPECT_EQ(doc->GetSource(), nullptr);
}

TEST(DocumentContent, ExtentsAndLayerNames)
{
  auto doc = Make<TkvDXFConverter>();
  doc->HeadVarStructRef().ExtMim = {0, 0, 0};
  doc->HeadVarStructRef().ExtMax = {10, 5, 0};
  // The rectangle takes Left and Top from the minimum and Right and Bottom from the maximum, so
  // Top is the smaller Y value.
  const TFRect extents = doc->GetExtents();
  EXPECT_EQ(extents.Left, 0);
  EXPECT_EQ(extents.Top, 0);
  EXPECT_EQ(extents.Right, 10);
  EXPECT_EQ(extents.Bottom, 5);

  // A layer in its table counts as used.
  doc->LayerByName(u"A");
  doc->LayerByName(u"B");
  plat::TStringList names;
  names.Add(u"old");
  // With these flags the list is emptied first: old is gone and only the two layers remain.
  doc->GetLayerNames(names, true, false);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.Get(0), u"A");
  // This call appends and does not look for names already there, so A and B come a second time and
  // 2 becomes 4.
  doc->GetLayerNames(names, false, true);
  EXPECT_EQ(names.Count(), 4);
}

TEST(DocumentContent, HandlesOfLoadsAndOfContainersWhileLoading)
{
  auto doc = Make<TkvDXFConverter>(TkvConverterParams{true, {}});
  // The dictionaries the document made wait for their handles too.
  const int own = doc->MapEntities()->GeneratedCount();
  // These are MLINESTYLES, LAYOUTS and IMAGEDEFS. They head the queue, so they get their handles
  // before anything added below.
  EXPECT_EQ(own, 3);
  // A container read with handles: its children's handles only raise the counter; one read without: all wait.
  auto read = Make<TkvDXFGroupName>();
  read->AddEntity(NewEntity(0x30));
  read->AddEntity(NewEntity(0));
  read->AddEntity(NewEntity(0x50));
  auto fresh = Make<TkvDXFGroupName>();
  for (int i = 0; i < 5; ++i) fresh->AddEntity(NewEntity(0));
  doc->SetStatus(stLoading);
  doc->AssignChildHandles(read.get());
  doc->AssignChildHandles(fresh.get());
  // The counter takes the highest handle among the children read, 0x50, and not the last or the
  // first one.
  EXPECT_EQ(doc->GetMaxHandle(), 0x50u);
  // In a container where some child has a handle, a child without one stays at 0 and is not
  // queued. That is why the queue grows by 5 and not by 6.
  EXPECT_EQ(read->GetEntity(1)->GetHandle(), 0u);
  EXPECT_EQ(doc->MapEntities()->GeneratedCount(), own + 5);
  doc->ApplyGeneratedHandles();
  EXPECT_FALSE(doc->HasGeneratedHandles());
  EXPECT_EQ(doc->GetSection(csMLineStyles)->GetHandle(), 0x51u);  // in the order they came
  // Numbering goes on from 0x50: the three dictionaries take 0x51 to 0x53, and the five children
  // take 0x54 to 0x58.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fresh->GetEntity(i)->GetHandle(), 0x54u + i) << i;

  // Not loading: every child without a handle gets one; LoadsGroup counts its children.
  doc->SetStatus(stDefault);
  const int64_t before = doc->GetCount();
  doc->LoadsGroup(read.get());
  // Outside a load there is no waiting: the child skipped before gets the next number after 0x58
  // at once.
  EXPECT_EQ(read->GetEntity(1)->GetHandle(), 0x59u);
  auto five = Make<TkvDXFGroupName>();
  for (int i = 0; i < 5; ++i) five->AddEntity(NewEntity(0));
  doc->LoadsGroup(five.get());
  // A starting count of 1 is taken as nothing counted yet. The two groups then add their 3 and 5
  // children.
  EXPECT_EQ(doc->GetCount(), (before == 1 ? 0 : before) + 3 + 5);
  // These groups are not part of the document's tree, so the test itself cuts the link from their
  // entities to the document before everything is freed.
  for (auto* group : {read.get(), fresh.get(), five.get()})
    for (TkvDXFEntity* e : *group) e->SetConverter(nullptr);
}

TEST(DocumentContent, ObjectsWithoutHandlesWaitForTheEndOfTheLoad)
{
  auto doc = Make<TkvDXFConverter>(TkvConverterParams{true, {}});
  doc->SetLoadingState(true);
  TkvDXFGroup* model = doc->GetSection(csEntities);
  TTestEntity* late = NewEntity(0);
  TTestEntity* read = NewEntity(0x500);
  TTestEntity* early = NewEntity(0);
  TTestEntity* claimed = NewEntity(0);
  // The order of this list matters, not that of the declarations: early goes through Loads before
  // late and must get the lower handle.
  for (TTestEntity* e : {early, read, late, claimed}) {
    model->AddEntity(e);
    doc->Loads(e);
  }
  // Loads leaves the handle at 0 during the load. A number given now could turn up later in the
  // file for another object.
  EXPECT_EQ(early->GetHandle(), 0u);
  EXPECT_EQ(doc->GetMaxHandle(), 0x500u);
  claimed->SetHandle(0x600);  // a later record of the file gave it one
  // The second Loads call reports the handle the object now has. It keeps 0x600 at the end of the
  // load although it was waiting for a generated one.
  doc->Loads(claimed);
  doc->SetLoadingState(false);
  EXPECT_EQ(read->GetHandle(), 0x500u);
  EXPECT_EQ(claimed->GetHandle(), 0x600u);
  // Generated handles start above the highest one seen in the whole load, which is 0x600 and no
  // longer 0x500, so they cannot clash with handles from the file.
  EXPECT_GT(early->GetHandle(), 0x600u);
  EXPECT_GT(late->GetHandle(), early->GetHandle());  // in the order they came
  EXPECT_EQ(doc->FindObjByHandle(late->GetHandle()), late);
}

TEST(DocumentContent, FindObjByHandlesFindsEachHandleOnce)
{
  auto doc = Make<TkvDXFConverter>();
  TkvDXFGroup* model = doc->GetSection(csEntities);
  TTestEntity* first = NewEntity(0x101);
  TTestEntity* second = NewEntity(0x102);
  model->AddEntity(first);
  model->AddEntity(second);
  TkvDXFLayer* layer = doc->LayerByName(u"L");
  // The layer already got a handle when it was created. The search must find it under the new one.
  layer->SetHandle(0x103);

  TkvInt64List handles;
  // Five handles go in, but 0x999 belongs to nothing and 0x101 comes twice, so three objects come
  // out. The list is not sorted, and the caller need not sort it.
  for (const int64_t h : {0x103, 0x999, 0x101, 0x102, 0x101}) handles.Add(h);
  plat::TList found;
  EXPECT_EQ(doc->FindObjByHandles(handles, found), 3);
  ASSERT_EQ(found.Count(), 3);
  EXPECT_NE(found.IndexOf(first), -1);
  EXPECT_NE(found.IndexOf(second), -1);
  EXPECT_NE(found.IndexOf(layer), -1);

  // The second form takes DWG handle records; a group limits the search.
  TkvDWGHandle h1{0x102, 0}, h2{0x103, 0};
  plat::TList records;
  // The list holds the addresses of the local records, so they must live until the search is done.
  records.Add(&h1);
  records.Add(&h2);
  plat::TList inModel;
  // The layer with handle 0x103 lies outside the model block, so only the entity with 0x102 is
  // found.
  EXPECT_EQ(doc->FindObjByHandles(records, inModel, model), 1);
  EXPECT_EQ(inModel.Get(0), second);
  // Handles above 2^63 compare as unsigned values.
  second->SetHandle(0xF000000000000001ull);
  TkvInt64List big;
  // As a signed number this handle is negative and would sort before 0x101. A search that compared
  // signed values in one place and unsigned in another could miss one of the two.
  big.Add(static_cast<int64_t>(0xF000000000000001ull));
  big.Add(0x101);
  plat::TList bigFound;
  EXPECT_EQ(doc->FindObjByHandles(big, bigFound, model), 2);
  EXPECT_EQ(doc->FindEntityByHandle(0x101), first);
  // The layer has this handle, but a layer is not an entity, so this lookup gives null where
  // FindObjByHandles found it.
  EXPECT_EQ(doc->FindEntityByHandle(0x103), nullptr);
}
