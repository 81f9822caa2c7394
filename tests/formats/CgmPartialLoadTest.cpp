// A metafile that fails half-way, loaded by whoever holds pictures: an image definition and the external-reference
// loaders. The failure reaches them, and what the picture built before it stays.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvModule.h"
#include "document/DXFConvXrefs.h"
#include "entities/DXFConvImages.h"
#include "formats/CGMImage.h"
#include "picture/CADImage.h"
#include "platform/Streams.h"
#include "support/ModelTestHelpers.h"
#include "support/TestSupport.h"
#include "CgmPictureSupport.h"

namespace cgm_partial_load_test {

using cgm_picture_test::CgmPictureEntities;
using cgm_picture_test::CgmPictureFailingHalfWay;
using cgm_picture_test::CgmPictureFile;
using cgm_picture_test::CgmPicturePoints;

// A host drawing in a temporary folder beside two metafiles: "failing.cgm" (stops after its rectangle) and
// "whole.cgm" (the same rectangle, read to the end).
class CgmPartialLoad : public ::testing::Test {
protected:
  qtest::TempDir Dir;
  TObjectPtr<TkvDXFConverter> Doc = TkvDXFConverter::CreateEx();
  bool Registered = false;

  void SetUp() override
  {
    Registered = FindCADFileClass(u".cgm") != nullptr;
    if (!Registered) RegisterCGMReader();
    Doc->SetFileName(qtest::U(Dir / "host.dwg"));
    Write("failing.cgm", CgmPictureFailingHalfWay());
    CgmPictureFile whole;
    whole.W.Element(4, 11, CgmPicturePoints({0, 0, 10, 5}));
    whole.End();
    Write("whole.cgm", whole.W.Bytes);
  }
  void TearDown() override
  {
    if (!Registered) UnregisterCGMReader();
  }
  void Write(const std::string& AName, const std::vector<uint8_t>& ABytes)
  {
    std::ofstream out(Dir / AName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(ABytes.data()), static_cast<std::streamsize>(ABytes.size()));
    ASSERT_TRUE(out.good());
  }
  // The entities a loaded CGM picture drew (nil or another kind of picture: none).
  static size_t EntitiesOf(const gfx::Graphic* AGraphic)
  {
    auto* cgm = dynamic_cast<TkvCGMImage*>(const_cast<gfx::Graphic*>(AGraphic));
    return cgm ? CgmPictureEntities(*cgm).size() : 0;
  }
};

TEST_F(CgmPartialLoad, AnImageDefinitionKeepsThePartialPictureAndTellsItLoadedOnlyInPart)
{
  struct Case {
    const char16_t* File;
    bool Incomplete;
  };
  for (const Case& c : {Case{u"failing.cgm", true}, Case{u"whole.cgm", false}}) {
    TObjectPtr<TkvDXFImageDef> def(new TkvDXFImageDef());
    def->SetFileName(c.File);
    def->Loaded(Doc.get());
    const gfx::Graphic* graphic = def->GetPicture()->GetGraphic();
    ASSERT_NE(graphic, nullptr) << UnicodeToUtf8(c.File);
    EXPECT_EQ(def->PictureIncomplete(), c.Incomplete) << UnicodeToUtf8(c.File);
    EXPECT_EQ(EntitiesOf(graphic), 1u) << UnicodeToUtf8(c.File);
    // A copy of the picture (an image's own) tells the same.
    EXPECT_EQ(graphic->clone()->loadIncomplete(), c.Incomplete) << UnicodeToUtf8(c.File);
  }
  // Without a graphic there is nothing incomplete.
  TObjectPtr<TkvDXFImageDef> missing(new TkvDXFImageDef());
  missing->SetFileName(u"missing.cgm");
  missing->Loaded(Doc.get());
  EXPECT_FALSE(missing->PictureIncomplete());
}

// Loaded while a picture loads the drawing, a definition whose picture was read in part is that picture's warning,
// after the definition's name and file; a whole picture adds none, and outside a load nobody is told.
TEST_F(CgmPartialLoad, APartialPictureIsReportedByThePictureLoadingTheDrawing)
{
  TObjectPtr<TkvCGMImage> host(new TkvCGMImage());
  host->GetConverter()->SetFileName(qtest::U(Dir / "host.dwg"));
  std::vector<TObjectPtr<TkvDXFImageDef>> defs;
  {
    const TkvLoadingImageGuard guard(*host);
    for (const char16_t* file : {u"failing.cgm", u"whole.cgm"}) {
      defs.emplace_back(new TkvDXFImageDef());
      defs.back()->SetFileName(file);
      defs.back()->Loaded(host->GetConverter());
    }
  }
  ASSERT_EQ(host->LoadWarnings().size(), 1u);
  EXPECT_THAT(UnicodeToUtf8(host->LoadWarnings()[0]),
              testing::StartsWith("image definition \"failing\" (failing.cgm): the metafile was read only in part ("));
  EXPECT_TRUE(host->loadIncomplete());
  EXPECT_TRUE(defs[0]->PictureIncomplete());

  TObjectPtr<TkvDXFImageDef> outside(new TkvDXFImageDef());
  outside->SetFileName(u"failing.cgm");
  outside->Loaded(host->GetConverter());
  EXPECT_EQ(host->LoadWarnings().size(), 1u);
}

TEST_F(CgmPartialLoad, AReferenceToAFileThatLoadsInPartFailsButKeepsTheDrawingRead)
{
  TObjectPtr<TkvDXFXref> whole(new TkvDXFXref());
  EXPECT_TRUE(whole->Load(Doc.get(), u"whole.cgm"));
  EXPECT_FALSE(whole->LoadIncomplete());

  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  EXPECT_FALSE(xref->Load(Doc.get(), u"failing.cgm"));
  EXPECT_TRUE(xref->LoadIncomplete());
  ASSERT_NE(xref->GetCADImage(), nullptr);
  EXPECT_EQ(EntitiesOf(xref->GetCADImage()), 1u);
  EXPECT_EQ(xref->GetName(), u"failing");

  // A block of the file keeps its reference with the partial drawing, and a block sharing that drawing tells too.
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  block->SetXrefPath(u"failing.cgm");
  block->LoadXref(Doc.get());
  auto* kept = EntityAs<TkvDXFXref>(block->GetXref());
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->LoadIncomplete());
  EXPECT_EQ(EntitiesOf(kept->GetCADImage()), 1u);
  TObjectPtr<TkvDXFBlock> sharing(new TkvDXFBlock());
  sharing->LinkLoadedXref(kept);
  auto* shared = EntityAs<TkvDXFXref>(sharing->GetXref());
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->LoadIncomplete());
  EXPECT_EQ(shared->GetXrefConverter(), kept->GetXrefConverter());
}

TEST_F(CgmPartialLoad, AnInsertOfAFileThatLoadsInPartAttachesWhatWasReadThenRaises)
{
  TObjectPtr<TkvDXFInsertXRef> insert(new TkvDXFInsertXRef());
  insert->SetNameFile(u"failing.cgm");
  insert->SetOwnerLayout(Doc->GetModelLayout());
  try {
    Doc->Loads(insert.get());
    ADD_FAILURE() << "a partial load passed for success";
  } catch (const plat::EFOpenError& e) {
    EXPECT_NE(UnicodeToUtf8(e.Message()).find("failing.cgm\" loaded only in part"), std::string::npos)
        << UnicodeToUtf8(e.Message());
  }
  TkvDXFInsert* real = insert->GetRealInsert();
  ASSERT_NE(real, nullptr);
  auto* block = EntityAs<TkvDXFBlock>(real->GetBlock());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetName(), u"failing");
  auto* xref = EntityAs<TkvDXFXref>(block->GetXref());
  ASSERT_NE(xref, nullptr);
  EXPECT_TRUE(xref->LoadIncomplete());
  EXPECT_EQ(EntitiesOf(xref->GetCADImage()), 1u);
  // A second after-load step attaches nothing more and raises no more.
  const int entities = Doc->GetCount(csEntities);
  EXPECT_NO_THROW(Doc->Loads(insert.get()));
  EXPECT_EQ(insert->GetRealInsert(), real);
  EXPECT_EQ(Doc->GetCount(csEntities), entities);

  // The whole file attaches without raising.
  TObjectPtr<TkvDXFInsertXRef> good(new TkvDXFInsertXRef());
  good->SetNameFile(u"whole.cgm");
  good->SetOwnerLayout(Doc->GetModelLayout());
  EXPECT_NO_THROW(Doc->Loads(good.get()));
  EXPECT_NE(good->GetRealInsert(), nullptr);
}

}  // namespace cgm_partial_load_test
