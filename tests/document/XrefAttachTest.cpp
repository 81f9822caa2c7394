// Attaching a loaded drawing as an external reference (AddXRef, AddXRefEx) and the insert that attaches its file
// when it is loaded, with the test double of a drawing picture in temporary folders.
#include <gtest/gtest.h>

#include "support/ModelTestHelpers.h"

#include <vector>

#include "ItemTestClasses.h"
#include "XrefTestClasses.h"
#include "document/DXFConvXrefs.h"
#include "platform/Streams.h"
#include "support/TestSupport.h"

using xtest::TTestDrawingPictureDouble;
using xtest::WriteDrawing;

using qtest::U;

namespace xref_attach_test {


// What OnCreate announced, in order; raises at the call ThrowAt (counted from 1).
struct TCreated {
  std::vector<TObject*> Objects;
  size_t ThrowAt = 0;
  static void Proc(void* Self, TObject* AObject)
  {
    auto* created = static_cast<TCreated*>(Self);
    created->Objects.push_back(AObject);
    if (created->Objects.size() == created->ThrowAt) throw Exception(u"refused");
  }
};

class XrefAttach : public ::testing::Test {
protected:
  xtest::TScopedDoubleRegistration Registration;
  qtest::TempDir Dir;
  TObjectPtr<TkvDXFConverter> Doc = TkvDXFConverter::CreateEx();

  XrefAttach() { Doc->SetFileName(U(Dir / "host.dwg")); }

  TObjectPtr<TkvCADImage> Drawing(const std::string& AText)
  {
    WriteDrawing(Dir / "plan.dwg", AText);
    TObjectPtr<TkvCADImage> picture(new TTestDrawingPictureDouble());
    picture->LoadFromFile(U(Dir / "plan.dwg"));
    return picture;
  }
};


TEST_F(XrefAttach, AddXRefMakesAReferenceBlockAndAnInsertInModelSpace)
{
  // The current layer and model space exist before (a new document makes them on first use).
  Doc->LayerByName(Doc->HeadVarStruct().CLayer);
  Doc->GetSection(csEntities);
  TCreated created;
  Doc->SetOnCreate({TCreated::Proc, &created});
  TObjectPtr<TkvCADImage> picture = Drawing("box 0 0 10 5\n");
  TkvDXFConverter* drawing = picture->GetConverter();
  const int blocks = Doc->GetCount(csBlocks);

  TkvDXFInsert* insert =
      Doc->AddXRef(std::move(picture), u"C:\\jobs\\plan.dwg", {100, 50, 0}, {2, 2, 1}, 0, nullptr);
  ASSERT_NE(insert, nullptr);
  auto* block = EntityAs<TkvDXFBlock>(insert->GetBlock());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), u"plan");
  EXPECT_EQ(block->GetFlags(), 4);
  EXPECT_EQ(block->GetXrefPath(), u"C:\\jobs\\plan.dwg");
  EXPECT_EQ(Doc->GetCount(csBlocks), blocks + 1);
  EXPECT_EQ(Doc->BlockByName(u"plan"), block);
  auto* xref = EntityAs<TkvDXFXref>(block->GetXref());
  ASSERT_NE(xref, nullptr);
  EXPECT_EQ(xref->GetXrefConverter(), drawing);
  EXPECT_EQ(drawing->GetOwnerConverter(), Doc.get());
  EXPECT_EQ(drawing->GetContainerXref(), xref);
  // Insert, block and reference are announced in that order.
  ASSERT_EQ(created.Objects.size(), 3u);
  EXPECT_EQ(created.Objects[0], insert);
  EXPECT_EQ(created.Objects[1], block);
  EXPECT_EQ(created.Objects[2], xref);
  // The insert is in model space, on the current layer, and its box is the drawing's placed by it.
  EXPECT_GE(Doc->GetSection(csEntities)->IndexOfEntity(insert), 0);
  EXPECT_EQ(insert->GetLayer(), Doc->LayerByName(Doc->HeadVarStruct().CLayer));
  EXPECT_EQ(insert->GetBox().Left, 100);
  EXPECT_EQ(insert->GetBox().Right, 120);
  EXPECT_EQ(insert->GetBox().Top, 60);
}

TEST_F(XrefAttach, AddXRefIntoALayoutGivesTheLayoutTheBoxOfItsBlock)
{
  TkvDXFLayout* layout = Doc->GetModelLayout();
  ASSERT_NE(layout, nullptr);
  TkvDXFInsert* insert = Doc->AddXRef(Drawing("box 0 0 10 5\n"), u"plan.dwg", {1, 1, 0}, {1, 1, 1}, 0, layout);
  ASSERT_NE(insert, nullptr);
  TkvDXFBlock* space = layout->GetPaperSpaceBlockIfAny();
  ASSERT_NE(space, nullptr);
  EXPECT_GE(space->IndexOfEntity(insert), 0);
  EXPECT_EQ(layout->GetBox().Left, 1);
  EXPECT_EQ(layout->GetBox().Right, 11);
  EXPECT_EQ(layout->GetBox().Top, 6);
}

TEST_F(XrefAttach, AddXRefExCopiesTheLayersAndReusesTheBlockOfTheName)
{
  TkvDXFLayout* layout = Doc->GetModelLayout();
  EXPECT_EQ(Doc->AddXRefEx(Drawing("box 0 0 1 1\n"), u"plan.dwg", {}, {1, 1, 1}, 0, nullptr, true), nullptr);
  EXPECT_EQ(Doc->BlockByName(u"plan"), nullptr);

  TkvDXFInsert* first = Doc->AddXRefEx(Drawing("box 0 0 1 1\nlayer WALLS\nlayer 0\n"), u"plan.dwg", {}, {1, 1, 1},
                                       0, layout, true);
  ASSERT_NE(first, nullptr);
  const int blocks = Doc->GetCount(csBlocks);
  const int layers = Doc->GetCount(csLayers);
  TkvDXFGroup* table = Doc->GetSection(csLayers);
  const int walls = table->IndexOfName(u"plan|WALLS");
  ASSERT_GE(walls, 0);
  EXPECT_TRUE(Doc->GetLayer(walls)->GetXrefLink());
  EXPECT_LT(table->IndexOfName(u"plan|0"), 0);

  // Attached again: the same block, emptied and given the new reference; no second layer of a name.
  TkvDXFInsert* second = Doc->AddXRefEx(Drawing("box 0 0 3 3\nlayer WALLS\n"), u"plan.dwg", {}, {1, 1, 1}, 0,
                                        layout, true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetBlock(), first->GetBlock());
  EXPECT_EQ(Doc->GetCount(csBlocks), blocks);
  EXPECT_EQ(Doc->GetCount(csLayers), layers);
  auto* block = EntityAs<TkvDXFBlock>(second->GetBlock());
  EXPECT_EQ(block->GetCount(), 1);
  EXPECT_EQ(block->GetBox().Right, 3);
}

TEST_F(XrefAttach, AFailedAddXRefExAnswersNilAndTakesOutWhatItAdded)
{
  TCreated created;
  created.ThrowAt = 3;  // at the reference, after the new block went into BLOCKS
  Doc->SetOnCreate({TCreated::Proc, &created});
  const int blocks = Doc->GetCount(csBlocks);
  EXPECT_EQ(Doc->AddXRefEx(Drawing("box 0 0 1 1\nlayer WALLS\n"), u"plan.dwg", {}, {1, 1, 1}, 0,
                           Doc->GetModelLayout(), true),
            nullptr);
  EXPECT_EQ(Doc->GetCount(csBlocks), blocks);
  EXPECT_EQ(Doc->BlockByName(u"plan"), nullptr);
  // AddXRef passes the failure on.
  created.Objects.clear();
  EXPECT_THROW(Doc->AddXRef(Drawing("box 0 0 1 1\n"), u"plan.dwg", {}, {1, 1, 1}, 0, nullptr), Exception);
}

TEST_F(XrefAttach, AnInsertOfAFileAttachesItOnceWhenLoaded)
{
  WriteDrawing(Dir / "plan.dwg", "box 0 0 10 5\n");
  TObjectPtr<TkvDXFInsertXRef> owned(new TkvDXFInsertXRef());
  TkvDXFInsertXRef* insert = owned.get();
  insert->SetNameFile(u"plan.dwg");
  insert->SetOwnerLayout(Doc->GetModelLayout());
  insert->SetPoint({7, 8, 0});
  insert->SetScale({3, 3, 3});
  Doc->Loads(insert);
  TkvDXFInsert* real = insert->GetRealInsert();
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(real->GetPoint().X, 7);
  EXPECT_EQ(real->GetScale().X, 3);
  EXPECT_EQ(EntityAs<TkvDXFBlock>(real->GetBlock())->GetName(), u"plan");
  const int entities = Doc->GetCount(csEntities);
  Doc->Loads(insert);
  EXPECT_EQ(insert->GetRealInsert(), real);
  EXPECT_EQ(Doc->GetCount(csEntities), entities);

  // A network path, a missing file and a file no picture reads raise from the after-load step.
  WriteDrawing(Dir / "plan.xyz", "box 0 0 1 1\n");
  for (const char16_t* name : {u"\\\\server\\share\\plan.dwg", u"missing.dwg", u"plan.xyz"}) {
    TObjectPtr<TkvDXFInsertXRef> other(new TkvDXFInsertXRef());
    other->SetNameFile(name);
    other->SetOwnerLayout(Doc->GetModelLayout());
    EXPECT_THROW(Doc->Loads(other.get()), plat::EFOpenError) << UnicodeToUtf8(name);
    EXPECT_EQ(other->GetRealInsert(), nullptr);
  }
}

}  // namespace xref_attach_test
