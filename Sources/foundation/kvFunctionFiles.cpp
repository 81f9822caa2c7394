/*
 * Finds and tests folders, reads AutoCAD support paths from the registry, downloads web resources
 * and loads pictures. CollectProfileSupportPaths walks the registry with ReadRegistryKeyNames,
 * splits each value and keeps the folders that FolderHasSHXFonts accepts. Pictures in a stream go
 * through a file on disk: LoadGraphicViaTempFile makes the name, LoadGraphicFromTempFile writes
 * and deletes the file, and LoadGraphicFile picks the class by extension. Failures are mostly
 * answered as false or nullptr, but LoadGraphicFile lets its exceptions through to the caller.
 */
#include "foundation/kvFunctionFiles.h"

#include <filesystem>
#include <system_error>

#include "foundation/kvBitmap.h"
#include "platform/Download.h"
#include "platform/PathResolver.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/TempFile.h"
#include "platform/gfx/GraphicRegistry.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOf(std::u16string_view folder) { return fs::path(UnicodeToUtf8(folder)); }

bool HasShxExtension(const std::string& name)
{
  // A shorter name would make size() - 4 wrap round, and substr would throw.
  if (name.size() < 4) return false;
  return SameText(Utf8ToUnicode(std::string_view(name).substr(name.size() - 4)), u".shx");
}

}  // namespace

UnicodeString GetTempFolder()
{
  return AddPathDelimiter(Utf8ToUnicode(plat::TempFolder().string()));
}

bool IsFolderWritable(std::u16string_view Folder)
{
  // A system call ends a path at the first zero character, so a text holding one would have a
  // different folder tested.
  if (Folder.empty() || Folder.find(u'\0') != std::u16string_view::npos) return false;
  plat::UniqueTempFile probe;
  if (!probe.Create(PathOf(Folder), ".qv-writable-")) return false;
  // Both steps count: a folder where the file can be made but not deleted answers false.
  return probe.Remove();
}

bool FolderHasSHXFonts(std::u16string_view Folder)
{
  if (Folder.empty() || Folder.find(u'\0') != std::u16string_view::npos) return false;
  std::error_code ec;
  // Opening and stepping report through ec instead of throwing, so a missing or unreadable folder
  // ends the loop and gives false.
  for (fs::directory_iterator it(PathOf(Folder), ec), end; !ec && it != end; it.increment(ec)) {
    // Has its own error variable, so that one entry whose type cannot be read does not end the
    // search; such an entry is judged by its name alone.
    std::error_code typeError;
    if (!it->is_directory(typeError) && HasShxExtension(it->path().filename().string())) return true;
  }
  return false;
}

bool ReadRegistryKeyNames(std::vector<UnicodeString>& Names, std::u16string_view ValueName, UnicodeString& Value,
                          std::u16string_view KeyPath)
{
  Names.clear();
  if (!plat::Registry::SubKeyNames(plat::RegistryRoot::CurrentUser, KeyPath, Names)) return false;
  // Read into a local first: Value is replaced only once the key is known to exist, and becomes
  // empty when the string is missing.
  UnicodeString v;
  if (ValueName.empty() || !plat::Registry::ReadString(plat::RegistryRoot::CurrentUser, KeyPath, ValueName, v))
    v.clear();
  Value = std::move(v);
  return true;
}

std::vector<UnicodeString> SplitProfileSupportPaths(std::u16string_view Value)
{
  std::vector<UnicodeString> parts;
  // Value is shortened from the front after each ';', and whatever follows the last one is
  // dropped: "a;;b;c" gives "a" and "b".
  for (size_t semicolon = Value.find(u';'); semicolon != std::u16string_view::npos; semicolon = Value.find(u';')) {
    if (semicolon > 0) parts.emplace_back(Value.substr(0, semicolon));
    Value.remove_prefix(semicolon + 1);
  }
  return parts;
}

bool CollectProfileSupportPaths(std::vector<UnicodeString>* List)
{
  if (!List) return false;
  const UnicodeString root = u"Software\\Autodesk\\AutoCAD";
  std::vector<UnicodeString> releases, products, profiles, none;
  UnicodeString unused, value;
  // The answer can be ignored here and in the loops below, because the names are cleared first and
  // a missing key leaves nothing to walk through.
  ReadRegistryKeyNames(releases, {}, unused, root);
  for (const auto& release : releases) {
    const UnicodeString releaseKey = root + u"\\" + release;
    ReadRegistryKeyNames(products, {}, unused, releaseKey);
    for (const auto& product : products) {
      const UnicodeString profilesKey = releaseKey + u"\\" + product + u"\\Profiles";
      ReadRegistryKeyNames(profiles, {}, unused, profilesKey);
      for (const auto& profile : profiles) {
        // Here only the value matters; the subkey names go into none and are not used. A key
        // without "ACAD" gives an empty value and so no folders.
        if (!ReadRegistryKeyNames(none, u"ACAD", value, profilesKey + u"\\" + profile + u"\\General")) continue;
        for (const auto& folder : SplitProfileSupportPaths(value)) {
          const fs::path local = plat::ResolveWindowsPath(folder);
          if (local.empty()) continue;
          const UnicodeString text = Utf8ToUnicode(local.string());
          // Folders are not compared with those already in List, so one named by two profiles is
          // added twice.
          if (FolderHasSHXFonts(text)) List->push_back(text);
        }
      }
    }
  }
  return !List->empty();
}

UnicodeString URLResourceName(std::u16string_view URL)
{
  const size_t scheme = URL.find(u"://");
  std::u16string_view rest = scheme == std::u16string_view::npos ? URL : URL.substr(scheme + 3);
  // Either slash ends a folder part: "dir/sub\a.shx" gives "a.shx", and an address that ends in a
  // slash gives an empty name.
  const size_t slash = rest.find_last_of(u"/\\");
  if (slash != std::u16string_view::npos) rest.remove_prefix(slash + 1);
  if (rest == u"." || rest == u"..") return {};
  UnicodeString name(rest);
  for (auto& c : name)
    if (c < 0x20 || c == 0x7F) c = u'_';
  return name;
}

bool DownloadURLToStream(std::u16string_view URL, plat::TStream& Stream, int TimeOut, bool /*UseProxy*/,
                         const TkvHTTPProxyInfo& /*ProxyInfo*/, UnicodeString& FileName)
{
  std::string url = UnicodeToUtf8(URL);
  const std::string scheme = plat::UrlScheme(url);
  if (!scheme.empty() && scheme != "http" && scheme != "https") return false;
  if (!SameText(URL.substr(0, 4), u"http")) url = "http://" + url;
  plat::DownloadOptions options;
  options.TimeoutMs = TimeOut;
  try {
    // The resource is fetched completely into a temporary file first, so a failed download leaves
    // Stream as it was.
    plat::DownloadResult result = plat::DownloadToTempFile(url, options);
    if (!result.Ok()) return false;
    plat::TFileStream file(result.File.Path(), plat::fmOpenRead);
    Stream.Seek(0, plat::soEnd);
    if (Stream.CopyFrom(file, 0) != static_cast<int64_t>(result.Size)) return false;
    Stream.SetPosition(0);
  } catch (const std::exception&) {
    return false;
  }
  // Reached only after a complete copy; on failure FileName keeps its old content.
  FileName = URLResourceName(URL);
  return true;
}

std::unique_ptr<gfx::Graphic> LoadGraphicFile(const std::filesystem::path& FileName)
{
  const gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  const std::string ext = FileName.extension().string();
  std::unique_ptr<gfx::Graphic> graphic = registry.create(ext);
  if (!graphic) throw gfx::EInvalidGraphic("Unknown picture file extension (" + ext + ")");
  // The exchange has to come before loading, since the object that reads the file decides how the
  // pixels are kept.
  if (dynamic_cast<gfx::Bitmap*>(graphic.get())) graphic = std::make_unique<TkvBitmap>();
  graphic->loadFromFile(FileName);
  return graphic;
}

std::unique_ptr<gfx::Graphic> LoadGraphicFromTempFile(plat::TStream& Stream, const std::filesystem::path& FileName)
{
  std::unique_ptr<gfx::Graphic> result;
  try {
    {
      plat::TFileStream file(FileName, plat::fmCreate);
      file.CopyFrom(Stream, 0);
      // Closed before LoadGraphicFile opens the same file by name.
      file.Close();
    }
    result = LoadGraphicFile(FileName);
  } catch (const std::exception&) {
    result.reset();
  }
  std::error_code ec;
  // The error_code form does not throw, so a file that cannot be deleted does not cost the caller
  // the loaded picture.
  std::filesystem::remove(FileName, ec);
  return result;
}

std::unique_ptr<gfx::Graphic> LoadGraphicViaTempFile(plat::TStream& Stream, std::u16string_view Prefix,
                                                     std::u16string_view Ext)
{
  plat::UniqueTempFile temp;
  // Ext comes without its dot. It must be the picture's real extension, because LoadGraphicFile
  // chooses the class by it.
  std::string suffix(1, '.');
  suffix += UnicodeToUtf8(Ext);
  if (!temp.Create(UnicodeToUtf8(GetTempFolder()), UnicodeToUtf8(Prefix), suffix)) return nullptr;
  // Only the reserved name is needed from here on: LoadGraphicFromTempFile creates the file anew
  // under the same path.
  temp.Close();
  std::unique_ptr<gfx::Graphic> result = LoadGraphicFromTempFile(Stream, temp.Path());
  temp.Remove();
  return result;
}
