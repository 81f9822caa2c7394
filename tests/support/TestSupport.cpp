/*
 * Connects the tests to their surroundings: it finds sample folders and tools, picks corpus files,
 * and runs work on threads or in a forked child. The folder lookups answer an empty path instead
 * of throwing, which the skip macros turn into a skip or, under SamplesRequired, a failure.
 * FilesWithExtension asks LeftOutOfCorpusShare about each matching file, and that keeps sorted
 * listings in a cache behind a mutex. The listings last as long as the process, so files added to
 * a share folder after its first scan are not counted.
 */
#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace qtest {

namespace fs = std::filesystem;

fs::path SamplesDir()
{
  // The environment may name the folder (a worktree that does not sit beside it).
  const char* env = std::getenv("QUORVEX_SAMPLES_DIR");
  // A variable that is set but empty counts as unset.
  fs::path dir(env && *env ? env : QUORVEX_SAMPLES_DIR);
  std::error_code ec;
  return fs::is_directory(dir, ec) ? dir : fs::path();
}

fs::path RoundTripDir()
{
  const char* env = std::getenv("QUORVEX_ROUNDTRIP_DIR");
  fs::path dir(env && *env ? env : QUORVEX_ROUNDTRIP_DIR);
  std::error_code ec;
  return fs::is_directory(dir, ec) ? dir : fs::path();
}

bool SamplesRequired()
{
  const char* v = std::getenv("QUORVEX_REQUIRE_SAMPLES");
  return v && std::string(v) == "1";
}

bool HasCommand(const std::string& AName)
{
  // Only names of tools: no characters the shell would read.
  for (const char c : AName)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  // The shell resolves the name and its exit status carries the answer; the redirection keeps the
  // found path out of the test output.
  return std::system(("command -v " + AName + " > /dev/null 2>&1").c_str()) == 0;
}

bool PrerequisiteOrNote(bool AReady, const std::string& AWhat)
{
  if (AReady) return true;
  // ADD_FAILURE does not end the test, so the caller must still act on the false answer.
  if (SamplesRequired())
    ADD_FAILURE() << "required but missing: " << AWhat;
  else
    std::printf("  left out, missing: %s\n", AWhat.c_str());
  return false;
}

fs::path ArtifactsDir()
{
  fs::path dir(QUORVEX_ARTIFACTS_DIR);
  fs::create_directories(dir);
  return dir;
}

namespace {

std::string LowerExtension(const fs::path& APath)
{
  std::string e = APath.extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

// A folder of the samples of which the corpus tests take a fixed share: every Nth file of each extension, unless the
// variable says "all".
struct TCorpusShare {
  const char* Folder;  // below the samples folder
  int Every;
  const char* Variable;
};

constexpr TCorpusShare kCorpusShares[] = {
    {"outside/cad-program-library", 2, "QUORVEX_CORPUS_LIBRARY"},
    {"outside/cad-program-2", 3, "QUORVEX_CORPUS_CAD_PROGRAM_2"},
};

}  // namespace

bool LeftOutOfCorpusShare(const fs::path& file)
{
  const fs::path samples = SamplesDir();
  if (samples.empty()) return false;
  const std::string name = file.lexically_normal().string();
  for (const TCorpusShare& share : kCorpusShares) {
    const char* all = std::getenv(share.Variable);
    if (all && std::string(all) == "all") continue;
    const fs::path folder = samples / share.Folder;
    // The closing slash keeps a sibling folder whose name merely begins the same way from
    // matching. The comparison is textual, so a path spelled differently from SamplesDir() is
    // never left out.
    const std::string prefix = folder.lexically_normal().string() + "/";
    if (!name.starts_with(prefix)) continue;
    // The folder's files of each extension, sorted, once per process.
    static std::map<std::string, std::vector<std::string>> byFolderAndExtension;
    static std::mutex guard;
    // Held until the return, because the lookup below still reads the shared map.
    const std::lock_guard<std::mutex> lock(guard);
    const std::string extension = LowerExtension(file);
    const std::string key = prefix + extension;
    if (!byFolderAndExtension.contains(key)) {
      std::vector<std::string>& files = byFolderAndExtension[key];
      std::error_code ec;
      if (fs::is_directory(folder, ec))
        for (const auto& entry : fs::recursive_directory_iterator(folder))
          if (entry.is_regular_file() && LowerExtension(entry.path()) == extension)
            files.push_back(entry.path().lexically_normal().string());
      std::sort(files.begin(), files.end());
    }
    const std::vector<std::string>& files = byFolderAndExtension[key];
    const auto at = std::lower_bound(files.begin(), files.end(), name);
    // Positions count over the whole share folder, not the folder being listed, so a file's fate
    // is the same from any starting point. With Every = 3, positions 0, 3 and 6 stay, while 4 % 3
    // = 1 is left out. A file absent from the listing stays.
    return at != files.end() && *at == name && (at - files.begin()) % share.Every != 0;
  }
  return false;
}

std::vector<fs::path> FilesWithExtension(const fs::path& dir, const std::string& ext)
{
  std::vector<fs::path> result;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    if (LowerExtension(entry.path()) == ext && !LeftOutOfCorpusShare(entry.path())) result.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes runs repeatable.
  std::sort(result.begin(), result.end());
  return result;
}

std::string ReadFileBytes(const fs::path& file)
{
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

unsigned CorpusWorkers()
{
  cpu_set_t set;
  CPU_ZERO(&set);
  // If the affinity cannot be read, one worker is used; 16 allowed processors give 4.
  const int count = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
  return static_cast<unsigned>(std::clamp(count, 1, 4));
}

void ParallelFor(size_t ACount, unsigned AWorkers, const std::function<void(size_t)>& AJob)
{
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < AWorkers; ++w)
    threads.emplace_back([&] {
      // The atomic increment hands each index to exactly one thread. An exception escaping AJob
      // would terminate the process, so jobs must catch their own.
      for (size_t i = next++; i < ACount; i = next++) AJob(i);
    });
  for (auto& t : threads) t.join();
}

// The text comes back through a pipe. The parent closes its write end first, or its reads would
// never meet end of file, and drains the pipe before waiting, or a child with a long answer could
// block in write forever.
std::string RunInChild(const std::function<std::string()>& AWork, bool AAsNobody)
{
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "no child";
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::string out;
    try {
      // The group changes first, since after setuid the process lacks the right to change it.
      // Without root, AAsNobody has no effect.
      if (AAsNobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        out = "the child stayed root";
      else
        out = AWork();
    } catch (const std::exception& e) {
      out = std::string("exception: ") + e.what();
    } catch (...) {
      out = "exception";
    }
    // A write may take only part of the data, so it resumes from what was done.
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Text received before a crash is dropped in favour of this message.
  if (!WIFEXITED(status)) return "the child ended by a signal";
  return result;
}

TempDir::TempDir()
{
  static std::atomic<unsigned> counter{0};
  fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate = base / ("quorvex-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // False means the name already exists, perhaps left by an earlier process with the same id, so
    // the next number is tried; other errors throw.
    if (fs::create_directory(candidate)) {
      FPath = candidate;
      break;
    }
  }
}

TempDir::~TempDir()
{
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(FPath, ec);
}

}  // namespace qtest
