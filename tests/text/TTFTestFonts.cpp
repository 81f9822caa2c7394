/*
 * Builds a temporary folder of links to four system fonts, writes a fontconfig file naming that
 * folder, and points the process environment at it. One shared object does this in its
 * constructor. Both accessors take their paths from that object.
 */
#include "TTFTestFonts.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace ttftest {

namespace {

struct PrivateFonts {
  // Declared before Fonts, whose initialiser already uses it.
  qtest::TempDir Dir;
  fs::path Fonts;

  PrivateFonts() : Fonts(Dir / "fonts")
  {
    fs::create_directories(Fonts);
    const std::pair<const char*, const char*> files[] = {
        {"/usr/share/fonts/truetype/dejavu", "DejaVuSans.ttf"},
        {"/usr/share/fonts/truetype/dejavu", "DejaVuSans-Bold.ttf"},
        {"/usr/share/fonts/truetype/liberation", "LiberationSans-Regular.ttf"},
        {"/usr/share/fonts/truetype/liberation", "LiberationSans-Bold.ttf"},
    };
    // A link is created even if its target does not exist, so a missing font shows up only when
    // opened.
    for (const auto& [folder, name] : files) fs::create_symlink(fs::path(folder) / name, Fonts / name);
    const fs::path config = Dir / "fonts.conf";
    std::ofstream out(config);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <dir>" << Fonts.string() << "</dir>\n"
        << "  <cachedir>" << (Dir / "cache").string() << "</cachedir>\n"
        << "  <include ignore_missing=\"yes\">/etc/fonts/conf.d/30-metric-aliases.conf</include>\n"
        << "</fontconfig>\n";
    out.close();
    // Set after the close, so the variable names a fully written file; setenv copies the string,
    // so config may go.
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
  }
};

PrivateFonts& Fonts()
{
  // Built on the first call, so static initialisers elsewhere can use it too.
  static PrivateFonts fonts;
  return fonts;
}

// Set before main, so before anything in the process asks fontconfig.
[[maybe_unused]] const bool Installed = (Fonts(), true);

}  // namespace

const fs::path& FontFolder() { return Fonts().Fonts; }

std::string FontFile(const std::string& name) { return (Fonts().Fonts / name).string(); }

}  // namespace ttftest
