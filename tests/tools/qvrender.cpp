// qvrender IN OUT.png [--size WxH] [--layout N|NAME]: a test tool (never installed). Loads a file of any format the
// library reads (found through the picture registry by its extension: DWG, DXF, HP-GL/2 and PCL plot files, CGM, SVG
// and SVGZ, DWF, W2D, STL) and draws one layout (the current one by default) onto a white bitmap of the given size
// (1024 x 768 by default), fitted with its proportions kept, written as a PNG.
// qvrender IN OUTBASE --preview: the 180 x 85 preview a DWG file carries, written as OUTBASE.bmp (8 bits over the
// fixed palette) and OUTBASE.png (the same pixels).
// The exit status is 0 only after a complete write; otherwise the reason goes to standard error and the status is 1
// (2 for a wrong command line).
//
// qvrender --list LIST [options] draws every pair "IN<tab>OUT" of the file LIST in one process, each with the
// options given. Standard output gets "begin<tab>IN" before each file and "end<tab>STATUS<tab>IN<tab>REASON" after
// it, STATUS as above; the exit status is 0 once every file was tried.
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
                       "       qvrender IN OUTBASE --preview\n"
                       "       qvrender --list LIST [--size WxH] [--layout N|NAME] [--preview]\n");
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

struct TRenderOptions {
  int Width = 1024, Height = 768;
  bool Preview = false;
  std::string LayoutKey;
};

// Draws AIn into AOut as the options say; answers the exit status, the reason (one line) in AReason.
int Render(const std::filesystem::path& in, const std::filesystem::path& out, const TRenderOptions& AOptions,
           std::string& AReason)
{
  try {
    TObjectPtr<TkvCADImage> picture = qvtool::DrawingPictureFor(in, AReason);
    if (!picture) return 1;
    picture->LoadFromFile(Utf8ToUnicode(in.string()));
    if (!AOptions.LayoutKey.empty()) {
      TkvDXFLayout* layout = FindLayout(*picture, AOptions.LayoutKey);
      if (!layout) {
        AReason = "no layout \"" + AOptions.LayoutKey + "\"";
        return 1;
      }
      picture->SetCurrentLayout(layout);
    }
    if (AOptions.Preview) {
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
    gfx::Bitmap bitmap(AOptions.Width, AOptions.Height, gfx::pf24bit);
    // The drawing's proportions kept: the picture is fitted into the middle of the bitmap.
    picture->SetStretch(false);
    picture->Draw(bitmap.canvas(), {0, 0, AOptions.Width, AOptions.Height});
    gfx::WritePng(bitmap, out);
  } catch (const std::exception& e) {
    AReason = e.what();
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3) return Usage();
  TRenderOptions options;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preview") == 0)
      options.Preview = true;
    else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (!ParseSize(argv[++i], options.Width, options.Height)) return Usage();
    } else if (std::strcmp(argv[i], "--layout") == 0 && i + 1 < argc)
      options.LayoutKey = argv[++i];
    else
      return Usage();
  }
  try {
    qvtool::StartLibrary();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qvrender: %s\n", e.what());
    return 1;
  }
  if (std::strcmp(argv[1], "--list") != 0) {
    std::string reason;
    const int status = Render(argv[1], argv[2], options, reason);
    if (status != 0) std::fprintf(stderr, "%s: %s\n", argv[1], reason.c_str());
    return status;
  }
  return qvtool::RunList(argv[2], [&options](const std::string& AIn, const std::string& AOut, std::string& AReason) {
    return Render(AIn, AOut, options, AReason);
  });
}
