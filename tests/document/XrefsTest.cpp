// External references, loaded through a test double of a drawing picture in temporary folders: the file search
// (bare names, completion, network paths, search folders), loading under the shared lock with LoadPreviewOnly
// cleared, failures, self-references and nesting, sharing a loaded drawing, and iteration.
#include <gtest/gtest.h>

#include "support/ModelTestHelpers.h"

#include <thread>

#include "ItemTestClasses.h"
#include "support/TestSupport.h"
#include "XrefTestClasses.h"
#include "foundation/kvFunctionGeometry.h"

using xtest::TTestDrawingPictureDouble;
using xtest::WriteDrawing;

using qtest::U;

namespace xrefs_test {


class Xrefs : public ::testing::Test {
protected:
  xtest::TScopedDoubleRegistration Registration;
  qtest::TempDir Dir;

  // A host picture loaded from AFile (written with AText first).
  TObjectPtr<TTestDrawingPictureDouble> LoadHost(const std::string& AFile, const std::string& AText,
                                                 const UnicodeString& ASearchPath = {})
  {
    WriteDrawing(Dir / AFile, AText);
    TObjectPtr<TTestDrawingPictureDouble> host(new TTestDrawingPictureDouble());
    if (!ASearchPath.empty()) host->GetConverter()->SetXRefSearchPath(ASearchPath);
    host->LoadFromFile(U(Dir / AFile));
    return host;
  }

  static int Loads(const std::string& AName) { return TTestDrawingPictureDouble::LoadCounts()[AName]; }
};

// The external-reference child of the host's block N (1-based, in the order of the "xref" lines).
TkvDXFXref* XrefOf(TkvDXFConverter* ADocument, int N)
{
  TkvDXFBlock* block = ADocument->BlockByName(u"XREF" + IntToStr(N));
  return block ? EntityAs<TkvDXFXref>(block->GetXref()) : nullptr;
}


TEST_F(Xrefs, ABareNameIsCompletedWithARegisteredExtensionInTheDrawingsFolder)
{
  WriteDrawing(Dir / "plan.dwg", "box 0 0 10 5\n");
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetFileName(U(Dir / "host.dwg"));
  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  ASSERT_TRUE(xref->Load(doc.get(), u"plan"));
  EXPECT_EQ(xref->GetPath(), u"plan.dwg");
  EXPECT_EQ(xref->GetName(), u"plan");
  ASSERT_NE(xref->GetCADImage(), nullptr);
  EXPECT_EQ(xref->GetXrefConverter()->GetOwnerConverter(), doc.get());
  EXPECT_EQ(xref->GetXrefConverter()->GetContainerXref(), xref.get());
  xref->Loaded(doc.get());
  EXPECT_EQ(xref->GetBox().Right, 10);
  EXPECT_EQ(Loads("plan.dwg"), 1);
}

TEST_F(Xrefs, NamesWrittenOnWindowsAreFoundWithoutRegardToLetterCase)
{
  WriteDrawing(Dir / "Sub" / "Plan.DWG", "box 0 0 1 1\n");
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetFileName(U(Dir / "host.dwg"));
  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  EXPECT_TRUE(xref->Load(doc.get(), u"SUB\\plan.dwg"));
  EXPECT_NE(xref->GetCADImage(), nullptr);
  EXPECT_EQ(xref->GetName(), u"plan");
}

TEST_F(Xrefs, ANetworkPathIsNeverTriedButTheSameNameIsFoundBesideTheDrawing)
{
  auto host = LoadHost("host.dwg", "xref \\\\server\\share\\plan.dwg\n");
  EXPECT_EQ(XrefOf(host->GetConverter(), 1), nullptr);  // nothing beside the drawing yet
  WriteDrawing(Dir / "plan.dwg", "box 0 0 1 1\n");
  auto host2 = LoadHost("host2.dwg", "xref \\\\server\\share\\plan.dwg\n");
  TkvDXFXref* xref = XrefOf(host2->GetConverter(), 1);
  ASSERT_NE(xref, nullptr);
  EXPECT_EQ(xref->GetPath(), U(Dir / "plan.dwg"));
  EXPECT_FALSE(IsLocalExistingFile(u"//server/share/plan.dwg"));
  EXPECT_FALSE(IsLocalExistingFile(u"\\\\server\\share\\plan.dwg"));
}

TEST_F(Xrefs, SearchFoldersWithAndWithoutATrailingSeparatorJoinWithOne)
{
  WriteDrawing(Dir / "b" / "plan.dwg", "box 0 0 1 1\n");
  std::filesystem::create_directories(Dir / "a");
  for (const UnicodeString& paths : {U(Dir / "a") + u";" + U(Dir / "b") + u"/", U(Dir / "a") + u"/;" + U(Dir / "b")}) {
    auto doc = TkvDXFConverter::CreateEx();
    doc->SetFileName(U(Dir / "host.dwg"));
    doc->SetXRefSearchPath(paths);
    TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
    EXPECT_TRUE(xref->Load(doc.get(), u"\\\\server\\x\\plan.dwg")) << UnicodeToUtf8(paths);
    EXPECT_EQ(xref->GetPath(), U(Dir / "b" / "plan.dwg"));
  }
  // Search folders given to Load replace the document's; a network folder is skipped.
  auto doc = TkvDXFConverter::CreateEx();
  plat::TStringList paths;
  paths.Add(u"\\\\server\\share");
  paths.Add(U(Dir / "b"));
  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  EXPECT_TRUE(xref->Load(doc.get(), u"plan.dwg", &paths));
}

TEST_F(Xrefs, TheSearchFolderTextSplitsAtSemicolonsAndComesBackWithoutATrailingOne)
{
  auto doc = TkvDXFConverter::CreateEx();
  EXPECT_EQ(doc->GetXRefSearchPath(), u"");
  doc->SetXRefSearchPath(u"/b;/a;;/b;");
  EXPECT_EQ(doc->XRefSearchPaths().Count(), 2);
  EXPECT_EQ(doc->GetXRefSearchPath(), u"/a;/b");
}

TEST_F(Xrefs, AFileThatIsNotARegularFileOrIsMissingIsNotLoaded)
{
  std::filesystem::create_directories(Dir / "folder.dwg");
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetFileName(U(Dir / "host.dwg"));
  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  EXPECT_FALSE(xref->Load(doc.get(), u"folder.dwg"));
  EXPECT_FALSE(xref->Load(doc.get(), u"missing"));
  EXPECT_EQ(xref->GetName(), u"missing");
  EXPECT_EQ(xref->GetCADImage(), nullptr);
  // Without a drawing folder a relative name names nothing (the working folder is never used).
  auto unnamed = TkvDXFConverter::CreateEx();
  WriteDrawing(Dir / "plan.dwg", "box 0 0 1 1\n");
  EXPECT_FALSE(xref->Load(unnamed.get(), u"plan.dwg"));
  EXPECT_TRUE(xref->Load(unnamed.get(), U(Dir / "plan.dwg")));
}

TEST_F(Xrefs, AFileOfAnExtensionNoDrawingPictureReadsIsFoundButNotLoaded)
{
  WriteDrawing(Dir / "notes.txt", "anything");
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetFileName(U(Dir / "host.dwg"));
  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  EXPECT_TRUE(xref->Load(doc.get(), u"notes.txt"));
  EXPECT_EQ(xref->GetCADImage(), nullptr);
  EXPECT_EQ(xref->GetName(), u"notes");
  xref->Loaded(doc.get());
  EXPECT_TRUE(IsInvalidBox(xref->GetBox()));
}

TEST_F(Xrefs, AFailedLoadLeavesTheSwitchTheLockAndTheHostAsTheyWereAndTheNameSet)
{
  WriteDrawing(Dir / "bad.dwg", "fail\n");
  bool previewSeenDuringLoad = true;
  TTestDrawingPictureDouble::OnLoad() = [&](TTestDrawingPictureDouble& APicture) {
    if (XrefFileName(APicture.GetConverter()->GetFileName()) == u"bad.dwg") previewSeenDuringLoad = GetLoadPreviewOnly();
  };
  SetLoadPreviewOnly(true);
  auto host = LoadHost("host.dwg", "xref bad\nbox 0 0 1 1\n");
  EXPECT_TRUE(GetLoadPreviewOnly());
  SetLoadPreviewOnly(false);
  EXPECT_FALSE(previewSeenDuringLoad);
  EXPECT_EQ(Loads("bad.dwg"), 1);
  {
    const auto lock = LoadingXRefs().LockList();
    EXPECT_TRUE(LoadingXRefs().Items().empty());
  }
  TkvDXFBlock* block = host->GetConverter()->BlockByName(u"XREF1");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetXref(), nullptr);
  EXPECT_EQ(block->GetCount(), 0);
  EXPECT_TRUE(block->GetIsLoaded());
  EXPECT_TRUE(host->GetConverter()->XRefs().empty());

  TObjectPtr<TkvDXFXref> xref(new TkvDXFXref());
  EXPECT_FALSE(xref->Load(host->GetConverter(), u"bad.dwg"));
  EXPECT_EQ(xref->GetName(), u"bad");
}

TEST_F(Xrefs, TheLockIsHeldForTheWholeLoadAndTakenAgainByANestedLoadOnTheSameThread)
{
  WriteDrawing(Dir / "inner.dwg", "box 0 0 1 1\n");
  WriteDrawing(Dir / "outer.dwg", "xref inner\n");
  std::vector<size_t> loadingSeen;
  std::vector<bool> otherThreadGotLock;
  TTestDrawingPictureDouble::OnLoad() = [&](TTestDrawingPictureDouble&) {
    {
      const auto lock = LoadingXRefs().LockList();  // re-entrant on this thread
      loadingSeen.push_back(LoadingXRefs().Items().size());
    }
    bool got = true;
    std::thread([&got] { got = LoadingXRefs().TryLockList().owns_lock(); }).join();
    otherThreadGotLock.push_back(got);
  };
  auto host = LoadHost("host.dwg", "xref outer\n");
  // host (not a reference), outer, inner.
  EXPECT_EQ(loadingSeen, std::vector<size_t>({0, 1, 2}));
  EXPECT_EQ(otherThreadGotLock, std::vector<bool>({true, false, false}));
  TkvDXFXref* outer = XrefOf(host->GetConverter(), 1);
  ASSERT_NE(outer, nullptr);
  // The nested reference is registered with the root document.
  EXPECT_EQ(host->GetConverter()->XRefs().size(), 2u);
  EXPECT_TRUE(LoadingXRefs().TryLockList().owns_lock());
}

TEST_F(Xrefs, ADrawingThatRefersToItselfIsLoadedOnce)
{
  // By its own name in any letter case, through another drawing, and through a second name of the same file.
  WriteDrawing(Dir / "other.dwg", "xref host.dwg\nbox 0 0 1 1\n");
  std::filesystem::create_symlink(Dir / "host.dwg", Dir / "alias.dwg");
  auto host = LoadHost("host.dwg", "xref HOST.DWG\nxref other\nxref alias\nbox 0 0 1 1\n");
  EXPECT_EQ(Loads("host.dwg"), 1);
  EXPECT_EQ(Loads("alias.dwg"), 0);
  EXPECT_EQ(Loads("other.dwg"), 1);
  EXPECT_EQ(XrefOf(host->GetConverter(), 1), nullptr);
  EXPECT_NE(XrefOf(host->GetConverter(), 2), nullptr);
  EXPECT_EQ(XrefOf(host->GetConverter(), 3), nullptr);
  // Iterated: the host's box, the reference "other" and its box; the reference inside "other" to the host is empty.
  const auto kinds = xtest::IterateKinds(host->GetConverter());
  EXPECT_EQ(kinds.at(ceXRef), 1);
  EXPECT_EQ(kinds.at(ceLine), 2);
}

TEST_F(Xrefs, NestingIsBounded)
{
  for (int i = 1; i <= 20; ++i)
    WriteDrawing(Dir / ("f" + std::to_string(i) + ".dwg"), "xref f" + std::to_string(i + 1) + "\nbox 0 0 1 1\n");
  auto host = LoadHost("host.dwg", "xref f1\n");
  int loaded = 0;
  for (int i = 1; i <= 20; ++i) loaded += Loads("f" + std::to_string(i) + ".dwg");
  EXPECT_EQ(loaded, MaxXrefNesting);
  EXPECT_EQ(host->GetConverter()->XRefs().size(), static_cast<size_t>(MaxXrefNesting));
}

TEST_F(Xrefs, BlocksOfOneFileShareItsLoadedDrawing)
{
  // Two blocks of the host, and a block of a nested drawing, refer to plan: it is loaded once. (File names are
  // compared as found: the first reference's "plan" was found as "plan.dwg", which the others name.)
  WriteDrawing(Dir / "plan.dwg", "box 0 0 4 2\nlayer walls\n");
  WriteDrawing(Dir / "nested.dwg", "xref C:\\elsewhere\\plan.dwg\n");
  auto host = LoadHost("host.dwg", "xref plan\nxref plan.dwg\nxref nested\n");
  EXPECT_EQ(Loads("plan.dwg"), 1);
  TkvDXFXref* first = XrefOf(host->GetConverter(), 1);
  TkvDXFXref* second = XrefOf(host->GetConverter(), 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Each reference has a picture of its own; the pictures share the loaded document, which stays linked to the
  // reference that loaded it.
  EXPECT_NE(second->GetCADImage(), first->GetCADImage());
  ASSERT_EQ(second->GetXrefConverter(), first->GetXrefConverter());
  TkvDXFConverter* plan = first->GetXrefConverter();
  EXPECT_EQ(plan->GetRefs(), 3);
  EXPECT_EQ(plan->GetContainerXref(), first);
  EXPECT_EQ(second->GetPath(), first->GetPath());
  EXPECT_EQ(second->GetName(), u"plan");
  EXPECT_EQ(second->GetBox().Right, 4);
  EXPECT_NE(plan->LayerByName(u"walls"), nullptr);
  EXPECT_EQ(plan->GetOwnerConverter(), host->GetConverter());
  EXPECT_EQ(host->GetConverter()->XRefs().size(), 4u);
  EXPECT_EQ(host->GetConverter()->BlockByName(u"XREF2")->GetXrefPath(), u"plan.dwg");
}

TEST_F(Xrefs, ASharedDrawingOutlivesTheReferenceThatLoadedItWithoutLinksToIt)
{
  WriteDrawing(Dir / "plan.dwg", "box 0 0 4 2\n");
  auto host = LoadHost("host.dwg", "xref plan\nxref plan.dwg\n");
  TkvDXFXref* second = XrefOf(host->GetConverter(), 2);
  ASSERT_NE(second, nullptr);
  TkvDXFConverter* plan = second->GetXrefConverter();
  ASSERT_EQ(plan, XrefOf(host->GetConverter(), 1)->GetXrefConverter());
  ASSERT_EQ(plan->GetRefs(), 2);
  // The first block goes with its reference; the drawing stays with the second, linked to nothing freed.
  TkvDXFBlock* first = host->GetConverter()->BlockByName(u"XREF1");
  ASSERT_TRUE(host->GetConverter()->DeleteBlock(first, true));
  EXPECT_EQ(plan->GetRefs(), 1);
  EXPECT_EQ(plan->GetContainerXref(), nullptr);
  EXPECT_EQ(plan->GetOwnerConverter(), nullptr);
  EXPECT_EQ(second->GetBox().Right, 4);
  host.reset();
}

TEST_F(Xrefs, AnOverlayInsideADrawingLoadedAsAReferenceIsNotResolved)
{
  WriteDrawing(Dir / "plan.dwg", "box 0 0 1 1\n");
  auto doc = TkvDXFConverter::CreateEx();
  doc->SetFileName(U(Dir / "host.dwg"));
  TkvDXFBlock* block = itest::NewBlock(u"overlay");
  block->SetFlags(BlockFlagXref | BlockFlagXrefOverlay);
  block->SetXrefPath(u"plan");
  doc->GetSection(csBlocks)->AddEntity(block);
  TObjectPtr<TkvDXFXref> container(new TkvDXFXref());
  doc->SetContainerXref(container.get());
  block->Loaded(doc.get());
  EXPECT_EQ(block->GetXref(), nullptr);
  doc->SetContainerXref(nullptr);
  block->Clear(false);
  block->Loaded(doc.get());
  EXPECT_NE(block->GetXref(), nullptr);
}

TEST_F(Xrefs, IterationRunsTheReferencedModelSpaceInsideTheHostAndPutsEverythingBack)
{
  WriteDrawing(Dir / "plan.dwg", "box 0 0 1 1\nbox 2 2 3 3\n");
  auto host = LoadHost("host.dwg", "xref plan\n");
  TkvDXFConverter* doc = host->GetConverter();
  TkvDXFXref* xref = XrefOf(doc, 1);
  ASSERT_NE(xref, nullptr);
  TkvDXFConverter* referenced = xref->GetXrefConverter();

  struct TState {
    TkvDXFXref* Xref;
    TkvDXFConverter* Host;
    TkvDXFConverter* Referenced;
    std::vector<TkvCADEntities> Seen;
    std::vector<TkvDXFEntity*> Finished;
    bool FontsBorrowed = false;
    bool Reentered = false;
  } state{xref, doc, referenced, {}, {}};
  TkvCADIterate params;
  params.Color = 5;
  params.XScale = 3;
  const TFRect rect{1, 2, 0, 3, 1, 0};
  doc->SetViewPortCut(true, rect);
  doc->Iterate(
      {[](void* Self, TkvDXFEntity* AEntity) {
         auto* s = static_cast<TState*>(Self);
         s->Seen.push_back(AEntity->GetEntType());
         if (AEntity->GetEntType() == ceLine) {
           s->FontsBorrowed = s->Host->SHXFonts() == s->Referenced->SHXFonts();
           EXPECT_EQ(s->Host->GetParams()->Color, clByLayerCode);
           EXPECT_TRUE(s->Referenced->GetViewPortCut());
           // Met again while its drawing is iterated: the reference draws nothing more.
           if (!s->Reentered) {
             s->Reentered = true;
             const size_t before = s->Seen.size();
             s->Xref->DoIterate(s->Host, {}, {});
             EXPECT_EQ(s->Seen.size(), before);
           }
         }
         return 0;
       },
       &state},
      {[](void* Self, TkvDXFEntity* AEntity) {
         static_cast<TState*>(Self)->Finished.push_back(AEntity);
         return 0;
       },
       &state},
      params);
  EXPECT_EQ(state.Seen, std::vector<TkvCADEntities>({ceInsert, ceXRef, ceLine, ceLine}));
  EXPECT_TRUE(state.FontsBorrowed);
  EXPECT_EQ(state.Finished, std::vector<TkvDXFEntity*>({xref}));
  EXPECT_TRUE(xref->InvokeConverters().empty());
  EXPECT_NE(doc->SHXFonts(), referenced->SHXFonts());
  EXPECT_FALSE(referenced->GetViewPortCut());
  EXPECT_EQ(params.XScale, 0);  // the document's iteration prepares the record itself
  EXPECT_EQ(params.Color, clByLayerCode);
}

TEST_F(Xrefs, AFailingIterationStillRestoresAndFinishes)
{
  WriteDrawing(Dir / "plan.dwg", "box 0 0 1 1\n");
  auto host = LoadHost("host.dwg", "xref plan\n");
  TkvDXFConverter* doc = host->GetConverter();
  TkvDXFXref* xref = XrefOf(doc, 1);
  ASSERT_NE(xref, nullptr);
  TkvCADIterate params;
  params.Color = 7;
  doc->SetParams(&params);
  int finished = 0;
  EXPECT_THROW(xref->DoIterate(doc,
                               {[](void*, TkvDXFEntity* AEntity) -> int {
                                  if (AEntity->GetEntType() == ceLine) throw Exception("draw failed");
                                  return 0;
                                }},
                               {[](void* Self, TkvDXFEntity*) { return ++*static_cast<int*>(Self); }, &finished}),
               Exception);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(params.Color, 7u);
  EXPECT_TRUE(xref->InvokeConverters().empty());
  EXPECT_EQ(doc->GetBorrowedSHXFonts(), nullptr);
  doc->SetParams(nullptr);
}

TEST_F(Xrefs, CurvePartCountsAndLoadedClassesReachReferencedDocuments)
{
  WriteDrawing(Dir / "inner.dwg", "box 0 0 1 1\n");
  WriteDrawing(Dir / "outer.dwg", "xref inner\n");
  auto host = LoadHost("host.dwg", "xref outer\n");
  TkvDXFConverter* doc = host->GetConverter();
  TkvDXFConverter* outer = XrefOf(doc, 1)->GetXrefConverter();
  TkvDXFConverter* inner = nullptr;
  for (TkvDXFEntity* x : doc->XRefs())
    if (x != XrefOf(doc, 1)) inner = EntityAs<TkvDXFXref>(x)->GetXrefConverter();
  ASSERT_NE(inner, nullptr);
  doc->SetNumberOfPartsInCircle(96);
  EXPECT_EQ(outer->GetNumberOfPartsInCircle(), 96);
  EXPECT_EQ(inner->GetNumberOfPartsInCircle(), 96);
  doc->SetNumberOfPartsInSpline(1);  // the library-wide setting
  EXPECT_EQ(doc->GetNumberOfPartsInSpline(), GetSplinePartsSetting());
  doc->SetNumberOfPartsInCircle(1);
  EXPECT_EQ(doc->GetNumberOfPartsInCircle(), 48);
  EXPECT_EQ(inner->GetNumberOfPartsInCircle(), 48);

  // LoadsByClasses runs the classes' after-load sequence in every referenced document.
  auto* box = EntityAs<dtest::TTestEntity>(inner->GetSection(csEntities)->GetEntity(0));
  ASSERT_NE(box, nullptr);
  box->SetHandle(0);
  doc->LoadsByClasses({dtest::TTestEntity::StaticClass()});
  EXPECT_NE(box->GetHandle(), 0u);
}

TEST_F(Xrefs, FreeingTheHostFreesEveryReferencedDrawing)
{
  WriteDrawing(Dir / "inner.dwg", "box 0 0 1 1\n");
  WriteDrawing(Dir / "outer.dwg", "xref inner\n");
  auto host = LoadHost("host.dwg", "xref outer\nxref inner\n");
  EXPECT_EQ(host->GetConverter()->XRefs().size(), 3u);
  // A reference that leaves its block leaves the root's list; the sanitizers check that the rest goes cleanly.
  TkvDXFBlock* block = host->GetConverter()->BlockByName(u"XREF1");
  TkvDXFEntity* outer = block->GetXref();
  block->RemoveEntity(outer);
  EXPECT_EQ(host->GetConverter()->XRefs().size(), 2u);
  FreeObject(outer);  // with its drawing, whose own reference leaves the root's list
  EXPECT_EQ(host->GetConverter()->XRefs().size(), 1u);
  host.reset();
}

// What a referenced drawing left out is the loss of the drawing that holds it: the host's load reports each of its
// warnings after the reference's name and file, through every level of nesting, and counts as a load in part. A
// reference that loaded whole adds nothing, a copy of the host's picture tells the same, and the next load starts
// without them.
TEST_F(Xrefs, AReferenceLoadedInPartIsReportedByTheDrawingThatHoldsIt)
{
  WriteDrawing(Dir / "whole.dwg", "box 0 0 1 1\n");
  WriteDrawing(Dir / "inner.dwg", "warn 3 RAY entities were not converted\n");
  WriteDrawing(Dir / "part.dwg", "box 0 0 4 2\nwarn the LINE with handle 2A fails its CRC check\nxref inner\n");
  auto host = LoadHost("host.dwg", "xref whole\nxref part\n");
  std::vector<std::string> warnings;
  for (const UnicodeString& w : host->LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "external reference \"XREF2\" (part.dwg): the LINE with handle 2A fails its CRC check",
                          "external reference \"XREF2\" (part.dwg): external reference \"XREF1\" (inner.dwg): 3 RAY "
                          "entities were not converted"}));
  EXPECT_TRUE(host->loadIncomplete());
  ASSERT_NE(XrefOf(host->GetConverter(), 1), nullptr);
  ASSERT_NE(XrefOf(host->GetConverter(), 2), nullptr);
  EXPECT_FALSE(XrefOf(host->GetConverter(), 1)->LoadIncomplete());
  EXPECT_TRUE(XrefOf(host->GetConverter(), 2)->LoadIncomplete());

  TObjectPtr<TTestDrawingPictureDouble> copy(new TTestDrawingPictureDouble());
  copy->Assign(*host);
  EXPECT_EQ(copy->LoadWarnings(), host->LoadWarnings());

  // A reference loaded outside any load has nobody to report to: it tells by itself.
  TObjectPtr<TkvDXFXref> alone(new TkvDXFXref());
  EXPECT_FALSE(alone->Load(host->GetConverter(), u"part.dwg"));
  EXPECT_TRUE(alone->LoadIncomplete());
  EXPECT_EQ(host->LoadWarnings().size(), 2u);

  WriteDrawing(Dir / "host.dwg", "xref whole\n");
  host->LoadFromFile(U(Dir / "host.dwg"));
  EXPECT_TRUE(host->LoadWarnings().empty());
  EXPECT_FALSE(host->loadIncomplete());
}

// One way in: a warning already there is kept once.
TEST(PictureLoadWarnings, ATextAlreadyThereIsKeptOnce)
{
  TObjectPtr<TTestDrawingPictureDouble> picture(new TTestDrawingPictureDouble());
  EXPECT_FALSE(picture->loadIncomplete());
  picture->AddLoadWarning(u"1 RAY entity was not converted: the drawing model holds no rays");
  picture->AddLoadWarning(u"1 RAY entity was not converted: the drawing model holds no rays");
  EXPECT_EQ(picture->LoadWarnings().size(), 1u);
  EXPECT_TRUE(picture->loadIncomplete());
}

}  // namespace xrefs_test
