/*
 * Finds folders from the environment, the XDG user-dirs file and fontconfig, trying one source
 * after another until one gives a usable answer. An empty path means "not found" between the
 * helpers and, except for the temporary folders, for the callers too. Only the font folders are
 * remembered; the others are worked out afresh on each call, so they follow changes of the
 * environment.
 */
#include "platform/ShellFolders.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/FontRuntime.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

bool IsFolder(const fs::path& p)
{
  std::error_code ec;
  return !p.empty() && fs::is_directory(p, ec);
}

std::vector<fs::path> ReadFontFolders()
{
  std::vector<fs::path> result;
  FcConfig* config = plat::Fontconfig().ConfigGetCurrent();  // loads the configuration and the font set on first use
  if (!config) return result;
  FcStrList* list = plat::Fontconfig().ConfigGetFontDirs(config);
  if (!list) return result;
  while (FcChar8* dir = plat::Fontconfig().StrListNext(list)) {
    // The text belongs to fontconfig's list, so it is copied into a path before StrListDone frees
    // it.
    fs::path p(reinterpret_cast<const char*>(dir));
    if (IsFolder(p)) result.push_back(p);
  }
  plat::Fontconfig().StrListDone(list);
  return result;
}

fs::path HomeFolder()
{
  const char* homeEnv = std::getenv("HOME");
  return homeEnv && *homeEnv ? fs::path(homeEnv) : fs::path();
}

// The value of a key in a user-dirs file: a line XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path.
fs::path XdgUserDirFromFile(const fs::path& file, const fs::path& home, const std::string& name)
{
  std::ifstream in(file);
  std::string line;
  // The "=" belongs to the key, so that a longer name with the same beginning does not match.
  const std::string key = name + "=";
  while (std::getline(in, line)) {
    // Blanks before the name are skipped; a line starting with "#" fails the comparison. A missing
    // file yields no lines and so an empty path. The first line that matches decides, even when
    // its value is unusable.
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      // The slashes after $HOME must go, because joining an absolute path replaces the left side:
      // home / "/Desktop" would be "/Desktop". With home "/home/u", "$HOME/Desktop" leaves
      // "Desktop" and gives "/home/u/Desktop".
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      return rest.empty() ? home : home / rest;
    }
    if (!value.empty() && value.front() == '/') return fs::path(value);
    return {};
  }
  return {};
}

}  // namespace

const std::vector<fs::path>& FontFolders()
{
  // An empty result is kept as well: fontconfig is not asked again in this process.
  static const std::vector<fs::path> folders = ReadFontFolders();
  return folders;
}

fs::path XdgBaseFolder(const char* variable, const char* homeFallback)
{
  const char* env = std::getenv(variable);
  // A relative value counts as unset, like an empty one.
  if (env && *env == '/') return fs::path(env);
  const fs::path home = HomeFolder();
  return home.empty() ? fs::path() : home / homeFallback;
}

fs::path XdgUserFolder(const std::string& key)
{
  const fs::path config = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  const fs::path folder = XdgUserDirFromFile(config / "user-dirs.dirs", HomeFolder(), key);
  return IsFolder(folder) ? folder : fs::path();
}

fs::path DesktopFolder()
{
  const fs::path desktop = XdgUserFolder("XDG_DESKTOP_DIR");
  if (!desktop.empty()) return desktop;
  const fs::path home = HomeFolder();
  if (home.empty()) return {};
  if (IsFolder(home / "Desktop")) return home / "Desktop";
  return IsFolder(home) ? home : fs::path();
}

fs::path TempFolder()
{
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  if (ec || p.empty()) return fs::path("/tmp");
  return p;
}

fs::path LargeTempFolder()
{
  const char* variable = std::getenv("TMPDIR");
  // TMPDIR is tested here first because TempFolder would otherwise be reached only after /var/tmp,
  // and the user's choice would be lost.
  if (variable && *variable && IsFolder(variable)) return variable;
  if (IsFolder("/var/tmp")) return "/var/tmp";
  return TempFolder();
}

}  // namespace plat
