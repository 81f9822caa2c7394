// Metafiles of the test writer loaded into the CGM picture, and what the tests look at in the drawing.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvLayouts.h"
#include "document/DXFConvPolylines.h"
#include "formats/CGMImage.h"
#include "platform/Streams.h"
#include "support/CGMWriter.h"

namespace cgm_picture_test {

using cgmtest::CgmData;
using cgmtest::CgmWriter;

inline CgmData CgmPicturePoints(std::initializer_list<double> AValues)
{
  CgmData data;
  for (double v : AValues) data.I16(static_cast<int32_t>(v));
  return data;
}

// BEGIN METAFILE, then the picture's elements between BEGIN PICTURE BODY and END PICTURE.
struct CgmPictureFile {
  CgmWriter W;
  explicit CgmPictureFile(int ANoOps = 0, const char* AName = "pic",
                          std::initializer_list<double> AExtent = {0, 0, 100, 100})
  {
    for (int i = 0; i < ANoOps; ++i) W.Element(0, 0, CgmData().I16(0));
    W.Element(0, 1, CgmData().String("test"));
    Picture(AName, AExtent);
  }
  void Picture(const char* AName, std::initializer_list<double> AExtent = {0, 0, 100, 100})
  {
    W.Element(0, 3, CgmData().String(AName));
    W.Element(2, 6, CgmPicturePoints(AExtent));
    W.Element(0, 4);
  }
  void End()
  {
    W.Element(0, 5);
    W.Element(0, 2);
  }
};

// A metafile that fails half-way: a rectangle, then METAFILE DEFAULTS REPLACEMENT nested deeper than the decoder
// allows (it raises inside the element loop), then a circle that is never reached.
inline std::vector<uint8_t> CgmPictureFailingHalfWay()
{
  CgmPictureFile file;
  file.W.Element(4, 11, CgmPicturePoints({0, 0, 10, 5}));
  CgmWriter nested;
  nested.Element(5, 6, CgmData().I16(2));
  for (int depth = 0; depth < 8; ++depth) {
    CgmWriter outer;
    outer.Element(1, 12, CgmData().Raw(nested.Bytes));
    nested = outer;
  }
  file.W.Bytes.insert(file.W.Bytes.end(), nested.Bytes.begin(), nested.Bytes.end());
  file.W.Element(4, 12, CgmPicturePoints({30, 30, 5}));
  file.End();
  return file.W.Bytes;
}

inline std::unique_ptr<TkvCGMImage> CgmPictureLoad(const std::vector<uint8_t>& ABytes)
{
  auto image = std::make_unique<TkvCGMImage>();
  plat::TMemoryStream stream{std::vector<uint8_t>(ABytes)};
  image->loadFromStream(stream);
  return image;
}

inline std::unique_ptr<TkvCGMImage> CgmPictureLoad(const std::string& ABytes)
{
  return CgmPictureLoad(std::vector<uint8_t>(ABytes.begin(), ABytes.end()));
}

// The picture reference of a layout (its block's first block reference).
inline TkvDXFInsert* CgmPictureInsert(TkvDXFLayout* ALayout)
{
  TkvDXFBlock* space = ALayout ? ALayout->GetPaperSpaceBlockIfAny() : nullptr;
  for (int i = 0; space && i < space->GetCount(); ++i)
    if (auto* insert = EntityAs<TkvDXFInsert>(space->GetEntity(i))) return insert;
  return nullptr;
}

// The entities the picture drew in its VDC block (the background solid left out).
inline std::vector<TkvDXFEntity*> CgmPictureEntities(TkvCGMImage& AImage)
{
  std::vector<TkvDXFEntity*> result;
  TkvDXFInsert* insert = CgmPictureInsert(AImage.GetCurrentLayout());
  TkvDXFBlock* block = insert ? insert->GetBlock() : nullptr;
  for (int i = 0; block && i < block->GetCount(); ++i)
    if (!EntityAs<TkvDXFSolid>(block->GetEntity(i))) result.push_back(block->GetEntity(i));
  return result;
}

inline std::vector<TFPoint> CgmPictureVertices(TkvDXFEntity* AEntity)
{
  std::vector<TFPoint> result;
  for (int i = 0; AEntity && i < AEntity->GetCount(); ++i)
    if (auto* vertex = EntityAs<TkvDXFVertex>(AEntity->GetEntity(i))) result.push_back(vertex->GetPoint());
  return result;
}

inline void CgmPictureExpectPoints(const std::vector<TFPoint>& AActual,
                                   std::vector<std::pair<double, double>> AExpected)
{
  ASSERT_EQ(AActual.size(), AExpected.size());
  for (size_t i = 0; i < AExpected.size(); ++i) {
    EXPECT_NEAR(AActual[i].X, AExpected[i].first, 1e-9) << i;
    EXPECT_NEAR(AActual[i].Y, AExpected[i].second, 1e-9) << i;
  }
}

}  // namespace cgm_picture_test
