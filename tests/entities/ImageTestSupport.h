// Helpers of the image, wipeout and fill tests: drawings filed in a folder, small picture files written by the test,
// bitmaps of a given size and depth, and image definitions in a document.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "EntitiesTestDocument.h"
#include "entities/DXFConvImages.h"
#include "foundation/kvBitmap.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/ModelTestHelpers.h"
#include "support/TestSupport.h"

namespace imagetest {

// A drawing as a read leaves it, filed as AFile: the pictures it names are found from AFile's folder.
inline TObjectPtr<TkvDXFConverter> ImgDrawingFiledAs(const std::filesystem::path& AFile)
{
  auto doc = entitiestest::NewDrawing();
  doc->SetFileName(qtest::U(AFile));
  return doc;
}

// A definition named AName for AFileName in the document's IMAGEDEFS, loaded (its picture loaded with it).
inline TkvDXFImageDef* ImgAddDefinition(TkvDXFConverter* ADoc, const UnicodeString& AName,
                                        const UnicodeString& AFileName)
{
  auto* definition = EntityAs<TkvDXFImageDef>(ADoc->GetOrCreateNamedItem(AName, csImageDefs));
  EXPECT_NE(definition, nullptr);
  if (!definition) return nullptr;
  definition->SetFileName(AFileName);
  ADoc->Loads(definition);
  return definition;
}

// An image of ADefinition at APoint, one drawing unit per pixel, added to model space and loaded.
inline TkvDXFImageEnt* ImgAddImage(TkvDXFConverter* ADoc, TkvDXFImageDef* ADefinition, const TFPoint& APoint = {})
{
  TObjectPtr<TkvDXFImageEnt> image(new TkvDXFImageEnt());
  image->SetPoint(APoint);
  image->SetImageDef(ADefinition);
  if (ADefinition) image->SetSize(ADefinition->GetSize());
  return entitiestest::AddToModel(ADoc, std::move(image));
}

// A PNG file of AWidth x AHeight: white with a red top-left pixel.
inline void ImgWritePng(const std::filesystem::path& AFile, int AWidth, int AHeight)
{
  gfx::Bitmap bitmap(AWidth, AHeight);
  bitmap.setPixel(0, 0, 0x0000FF);
  gfx::WritePng(bitmap, AFile);
}

// A bitmap of the size and depth, its rows zero.
inline TkvBitmap ImgBitmap(int AWidth, int AHeight, TPixelFormat AFormat)
{
  TkvBitmap bitmap;
  bitmap.SetPixelFormat(AFormat);
  bitmap.setSize(AWidth, AHeight);
  return bitmap;
}

// Writes bytes to a file.
inline void ImgWriteBytes(const std::filesystem::path& AFile, const std::string& ABytes)
{
  plat::TFileStream file(AFile, plat::fmCreate);
  file.Write(ABytes.data(), static_cast<int64_t>(ABytes.size()));
  file.Close();
}

// The files in a folder.
inline int ImgFileCount(const std::filesystem::path& AFolder)
{
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(AFolder)) ++count;
  return count;
}

}  // namespace imagetest
