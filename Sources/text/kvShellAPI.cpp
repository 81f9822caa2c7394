#include "text/kvShellAPI.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "foundation/kvFunctionText.h"
#include "platform/FontRuntime.h"
#include "platform/ListAlgorithms.h"
#include "platform/ShellFolders.h"
#include "platform/Streams.h"
#include "text/MVFont.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// The "name" table.

// The bytes of a font file by offset. A font's tables are read in small pieces spread over the file (the offset
// table, its table records, the naming header, the name records, one string); every piece is served from one block
// read at a time (the offset table with its records, the naming header with its records, the string), instead of
// a seek and a read per piece.
class TFontBytes {
public:
  // AReadAt(Offset, Buffer, Count) reads up to Count bytes at Offset and answers how many it read.
  using TReadAt = std::function<int64_t(int64_t, void*, int64_t)>;
  TFontBytes(int64_t ASize, TReadAt AReadAt) : FReadAt(std::move(AReadAt)), FSize(ASize) {}

  // Copies Count bytes at Offset; false when they do not all lie inside the file or a read falls short.
  bool ReadAt(int64_t Offset, void* Buffer, int64_t Count)
  {
    if (Offset < 0 || Count < 0 || Offset > FSize || Count > FSize - Offset) return false;
    if (Offset < FBlockStart || Offset + Count > FBlockStart + int64_t(FBlock.size())) {
      const int64_t n = std::min(std::max(Count, BlockSize), FSize - Offset);
      FBlock.resize(size_t(n));
      FBlockStart = Offset;
      const int64_t got = std::max<int64_t>(FReadAt(Offset, FBlock.data(), n), 0);
      FBlock.resize(size_t(got));
      if (got < Count) return false;
    }
    if (Count > 0) std::memcpy(Buffer, FBlock.data() + (Offset - FBlockStart), size_t(Count));
    return true;
  }

private:
  static constexpr int64_t BlockSize = 1024;
  const TReadAt FReadAt;
  const int64_t FSize;
  int64_t FBlockStart = 0;
  std::vector<uint8_t> FBlock;
};

uint16_t Word(const uint8_t* P) { return static_cast<uint16_t>((P[0] << 8) | P[1]); }
uint32_t DWord(const uint8_t* P) { return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3]; }

constexpr uint16_t FullNameID = 4;
constexpr uint16_t LanguageUSEnglish = 1033;

UnicodeString ReadFullName(TFontBytes& S)
{
  uint8_t head[12];
  if (!S.ReadAt(0, head, 12) || Word(head) != 1 || Word(head + 2) != 0) return {};
  const int numTables = Word(head + 4);
  std::vector<uint8_t> dir(size_t(numTables) * 16);
  if (!S.ReadAt(12, dir.data(), int64_t(dir.size()))) return {};
  int64_t tableOffset = -1;
  for (int i = 0; i < numTables; ++i) {
    const uint8_t* rec = dir.data() + size_t(i) * 16;
    if (SameText(AsciiToUnicode(std::string(reinterpret_cast<const char*>(rec), 4)), u"name")) {
      tableOffset = DWord(rec + 8);
      break;
    }
  }
  if (tableOffset < 0) return {};
  uint8_t naming[6];
  if (!S.ReadAt(tableOffset, naming, 6) || Word(naming) != 0) return {};
  const int count = Word(naming + 2);
  const int64_t storage = tableOffset + Word(naming + 4);
  std::vector<uint8_t> records(size_t(count) * 12);
  if (!S.ReadAt(tableOffset + 6, records.data(), int64_t(records.size()))) return {};

  const uint8_t* best = nullptr;
  for (int i = 0; i < count; ++i) {
    const uint8_t* rec = records.data() + size_t(i) * 12;
    if (Word(rec + 6) != FullNameID || Word(rec + 8) == 0) continue;
    const uint16_t lang = Word(rec + 4);
    if (!best) {
      best = rec;
    } else {
      const uint16_t bestLang = Word(best + 4);
      if ((lang == LanguageUSEnglish && bestLang != LanguageUSEnglish) || (lang == 0 && bestLang != 0)) best = rec;
    }
  }
  if (!best) return {};
  const uint16_t platform = Word(best), encoding = Word(best + 2), length = Word(best + 8);
  std::vector<uint8_t> text(length);
  if (!S.ReadAt(storage + Word(best + 10), text.data(), length)) return {};
  UnicodeString result;
  if ((platform == 0 || platform == 3) && (encoding == 0 || encoding == 1)) {
    for (size_t i = 0; i + 1 < text.size(); i += 2) result += static_cast<char16_t>(Word(text.data() + i));
  } else if ((platform == 1 || platform == 2) && encoding == 0) {
    for (uint8_t b : text) result += static_cast<char16_t>(b);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Table entries.

// The installed faces, enumerated once for the process: the font table and the font-families document both start
// from them (fonts installed later are seen by neither).
const std::vector<gfx::InstalledFace>& InstalledFaces()
{
  static const std::vector<gfx::InstalledFace> faces = gfx::FontResolver::Instance().installedFaces();
  return faces;
}

UnicodeString FaceNameOf(const gfx::InstalledFace& F, const UnicodeString& AFileName)
{
  UnicodeString face;
  if (FontTypeOfFile(AFileName) == ftTTF) face = ReadTrueTypeFullName(Utf8ToUnicode(F.file));
  if (face.empty()) face = F.fullName;
  if (face.empty() && !F.families.empty() && !F.families.front().empty()) {
    face = F.families.front();
    if (F.weight >= 700) face += u" Bold";
    if (F.italic) face += u" Italic";
  }
  const size_t cut = face.find(u" (");
  if (cut != UnicodeString::npos) face.resize(cut);
  return TrimSpaces(face);
}

// Sorts a list of entry indexes by the lines they select.
struct IndexSortOps {
  std::vector<int>& Items;
  const plat::TStringList& Lines;
  UnicodeString PivotLine;

  int Cmp(int I, const UnicodeString& S) const { return CompareText(Lines.Get(Items[size_t(I)]), S); }
  void Pivot(int I) { PivotLine = Lines.Get(Items[size_t(I)]); }
  bool BeforePivot(int I) const { return Cmp(I, PivotLine) < 0; }
  bool AfterPivot(int J) const { return Cmp(J, PivotLine) > 0; }
  bool Less(int A, int B) const { return Cmp(A, Lines.Get(Items[size_t(B)])) < 0; }
  void Swap(int A, int B) { std::swap(Items[size_t(A)], Items[size_t(B)]); }
};

void SortIndexList(std::vector<int>& Items, const plat::TStringList& Lines)
{
  Items.resize(size_t(Lines.Count()));
  for (size_t i = 0; i < Items.size(); ++i) Items[i] = int(i);
  IndexSortOps ops{Items, Lines, {}};
  plat::HoareSortRange(ops, 0, int(Items.size()) - 1, 0);
}

// The entry of a name: a binary search over the sorted indexes. They are sorted by CompareText, which is 0 exactly
// for the lines SameText matches, so a name the search misses is in no line (a scan of the lines, the texts of a
// whole drawing asking for a face that is not installed, would find nothing either).
int FindIndex(const std::vector<int>& Sorted, const plat::TStringList& Lines, const UnicodeString& S)
{
  int at = 0;
  if (plat::FindSorted(int(Sorted.size()), true,
                       [&](int I) { return CompareText(Lines.Get(Sorted[size_t(I)]), S); }, at))
    return Sorted[size_t(at)];
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

TkvFontType FontTypeOfFile(const UnicodeString& AFileName)
{
  const size_t dot = AFileName.rfind(u'.');
  const size_t slash = AFileName.find_last_of(u"/\\");
  if (dot == UnicodeString::npos || (slash != UnicodeString::npos && dot < slash)) return ftUndefined;
  const UnicodeString ext = UpperCase(AFileName.substr(dot));
  if (ext == u".TTF") return ftTTF;
  if (ext == u".TTC") return ftTTC;
  if (ext == u".FON") return ftFON;
  if (ext == u".SHX") return ftSHX;
  return ftUndefined;
}

UnicodeString ReadTrueTypeFullName(plat::TStream& AStream)
{
  try {
    TFontBytes bytes(AStream.Size(), [&AStream](int64_t AOffset, void* ABuffer, int64_t ACount) {
      AStream.SetPosition(AOffset);
      return AStream.Read(ABuffer, ACount);
    });
    return ReadFullName(bytes);
  } catch (const Exception&) {
    return {};
  }
}

UnicodeString ReadTrueTypeFullName(const UnicodeString& AFileName)
{
  // Read by offset from a plain descriptor: the font table reads the names of every installed font, and a stream's
  // seeks and size queries were most of the system calls.
  struct TDescriptor {
    const int Fd;
    ~TDescriptor()
    {
      if (Fd >= 0) ::close(Fd);
    }
  } file{::open(UnicodeToUtf8(AFileName).c_str(), O_RDONLY | O_CLOEXEC)};
  const int fd = file.Fd;
  if (fd < 0) return {};
  struct stat st {};
  UnicodeString name;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    TFontBytes bytes(st.st_size, [fd](int64_t AOffset, void* ABuffer, int64_t ACount) {
      int64_t got = 0;
      while (got < ACount) {
        const ssize_t n = ::pread(fd, static_cast<char*>(ABuffer) + got, size_t(ACount - got), off_t(AOffset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
      }
      return got;
    });
    name = ReadFullName(bytes);
  }
  return name;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvTableFonts

TkvTableFonts::TkvTableFonts() = default;
TkvTableFonts::~TkvTableFonts() = default;

void TkvTableFonts::LoadFonts()
{
  // A caller that comes while another one reads waits for the whole table: conversions on other threads must not
  // search it half filled. A read that failed is tried again by the next caller.
  std::call_once(FLoaded, [this] { AddInstalledFaces(InstalledFaces()); });
}

void TkvTableFonts::AddInstalledFaces(const std::vector<gfx::InstalledFace>& AFaces)
{
  // The names are read outside the lock, and by several threads: every installed TrueType file is opened for its
  // full name, a few hundred files on a usual system, which took most of a small drawing's conversion in one thread.
  std::vector<std::pair<UnicodeString, UnicodeString>> entries(AFaces.size());
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  const auto readNames = [&] {
    try {
      for (size_t i; (i = next.fetch_add(1)) < AFaces.size();) {
        UnicodeString file = Utf8ToUnicode(fs::path(AFaces[i].file).filename().string());
        entries[i] = {FaceNameOf(AFaces[i], file), std::move(file)};
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failureLock);
      if (!failure) failure = std::current_exception();
      next = AFaces.size();
    }
  };
  std::vector<std::thread> helpers;
  const size_t wanted = std::min<size_t>({std::thread::hardware_concurrency(), 8, AFaces.size() / 16 + 1});
  try {
    while (helpers.size() + 1 < wanted) helpers.emplace_back(readNames);
  } catch (const std::system_error&) {
    // No more threads: the ones running and this one read the rest.
  }
  readNames();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
  std::lock_guard<std::mutex> guard(FLock);
  for (const auto& [face, file] : entries) {
    if (file.empty() || face.empty()) continue;
    FFontNames.Add(face);
    FFontFiles.AddObject(file, reinterpret_cast<void*>(static_cast<uintptr_t>(FontTypeOfFile(file))));
  }
  SortIndexes();
}

void TkvTableFonts::SortIndexes()
{
  FHasLastType = false;
  SortIndexList(FSortNames, FFontNames);
  SortIndexList(FSortFiles, FFontFiles);
}

void TkvTableFonts::EnsureLoaded()
{
  bool empty;
  {
    std::lock_guard<std::mutex> guard(FLock);
    empty = FFontNames.Count() == 0 || FFontFiles.Count() == 0;
  }
  if (empty) LoadFonts();
}

int TkvTableFonts::IndexOfName(const UnicodeString& AFontName) const
{
  return FindIndex(FSortNames, FFontNames, AFontName);
}

int TkvTableFonts::IndexOfFile(const UnicodeString& AFileName) const
{
  return FindIndex(FSortFiles, FFontFiles, AFileName);
}

UnicodeString TkvTableFonts::GetFileName(const UnicodeString& AFontName)
{
  EnsureLoaded();
  std::lock_guard<std::mutex> guard(FLock);
  const int i = IndexOfName(AFontName);
  return i >= 0 && i < FFontFiles.Count() ? FFontFiles.Get(i) : UnicodeString();
}

UnicodeString TkvTableFonts::GetFontName(const UnicodeString& AFileName)
{
  EnsureLoaded();
  std::lock_guard<std::mutex> guard(FLock);
  const int i = IndexOfFile(AFileName);
  return i >= 0 && i < FFontNames.Count() ? FFontNames.Get(i) : UnicodeString();
}

TkvFontType TkvTableFonts::GetFontType(const UnicodeString& AFontName)
{
  EnsureLoaded();
  std::lock_guard<std::mutex> guard(FLock);
  if (FHasLastType && FLastTypeName == AFontName) return FLastType;
  const int i = IndexOfName(AFontName);
  const TkvFontType type = i < 0 || i >= FFontFiles.Count()
                               ? ftUndefined
                               : static_cast<TkvFontType>(reinterpret_cast<uintptr_t>(FFontFiles.GetObject(i)));
  FLastTypeName = AFontName;
  FLastType = type;
  FHasLastType = true;
  return type;
}

int TkvTableFonts::Count()
{
  EnsureLoaded();
  std::lock_guard<std::mutex> guard(FLock);
  return FFontNames.Count();
}

UnicodeString TkvTableFonts::FontNameAt(int Index)
{
  std::lock_guard<std::mutex> guard(FLock);
  return FFontNames.Get(Index);
}

UnicodeString TkvTableFonts::FileNameAt(int Index)
{
  std::lock_guard<std::mutex> guard(FLock);
  return FFontFiles.Get(Index);
}

TkvTableFonts& TableFonts()
{
  static TkvTableFonts table;
  return table;
}

UnicodeString GetFontFileName(const UnicodeString& AFaceName) { return TableFonts().GetFileName(AFaceName); }
UnicodeString GetFontNameOfFile(const UnicodeString& AFileName) { return TableFonts().GetFontName(AFileName); }
TkvFontType GetFontTypeOfFace(const UnicodeString& AFaceName) { return TableFonts().GetFontType(AFaceName); }

bool IsNotTrueTypeFace(const UnicodeString& AFaceName)
{
  const TkvFontType t = GetFontTypeOfFace(AFaceName);
  return t != ftTTF && t != ftTTC;
}

// ---------------------------------------------------------------------------------------------------------------
// The font-families document

namespace {

constexpr int TrueTypeFontType = 4;
constexpr int RasterFontType = 1;

int EnumFontType(const gfx::InstalledFace& F)
{
  if (F.format == "TrueType" || F.format == "CFF") return TrueTypeFontType;
  return F.scalable ? 0 : RasterFontType;
}

int EnumFontFlags(const gfx::InstalledFace& F)
{
  int flags = 0;
  if (F.italic) flags |= 0x1;
  if (F.weight >= 700) flags |= 0x20;
  if (flags == 0) flags |= 0x40;
  if (F.format == "CFF") flags |= 0x20000;
  return flags;
}

}  // namespace

TObjectPtr<TkvNode> BuildFontFamiliesDocument(const std::vector<gfx::InstalledFace>& AFaces)
{
  TObjectPtr<TkvNode> root(new TkvNode());
  root->SetName(u"Fonts");
  root->AddAttribNV(u"version", u"1.0");
  std::map<UnicodeString, TkvNode*> fullNames;  // compared case-sensitively
  for (const gfx::InstalledFace& f : AFaces) {
    if (f.fullName.empty()) continue;
    for (const UnicodeString& family : f.families) {
      if (family.empty()) continue;
      TkvNode*& full = fullNames[f.fullName];
      if (!full) {
        full = root->AddChildNV(u"FullName", u"");
        full->AddAttribNV(u"name", f.fullName);
      }
      if (full->GetNodeByAttribValue(u"FaceName", u"name", family, true)) continue;  // the first entry wins
      TkvNode* face = full->AddChildNV(u"FaceName", u"");
      face->AddAttribNV(u"name", family);
      face->AddAttribNV(u"Style", f.style);
      face->AddAttribNV(u"CharSet", u"1");
      face->AddAttribNV(u"FontType", IntToStr(EnumFontType(f)));
      face->AddAttribNV(u"FontFlags", IntToStr(EnumFontFlags(f)));
      face->AddAttribNV(u"Script", u"");
    }
  }
  return root;
}

const TkvNode& FontFamiliesDocument()
{
  static const TObjectPtr<TkvNode> document = BuildFontFamiliesDocument(InstalledFaces());
  return *document;
}

TkvFaceKinds::TkvFaceKinds(const TkvNode& ADocument)
{
  for (int i = 0; i < ADocument.ChildNodesCount(); ++i) {
    auto* full = dynamic_cast<const TkvNode*>(ADocument.GetChildNode(i));
    if (!full || full->Name() != u"FullName") continue;
    for (int j = 0; j < full->ChildNodesCount(); ++j) {
      const TkvNodeSample* face = full->GetChildNode(j);
      if (!face || !SameText(face->GetName(), u"FaceName")) continue;
      const TkvNodeSample* name = face->GetAttributeByName(u"name");
      if (!name) continue;
      const TkvNodeSample* type = face->GetAttributeByName(u"FontType");
      const int t = type ? StrToIntDef(type->Value(), 0) : 0;
      FKinds.try_emplace(UpperCase(name->Value()), (t & TrueTypeFontType) ? 1 : t == 0 ? -1 : 0);
    }
  }
}

TkvFaceKinds::TkvFaceKinds(const std::vector<gfx::InstalledFace>& AFaces)
{
  // The document lists the full names in the order they first come, each with the families of its faces (the first
  // entry of a family, compared with case, wins there): a family answers as under the earliest full name that has it.
  std::map<UnicodeString, int> fullNames;  // compared case-sensitively, as the document's
  std::unordered_map<UnicodeString, int> order;
  for (const gfx::InstalledFace& f : AFaces) {
    if (f.fullName.empty()) continue;
    for (const UnicodeString& family : f.families) {
      if (family.empty()) continue;
      const int full = fullNames.try_emplace(f.fullName, int(fullNames.size())).first->second;
      const int t = EnumFontType(f);
      const int kind = (t & TrueTypeFontType) ? 1 : t == 0 ? -1 : 0;
      const UnicodeString key = UpperCase(family);
      const auto [it, added] = order.try_emplace(key, full);
      if (added || full < it->second) {
        it->second = full;
        FKinds[key] = kind;
      }
    }
  }
}

int TkvFaceKinds::Kind(const UnicodeString& AFaceName) const
{
  const auto it = FKinds.find(UpperCase(AFaceName));
  return it == FKinds.end() ? -1 : it->second;
}

int GetFaceTrueTypeKind(const TkvNode& ADocument, const UnicodeString& AFaceName)
{
  return TkvFaceKinds(ADocument).Kind(AFaceName);
}

int GetFaceTrueTypeKind(const UnicodeString& AFaceName)
{
  static const TkvFaceKinds kinds(InstalledFaces());
  return kinds.Kind(AFaceName);
}

// ---------------------------------------------------------------------------------------------------------------

bool FontHasGlyph(TmvFont& AFont, uint32_t ACode)
{
  AFont.SetHeight(5472);
  const TmvFontStyles style = AFont.Style();
  auto face = gfx::FontResolver::Instance().resolve(AFont.Name(), style.Contains(fmBold), style.Contains(fmItalic));
  if (!face) return false;
  gfx::FontResolver::FreeTypeLock lock(gfx::FontResolver::Instance());
  FT_Face ft = lock.face(face->path(), face->index());
  return ft && plat::FreeType().Get_Char_Index(ft, ACode) != 0;
}

UnicodeString RemoveStyleFromFaceName(const UnicodeString& AName)
{
  size_t cut = UnicodeString::npos;
  for (const char16_t* mark : {u" Bold", u" Italic", u"  ("}) cut = std::min(cut, AName.find(mark));
  return cut == UnicodeString::npos ? AName : AName.substr(0, cut);
}

TmvFontStyles FontStyleFlagsFromName(const UnicodeString& AName)
{
  TmvFontStyles result;
  if (AName.find(u" Bold") != UnicodeString::npos) result.Include(fmBold);
  if (AName.find(u" Italic") != UnicodeString::npos) result.Include(fmItalic);
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Folders

namespace {

UnicodeString FolderText(const fs::path& P)
{
  std::error_code ec;
  if (P.empty() || !fs::is_directory(P, ec)) return {};
  UnicodeString s = Utf8ToUnicode(P.string());
  if (s.back() != u'/') s += u'/';
  return s;
}

// The first font folder the user may write to that lies in the user's own folders, else the first one.
UnicodeString FindFontsFolder()
{
  const auto& folders = plat::FontFolders();
  const fs::path data = plat::XdgBaseFolder("XDG_DATA_HOME", ".local/share");
  const char* homeEnv = std::getenv("HOME");
  const std::string home = homeEnv ? homeEnv : "";
  for (const fs::path& f : folders) {
    const std::string s = f.string();
    const bool own = (!home.empty() && s.rfind(home + "/", 0) == 0) || (!data.empty() && s.rfind(data.string(), 0) == 0);
    if (own && access(s.c_str(), W_OK) == 0) return FolderText(f);
  }
  return folders.empty() ? UnicodeString() : FolderText(folders.front());
}

}  // namespace

const UnicodeString& GetFontsFolder()
{
  static const UnicodeString folder = FindFontsFolder();
  return folder;
}

bool GetSpecialFolderPath(int ACSIDL, UnicodeString& APath)
{
  switch (ACSIDL) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: APath = FolderText(plat::DesktopFolder()); break;
    case CSIDL_PERSONAL: APath = FolderText(plat::XdgUserFolder("XDG_DOCUMENTS_DIR")); break;
    case CSIDL_TEMPLATES: APath = FolderText(plat::XdgUserFolder("XDG_TEMPLATES_DIR")); break;
    case CSIDL_FONTS: APath = GetFontsFolder(); break;
    case CSIDL_APPDATA: APath = FolderText(plat::XdgBaseFolder("XDG_CONFIG_HOME", ".config")); break;
    case CSIDL_INTERNET_CACHE: APath = FolderText(plat::XdgBaseFolder("XDG_CACHE_HOME", ".cache")); break;
    default: APath.clear();
  }
  return !APath.empty();
}
