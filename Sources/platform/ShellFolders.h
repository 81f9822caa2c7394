// The shell folders the library asks for, as Linux has them: the font folders (fontconfig's), the desktop folder
// (the XDG user folder) and the temporary-files folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace plat {

// The folders fontconfig takes fonts from (its configured folders and the folders below them) that exist, in
// fontconfig's order. Worked out once per process.
const std::vector<std::filesystem::path>& FontFolders();

// The user's desktop folder: XDG_DESKTOP_DIR of the XDG user-dirs file when it names an existing folder, else
// $HOME/Desktop when it exists, else $HOME; empty when none of these can be found.
std::filesystem::path DesktopFolder();

// A folder of the XDG user-dirs file ($XDG_CONFIG_HOME/user-dirs.dirs) by its key ("XDG_DOCUMENTS_DIR",
// "XDG_TEMPLATES_DIR", ...) when it names an existing folder; empty otherwise.
std::filesystem::path XdgUserFolder(const std::string& key);

// An XDG base folder: the environment variable (XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME) when it holds an
// absolute path, else $HOME joined with the fallback (".config", ".cache", ".local/share"); empty when neither is
// known. The folder need not exist.
std::filesystem::path XdgBaseFolder(const char* variable, const char* homeFallback);

// The temporary-files folder (TMPDIR or /tmp, as std::filesystem::temp_directory_path finds it); "/tmp" when that
// fails.
std::filesystem::path TempFolder();

// The folder for large temporary files that stand in for memory: TMPDIR when it names a folder, else /var/tmp when it
// is a folder (it lies on disk where /tmp is often memory itself), else TempFolder.
std::filesystem::path LargeTempFolder();

}  // namespace plat
