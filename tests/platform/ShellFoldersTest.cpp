#include "platform/ShellFolders.h"

#include <cstdlib>
#include <fstream>

#include "support/TestSupport.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : FName(name)
  {
    const char* old = std::getenv(name);
    FHad = old != nullptr;
    if (old) FOld = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv()
  {
    if (FHad)
      setenv(FName, FOld.c_str(), 1);
    else
      unsetenv(FName);
  }

private:
  const char* FName;
  bool FHad = false;
  std::string FOld;
};

}  // namespace

TEST(ShellFolders, FontFoldersAreFontconfigsAndHoldTheInstalledFonts)
{
  const auto& folders = FontFolders();
  ASSERT_FALSE(folders.empty());
  bool dejavu = false;
  for (const auto& f : folders) {
    EXPECT_TRUE(fs::is_directory(f)) << f;
    dejavu = dejavu || fs::exists(f / "DejaVuSans.ttf");
  }
  EXPECT_TRUE(dejavu) << "fonts-dejavu-core is a test dependency";
}

TEST(ShellFolders, DesktopFolderFollowsTheXdgUserDirs)
{
  qtest::TempDir home;
  fs::create_directories(home / "config");
  fs::create_directories(home / "Schreibtisch");
  ScopedEnv h("HOME", home.Path().string());
  ScopedEnv x("XDG_CONFIG_HOME", (home / "config").string());
  EXPECT_EQ(DesktopFolder(), home.Path());  // no Desktop folder and no user-dirs file: the home folder

  fs::create_directories(home / "Desktop");
  EXPECT_EQ(DesktopFolder(), home / "Desktop");

  std::ofstream(home / "config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(DesktopFolder(), home / "Schreibtisch");
  std::ofstream(home / "config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/gone\"\n";
  EXPECT_EQ(DesktopFolder(), home / "Desktop");  // a folder that does not exist is not taken
}

TEST(ShellFolders, TempFolderFollowsTmpdir)
{
  qtest::TempDir dir;
  {
    ScopedEnv t("TMPDIR", dir.Path().string());
    EXPECT_EQ(TempFolder(), dir.Path());
  }
  EXPECT_TRUE(fs::is_directory(TempFolder()));
}
