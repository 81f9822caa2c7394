// Whole conversions by the test converter (tests/tools/qvconvert), each in a process of its own as a user runs one:
// start-up, load, write and exit, with the wall time and the peak memory (the child's maximum resident set, from
// wait4) of every case. The cases: an empty DXF (to DWG and to DXF), the three largest R2000-R2013 DWG files of the
// samples to DXF, the largest sample DXF to DWG, generated R2000 drawings of 1e5 entities (1e6 with --large), a
// third each LINE, 5-point LWPOLYLINE and TEXT, DXF -> DWG and DWG -> DXF, and generated drawings of long texts to
// DXF and to DWG: one TEXT of 1,000,000 characters and one MTEXT of 1,100,000 without a reference width (each a
// single line far longer than high, its glyphs far below a pixel in the DWG file's preview), and one MTEXT of 32,767;
// with --large also one LWPOLYLINE of 1e6 and one of 3e6 vertices, to DWG and to DXF.
//
//   bench_convert [--before CONVERTER] [--after CONVERTER] [--reps N] [--large] [--only TEXT] [--keep DIR]
//
// --after defaults to the qvconvert of this build tree; --before names a second converter (a build of an earlier
// commit), measured in the same run: the runs of the two alternate, so that a change of the machine's load falls on
// both. Each figure is the median of runs: 4N for the empty drawing and the samples (their tenths of a second are at
// the mercy of the machine's load), N for the generated drawings (N = 5 by default; at most 3 for the 1e6 cases); the
// table gives the ratio after / before. The generated drawings are written once (the DWG by the "after" converter)
// into a temporary folder, removed at the end unless --keep names a folder to use. QUORVEX_SAMPLES_DIR in the
// environment names another samples folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TRun {
  double Seconds = 0;
  double PeakKiB = 0;
  int Status = -1;
};

// Runs AArgs[0] with the arguments, its output thrown away; the wall time from spawn to exit and the child's peak.
TRun RunProcess(const std::vector<std::string>& AArgs)
{
  std::vector<char*> argv;
  for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  TRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakKiB = static_cast<double>(usage.ru_maxrss);  // kilobytes on Linux
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

double Median(std::vector<double> AValues)
{
  if (AValues.empty()) return 0;
  std::sort(AValues.begin(), AValues.end());
  const size_t n = AValues.size();
  return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

// An R2000 DXF of ACount entities: LINE, 5-point LWPOLYLINE and TEXT in turn on a grid, on layer 0.
bool WriteGeneratedDXF(const fs::path& AFile, long ACount)
{
  std::FILE* f = std::fopen(AFile.c_str(), "wb");
  if (!f) return false;
  std::fputs("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\nFFFFFFF\n0\nENDSEC\n", f);
  std::fputs("0\nSECTION\n2\nENTITIES\n", f);
  for (long i = 0; i < ACount; ++i) {
    const double x = static_cast<double>(i % 1000) * 10.0, y = static_cast<double>(i / 1000) * 10.0;
    const unsigned long handle = 0x100 + static_cast<unsigned long>(i);
    switch (i % 3) {
      case 0:
        std::fprintf(f, "0\nLINE\n5\n%lX\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n10\n%.3f\n20\n%.3f\n30\n0.0\n11\n%.3f\n"
                        "21\n%.3f\n31\n0.0\n",
                     handle, x, y, x + 7.5, y + 4.25);
        break;
      case 1:
        std::fprintf(f, "0\nLWPOLYLINE\n5\n%lX\n100\nAcDbEntity\n8\n0\n100\nAcDbPolyline\n90\n5\n70\n0\n", handle);
        for (int v = 0; v < 5; ++v)
          std::fprintf(f, "10\n%.3f\n20\n%.3f\n", x + v * 2.0, y + (v % 2) * 3.0);
        break;
      default:
        std::fprintf(f, "0\nTEXT\n5\n%lX\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n%.3f\n20\n%.3f\n30\n0.0\n40\n2.5\n"
                        "1\nT%ld\n100\nAcDbText\n",
                     handle, x, y, i);
        break;
    }
  }
  std::fputs("0\nENDSEC\n0\nEOF\n", f);
  return std::fclose(f) == 0;
}

// An R2000 DXF of long texts on layer 0: a TEXT of ATextLength characters and below it an MTEXT of AMTextLength
// without a reference width (either left out when its length is 0), both of words of English.
bool WriteLongTextDXF(const fs::path& AFile, size_t ATextLength, size_t AMTextLength)
{
  const auto words = [](size_t ALength) {
    static const std::string sentence = "The quick brown fox jumps over the lazy dog. ";
    std::string text;
    text.reserve(ALength + sentence.size());
    while (text.size() < ALength) text += sentence;
    text.resize(ALength);
    return text;
  };
  std::FILE* f = std::fopen(AFile.c_str(), "wb");
  if (!f) return false;
  std::fputs("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n200\n0\nENDSEC\n", f);
  std::fputs("0\nSECTION\n2\nENTITIES\n", f);
  if (ATextLength > 0)
    std::fprintf(f, "0\nTEXT\n5\n100\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n0.0\n20\n0.0\n30\n0.0\n40\n2.5\n1\n%s\n"
                    "100\nAcDbText\n",
                 words(ATextLength).c_str());
  if (AMTextLength > 0) {
    // The text in pieces of 250 characters: all but the last under group 3, the last under group 1.
    const std::string text = words(AMTextLength);
    std::fputs("0\nMTEXT\n5\n101\n100\nAcDbEntity\n8\n0\n100\nAcDbMText\n10\n0.0\n20\n-10.0\n30\n0.0\n40\n2.5\n"
               "41\n0.0\n71\n1\n",
               f);
    size_t at = 0;
    for (; text.size() - at > 250; at += 250) std::fprintf(f, "3\n%s\n", text.substr(at, 250).c_str());
    std::fprintf(f, "1\n%s\n", text.substr(at).c_str());
  }
  std::fputs("0\nENDSEC\n0\nEOF\n", f);
  return std::fclose(f) == 0;
}

// An R2000 DXF of one LWPOLYLINE of AVertices vertices on a zigzag.
bool WriteLongPolylineDXF(const fs::path& AFile, long AVertices)
{
  std::FILE* f = std::fopen(AFile.c_str(), "wb");
  if (!f) return false;
  std::fputs("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$HANDSEED\n5\n200\n0\nENDSEC\n", f);
  std::fprintf(f, "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n5\n100\n100\nAcDbEntity\n8\n0\n100\nAcDbPolyline\n90\n%ld\n70\n0\n",
               AVertices);
  for (long v = 0; v < AVertices; ++v)
    std::fprintf(f, "10\n%.3f\n20\n%.3f\n", static_cast<double>(v) * 0.5, static_cast<double>(v % 7) * 1.25);
  std::fputs("0\nENDSEC\n0\nEOF\n", f);
  return std::fclose(f) == 0;
}

bool WriteEmptyDXF(const fs::path& AFile)
{
  std::ofstream out(AFile, std::ios::binary);
  out << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
  return static_cast<bool>(out.flush());
}

std::string Version(const fs::path& AFile)
{
  char id[7] = {};
  std::ifstream in(AFile, std::ios::binary);
  in.read(id, 6);
  return id;
}

// The three largest DWG files of releases R2000 to R2013 and the largest DXF file under ARoot.
std::vector<fs::path> SampleInputs(const fs::path& ARoot)
{
  std::vector<std::pair<uintmax_t, fs::path>> dwg, dxf;
  std::error_code ec;
  if (!fs::is_directory(ARoot, ec)) return {};
  for (const auto& entry : fs::recursive_directory_iterator(ARoot, ec)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".dwg") {
      const std::string v = Version(entry.path());
      if (v == "AC1015" || v == "AC1018" || v == "AC1021" || v == "AC1024" || v == "AC1027")
        dwg.emplace_back(entry.file_size(), entry.path());
    } else if (ext == ".dxf") {
      dxf.emplace_back(entry.file_size(), entry.path());
    }
  }
  std::sort(dwg.rbegin(), dwg.rend());
  std::sort(dxf.rbegin(), dxf.rend());
  std::vector<fs::path> inputs;
  for (size_t i = 0; i < dwg.size() && i < 3; ++i) inputs.push_back(dwg[i].second);
  if (!dxf.empty()) inputs.push_back(dxf.front().second);
  return inputs;
}

struct TCase {
  std::string Name;
  fs::path In;
  std::string OutExt;  // ".dxf" or ".dwg"
  long Entities = 0;   // for the memory per entity; 0 when not known
  int Reps = 0;
};

struct TFigures {
  double Seconds = 0, PeakKiB = 0;
  bool Failed = false;
};

// One run of ACase by AConverter; false when the conversion failed. A conversion written with warnings (status 4:
// the long texts are cut to what the target holds) counts.
bool Measure(const fs::path& AConverter, const TCase& ACase, const fs::path& AWork, int ARun,
             std::vector<double>& ASeconds, std::vector<double>& APeaks)
{
  const fs::path out = AWork / ("out" + std::to_string(ARun) + ACase.OutExt);
  const TRun run = RunProcess({AConverter.string(), ACase.In.string(), out.string()});
  std::error_code ec;
  fs::remove(out, ec);
  if (run.Status != 0 && run.Status != 4) return false;
  ASeconds.push_back(run.Seconds);
  APeaks.push_back(run.PeakKiB);
  return true;
}

void PrintRow(const TCase& ACase, const std::optional<TFigures>& ABefore, const TFigures& AAfter)
{
  const auto cell = [](const TFigures& f, bool seconds) {
    char text[32];
    if (f.Failed) return std::string("failed");
    if (seconds)
      std::snprintf(text, sizeof text, "%.3f", f.Seconds);
    else
      std::snprintf(text, sizeof text, "%.1f", f.PeakKiB / 1024.0);
    return std::string(text);
  };
  const auto ratio = [](double a, double b) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", b > 0 ? a / b : 0.0);
    return std::string(text);
  };
  const auto perEntity = [&](const TFigures& f) {
    char text[32];
    if (ACase.Entities <= 0 || f.Failed) return std::string("-");
    std::snprintf(text, sizeof text, "%.2f", f.PeakKiB / static_cast<double>(ACase.Entities));
    return std::string(text);
  };
  if (ABefore) {
    const bool both = !ABefore->Failed && !AAfter.Failed;
    std::printf("%-34s %9s %9s %6s | %9s %9s %6s | %7s %7s\n", ACase.Name.c_str(), cell(*ABefore, true).c_str(),
                cell(AAfter, true).c_str(), both ? ratio(AAfter.Seconds, ABefore->Seconds).c_str() : "-",
                cell(*ABefore, false).c_str(), cell(AAfter, false).c_str(),
                both ? ratio(AAfter.PeakKiB, ABefore->PeakKiB).c_str() : "-", perEntity(*ABefore).c_str(),
                perEntity(AAfter).c_str());
  } else {
    std::printf("%-34s %9s | %9s | %7s\n", ACase.Name.c_str(), cell(AAfter, true).c_str(),
                cell(AAfter, false).c_str(), perEntity(AAfter).c_str());
  }
  std::fflush(stdout);
}

int Usage()
{
  std::fprintf(stderr,
               "usage: bench_convert [--before CONVERTER] [--after CONVERTER] [--reps N] [--large] [--only TEXT] "
               "[--keep DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv)
{
  fs::path after = QUORVEX_QVCONVERT, before, keep;
  int reps = 5;
  bool large = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--before" && hasValue)
      before = argv[++i];
    else if (arg == "--after" && hasValue)
      after = argv[++i];
    else if (arg == "--reps" && hasValue)
      reps = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--large")
      large = true;
    else if (arg == "--only" && hasValue)
      only = argv[++i];
    else if (arg == "--keep" && hasValue)
      keep = argv[++i];
    else
      return Usage();
  }
  for (const fs::path& c : {after, before})
    if (!c.empty() && access(c.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "%s: not an executable converter\n", c.c_str());
      return 2;
    }

  std::error_code ec;
  fs::path work = keep;
  if (work.empty()) {
    std::string pattern = (fs::temp_directory_path() / "qv-bench-convert-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    work = pattern;
  } else {
    fs::create_directories(work, ec);
  }

  std::vector<TCase> cases;
  const fs::path empty = work / "empty.dxf";
  if (!WriteEmptyDXF(empty)) return 1;
  cases.push_back({"empty DXF -> DWG", empty, ".dwg", 0, reps * 4});
  cases.push_back({"empty DXF -> DXF", empty, ".dxf", 0, reps * 4});
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  const fs::path samples = fs::path(env && *env ? env : QUORVEX_SAMPLES_DIR);
  for (const fs::path& in : SampleInputs(samples)) {
    const bool dwg = in.extension() == ".dwg" || in.extension() == ".DWG";
    cases.push_back({in.filename().string() + (dwg ? " -> DXF" : " -> DWG"), in, dwg ? ".dxf" : ".dwg", 0, reps * 4});
  }
  std::vector<long> counts{100000};
  if (large) counts.push_back(1000000);
  for (const long n : counts) {
    const std::string tag = n >= 1000000 ? "1e6" : "1e5";
    const fs::path dxf = work / ("generated_" + tag + ".dxf"), dwg = work / ("generated_" + tag + ".dwg");
    if (!fs::exists(dxf) && !WriteGeneratedDXF(dxf, n)) return 1;
    if (!fs::exists(dwg) && RunProcess({after.string(), dxf.string(), dwg.string()}).Status != 0) {
      std::fprintf(stderr, "%s: the converter could not write the generated DWG\n", dwg.c_str());
      return 1;
    }
    const int r = n >= 1000000 ? std::max(1, std::min(reps, 3)) : reps;
    cases.push_back({"generated " + tag + " DWG -> DXF", dwg, ".dxf", n, r});
    cases.push_back({"generated " + tag + " DXF -> DWG", dxf, ".dwg", n, r});
  }

  // One LWPOLYLINE of 1e6 and 3e6 vertices (--large), to DWG and to DXF: the cost of one huge object.
  if (large)
    for (const long n : {1000000L, 3000000L}) {
      const std::string tag = n >= 3000000 ? "3e6" : "1e6";
      const fs::path dxf = work / ("lwpolyline_" + tag + ".dxf");
      if (!fs::exists(dxf) && !WriteLongPolylineDXF(dxf, n)) return 1;
      const int r = std::max(1, std::min(reps, 3));
      cases.push_back({"LWPOLYLINE " + tag + " v DXF -> DWG", dxf, ".dwg", 0, r});
      cases.push_back({"LWPOLYLINE " + tag + " v DXF -> DXF", dxf, ".dxf", 0, r});
    }

  // Long texts, to DXF and to DWG: the DWG writer draws the preview of the drawing, the DXF writer does not.
  const struct {
    const char* Name;
    size_t Text, MText;
  } longTexts[] = {{"long texts", 1000000, 1100000}, {"MTEXT of 32,767", 0, 32767}};
  for (const auto& l : longTexts) {
    const fs::path dxf = work / (std::string("long_text_") + std::to_string(l.Text + l.MText) + ".dxf");
    if (!fs::exists(dxf) && !WriteLongTextDXF(dxf, l.Text, l.MText)) return 1;
    cases.push_back({std::string(l.Name) + " DXF -> DXF", dxf, ".dxf", 0, reps});
    cases.push_back({std::string(l.Name) + " DXF -> DWG", dxf, ".dwg", 0, reps});
  }

  std::printf("whole-process conversions; median of the runs; peak = the child's maximum resident set\n");
  std::printf("after:  %s\n", after.c_str());
  if (!before.empty()) {
    std::printf("before: %s\n\n", before.c_str());
    std::printf("%-34s %9s %9s %6s | %9s %9s %6s | %7s %7s\n", "case", "before s", "after s", "ratio", "before MB",
                "after MB", "ratio", "KiB/e b", "KiB/e a");
  } else {
    std::printf("\n%-34s %9s | %9s | %7s\n", "case", "seconds", "peak MB", "KiB/ent");
  }
  int failures = 0;
  for (const TCase& c : cases) {
    if (!only.empty() && c.Name.find(only) == std::string::npos) continue;
    std::vector<double> bs, bp, as, ap;
    bool beforeFailed = false, afterFailed = false;
    for (int r = 0; r < c.Reps; ++r) {
      if (!before.empty() && !beforeFailed) beforeFailed = !Measure(before, c, work, r, bs, bp);
      if (!afterFailed) afterFailed = !Measure(after, c, work, r, as, ap);
    }
    const TFigures a{Median(as), Median(ap), afterFailed};
    std::optional<TFigures> b;
    if (!before.empty()) b = TFigures{Median(bs), Median(bp), beforeFailed};
    PrintRow(c, b, a);
    failures += afterFailed;
  }
  if (keep.empty()) fs::remove_all(work, ec);
  return failures ? 1 : 0;
}
