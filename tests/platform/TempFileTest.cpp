#include "platform/TempFile.h"

#include <algorithm>
#include <sys/stat.h>

#include "support/TestSupport.h"

using namespace plat;
namespace fs = std::filesystem;

TEST(TempFile, NewPrivateFileWithAnUnguessableNameRemovedAtTheEnd)
{
  qtest::TempDir dir;
  fs::path first, second;
  {
    UniqueTempFile a, b;
    ASSERT_TRUE(a.Create(dir.Path(), "pic-", ".png"));
    ASSERT_TRUE(b.Create(dir.Path(), "pic-", ".png"));
    first = a.Path();
    second = b.Path();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), dir.Path());
    EXPECT_EQ(first.extension(), ".png");
    EXPECT_EQ(first.filename().string().rfind("pic-", 0), 0u);
    struct stat st{};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(a.WriteAll("abc", 3));
    EXPECT_TRUE(a.Close());
    EXPECT_EQ(qtest::ReadFileBytes(first), "abc");
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));

  UniqueTempFile c;
  EXPECT_FALSE(c.Create(dir.Path(), "../escape-"));
  EXPECT_FALSE(c.Create(dir.Path(), "x", "/y"));
  EXPECT_FALSE(c.Create(dir / "missing", "x"));
  ASSERT_TRUE(c.Create(dir.Path(), "kept-"));
  const fs::path kept = c.Release();
  EXPECT_TRUE(fs::exists(kept));
}

// An unnamed file: nothing appears in its folder, bytes come back from where they were written (a later write may
// lie beyond the end), a read past the end fails, and a missing folder makes none.
TEST(TempFile, AnUnnamedFileLeavesNoNameAndReadsBackWhatWasWritten)
{
  qtest::TempDir dir;
  AnonymousTempFile file;
  EXPECT_FALSE(file.Open(dir / "missing"));
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(file.Open(dir.Path()));
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  EXPECT_TRUE(file.WriteAt(0, "abcdef", 6));
  EXPECT_TRUE(file.WriteAt(10000, "xyz", 3));
  char bytes[6] = {};
  ASSERT_TRUE(file.ReadAt(2, bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "cdef");
  ASSERT_TRUE(file.ReadAt(10001, bytes, 2));
  EXPECT_EQ(std::string(bytes, 2), "yz");
  EXPECT_FALSE(file.ReadAt(10001, bytes, 3));
  EXPECT_FALSE(file.WriteAt(-1, "a", 1));
  file.Close();
  EXPECT_FALSE(file.ReadAt(0, bytes, 1));
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// The files a signal would remove: each live one (moved ones too), none once removed or released.
TEST(TempFile, LiveFilesAreListedUntilRemovedOrReleased)
{
  qtest::TempDir dir;
  const auto listed = [](const fs::path& AFile) {
    const std::vector<fs::path> live = LiveTempFiles();
    return std::find(live.begin(), live.end(), AFile) != live.end();
  };
  UniqueTempFile a, b;
  ASSERT_TRUE(a.Create(dir.Path(), "a-"));
  ASSERT_TRUE(b.Create(dir.Path(), "b-"));
  const fs::path first = a.Path(), second = b.Path();
  EXPECT_TRUE(listed(first));
  EXPECT_TRUE(listed(second));
  UniqueTempFile moved(std::move(a));
  EXPECT_TRUE(listed(first));
  moved.Remove();
  EXPECT_FALSE(listed(first));
  const fs::path kept = b.Release();
  EXPECT_FALSE(listed(kept));
  EXPECT_TRUE(fs::exists(kept));
}
