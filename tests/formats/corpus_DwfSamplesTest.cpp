// The DWF family's sample files (../shared/samples/dwf) through their picture classes, found by extension in the
// picture registry: what each sheet shows (entities per kind, through the block references), its extents against
// the sheet, the W3D shells' points and triangles; and the sample W2D stream packed into an LZ block and a zlib block
// over the W2D dictionary reads as the plain stream does.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "formats/FormatReaders.h"
#include "formats/W2DImage.h"
#include "formats/W2DParser.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/Streams.h"
#include "platform/gfx/GraphicRegistry.h"
#include "support/TestSupport.h"
#include "support/W2DWriter.h"

namespace {

namespace fs = std::filesystem;

// What one layout shows: entities per class (each block counted once, however often it is referenced), and per
// polyface mesh shown its points and faces.
struct DwfSheetFigures {
  std::map<std::string, int> Kinds;
  std::vector<std::pair<int, int>> Shells;
  int Count(const std::string& AClass) const
  {
    const auto it = Kinds.find(AClass);
    return it == Kinds.end() ? 0 : it->second;
  }
};

void DwfCollect(const TkvDXFEntity& AContainer, DwfSheetFigures& AFigures, std::set<const TkvDXFBlock*>& ASeen)
{
  for (int i = 0; i < AContainer.GetCount(); ++i) {
    const TkvDXFEntity* entity = AContainer.GetEntity(i);
    if (!entity) continue;
    ++AFigures.Kinds[entity->ClassType()->Name];
    if (const auto* insert = dynamic_cast<const TkvDXFInsert*>(entity)) {
      const TkvDXFBlock* block = insert->GetBlock();
      if (block && ASeen.insert(block).second) DwfCollect(*block, AFigures, ASeen);
    } else if (const auto* mesh = dynamic_cast<const TkvDXFPolyline*>(entity);
               mesh && (mesh->GetFlags() & PolylineFlagPolyface)) {
      int points = 0, faces = 0;
      for (int v = 0; v < mesh->GetCount(); ++v) {
        const auto* vertex = dynamic_cast<const TkvDXFVertex*>(mesh->GetEntity(v));
        if (vertex && vertex->IsPolyfaceMeshVertex())
          ++faces;
        else if (vertex)
          ++points;
      }
      AFigures.Shells.emplace_back(points, faces);
    }
  }
}

DwfSheetFigures DwfFiguresOf(const TkvDXFLayout& ALayout)
{
  DwfSheetFigures figures;
  std::set<const TkvDXFBlock*> seen;
  DwfCollect(ALayout, figures, seen);
  return figures;
}

// The polyface meshes of every block of the document, shown or not.
std::vector<std::pair<int, int>> DwfAllShells(TkvDXFConverter& ADocument)
{
  DwfSheetFigures figures;
  std::set<const TkvDXFBlock*> seen;
  const TkvDXFEntity* blocks = ADocument.GetSection(csBlocks);
  for (int i = 0; blocks && i < blocks->GetCount(); ++i)
    if (const auto* block = dynamic_cast<const TkvDXFBlock*>(blocks->GetEntity(i)); block && seen.insert(block).second)
      DwfCollect(*block, figures, seen);
  return figures.Shells;
}

// The world box of the points of lines and polyline vertices (not face records) in AContainer and, through each
// block reference's matrix, in the blocks it shows.
void DwfWorldBox(const TkvDXFEntity& AContainer, const TFMatrix& AMatrix, TFRect& ABox, int ADepth = 0)
{
  const auto add = [&](const TFPoint& P) {
    const TFPoint w{P.X * AMatrix.EX.X + P.Y * AMatrix.EY.X + P.Z * AMatrix.EZ.X + AMatrix.E0.X,
                    P.X * AMatrix.EX.Y + P.Y * AMatrix.EY.Y + P.Z * AMatrix.EZ.Y + AMatrix.E0.Y,
                    P.X * AMatrix.EX.Z + P.Y * AMatrix.EY.Z + P.Z * AMatrix.EZ.Z + AMatrix.E0.Z};
    ABox.Left = std::min(ABox.Left, w.X);
    ABox.Right = std::max(ABox.Right, w.X);
    ABox.Bottom = std::min(ABox.Bottom, w.Y);
    ABox.Top = std::max(ABox.Top, w.Y);
    ABox.Z1 = std::min(ABox.Z1, w.Z);
    ABox.Z2 = std::max(ABox.Z2, w.Z);
  };
  for (int i = 0; ADepth < 64 && i < AContainer.GetCount(); ++i) {
    const TkvDXFEntity* entity = AContainer.GetEntity(i);
    if (const auto* insert = dynamic_cast<const TkvDXFInsert*>(entity)) {
      if (const TkvDXFBlock* block = insert->GetBlock())
        DwfWorldBox(*block, MultiplyMatrix(insert->GetMatrix(), AMatrix), ABox, ADepth + 1);
    } else if (const auto* line = dynamic_cast<const TkvDXFLine*>(entity)) {
      add(line->GetPoint());
      add(line->GetPoint1());
    } else if (const auto* polyline = dynamic_cast<const TkvDXFPolyline*>(entity)) {
      for (int v = 0; v < polyline->GetCount(); ++v)
        if (const auto* vertex = dynamic_cast<const TkvDXFVertex*>(polyline->GetEntity(v));
            vertex && !vertex->IsPolyfaceMeshVertex())
          add(vertex->GetPoint());
    }
  }
}

// A picture of the registry's class for the file's extension, loaded from the file.
TObjectPtr<TkvCADImage> DwfLoadSample(const fs::path& AFile)
{
  RegisterFormatReaders();
  std::unique_ptr<gfx::Graphic> graphic = gfx::GraphicRegistry::Instance().create(AFile.extension().string());
  auto* picture = dynamic_cast<TkvCADImage*>(graphic.get());
  if (!picture) return nullptr;
  graphic.release();
  TObjectPtr<TkvCADImage> result(picture);
  result->LoadFromFile(Utf8ToUnicode(AFile.string()));
  return result;
}

// The readable opcodes "P" (polyline) and "L" (line) of a W2D stream written as text, counted outside extended
// opcodes: each stands after a blank and before a blank and a digit.
std::pair<int, int> DwfReadableOpcodes(const std::string& AStream)
{
  int polylines = 0, lines = 0, depth = 0;
  for (size_t i = 12; i + 2 < AStream.size(); ++i) {
    const char c = AStream[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (depth > 0 || !std::isspace(static_cast<unsigned char>(AStream[i - 1])) || AStream[i + 1] != ' ' ||
        !std::isdigit(static_cast<unsigned char>(AStream[i + 2])))
      continue;
    polylines += c == 'P';
    lines += c == 'L';
  }
  return {polylines, lines};
}

// The class and rounded box of every model-space entity of a W2D stream read through the W2D picture.
std::vector<std::string> DwfW2DSignature(const std::string& ABytes)
{
  TkvW2DImage image;
  plat::TMemoryStream stream{std::vector<uint8_t>(ABytes.begin(), ABytes.end())};
  image.loadFromStream(stream);
  std::vector<std::string> signature;
  const TkvDXFEntity* model = image.GetConverter()->GetSection(csEntities);
  for (int i = 0; model && i < model->GetCount(); ++i) {
    const TkvDXFEntity* e = model->GetEntity(i);
    const TFRect box = e->GetBox();
    char text[160];
    std::snprintf(text, sizeof text, "%s %.0f %.0f %.0f %.0f %d", e->ClassType()->Name, box.Left, box.Top, box.Right,
                  box.Bottom, static_cast<int>(ColorCADToColor(e->GetColorCAD())));
    signature.push_back(text);
  }
  return signature;
}

}  // namespace

TEST(DwfSamples, EverySampleLoadsThroughItsPictureClass)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const fs::path dir = samples / "dwf";
  ASSERT_TRUE(fs::is_directory(dir));
  // The sheet of the ocean samples: 11 x 8.5 inches of 6,400 units, as its viewport's contour and the package's
  // descriptor ("clip" 0 0 11 8.5, transform 1/6400) say.
  const TFRect sheet{0, 54400, 0, 70400, 0, 0};
  const std::string ocean = qtest::ReadFileBytes(dir / "ocean_90.w2d");
  const auto [polylines, lines] = DwfReadableOpcodes(ocean);
  std::printf("  ocean_90.w2d holds %d readable polylines and %d lines\n", polylines, lines);
  ASSERT_GT(polylines, 0);
  const struct {
    const char* File;
    int Layouts;
    TkvCADSpace Space;
  } cases[] = {{"ocean_90.w2d", 1, cs2D},
               {"eplot_ocean.dwf", 1, cs2D},
               {"aggregate.dwf", 1, cs2D},
               {"emodel_publish.dwf", 1, cs3D},
               {"emodel_press.dwf", 1, cs3D}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TObjectPtr<TkvCADImage> picture = DwfLoadSample(dir / c.File);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->LoadWarnings().empty());
    EXPECT_FALSE(picture->loadIncomplete());
    ASSERT_EQ(picture->LayoutsCount(), c.Layouts);
    TkvDXFLayout* layout = picture->GetLayout(0);
    if (fs::path(c.File).extension() == ".dwf") {
      EXPECT_EQ(layout->GetCADSpace(), c.Space);
    }
    const DwfSheetFigures figures = DwfFiguresOf(*layout);
    picture->SetCurrentLayout(layout);
    picture->GetExtents();
    const TFRect box = picture->GetPureExtents();
    std::string kinds;
    for (const auto& [name, count] : figures.Kinds) kinds += " " + name + " " + std::to_string(count);
    std::printf("  %s:%s; %zu shells; extents %g %g .. %g %g\n", c.File, kinds.c_str(), figures.Shells.size(),
                box.Left, box.Bottom, box.Right, box.Top);
    if (c.Space == cs2D) {
      // Every readable polyline and line of the stream, and nothing else.
      EXPECT_EQ(figures.Count("TkvDXFPolyline"), polylines);
      EXPECT_EQ(figures.Count("TkvDXFLine"), lines);
      EXPECT_EQ(figures.Kinds.size(), 2u);
      EXPECT_GE(box.Left, sheet.Left);
      EXPECT_GE(box.Bottom, sheet.Bottom);
      EXPECT_LE(box.Right, sheet.Right);
      EXPECT_LE(box.Top, sheet.Top);
      // The drawing fills much of the sheet.
      EXPECT_GT((box.Right - box.Left) * (box.Top - box.Bottom), 0.25 * sheet.Right * sheet.Top);
      continue;
    }
    const std::vector<std::pair<int, int>> shells = DwfAllShells(*picture->GetConverter());
    ASSERT_FALSE(figures.Shells.empty());
    int points = 0, triangles = 0;
    for (const auto& [p, f] : shells) {
      EXPECT_GT(p, 2);
      EXPECT_GT(f, 0);
      points += p;
      triangles += f;
    }
    std::printf("  %s: %zu shells in its blocks, of %d points and %d triangles\n", c.File, shells.size(), points,
                triangles);
    if (std::string(c.File) == "emodel_publish.dwf") {
      // Eight spheres, six of them shown: closed surfaces of genus 0, so each has 2 x points - 4 triangles.
      EXPECT_EQ(figures.Shells.size(), 6u);
      ASSERT_EQ(shells.size(), 8u);
      for (const auto& [p, f] : shells) EXPECT_EQ(f, 2 * p - 4);
    } else {
      // The press: the world box of what it shows, through every block reference's matrix, against the model's box
      // its descriptor gives (inches).
      TFRect world = BadRectSentinel;
      DwfWorldBox(*layout, IdentityMatrix, world);
      std::printf("  world box %g %g %g .. %g %g %g\n", world.Left, world.Bottom, world.Z1, world.Right, world.Top,
                  world.Z2);
      // Inside it, and filling most of it on every axis (the NURBS curves and elliptic arcs that are read over
      // reach farther along X).
      const double model[2][3] = {{-1.45368, -8.59024, 0}, {12.90664, 21.90777, 29.24875}};
      const double low[3] = {world.Left, world.Bottom, world.Z1}, high[3] = {world.Right, world.Top, world.Z2};
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_GE(low[axis], model[0][axis] - 1e-3) << axis;
        EXPECT_LE(high[axis], model[1][axis] + 1e-3) << axis;
        EXPECT_GT(high[axis] - low[axis], 0.85 * (model[1][axis] - model[0][axis])) << axis;
      }
      EXPECT_GT(figures.Count("TkvDXFLine"), 0);
      EXPECT_EQ(figures.Count("TkvDXFText"), 0);
    }
  }
}

TEST(DwfSamples, TheSampleStreamPackedOverTheDictionaryReadsAsThePlainStream)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  const std::string ocean = qtest::ReadFileBytes(samples / "dwf" / "ocean_90.w2d");
  ASSERT_GT(ocean.size(), 12u);
  const std::string body = ocean.substr(12);
  const std::span<const uint8_t> dictionary = W2DCompressionDictionary();
  const std::vector<std::string> plain = DwfW2DSignature(ocean);
  ASSERT_GT(plain.size(), 1000u);
  for (bool zlib : {false, true}) {
    SCOPED_TRACE(zlib ? "zlib" : "LZ");
    w2dtest::W2DWriter packed(ocean.substr(0, 12));
    if (zlib)
      packed.ZlibBlock(body + "   ", dictionary.first(kvW2DZlibDictionarySize));
    else
      packed.LZBlock(body + "   ", dictionary);
    std::printf("  %s: %zu bytes packed into %zu\n", zlib ? "zlib" : "LZ", ocean.size(), packed.Bytes.size());
    EXPECT_LT(packed.Bytes.size(), ocean.size() / 2);
    EXPECT_EQ(DwfW2DSignature(packed.Bytes), plain);
  }
}
