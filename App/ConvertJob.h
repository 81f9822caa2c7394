// The conversion job: the rows of the file list converted one after the other on a thread of their own. This part
// knows nothing of the window: it is given the rows, the settings, a clock and a factory of drawings and writers,
// and reports row statuses and the closing kind through a sink. The window (UnitMain) implements the sink with
// calls that run on its own thread and block the worker until they have run.
//
// Lifetime: the window owns the job while its busy flag is set. The worker's last act is TJobSink::JobEnded; the
// window's answer to it runs on the window's thread, joins the worker and clears the busy flag, so the thread never
// outlives the job object and nothing of the job runs after the window has seen its end.
#pragma once

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/kvConsts.h"

// The direction of one row, from the lower-cased extension of its file.
enum TJobDirection { jdDwgToDxf, jdDxfToDwg };

// What a row shows after its load (converting) and after its write (completed).
enum TJobRowStatus { jsConverting, jsCompleted };

// How a job ends, run to its end or stopped: an OK message (results beside their sources, or nothing written into
// the output folder), the question whether to open the output folder (something was written there), or the reason
// the job did not start (its output folder could not be made; no row was tried).
enum TJobClosing { jcDone, jcOpenFolder, jcRefused };

// What the closing message tells.
struct TJobSummary {
  TJobClosing Closing = jcDone;
  std::filesystem::path Folder;  // the output folder (empty beside the sources)
  int Rows = 0;                  // the rows of the job
  int Failed = 0;                // rows that failed
  int Warned = 0;                // rows converted with warnings
  int Converted = 0;             // rows written, with warnings or without
  bool Stopped = false;          // the job was stopped before its last row
  std::string Reason;            // jcRefused: why the output folder could not be made
};

// The local time a job starts at.
struct TJobTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};
using TJobClock = std::function<TJobTime()>;
// The system's local time (localtime_r).
TJobTime LocalJobTime();

// "CAD Convert " and the time as year-month-day hour.minute.second, each number without leading zeros.
std::string MakeOutputFolderName(const TJobTime& ATime);

// A row of the list as the job copies it: the caption (file name with extension) and the full path.
struct TJobRow {
  std::string Name;
  std::filesystem::path Path;
};

struct TJobSettings {
  TkvDWGVersion Version = acR2013;  // the DXF version of DWG rows
  bool SameAsSource = false;        // results beside their sources
  std::filesystem::path OutPath;    // the output folder chosen in the window
};

// A drawing the factory loaded; the job hands it back to the factory's writer and frees it.
class TJobDrawing {
public:
  virtual ~TJobDrawing() = default;
  // What its load tolerated and left out (one text each, UTF-8); empty after a whole load. The job reports a row
  // whose drawing has warnings as converted with warnings.
  virtual std::vector<std::string> Warnings() const { return {}; }
};

// Loads and writes drawings for the job; the job calls it on its worker thread only.
class TJobFactory {
public:
  virtual ~TJobFactory() = default;
  // Empty when a target of the direction can be written; otherwise the reason it cannot.
  virtual std::string MissingWriter(TJobDirection ADirection) const = 0;
  // The drawing of the file; raises (any std::exception) when it cannot be loaded.
  virtual std::unique_ptr<TJobDrawing> Load(const std::filesystem::path& AFile, TJobDirection ADirection) = 0;
  // Writes the drawing under ATarget (a DXF file of AVersion, or a DWG file of AVersion, which the job gives as
  // acR2000); raises when the write fails, and leaves no partly written file under ATarget. Answers what the target
  // could not hold (one text each, UTF-8): the row is then converted with warnings.
  virtual std::vector<std::string> Write(TJobDrawing& ADrawing, const std::filesystem::path& ATarget, TJobDirection ADirection,
                     TkvDWGVersion AVersion) = 0;
};

// Where a job reports. Every call comes from the worker thread, in the job's order.
class TJobSink {
public:
  virtual ~TJobSink() = default;
  // Row ARow shows the status; blocks until the window shows it.
  virtual void UpdateStatus(int ARow, TJobRowStatus AStatus) = 0;
  // Row ARow was written, but not all its drawing held is in the target: it shows that it was completed with
  // warnings, and AWarnings (one text each, UTF-8). Blocks until the window shows it.
  virtual void RowWarned(int ARow, const std::vector<std::string>& AWarnings) = 0;
  // Row ARow failed for AReason: its status becomes the failure, whatever it showed before. Blocks until the window
  // shows it.
  virtual void RowFailed(int ARow, const std::string& AReason) = 0;
  // Rows AFirstRow to the last were not reached: the job was stopped before them. They show so. Blocks until the
  // window shows it.
  virtual void RowsNotReached(int AFirstRow) = 0;
  // The closing message of a job that ran to its end or was stopped, or of one refused at its start. Blocks until
  // the user answered.
  virtual void ShowFinished(const TJobSummary& ASummary) = 0;
  // The worker's last call; it touches nothing of the job afterwards. Must not block on the window.
  virtual void JobEnded() = 0;
};

// One job (the worker thread of the window).
class TThreadTaf {
public:
  TThreadTaf(std::vector<TJobRow> ARows, TJobSettings ASettings, TJobFactory& AFactory, TJobSink& ASink,
             TJobClock AClock = LocalJobTime);
  // Joins a worker still running (after asking it to stop).
  ~TThreadTaf();
  TThreadTaf(const TThreadTaf&) = delete;
  TThreadTaf& operator=(const TThreadTaf&) = delete;

  // Runs Execute on a new thread.
  void Start();
  // Asks the worker to stop before its next file (the file being converted is finished first).
  void RequestStop() { FStop.store(true); }
  bool StopRequested() const { return FStop.load(); }
  // Waits for the worker thread, when there is one that was not joined yet. Never call it from a sink call.
  void Join();
  // True once the worker has made its last call.
  bool Ended() const { return FEnded.load(); }

  // The run: output folder, each row in turn (after a stop, the rows not reached marked so), the closing message,
  // JobEnded. Start runs it on the worker thread; tests may call it on their own. An output folder that cannot be
  // made (with the chosen folder when that does not exist) refuses the job: no row is tried, and the closing
  // message says why.
  void Execute();

  // The job's output folder (absolute; empty beside the sources). Set when Execute begins.
  const std::filesystem::path& OutputFolder() const { return FOutputFolder; }

private:
  // What became of a row.
  enum TRowResult { rrSkipped, rrWritten, rrWarned, rrFailed };
  TRowResult ConvertRow(int AIndex, std::set<std::filesystem::path>& ATaken);
  // Makes the output folder (AMade: it was not there before); the reason when it cannot be made.
  std::string MakeOutputFolder(bool& AMade);
  std::filesystem::path TargetOf(const TJobRow& ARow, TJobDirection ADirection,
                                 const std::set<std::filesystem::path>& ATaken) const;

  std::vector<TJobRow> FRows;
  TJobSettings FSettings;
  TJobFactory& FFactory;
  TJobSink& FSink;
  TJobClock FClock;
  std::filesystem::path FOutputFolder;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FEnded{false};
  std::thread FThread;
};

// The direction of a path by its lower-cased extension; false for any other extension.
bool JobDirectionOf(const std::filesystem::path& AFile, TJobDirection& ADirection);
// ACandidate, or, when that name is taken (the set holds normalised absolute paths), the same name with " (2)",
// " (3)" ... before its extension: the first that is free.
std::filesystem::path DistinctTarget(const std::filesystem::path& ACandidate,
                                     const std::set<std::filesystem::path>& ATaken);
// The absolute, lexically normal form of a path, by which the job compares names.
std::filesystem::path NormalJobPath(const std::filesystem::path& APath);
