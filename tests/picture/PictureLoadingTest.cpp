// Loading through a reader picture (a test double written as every reader is): the file and SHX folders, the
// thread's current picture across nested loads, failures, reloading, saving the source; progress under a clock of the
// test's own; Assign.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "PictureTestDoubles.h"
#include "document/DXFConvLayouts.h"
#include "support/ModelTestHelpers.h"
#include "support/TestSupport.h"
#include "text/SHX.h"

using ptest::TReaderPictureDouble;
using qtest::U;

namespace {

// Creates the folder first, since an ofstream does not make one. Binary mode keeps "\n" as one
// byte on each platform, which the byte-for-byte comparison of the saving test needs. The
// temporary stream closes at the end of its statement, so the file is complete on return.
void WritePictureFile(const std::filesystem::path& AFile, const std::string& AText)
{
  std::filesystem::create_directories(AFile.parent_path());
  std::ofstream(AFile, std::ios::binary) << AText;
}

// The form in which the search path holds a drawing's folder: upper case with a closing backslash,
// so a folder ending in "plans" is expected as "...PLANS\".
UnicodeString SHXFolderOf(const std::filesystem::path& AFolder) { return UpperCase(U(AFolder)) + u"\\"; }

class PictureLoading : public ::testing::Test {
protected:
  qtest::TempDir Dir;
};

// Loads one file twice. The double records what it sees right after clearing its document, so the
// checks on the observation show what the load had set up before any of the drawing was read.
TEST_F(PictureLoading, TheFileFolderHeadsTheSHXPathAndTheDocumentKeepsTheFullName)
{
  const std::filesystem::path file = Dir / "plans/a.dxf";
  WritePictureFile(file, "line 0 0 100 50\n");
  TReaderPictureDouble picture;
  EXPECT_FALSE(TkvCADImage::IsLoading());
  picture.LoadFromFile(U(file));
  EXPECT_FALSE(TkvCADImage::IsLoading());
  // One observation: the start of the read adds it, and without a "nested" line nothing adds a
  // second.
  ASSERT_EQ(picture.Observations.size(), 1u);
  // Good until the next load, which appends to the same vector and may move its elements.
  const ptest::TLoadObservation& seen = picture.Observations[0];
  EXPECT_TRUE(seen.IsLoading);
  EXPECT_EQ(seen.Current, &picture);
  EXPECT_EQ(seen.SHXHead, SHXFolderOf(Dir / "plans"));
  EXPECT_EQ(seen.DocumentFileName, U(file));
  EXPECT_EQ(picture.FileName, U(file));
  EXPECT_TRUE(picture.GetOwnSource());
  // The reader applied the extents.
  EXPECT_EQ(picture.GetCurrentLayout(), picture.GetLayout(0));
  // The line spans 100 units. The default border makes that 125 (100 * 1.25), and the integer
  // width is expected one above it.
  EXPECT_EQ(picture.GetWidth(), 126);
  // Loading again puts the folder at the head once more.
  picture.LoadFromFile(U(file));
  const plat::TStringList& paths = picture.GetConverter()->SHXFonts()->SearchPath();
  ASSERT_GE(paths.Count(), 2);
  EXPECT_EQ(paths[0], SHXFolderOf(Dir / "plans"));
  // The earlier entry stays behind the new one: neither clearing the document nor the second load
  // removes duplicates.
  EXPECT_EQ(paths[1], SHXFolderOf(Dir / "plans"));
}

// The failure comes late on purpose: by the "fail" line the double has set the document's source
// and added a line. It catches nothing itself, so the null source shows that the surrounding load
// drops it, and the load guard's destructor clears the current picture as the exception passes.
TEST_F(PictureLoading, AReaderThatRaisesLeavesNoSourceAndNoCurrentPicture)
{
  const std::filesystem::path file = Dir / "bad.dxf";
  WritePictureFile(file, "line 0 0 1 1\nfail\n");
  TReaderPictureDouble picture;
  EXPECT_THROW(picture.LoadFromFile(U(file)), gfx::EInvalidGraphic);
  EXPECT_FALSE(picture.GetOwnSource());
  EXPECT_EQ(picture.GetConverter()->GetSource(), nullptr);
  EXPECT_FALSE(TkvCADImage::IsLoading());
  EXPECT_EQ(CurrentLoadingImage(), nullptr);
}

// Opening the file has to come before every other effect of a load: the names, the search path and
// the call of the reader all stay as they were.
TEST_F(PictureLoading, AFileThatCannotBeOpenedChangesNothing)
{
  TReaderPictureDouble picture;
  // Taken before the attempt and compared afterwards, so the test does not depend on how many
  // folders a new picture starts with.
  const int folders = picture.GetConverter()->SHXFonts()->SearchPath().Count();
  EXPECT_THROW(picture.LoadFromFile(U(Dir / "missing.dxf")), plat::EFOpenError);
  EXPECT_TRUE(picture.FileName.empty());
  EXPECT_TRUE(picture.GetConverter()->GetFileName().empty());
  EXPECT_EQ(picture.GetConverter()->SHXFonts()->SearchPath().Count(), folders);
  EXPECT_TRUE(picture.Observations.empty());
}

// The outer file loads the inner one into a second picture in the middle of its own read. The
// inner guard must therefore put back the picture it found, not null, when it ends.
TEST_F(PictureLoading, TheOuterPictureStaysCurrentAfterANestedLoad)
{
  WritePictureFile(Dir / "inner.dxf", "line 0 0 1 1\n");
  WritePictureFile(Dir / "outer.dxf", "nested inner.dxf\nline 0 0 2 2\n");
  TReaderPictureDouble picture;
  picture.LoadFromFile(U(Dir / "outer.dxf"));
  // One from the start of the outer read and one after the nested load. The nested picture's own
  // observation goes into its own list and is lost with it.
  ASSERT_EQ(picture.Observations.size(), 2u);
  EXPECT_EQ(picture.Observations[0].Current, &picture);
  // After the nested picture's read ended, the outer read still runs.
  EXPECT_TRUE(picture.Observations[1].IsLoading);
  EXPECT_EQ(picture.Observations[1].Current, &picture);
  EXPECT_EQ(CurrentLoadingImage(), nullptr);
}

// The current picture is kept per thread: a guard held here must not make another thread believe
// it is loading.
TEST_F(PictureLoading, EachThreadHasItsOwnCurrentPicture)
{
  WritePictureFile(Dir / "a.dxf", "line 0 0 1 1\n");
  TReaderPictureDouble picture;
  const TkvLoadingImageGuard guard(picture);
  // Starts as true, so the check below can pass only if the other thread really wrote false.
  bool otherLoading = true;
  // The join comes before the flag is read, so the two threads never touch it at the same time.
  std::thread([&] { otherLoading = TkvCADImage::IsLoading(); }).join();
  EXPECT_FALSE(otherLoading);
  EXPECT_TRUE(TkvCADImage::IsLoading());
}

// The picture points at a layout that its document frees during the reload. The pointer has to be
// reset to the model layout, or the extents applied at the end of the read would use freed memory.
TEST_F(PictureLoading, AReloadThatFreesTheCurrentLayoutFallsBackToTheModel)
{
  const std::filesystem::path file = Dir / "a.dxf";
  WritePictureFile(file, "line 0 0 100 50\n");
  TReaderPictureDouble picture;
  picture.LoadFromFile(U(file));
  TObjectPtr<TkvDXFLayout> sheet(new TkvDXFLayout());
  sheet->SetName(u"Sheet");
  // Index 2, because a loaded drawing already has the model at 0 and one sheet at 1.
  ASSERT_EQ(picture.GetConverter()->AddLayout(sheet.get()), 2);
  // The document holds the layout since AddLayout, so the smart pointer gives it up here;
  // otherwise it would be freed twice.
  picture.SetCurrentLayout(sheet.release());
  ASSERT_EQ(picture.GetCurrentLayout(), picture.GetLayout(2));
  // The reader clears the document, which frees the third layout.
  WritePictureFile(file, "line 0 0 200 100\n");
  picture.LoadFromFile(U(file));
  EXPECT_EQ(picture.LayoutsCount(), 2);
  EXPECT_EQ(picture.GetCurrentLayout(), picture.GetLayout(0));
  // The new line is 200 wide, and 200 * 1.25 = 250: the extents were applied again for the model.
  EXPECT_DOUBLE_EQ(picture.AbsWidth(), 250);
}

// Saving copies the kept source bytes and does not write the drawing out anew, so the text comes
// back unchanged. Once the source is given up, a save still succeeds but writes no bytes.
TEST_F(PictureLoading, SavingWritesTheKeptSourceAndNothingWithoutOne)
{
  const std::filesystem::path file = Dir / "a.dxf";
  const std::string text = "line 0 0 100 50\nline 1 1 2 2\n";
  WritePictureFile(file, text);
  TReaderPictureDouble picture;
  picture.LoadFromFile(U(file));
  picture.SaveToFile(U(Dir / "copy.dxf"));
  EXPECT_EQ(qtest::ReadFileBytes(Dir / "copy.dxf"), text);
  picture.SetOwnSource(false);
  picture.SaveToFile(U(Dir / "empty.dxf"));
  EXPECT_EQ(qtest::ReadFileBytes(Dir / "empty.dxf"), "");
}

// ---------------------------------------------------------------------------------------------------------------
// Progress.

struct TProgressLog {
  // Stage and percentage of each report that reached the handler. Messages grows in step with it,
  // so equal indexes belong to the same report.
  std::vector<std::pair<gfx::ProgressStage, int>> Reports;
  std::vector<UnicodeString> Messages;
  // Calls of the message hook, counted apart from the reports to show that a report held back does
  // not pump messages either.
  int Pumped = 0;
};

// Records what a picture reports. The handler belongs to the picture, but the hook is set through
// a free function and would outlive the fixture.
class PictureProgress : public ::testing::Test {
protected:
  void SetUp() override
  {
    Picture.setOnProgress([this](const gfx::Graphic&, gfx::ProgressStage AStage, int APercent, bool,
                                 const gfx::Rect&, const UnicodeString& AMessage) {
      Log.Reports.emplace_back(AStage, APercent);
      Log.Messages.push_back(AMessage);
    });
    SetProcessMessagesHook([this] { ++Log.Pumped; });
  }
  // The hook captures this fixture, so it has to be removed before the fixture is destroyed; a
  // later report would otherwise call into a dead object.
  void TearDown() override { SetProcessMessagesHook(nullptr); }

  // Sets the clock before reporting, because the picture reads it while it decides whether the
  // report passes. The default 1 of 2 stands for 50 percent.
  void At(int64_t ATick, gfx::ProgressStage AStage, int ACurrent = 1, int ATotal = 2)
  {
    Picture.Clock = ATick;
    Picture.DoProgress(AStage, ACurrent, ATotal);
  }

  TReaderPictureDouble Picture;
  TProgressLog Log;
};

// Time is divided into steps of 256 ticks, counted from 0 and not from the last report: 1000 and
// 1010 both lie in 768 to 1023, 1030 and 1279 in 1024 to 1279. A running report passes if no
// report has passed in its step yet.
TEST_F(PictureProgress, OneRunningReportPerStepStartAndEndAlways)
{
  At(1000, gfx::psStarting, 0, 10);  // the step of 768
  At(1010, gfx::psRunning, 1, 10);   // same step as the start: held back
  At(1030, gfx::psRunning, 2, 10);   // the step of 1024: its first running report passes
  At(1279, gfx::psRunning, 3, 10);   // same step
  At(1280, gfx::psRunning, 4, 10);   // next step
  At(1281, gfx::psEnding, 10, 10);   // same step, but an end always passes
  const std::vector<std::pair<gfx::ProgressStage, int>> expected{
      {gfx::psStarting, 0}, {gfx::psRunning, 20}, {gfx::psRunning, 40}, {gfx::psEnding, 100}};
  EXPECT_EQ(Log.Reports, expected);
  // Six calls, four reports passed, four pumps: the two held back (1 of 10 and 3 of 10) do not
  // reach the hook.
  EXPECT_EQ(Log.Pumped, 4);
  // A start in a step that passed a report passes too.
  At(1282, gfx::psStarting);
  EXPECT_EQ(Log.Reports.size(), 5u);
}

// The three ticks lie in different steps, so it is the switch and not the time filter that holds
// the reports back. Even the start and the end, which pass the filter, are stopped.
TEST_F(PictureProgress, NothingAtAllWhileProcessingMessagesIsOff)
{
  Picture.IsProcessMessages = false;
  At(1024, gfx::psStarting);
  At(2048, gfx::psRunning);
  At(4096, gfx::psEnding);
  EXPECT_TRUE(Log.Reports.empty());
  EXPECT_EQ(Log.Pumped, 0);
}

// Fires the document's own read events by hand, in the order of a read, to show that the picture
// is connected to them and takes the percentage from the document's position.
TEST_F(PictureProgress, TheDocumentsReadEventsReportItsPositionAndTheMessageFollows)
{
  TkvDXFConverter* document = Picture.GetConverter();
  plat::TMemoryStream source;
  const std::string bytes(200, 'x');
  source.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Writing left the position at the end, so the stream is rewound before it becomes the source.
  source.SetPosition(0);
  document->SetSourceStream(source);
  // The pointer stands on the byte at offset 49, which counts as the 50th: 50 / 200 gives the 25
  // percent of all three reports.
  document->SetLoadingState(true, document->GetSource()->Memory() + 49);  // position 50 of 200
  Picture.SetMsg(u"Loading file...");
  Picture.Clock = 4096;
  document->GetBeforeRead()(document);
  // 4096 and 4352 are 16 and 17 times 256, so the running report falls into a new step and is not
  // held back.
  Picture.Clock = 4352;
  document->GetOnRead()(document);
  document->GetAfterRead()(document);
  document->SetLoadingState(false);
  const std::vector<std::pair<gfx::ProgressStage, int>> expected{
      {gfx::psStarting, 25}, {gfx::psRunning, 25}, {gfx::psEnding, 25}};
  EXPECT_EQ(Log.Reports, expected);
  EXPECT_EQ(Log.Messages.back(), u"Loading file...");
  // The end was still reported with the old message; the text for the next phase is set after that
  // report.
  EXPECT_EQ(Picture.GetMsg(), u"Loading entities...");
}

// Without a handler the events return before any other effect: no messages are pumped, and the
// picture's message is not moved on either.
TEST_F(PictureProgress, WithoutAHandlerTheReadEventsDoNothing)
{
  Picture.setOnProgress(nullptr);
  Picture.Clock = 4096;
  TkvDXFConverter* document = Picture.GetConverter();
  document->GetBeforeRead()(document);
  document->GetAfterRead()(document);
  EXPECT_EQ(Log.Pumped, 0);
  EXPECT_TRUE(Picture.GetMsg().empty());
}

// ---------------------------------------------------------------------------------------------------------------
// Assign.

TEST(PictureAssign, TwoPicturesShareOneDocumentAndTheView)
{
  // A box is given as left, top, z, right, bottom, z, so this is a line from (0, 0) to (100, 50).
  auto source = ptest::PictureOfLines({{0, 50, 0, 100, 0, 0}});
  source->SetBackgroundColor(0);
  source->SetDefaultColor(0x0000FF);
  source->SetTextVisible(false);
  source->ColorToLineWeight().Add(u"255=0.5");
  source->SetCurrentLayout(source->GetLayout(0));
  TReaderPictureDouble copy;
  // A plain pointer, still good after the source is gone because the copy holds the other
  // reference.
  TkvDXFConverter* document = source->GetConverter();
  copy.Assign(*source);
  EXPECT_EQ(copy.GetConverter(), document);
  EXPECT_EQ(document->GetRefs(), 2);
  EXPECT_EQ(copy.GetCurrentLayout(), source->GetLayout(0));
  EXPECT_EQ(copy.GetExtentsRect(), source->GetExtentsRect());
  EXPECT_EQ(copy.GetWidth(), source->GetWidth());
  EXPECT_EQ(copy.GetBackgroundColor(), 0u);
  // The substitute for the black background comes along with it.
  EXPECT_EQ(copy.GetChangeBackgroundColor(), 0xFFFFFFu);
  EXPECT_EQ(copy.GetDefaultColor(), 0x0000FFu);
  EXPECT_FALSE(copy.GetTextVisible());
  ASSERT_EQ(copy.ColorToLineWeight().Count(), 1);
  EXPECT_EQ(copy.ColorToLineWeight()[0], u"255=0.5");
  // The source goes; the copy keeps the document, whose events no longer reach the freed picture.
  source.reset();
  EXPECT_EQ(document->GetRefs(), 1);
  // The events led to the source picture. They are expected to be empty, not handed over to the
  // copy; an event left set would call into freed memory.
  EXPECT_FALSE(document->GetBeforeRead());
  EXPECT_FALSE(document->GetOnRead());
  EXPECT_FALSE(document->GetAfterRead());
  // Works the extents out again from the shared document, which proves that the drawing itself
  // outlived its first picture.
  copy.GetExtents();
  EXPECT_EQ(copy.GetWidth(), 126);
}

// The clone comes back as a plain Graphic, so the cast checks that it was created as the reader's
// own class. Like Assign, it adds a reference and does not copy the drawing.
TEST(PictureAssign, ACloneIsOfTheSameClassOnTheSameDocument)
{
  auto source = ptest::PictureOfLines({{0, 50, 0, 100, 0, 0}});
  std::unique_ptr<gfx::Graphic> copy = source->clone();
  auto* picture = dynamic_cast<TReaderPictureDouble*>(copy.get());
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetConverter(), source->GetConverter());
  EXPECT_EQ(source->GetConverter()->GetRefs(), 2);
}

}  // namespace
