// File and folder routines of kvFunction: the temporary folder, writable folders, SHX font folders, the support
// folders of AutoCAD profiles (read from the registry facade, which on Linux holds nothing), and the download of a
// resource that a drawing names by a web address.
//
// Folders are UTF-16 texts of paths of this system, with '/' as separator.
#pragma once

#include <memory>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvSysUtils.h"
#include "platform/Streams.h"

// The temporary-files folder with a trailing '/'.
UnicodeString GetTempFolder();

// True when a new file can be made in the folder and deleted again. The file has a name of its own, made with
// O_CREAT|O_EXCL: a file already in the folder is never touched.
bool IsFolderWritable(std::u16string_view Folder);

// True when the folder holds at least one file whose name ends with ".shx" in any letter case.
bool FolderHasSHXFonts(std::u16string_view Folder);

// Clears Names; false when the key (under the current user) does not exist, Value untouched. Otherwise Names gets
// the names of its subkeys, Value the string value ValueName when it is given and exists (else empty), and the
// answer is true.
bool ReadRegistryKeyNames(std::vector<UnicodeString>& Names, std::u16string_view ValueName, UnicodeString& Value,
                          std::u16string_view KeyPath);

// The folders of a profile's "ACAD" value: each part that a ';' closes (a last part without ';' is not taken; empty
// parts are skipped).
std::vector<UnicodeString> SplitProfileSupportPaths(std::u16string_view Value);

// Adds the support folders of every AutoCAD release, product and profile under the current user
// ("Software\Autodesk\AutoCAD\<release>\<product>\Profiles\<profile>\General", value "ACAD") that hold SHX fonts;
// the folders are Windows paths, found through the path resolver and added as paths of this system. True when List
// is not empty afterwards; false at once when List is nullptr.
bool CollectProfileSupportPaths(std::vector<UnicodeString>* List);

namespace gfx {
class Graphic;
}

// Loads a picture file through the picture class of its extension (the picture registry); a BMP file becomes a
// TkvBitmap (kvBitmap.h), so that 1-bit pictures stay packed instead of being widened to 32-bit pixels. An unknown
// extension raises gfx::EInvalidGraphic, a bad file the picture class's own exception.
std::unique_ptr<gfx::Graphic> LoadGraphicFile(const std::filesystem::path& FileName);

// Writes the whole stream to FileName, loads the file (LoadGraphicFile), deletes the file (whatever happened) and
// answers the picture; nullptr when writing or loading fails. Never raises.
std::unique_ptr<gfx::Graphic> LoadGraphicFromTempFile(plat::TStream& Stream, const std::filesystem::path& FileName);

// LoadGraphicFromTempFile of a new file in the temporary folder, named Prefix + random characters + "." + Ext and
// made so that no other file is touched; nullptr when the folder cannot be written.
std::unique_ptr<gfx::Graphic> LoadGraphicViaTempFile(plat::TStream& Stream, std::u16string_view Prefix,
                                                     std::u16string_view Ext);

// The name of the resource of an address: the part after "://" (the whole address when it has none), its last
// part after '/' or '\'. A name that would mean a folder ("." or "..") gives empty text, and control characters
// become '_'.
UnicodeString URLResourceName(std::u16string_view URL);

// Reads the resource of an address into Stream, appended at its end, and rewinds the stream to position 0.
// An address without a scheme gets "http://" in front; any scheme but http and https is refused. TimeOut bounds the
// whole transfer in milliseconds (0 or less: two minutes), and a resource above 64 MB, a failed HTTP status or a
// transfer cut short fails. FileName receives URLResourceName of the address. True when at least one byte arrived.
// UseProxy and ProxyInfo are accepted and not applied: no proxy is used. Never raises.
bool DownloadURLToStream(std::u16string_view URL, plat::TStream& Stream, int TimeOut, bool UseProxy,
                         const TkvHTTPProxyInfo& ProxyInfo, UnicodeString& FileName);
