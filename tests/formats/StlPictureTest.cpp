// The STL picture: binary detection, facets from the file size, the text parser and its errors, layer "0".
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvModule.h"
#include "formats/STLImage.h"
#include "platform/Streams.h"
#include "foundation/kvFunctionColors.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"

namespace stl_picture_test {

struct StlTri {
  float V[3][3];
};

// A binary STL: the header (padded to 80 bytes), a facet count, 50-byte records and any trailing bytes.
std::string StlBinary(const std::string& AHeader, uint32_t ACount, const std::vector<StlTri>& AFacets,
                      const std::string& ATrailer = {})
{
  std::string data = AHeader;
  data.resize(80, ' ');
  for (int i = 0; i < 4; ++i) data += static_cast<char>(ACount >> (8 * i) & 0xFF);
  const auto put = [&data](float AValue) {
    uint32_t bits;
    std::memcpy(&bits, &AValue, 4);
    for (int i = 0; i < 4; ++i) data += static_cast<char>(bits >> (8 * i) & 0xFF);
  };
  for (const StlTri& facet : AFacets) {
    for (int k = 0; k < 3; ++k) put(0);
    for (const auto& v : facet.V)
      for (float c : v) put(c);
    data += std::string(2, '\0');
  }
  return data + ATrailer;
}

std::unique_ptr<TkvSTLImage> StlLoad(const std::string& ABytes)
{
  auto image = std::make_unique<TkvSTLImage>();
  plat::TMemoryStream stream{std::vector<uint8_t>(ABytes.begin(), ABytes.end())};
  image->loadFromStream(stream);
  return image;
}

std::vector<TkvSTL3dFace*> StlFaces(TkvSTLImage& AImage)
{
  std::vector<TkvSTL3dFace*> faces;
  TkvDXFBlock* block = AImage.GetLayout(0)->GetPaperSpaceBlockIfAny();
  for (int i = 0; block && i < block->GetCount(); ++i)
    if (auto* face = dynamic_cast<TkvSTL3dFace*>(block->GetEntity(i))) faces.push_back(face);
  return faces;
}

std::string StlFacetText(const char* ANormal, const char* AVertices)
{
  return std::string(ANormal) + "\n  outer loop\n" + AVertices + "  endloop\n endfacet\n";
}

TEST(StlPicture, BinaryFacetsAreCountedFromTheSizeAndTrailingBytesIgnored)
{
  // The stored count (7) is not used; the 13 bytes after the last record are not a facet.
  // Facets with a NaN or an infinite coordinate are dropped.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::string data =
      StlBinary("binary part", 7,
                {{{{-1, 0, 0}, {1, 0, 0}, {0, 2, 0}}}, {{{0, 0, 1}, {1, nan, 1}, {0, 1, 3.5f}}},
                 {{{0, 0, 1}, {1, 0, 1}, {0, 1, -inf}}}, {{{0, 0, 1}, {1, 0, 1}, {0, 1, 3.5f}}}},
                std::string(13, '\x01'));
  plat::TMemoryStream stream{std::vector<uint8_t>(data.begin(), data.end())};
  stream.SetPosition(0);
  EXPECT_TRUE(IsBinarySTL(stream));
  EXPECT_EQ(stream.Position(), 0);
  auto image = StlLoad(data);
  const auto faces = StlFaces(*image);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0]->GetPoint().X, -1);
  EXPECT_EQ(faces[0]->GetPoint1().X, 1);
  EXPECT_EQ(faces[0]->GetPoint2().Y, 2);
  EXPECT_EQ(faces[1]->GetPoint2().Z, 3.5);
  // A triangle: the fourth corner repeats the third.
  EXPECT_EQ(faces[1]->GetPoint3().Z, faces[1]->GetPoint2().Z);
  EXPECT_EQ(faces[1]->GetPoint3().X, faces[1]->GetPoint2().X);
  EXPECT_TRUE(image->IsMeshPicture());
}

TEST(StlPicture, DetectionLooksOnlyAtTheBytesAfterTheHeader)
{
  // A text header over facet data whose bytes are all 126 or below is text, and no text facet is in it.
  const std::string low = StlBinary("solid header\nfacet normal 0 0 1", 1, {{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}});
  plat::TMemoryStream lowStream{std::vector<uint8_t>(low.begin(), low.end())};
  EXPECT_FALSE(IsBinarySTL(lowStream));
  EXPECT_TRUE(StlFaces(*StlLoad(low)).empty());
  // A byte above 126 in the header alone does not make it binary; under 80 bytes is always text.
  std::string header(80, '\xFF');
  header += std::string(20, 'a');
  plat::TMemoryStream highHeader{std::vector<uint8_t>(header.begin(), header.end())};
  EXPECT_FALSE(IsBinarySTL(highHeader));
  const std::string shortOne(60, '\xFF');
  plat::TMemoryStream shortStream{std::vector<uint8_t>(shortOne.begin(), shortOne.end())};
  EXPECT_FALSE(IsBinarySTL(shortStream));
  // A high byte at the 768th byte after the header counts, one at the 769th does not.
  for (const auto& [offset, binary] : {std::pair{80 + 767, true}, std::pair{80 + 768, false}}) {
    std::string data(80 + 800, 'a');
    data[offset] = '\x80';
    plat::TMemoryStream stream{std::vector<uint8_t>(data.begin(), data.end())};
    EXPECT_EQ(IsBinarySTL(stream), binary) << offset;
  }
  // A binary file of the header and count only is an empty drawing.
  EXPECT_TRUE(StlFaces(*StlLoad(StlBinary(std::string(80, '\xC0'), 0, {}))).empty());
}

TEST(StlPicture, TextFacetsInAnyCaseOnGreyLayerZero)
{
  const std::string text =
      "solid cube\n" +
      StlFacetText("facet normal 0 0 1", "vertex 0 0 0\n vertex 1.5,0,0\nVERTEX 0 2 0\n") +
      // Two blanks between the words open no facet: the lines are passed over.
      StlFacetText("FACET  NORMAL 0 0 1", "vertex 9 9 9\nvertex 9 9 9\nvertex 9 9 9\n") +
      StlFacetText("Facet Normal 1 0 0", "vertex 0 0 0\nvertex 0 1 0\nvertex 0 0 x\n") +
      "endsolid cube\n" + StlFacetText("facet normal 0 0 1", "vertex 5 5 5\nvertex 6 5 5\nvertex 5 6 5\n");
  auto image = StlLoad(text);
  const auto faces = StlFaces(*image);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0]->GetPoint1().X, 1.5);
  EXPECT_EQ(faces[0]->GetPoint2().Y, 2);
  // A word that is not a number gives 0.
  EXPECT_EQ(faces[1]->GetPoint2().Z, 0);
  auto* layer = dynamic_cast<TkvDXFLayer*>(faces[0]->GetLayer());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetName(), u"0");
  EXPECT_EQ(ColorCADToColor(layer->GetColorCAD()), 0x808080u);
  for (auto* face : faces) EXPECT_TRUE(IsSameColorCAD(face->GetColorCAD(), ColorCADByLayer));
}

TEST(StlPicture, MalformedTextFacetsRaiseAndKeepTheFacesBefore)
{
  const std::string good = StlFacetText("facet normal 0 0 1", "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n");
  const struct {
    std::string Bad;
    const char* Message;
  } cases[] = {
      {"facet normal 0 0\nouter loop\n", "Invalid Normal"},
      {"facet normal 0 0 1\nouter loop\nvertex 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n", "Invalid Vertex"},
      {"facet normal 0 0 1\nouter loop\nvortex 0 0 0\n", "Invalid Vertex"},
      {"facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n", "Invalid Vertex"},
      {"facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendfacet\n",
       "End of Loop Not Found"},
      {"facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n",
       "End of Facet Not found"},
  };
  for (const auto& c : cases) {
    auto image = std::make_unique<TkvSTLImage>();
    const std::string data = "solid s\n" + good + c.Bad;
    plat::TMemoryStream stream{std::vector<uint8_t>(data.begin(), data.end())};
    try {
      image->loadFromStream(stream);
      ADD_FAILURE() << "no exception for " << c.Message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    EXPECT_NE(image->GetConverter()->GetStatus(), stLoading) << c.Message;
    EXPECT_EQ(CurrentLoadingImage(), nullptr);
    EXPECT_GE(StlFaces(*image).size(), 1u) << c.Message;
  }
  // A normal line not followed by "outer loop" abandons the facet only.
  auto image = StlLoad("facet normal 0 0 1\nloop\n" + good);
  EXPECT_EQ(StlFaces(*image).size(), 1u);
}

TEST(StlPicture, RegistrationAndAPictureOfAPyramid)
{
  RegisterSTLReader();
  EXPECT_EQ(FindCADFileClass(u".stl"), TkvSTLImage::StaticClass());
  UnregisterSTLReader();
  EXPECT_EQ(FindCADFileClass(u".stl"), nullptr);
  const float top[3] = {0.5f, 0.5f, 1};
  const float base[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<StlTri> facets;
  for (int i = 0; i < 4; ++i) {
    StlTri t{};
    std::memcpy(t.V[0], base[i], sizeof t.V[0]);
    std::memcpy(t.V[1], base[(i + 1) % 4], sizeof t.V[1]);
    std::memcpy(t.V[2], top, sizeof t.V[2]);
    facets.push_back(t);
  }
  auto image = StlLoad(StlBinary("pyramid", 4, facets));
  ASSERT_EQ(StlFaces(*image).size(), 4u);
  gfx::Bitmap bitmap(400, 400, gfx::pf24bit);
  image->Draw(bitmap.canvas(), {0, 0, 400, 400});
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "stl_picture_pyramid.png");
}

}  // namespace stl_picture_test
