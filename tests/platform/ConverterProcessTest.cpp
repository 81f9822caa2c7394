// The test converter as a process: inputs that are no regular files are refused at once, and a converter stopped by a
// signal while it writes leaves no temporary file beside its target.
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/TestSupport.h"

#if defined(QUORVEX_QVCONVERT)

extern char** environ;

namespace converter_process_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// qvconvert IN OUT started with its standard error in AErrors.
pid_t StartConverter(const fs::path& AIn, const fs::path& AOut, const fs::path& AErrors)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, AErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string tool = QUORVEX_QVCONVERT, in = AIn.string(), out = AOut.string();
  char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()),
                  nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The wait status of APid, which is killed when it has not ended within ABound (ATimedOut then).
int WaitBounded(pid_t APid, std::chrono::seconds ABound, bool& ATimedOut)
{
  ATimedOut = false;
  const auto deadline = Clock::now() + ABound;
  int status = 0;
  for (;;) {
    const pid_t r = ::waitpid(APid, &status, WNOHANG);
    if (r == APid) return status;
    if (r < 0) return -1;
    if (Clock::now() > deadline) {
      ATimedOut = true;
      ::kill(APid, SIGKILL);
      ::waitpid(APid, &status, 0);
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The temporary files beside ATarget (".NAME.XXXXXX.tmp").
std::vector<fs::path> TempFilesOf(const fs::path& ATarget)
{
  std::vector<fs::path> found;
  const std::string prefix = "." + ATarget.filename().string() + ".";
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(ATarget.parent_path(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".tmp") found.push_back(entry.path());
  }
  return found;
}

TEST(ConverterProcess, AnInputThatIsNoRegularFileIsRefusedAtOnce)
{
  qtest::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.dxf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.dwg").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.dxf");
  fs::create_symlink("/dev/zero", dir / "zero.dwg");
  for (const char* name : {"pipe.dxf", "pipe.dwg", "zero.dxf", "zero.dwg"}) {
    SCOPED_TRACE(name);
    const fs::path in = dir / name;
    const fs::path out = dir / (std::string(name) + (in.extension() == ".dxf" ? ".dwg" : ".dxf"));
    const pid_t pid = StartConverter(in, out, dir / "errors.txt");
    ASSERT_GT(pid, 0);
    bool timedOut = false;
    // Far more than a refusal takes: a converter still running then waits on its input.
    const int status = WaitBounded(pid, std::chrono::seconds(60), timedOut);
    EXPECT_FALSE(timedOut) << "the converter waited on its input";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_EQ(qtest::ReadFileBytes(dir / "errors.txt"),
              in.string() + ": Cannot open file \"" + in.string() + "\". It is not a regular file\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

// A drawing whose writing takes long enough to be caught in the middle: many lines.
void WriteLargeDrawing(const fs::path& AFile, int ALines)
{
  std::ofstream out(AFile);
  out << "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < ALines; ++i)
    out << "0\nLINE\n8\n0\n10\n" << i << "\n20\n0\n30\n0\n11\n" << i << "\n21\n1\n31\n0\n";
  out << "0\nENDSEC\n0\nEOF\n";
}

TEST(ConverterProcess, AConverterStoppedWhileWritingLeavesNoTemporaryFile)
{
  qtest::TempDir dir;
  const fs::path in = dir / "large.dxf";
  WriteLargeDrawing(in, 60000);
  const struct {
    int Signal;
    const char* Target;
  } cases[] = {{SIGTERM, "large.dwg"}, {SIGINT, "out.dxf"}};
  for (const auto& [signal, targetName] : cases) {
    SCOPED_TRACE(std::string(strsignal(signal)) + " " + targetName);
    const fs::path out = dir / targetName;
    const pid_t pid = StartConverter(in, out, dir / "errors.txt");
    ASSERT_GT(pid, 0);
    // Polled until the temporary file is there (the load comes first), within a bound far above a whole run.
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    bool seen = false;
    int status = 0;
    bool ended = false;
    while (Clock::now() < deadline) {
      if (!TempFilesOf(out).empty()) {
        seen = true;
        break;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ended) {
      ::kill(pid, seen ? signal : SIGKILL);
      bool timedOut = false;
      status = WaitBounded(pid, std::chrono::seconds(60), timedOut);
      EXPECT_FALSE(timedOut);
    }
    ASSERT_TRUE(seen) << "no temporary file appeared beside " << out << (ended ? " before the converter ended" : "");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_TRUE(TempFilesOf(out).empty());
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace converter_process_test

#endif
