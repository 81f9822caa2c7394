// The conversion job on copies of sample drawings in a temporary folder, with a fixed clock, a recording sink and
// the test factory (its reader is a stand-in; DXF targets come from the library's DXF writer).
#include <atomic>
#include <chrono>
#include <clocale>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <locale>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "ConvertJob.h"
#include "JobFactory.h"
#include "document/DXFConv.h"
#include "document/DXFConvModule.h"
#include "support/CGMWriter.h"
#include "picture/CADImage.h"
#include "support/TestSupport.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "foundation/kvSysUtils.h"
#include "picture/CADImage.h"

namespace jobtest {

using apptest::CopySample;
using apptest::TRecordingSink;
using apptest::TTestFactory;

const char* const kFolderName = "CAD Convert 2024-3-5 9.7.12";

std::vector<TJobRow> RowsOf(const std::vector<std::filesystem::path>& AFiles)
{
  std::vector<TJobRow> rows;
  for (const auto& f : AFiles) rows.push_back({f.filename().string(), f});
  return rows;
}

// The chosen output folder exists (the job makes only its own folder inside it).
std::filesystem::path MadeFolder(const std::filesystem::path& AFolder)
{
  std::filesystem::create_directories(AFolder);
  return AFolder;
}

std::vector<std::string> Kinds(TRecordingSink& ASink)
{
  std::vector<std::string> out;
  for (const auto& e : ASink.Events()) out.push_back(e.Kind);
  return out;
}

// The value of the header variable $ACADVER in a DXF file written by the library.
std::string AcadVer(const std::filesystem::path& AFile)
{
  const std::string text = qtest::ReadFileBytes(AFile);
  const size_t at = text.find("$ACADVER\r\n  1\r\n");
  if (at == std::string::npos) return "<none>";
  const size_t start = at + 15;
  return text.substr(start, text.find("\r\n", start) - start);
}

// Keeps a written DXF file for the python3-ezdxf check, with the manifest of what it must hold.
void KeepForReader(const std::filesystem::path& ADxf, const std::filesystem::path& ASource, const std::string& AName)
{
  const std::filesystem::path folder = qtest::ArtifactsDir() / "app-dxf";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(ADxf, folder / AName, std::filesystem::copy_options::overwrite_existing);
  apptest::WriteLineManifest(folder / AName, apptest::TestDrawingLines(ASource));
}

TEST(ConvertJob, FolderNameIsTheStartTimeWithoutLeadingZeros)
{
  EXPECT_EQ(MakeOutputFolderName(apptest::FixedTime()), kFolderName);
  EXPECT_EQ(MakeOutputFolderName({2031, 12, 31, 23, 59, 0}), "CAD Convert 2031-12-31 23.59.0");
}

TEST(ConvertJob, DwgAndDxfRowsGoIntoOneNewFolder)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  qtest::TempDir tmp;
  const auto dwg = CopySample(samples, "dwg-dxf/example_2000.dwg", tmp / "in");
  const auto dxf = CopySample(samples, "dwg-dxf/example_2000.dxf", tmp / "in");
  TTestFactory factory;
  TRecordingSink sink;
  // "AutoCAD 12" chosen: the DWG row gives DXF R12, the DXF row still gives DWG R2000.
  TThreadTaf job(RowsOf({dxf, dwg}), {acR12, false, MadeFolder(tmp / "out")}, factory, sink, apptest::FixedTime);
  job.Execute();

  const std::filesystem::path folder = tmp / "out" / kFolderName;
  EXPECT_EQ(job.OutputFolder(), folder);
  EXPECT_EQ(sink.Statuses(2), (std::vector<std::string>{"completed", "completed"}));
  EXPECT_EQ(Kinds(sink), (std::vector<std::string>{"status", "status", "status", "status", "finished", "ended"}));
  EXPECT_EQ(sink.Events()[4].Summary.Closing, jcOpenFolder);
  EXPECT_EQ(sink.Events()[4].Summary.Folder, folder);
  ASSERT_EQ(factory.Written.size(), 2u);
  EXPECT_EQ(factory.Written[0], std::make_pair(folder / "example_2000.dwg", acR2000));
  EXPECT_EQ(factory.Written[1], std::make_pair(folder / "example_2000.dxf", acR12));
  EXPECT_EQ(AcadVer(folder / "example_2000.dxf"), "AC1009");
  EXPECT_TRUE(std::filesystem::exists(folder / "example_2000.dwg"));
  KeepForReader(folder / "example_2000.dxf", dwg, "job_example_2000_R12.dxf");
}

TEST(ConvertJob, EachVersionOfTheListIsWritten)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  qtest::TempDir tmp;
  const auto dwg = CopySample(samples, "dwg-dxf/example_2013.dwg", tmp / "in");
  const std::pair<TkvDWGVersion, const char*> versions[] = {{acR2013, "AC1027"}, {acR2007, "AC1021"},
                                                            {acR2000, "AC1015"}, {acR14, "AC1014"},
                                                            {acR10, "AC1006"},   {acR09, "AC1004"}};
  for (const auto& [version, name] : versions) {
    TTestFactory factory;
    TRecordingSink sink;
    TThreadTaf job(RowsOf({dwg}), {version, false, MadeFolder(tmp / name)}, factory, sink, apptest::FixedTime);
    job.Execute();
    const auto out = tmp / name / kFolderName / "example_2013.dxf";
    EXPECT_EQ(AcadVer(out), name);
    KeepForReader(out, dwg, std::string("job_example_2013_") + name + ".dxf");
  }
}

TEST(ConvertJob, FailedRowsShowTheirFailureAndTheJobGoesOn)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  qtest::TempDir tmp;
  const auto good1 = CopySample(samples, "dwg-dxf/example_2004.dwg", tmp / "in");
  // A truncated copy: the first kilobyte of a good file.
  const auto truncated = tmp / "in" / "truncated.dwg";
  {
    const std::string bytes = qtest::ReadFileBytes(good1);
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, 1024);
  }
  const auto ac1032 = CopySample(samples, "dwg-dxf/sample_2018.dwg", tmp / "in");
  const auto moved = tmp / "in" / "moved away.dwg";
  const auto good2 = CopySample(samples, "dwg-dxf/example_2013.dwg", tmp / "in");
  const auto unwritable = CopySample(samples, "dwg-dxf/sample_2000.dwg", tmp / "in");
  // The target of the last row cannot be written: a folder holds its name.
  std::filesystem::create_directories(tmp / "out" / kFolderName / "sample_2000.dxf");

  TTestFactory factory;
  factory.Damaged = {"truncated.dwg"};
  TRecordingSink sink;
  TThreadTaf job(RowsOf({good1, truncated, ac1032, moved, good2, unwritable}), {acR2000, false, MadeFolder(tmp / "out")}, factory,
                 sink, apptest::FixedTime);
  testing::internal::CaptureStderr();
  job.Execute();
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(sink.Statuses(6), (std::vector<std::string>{"completed", "failed", "failed", "failed", "completed", "failed"}));
  std::map<int, std::string> failed;
  for (const auto& e : sink.Events())
    if (e.Kind == "failed") failed[e.Row] = e.Reason;
  ASSERT_EQ(failed.size(), 4u);
  EXPECT_EQ(failed[1], "the file is damaged");
  EXPECT_NE(failed[2].find("AC1032"), std::string::npos) << failed[2];
  EXPECT_NE(failed[3].find("cannot be opened"), std::string::npos) << failed[3];
  EXPECT_FALSE(failed[5].empty());
  // Every failure is on standard error with its file.
  for (const auto& file : {truncated, ac1032, moved, unwritable})
    EXPECT_NE(log.find(file.string() + ": "), std::string::npos) << log;
  // A job whose files failed still ends with the closing question, which counts them.
  EXPECT_EQ(Kinds(sink).back(), "ended");
  ASSERT_EQ(Kinds(sink)[Kinds(sink).size() - 2], "finished");
  const TJobSummary summary = sink.Events()[sink.Events().size() - 2].Summary;
  EXPECT_EQ(summary.Closing, jcOpenFolder);
  EXPECT_EQ(summary.Rows, 6);
  EXPECT_EQ(summary.Failed, 4);
  EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "out" / kFolderName / "example_2013.dxf"));
}

// A DXF file the test makes (the test factory's reader takes any DXF file).
std::filesystem::path MadeDxf(const std::filesystem::path& AFolder, const std::string& AName)
{
  std::filesystem::create_directories(AFolder);
  std::ofstream(AFolder / AName) << "  0\nEOF\n";
  return AFolder / AName;
}

TJobSummary SummaryOf(TRecordingSink& ASink)
{
  for (const auto& e : ASink.Events())
    if (e.Kind == "finished") return e.Summary;
  TJobSummary none;
  none.Folder = "<no closing>";
  return none;
}

// The closing message counts the failed rows and offers the output folder only when something was written there; a
// chosen folder that does not exist is made, and one that cannot be made refuses the job before any row is tried.
TEST(ConvertJob, TheClosingCountsFailedRowsAndOffersOnlyAFolderWithFiles)
{
  apptest::App();
  qtest::TempDir tmp;
  std::ofstream(tmp / "plain") << "a file";
  const struct {
    const char* Name;
    int Rows, Failing;  // rows r0.dxf, r1.dxf ...; the first Failing ones fail to load
    bool Same;
    std::filesystem::path OutPath;
    TJobClosing Closing;
    bool FolderStays;  // the job's own folder is there afterwards
  } cases[] = {
      {"into a chosen folder that does not exist", 3, 0, false, tmp / "missing" / "deeper", jcOpenFolder, true},
      {"5 of 33 failed", 33, 5, false, tmp / "out1", jcOpenFolder, true},
      {"every row failed", 4, 4, false, tmp / "out2", jcDone, false},
      {"beside the sources, one failed", 3, 1, true, {}, jcDone, false},
      {"a file stands at the chosen folder's name", 2, 0, false, tmp / "plain", jcRefused, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path in = tmp / ("in" + std::to_string(index++));
    std::vector<std::filesystem::path> files;
    TTestFactory factory;
    for (int i = 0; i < c.Rows; ++i) {
      files.push_back(MadeDxf(in, "r" + std::to_string(i) + ".dxf"));
      if (i < c.Failing) factory.Damaged.insert(files.back().filename().string());
    }
    TRecordingSink sink;
    TThreadTaf job(RowsOf(files), {acR2000, c.Same, c.OutPath}, factory, sink, apptest::FixedTime);
    testing::internal::CaptureStderr();
    job.Execute();
    const std::string log = testing::internal::GetCapturedStderr();

    const TJobSummary summary = SummaryOf(sink);
    EXPECT_EQ(summary.Closing, c.Closing);
    EXPECT_EQ(summary.Rows, c.Rows);
    EXPECT_EQ(summary.Failed, c.Failing);
    const std::filesystem::path folder = c.Same ? std::filesystem::path() : c.OutPath / kFolderName;
    EXPECT_EQ(summary.Folder, folder);
    EXPECT_EQ(std::filesystem::is_directory(folder), c.FolderStays);
    EXPECT_EQ(Kinds(sink).back(), "ended");
    if (c.Closing == jcRefused) {
      // Nothing was tried: the reason is the closing message's and standard error's.
      EXPECT_EQ(summary.Reason, "A part of the path is not a folder");
      EXPECT_EQ(Kinds(sink), (std::vector<std::string>{"finished", "ended"}));
      EXPECT_TRUE(factory.Loaded.empty());
      EXPECT_NE(log.find("quorvex: the output folder " + folder.string() +
                         " cannot be created: A part of the path is not a folder\n"),
                std::string::npos)
          << log;
      continue;
    }
    std::vector<std::string> expected(static_cast<size_t>(c.Rows), "completed");
    std::fill_n(expected.begin(), c.Failing, "failed");
    EXPECT_EQ(sink.Statuses(c.Rows), expected);
  }
}

// A row whose drawing loaded with warnings, or whose target could not hold all of it, shows that it was converted
// with warnings, and what was left out (the load's warnings first).
TEST(ConvertJob, RowsConvertedWithWarningsSayWhatWasLeftOut)
{
  apptest::App();
  qtest::TempDir tmp;
  std::vector<std::filesystem::path> files;
  for (const char* name : {"load.dxf", "write.dxf", "both.dxf", "whole.dxf"}) files.push_back(MadeDxf(tmp / "in", name));
  TTestFactory factory;
  factory.LoadWarnings = {{"load.dxf", {"2 RAY entities were not converted"}},
                          {"both.dxf", {"1 MULTILEADER entity was not converted"}}};
  factory.WriteWarnings = {{"write.dxf", {"TEXT 2F: its text was cut to 65535 characters"}},
                           {"both.dxf", {"MTEXT 30: its text was cut to 65534 characters"}}};
  TRecordingSink sink;
  TThreadTaf job(RowsOf(files), {acR2000, false, MadeFolder(tmp / "out")}, factory, sink, apptest::FixedTime);
  testing::internal::CaptureStderr();
  job.Execute();
  const std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(sink.Statuses(4), (std::vector<std::string>{"warnings", "warnings", "warnings", "completed"}));
  std::map<int, std::vector<std::string>> warned;
  for (const auto& e : sink.Events())
    if (e.Kind == "warned") warned[e.Row] = e.Warnings;
  EXPECT_EQ(warned, (std::map<int, std::vector<std::string>>{
                        {0, {"2 RAY entities were not converted"}},
                        {1, {"TEXT 2F: its text was cut to 65535 characters"}},
                        {2, {"1 MULTILEADER entity was not converted", "MTEXT 30: its text was cut to 65534 characters"}}}));
  const TJobSummary summary = SummaryOf(sink);
  EXPECT_EQ(summary.Closing, jcOpenFolder);
  EXPECT_EQ(summary.Warned, 3);
  EXPECT_EQ(summary.Failed, 0);
  EXPECT_EQ(summary.Converted, 4);
  EXPECT_FALSE(summary.Stopped);
  EXPECT_NE(log.find(files[2].string() + ": converted with warnings: MTEXT 30: its text was cut to 65534 characters\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("whole.dxf"), std::string::npos) << log;
}

TEST(ConvertJob, StopDuringTheThirdOfFiveFilesFinishesItAndSaysHowFarItGot)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  qtest::TempDir tmp;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i <= 5; ++i)
    files.push_back(CopySample(samples, "dwg-dxf/sample_2000.dwg", tmp / "in", "f" + std::to_string(i) + ".dwg"));
  TTestFactory factory;
  TRecordingSink sink;
  TThreadTaf job(RowsOf(files), {acR2000, false, MadeFolder(tmp / "out")}, factory, sink, apptest::FixedTime);
  factory.OnLoad = [&](int ANumber) {
    if (ANumber == 2) job.RequestStop();
  };
  job.Start();
  ASSERT_TRUE(apptest::WaitFor([&] { return job.Ended(); }));
  job.Join();

  // The rows after it show that they were not reached (they once stayed empty, like rows never run), and the closing
  // message counts the files converted (a stopped job once ended without a word).
  EXPECT_EQ(sink.Statuses(5),
            (std::vector<std::string>{"completed", "completed", "completed", "not reached", "not reached"}));
  const auto kinds = Kinds(sink);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "finished"), 1);
  EXPECT_EQ(kinds.back(), "ended");
  const TJobSummary summary = SummaryOf(sink);
  EXPECT_TRUE(summary.Stopped);
  EXPECT_EQ(summary.Converted, 3);
  EXPECT_EQ(summary.Rows, 5);
  EXPECT_EQ(summary.Closing, jcOpenFolder);
  EXPECT_EQ(factory.Loaded.size(), 3u);
  // Every load ran on the job's own thread.
  ASSERT_EQ(factory.Threads.size(), 1u);
  EXPECT_NE(*factory.Threads.begin(), std::this_thread::get_id());
}

TEST(ConvertJob, TargetsNeverOverwriteEachOtherOrASource)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  qtest::TempDir tmp;
  // Two sources of one name from two folders, into one output folder.
  const auto a = CopySample(samples, "dwg-dxf/sample_2000.dwg", tmp / "a", "x.dwg");
  const auto b = CopySample(samples, "dwg-dxf/example_2000.dwg", tmp / "b", "x.dwg");
  {
    TTestFactory factory;
    TRecordingSink sink;
    TThreadTaf job(RowsOf({a, b}), {acR2000, false, MadeFolder(tmp / "out")}, factory, sink, apptest::FixedTime);
    job.Execute();
    const auto folder = tmp / "out" / kFolderName;
    ASSERT_EQ(factory.Written.size(), 2u);
    EXPECT_EQ(factory.Written[0].first, folder / "x.dxf");
    EXPECT_EQ(factory.Written[1].first, folder / "x (2).dxf");
    EXPECT_TRUE(qtest::ReadFileBytes(folder / "x.dxf") != qtest::ReadFileBytes(folder / "x (2).dxf"));
    EXPECT_EQ(sink.Statuses(2), (std::vector<std::string>{"completed", "completed"}));
  }
  // Beside the sources: p.dwg and p.dxf are both listed, so neither result may take the other's name; q.dxf
  // existed before the job and is not listed, so it is overwritten.
  const auto pDwg = CopySample(samples, "dwg-dxf/sample_2000.dwg", tmp / "same", "p.dwg");
  const auto pDxf = CopySample(samples, "dwg-dxf/example_2000.dxf", tmp / "same", "p.dxf");
  const auto qDwg = CopySample(samples, "dwg-dxf/sample_2000.dwg", tmp / "same", "q.dwg");
  std::ofstream(tmp / "same" / "q.dxf") << "older";
  TTestFactory factory;
  TRecordingSink sink;
  TThreadTaf job(RowsOf({pDwg, pDxf, qDwg}), {acR2000, true, tmp / "unused"}, factory, sink, apptest::FixedTime);
  job.Execute();
  ASSERT_EQ(factory.Written.size(), 3u);
  EXPECT_EQ(factory.Written[0].first, tmp / "same" / "p (2).dxf");
  EXPECT_EQ(factory.Written[1].first, tmp / "same" / "p (2).dwg");
  EXPECT_EQ(factory.Written[2].first, tmp / "same" / "q.dxf");
  EXPECT_NE(qtest::ReadFileBytes(tmp / "same" / "q.dxf"), "older");
  EXPECT_TRUE(qtest::ReadFileBytes(pDxf) == qtest::ReadFileBytes(samples / "dwg-dxf/example_2000.dxf"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "unused"));
  const auto events = sink.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].Kind, "finished");
  EXPECT_EQ(events[events.size() - 2].Summary.Closing, jcDone);
  EXPECT_TRUE(job.OutputFolder().empty());
}

TEST(ConvertJob, DistinctTargetCountsPastTakenNames)
{
  qtest::TempDir tmp;
  const auto t = tmp / "t.dxf";
  EXPECT_EQ(DistinctTarget(t, {}), t);
  EXPECT_EQ(DistinctTarget(t, {NormalJobPath(t), NormalJobPath(tmp / "t (2).dxf")}), tmp / "t (3).dxf");
  // A relative name is compared by its absolute form.
  const auto relative = std::filesystem::relative(t, std::filesystem::current_path());
  EXPECT_EQ(DistinctTarget(relative, {NormalJobPath(t)}).filename(), "t (2).dxf");
}

TEST(ConvertJob, RelativeOutputFolderIsMadeAbsoluteAtTheStart)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  qtest::TempDir tmp;
  const auto dwg = CopySample(samples, "dwg-dxf/sample_2000.dwg", tmp / "in");
  const auto relative = std::filesystem::relative(MadeFolder(tmp / "out"), std::filesystem::current_path());
  ASSERT_TRUE(relative.is_relative());
  TTestFactory factory;
  TRecordingSink sink;
  TThreadTaf job(RowsOf({dwg}), {acR2000, false, relative}, factory, sink, apptest::FixedTime);
  job.Execute();
  EXPECT_TRUE(job.OutputFolder().is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(job.OutputFolder(), tmp / "out" / kFolderName));
  ASSERT_EQ(factory.Written.size(), 1u);
  EXPECT_TRUE(factory.Written[0].first.is_absolute());
}

TEST(ConvertJob, CommaDecimalLocaleChangesNoOutputByte)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  qtest::TempDir tmp;
  const auto dwg = CopySample(samples, "dwg-dxf/example_2010.dwg", tmp / "in");
  auto run = [&](const std::string& AOut) {
    TTestFactory factory;
    TRecordingSink sink;
    TThreadTaf job(RowsOf({dwg}), {acR2010, false, MadeFolder(tmp / AOut)}, factory, sink, apptest::FixedTime);
    job.Start();
    apptest::WaitFor([&] { return job.Ended(); });
    job.Join();
    return qtest::ReadFileBytes(tmp / AOut / kFolderName / "example_2010.dxf");
  };
  const std::string plain = run("c");
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  QV_SKIP_UNLESS(std::setlocale(LC_ALL, "de_DE.UTF-8"), "the locale de_DE.UTF-8 (locales-all)");
  const std::locale previousGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  const std::string german = run("de");
  std::locale::global(previousGlobal);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_STREQ(buffer, "1,5");  // the locale really writes a decimal comma
  EXPECT_TRUE(german == plain);
  EXPECT_NE(plain.find("10.25"), std::string::npos);
}

// The window's worker with the library: a row that is a FIFO (or a device) fails at once with the reason, the next
// row is still converted, and a stop asked for while a row is written lets that write finish: no temporary file
// stays beside its target.
TEST(ConvertJob, LibraryFactoryRefusesAFifoAndAStopDuringAWriteLeavesNoTemporaryFile)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  qtest::TempDir tmp;
  std::filesystem::create_directories(tmp / "in");
  const std::filesystem::path fifo = tmp / "in" / "pipe.dxf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path zero = tmp / "in" / "zero.dwg";
  std::filesystem::create_symlink("/dev/zero", zero);
  const auto sample = CopySample(samples, "dwg-dxf/example_2000.dwg", tmp / "in");
  TLibraryJobFactory factory;
  TRecordingSink sink;
  TThreadTaf job(RowsOf({fifo, zero, sample}), {acR2000, false, MadeFolder(tmp / "out")}, factory, sink,
                 apptest::FixedTime);
  // The stop comes while the third row is being written (its status turns to converting just before the write).
  sink.OnEvent = [&](const apptest::TSinkEvent& AEvent) {
    if (AEvent.Kind == "status" && AEvent.Row == 2 && AEvent.Status == jsConverting) job.RequestStop();
  };
  // A reader that waits on the FIFO is freed after a long bound, so that the test fails instead of hanging.
  std::atomic<bool> over{false};
  std::thread rescue([&] {
    for (int i = 0; i < 600 && !over.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (over.load()) return;
    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (w >= 0) ::close(w);
  });
  testing::internal::CaptureStderr();
  job.Execute();
  testing::internal::GetCapturedStderr();
  over.store(true);
  rescue.join();
  std::map<int, std::string> failed;
  for (const auto& e : sink.Events())
    if (e.Kind == "failed") failed[e.Row] = e.Reason;
  EXPECT_EQ(failed[0], "Cannot open file \"" + fifo.string() + "\". It is not a regular file");
  EXPECT_EQ(failed[1], "Cannot open file \"" + zero.string() + "\". It is not a regular file");
  EXPECT_EQ(failed.count(2), 0u);
  const std::filesystem::path folder = tmp / "out" / kFolderName;
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "example_2000.dxf"));
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST(ConvertJob, LibraryFactoryReadsDwgRowsThroughTheDwgReader)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  QV_SKIP_UNLESS(FindCADFileClass(u".dwg"), "a registered DWG reader");
  qtest::TempDir tmp;
  const auto r2000 = CopySample(samples, "dwg-dxf/example_2000.dwg", tmp / "in");
  const auto ac1032 = CopySample(samples, "dwg-dxf/sample_2018.dwg", tmp / "in");
  const auto r2013 = CopySample(samples, "dwg-dxf/example_2013.dwg", tmp / "in");
  TLibraryJobFactory factory;
  TRecordingSink sink;
  TThreadTaf job(RowsOf({r2000, ac1032, r2013}), {acR2000, false, MadeFolder(tmp / "out")}, factory, sink,
                 apptest::FixedTime);
  testing::internal::CaptureStderr();
  job.Execute();
  testing::internal::GetCapturedStderr();
  // Both samples hold kinds the model does not keep (a RAY, an XLINE, a GROUP...): converted with warnings.
  EXPECT_EQ(sink.Statuses(3), (std::vector<std::string>{"warnings", "failed", "warnings"}));
  std::map<int, std::string> failed;
  for (const auto& e : sink.Events())
    if (e.Kind == "failed") failed[e.Row] = e.Reason;
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[1], "Unsupported new DWG version ID: \"AC1032\" (an R2018 or later file; save it as R2013 or older)");
  for (const char* name : {"example_2000.dxf", "example_2013.dxf"}) {
    const auto target = tmp / "out" / kFolderName / name;
    ASSERT_TRUE(std::filesystem::is_regular_file(target)) << name;
    EXPECT_EQ(AcadVer(target), "AC1015") << name;
  }
}

// A DWG file whose classes section's size field is damaged loads, its classes read up to the section's end, without
// the objects of the classes the damaged section gives: the row is converted, and the job says on standard error that
// it was converted with warnings, and what was left out.
TEST(ConvertJob, LibraryFactoryReportsARowConvertedWithWarnings)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  if (!FindCADFileClass(u".dwg")) GTEST_SKIP() << "no DWG reader is registered in this build";
  qtest::TempDir tmp;
  const auto damaged = CopySample(samples, "dwg-dxf/example_2000.dwg", tmp / "in");
  // The size field after the classes section's start marker (locator record 1) set to 2^31.
  std::string bytes = qtest::ReadFileBytes(damaged);
  uint32_t count = 0, seeker = 0;
  std::memcpy(&count, &bytes[21], 4);
  for (uint32_t i = 0; i < count; ++i)
    if (bytes[25 + 9 * i] == 1) std::memcpy(&seeker, &bytes[25 + 9 * i + 1], 4);
  ASSERT_GT(seeker, 0u);
  const uint32_t huge = 0x80000000u;
  std::memcpy(&bytes[seeker + 16], &huge, 4);
  std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
  TLibraryJobFactory factory;
  TRecordingSink sink;
  TThreadTaf job(RowsOf({damaged}), {acR2000, false, MadeFolder(tmp / "out")}, factory, sink, apptest::FixedTime);
  testing::internal::CaptureStderr();
  job.Execute();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink.Statuses(1), (std::vector<std::string>{"warnings"}));
  EXPECT_NE(log.find("quorvex: " + damaged.string() +
                     ": converted with warnings: DWG section \"AcDb:Classes\" has a damaged size field (it says "
                     "2147483648 bytes, the section holds "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("the damaged DWG section \"AcDb:Classes\" gives the class of these objects, which were not "
                     "converted: 1 ACAD_EVALUATION_GRAPH (2E3); "),
            std::string::npos)
      << log;
}

// An empty DWG file and a DXF file too short to open a section are refused by the readers: the rows fail with the
// reason, nothing is written, and the job's folder does not stay behind.
TEST(ConvertJob, EmptyAndTooShortFilesFailAndWriteNothing)
{
  apptest::App();
  QV_SKIP_UNLESS(FindCADFileClass(u".dxf") && FindCADFileClass(u".dwg"), "registered DXF and DWG readers");
  qtest::TempDir tmp;
  std::filesystem::create_directories(tmp / "in");
  const auto empty = tmp / "in" / "empty.dwg";
  const auto shortDxf = tmp / "in" / "short.dxf";
  std::ofstream(empty, std::ios::binary).flush();
  std::ofstream(shortDxf, std::ios::binary) << "0\nEOF";
  TLibraryJobFactory factory;
  TRecordingSink sink;
  TThreadTaf job(RowsOf({empty, shortDxf}), {acR2000, false, MadeFolder(tmp / "out")}, factory, sink,
                 apptest::FixedTime);
  testing::internal::CaptureStderr();
  job.Execute();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(sink.Statuses(2), (std::vector<std::string>{"failed", "failed"}));
  std::map<int, std::string> failed;
  for (const auto& e : sink.Events())
    if (e.Kind == "failed") failed[e.Row] = e.Reason;
  EXPECT_EQ(failed[0], "The file is empty: it holds no DWG data");
  EXPECT_EQ(failed[1], "The file holds 5 bytes, too few for DXF data (at least 9)");
  EXPECT_NE(log.find(empty.string() + ": "), std::string::npos) << log;
  EXPECT_EQ(SummaryOf(sink).Failed, 2);
  EXPECT_FALSE(std::filesystem::exists(tmp / "out" / kFolderName));
}

TEST(ConvertJob, LibraryStartUpReadsCgmFiles)
{
  InitializeLibrary();
  const TClass pictureClass = FindCADFileClass(u".cgm");
  ASSERT_TRUE(pictureClass);
  using cgmtest::CgmData;
  // A metafile of one picture with one rectangle.
  const std::vector<uint8_t> bytes = cgmtest::CgmWriter()
                                         .Element(0, 1, CgmData().String("start-up"))
                                         .Element(0, 3, CgmData().String("pic"))
                                         .Element(2, 6, CgmData().I16(0).I16(0).I16(100).I16(100))
                                         .Element(0, 4)
                                         .Element(4, 11, CgmData().I16(10).I16(10).I16(60).I16(40))
                                         .Element(0, 5)
                                         .Element(0, 2)
                                         .Bytes;
  qtest::TempDir tmp;
  const std::filesystem::path file = tmp / "start-up.cgm";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  TObjectPtr<TkvCADImage> picture = CreateCADImage(pictureClass);
  ASSERT_TRUE(picture);
  picture->LoadFromFile(Utf8ToUnicode(file.string()));
  TkvDXFLayout* layout = picture->GetCurrentLayout();
  ASSERT_NE(layout, nullptr);
  TkvDXFBlock* space = layout->GetPaperSpaceBlockIfAny();
  ASSERT_NE(space, nullptr);
  ASSERT_EQ(space->GetCount(), 1);
  auto* insert = EntityAs<TkvDXFInsert>(space->GetEntity(0));
  ASSERT_NE(insert, nullptr);
  // The background solid and the rectangle.
  EXPECT_EQ(insert->GetBlock()->GetCount(), 2);
}

TEST(ConvertJob, LibraryFactoryWritesDxfRowsAsR2000DwgFiles)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  apptest::App();
  QV_SKIP_UNLESS(FindCADFileClass(u".dxf") && FindCADFileClass(u".dwg"), "registered DXF and DWG readers");
  qtest::TempDir tmp;
  const auto first = CopySample(samples, "dwg-dxf/sample_2000.dxf", tmp / "in");
  const auto second = CopySample(samples, "dwg-dxf/sample_r14.dxf", tmp / "in");
  TLibraryJobFactory factory;
  TRecordingSink sink;
  TThreadTaf job(RowsOf({first, second}), {acR2010, false, MadeFolder(tmp / "out")}, factory, sink,
                 apptest::FixedTime);
  testing::internal::CaptureStderr();
  job.Execute();
  testing::internal::GetCapturedStderr();
  // Both end with warnings: the R2000 sample's thumbnail is no bitmap a DWG preview holds, and the R14 sample gives
  // header variables an R2000 DWG holds none of.
  EXPECT_EQ(sink.Statuses(2), (std::vector<std::string>{"warnings", "warnings"}));
  for (const char* name : {"sample_2000.dwg", "sample_r14.dwg"}) {
    const auto target = tmp / "out" / kFolderName / name;
    ASSERT_TRUE(std::filesystem::is_regular_file(target)) << name;
    // An R2000 file whatever DXF version the job names, which the DWG reader takes back with its entities.
    EXPECT_EQ(qtest::ReadFileBytes(target).substr(0, 6), "AC1015") << name;
    TObjectPtr<TkvCADImage> back = CreateCADImage(FindCADFileClass(u".dwg"));
    back->LoadFromFile(Utf8ToUnicode(target.string()));
    const TkvDXFBlock* model = back->GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_NE(model, nullptr) << name;
    EXPECT_GT(model->GetCount(), 0) << name;
  }
}

}  // namespace jobtest
