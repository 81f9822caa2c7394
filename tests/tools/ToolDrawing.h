// What the test tools share: the library's start-up and the drawing picture of a file, found through the picture
// registry by the file's extension, so that every format the library reads (DWG, DXF, HP-GL/2 and PCL plot files,
// CGM, SVG and SVGZ, DWF, W2D, STL) opens from the command line.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "document/DXFConvPicture.h"
#include "dwg-read/DWGImage.h"
#include "dxf/DXF.h"
#include "entities/DXFConvComplexEntities.h"
#include "formats/FormatReaders.h"
#include "picture/PictureModule.h"
#include "platform/Memory.h"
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

// A new picture of the drawing reader registered for the file's extension, to load AFile with (the heap is served
// from huge pages for a large one); null with the reason when there is none (an unknown extension, or a raster
// format, whose pictures are no drawings).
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
  plat::ServeHeapForInput(AFile);
  return TObjectPtr<TkvCADImage>(picture);
}

// The list mode of the tools: for every line "IN<tab>OUT" of the file AList, "begin<tab>IN" on standard output, then
// AEach (which answers the file's exit status and its reasons), then "end<tab>STATUS<tab>IN<tab>REASONS" with the
// reasons on one line. Answers 0 once every file was tried, 2 when the list cannot be read.
inline int RunList(const char* AList,
                   const std::function<int(const std::string& AIn, const std::string& AOut, std::string& AReasons)>& AEach)
{
  std::ifstream list(AList);
  if (!list) {
    std::fprintf(stderr, "%s: cannot be read\n", AList);
    return 2;
  }
  for (std::string line; std::getline(list, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string in = line.substr(0, tab);
    std::printf("begin\t%s\n", in.c_str());
    std::fflush(stdout);
    std::string reasons;
    const int status = AEach(in, line.substr(tab + 1), reasons);
    for (char& c : reasons)
      if (c == '\n' || c == '\t') c = ' ';
    std::printf("end\t%d\t%s\t%s\n", status, in.c_str(), reasons.c_str());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace qvtool
