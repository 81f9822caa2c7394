// Paths written on Windows inside drawings (external references, images, fonts, support folders) made into paths of
// this system. One rule everywhere: '\' and '/' both separate names, a drive ("C:") is dropped, and each name is
// found in its folder exactly or, failing that, without regard to letter case. "." and ".." keep their usual meaning;
// nothing else is added: the resolver never reaches a file that the plain path would not name on a case-insensitive
// file system.
#pragma once

#include <filesystem>
#include <string_view>

namespace plat {

// The text of a Windows path as a path of this system, without looking at the disk: separators become '/', a drive
// letter is dropped ("C:\a\b" gives "/a/b", "C:a" gives "a"), the prefix "\\?\" is dropped. A network path
// ("\\server\share\...") and a text holding a NUL give an empty path.
std::filesystem::path WindowsPathToLocal(std::u16string_view windowsPath);

// The existing file or folder a Windows path names. A relative path is taken from `baseFolder` (the working folder
// is never used: an empty base leaves relative paths unresolved). Each name is matched exactly first, then without
// regard to letter case among the entries of its folder (the first in name order when several match). Empty when
// some name is not found.
std::filesystem::path ResolveWindowsPath(std::u16string_view windowsPath,
                                         const std::filesystem::path& baseFolder = {});

}  // namespace plat
