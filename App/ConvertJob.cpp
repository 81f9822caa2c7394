#include "ConvertJob.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include "platform/FileReplace.h"
#include "platform/Memory.h"

namespace {

std::string LowerAscii(std::string AText)
{
  for (char& c : AText)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return AText;
}

// A failure of one row goes to standard error as "quorvex: <file>: <reason>".
void LogRowFailure(const std::filesystem::path& AFile, const std::string& AReason)
{
  std::fprintf(stderr, "quorvex: %s: %s\n", AFile.string().c_str(), AReason.c_str());
  std::fflush(stderr);
}

// A row converted from a drawing that loaded with warnings, or whose target could not hold all of it: "quorvex: <file>: converted with warnings: <warning>",
// one line per warning.
void LogRowWarnings(const std::filesystem::path& AFile, const std::vector<std::string>& AWarnings)
{
  for (const std::string& warning : AWarnings)
    std::fprintf(stderr, "quorvex: %s: converted with warnings: %s\n", AFile.string().c_str(), warning.c_str());
  std::fflush(stderr);
}

}  // namespace

TJobTime LocalJobTime()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string MakeOutputFolderName(const TJobTime& ATime)
{
  return "CAD Convert " + std::to_string(ATime.Year) + "-" + std::to_string(ATime.Month) + "-" +
         std::to_string(ATime.Day) + " " + std::to_string(ATime.Hour) + "." + std::to_string(ATime.Minute) + "." +
         std::to_string(ATime.Second);
}

bool JobDirectionOf(const std::filesystem::path& AFile, TJobDirection& ADirection)
{
  const std::string ext = LowerAscii(AFile.extension().string());
  if (ext == ".dwg") {
    ADirection = jdDwgToDxf;
    return true;
  }
  if (ext == ".dxf") {
    ADirection = jdDxfToDwg;
    return true;
  }
  return false;
}

std::filesystem::path NormalJobPath(const std::filesystem::path& APath)
{
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(APath, ec);
  if (ec) full = APath;
  return full.lexically_normal();
}

std::filesystem::path DistinctTarget(const std::filesystem::path& ACandidate,
                                     const std::set<std::filesystem::path>& ATaken)
{
  if (!ATaken.contains(NormalJobPath(ACandidate))) return ACandidate;
  const std::filesystem::path folder = ACandidate.parent_path();
  const std::string stem = ACandidate.stem().string();
  const std::string ext = ACandidate.extension().string();
  // Each name of the set blocks one number at most, so a free one is found within its size plus one.
  for (size_t n = 2;; ++n) {
    std::filesystem::path next = folder / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!ATaken.contains(NormalJobPath(next))) return next;
  }
}

TThreadTaf::TThreadTaf(std::vector<TJobRow> ARows, TJobSettings ASettings, TJobFactory& AFactory, TJobSink& ASink,
                       TJobClock AClock)
    : FRows(std::move(ARows)), FSettings(std::move(ASettings)), FFactory(AFactory), FSink(ASink),
      FClock(std::move(AClock))
{
}

TThreadTaf::~TThreadTaf()
{
  RequestStop();
  Join();
}

void TThreadTaf::Start()
{
  FThread = std::thread([this] { Execute(); });
}

void TThreadTaf::Join()
{
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

std::string TThreadTaf::MakeOutputFolder(bool& AMade)
{
  // The chosen folder made absolute now (nothing later may change what a relative name means), with a new folder
  // named after the start time; a chosen folder that does not exist is made with it.
  std::error_code ec;
  std::filesystem::path base = FSettings.OutPath.empty() ? std::filesystem::current_path(ec)
                                                          : std::filesystem::absolute(FSettings.OutPath, ec);
  if (ec) base = FSettings.OutPath;
  FOutputFolder = (base / MakeOutputFolderName(FClock ? FClock() : LocalJobTime())).lexically_normal();
  AMade = std::filesystem::create_directories(FOutputFolder, ec);
  if (ec) return plat::FileErrorReason(ec.value());
  if (!std::filesystem::is_directory(FOutputFolder, ec)) return plat::FileErrorReason(ENOTDIR);
  return {};
}

void TThreadTaf::Execute()
{
  TJobSummary summary;
  summary.Rows = static_cast<int>(FRows.size());
  bool madeFolder = false;
  if (!FSettings.SameAsSource) {
    summary.Reason = MakeOutputFolder(madeFolder);
    summary.Folder = FOutputFolder;
    if (!summary.Reason.empty()) {
      // Every write would fail: the job does not start, and says why.
      std::fprintf(stderr, "quorvex: the output folder %s cannot be created: %s\n", FOutputFolder.string().c_str(),
                   summary.Reason.c_str());
      std::fflush(stderr);
      summary.Closing = jcRefused;
      FSink.ShowFinished(summary);
      FEnded.store(true);
      FSink.JobEnded();
      return;
    }
  }

  int stoppedAt = -1;
  int written = 0;
  // The names no target may take: every source of the job, then each target once written.
  std::set<std::filesystem::path> taken;
  for (const TJobRow& row : FRows) taken.insert(NormalJobPath(row.Path));
  for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
    if (FStop.load()) {
      stoppedAt = i;
      break;
    }
    switch (ConvertRow(i, taken)) {
      case rrWritten: ++written; break;
      case rrWarned:
        ++written;
        ++summary.Warned;
        break;
      case rrFailed: ++summary.Failed; break;
      case rrSkipped: break;
    }
  }
  // The drawings of the job are freed: their memory goes back to the system.
  plat::ReleaseFreeHeap();
  // A folder of the job's own that received nothing does not stay behind.
  if (madeFolder && written == 0) {
    std::error_code ec;
    std::filesystem::remove(FOutputFolder, ec);
  }
  // A stopped job says how far it got, as one run to its end does: the rows it did not reach show it, and the
  // closing message counts the files converted.
  if (stoppedAt >= 0) FSink.RowsNotReached(stoppedAt);
  if (!FRows.empty()) {
    summary.Converted = written;
    summary.Stopped = stoppedAt >= 0;
    summary.Closing = !FSettings.SameAsSource && written > 0 ? jcOpenFolder : jcDone;
    FSink.ShowFinished(summary);
  }
  FEnded.store(true);
  FSink.JobEnded();
}

std::filesystem::path TThreadTaf::TargetOf(const TJobRow& ARow, TJobDirection ADirection,
                                           const std::set<std::filesystem::path>& ATaken) const
{
  const char* ext = ADirection == jdDwgToDxf ? ".dxf" : ".dwg";
  std::filesystem::path target = FSettings.SameAsSource
                                     ? std::filesystem::path(ARow.Path).replace_extension(ext)
                                     : FOutputFolder / std::filesystem::path(ARow.Name).replace_extension(ext);
  // A name written earlier in this job, or a file the job still has to read, is never overwritten.
  return DistinctTarget(target, ATaken);
}

TThreadTaf::TRowResult TThreadTaf::ConvertRow(int AIndex, std::set<std::filesystem::path>& ATaken)
{
  const TJobRow& row = FRows[static_cast<size_t>(AIndex)];
  TJobDirection direction;
  if (!JobDirectionOf(row.Path, direction)) return rrSkipped;  // neither DWG nor DXF: the status stays empty

  std::string reason;
  try {
    reason = FFactory.MissingWriter(direction);
    if (reason.empty()) {
      const std::unique_ptr<TJobDrawing> drawing = FFactory.Load(row.Path, direction);
      const std::filesystem::path target = TargetOf(row, direction, ATaken);
      FSink.UpdateStatus(AIndex, jsConverting);
      // DWG targets are always R2000, whatever DXF version the window shows.
      std::vector<std::string> warnings = drawing->Warnings();
      const std::vector<std::string> written =
          FFactory.Write(*drawing, target, direction, direction == jdDwgToDxf ? FSettings.Version : acR2000);
      warnings.insert(warnings.end(), written.begin(), written.end());
      ATaken.insert(NormalJobPath(target));
      if (warnings.empty()) {
        FSink.UpdateStatus(AIndex, jsCompleted);
        return rrWritten;
      }
      LogRowWarnings(row.Path, warnings);
      FSink.RowWarned(AIndex, warnings);
      return rrWarned;
    }
  } catch (const std::exception& e) {
    reason = e.what();
    if (reason.empty()) reason = "unknown error";
  } catch (...) {
    reason = "unknown error";
  }
  LogRowFailure(row.Path, reason);
  FSink.RowFailed(AIndex, reason);
  return rrFailed;
}
