// Files per second of a folder job of the converter: the job on its worker thread over a folder of 48 drawing files
// (copies of a sample DWG), each loaded and written as DXF R2000 into the job's folder, the way the window runs it.
//
// What it measures: the job itself (rows, target names, statuses through the sink, the worker thread) and the DXF
// writer on real files. The DWG reader is not in this build yet, so the load is a stand-in that reads the file's
// bytes and builds a drawing of 2,000 lines, circles and texts on 10 layers; once the reader lands, the benchmark
// "RealReader" (the library's own factory) measures the whole road, and until then it is skipped.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "ConvertJob.h"
#include "JobFactory.h"
#include "document/DXFConv.h"
#include "document/DXFConvModule.h"
#include "dxf/CADtoDXF.h"
#include "picture/CADImage.h"
#include "text/DXFConvText.h"

namespace {

class TBenchJobPicture : public TkvVectorImage {
public:
  KV_DECLARE_CLASS()
  TBenchJobPicture() = default;
};
KV_IMPLEMENT_CLASS(TBenchJobPicture, TkvVectorImage)

class TBenchDrawing : public TJobDrawing {
public:
  TObjectPtr<TBenchJobPicture> Picture;
};

// The stand-in reader and the library's DXF writer.
class TBenchFactory : public TJobFactory {
public:
  std::string MissingWriter(TJobDirection) const override { return {}; }
  std::unique_ptr<TJobDrawing> Load(const std::filesystem::path& AFile, TJobDirection) override
  {
    std::ifstream in(AFile, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto drawing = std::make_unique<TBenchDrawing>();
    drawing->Picture.reset(new TBenchJobPicture());
    TkvDXFConverter* doc = drawing->Picture->GetConverter();
    TkvDXFGroup* model = doc->GetSection(csEntities);
    const double shift = static_cast<double>(bytes.size() % 97);
    for (int i = 0; i < 2000; ++i) {
      TkvDXFEntity* layer = doc->LayerByName(u"Layer " + IntToStr(i % 10));
      const double x = (i % 50) * 1.25 + shift, y = (i / 50) * 2.5;
      TkvDXFEntity* e = nullptr;
      if (i % 3 == 0) {
        auto* line = new TkvDXFLine();
        line->SetPoint(TFPoint{x, y, 0});
        line->SetPoint1(TFPoint{x + 1.1, y + 0.7, 0});
        e = line;
      } else if (i % 3 == 1) {
        auto* circle = new TkvDXFCircle();
        circle->SetPoint(TFPoint{x, y, 0});
        circle->SetRadius(0.4);
        e = circle;
      } else {
        auto* text = new TkvDXFText();
        text->SetPoint(TFPoint{x, y, 0});
        text->SetHeight(0.2);
        text->SetText(u"T" + IntToStr(i));
        e = text;
      }
      e->SetLayer(layer);
      model->AddEntity(e);
      doc->Loads(e);
    }
    drawing->Picture->GetExtents();
    return drawing;
  }
  std::vector<std::string> Write(TJobDrawing& ADrawing, const std::filesystem::path& ATarget, TJobDirection,
                                 TkvDWGVersion AVersion) override
  {
    TkvCADtoDXF writer(static_cast<TBenchDrawing&>(ADrawing).Picture.get());
    writer.SetVersion(AVersion);
    writer.SaveToFile(ATarget);
    return {};
  }
};

class TNullSink : public TJobSink {
public:
  void UpdateStatus(int, TJobRowStatus) override {}
  void RowWarned(int, const std::vector<std::string>&) override {}
  void RowFailed(int, const std::string&) override { ++Failed; }
  void ShowFinished(const TJobSummary&) override {}
  void JobEnded() override {}
  int Failed = 0;
};

constexpr int kFiles = 48;

// Removes the benchmark's folder when the program ends.
struct TRemovedAtExit {
  std::filesystem::path Path;
  ~TRemovedAtExit()
  {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
};

// A folder of kFiles copies of a sample DWG (made once), and an output folder beside it.
const std::filesystem::path& Folder()
{
  static TRemovedAtExit removed;
  static const std::filesystem::path folder = [] {
    const std::filesystem::path f =
        std::filesystem::temp_directory_path() / ("quorvex-bench-job-" + std::to_string(::getpid()));
    std::filesystem::create_directories(f / "in");
    std::filesystem::create_directories(f / "out");
    const std::filesystem::path sample = std::filesystem::path(QUORVEX_SAMPLES_DIR) / "dwg-dxf" / "sample_2000.dwg";
    for (int i = 0; i < kFiles; ++i) {
      const auto target = f / "in" / ("drawing " + std::to_string(i) + ".dwg");
      if (std::filesystem::exists(sample))
        std::filesystem::copy_file(sample, target, std::filesystem::copy_options::overwrite_existing);
      else
        std::ofstream(target, std::ios::binary) << std::string(22000, 'x');
    }
    removed.Path = f;
    return f;
  }();
  return folder;
}

std::vector<TJobRow> Rows()
{
  std::vector<TJobRow> rows;
  for (const auto& entry : std::filesystem::directory_iterator(Folder() / "in"))
    rows.push_back({entry.path().filename().string(), entry.path()});
  return rows;
}

void RunJobs(benchmark::State& AState, TJobFactory& AFactory)
{
  const std::vector<TJobRow> rows = Rows();
  int failed = 0;
  for (auto _ : AState) {
    TNullSink sink;
    TThreadTaf job(rows, {acR2000, false, Folder() / "out"}, AFactory, sink, [] { return TJobTime{2024, 3, 5, 9, 7, 12}; });
    job.Start();
    job.Join();
    failed += sink.Failed;
  }
  AState.SetItemsProcessed(AState.iterations() * static_cast<int64_t>(rows.size()));
  AState.counters["failed_rows"] = failed;
}

void BM_FolderJob_StandInReader(benchmark::State& AState)
{
  InitializeLibrary();
  TBenchFactory factory;
  RunJobs(AState, factory);
}
BENCHMARK(BM_FolderJob_StandInReader)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderJob_RealReader(benchmark::State& AState)
{
  InitializeLibrary();
  if (!FindCADFileClass(u".dwg")) {
    AState.SkipWithError("no DWG reader in this build");
    return;
  }
  TLibraryJobFactory factory;
  RunJobs(AState, factory);
}
BENCHMARK(BM_FolderJob_RealReader)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
