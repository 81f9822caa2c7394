// The STL picture: binary facets (50-byte records counted from the file size) and the text form ("facet normal",
// "outer loop", three "vertex" lines, "endloop", "endfacet").
#include "formats/STLImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "platform/gfx/GraphicRegistry.h"

// Loads an STL model as a drawing, one face entity per triangle, all on layer "0". loadFromStream
// prepares the converter and layer, asks IsBinarySTL which form the stream has and runs ReadBinary
// or ReadText. Both fill a Facet and pass it to AddFacet, which adds the face to the current
// layout, so layout and layer must be set before reading. View twist, extents and rotation follow
// once the faces exist. The register and unregister functions announce the format to the graphic
// registry and the converter.
KV_IMPLEMENT_CLASS(Tkv3DSolidImage, TkvVectorImage)
KV_IMPLEMENT_CLASS(TkvSTLImage, Tkv3DSolidImage)

namespace {

constexpr int64_t StlHeaderSize = 80;
constexpr int64_t StlBinaryProbe = 768;
constexpr int64_t StlRecordSize = 50;

float StlFloatAt(const uint8_t* AData)
{
  // The bytes are assembled lowest first, so the result does not depend on the machine's byte
  // order; memcpy then reinterprets the bits without breaking aliasing rules.
  uint32_t bits = static_cast<uint32_t>(AData[0]) | static_cast<uint32_t>(AData[1]) << 8 |
                  static_cast<uint32_t>(AData[2]) << 16 | static_cast<uint32_t>(AData[3]) << 24;
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Words of a line split at blanks and commas; a word in double quotes keeps its blanks and commas ("" inside is one
// quote).
std::vector<std::string> StlSplitWords(std::string_view ALine)
{
  std::vector<std::string> words;
  size_t i = 0;
  const auto isDelimiter = [](char c) { return c == ',' || static_cast<unsigned char>(c) <= ' '; };
  while (i < ALine.size()) {
    while (i < ALine.size() && isDelimiter(ALine[i])) ++i;
    if (i >= ALine.size()) break;
    std::string word;
    // An opening quote takes everything up to the closing one, or to the end of the line if none
    // follows. An empty pair of quotes still yields an empty word, whereas a run of delimiters
    // yields none.
    if (ALine[i] == '"') {
      ++i;
      while (i < ALine.size()) {
        if (ALine[i] == '"') {
          if (i + 1 < ALine.size() && ALine[i + 1] == '"') {
            word += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        word += ALine[i++];
      }
    } else {
      while (i < ALine.size() && !isDelimiter(ALine[i])) word += ALine[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

float StlNumber(const std::string& AWord)
{
  // The decimal separator is fixed to a point, as STL text uses it whatever the locale.
  return static_cast<float>(StrToFloatWithSeparator(std::u16string(AWord.begin(), AWord.end()), u'.'));
}

// The lines of the stream, trimmed and upper-cased.
std::vector<std::string> StlLines(plat::TStream& AStream)
{
  std::string data(static_cast<size_t>(std::max<int64_t>(AStream.Remaining(), 0)), '\0');
  // Shrinks the buffer to what was really read, so unread zero bytes do not become part of a line.
  if (!data.empty()) data.resize(static_cast<size_t>(AStream.Read(data.data(), static_cast<int64_t>(data.size()))));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= data.size()) {
    size_t end = data.find_first_of("\r\n", start);
    if (end == std::string::npos) end = data.size();
    std::string_view line(data.data() + start, end - start);
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    std::string upper(line);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Blank lines inside the text are kept and count as lines; what is dropped is the empty
    // remainder after a final line break.
    if (end < data.size() || !upper.empty()) lines.push_back(std::move(upper));
    // Treats CR followed by LF as one break; otherwise each pair would add an empty line and upset
    // the fixed line order ReadText expects.
    if (end < data.size() && data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

bool StlStartsWith(const std::string& ALine, std::string_view APrefix)
{
  // compare clamps the length, so a line shorter than the prefix simply does not match.
  return ALine.compare(0, APrefix.size(), APrefix) == 0;
}

}  // namespace

bool IsBinarySTL(plat::TStream& AStream)
{
  const int64_t position = AStream.Position();
  // A stream shorter than the header is taken as text.
  if (AStream.Size() < StlHeaderSize) return false;
  uint8_t probe[StlBinaryProbe];
  AStream.SetPosition(StlHeaderSize);
  const int64_t count = AStream.Read(probe, StlBinaryProbe);
  AStream.SetPosition(position);
  // One byte above 126 among the up to 768 bytes after the header marks the file as binary. The
  // caller's position has already been restored.
  return std::any_of(probe, probe + std::max<int64_t>(count, 0), [](uint8_t b) { return b > 126; });
}

void TkvSTLImage::loadFromStream(plat::TStream& AStream)
{
  TkvVectorImage::loadFromStream(AStream);
  // A text STL file opens with "solid"; a binary one with 84 bytes of header and facet count.
  RefuseShortFile<Exception>(AStream, 5, u"STL");
  // If another image is in the middle of loading, its converter is told to stop before this one
  // becomes the loading image.
  if (TkvCADImage* running = CurrentLoadingImage())
    if (running != this && running->GetConverter()) running->GetConverter()->StopLoading();
  const TkvLoadingImageGuard guard(*this);
  TkvDXFConverter* doc = GetConverter();
  // Resets the loading state in a destructor, because the readers throw on malformed facets.
  struct LoadingState {
    TkvDXFConverter* Doc;
    ~LoadingState() { Doc->SetLoadingState(false); }
  };
  doc->SetLoadingState(true);
  const LoadingState loading{doc};
  if (LayoutsCount() > 0) SetCurrentLayout(GetLayout(0));
  FLayer = doc->LayerByName(u"0");
  // Faces are coloured by layer, so this grey is the colour they take.
  if (FLayer) FLayer->SetColorCAD(ColorToColorCAD(0x808080));
  if (IsBinarySTL(AStream))
    ReadBinary(AStream);
  else
    ReadText(AStream);
  ApplyViewTwist(doc);
  GetExtents();
  bool flat = true;
  if (LayoutsCount() > 0) RotateIf3D(GetLayout(0)->GetBox(), flat);
  InitPlotSettings(false);
}

void TkvSTLImage::ReadBinary(plat::TStream& AStream)
{
  // The header and the stored facet count (not used); the facets are what the size holds.
  const int64_t left = AStream.Size() - (StlHeaderSize + 4);
  // Whole records after the 84 leading bytes are counted: a 240-byte file leaves 156 bytes, which
  // is 3 facets with 6 bytes ignored.
  const int64_t count = left > 0 ? left / StlRecordSize : 0;
  const int total = static_cast<int>(std::min<int64_t>(count, INT32_MAX));
  DoProgress(gfx::psStarting, 0, total);
  if (count > 0) AStream.SetPosition(StlHeaderSize + 4);
  uint8_t record[StlRecordSize];
  for (int64_t i = 0; i < count; ++i) {
    AStream.ReadBuffer(record, StlRecordSize);
    Facet facet;
    // A record holds the normal at bytes 0 to 11, the vertices at 12 to 47 and the attribute at 48
    // and 49. The y of the second vertex is at 12 + 12 + 4 = 28.
    for (int k = 0; k < 3; ++k) facet.Normal[k] = StlFloatAt(record + 4 * k);
    for (int v = 0; v < 3; ++v)
      for (int k = 0; k < 3; ++k) facet.Vertex[v][k] = StlFloatAt(record + 12 + 12 * v + 4 * k);
    facet.Attribute = static_cast<uint16_t>(record[48] | record[49] << 8);
    AddFacet(facet);
    // Progress is reported once per 1024 facets, starting with the first.
    if ((i & 0x3FF) == 0) DoProgress(gfx::psRunning, static_cast<int>(i + 1), total);
  }
  DoProgress(gfx::psEnding, total, total);
}

void TkvSTLImage::ReadText(plat::TStream& AStream)
{
  const std::vector<std::string> lines = StlLines(AStream);
  const int total = static_cast<int>(std::min<size_t>(lines.size(), INT32_MAX));
  DoProgress(gfx::psStarting, 0, total);
  size_t i = 0;
  // The line at i, or an empty one past the end.
  const auto line = [&lines](size_t AIndex) -> const std::string& {
    // Static, because the lambda returns a reference that must outlive the call.
    static const std::string empty;
    return AIndex < lines.size() ? lines[AIndex] : empty;
  };
  while (i < lines.size()) {
    // Lines are skipped until a facet starts, which also passes over the "solid" line.
    if (!StlStartsWith(lines[i], "FACET NORMAL ")) {
      ++i;
      continue;
    }
    Facet facet{};
    const std::vector<std::string> normal = StlSplitWords(lines[i]);
    // FACET, NORMAL and three numbers make five words.
    if (normal.size() != 5) throw Exception("Invalid Normal");
    for (int k = 0; k < 3; ++k) facet.Normal[k] = StlNumber(normal[2 + k]);
    ++i;
    // Without an outer loop the facet is dropped and the search goes on after this line; later
    // mismatches throw instead.
    if (!StlStartsWith(line(i), "OUTER LOOP")) {
      ++i;
      continue;
    }
    ++i;
    // The line index advances with the vertex, so the three must stand on consecutive lines. A
    // blank line between them has no words and throws.
    for (int v = 0; v < 3; ++v, ++i) {
      const std::vector<std::string> vertex = StlSplitWords(line(i));
      if (vertex.size() != 4 || !SameText(std::u16string(vertex[0].begin(), vertex[0].end()), u"VERTEX"))
        throw Exception("Invalid Vertex");
      for (int k = 0; k < 3; ++k) facet.Vertex[v][k] = StlNumber(vertex[1 + k]);
    }
    if (!StlStartsWith(line(i), "ENDLOOP")) throw Exception("End of Loop Not Found");
    AddFacet(facet);
    ++i;
    if (!StlStartsWith(line(i), "ENDFACET")) throw Exception("End of Facet Not found");
    ++i;
    // Reading ends at an ENDSOLID that directly follows a facet.
    if (StlStartsWith(line(i), "ENDSOLID")) break;
    DoProgress(gfx::psRunning, static_cast<int>(std::min<size_t>(i, INT32_MAX)), total);
  }
  DoProgress(gfx::psEnding, total, total);
}

void TkvSTLImage::AddFacet(const Facet& AFacet)
{
  // A facet with an infinite or NaN coordinate is left out silently and loading continues. The
  // normal is not tested.
  for (const auto& vertex : AFacet.Vertex)
    for (float c : vertex)
      if (!std::isfinite(c)) return;
  TObjectPtr<TkvSTL3dFace> face(new TkvSTL3dFace());
  const auto point = [&AFacet](int V) {
    return TFPoint{AFacet.Vertex[V][0], AFacet.Vertex[V][1], AFacet.Vertex[V][2]};
  };
  face->SetPoint(point(0));
  face->SetPoint1(point(1));
  face->SetPoint2(point(2));
  // The face has four corners, so the third is repeated to make a triangle.
  face->SetPoint3(point(2));
  face->SetColorCAD(ColorCADByLayer);
  face->SetLayer(FLayer);
  TkvDXFConverter* doc = GetConverter();
  TkvDXFLayout* layout = GetCurrentLayout();
  // The smart pointer gives up the face after the layout has accepted it; on this early return it
  // still holds it.
  if (!layout || layout->AddEntity(face.get()) < 0) return;
  TkvSTL3dFace* added = face.release();
  doc->Loads(added);
  doc->DoCreate(added);
}

// --- Registration -----------------------------------------------------------------------------------------------------

namespace {

unsigned STLClipboardFormat()
{
  // The static makes registration happen on the first call; later calls return the same number.
  static const unsigned format = gfx::GraphicRegistry::Instance().registerClipboardFormat(u"Corvane STL Image");
  return format;
}

}  // namespace

void RegisterSTLReader()
{
  gfx::GraphicRegistry& registry = gfx::GraphicRegistry::Instance();
  registry.registerFileFormat<TkvSTLImage>("stl", u"STL image");
  registry.registerClipboardGraphic(STLClipboardFormat(), typeid(TkvSTLImage),
                                    [] { return std::make_unique<TkvSTLImage>(); });
  TkvDXFConverter::RegisterCADFileExt(u"stl", TkvSTLImage::StaticClass());
}

void UnregisterSTLReader()
{
  // Removal goes by class in both places, so the extension and clipboard format need not be named
  // again.
  gfx::GraphicRegistry::Instance().unregisterGraphicClass(typeid(TkvSTLImage));
  TkvDXFConverter::UnregisterCADFileClass(TkvSTLImage::StaticClass());
}
