// Helpers of the application tests: the Qt application of the test process, the library and languages started
// once, a drawing factory whose reader is a test double (the DXF writer is the real one), and a sink that records
// what a job reports.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <ostream>

#include <QApplication>
#include <QString>

#include "ConvertJob.h"

// Qt texts in test messages as their UTF-8 text.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace apptest {

// The process's QApplication (made on first use), with the library, the 23 languages and the window hooks
// started.
QApplication& App();

// Processes events until ACondition holds or about 20 seconds passed; answers ACondition.
bool WaitFor(const std::function<bool()>& ACondition);

// A factory for job tests. Its reader is a stand-in for the DWG and DXF readers: it refuses a DWG file that does not
// begin with a DWG signature it accepts (a DWG of version AC1032 is refused as unsupported), and a file named in
// Damaged; otherwise it builds a small drawing of 1 to 20 lines, their number taken from the file's size.
// DXF targets are written by the library's DXF writer (TkvCADtoDXF) of the version asked for. DWG targets are
// written as a line "DWG <version> of <source>" (no DWG writer exists yet; the tests check the job's choices).
class TTestFactory : public TJobFactory {
public:
  std::string MissingWriter(TJobDirection ADirection) const override;
  std::unique_ptr<TJobDrawing> Load(const std::filesystem::path& AFile, TJobDirection ADirection) override;
  std::vector<std::string> Write(TJobDrawing& ADrawing, const std::filesystem::path& ATarget, TJobDirection ADirection,
             TkvDWGVersion AVersion) override;

  std::set<std::string> Damaged;             // file names whose load fails as a damaged file's would
  // File names whose drawing loads with these warnings, and whose target write answers these.
  std::map<std::string, std::vector<std::string>> LoadWarnings, WriteWarnings;
  std::function<void(int)> OnLoad;           // called with the number of the load (0 first) before it reads
  std::string MissingDwgWriter;              // when set, DWG targets cannot be written for this reason
  // What happened, in order (guarded: the job calls from its worker thread).
  std::mutex Lock;
  std::vector<std::filesystem::path> Loaded;
  std::vector<std::pair<std::filesystem::path, TkvDWGVersion>> Written;
  std::set<std::thread::id> Threads;
};

struct TSinkEvent {
  std::string Kind;  // "status", "warned", "failed", "not reached" (from Row on), "finished", "ended"
  int Row = -1;
  TJobRowStatus Status = jsConverting;
  std::string Reason;
  std::vector<std::string> Warnings;
  TJobSummary Summary;
};

class TRecordingSink : public TJobSink {
public:
  void UpdateStatus(int ARow, TJobRowStatus AStatus) override;
  void RowWarned(int ARow, const std::vector<std::string>& AWarnings) override;
  void RowFailed(int ARow, const std::string& AReason) override;
  void RowsNotReached(int AFirstRow) override;
  void ShowFinished(const TJobSummary& ASummary) override;
  void JobEnded() override;

  // The status each row shows at the end ("" empty, "converting", "completed", "warnings", "failed", "not
  // reached"), for ARows rows.
  std::vector<std::string> Statuses(int ARows);
  std::vector<TSinkEvent> Events();
  std::function<void(const TSinkEvent&)> OnEvent;

private:
  void Add(TSinkEvent AEvent);
  std::mutex FLock;
  std::vector<TSinkEvent> FEvents;
};

// A fixed clock: 5 March 2024, 09:07:12.
TJobTime FixedTime();

// Copies of sample drawings in a folder: the name in the samples folder (relative), the name to give the copy.
// Skips the calling test (or fails it, when samples are required) without the samples folder.
std::filesystem::path CopySample(const std::filesystem::path& ASamples, const std::string& ARelative,
                                 const std::filesystem::path& AFolder, const std::string& AName = {});

// Writes a manifest beside a DXF file that the test factory's writer made of ALines lines (what python3-ezdxf must
// find there: the layer "0" and that many LINE entities in model space).
void WriteLineManifest(const std::filesystem::path& ADxf, int ALines);
// The number of lines the test factory's reader makes of a file.
int TestDrawingLines(const std::filesystem::path& AFile);

}  // namespace apptest
