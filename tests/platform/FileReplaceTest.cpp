// Writing a file in place of a target: a failure names the target (never the temporary file) with the system's
// reason; a replaced file keeps its permissions; symbolic links are written through; a group commit that fails late
// puts back what it had replaced.
#include "platform/FileReplace.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSupport.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path& AFile, const std::string& AText)
{
  std::ofstream(AFile, std::ios::binary) << AText;
}

// Writes ABytes in place of ATarget; "" when that worked, else the message.
std::string ReplaceFailure(const fs::path& ATarget, const std::string& ABytes = "new bytes")
{
  try {
    TFileReplacement file(ATarget);
    file.Stream().WriteBuffer(ABytes.data(), static_cast<int64_t>(ABytes.size()));
    file.Commit();
    return "";
  } catch (const EStreamError& e) {
    return e.what();
  }
}

std::vector<std::string> Names(const fs::path& AFolder)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(AFolder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const fs::path& AFile)
{
  struct stat st {};
  return ::stat(AFile.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string Cannot(const fs::path& ATarget, const std::string& AReason)
{
  return "Cannot create file \"" + ATarget.string() + "\". " + AReason;
}

}  // namespace

// Each bad target is tried by a process that is not root (file permissions do not bind root).
TEST(FileReplace, AFailureNamesTheTargetAndSaysWhy)
{
  qtest::TempDir dir;
  const fs::path d = dir.Path();
  fs::permissions(d, fs::perms(0755));
  WriteText(d / "file", "x");
  fs::create_directory(d / "folder.dxf");
  fs::create_directory(d / "locked");
  fs::permissions(d / "locked", fs::perms(0555));
  WriteText(d / "readonly.dxf", "old");
  fs::permissions(d / "readonly.dxf", fs::perms(0444));
  fs::create_symlink("/dev/full", d / "full.dxf");
  fs::create_symlink("loop.dxf", d / "loop.dxf");
  fs::create_directory(d / "open");
  fs::permissions(d / "open", fs::perms(0777));
  const std::vector<std::string> before = Names(d);

  const struct {
    const char* Name;
    fs::path Target;
    std::string Reason;
  } cases[] = {
      {"missing folder", d / "missing" / "a.dxf", "The folder \"" + (d / "missing").string() + "\" does not exist"},
      {"a folder in the way", d / "folder.dxf", "A folder of that name is in the way"},
      {"a file in the path", d / "file" / "a.dxf", "A part of the path is not a folder"},
      {"no file name", d / "", "The name ends with a folder separator"},
      {"no permission", d / "locked" / "a.dxf",
       "No permission to write in the folder \"" + (d / "locked").string() + "\""},
      {"read-only file", d / "readonly.dxf", "The file is read-only"},
      {"a link loop", d / "loop.dxf", "Too many levels of symbolic links"},
      {"full device", "/dev/full", "No space left on the device"},
      {"a link to a full device", d / "full.dxf", "No space left on the device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(qtest::RunInChild([&] { return ReplaceFailure(c.Target); }, true), Cannot(c.Target, c.Reason));
  }
  // A file larger than the system lets this process write: the failing write names the target, not the temporary
  // file it was going to.
  const fs::path big = d / "open" / "big.dxf";
  const std::string bigFailure = qtest::RunInChild(
      [&] {
        const rlimit limit{4096, 4096};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        return ReplaceFailure(big, std::string(10000, 'x'));
      },
      true);
  EXPECT_EQ(bigFailure, Cannot(big, "The file is larger than the system allows"));
  // Nothing was made or changed.
  EXPECT_EQ(Names(d), before);
  EXPECT_TRUE(Names(d / "open").empty());
  EXPECT_EQ(qtest::ReadFileBytes(d / "readonly.dxf"), "old");
}

TEST(FileReplace, AReplacedFileKeepsItsPermissions)
{
  qtest::TempDir dir;
  for (const mode_t mode : {0600, 0640, 0604, 0755}) {
    SCOPED_TRACE(mode);
    const fs::path target = dir / "plan.dxf";
    WriteText(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    EXPECT_EQ(ReplaceFailure(target), "");
    EXPECT_EQ(qtest::ReadFileBytes(target), "new bytes");
    EXPECT_EQ(ModeOf(target), mode);
  }
  // A new file gets the mode a plain create gives it.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(ReplaceFailure(dir / "new.dxf"), "");
  EXPECT_EQ(ModeOf(dir / "new.dxf"), 0666 & ~mask);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"new.dxf", "plan.dxf"}));
}

TEST(FileReplace, ALinkIsWrittenThroughToTheFileItNames)
{
  qtest::TempDir dir;
  const fs::path d = dir.Path();
  fs::create_directory(d / "real");
  WriteText(d / "real" / "c.dxf", "old");
  fs::permissions(d / "real" / "c.dxf", fs::perms(0600));
  // a.dxf -> (absolute) b.dxf -> (relative) real/c.dxf; d.dxf -> real/made.dxf, which does not exist yet.
  fs::create_symlink(d / "b.dxf", d / "a.dxf");
  fs::create_symlink("real/c.dxf", d / "b.dxf");
  fs::create_symlink("real/made.dxf", d / "d.dxf");

  EXPECT_EQ(ReplaceFailure(d / "a.dxf", "through a chain"), "");
  EXPECT_TRUE(fs::is_symlink(d / "a.dxf"));
  EXPECT_TRUE(fs::is_symlink(d / "b.dxf"));
  EXPECT_EQ(qtest::ReadFileBytes(d / "real" / "c.dxf"), "through a chain");
  EXPECT_EQ(ModeOf(d / "real" / "c.dxf"), 0600u);

  EXPECT_EQ(ReplaceFailure(d / "d.dxf", "made"), "");
  EXPECT_TRUE(fs::is_symlink(d / "d.dxf"));
  EXPECT_EQ(qtest::ReadFileBytes(d / "real" / "made.dxf"), "made");
  // No temporary file stayed beside the links or beside the files they name.
  EXPECT_EQ(Names(d), (std::vector<std::string>{"a.dxf", "b.dxf", "d.dxf", "real"}));
  EXPECT_EQ(Names(d / "real"), (std::vector<std::string>{"c.dxf", "made.dxf"}));
}

TEST(FileReplace, AGroupCommitThatFailsPutsBackWhatItReplaced)
{
  qtest::TempDir dir;
  const fs::path d = dir.Path();
  WriteText(d / "img_2.png", "old image");
  WriteText(d / "plan.dxf", "old plan");
  TFileReplacement replaced(d / "img_2.png"), made(d / "img_3.png"), blocked(d / "img_4.png"), target(d / "plan.dxf");
  for (TFileReplacement* file : {&replaced, &made, &blocked, &target}) file->Stream().WriteBuffer("new", 3);
  // A folder takes the third file's name after it was prepared: its commit fails.
  fs::create_directories(d / "img_4.png" / "x");
  TFileReplacement* files[] = {&replaced, &made, &blocked, &target};
  try {
    CommitReplacements(files);
    ADD_FAILURE() << "the commit went through";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), Cannot(d / "img_4.png", "A folder of that name is in the way"));
  }
  EXPECT_EQ(qtest::ReadFileBytes(d / "img_2.png"), "old image");
  EXPECT_EQ(qtest::ReadFileBytes(d / "plan.dxf"), "old plan");
  EXPECT_FALSE(fs::exists(d / "img_3.png"));

  // Once the way is clear the same group commits whole, and leaves no second name of a replaced file behind.
  fs::remove_all(d / "img_4.png");
  CommitReplacements(files);
  for (const char* name : {"img_2.png", "img_3.png", "img_4.png", "plan.dxf"})
    EXPECT_EQ(qtest::ReadFileBytes(d / name), "new") << name;
  EXPECT_EQ(Names(d), (std::vector<std::string>{"img_2.png", "img_3.png", "img_4.png", "plan.dxf"}));

  // The last file keeps no second name of what it replaces: when it is the one that fails, the files before it
  // still come back.
  {
    TFileReplacement first(d / "img_2.png"), last(d / "plan.dxf");
    for (TFileReplacement* file : {&first, &last}) file->Stream().WriteBuffer("newer", 5);
    fs::remove(d / "plan.dxf");
    fs::create_directories(d / "plan.dxf" / "x");
    TFileReplacement* pair[] = {&first, &last};
    EXPECT_THROW(CommitReplacements(pair), EFCreateError);
  }
  EXPECT_EQ(qtest::ReadFileBytes(d / "img_2.png"), "new");
  EXPECT_EQ(Names(d), (std::vector<std::string>{"img_2.png", "img_3.png", "img_4.png", "plan.dxf"}));
}

// A name the system takes is never refused for the temporary or second name made beside it, whose own length adds 12
// bytes to the target's: those names are cut (whole characters) to the folder's limit.
TEST(FileReplace, TargetNamesUpToTheSystemsLimitAreReplaced)
{
  qtest::TempDir dir;
  const long limit = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
  ASSERT_GE(limit, 255);
  const auto named = [](size_t ALength, const std::string& ACharacter) {
    std::string name;
    while (name.size() + ACharacter.size() + 4 <= ALength) name += ACharacter;
    name.append(ALength - 4 - name.size(), 'x');
    return name + ".dxf";
  };
  const struct {
    const char* Name;
    std::string File;
  } cases[] = {
      {"243 bytes", named(243, "a")},
      {"244 bytes", named(244, "a")},
      {"250 bytes", named(250, "a")},
      {"255 bytes", named(255, "a")},
      {"255 bytes of two-byte characters", named(255, "\xC3\xA9")},
      {"255 bytes of three-byte characters", named(255, "\xE2\x82\xAC")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path target = dir / c.File;
    EXPECT_EQ(ReplaceFailure(target, "first"), "");
    EXPECT_EQ(ReplaceFailure(target, "second"), "");
    EXPECT_EQ(qtest::ReadFileBytes(target), "second");
    // In a group the file placed first keeps a second name of the file it replaces until the group is in place.
    WriteText(dir / "plan.dxf", "old plan");
    {
      TFileReplacement first(target), last(dir / "plan.dxf");
      for (TFileReplacement* file : {&first, &last}) file->Stream().WriteBuffer("third", 5);
      TFileReplacement* files[] = {&first, &last};
      EXPECT_NO_THROW(CommitReplacements(files));
    }
    EXPECT_EQ(qtest::ReadFileBytes(target), "third");
    std::vector<std::string> names{c.File, "plan.dxf"};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(dir.Path()), names);
    fs::remove(target);
  }
}

// A FIFO takes the bytes when a program reads it; one that no program reads is refused at once, and its bytes never
// wait under a name that a killed process would leave behind.
TEST(FileReplace, AFifoTargetNeverBlocksAndLeavesNoTemporaryFile)
{
  qtest::TempDir dir;
  const fs::path d = dir.Path();
  const fs::path fifo = d / "pipe.dxf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(d / "tmp");
  const std::string result = qtest::RunInChild([&] {
    ::alarm(30);  // a save that blocks ends the child, and the test fails
    ::setenv("TMPDIR", (d / "tmp").c_str(), 1);
    std::string out = "no reader: " + ReplaceFailure(fifo) + "\n";

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (reader < 0) return std::string("no read end");
    {
      TFileReplacement file(fifo);
      file.Stream().WriteBuffer("new bytes", 9);
      // A process killed now leaves nothing behind.
      out += "pending: " + std::to_string(Names(d / "tmp").size()) + " temporary, " +
             std::to_string(Names(d).size()) + " in the folder\n";
      file.Commit();
    }
    char buffer[64] = {};
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    out += "read: " + std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0) + "\n";

    // The reader goes away before the commit: the commit fails, the process goes on.
    const int second = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ::close(reader);
    std::string failure;
    {
      TFileReplacement file(fifo);
      file.Stream().WriteBuffer("lost", 4);
      ::close(second);
      try {
        file.Commit();
      } catch (const EStreamError& e) {
        failure = e.what();
      }
    }
    out += "reader gone: " + failure + "\n";
    out += "left: " + std::to_string(Names(d / "tmp").size()) + "\n";
    return out;
  });
  EXPECT_EQ(result, "no reader: " + Cannot(fifo, "No program reads from it") +
                        "\npending: 0 temporary, 2 in the folder\nread: new bytes\nreader gone: " +
                        Cannot(fifo, "The program reading from it stopped") + "\nleft: 0\n");
}
