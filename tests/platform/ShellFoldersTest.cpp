/*
 * Checks how the font, desktop, XDG and temporary folders are found from the environment and from
 * the user-dirs.dirs file. Each test that changes the environment points it at a temporary
 * directory through ScopedEnv objects, which have to be set before the lookups they affect.
 */
#include "platform/ShellFolders.h"

#include <cstdlib>
#include <fstream>

#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

using namespace plat;
namespace fs = std::filesystem;
using qtest::ScopedEnv;

TEST(ShellFolders, FontFoldersAreFontconfigsAndHoldTheInstalledFonts)
{
  const auto& folders = FontFolders();
  ASSERT_FALSE(folders.empty());
  bool dejavu = false;
  for (const auto& f : folders) {
    EXPECT_TRUE(fs::is_directory(f)) << f;
    // One folder holding the font is enough.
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

  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // lookup. The changing answers need the file to be read anew, not cached from the first call.
  std::ofstream(home / "config/user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(DesktopFolder(), home / "Schreibtisch");
  // Opening truncates the file, so the earlier entry is gone.
  std::ofstream(home / "config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/gone\"\n";
  EXPECT_EQ(DesktopFolder(), home / "Desktop");  // a folder that does not exist is not taken
}

TEST(ShellFolders, XdgUserAndBaseFolders)
{
  qtest::TempDir home;
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Vorlagen");
  std::ofstream(home / ".config/user-dirs.dirs") << "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\nXDG_MUSIC_DIR=\"/no/such\"\n";
  ScopedEnv h("HOME", home.Path().string());
  // A relative value counts as unset, so both the base folder and the user-dirs file are looked up
  // under HOME/.config.
  ScopedEnv x("XDG_CONFIG_HOME", "relative/is/ignored");
  EXPECT_EQ(XdgBaseFolder("XDG_CONFIG_HOME", ".config"), home / ".config");
  EXPECT_EQ(XdgUserFolder("XDG_TEMPLATES_DIR"), home / "Vorlagen");
  // A missing folder gives an empty path here, with no fallback as DesktopFolder has.
  EXPECT_EQ(XdgUserFolder("XDG_MUSIC_DIR"), fs::path());
  EXPECT_EQ(XdgUserFolder("XDG_TEMPLATES"), fs::path()) << "whole keys only";
  // An absolute value is returned as given; the test does not create that folder.
  ScopedEnv c("XDG_CACHE_HOME", "/var/cache/elsewhere");
  EXPECT_EQ(XdgBaseFolder("XDG_CACHE_HOME", ".cache"), fs::path("/var/cache/elsewhere"));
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

// Large temporary files go to TMPDIR when it names a folder, else to /var/tmp (on disk where /tmp may be memory).
TEST(ShellFolders, LargeTempFolderIsTmpdirElseVarTmp)
{
  qtest::TempDir dir;
  // Worked out before TMPDIR is changed; TempFolder stands in on a machine without /var/tmp.
  const fs::path otherwise = fs::is_directory("/var/tmp") ? fs::path("/var/tmp") : TempFolder();
  {
    ScopedEnv t("TMPDIR", dir.Path().string());
    EXPECT_EQ(LargeTempFolder(), dir.Path());
  }
  {
    // This folder is never created, so a TMPDIR that names nothing usable is passed over.
    ScopedEnv t("TMPDIR", (dir / "missing").string());
    EXPECT_EQ(LargeTempFolder(), otherwise);
  }
  {
    ScopedEnv t("TMPDIR", "");
    EXPECT_EQ(LargeTempFolder(), otherwise);
  }
}
