// qvrender IN OUT.png [--size WxH] [--layout N|NAME]: a test tool (never installed). Loads a file of any format the
// library reads (found through the picture registry by its extension: DWG, DXF, HP-GL/2 and PCL plot files, CGM, SVG
// and SVGZ, DWF, W2D, STL) and draws one layout (the current one by default) onto a white bitmap of the given size
// (1024 x 768 by default), fitted with its proportions kept, written as a PNG.
// qvrender IN OUTBASE --preview: the 180 x 85 preview a DWG file carries, written as OUTBASE.bmp (8 bits over the
// fixed palette) and OUTBASE.png (the same pixels).
// The exit status is 0 only after a complete write; otherwise the reason goes to standard error and the status is 1
// (2 for a wrong command line).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "ToolDrawing.h"
#include "document/DXFConv.h"
#include "document/DXFConvLayouts.h"
#include "foundation/kvFunctionText.h"
#include "picture/CADImage.h"
#include "picture/PreviewBitmap.h"
#include "platform/Streams.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpIO.h"
#include "platform/gfx/RasterCanvas.h"
#include "platform/gfx/RasterGraphic.h"

namespace {

int Usage()
{
  std::fprintf(stderr, "usage: qvrender IN OUT.png [--size WxH] [--layout N|NAME]\n"
                       "       qvrender IN OUTBASE --preview\n");
  return 2;
}

bool ParseSize(const char* AText, int& AWidth, int& AHeight)
{
  char tail = 0;
  if (std::sscanf(AText, "%dx%d%c", &AWidth, &AHeight, &tail) != 2) return false;
  return AWidth > 0 && AHeight > 0 && AWidth <= 16384 && AHeight <= 16384;
}

// The layout by index or by name; nil when there is none.
TkvDXFLayout* FindLayout(TkvCADImage& APicture, const std::string& AKey)
{
  char* end = nullptr;
  const long index = std::strtol(AKey.c_str(), &end, 10);
  if (!AKey.empty() && end && *end == 0) return index >= 0 && index < APicture.LayoutsCount() ? APicture.GetLayout(int(index)) : nullptr;
  const UnicodeString name = Utf8ToUnicode(AKey);
  for (int i = 0; i < APicture.LayoutsCount(); ++i)
    if (TkvDXFLayout* layout = APicture.GetLayout(i); layout && layout->GetName() == name) return layout;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3) return Usage();
  const std::filesystem::path in = argv[1];
  const std::filesystem::path out = argv[2];
  int width = 1024, height = 768;
  bool preview = false;
  std::string layoutKey;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preview") == 0)
      preview = true;
    else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (!ParseSize(argv[++i], width, height)) return Usage();
    } else if (std::strcmp(argv[i], "--layout") == 0 && i + 1 < argc)
      layoutKey = argv[++i];
    else
      return Usage();
  }
  try {
    qvtool::StartLibrary();
    std::string missing;
    TObjectPtr<TkvCADImage> picture = qvtool::DrawingPictureFor(in, missing);
    if (!picture) {
      std::fprintf(stderr, "%s: %s\n", in.c_str(), missing.c_str());
      return 1;
    }
    picture->LoadFromFile(Utf8ToUnicode(in.string()));
    if (!layoutKey.empty()) {
      TkvDXFLayout* layout = FindLayout(*picture, layoutKey);
      if (!layout) {
        std::fprintf(stderr, "%s: no layout \"%s\"\n", in.c_str(), layoutKey.c_str());
        return 1;
      }
      picture->SetCurrentLayout(layout);
    }
    if (preview) {
      picture->SetStretch(true);
      const gfx::Dib dib = DrawPreviewDib(*picture);
      std::filesystem::path bmp = out, png = out;
      bmp += ".bmp";
      png += ".png";
      {
        plat::TFileStream stream(bmp, plat::fmCreate);
        gfx::WriteBmp(dib, stream);
      }
      gfx::WritePng(gfx::DibToBitmap(dib), png);
      return 0;
    }
    gfx::Bitmap bitmap(width, height, gfx::pf24bit);
    // The drawing's proportions kept: the picture is fitted into the middle of the bitmap.
    picture->SetStretch(false);
    picture->Draw(bitmap.canvas(), {0, 0, width, height});
    gfx::WritePng(bitmap, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), e.what());
    return 1;
  }
  return 0;
}
