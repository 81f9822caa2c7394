#include "platform/PathResolver.h"

#include <dirent.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/kvSysUtils.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Splits the path text into its names; tells whether it starts at the root.
bool SplitWindowsPath(std::u16string_view text, bool& absolute, std::vector<UnicodeString>& names)
{
  names.clear();
  absolute = false;
  if (text.find(u'\0') != text.npos) return false;
  // "\\?\C:\..." and "\\.\C:\..." name local paths in the long form.
  if (text.size() >= 4 && IsSeparator(text[0]) && IsSeparator(text[1]) && (text[2] == u'?' || text[2] == u'.') &&
      IsSeparator(text[3]))
    text.remove_prefix(4);
  else if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1]))
    return false;  // a network share: nothing on this system stands for it
  if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == u':') text.remove_prefix(2);
  absolute = !text.empty() && IsSeparator(text[0]);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end > start) names.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

bool IsAscii(std::string_view text)
{
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The entry of `folder` whose name is `name`, exactly or else without regard to case; empty when none.
fs::path FindEntry(const fs::path& folder, const UnicodeString& name)
{
  std::error_code ec;
  const std::string wanted = UnicodeToUtf8(name);
  const fs::path exact = folder / wanted;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  // Folders of drawings hold thousands of files: an ASCII name is compared with ASCII entries as bytes (upper-casing
  // maps ASCII letters only onto ASCII letters); any other pair goes through the library's rule on UTF-16.
  const bool asciiName = IsAscii(wanted);
  const auto matches = [&](std::string_view entry) {
    if (asciiName && IsAscii(entry))
      return entry.size() == wanted.size() &&
             std::equal(entry.begin(), entry.end(), wanted.begin(),
                        [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); });
    return SameText(Utf8ToUnicode(entry), name);
  };
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (matches(entry) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(dir);
  return best.empty() ? fs::path() : folder / best;
}

}  // namespace

fs::path WindowsPathToLocal(std::u16string_view windowsPath)
{
  bool absolute = false;
  std::vector<UnicodeString> names;
  if (!SplitWindowsPath(windowsPath, absolute, names)) return {};
  fs::path p = absolute ? fs::path("/") : fs::path();
  for (const auto& n : names) p /= UnicodeToUtf8(n);
  return p;
}

fs::path ResolveWindowsPath(std::u16string_view windowsPath, const fs::path& baseFolder)
{
  bool absolute = false;
  std::vector<UnicodeString> names;
  if (!SplitWindowsPath(windowsPath, absolute, names)) return {};
  if (names.empty() && !absolute) return {};
  fs::path current;
  if (absolute)
    current = "/";
  else if (!baseFolder.empty())
    current = baseFolder.lexically_normal();
  else
    return {};
  if (!current.has_filename() && current.has_relative_path()) current = current.parent_path();  // "a/b/" is "a/b"
  std::error_code ec;
  for (const auto& name : names) {
    if (name == u".") continue;
    if (name == u"..") {
      if (current.has_relative_path()) current = current.parent_path();
      continue;
    }
    if (!fs::is_directory(current, ec)) return {};
    fs::path next = FindEntry(current, name);
    if (next.empty()) return {};
    current = std::move(next);
  }
  return fs::exists(current, ec) ? current : fs::path();
}

}  // namespace plat
