// Helpers shared by every test executable: where the sample drawings are, where pictures for people go, and a
// temporary folder that cleans up after itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace qtest {

// The folder of real drawings (QUORVEX_SAMPLES_DIR in the environment, else ../shared/samples beside the project), or
// an empty path when it is not there.
std::filesystem::path SamplesDir();

// The folder of the authoring program's round-trip drawing (QUORVEX_ROUNDTRIP_DIR in the environment, else
// ../shared/authoring-roundtrip beside the project), or an empty path when it is not there.
std::filesystem::path RoundTripDir();

// True when QUORVEX_REQUIRE_SAMPLES=1 (CI sets it): a missing samples folder, sample file or tool is then a failure,
// not a skip (QV_SKIP_UNLESS).
bool SamplesRequired();

// Whether a command is found on the PATH.
bool HasCommand(const std::string& AName);

// For a test that goes on without a tool and checks less: true when AReady; otherwise false after a failure when
// samples and tools are required, else after a note on standard output of what was left out.
bool PrerequisiteOrNote(bool AReady, const std::string& AWhat);

// build/test/artifacts (created on first use): PNG, SVG and converted files for a person to look at.
std::filesystem::path ArtifactsDir();

// Every file below `dir` whose extension matches `ext` (lower-case, with the dot), sorted. Of two folders of the
// samples, each the drawings of one writer that hold the same kinds again and again, a fixed share is taken: of the
// files of that extension of the folder, sorted, those at the places 0, N, 2N ...:
//   outside/cad-program-library (159 parts of a CAD program's library): a half (N = 2); QUORVEX_CORPUS_LIBRARY=all
//     takes the whole library;
//   outside/cad-program-2 (130 drawings of a second CAD program): a third (N = 3); QUORVEX_CORPUS_CAD_PROGRAM_2=all
//     takes them all.
// Every corpus test takes the same share (tests/tools/dxf_damage.py takes it too), so that CI stays within its time;
// the variables run the whole folders on request.
std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& dir, const std::string& ext);

// Whether a sample file is one of the files the fixed shares above leave out.
bool LeftOutOfCorpusShare(const std::filesystem::path& file);

// The whole file, or throws std::runtime_error.
std::string ReadFileBytes(const std::filesystem::path& file);

// The bytes of a text.
inline std::vector<uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Runs AWork in a child process and answers the text it answered ("exception: WHAT" when it raised). With
// AAsNobody and this process root, the child first becomes the user and group 65534, so that file permissions bind
// it as they bind any user. The child ends without running exit handlers. What the child changes of its process
// (limits, signals, user) stays with it.
std::string RunInChild(const std::function<std::string()>& AWork, bool AAsNobody = false);

// The processors a corpus test may use for its worker processes (its affinity, as `taskset` sets it), at most 4: the
// machine is shared.
unsigned CorpusWorkers();

// Runs AJob(i) for every i in [0, ACount) on AWorkers threads, each taking the next i as it is free.
void ParallelFor(size_t ACount, unsigned AWorkers, const std::function<void(size_t)>& AJob);

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::string& name) const { return FPath / name; }

private:
  std::filesystem::path FPath;
};

}  // namespace qtest

// Skips the test when `ready` is false, saying what is missing (`what`: a tool and its package, a sample file); fails
// it instead when samples and tools are required (QUORVEX_REQUIRE_SAMPLES=1), so that a clean machine without the
// prerequisite cannot pass by skipping. Every test that needs a tool, a sample or a locale starts with it.
#define QV_SKIP_UNLESS(ready, what)                                                              \
  if (!(ready)) {                                                                                \
    if (::qtest::SamplesRequired()) FAIL() << "required but missing: " << (what);                \
    GTEST_SKIP() << "missing: " << (what);                                                       \
  }

// Binds `var` to the samples folder, or skips the test (fails it when samples are required).
#define QV_SAMPLES_DIR_OR_SKIP(var)                                                              \
  const std::filesystem::path var = ::qtest::SamplesDir();                                       \
  QV_SKIP_UNLESS(!var.empty(), "the sample drawings beside the project (../shared/samples)")

// Binds `var` to the folder of the round-trip drawing, or skips the test (fails it when samples are required).
#define QV_ROUNDTRIP_DIR_OR_SKIP(var)                                                            \
  const std::filesystem::path var = ::qtest::RoundTripDir();                                     \
  QV_SKIP_UNLESS(!var.empty(), "the authoring program's round-trip drawing (../shared/authoring-roundtrip)")
