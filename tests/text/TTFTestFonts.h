// The fonts the TrueType tests see. Every test executable of this folder points fontconfig, before its first use,
// at a private configuration: one folder holding DejaVu Sans and Liberation Sans, regular and bold, with the
// system's metric aliases (so "Arial" finds Liberation Sans). The font table, the families document and the glyph
// caches then hold exactly these faces, whatever else the machine has installed.
#pragma once

#include <filesystem>
#include <string>

namespace ttftest {

// The folder of the private fonts (the files are links to Debian's fonts-dejavu-core and fonts-liberation).
const std::filesystem::path& FontFolder();

// The full path of one of the fonts: "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "LiberationSans-Regular.ttf",
// "LiberationSans-Bold.ttf".
std::string FontFile(const std::string& name);

}  // namespace ttftest
