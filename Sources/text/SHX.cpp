#include "text/SHX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <system_error>

#include "foundation/kvFunctionText.h"
#include "platform/CodePages.h"
#include "platform/PathResolver.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Existence caches of font files and folders: one per process, guarded by one lock. The file system is asked
// outside the lock; two threads that miss the same path at once both ask and store the same answer.

struct TextLess {
  bool operator()(const UnicodeString& A, const UnicodeString& B) const { return CompareText(A, B) < 0; }
};

struct ExistenceCaches {
  std::mutex Lock;
  std::map<UnicodeString, bool, TextLess> Files;
  std::map<UnicodeString, bool, TextLess> Folders;
  // The local folders found for the folder parts of font paths (only those found): the fonts of a search path share
  // a few folders, and finding one without regard to case lists every folder above it.
  std::map<UnicodeString, fs::path, TextLess> LocalFolders;
};

ExistenceCaches& Caches()
{
  static ExistenceCaches caches;
  return caches;
}

enum class PathKind { File, Folder };

bool CachedExists(std::map<UnicodeString, bool, TextLess>& Cache, const UnicodeString& APath, PathKind Kind)
{
  ExistenceCaches& c = Caches();
  {
    std::lock_guard<std::mutex> guard(c.Lock);
    auto it = Cache.find(APath);
    if (it != Cache.end()) return it->second;
  }
  bool exists = false;
  const fs::path local = SHXLocalPath(APath);
  if (!local.empty()) {
    std::error_code ec;
    exists = Kind == PathKind::File ? fs::is_regular_file(local, ec) : fs::is_directory(local, ec);
  }
  std::lock_guard<std::mutex> guard(c.Lock);
  return Cache.emplace(APath, exists).first->second;
}

// ---------------------------------------------------------------------------------------------------------------
// Reading the file.

const char* const HeaderShapes10 = "AutoCAD-86 shapes 1.0";
const char* const HeaderShapes11 = "AutoCAD-86 shapes 1.1";
const char* const HeaderBigFont = "AutoCAD-86 bigfont 1.0";
const char* const HeaderUniFont = "AutoCAD-86 unifont 1.0";

// Longest shape name taken from a definition.
constexpr size_t MaxShapeNameLength = 129;

uint16_t ReadU16(plat::TStream& S)
{
  uint8_t b[2];
  S.ReadBuffer(b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

[[noreturn]] void PastEnd() { throw plat::EReadError("SHX font data runs past the end of the file"); }

// Position of the 0 byte that ends the name of a definition; the definition's length when there is none.
size_t NameEnd(const std::vector<uint8_t>& Bytes)
{
  const auto it = std::find(Bytes.begin(), Bytes.end(), uint8_t(0));
  return static_cast<size_t>(it - Bytes.begin());
}

// The name of a definition, one byte a character, upper-cased.
UnicodeString ShapeNameOf(const std::vector<uint8_t>& Bytes)
{
  const size_t n = std::min(NameEnd(Bytes), MaxShapeNameLength);
  UnicodeString name;
  name.reserve(n);
  for (size_t i = 0; i < n; ++i) name.push_back(static_cast<char16_t>(Bytes[i]));
  return UpperCase(name);
}

fs::path OpenableLocalPath(const UnicodeString& APath)
{
  const fs::path local = SHXLocalPath(APath);
  std::error_code ec;
  if (local.empty() || !fs::is_regular_file(local, ec))
    throw plat::EFOpenError("Cannot open SHX font \"" + UnicodeToUtf8(APath) + "\"");
  return local;
}

// ---------------------------------------------------------------------------------------------------------------
// Interpreting shapes.

struct TDirection {
  double DX, DY;
};

// Unit steps of the sixteen vector directions, counter-clockwise from east.
constexpr TDirection VectorDirections[16] = {{1, 0},    {1, 0.5},   {1, 1},    {0.5, 1}, {0, 1},    {-0.5, 1},
                                             {-1, 1},   {-1, 0.5},  {-1, 0},   {-1, -0.5}, {-1, -1}, {-0.5, -1},
                                             {0, -1},   {0.5, -1},  {1, -1},   {1, -0.5}};


double CosDeg(double Deg) { return std::cos(Deg * kvDegToRad); }
double SinDeg(double Deg) { return std::sin(Deg * kvDegToRad); }

// The bounds of the drawn strokes of a polyline, arcs sampled along their curve.
void ComputeStrokeBounds(const TkvSHXVertexList& L, TkvSHXShapeMetrics& M)
{
  double minX = 100000, minY = 100000, maxX = -100000, maxY = -100000;
  bool drawn = false;
  auto extend = [&](double x, double y) {
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  };
  for (size_t i = 1; i < L.size(); ++i) {
    if (L[i].PenDown != 1) continue;
    extend(L[i - 1].X, L[i - 1].Y);
    extend(L[i].X, L[i].Y);
    drawn = true;
  }
  for (size_t i = 1; i < L.size(); ++i) {
    const double b = L[i].Bulge;
    if (L[i].PenDown != 1 || b == 0) continue;
    const double x0 = L[i - 1].X, y0 = L[i - 1].Y, x1 = L[i].X, y1 = L[i].Y;
    const double d = (1 / b - b) / 2;
    const double cx = (x0 + x1 - (y1 - y0) * d) / 2;
    const double cy = (d * (x1 - x0) + y0 + y1) / 2;
    const int n = std::fabs(b) >= 0.5 ? 15 : 5;
    const double step = 4 * std::atan(b) / n;
    for (int k = 1; k <= n; ++k) {
      const double a = step * k, c = std::cos(a), s = std::sin(a);
      extend(cx + (x0 - cx) * c - (y0 - cy) * s, cy + (x0 - cx) * s + (y0 - cy) * c);
    }
  }
  if (!drawn) {
    M.FirstDown = M.LastDown = M.Top = M.Bottom = 0;
    return;
  }
  M.FirstDown = minX;
  M.LastDown = maxX;
  M.Top = maxY;
  M.Bottom = minY;
}

// Appends the vertices of a polyline scaled by Scale and placed at (X, Y). The list grows geometrically as vectors
// do: a run of many characters is appended in linear time.
void AppendPlaced(const TkvSHXVertexList& From, double X, double Y, double Scale, TkvSHXVertexList& To)
{
  for (const TkvSHXVertex& v : From) To.push_back({X + v.X * Scale, Y + v.Y * Scale, v.Bulge, v.PenDown});
}

// Whether n more vertices fit in a list of Size vertices that may hold at most Max.
bool Fits(size_t Size, size_t N, size_t Max) { return Size <= Max && N <= Max - Size; }

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Existence caches and paths.

fs::path SHXLocalPath(const UnicodeString& APath)
{
  const size_t slash = APath.find_last_of(u"\\/");
  if (slash == UnicodeString::npos || slash + 1 == APath.size()) return plat::ResolveWindowsPath(APath);
  // The folder part keeps its last separator ("C:\" names the root).
  const UnicodeString folderPart = APath.substr(0, slash + 1);
  ExistenceCaches& c = Caches();
  fs::path folder;
  {
    std::lock_guard<std::mutex> guard(c.Lock);
    if (auto it = c.LocalFolders.find(folderPart); it != c.LocalFolders.end()) folder = it->second;
  }
  if (folder.empty()) {
    folder = plat::ResolveWindowsPath(folderPart);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return {};
    std::lock_guard<std::mutex> guard(c.Lock);
    c.LocalFolders.emplace(folderPart, folder);
  }
  return plat::ResolveWindowsPath(std::u16string_view(APath).substr(slash + 1), folder);
}

bool SHXFileExists(const UnicodeString& APath) { return CachedExists(Caches().Files, APath, PathKind::File); }

bool SHXFolderExists(const UnicodeString& APath) { return CachedExists(Caches().Folders, APath, PathKind::Folder); }

void SetSHXFileExists(const UnicodeString& APath, bool AExists)
{
  ExistenceCaches& c = Caches();
  std::lock_guard<std::mutex> guard(c.Lock);
  auto it = c.Files.find(APath);
  if (it != c.Files.end()) it->second = AExists;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvSHXFont: loading.

TkvSHXFont::TkvSHXFont(const UnicodeString& AFontPath) : FName(AFontPath) { std::fill_n(FixedTable, 255, -1); }

TkvSHXFont::~TkvSHXFont() = default;

void TkvSHXFont::ClearShapes()
{
  FShapes.clear();
  std::fill_n(FixedTable, 255, -1);
  FIsShape = false;
  FAbove = FBelow = 0;
  FNumChars = 0;
  FModes = FEmbtype = FEncoding = 0;
  NBigFontRanges = 0;
  FExtndBig = false;
  FCharHeight = FCharWidth = 0;
}

bool TkvSHXFont::Load()
{
  if (!SHXFileExists(FName)) return false;
  try {
    FLocalPath = OpenableLocalPath(FName);
    plat::TFileStream s(FLocalPath, plat::fmOpenRead);
    DetectSHXKind(s);
    if (FKind != tkUndefined) {
      ClearShapes();
      switch (FKind) {
        case tkNormSHX: ReadShapesFile(s); break;
        case tkBigSHX: ReadBigFont(s); break;
        case tkUnicodeSHX: ReadUnicodeFont(s); break;
        case tkUndefined: break;
      }
    }
    return true;
  } catch (const std::exception&) {
    FKind = tkUndefined;
    FLocalPath.clear();
    ClearShapes();
    SetSHXFileExists(FName, false);
    return false;
  }
}

void TkvSHXFont::DetectSHXKind(plat::TStream& S)
{
  char head[129] = {};
  S.SetPosition(0);
  const auto got = static_cast<size_t>(S.Read(head, sizeof(head)));
  auto is = [&](const char* text) {
    const size_t n = std::strlen(text);
    return got >= n && std::memcmp(head, text, n) == 0;
  };
  if (is(HeaderShapes11) || is(HeaderShapes10))
    FKind = tkNormSHX;
  else if (is(HeaderBigFont))
    FKind = tkBigSHX;
  else if (is(HeaderUniFont))
    FKind = tkUnicodeSHX;
  else
    FKind = tkUndefined;
}

// Reads the definition of a record (bounds checked against the file) and takes its name.
void TkvSHXFont::ReadDefinition(plat::TStream& S, TkvSHXRecord& R)
{
  if (static_cast<int64_t>(R.BytesPos) + R.DefBytes > S.Size()) PastEnd();
  auto bytes = std::make_unique<std::vector<uint8_t>>(R.DefBytes);
  S.SetPosition(R.BytesPos);
  S.ReadBuffer(bytes->data(), R.DefBytes);
  R.ShapeName = ShapeNameOf(*bytes);
  R.ShapeBytes = std::move(bytes);
}

// Above, below and modes (and the kind's extras) from the definition of the font information; bytes the definition
// does not hold stay 0.
void TkvSHXFont::TakeFontInformation(const TkvSHXRecord& R)
{
  if (!R.ShapeBytes) return;
  const std::vector<uint8_t>& b = *R.ShapeBytes;
  const size_t n = NameEnd(b);
  auto at = [&](size_t i) -> uint8_t { return i < b.size() ? b[i] : 0; };
  if (FKind == tkBigSHX && b.size() == n + 6) {
    FExtndBig = true;
    FCharHeight = at(n + 1);
    FModes = at(n + 3);
    FCharWidth = at(n + 4);
    return;
  }
  FAbove = at(n + 1);
  FBelow = at(n + 2);
  FModes = at(n + 3);
  if (FKind == tkUnicodeSHX) {
    FEncoding = at(n + 4);
    FEmbtype = at(n + 5);
  }
}

void TkvSHXFont::ReadShapesFile(plat::TStream& S)
{
  S.SetPosition(28);
  const uint16_t count = ReadU16(S);
  const int64_t indexEnd = 30 + 4 * static_cast<int64_t>(count);
  if (indexEnd > S.Size()) PastEnd();
  FShapes.resize(count);
  FNumChars = count;
  for (auto& r : FShapes) {
    r.ShapeNumber = ReadU16(S);
    r.DefBytes = ReadU16(S);
  }
  for (int i = 0; i < count; ++i) {
    const uint16_t number = FShapes[i].ShapeNumber;
    if (number >= 1 && number <= 255) FixedTable[number - 1] = i;
  }
  // Definitions follow the index back to back. A position beyond the file fails when that shape is read.
  uint64_t pos = static_cast<uint64_t>(indexEnd);
  for (auto& r : FShapes) {
    r.BytesPos = static_cast<uint32_t>(std::min<uint64_t>(pos, UINT32_MAX));
    pos += r.DefBytes;
  }
  for (auto& r : FShapes) {
    if (r.ShapeNumber != 0) continue;
    // A text font: its information now, every other definition on first use.
    ReadDefinition(S, r);
    TakeFontInformation(r);
    return;
  }
  // A shape file: names are needed for lookup by name.
  FIsShape = true;
  for (auto& r : FShapes) {
    ReadDefinition(S, r);
    r.ShapeBytes.reset();
  }
}

void TkvSHXFont::SortShapes()
{
  std::stable_sort(FShapes.begin(), FShapes.end(),
                   [](const TkvSHXRecord& a, const TkvSHXRecord& b) { return a.ShapeNumber < b.ShapeNumber; });
}

void TkvSHXFont::ReadBigFont(plat::TStream& S)
{
  S.SetPosition(27);
  ReadU16(S);  // the stored number of entries; the number actually taken replaces it
  const uint16_t ranges = ReadU16(S);
  // At most 64 ranges are kept; the rest of the table is skipped by its declared size.
  NBigFontRanges = std::min<uint16_t>(ranges, 64);
  for (int i = 0; i < NBigFontRanges; ++i) {
    BigFontRanges[i][0] = ReadU16(S);
    BigFontRanges[i][1] = ReadU16(S);
  }
  int64_t pos = 31 + 4 * static_cast<int64_t>(ranges);
  // The index runs until the entry that reaches the first definition, whose offset the first entry gives. It is
  // read as one block, which must lie inside the file.
  if (pos + 8 > S.Size()) PastEnd();
  S.SetPosition(pos);
  uint8_t first[8];
  S.ReadBuffer(first, 8);
  const uint32_t firstOffset = static_cast<uint32_t>(first[4]) | (static_cast<uint32_t>(first[5]) << 8) |
                               (static_cast<uint32_t>(first[6]) << 16) | (static_cast<uint32_t>(first[7]) << 24);
  pos += 8;
  int64_t entries = 0;
  if (pos < firstOffset) entries = (static_cast<int64_t>(firstOffset) - pos + 7) / 8;
  if (pos + 8 * entries > S.Size()) PastEnd();
  std::vector<uint8_t> index(static_cast<size_t>(8 * (entries + 1)));
  std::memcpy(index.data(), first, 8);
  if (entries > 0) S.ReadBuffer(index.data() + 8, 8 * entries);

  std::vector<TkvSHXRecord> records;
  for (int64_t e = 0; e <= entries; ++e) {
    const uint8_t* p = index.data() + 8 * e;
    const uint16_t number = static_cast<uint16_t>(p[0] | (p[1] << 8));
    if (e > 0 && number == 0) continue;
    if (records.size() >= UINT16_MAX) throw plat::EReadError("SHX big font holds too many shapes");
    TkvSHXRecord r;
    r.ShapeNumber = number;
    r.DefBytes = static_cast<uint16_t>(p[2] | (p[3] << 8));
    r.BytesPos = static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
                 (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
    records.push_back(std::move(r));
  }
  FShapes = std::move(records);
  FNumChars = static_cast<uint16_t>(FShapes.size());
  SortShapes();
  if (!FShapes.empty() && FShapes.front().ShapeNumber == 0) {
    ReadDefinition(S, FShapes.front());
    TakeFontInformation(FShapes.front());
  }
}

void TkvSHXFont::ReadUnicodeFont(plat::TStream& S)
{
  S.SetPosition(25);
  const uint16_t count = ReadU16(S);
  TkvSHXRecord info;
  info.ShapeNumber = ReadU16(S);
  info.DefBytes = ReadU16(S);
  info.BytesPos = 31;
  // Every entry after the information holds at least its number and length.
  const int64_t more = count > 0 ? count - 1 : 0;
  if (31 + static_cast<int64_t>(info.DefBytes) + 4 * more > S.Size()) PastEnd();
  ReadDefinition(S, info);
  TakeFontInformation(info);
  std::vector<TkvSHXRecord> records;
  records.reserve(static_cast<size_t>(more) + 1);
  records.push_back(std::move(info));
  int64_t pos = 31 + static_cast<int64_t>(records.front().DefBytes);
  for (int64_t i = 0; i < more; ++i) {
    if (pos + 4 > S.Size()) PastEnd();
    S.SetPosition(pos);
    TkvSHXRecord r;
    r.ShapeNumber = ReadU16(S);
    r.DefBytes = ReadU16(S);
    r.BytesPos = static_cast<uint32_t>(pos + 4);
    pos += 4 + r.DefBytes;
    if (pos > S.Size()) PastEnd();
    records.push_back(std::move(r));
  }
  FShapes = std::move(records);
  FNumChars = static_cast<uint16_t>(FShapes.size());
  SortShapes();
}

bool TkvSHXFont::LoadShapeBytes(int Index)
{
  if (!SHXFileExists(FName) || Index < 0 || Index >= static_cast<int>(FShapes.size())) return false;
  TkvSHXRecord& r = FShapes[Index];
  try {
    if (FLocalPath.empty()) FLocalPath = OpenableLocalPath(FName);
    plat::TFileStream s(FLocalPath, plat::fmOpenRead);
    r.ShapeBytes.reset();
    ReadDefinition(s, r);
    return true;
  } catch (const std::exception&) {
    SetSHXFileExists(FName, false);
    r.ShapeBytes.reset();
    return false;
  }
}

double TkvSHXFont::LineFeed()
{
  if (FLineFeed != 0) return FLineFeed;
  TkvFontParams params;
  TkvSHXFontList::MeasureTextRun(this, nullptr, AnsiString(1, '\n'), UnicodeString(), TmvFontStyles(), false, 0,
                                 params);
  return params.Height;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvSHXFont: lookup.

int TkvSHXFont::IndexOfShape(uint32_t Number) const
{
  if (Number == 0) return -1;
  switch (FKind) {
    case tkNormSHX:
      return Number <= 255 ? FixedTable[Number - 1] : -1;
    case tkBigSHX:
    case tkUnicodeSHX: {
      if (Number > UINT16_MAX) return -1;
      const auto it = std::lower_bound(FShapes.begin(), FShapes.end(), Number,
                                       [](const TkvSHXRecord& r, uint32_t n) { return r.ShapeNumber < n; });
      if (it == FShapes.end() || it->ShapeNumber != Number) return -1;
      return static_cast<int>(it - FShapes.begin());
    }
    case tkUndefined: break;
  }
  return -1;
}

bool TkvSHXFont::IsLeadByte(uint8_t B) const
{
  for (int i = 0; i < NBigFontRanges; ++i)
    if (B >= static_cast<uint8_t>(BigFontRanges[i][0]) && B <= static_cast<uint8_t>(BigFontRanges[i][1])) return true;
  return false;
}

bool TkvSHXFont::IsBigChar(uint8_t Lead, uint8_t Trail) const
{
  return IsLeadByte(Lead) && IndexOfShape(Lead * 256u + Trail) >= 0;
}

bool TkvSHXFont::IsBigCharW(uint16_t Code) const
{
  return IsBigChar(static_cast<uint8_t>(Code >> 8), static_cast<uint8_t>(Code & 0xFF));
}

bool TkvSHXFont::FindShapeByNameOrNumber(uint16_t& Number, UnicodeString& AName) const
{
  const size_t n = std::min<size_t>(FNumChars, FShapes.size());
  if (!AName.empty()) {
    const UnicodeString upper = UpperCase(AName);
    for (size_t i = 0; i < n; ++i)
      if (FShapes[i].ShapeName == upper) {
        Number = FShapes[i].ShapeNumber;
        return true;
      }
    return false;
  }
  for (size_t i = 0; i < n; ++i)
    if (FShapes[i].ShapeNumber == Number) {
      AName = FShapes[i].ShapeName;
      return true;
    }
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvSHXFont: the byte-code interpreter.

// Runs a shape's byte codes into List, the shape's own polyline being built, which holds at most
// SHXMaxGlyphVertices vertices. Levels receives how many shapes deep the polyline nests.
TkvSHXFont::TBuildResult TkvSHXFont::InterpretShapeBytes(int Index, bool Vertical, double& X, double& Y,
                                                         double& Scale, TkvSHXVertexList& List, uint8_t& Levels)
{
  const TkvSHXRecord& rec = FShapes[Index];
  Levels = 1;
  if (!rec.ShapeBytes) return brFailed;
  const std::vector<uint8_t>& bytes = *rec.ShapeBytes;
  size_t p = NameEnd(bytes) + 1;
  auto next = [&](uint8_t& b) {
    if (p >= bytes.size()) return false;
    b = bytes[p++];
    return true;
  };
  auto nextSigned = [&](int& v) {
    uint8_t b;
    if (!next(b)) return false;
    v = static_cast<int8_t>(b);
    return true;
  };

  const double originX = X, originY = Y;
  // Every vertex counts against the budget of one character.
  auto add = [&](const TkvSHXVertex& v) {
    if (List.size() >= SHXMaxGlyphVertices) {
      FVertexBudgetExceeded = true;
      return false;
    }
    List.push_back(v);
    return true;
  };
  if (!add({X, Y, 0, 0})) return brFailed;
  bool pen = true;
  bool skip = false;
  struct {
    double X, Y;
  } stack[4];
  int depth = 0;
  auto moveBy = [&](double dx, double dy, double bulge) {
    X += dx;
    Y += dy;
    return add({X, Y, bulge, static_cast<uint8_t>(pen ? 1 : 0)});
  };

  // Running out of bytes, also inside a command's operands, ends the shape like code 0.
  uint8_t code;
  while (next(code)) {
    const bool skipping = skip;
    skip = false;
    switch (code) {
      case 0:
        return brBuilt;
      case 1:
        if (!skipping) pen = true;
        break;
      case 2:
        if (!skipping) pen = false;
        break;
      case 3: {
        uint8_t n;
        if (!next(n)) return brBuilt;
        if (!skipping && n != 0) Scale /= n;
        break;
      }
      case 4: {
        uint8_t n;
        if (!next(n)) return brBuilt;
        if (!skipping) Scale *= n;
        break;
      }
      case 5:
        // A push onto the full stack is ignored: a later pop returns the fourth position.
        if (!skipping && depth < 4) stack[depth++] = {X, Y};
        break;
      case 6:
        if (!skipping && depth > 0) {
          --depth;
          X = stack[depth].X;
          Y = stack[depth].Y;
          if (!add({X, Y, 0, 0})) return brFailed;
        }
        break;
      case 7: {
        uint8_t hi = 0, lo;
        if (FExtndBig) {
          // A sub-character: a 0 byte, its number, its origin inside this shape, a width and a height (not used).
          uint8_t zero, ox, oy, w, h;
          if (!next(zero) || !next(hi) || !next(lo) || !next(ox) || !next(oy) || !next(w) || !next(h)) return brBuilt;
          if (skipping) break;
          // It starts at its origin and shares the scale, which its own scale codes change.
          X = originX + ox * Scale;
          Y = originY + oy * Scale;
        } else {
          if (FKind != tkNormSHX && !next(hi)) return brBuilt;
          if (!next(lo)) return brBuilt;
          if (skipping) break;
        }
        const TBuildResult sub = AppendSubshape(hi * 256u + lo, X, Y, List, Vertical, Scale, Levels);
        if (sub != brBuilt) return sub;
        break;
      }
      case 8: {
        int dx, dy;
        if (!nextSigned(dx) || !nextSigned(dy)) return brBuilt;
        if (!skipping && !moveBy(dx * Scale, dy * Scale, 0)) return brFailed;
        break;
      }
      case 9:
        for (;;) {
          int dx, dy;
          if (!nextSigned(dx) || !nextSigned(dy)) return brBuilt;
          if (dx == 0 && dy == 0) break;
          if (!skipping && !moveBy(dx * Scale, dy * Scale, 0)) return brFailed;
        }
        break;
      case 10: {
        uint8_t radius, octant;
        if (!next(radius) || !next(octant)) return brBuilt;
        if (skipping) break;
        const double r = radius * Scale;
        const bool cw = (octant & 0x80) != 0;
        const int s = (octant >> 4) & 7;
        const int c = octant & 0x0F;
        const double cx = X - r * CosDeg(45.0 * s), cy = Y - r * SinDeg(45.0 * s);
        const uint8_t penFlag = pen ? 1 : 0;
        if (c != 0) {
          const int e = cw ? s - c : s + c;
          X = cx + r * CosDeg(45.0 * e);
          Y = cy + r * SinDeg(45.0 * e);
          const double bulge = std::tan(c * 11.25 * kvDegToRad);
          if (!add({X, Y, cw ? -bulge : bulge, penFlag})) return brFailed;
        } else {
          // A full circle: two half circles, ending where it began.
          const int e = cw ? s - 4 : s + 4;
          const double bulge = cw ? -1.0 : 1.0;
          if (!add({cx + r * CosDeg(45.0 * e), cy + r * SinDeg(45.0 * e), bulge, penFlag})) return brFailed;
          if (!add({X, Y, bulge, penFlag})) return brFailed;
        }
        break;
      }
      case 11: {
        uint8_t startOffset, endOffset, hi, lo, octant;
        if (!next(startOffset) || !next(endOffset) || !next(hi) || !next(lo) || !next(octant)) return brBuilt;
        if (skipping) break;
        const double r = (hi * 256.0 + lo) * Scale;
        const bool cw = (octant & 0x80) != 0;
        const int s = (octant >> 4) & 7;
        int c = octant & 0x0F;
        if (c == 0) c = 8;
        // Offsets are in 256ths of an octant, taken as whole degrees rounded up.
        const int so = (startOffset * 45 + 255) / 256;
        int eo = (endOffset * 45 + 255) / 256;
        if (eo == 0) eo = 45;
        const int sweep = (c - 1) * 45 + eo;
        const double a0 = cw ? 45.0 * s - so : 45.0 * s + so;
        const double a1 = cw ? 45.0 * s - sweep : 45.0 * s + sweep;
        if (!moveBy(r * (CosDeg(a1) - CosDeg(a0)), r * (SinDeg(a1) - SinDeg(a0)), std::tan((a1 - a0) / 4 * kvDegToRad)))
          return brFailed;
        break;
      }
      case 12: {
        int dx, dy, h;
        if (!nextSigned(dx) || !nextSigned(dy) || !nextSigned(h)) return brBuilt;
        if (!skipping && !moveBy(dx * Scale, dy * Scale, h / 127.0)) return brFailed;
        break;
      }
      case 13:
        for (;;) {
          int dx, dy, h;
          if (!nextSigned(dx) || !nextSigned(dy)) return brBuilt;
          if (dx == 0 && dy == 0) break;
          if (!nextSigned(h)) return brBuilt;
          if (!skipping && !moveBy(dx * Scale, dy * Scale, h / 127.0)) return brFailed;
        }
        break;
      case 14:
        // The next command acts only in vertical text.
        if (!skipping) skip = !Vertical;
        break;
      case 15:
        break;
      default: {
        if (skipping) break;
        const int length = code >> 4;
        const TDirection& d = VectorDirections[code & 0x0F];
        if (!moveBy(length * d.DX * Scale, length * d.DY * Scale, 0)) return brFailed;
        break;
      }
    }
  }
  return brBuilt;
}

// A subshape inside the polyline being built: its own polyline (built once) is appended placed and scaled, within
// the budget and the nesting bound of the character being built.
TkvSHXFont::TBuildResult TkvSHXFont::AppendSubshape(uint32_t Number, double& X, double& Y, TkvSHXVertexList& List,
                                                    bool Vertical, double& Scale, uint8_t& Levels)
{
  const int index = IndexOfShape(Number);
  if (index < 0) return brFailed;
  const TBuildResult built = BuildShape(index, Vertical);
  if (built != brBuilt) return built;
  TkvSHXRecord& rec = FShapes[index];
  if (rec.Levels(Vertical) >= SHXMaxSubshapeDepth) return brFailed;
  Levels = std::max<uint8_t>(Levels, rec.Levels(Vertical) + 1);
  const TkvSHXVertexList& poly = *rec.Poly(Vertical);
  if (!Fits(List.size(), poly.size(), SHXMaxGlyphVertices)) {
    FVertexBudgetExceeded = true;
    return brFailed;
  }
  AppendPlaced(poly, X, Y, Scale, List);
  const TkvSHXShapeMetrics& m = rec.Metrics(Vertical);
  X += m.Xoff * Scale;
  Y += m.Yoff * Scale;
  Scale *= m.Scaleoff;
  return brBuilt;
}

// Makes sure the polyline of a shape for one orientation is cached. Each shape is read and run at most once per
// orientation: a success is cached, a failure remembered. Only a build cut off by the nesting of the builds around it
// is left to be tried again; the outermost build has nothing around it, so there it fails for good.
TkvSHXFont::TBuildResult TkvSHXFont::BuildShape(int Index, bool Vertical)
{
  TkvSHXRecord& rec = FShapes[Index];
  if (rec.Poly(Vertical)) return brBuilt;
  // A shape being built that is reached again refers to itself through its subshapes.
  if (rec.Failed(Vertical) || rec.Building) return brFailed;
  if (FBuildDepth >= SHXMaxSubshapeDepth) return brTooDeep;
  LoadShapeBytes(Index);
  TkvSHXShapeMetrics& m = rec.Metrics(Vertical);
  m.Xoff = m.Yoff = 0;
  m.Scaleoff = 1;
  m.Top = -100000;
  m.Bottom = 100000;
  m.LastDown = 0;
  auto poly = std::make_unique<TkvSHXVertexList>();
  uint8_t levels = 1;
  rec.Building = true;
  ++FBuildDepth;
  TBuildResult result = InterpretShapeBytes(Index, Vertical, m.Xoff, m.Yoff, m.Scaleoff, *poly, levels);
  --FBuildDepth;
  rec.Building = false;
  rec.ShapeBytes.reset();
  if (result == brTooDeep && FBuildDepth == 0) result = brFailed;
  if (result == brBuilt) {
    ComputeStrokeBounds(*poly, m);
    rec.Levels(Vertical) = levels;
    (Vertical ? rec.ShapePolyVert : rec.ShapePoly) = std::move(poly);
  } else if (result == brFailed) {
    rec.Failed(Vertical) = true;
  }
  return result;
}

bool TkvSHXFont::AppendShapePolyline(uint32_t Number, double& X, double& Y, TkvSHXVertexList& List, bool Vertical,
                                     double& Scale, size_t MaxListSize)
{
  const int index = IndexOfShape(Number);
  if (index < 0 || index >= static_cast<int>(FShapes.size())) return false;
  if (BuildShape(index, Vertical) != brBuilt) return false;
  TkvSHXRecord& rec = FShapes[index];
  const TkvSHXVertexList& poly = *rec.Poly(Vertical);
  if (poly.empty()) return false;
  if (!Fits(List.size(), poly.size(), MaxListSize)) {
    FVertexBudgetExceeded = true;
    return false;
  }
  AppendPlaced(poly, X, Y, Scale, List);
  TkvSHXShapeMetrics& m = rec.Metrics(Vertical);
  if (std::fabs(m.Top) > 90000) m.Top = m.Bottom = 0;
  X += m.Xoff * Scale;
  Y += m.Yoff * Scale;
  Scale *= m.Scaleoff;
  return true;
}

bool TkvSHXFont::GetSymbol(uint32_t Symb, bool Vert, double& OutY, double& OutX, TkvSHXVertexList& Poly,
                           bool Overscore, bool Underscore, bool /*Backward*/, double InY, double InX,
                           size_t MaxListSize)
{
  // The underscore and the overscore take two vertices each.
  const size_t scores = (Underscore ? 2 : 0) + (Overscore ? 2 : 0);
  if (MaxListSize < scores) {
    FVertexBudgetExceeded = true;
    return false;
  }
  double scale = 1, x = InX, y = InY;
  if (!AppendShapePolyline(Symb, x, y, Poly, Vert, scale, MaxListSize - scores)) return false;
  OutX = x;
  OutY = y;
  const double shift = 0.15 * (OutX - InX);
  if (Underscore) {
    const double ly = InY - 0.2 * FAbove;
    Poly.push_back({InX - shift, ly, 0, 0});
    Poly.push_back({OutX - shift, ly, 0, 1});
  }
  if (Overscore) {
    const double ly = InY + 1.2 * FAbove;
    Poly.push_back({InX - shift, ly, 0, 0});
    Poly.push_back({OutX - shift, ly, 0, 1});
  }
  return true;
}

bool TkvSHXFont::GetScaledSymbol(uint32_t Symb, bool Vert, double& OutY, double& OutX, TkvSHXVertexList& Poly,
                                 bool Overscore, bool Underscore, bool Backward, double Scale, double InY, double InX,
                                 size_t MaxListSize)
{
  TkvSHXVertexList temp;
  double outX = 0, outY = 0;
  const size_t room = Poly.size() < MaxListSize ? MaxListSize - Poly.size() : 0;
  const bool result = GetSymbol(Symb, Vert, outY, outX, temp, Overscore, Underscore, Backward, 0, 0, room);
  AppendPlaced(temp, InX, InY, Scale, Poly);
  if (!temp.empty()) {
    OutX = InX + Scale * outX;
    OutY = InY + Scale * outY;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// The font list.

namespace {

// File names as drawings write them: "\" and "/" separate folders, ":" ends a drive.
constexpr std::u16string_view NameDelimiters = u"\\/:";

// Position where the file-name part begins (0 without a folder part).
size_t FileNameStart(std::u16string_view S)
{
  const size_t p = S.find_last_of(NameDelimiters);
  return p == S.npos ? 0 : p + 1;
}

UnicodeString FileNamePart(std::u16string_view S) { return ExtractAfterLastDelimiter(NameDelimiters, S); }

bool HasFolderSeparator(std::u16string_view S) { return S.find_first_of(u"\\/") != S.npos; }

UnicodeString FileExtPart(std::u16string_view S) { return ExtractExtensionPart(NameDelimiters, S); }

UnicodeString ChangeFileExtension(std::u16string_view S, std::u16string_view Ext)
{
  const UnicodeString ext = FileExtPart(S);
  return UnicodeString(S.substr(0, S.size() - ext.size())) + UnicodeString(Ext);
}

UnicodeString WithSHXExtension(const UnicodeString& S) { return FileExtPart(S).empty() ? S + u".SHX" : S; }

UnicodeString TrimText(std::u16string_view S)
{
  size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  return UnicodeString(S.substr(b, e - b));
}

template <typename T>
T* ObjectAt(const plat::TStringList& L, int Index)
{
  return Index >= 0 && Index < L.Count() ? static_cast<T*>(L.GetObject(Index)) : nullptr;
}

// A character of an encoded run: drawn with the big font or the main font.
struct TkvSHXRunChar {
  bool Big;
  uint16_t Code;
};

bool UsesBigFont(const TkvSHXFont* ABigFont) { return ABigFont && !ABigFont->ExtndBig(); }

// Wide text for a big font: a character whose encoding in the code page starts with a lead byte of the big font
// becomes the code lead × 256 + trail (or the lead byte alone).
UnicodeString ConvertTextForBigFont(const TkvSHXFont* ABigFont, const UnicodeString& ATextW, int ACodePage)
{
  if (!UsesBigFont(ABigFont)) return ATextW;
  UnicodeString result;
  result.reserve(ATextW.size());
  for (char16_t c : ATextW) {
    AnsiString bytes;
    plat::WideToMultiByte(ACodePage, std::u16string_view(&c, 1), bytes);
    if (!bytes.empty() && ABigFont->IsLeadByte(static_cast<uint8_t>(bytes[0]))) {
      const auto lead = static_cast<uint8_t>(bytes[0]);
      result.push_back(bytes.size() >= 2 ? static_cast<char16_t>(lead * 256 + static_cast<uint8_t>(bytes[1]))
                                         : static_cast<char16_t>(lead));
    } else {
      result.push_back(c);
    }
  }
  return result;
}

// Splits a run into main-font and big-font characters. The byte text is used when not empty; two bytes that form a
// big-font character become one. HasBig tells whether any big-font character came out.
std::vector<TkvSHXRunChar> EncodeTextRun(const TkvSHXFont* ABigFont, const AnsiString& AText,
                                         const UnicodeString& ATextW, bool& HasBig)
{
  HasBig = false;
  const bool big = UsesBigFont(ABigFont);
  std::vector<TkvSHXRunChar> run;
  if (!AText.empty()) {
    run.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
      const auto b = static_cast<uint8_t>(AText[i]);
      if (big && i + 1 < AText.size() && ABigFont->IsBigChar(b, static_cast<uint8_t>(AText[i + 1]))) {
        run.push_back({true, static_cast<uint16_t>(b * 256 + static_cast<uint8_t>(AText[i + 1]))});
        HasBig = true;
        ++i;
      } else {
        run.push_back({false, b});
      }
    }
    return run;
  }
  run.reserve(ATextW.size());
  for (char16_t c : ATextW) {
    const bool isBig = big && ABigFont->IsBigCharW(c);
    HasBig = HasBig || isBig;
    run.push_back({isBig, static_cast<uint16_t>(c)});
  }
  return run;
}

// Main-font characters of a run holding big-font characters take the big font's size. A main font without height
// keeps its own size rather than growing without bound.
double BigFontRatio(const TkvSHXFont* AFont, const TkvSHXFont* ABigFont)
{
  if (!ABigFont || AFont->Above() == 0) return 1;
  return static_cast<double>(ABigFont->Above()) / AFont->Above();
}

void RunAboveBelow(const TkvSHXFont* AFont, const TkvSHXFont* ABigFont, bool AUsedBig, double& AAbove, double& ABelow)
{
  AAbove = AFont->Above();
  ABelow = AFont->Below();
  if (AUsedBig && ABigFont) {
    if (ABigFont->Above() != 0) AAbove = ABigFont->Above();
    if (ABigFont->Below() != 0) ABelow = ABigFont->Below();
  }
}

UnicodeString RunWideText(const TkvSHXFont* ABigFont, const AnsiString& AText, const UnicodeString& ATextW,
                          int ACodePage)
{
  return AText.empty() ? ConvertTextForBigFont(ABigFont, ATextW, ACodePage) : UnicodeString();
}

// Strokes a run from the origin into AList; answers the pen's final X. AUsedBig tells whether a big-font character
// was drawn. The run adds at most SHXMaxRunVertices vertices: a character beyond that fails like a missing one.
double BuildTextRunPolylines(TkvSHXFont* AFont, TkvSHXFont* ABigFont, const AnsiString& AText,
                             const UnicodeString& ATextW, TmvFontStyles AFontStyles, bool ABackward, bool AVertical,
                             int ACodePage, TkvSHXVertexList& AList, bool& AUsedBig)
{
  AUsedBig = false;
  bool hasBig = false;
  const auto run = EncodeTextRun(ABigFont, AText, RunWideText(ABigFont, AText, ATextW, ACodePage), hasBig);
  const double ratio = BigFontRatio(AFont, ABigFont);
  const bool under = AFontStyles.Contains(fmUnderline), over = AFontStyles.Contains(fmStrikeOut);
  const size_t limit = AList.size() + std::min(SHXMaxRunVertices, SIZE_MAX - AList.size());
  double x = 0, y = 0;
  for (const TkvSHXRunChar& ch : run) {
    double outX = x, outY = y;
    bool ok;
    if (ch.Big) {
      AUsedBig = true;
      ok = ABigFont->GetSymbol(ch.Code, AVertical, outY, outX, AList, over, under, ABackward, y, x, limit) ||
           AFont->GetScaledSymbol('?', AVertical, outY, outX, AList, over, under, ABackward, ratio, y, x, limit);
    } else if (!hasBig) {
      ok = AFont->GetSymbol(ch.Code, AVertical, outY, outX, AList, over, under, ABackward, y, x, limit) ||
           AFont->GetSymbol('?', AVertical, outY, outX, AList, over, under, ABackward, y, x, limit);
    } else {
      ok = AFont->GetScaledSymbol(ch.Code, AVertical, outY, outX, AList, over, under, ABackward, ratio, y, x, limit) ||
           AFont->GetScaledSymbol('?', AVertical, outY, outX, AList, over, under, ABackward, ratio, y, x, limit);
    }
    if (ok) {
      x = outX;
      y = outY;
    }
  }
  return x;
}

// Finds a shape and makes sure its polyline for the orientation is built, so that its metrics can be read.
bool MeasurableShape(TkvSHXFont* AFont, uint32_t ACode, bool AVertical, int& AIndex)
{
  AIndex = AFont->IndexOfShape(ACode);
  if (AIndex < 0) return false;
  if (AFont->Shapes()[AIndex].Poly(AVertical)) return true;
  TkvSHXVertexList scratch;
  double ox = 0, oy = 0;
  return AFont->GetSymbol(ACode, AVertical, oy, ox, scratch, false, false, false, 0, 0);
}

void SetPolylineParams(double AAbove, double ABelow, double ARight, TkvFontParams& AParams)
{
  AParams.Above = AAbove;
  AParams.Below = ABelow;
  AParams.Left = 0;
  AParams.Bottom = -ABelow;
  AParams.Top = AAbove;
  AParams.Right = ARight;
}

}  // namespace

TkvSHXFontList::TkvSHXFontList(const UnicodeString& ASearchPath, const UnicodeString& ADefault)
{
  FFonts.SetCaseSensitive(true);
  const UnicodeString path = UpperCase(ASearchPath);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u';', start);
    if (end == path.npos) end = path.size();
    UnicodeString folder = TrimText(std::u16string_view(path).substr(start, end - start));
    if (!folder.empty() && SHXFolderExists(folder)) {
      if (folder.back() != u'\\' && folder.back() != u'/') folder.push_back(u'\\');
      FSearchPath.Add(folder);
    }
    start = end + 1;
  }
  FDefaultFontName = UpperCase(ADefault);
  FDefaultFontPath = FindFontFile(FDefaultFontName);
}

TkvSHXFontList::~TkvSHXFontList()
{
  for (int i = 0; i < FFonts.Count(); ++i) FreeObject(static_cast<TkvSHXFont*>(FFonts.GetObject(i)));
  for (int i = 0; i < FStyles.Count(); ++i) delete static_cast<TkvTextStyle*>(FStyles.GetObject(i));
}

TkvSHXFont* TkvSHXFontList::FontAt(int Index) const { return ObjectAt<TkvSHXFont>(FFonts, Index); }

UnicodeString TkvSHXFontList::FindFontFile(const UnicodeString& AUpperName) const
{
  for (int i = 0; i < FSearchPath.Count(); ++i) {
    UnicodeString candidate = FSearchPath[i] + AUpperName;
    if (SHXFileExists(candidate)) return candidate;
  }
  return UnicodeString();
}

int TkvSHXFontList::AddLoadedFont(const UnicodeString& AKey, const UnicodeString& APath)
{
  auto font = std::make_unique<TkvSHXFont>(APath);
  font->Load();
  // Fonts are only ever appended: styles keep their positions.
  return FFonts.AddObject(AKey, font.release());
}

void TkvSHXFontList::SetSubstFonts(const plat::TStringList& ASubstFonts)
{
  FSubstFonts.Clear();
  for (int i = 0; i < ASubstFonts.Count(); ++i) FSubstFonts.Add(ASubstFonts[i]);
}

TkvSHXFont* TkvSHXFontList::AddFont(const UnicodeString&) { return nullptr; }

TkvSHXFont* TkvSHXFontList::AddNewFont(const UnicodeString&) { return nullptr; }

PkvTextStyle TkvSHXFontList::AddStyle(const UnicodeString& AName, const UnicodeString& AFontName, double AWidth,
                                      double AObliqueAngle, bool ABackwards, bool AUpSideDown, bool AVertical,
                                      const UnicodeString& ABigFontName)
{
  auto style = std::make_unique<TkvTextStyle>();
  style->Name = UpperCase(AName);
  style->Vertical = AVertical;
  style->UpSideDown = AUpSideDown;
  style->Backwards = ABackwards;
  style->ObliqueAngle = AObliqueAngle;
  style->Width = AWidth;
  style->FontExists = false;

  UnicodeString name = WithSHXExtension(AFontName);
  if (FSubstFonts.Count() > 0) {
    const int i = FSubstFonts.IndexOfName(UpperCase(name));
    if (i >= 0) name = FSubstFonts.ValueFromIndex(i);
  }
  bool found = false;
  if (HasFolderSeparator(name)) {
    // A name with a folder is taken as it stands when that file exists; otherwise only its file name is searched.
    if (SHXFileExists(name)) {
      style->FontPath = UpperCase(name);
      found = true;
    } else {
      name = FileNamePart(name);
    }
  }
  const UnicodeString upperName = UpperCase(name);
  if (!found) {
    style->FontPath = FindFontFile(upperName);
    found = !style->FontPath.empty();
  }
  if (!found) {
    style->FontPath = FDefaultFontPath;
    if (FileExtPart(upperName) == u".SHX" && FMissedFonts.IndexOf(upperName) < 0) FMissedFonts.Add(upperName);
  }
  style->FontExists = found;

  style->FontIndex = FFonts.IndexOf(style->FontPath);
  if (style->FontIndex < 0) style->FontIndex = AddLoadedFont(style->FontPath, style->FontPath);
  if (AName.empty()) {
    TkvSHXFont* font = FontAt(style->FontIndex);
    if (font && font->IsShape() && FShapeFonts.IndexOf(AFontName) < 0) FShapeFonts.AddObject(AFontName, font);
  }

  if (ABigFontName.empty()) {
    style->BigFontIndex = -1;
    style->BigFontPath.clear();
  } else {
    style->BigFontPath = FindFontFile(UpperCase(WithSHXExtension(ABigFontName)));
    // FontExists tells about the last search made, which is this one.
    style->FontExists = !style->BigFontPath.empty();
    if (style->BigFontPath.empty()) style->BigFontPath = FDefaultFontPath;
    style->BigFontIndex = FFonts.IndexOf(ABigFontName);
    if (style->BigFontIndex < 0) style->BigFontIndex = AddLoadedFont(ABigFontName, style->BigFontPath);
  }

  PkvTextStyle result = style.get();
  FStyles.AddObject(AName, style.release());
  return result;
}

int TkvSHXFontList::FindFontIndexByName(const plat::TStringList& AList, const UnicodeString& AName)
{
  const UnicodeString upper = UpperCase(AName);
  if (FileNameStart(upper) > 0) {
    for (int i = 0; i < AList.Count(); ++i)
      if (UpperCase(AList[i]) == upper) return i;
    return -1;
  }
  const UnicodeString fileName = ChangeFileExtension(upper, u".SHX");
  for (int i = 0; i < AList.Count(); ++i)
    if (UpperCase(FileNamePart(AList[i])) == fileName) return i;
  return -1;
}

// The font in a style's slot: created in an empty slot, loaded again when not loaded, added under the path when the
// slot is outside the list. Null when the font cannot be had.
TkvSHXFont* TkvSHXFontList::ResolveSlot(int32_t& AIndex, const UnicodeString& APath)
{
  TkvSHXFont* font = nullptr;
  if (AIndex >= 0 && AIndex < FFonts.Count()) {
    font = FontAt(AIndex);
    if (!font) {
      auto created = std::make_unique<TkvSHXFont>(APath);
      font = created.get();
      FFonts.PutObject(AIndex, created.release());
      font->Load();
    } else if (!font->Loaded()) {
      font->SetName(APath);
      font->Load();
    }
  } else {
    AIndex = AddLoadedFont(APath, APath);
    font = FontAt(AIndex);
  }
  return font && font->Loaded() ? font : nullptr;
}

bool TkvSHXFontList::ResolveStyleFonts(PkvTextStyle AStyle, TkvSHXFont*& AFont, TkvSHXFont*& ABigFont)
{
  AFont = nullptr;
  ABigFont = nullptr;
  if (!AStyle) return false;
  AFont = ResolveSlot(AStyle->FontIndex, AStyle->FontPath);
  if (!AFont) return false;
  if (AStyle->BigFontIndex >= 0) {
    ABigFont = ResolveSlot(AStyle->BigFontIndex, AStyle->BigFontPath);
    if (!ABigFont) return false;
  }
  return true;
}

TkvSHXFont* TkvSHXFontList::ResolveFontByName(const UnicodeString& AFontName)
{
  const UnicodeString key = UpperCase(AFontName);
  int index = FindFontIndexByName(FFonts, AFontName);
  // A name without extension is registered as given; finding it again by its key keeps it from being added anew on
  // every call.
  if (index < 0) index = FFonts.IndexOf(key);
  if (index < 0) {
    UnicodeString path = FindFontFile(key);
    if (path.empty()) path = FDefaultFontPath;
    auto font = std::make_unique<TkvSHXFont>(path);
    if (!font->Load()) return nullptr;
    index = FFonts.AddObject(key, font.release());
  }
  TkvSHXFont* font = FontAt(index);
  return font && font->Loaded() ? font : nullptr;
}

// By-style-name lookups go through FindFontIndexByName like font names: a plain style name (no folder, no extension)
// is compared as NAME.SHX with the style names, which carry no extension, so it finds no style. Callers reach these
// operations only after the by-style and by-font-name ones, and then fall back to TrueType text; the behaviour is
// kept as drawings and callers know it.
PkvTextStyle TkvSHXFontList::StyleByName(const UnicodeString& AStyleName) const
{
  return ObjectAt<TkvTextStyle>(FStyles, FindFontIndexByName(FStyles, AStyleName));
}

void TkvSHXFontList::MeasureTextRun(TkvSHXFont* AFont, TkvSHXFont* ABigFont, const AnsiString& AText,
                                    const UnicodeString& ATextW, TmvFontStyles AFontStyles, bool AVertical,
                                    int ACodePage, TkvFontParams& AParams)
{
  TkvFontParams& p = AParams;
  p.Above = p.Below = p.Width = p.Height = p.Left = p.Bottom = p.Right = p.Top = p.After = 0;
  if (AText.empty() && ATextW.empty()) return;
  bool hasBig = false;
  const auto run = EncodeTextRun(ABigFont, AText, RunWideText(ABigFont, AText, ATextW, ACodePage), hasBig);
  const double ratio = BigFontRatio(AFont, ABigFont);
  const double mainAbove = AFont->Above();
  const bool under = AFontStyles.Contains(fmUnderline), over = AFontStyles.Contains(fmStrikeOut);
  const size_t n = run.size();

  if (AVertical) {
    p.Left = 100000;
    p.Right = -100000;
  } else {
    p.Bottom = 100000;
    p.Top = -100000;
  }
  double advance = 0, pen = 0;
  int sign = 1;
  bool measured = false;
  for (size_t i = 0; i < n; ++i) {
    TkvSHXFont* font = run[i].Big && ABigFont ? ABigFont : AFont;
    uint32_t code = run[i].Code;
    int index = -1;
    // A character the font lacks, or whose shape cannot be built, is measured as the "?" it is drawn as.
    if (!MeasurableShape(font, code, AVertical, index)) {
      if (font == AFont && code == '?') continue;
      font = AFont;
      code = '?';
      if (!MeasurableShape(font, code, AVertical, index)) continue;
    }
    // Main-font glyphs (a missing big-font character's "?" too) take the big font's size in a run that has any.
    const double d = font == AFont && hasBig ? ratio : 1;
    const TkvSHXShapeMetrics& m = font->Shapes()[index].Metrics(AVertical);
    measured = true;
    if (AVertical) {
      p.Left = std::min(p.Left, m.FirstDown * d);
      p.Right = std::max(p.Right, m.LastDown * d);
      p.Bottom += m.Yoff;
      continue;
    }
    const double o = m.Xoff * d;
    p.Bottom = std::min(p.Bottom, m.Bottom * d);
    if (under) p.Bottom = std::min(p.Bottom, -0.2 * mainAbove * d);
    p.Top = std::max(p.Top, m.Top * d);
    if (over) p.Top = std::max(p.Top, 1.2 * mainAbove * d);
    const bool first = i == 0, last = i + 1 == n;
    const bool space = run[i].Code == 32;
    if (m.Xoff >= 0 || std::fabs(m.Xoff) <= 0.01) {
      sign = 1;
      double v, w, leftEdge;
      if (space && (first || last)) {
        v = w = o;
        leftEdge = 0;
      } else {
        w = m.LastDown * d;
        v = std::max(w, o);
        leftEdge = m.FirstDown * d;
      }
      if (first) {
        p.Left = leftEdge;
        advance = pen = p.After = v;
        p.Right = w;
      } else if (last) {
        advance += v;
        pen += w;
        p.Right = pen;
        p.After = advance;
      } else {
        advance += v;
        pen += v;
      }
    } else {
      // Right-to-left glyphs.
      sign = -1;
      if (space && first)
        p.Left = o;
      else if (space && last)
        p.Left += o;
      else if (last)
        p.Left += m.FirstDown * d;
      else
        p.Left += o;
    }
  }
  if (!measured) {
    // Nothing could be measured: no box rather than the start values of the bounds.
    p.Left = p.Right = p.Top = p.Bottom = 0;
  }
  if (AVertical)
    p.Width = p.Right - p.Left;
  else
    p.Width = sign > 0 ? pen : -(p.Right - p.Left);
  p.Height = p.Top - p.Bottom;
  RunAboveBelow(AFont, ABigFont, hasBig, p.Above, p.Below);
}

// A font whose characters failed for a vertex budget is listed among the missed fonts, as a font that could not be
// used as it stands (once).
void TkvSHXFontList::NoteBudgetErrors(const TkvSHXFont* AFont)
{
  if (!AFont || !AFont->VertexBudgetExceeded()) return;
  const UnicodeString name = UpperCase(FileNamePart(AFont->Name()));
  if (!name.empty() && FMissedFonts.IndexOf(name) < 0) FMissedFonts.Add(name);
}

void TkvSHXFontList::MeasureTextByStyle(PkvTextStyle AStyle, const AnsiString& AText, const UnicodeString& ATextW,
                                        TmvFontStyles AFontStyles, int ACodePage, TkvFontParams& AParams)
{
  TkvSHXFont *font, *bigFont;
  if (!ResolveStyleFonts(AStyle, font, bigFont)) return;
  MeasureTextRun(font, bigFont, AText, ATextW, AFontStyles, AStyle->Vertical, ACodePage, AParams);
  NoteBudgetErrors(font);
  NoteBudgetErrors(bigFont);
}

void TkvSHXFontList::MeasureTextByStyleName(const UnicodeString& AStyleName, const AnsiString& AText,
                                            const UnicodeString& ATextW, TmvFontStyles AFontStyles, int ACodePage,
                                            TkvFontParams& AParams)
{
  if (PkvTextStyle style = StyleByName(AStyleName))
    MeasureTextByStyle(style, AText, ATextW, AFontStyles, ACodePage, AParams);
}

void TkvSHXFontList::MeasureTextByFontName(const UnicodeString& AFontName, const AnsiString& AText,
                                           const UnicodeString& ATextW, TmvFontStyles AFontStyles, bool AVertical,
                                           int ACodePage, TkvFontParams& AParams)
{
  if (TkvSHXFont* font = ResolveFontByName(AFontName)) {
    MeasureTextRun(font, nullptr, AText, ATextW, AFontStyles, AVertical, ACodePage, AParams);
    NoteBudgetErrors(font);
  }
}

void TkvSHXFontList::GetTextPolylinesByStyle(PkvTextStyle AStyle, const AnsiString& AText,
                                             const UnicodeString& ATextW, TmvFontStyles AFontStyles,
                                             TkvSHXVertexList& AList, int ACodePage, TkvFontParams& AParams)
{
  TkvSHXFont *font, *bigFont;
  if (!ResolveStyleFonts(AStyle, font, bigFont)) return;
  bool usedBig = false;
  const double right = BuildTextRunPolylines(font, bigFont, AText, ATextW, AFontStyles,
                                             AStyle->Backwards || AStyle->UpSideDown, AStyle->Vertical, ACodePage,
                                             AList, usedBig);
  NoteBudgetErrors(font);
  NoteBudgetErrors(bigFont);
  double above, below;
  RunAboveBelow(font, bigFont, usedBig, above, below);
  SetPolylineParams(above, below, right, AParams);
}

void TkvSHXFontList::GetTextPolylinesByStyleName(const UnicodeString& AStyleName, const AnsiString& AText,
                                                 const UnicodeString& ATextW, TmvFontStyles AFontStyles,
                                                 TkvSHXVertexList& AList, int ACodePage, TkvFontParams& AParams)
{
  if (PkvTextStyle style = StyleByName(AStyleName))
    GetTextPolylinesByStyle(style, AText, ATextW, AFontStyles, AList, ACodePage, AParams);
}

void TkvSHXFontList::GetTextPolylinesByFontName(const UnicodeString& AFontName, const AnsiString& AText,
                                                const UnicodeString& ATextW, TmvFontStyles AFontStyles,
                                                TkvSHXVertexList& AList, bool ABackward, bool AVertical,
                                                int ACodePage, TkvFontParams& AParams)
{
  TkvSHXFont* font = ResolveFontByName(AFontName);
  if (!font) return;
  bool usedBig = false;
  const double right =
      BuildTextRunPolylines(font, nullptr, AText, ATextW, AFontStyles, ABackward, AVertical, ACodePage, AList, usedBig);
  NoteBudgetErrors(font);
  SetPolylineParams(font->Above(), font->Below(), right, AParams);
}

bool TkvSHXFontList::IsUnicodeFont(PkvTextStyle AStyle, const UnicodeString& AFontName)
{
  TkvSHXFont* font = nullptr;
  if (AStyle && AFontName.empty()) {
    font = ResolveSlot(AStyle->FontIndex, AStyle->FontPath);
    return font && font->Kind() == tkUnicodeSHX;
  }
  int index = FindFontIndexByName(FFonts, AFontName);
  if (index < 0) {
    const UnicodeString upper = UpperCase(AFontName);
    UnicodeString path = FindFontFile(upper);
    if (path.empty() && HasFolderSeparator(AFontName))
      path = SHXFileExists(AFontName) ? AFontName : FindFontFile(UpperCase(FileNamePart(AFontName)));
    if (path.empty()) path = FDefaultFontPath;
    index = FFonts.IndexOf(path);
    if (index < 0) {
      auto created = std::make_unique<TkvSHXFont>(path);
      if (!created->Load()) return false;
      index = FFonts.AddObject(WithSHXExtension(upper), created.release());
    }
  }
  font = FontAt(index);
  return font && font->Kind() == tkUnicodeSHX;
}

bool TkvSHXFontList::HasOwnFont(const UnicodeString& AFontName) const
{
  int index = FindFontIndexByName(FFonts, AFontName);
  if (index < 0) index = FFonts.IndexOf(UpperCase(AFontName));
  if (index >= 0) {
    const TkvSHXFont* font = FontAt(index);
    if (font && font->Loaded() && UpperCase(font->Name()) != UpperCase(FDefaultFontPath)) return true;
  }
  return !FindFontFile(UpperCase(AFontName)).empty();
}

bool TkvSHXFontList::FindShape(uint16_t& ANumber, UnicodeString& AName, UnicodeString& AFontPath)
{
  for (int i = 0; i < FShapeFonts.Count(); ++i) {
    const auto* font = static_cast<const TkvSHXFont*>(FShapeFonts.GetObject(i));
    if (font && font->FindShapeByNameOrNumber(ANumber, AName)) {
      AFontPath = font->Name();
      return true;
    }
  }
  return false;
}
