/*
 * Lets job tests run without real drawing readers and look afterwards at what the job did. Load
 * builds a few lines in memory, their number derived from the file's size, and Write takes that
 * same drawing back to make a DXF file or a one-line text in place of a DWG. The logs of the
 * factory and of the sink are filled under a mutex, since a job may call both from its worker
 * thread while the test thread waits in WaitFor. App starts Qt and the library once per process.
 */
#include "AppTestSupport.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include <gtest/gtest.h>

#include "FormLocal.h"
#include "JobFactory.h"
#include "Locale.h"
#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "picture/CADImage.h"
#include "support/TestSupport.h"

namespace apptest {

namespace {

// A picture whose document makes its own handles, for drawings built in memory.
class TAppTestPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TAppTestPicture() = default;
};
KV_IMPLEMENT_CLASS(TAppTestPicture, TkvVectorImage)

class TTestDrawing : public TJobDrawing {
public:
  std::vector<std::string> Warnings() const override { return LoadWarnings; }
  TObjectPtr<TAppTestPicture> Picture;
  // Kept so that Write can find the warnings set for the source, whatever the target is called.
  std::filesystem::path Source;
  std::vector<std::string> LoadWarnings;
};

// Looks up by file name without its folder, so files of one name in different folders share their
// warnings. A file not listed has none.
std::vector<std::string> WarningsOf(const std::map<std::string, std::vector<std::string>>& AWarnings,
                                    const std::filesystem::path& AFile)
{
  const auto it = AWarnings.find(AFile.filename().string());
  return it == AWarnings.end() ? std::vector<std::string>{} : it->second;
}

// A file shorter than ACount gives a shorter string, cut to the bytes really read, and not an
// error.
std::string FileHead(const std::filesystem::path& AFile, size_t ACount)
{
  std::ifstream in(AFile, std::ios::binary);
  if (!in) throw std::runtime_error("the file cannot be opened");
  std::string head(ACount, '\0');
  in.read(head.data(), static_cast<std::streamsize>(ACount));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

}  // namespace

QApplication& App()
{
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
  // static. The application itself is never deleted.
  static int argc = 1;
  static char name[] = "test_App";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    InitializeLibrary();
    RegisterLanguages();
    InstallLocaleWindowHooks();
    return a;
  }();
  return *app;
}

// The condition is tested before the deadline, so one that already holds returns true without
// handling any event. The short sleep keeps the loop from using a whole processor while nothing
// happens.
bool WaitFor(const std::function<bool()>& ACondition)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ACondition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int TestDrawingLines(const std::filesystem::path& AFile)
{
  const auto size = std::filesystem::file_size(AFile);
  // A file of 1999 bytes gives 19 + 1 = 20 lines, one of 2050 bytes gives 20 % 20 + 1 = 1, and an
  // empty one gives 1.
  return static_cast<int>((size / 100) % 20 + 1);
}

std::string TTestFactory::MissingWriter(TJobDirection ADirection) const
{
  return ADirection == jdDxfToDwg ? MissingDwgWriter : std::string();
}

std::unique_ptr<TJobDrawing> TTestFactory::Load(const std::filesystem::path& AFile, TJobDirection ADirection)
{
  int number = 0;
  {
    // The load is logged before any check, so refused files are in Loaded too and use up a number.
    // The lock ends before OnLoad runs, which leaves the callback free to take it or to stop the
    // job.
    std::lock_guard lock(Lock);
    number = static_cast<int>(Loaded.size());
    Loaded.push_back(AFile);
    Threads.insert(std::this_thread::get_id());
  }
  if (OnLoad) OnLoad(number);
  if (Damaged.contains(AFile.filename().string())) throw std::runtime_error("the file is damaged");
  if (ADirection == jdDwgToDxf) {
    static const std::set<std::string> known = {"AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027"};
    const std::string head = FileHead(AFile, 6);
    // A file of fewer than six bytes fails here as well, because its short head is not in the set.
    if (!known.contains(head)) throw std::runtime_error("unsupported DWG version \"" + head + "\"");
  }
  auto drawing = std::make_unique<TTestDrawing>();
  drawing->Source = AFile;
  drawing->LoadWarnings = WarningsOf(LoadWarnings, AFile);
  drawing->Picture.reset(new TAppTestPicture());
  TkvDXFConverter* document = drawing->Picture->GetConverter();
  const int lines = TestDrawingLines(AFile);
  for (int i = 0; i < lines; ++i) {
    TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
    line->SetPoint(TFPoint{0.5 * i, 0, 0});
    line->SetPoint1(TFPoint{0.5 * i + 10.25, 3.125 * i, 0});
    if (document->GetSection(csEntities)->AddEntity(line.get()) < 0) throw std::runtime_error("line not added");
    // The pointer is released only after AddEntity has accepted the line; until then it stays with
    // the TObjectPtr.
    document->Loads(line.release());
  }
  drawing->Picture->GetExtents();
  return drawing;
}

std::vector<std::string> TTestFactory::Write(TJobDrawing& ADrawing, const std::filesystem::path& ATarget,
                                             TJobDirection ADirection, TkvDWGVersion AVersion)
{
  // The cast is unchecked, so ADrawing must come from this factory's Load.
  auto& drawing = static_cast<TTestDrawing&>(ADrawing);
  {
    std::lock_guard lock(Lock);
    // Logged before the writing starts, so a target whose write fails is listed too.
    Written.emplace_back(ATarget, AVersion);
  }
  if (ADirection == jdDwgToDxf) {
    TkvCADtoDXF writer(drawing.Picture.get());
    writer.SetVersion(AVersion);
    writer.SaveToFile(ATarget);
    return WarningsOf(WriteWarnings, drawing.Source);
  }
  if (!MissingDwgWriter.empty()) throw std::runtime_error(MissingDwgWriter);
  std::ofstream out(ATarget, std::ios::binary | std::ios::trunc);
  out << "DWG " << int(AVersion) << " of " << drawing.Source.filename().string() << "\n";
  // Flushing here brings a failed open or write to light; the stream's destructor would drop the
  // error silently.
  if (!out.flush()) throw std::runtime_error("the test DWG target cannot be written");
  return WarningsOf(WriteWarnings, drawing.Source);
}

// OnEvent is called after the lock is released, on the thread that reported. A callback may thus
// call Events, which takes the same non-recursive mutex.
void TRecordingSink::Add(TSinkEvent AEvent)
{
  {
    std::lock_guard lock(FLock);
    FEvents.push_back(AEvent);
  }
  if (OnEvent) OnEvent(AEvent);
}

void TRecordingSink::UpdateStatus(int ARow, TJobRowStatus AStatus)
{
  TSinkEvent e;
  e.Kind = "status";
  e.Row = ARow;
  e.Status = AStatus;
  Add(e);
}

void TRecordingSink::RowFailed(int ARow, const std::string& AReason)
{
  TSinkEvent e;
  e.Kind = "failed";
  e.Row = ARow;
  e.Reason = AReason;
  Add(e);
}

void TRecordingSink::RowWarned(int ARow, const std::vector<std::string>& AWarnings)
{
  TSinkEvent e;
  e.Kind = "warned";
  e.Row = ARow;
  e.Warnings = AWarnings;
  Add(e);
}

void TRecordingSink::RowsNotReached(int AFirstRow)
{
  TSinkEvent e;
  e.Kind = "not reached";
  e.Row = AFirstRow;
  Add(e);
}

void TRecordingSink::ShowFinished(const TJobSummary& ASummary)
{
  TSinkEvent e;
  e.Kind = "finished";
  e.Summary = ASummary;
  Add(e);
}

void TRecordingSink::JobEnded()
{
  TSinkEvent e;
  e.Kind = "ended";
  Add(e);
}

// Hands out a copy, so a test can walk through it while the job adds more. Two calls during a
// running job may differ in length.
std::vector<TSinkEvent> TRecordingSink::Events()
{
  std::lock_guard lock(FLock);
  return FEvents;
}

// Replays the events in order, and a later one replaces what the row showed before: "completed"
// followed by "warned" ends as "warnings". A "not reached" event with row 3 of 5 marks rows 3 and
// 4.
std::vector<std::string> TRecordingSink::Statuses(int ARows)
{
  std::vector<std::string> out(static_cast<size_t>(ARows));
  for (const TSinkEvent& e : Events()) {
    if (e.Kind == "not reached")
      for (int row = std::max(e.Row, 0); row < ARows; ++row) out[static_cast<size_t>(row)] = "not reached";
    // Events about the whole job, such as "finished", keep row -1 and are passed over here.
    if (e.Row < 0 || e.Row >= ARows) continue;
    std::string& status = out[static_cast<size_t>(e.Row)];
    if (e.Kind == "status") status = e.Status == jsConverting ? "converting" : "completed";
    if (e.Kind == "warned") status = "warnings";
    if (e.Kind == "failed") status = "failed";
  }
  return out;
}

TJobTime FixedTime() { return {2024, 3, 5, 9, 7, 12}; }

std::filesystem::path CopySample(const std::filesystem::path& ASamples, const std::string& ARelative,
                                 const std::filesystem::path& AFolder, const std::string& AName)
{
  const std::filesystem::path source = ASamples / ARelative;
  const std::filesystem::path target = AFolder / (AName.empty() ? source.filename().string() : AName);
  // Made from the target's parent and not from AFolder, so AName may contain a subfolder.
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

void WriteLineManifest(const std::filesystem::path& ADxf, int ALines)
{
  // The suffix is added to the full name, so "a.dxf" gets "a.dxf.manifest.json".
  std::ofstream manifest(ADxf.string() + ".manifest.json", std::ios::binary);
  manifest << "{\"layers\": [\"0\"], \"counts\": {\"*MODEL_SPACE\": {\"LINE\": " << ALines << "}}}\n";
}

}  // namespace apptest
