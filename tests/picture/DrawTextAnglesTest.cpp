// Texts drawn at their angle: for each kind of text (TEXT, ATTDEF, the ATTRIB of an insert, the text of an aligned
// dimension), each angle, each TTF mode and each kind of font (strokes of an SHX font; the default style whose SHX
// font is missing, drawn with the substitute TrueType face; a style on an installed TrueType file), the drawn
// pixels lie inside the text's computed box turned by its angle, and they run along it: the text at 90 degrees
// inks a box taller than wide. A text with the oblique angle, the width factor and the mirror flags is drawn in the
// shape of its glyph outlines whatever the mode. The five angles through each font go to
// build/test/artifacts/text_angles.png for a person to look at.
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MVFont.h"
#include "text/SHXTestFonts.h"
#include "text/TTF.h"

namespace {

enum class TAngleKind { Text, Attdef, Attrib, Dimension };
const char* KindName(TAngleKind AKind)
{
  switch (AKind) {
    case TAngleKind::Text: return "TEXT";
    case TAngleKind::Attdef: return "ATTDEF";
    case TAngleKind::Attrib: return "ATTRIB";
    case TAngleKind::Dimension: return "DIMENSION";
  }
  return "?";
}

// The fonts of STANDARD: the test's SHX font, the default "txt" that no folder holds, an installed TrueType file.
struct TAngleFont {
  const char* Name;
  const char16_t* PrimaryFont;
};
constexpr TAngleFont AngleFonts[] = {{"SHX", u"qtest.shx"}, {"default style", u"txt"}, {"TrueType", u"DejaVuSans.ttf"}};
constexpr double Angles[] = {0, 30, 90, 180, 270};
constexpr TkvTTFMode Modes[] = {ttfAuto, ttfGDI, ttfPolyPolyline, ttfPolyPolygon};
constexpr const char* ModeNames[] = {"auto", "GDI", "polypolyline", "polypolygon"};
constexpr const char16_t* AngleString = u"HELLO TEXT";
constexpr double AngleHeight = 10;
constexpr int AngleSide = 240;  // pixels; the view shows -100 .. 100 in X and Y

// A picture of one text kind at an angle through STANDARD on the font; the text drawn is answered.
struct TAngleDrawing {
  qtest::TempDir Dir;
  TObjectPtr<dtest::TDrawPicture> Picture;
  TkvDXFText* Drawn = nullptr;

  TAngleDrawing(const TAngleFont& AFont, TAngleKind AKind, double AAngle, TkvTTFMode AMode)
  {
    const std::filesystem::path fonts = Dir / "fonts";
    std::filesystem::create_directories(fonts);
    shxtest::WriteFont(fonts / "qtest.shx", shxtest::TextFont());
    // The document's SHX font list searches the library's extra folder when it is made.
    const TkvLibrarySettings saved = LibrarySettings();
    LibrarySettings().ExtraSHXSearchPath = Utf8ToUnicode(fonts.string());
    LibrarySettings().UseProfileSupportPaths = false;
    Picture = dtest::NewDrawPicture();
    LibrarySettings() = saved;
    Picture->TTFMode = AMode;
    TkvDXFConverter* doc = Picture->GetConverter();
    TkvDXFStyle* standard = doc->StyleByName(u"STANDARD");
    standard->SetPrimaryFont(AFont.PrimaryFont);
    doc->Loads(standard);
    switch (AKind) {
      case TAngleKind::Text: Drawn = dtest::DrawAdd(*Picture, NewText<TkvDXFText>(AAngle)); break;
      case TAngleKind::Attdef: Drawn = dtest::DrawAdd(*Picture, NewText<TkvDXFAttdef>(AAngle)); break;
      case TAngleKind::Attrib: {
        // The block holds a hidden line (an empty block, or one a pixel large, draws nothing of its own).
        TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
        block->SetName(u"TAGGED");
        TkvDXFBlock* raw = block.get();
        EXPECT_GE(doc->GetSection(csBlocks)->AddEntity(block.release()), 0);
        TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
        line->SetPoint({-20, -20, 0});
        line->SetPoint1({20, 20, 0});
        line->SetVisibility(false);
        EXPECT_GE(raw->AddEntity(line.get()), 0);
        line.release();
        doc->Loads(raw);
        TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
        insert->SetBlock(raw);
        TObjectPtr<TkvDXFAttrib> attrib = NewText<TkvDXFAttrib>(AAngle);
        Drawn = attrib.get();
        insert->AddEntity(attrib.release());
        EXPECT_GE(doc->GetSection(csEntities)->AddEntity(insert.get()), 0);
        insert.release();
        LoadConverterEntities(doc);
        break;
      }
      case TAngleKind::Dimension: {
        // Aligned, from (-40, 0) to (40, 0) with the dimension line 10 above, all turned by the angle; only its
        // text is left visible.
        const auto turned = [&](double AX, double AY) { return RotatePointXY({AX, AY, 0}, AAngle); };
        TObjectPtr<TkvDXFDimension> dimension(new TkvDXFDimension());
        dimension->SetFlags(1);
        dimension->SetLinDefPoint1(turned(-40, 0));
        dimension->SetLinDefPoint2(turned(40, 0));
        dimension->SetDefPoint(turned(40, 10));
        dimension->SetMiddlePoint(turned(0, 10));
        dimension->SetTextHeight(AngleHeight);
        TkvDXFDimension* raw = dtest::DrawAdd(*Picture, std::move(dimension));
        TkvDXFBlock* block = raw->GetBlock();
        EXPECT_NE(block, nullptr);
        for (int i = 0; block && i < block->GetCount(); ++i) {
          TkvDXFEntity* e = block->GetEntity(i);
          if (auto* text = dynamic_cast<TkvDXFText*>(e))
            Drawn = text;
          else
            e->SetVisibility(false);
        }
        break;
      }
    }
    dtest::DrawShow(*Picture, -100, 100, 100, -100);
  }

  template <class T>
  static TObjectPtr<T> NewText(double AAngle)
  {
    TObjectPtr<T> text(new T());
    if constexpr (std::is_base_of_v<TkvDXFAttdef, T>) {
      text->SetTag(u"TAG");
      text->SetValue(AngleString);
    }
    text->SetText(AngleString);
    text->SetPoint({0, 0, 0});
    text->SetHeight(AngleHeight);
    text->SetRotation(AAngle);
    return text;
  }
};

// The computed box of a loaded text turned by its rotation about its alignment point: a copy of the text at
// rotation 0 gives the box, which then turns. Drawing units, four corners.
std::vector<TFPoint> TurnedBox(TkvDXFConverter* ADoc, const TkvDXFText& AText)
{
  TObjectPtr<TkvDXFText> flat(new TkvDXFText());
  flat->AssignEntity(&AText);
  flat->SetText(AText.GetText());
  flat->SetRotation(0);
  ADoc->Loads(flat.get());
  const TFRect box = flat->GetBox();
  const bool aligned = AText.GetHAlign() != 0 || AText.GetVAlign() != 0;
  const TFPoint pivot = aligned ? AText.GetPoint1() : AText.GetPoint();
  std::vector<TFPoint> corners;
  for (const TFPoint& c : {TFPoint{box.Left, box.Top, 0}, TFPoint{box.Right, box.Top, 0},
                           TFPoint{box.Right, box.Bottom, 0}, TFPoint{box.Left, box.Bottom, 0}}) {
    const TFPoint q = RotatePointXY({c.X - pivot.X, c.Y - pivot.Y, 0}, AText.GetRotation());
    corners.push_back({pivot.X + q.X, pivot.Y + q.Y, 0});
  }
  return corners;
}

// The inked pixels against a turned box (pixels): how many lie farther than ATolerance outside it, and the extents
// of the ink along the box's first edge (the baseline) and across it.
struct TInkAgainstBox {
  int Ink = 0;
  int Outside = 0;
  double Along = 0, Across = 0;
  int Width = 0, Height = 0;  // of the ink's axis-aligned box
};

TInkAgainstBox MeasureInk(const gfx::Bitmap& ABitmap, const std::vector<TFPoint>& ACorners, double ATolerance)
{
  TInkAgainstBox r;
  const TFPoint o = ACorners[0];
  const double ex = ACorners[1].X - o.X, ey = ACorners[1].Y - o.Y, fx = ACorners[3].X - o.X, fy = ACorners[3].Y - o.Y;
  const double le = std::hypot(ex, ey), lf = std::hypot(fx, fy);
  double minU = 1e9, maxU = -1e9, minV = 1e9, maxV = -1e9;
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
  for (int y = 0; y < ABitmap.height(); ++y)
    for (int x = 0; x < ABitmap.width(); ++x) {
      if (ABitmap.pixel(x, y) == 0xFFFFFF) continue;
      ++r.Ink;
      // The pixel's centre in the box's frame: u along the first edge, v along the last, both in pixels.
      const double px = x + 0.5 - o.X, py = y + 0.5 - o.Y;
      const double u = (px * ex + py * ey) / le, v = (px * fx + py * fy) / lf;
      if (u < -ATolerance || u > le + ATolerance || v < -ATolerance || v > lf + ATolerance) ++r.Outside;
      minU = std::min(minU, u), maxU = std::max(maxU, u), minV = std::min(minV, v), maxV = std::max(maxV, v);
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
  if (r.Ink > 0) {
    r.Along = maxU - minU;
    r.Across = maxV - minV;
    r.Width = maxX - minX + 1;
    r.Height = maxY - minY + 1;
  }
  return r;
}

}  // namespace

TEST(DrawTextAngles, EveryKindAngleModeAndFontInksItsTurnedBox)
{
  RegisterTextClasses();
  for (const TAngleFont& font : AngleFonts)
    for (const TAngleKind kind : {TAngleKind::Text, TAngleKind::Attdef, TAngleKind::Attrib, TAngleKind::Dimension})
      for (const double angle : Angles)
        for (size_t m = 0; m < std::size(Modes); ++m) {
          SCOPED_TRACE(std::string(font.Name) + " " + KindName(kind) + " at " + std::to_string(int(angle)) + " " +
                       ModeNames[m]);
          TAngleDrawing d(font, kind, angle, Modes[m]);
          ASSERT_NE(d.Drawn, nullptr);
          std::vector<TFPoint> box = TurnedBox(d.Picture->GetConverter(), *d.Drawn);
          const gfx::Bitmap bitmap = dtest::DrawPixels(*d.Picture, AngleSide, AngleSide);
          for (TFPoint& c : box) c = d.Picture->GetFPoint(c);
          const double length = std::hypot(box[1].X - box[0].X, box[1].Y - box[0].Y);
          const double height = std::hypot(box[3].X - box[0].X, box[3].Y - box[0].Y);
          ASSERT_GT(length, 3 * height);
          const TInkAgainstBox ink = MeasureInk(bitmap, box, 2.5);
          EXPECT_GT(ink.Ink, 40);
          EXPECT_EQ(ink.Outside, 0) << "of " << ink.Ink;
          // The ink runs the text's length along its baseline and no more than its height across.
          EXPECT_GT(ink.Along, 0.75 * length);
          EXPECT_LT(ink.Across, height + 5);
          // The dimension's text stays readable: it may turn half round from the dimension's angle.
          const double turn = std::fmod(d.Drawn->GetRotation() + 360, 180);
          if (turn == 90) {
            EXPECT_GT(ink.Height, 2 * ink.Width);
          }
          if (turn == 0) {
            EXPECT_GT(ink.Width, 2 * ink.Height);
          }
        }
}

// The default style (its SHX font missing) and a style on an installed TrueType file draw from a glyph set, also
// after the caches were emptied since the texts loaded (the last picture went while the document stayed): the
// outlines are drawn, never platform text at the start point.
TEST(DrawTextAngles, InstalledFacesGiveGlyphSets)
{
  RegisterTextClasses();
  for (const TAngleFont& font : {AngleFonts[1], AngleFonts[2]})
    for (const bool emptied : {false, true}) {
      SCOPED_TRACE(std::string(font.Name) + (emptied ? ", caches emptied" : ""));
      TAngleDrawing d(font, TAngleKind::Text, 30, ttfPolyPolygon);
      if (emptied) ContainerOfTextGlyphs().Clear();
      const auto canvas = dtest::DrawLogged(*d.Picture, AngleSide, AngleSide);
      EXPECT_EQ(canvas->Count("text"), 0);
      EXPECT_GT(canvas->Count("polygon"), 0);
      EXPECT_NE(ContainerOfTextGlyphs().FindTextGlyph(d.Drawn->GetFont().Name(), d.Drawn->GetFont().Style()), nullptr);
    }
}

// The oblique angle leans the glyphs, the width factor stretches them and a text upside down or backward is
// mirrored: in the platform-text mode the pixels match those the glyph outlines give, at 30 degrees.
TEST(DrawTextAngles, ObliqueWidthAndMirrorsDrawTheOutlinesShapeInEveryMode)
{
  RegisterTextClasses();
  const struct {
    const char* Name;
    double Oblique, Width;
    bool Backward, UpsideDown;
  } cases[] = {{"oblique 20", 20, 1, false, false},
               {"width factor 0.5", 0, 0.5, false, false},
               {"backward", 0, 1, true, false},
               {"upside down", 0, 1, false, true},
               {"all of them", -15, 1.5, true, true}};
  for (const auto& c : cases) {
    std::vector<gfx::Bitmap> drawn;
    for (const TkvTTFMode mode : {ttfPolyPolygon, ttfGDI, ttfAuto}) {
      SCOPED_TRACE(std::string(c.Name) + " mode " + std::to_string(int(mode)));
      TAngleDrawing d(AngleFonts[2], TAngleKind::Text, 30, mode);
      d.Drawn->SetObliqueAngle(c.Oblique);
      d.Drawn->SetScale(c.Width);
      d.Drawn->SetBackward(c.Backward);
      d.Drawn->SetUpsideDown(c.UpsideDown);
      d.Picture->GetConverter()->Loads(d.Drawn);
      drawn.push_back(dtest::DrawPixels(*d.Picture, AngleSide, AngleSide));
    }
    // Pixels inked in one picture and not within 2 pixels of ink in the other, both ways.
    const auto strays = [](const gfx::Bitmap& A, const gfx::Bitmap& B) {
      int n = 0, ink = 0;
      for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x) {
          if (A.pixel(x, y) == 0xFFFFFF) continue;
          ++ink;
          if (dtest::DrawInkIn(B, x - 2, y - 2, x + 2, y + 2) == 0) ++n;
        }
      return std::pair{n, ink};
    };
    for (size_t i = 1; i < drawn.size(); ++i) {
      SCOPED_TRACE(std::string(c.Name) + " against the outlines, picture " + std::to_string(i));
      const auto [strayA, inkA] = strays(drawn[0], drawn[i]);
      const auto [strayB, inkB] = strays(drawn[i], drawn[0]);
      EXPECT_GT(inkA, 40);
      EXPECT_GT(inkB, 40);
      EXPECT_LE(strayA, inkA / 50);
      EXPECT_LE(strayB, inkB / 50);
    }
  }
}

// The five angles through each kind of font, drawn for a person to look at: a row per font (SHX strokes, the
// default style's substitute face, DejaVu Sans), "HELLO TEXT" at 0, 30, 90, 180 and 270 degrees from left to right,
// each from a small circle at its insertion point.
TEST(DrawTextAngles, FiveAnglesPicture)
{
  RegisterTextClasses();
  TAngleDrawing d(AngleFonts[0], TAngleKind::Text, 0, ttfAuto);
  TkvDXFConverter* doc = d.Picture->GetConverter();
  doc->GetSection(csEntities)->Clear(true);
  std::vector<TkvDXFStyle*> styles;
  for (const TAngleFont& font : AngleFonts) {
    TkvDXFStyle* style = doc->StyleByName(Utf8ToUnicode(font.Name));
    style->SetPrimaryFont(font.PrimaryFont);
    doc->Loads(style);
    styles.push_back(style);
  }
  for (size_t row = 0; row < styles.size(); ++row)
    for (size_t i = 0; i < std::size(Angles); ++i) {
      const TFPoint at{130.0 * i, -230.0 * row, 0};
      TObjectPtr<TkvDXFText> text = TAngleDrawing::NewText<TkvDXFText>(Angles[i]);
      text->SetPoint(at);
      text->SetStyle(styles[row]);
      dtest::DrawAdd(*d.Picture, std::move(text));
      TObjectPtr<TkvDXFCircle> mark(new TkvDXFCircle());
      mark->SetPoint(at);
      mark->SetRadius(1);
      dtest::DrawAdd(*d.Picture, std::move(mark));
    }
  dtest::DrawShow(*d.Picture, -120, 110, 640, -570);
  const gfx::Bitmap bitmap = dtest::DrawPixels(*d.Picture, 760, 680);
  gfx::WritePng(bitmap, qtest::ArtifactsDir() / "text_angles.png");
  EXPECT_GT(dtest::DrawInkIn(bitmap, 0, 0, 759, 679), 500);
}
