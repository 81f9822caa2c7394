// What the tests of the drawing routines share: a picture that draws through the library's own routines, entities
// added to its model space, the view fitted onto a box, and draws onto the logging canvas or onto pixels.
#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "document/DXFConv.h"
#include "entities/DXFConvComplexEntities.h"
#include "picture/CADImage.h"
#include "picture/PictureModule.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterCanvas.h"

namespace dtest {

// A picture of the library's drawing routines (the base classes draw every kind).
class TDrawPicture : public TkvImageWithHandles {
public:
  TDrawPicture() = default;
};

// A new picture over an empty loaded document, without border, stretched.
inline TObjectPtr<TDrawPicture> NewDrawPicture()
{
  RegisterComplexEntityClasses();
  InitializePictureModule();
  TObjectPtr<TDrawPicture> picture(new TDrawPicture());
  TkvDXFConverter* doc = picture->GetConverter();
  doc->LayerByName(u"0");
  doc->GetSection(csEntities);
  picture->SetIsWithoutBorder(true);
  picture->SetStretch(true);
  return picture;
}

// NewDrawPicture whose document's SHX font list searches AFolder (the library's extra folder while the document is
// made), and no profile paths.
inline TObjectPtr<TDrawPicture> NewDrawPictureSearching(const std::filesystem::path& AFolder)
{
  const TkvLibrarySettings saved = LibrarySettings();
  LibrarySettings().ExtraSHXSearchPath = Utf8ToUnicode(AFolder.string());
  LibrarySettings().UseProfileSupportPaths = false;
  TObjectPtr<TDrawPicture> picture = NewDrawPicture();
  LibrarySettings() = saved;
  return picture;
}

// AEntity added to the picture's model space and loaded.
template <class T>
T* DrawAdd(TkvCADImage& APicture, TObjectPtr<T> AEntity)
{
  T* raw = AEntity.get();
  TkvDXFConverter* doc = APicture.GetConverter();
  EXPECT_GE(doc->GetSection(csEntities)->AddEntity(raw), 0);
  AEntity.release();
  doc->Loads(raw);
  return raw;
}

// The view on the box (Left, Top, Right, Bottom in drawing units, Top > Bottom).
inline void DrawShow(TkvCADImage& APicture, double ALeft, double ATop, double ARight, double ABottom)
{
  TFRect box;
  box.Left = ALeft;
  box.Top = ATop;
  box.Right = ARight;
  box.Bottom = ABottom;
  APicture.GetExtents();  // the current layout
  APicture.ApplyExtents(box);
}

// The picture drawn onto a logging canvas of AWidth x AHeight pixels.
inline std::unique_ptr<rtest::TRenderLogCanvas> DrawLogged(TkvCADImage& APicture, int AWidth = 101,
                                                           int AHeight = 101)
{
  auto canvas = std::make_unique<rtest::TRenderLogCanvas>(AWidth, AHeight);
  APicture.Draw(*canvas, {0, 0, AWidth, AHeight});
  return canvas;
}

// The picture drawn onto white pixels, without antialiasing.
inline gfx::Bitmap DrawPixels(TkvCADImage& APicture, int AWidth = 101, int AHeight = 101)
{
  gfx::Bitmap bitmap(AWidth, AHeight, gfx::pf24bit);
  bitmap.canvas().setAntialias(false);
  APicture.Draw(bitmap.canvas(), {0, 0, AWidth, AHeight});
  return bitmap;
}

// The pixels of ABitmap inside [X0, X1] x [Y0, Y1] that are not white.
inline int DrawInkIn(const gfx::Bitmap& ABitmap, int AX0, int AY0, int AX1, int AY1)
{
  int n = 0;
  for (int y = std::max(0, AY0); y <= std::min(ABitmap.height() - 1, AY1); ++y)
    for (int x = std::max(0, AX0); x <= std::min(ABitmap.width() - 1, AX1); ++x)
      if (ABitmap.pixel(x, y) != 0xFFFFFF) ++n;
  return n;
}

// The box of the pixels of ABitmap inside [X0, X1] x [Y0, Y1] that are not white; Left > Right when there are none.
inline gfx::Rect DrawInkBox(const gfx::Bitmap& ABitmap, int AX0, int AY0, int AX1, int AY1)
{
  gfx::Rect box{1 << 30, 1 << 30, -1, -1};
  for (int y = std::max(0, AY0); y <= std::min(ABitmap.height() - 1, AY1); ++y)
    for (int x = std::max(0, AX0); x <= std::min(ABitmap.width() - 1, AX1); ++x)
      if (ABitmap.pixel(x, y) != 0xFFFFFF) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
      }
  return box;
}

// The geometry ops a draw made (polylines, polygons, pixels, ellipses, arcs, fills, text); not the background.
inline int DrawGeometryOps(const rtest::TRenderLogCanvas& ACanvas)
{
  int n = 0;
  for (const char* kind : {"polyline", "polygon", "pixel", "ellipse", "arc", "rectangle", "fillRegion",
                           "text", "strokePath", "gpFill", "gpLine", "gpImage", "bitmap"})
    n += ACanvas.Count(kind);
  return n;
}

}  // namespace dtest
