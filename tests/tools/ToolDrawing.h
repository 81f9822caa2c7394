// What the test tools share: the library's start-up and the drawing picture of a file, found through the picture
// registry by the file's extension, so that every format the library reads (DWG, DXF, HP-GL/2 and PCL plot files,
// CGM, SVG and SVGZ, DWF, W2D, STL) opens from the command line.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "document/DXFConvPicture.h"
#include "dwg-read/DWGImage.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "formats/FormatReaders.h"
#include "picture/PictureModule.h"
#include "platform/gfx/GraphicRegistry.h"

namespace qvtool {

// The model's classes, the picture module and every reader.
inline void StartLibrary()
{
  RegisterComplexEntityClasses();
  InitializePictureModule();
  RegisterDXFReader();
  RegisterDWGReader();
  RegisterFormatReaders();
}

// A new picture of the drawing reader registered for the file's extension; null with the reason when there is none
// (an unknown extension, or a raster format, whose pictures are no drawings).
inline TObjectPtr<TkvCADImage> DrawingPictureFor(const std::filesystem::path& AFile, std::string& AReason)
{
  const std::string extension = AFile.extension().string();
  std::unique_ptr<gfx::Graphic> graphic = gfx::GraphicRegistry::Instance().create(extension);
  if (!graphic) {
    AReason = "no reader for the extension \"" + extension + "\"";
    return nullptr;
  }
  auto* picture = dynamic_cast<TkvCADImage*>(graphic.get());
  if (!picture) {
    AReason = "the reader of \"" + extension + "\" makes raster pictures, not drawings";
    return nullptr;
  }
  graphic.release();
  return TObjectPtr<TkvCADImage>(picture);
}

}  // namespace qvtool
