#include "ConvertJob.h"

#include <cstdio>
#include <exception>
#include <system_error>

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

void TThreadTaf::Execute()
{
  // The output folder: the chosen folder made absolute now (nothing later may change what a relative name means),
  // with a new folder named after the start time, created one level deep. A folder that cannot be made is not an
  // error of its own: each write into it then fails and says why.
  if (!FSettings.SameAsSource) {
    std::error_code ec;
    std::filesystem::path base = FSettings.OutPath.empty() ? std::filesystem::current_path(ec)
                                                            : std::filesystem::absolute(FSettings.OutPath, ec);
    if (ec) base = FSettings.OutPath;
    FOutputFolder = (base / MakeOutputFolderName(FClock ? FClock() : LocalJobTime())).lexically_normal();
    std::filesystem::create_directory(FOutputFolder, ec);
    if (ec)
      std::fprintf(stderr, "quorvex: the output folder %s could not be created: %s\n", FOutputFolder.string().c_str(),
                   ec.message().c_str());
  }

  bool stopped = false;
  // The names no target may take: every source of the job, then each target once written.
  std::set<std::filesystem::path> taken;
  for (const TJobRow& row : FRows) taken.insert(NormalJobPath(row.Path));
  for (int i = 0; i < static_cast<int>(FRows.size()); ++i) {
    if (FStop.load()) {
      stopped = true;
      break;
    }
    ConvertRow(i, taken);
  }
  // The drawings of the job are freed: their memory goes back to the system.
  plat::ReleaseFreeHeap();
  if (!stopped && !FRows.empty())
    FSink.ShowFinished(FSettings.SameAsSource ? jcDone : jcOpenFolder, FOutputFolder);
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

void TThreadTaf::ConvertRow(int AIndex, std::set<std::filesystem::path>& ATaken)
{
  const TJobRow& row = FRows[static_cast<size_t>(AIndex)];
  TJobDirection direction;
  if (!JobDirectionOf(row.Path, direction)) return;  // neither DWG nor DXF: skipped, the status stays empty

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
      LogRowWarnings(row.Path, warnings);
      FSink.UpdateStatus(AIndex, jsCompleted);
      return;
    }
  } catch (const std::exception& e) {
    reason = e.what();
    if (reason.empty()) reason = "unknown error";
  } catch (...) {
    reason = "unknown error";
  }
  LogRowFailure(row.Path, reason);
  FSink.RowFailed(AIndex, reason);
}
