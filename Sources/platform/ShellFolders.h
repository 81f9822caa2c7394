// The shell folders the library asks for, as Linux has them: the font folders (fontconfig's), the desktop folder
// (the XDG user folder) and the temporary-files folder.
#pragma once

#include <filesystem>
#include <vector>

namespace plat {

// The folders fontconfig takes fonts from (its configured folders and the folders below them) that exist, in
// fontconfig's order. Worked out once per process.
const std::vector<std::filesystem::path>& FontFolders();

// The user's desktop folder: XDG_DESKTOP_DIR of the XDG user-dirs file when it names an existing folder, else
// $HOME/Desktop when it exists, else $HOME; empty when none of these can be found.
std::filesystem::path DesktopFolder();

// The temporary-files folder (TMPDIR or /tmp, as std::filesystem::temp_directory_path finds it); "/tmp" when that
// fails.
std::filesystem::path TempFolder();

}  // namespace plat
