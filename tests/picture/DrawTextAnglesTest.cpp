// Texts drawn at their angle: for each kind of text (TEXT, ATTDEF, the ATTRIB of an insert, the text of an aligned
// dimension, the cell text of a table inserted at the angle and of a table cell turned by it), each angle, each TTF
// mode and each kind of font (strokes of an SHX font; the default style whose SHX font is missing, drawn with the
// substitute TrueType face; a style on an installed TrueType file), the drawn pixels lie inside the text's computed
// box turned by its angle, and they run along it: the text at 90 degrees inks a box taller than wide. A text with
// the oblique angle, the width factor and the mirror flags is drawn in the shape of its glyph outlines whatever the
// mode; a text without a glyph set goes out as platform text turned the same way. The five angles through each font
// go to build/test/artifacts/text_angles.png for a person to look at.
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvCircles.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionPlane.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/RasterGraphic.h"
#include "support/TestSupport.h"
#include "support/TextInk.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvTable.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"
#include "text/MVFont.h"
#include "text/SHXTestFonts.h"
#include "text/TTF.h"

namespace {

enum class TAngleKind { Text, Attdef, Attrib, Dimension, Table, TableCell };
constexpr TAngleKind AngleKinds[] = {TAngleKind::Text,      TAngleKind::Attdef, TAngleKind::Attrib,
                                     TAngleKind::Dimension, TAngleKind::Table,  TAngleKind::TableCell};
const char* KindName(TAngleKind AKind)
{
  switch (AKind) {
    case TAngleKind::Text: return "TEXT";
    case TAngleKind::Attdef: return "ATTDEF";
    case TAngleKind::Attrib: return "ATTRIB";
    case TAngleKind::Dimension: return "DIMENSION";
    case TAngleKind::Table: return "ACAD_TABLE";
    case TAngleKind::TableCell: return "ACAD_TABLE cell";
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
    Picture = dtest::NewDrawPictureSearching(fonts);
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
        TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
        line->SetPoint({-20, -20, 0});
        line->SetPoint1({20, 20, 0});
        line->SetVisibility(false);
        TObjectPtr<TkvDXFAttrib> attrib = NewText<TkvDXFAttrib>(AAngle);
        Drawn = attrib.get();
        AddInsert(u"TAGGED", std::move(line), 0, std::move(attrib));
        break;
      }
      case TAngleKind::Table:
      case TAngleKind::TableCell: {
        // One cell of 120 x 20 about the origin whose text is the string, its grid hidden: the table inside a block
        // inserted at the angle, or the cell's text turned by it.
        TObjectPtr<TkvDXFAcadTable> table(new TkvDXFAcadTable());
        table->Resize(1, 1);
        table->SetColWidth(0, 120);
        table->SetRowHeight(0, 20);
        TkvAcadTableCell* cell = table->GetCell(0, 0);
        cell->SetText(AngleString);
        cell->SetTextStyle(standard);
        cell->SetTextHeight(AngleHeight);
        table->SetPoint({-60, 10, 0});
        TkvDXFAcadTable* raw = table.get();
        if (AKind == TAngleKind::Table) {
          Chain.push_back(raw);
          Chain.push_back(AddInsert(u"TABLED", std::move(table), AAngle, nullptr));
        } else {
          cell->SetRotation(AAngle);
          dtest::DrawAdd(*Picture, std::move(table));
          Chain.push_back(raw);
        }
        TkvDXFBlock* block = raw->GetBlock();
        EXPECT_NE(block, nullptr);
        for (int i = 0; block && i < block->GetCount(); ++i) {
          TkvDXFEntity* e = block->GetEntity(i);
          if (auto* text = dynamic_cast<TkvDXFMText*>(e)) {
            // The cell's text holds a run per word on one line, each flat in the text's own frame: their boxes
            // together are the line's.
            Chain.insert(Chain.begin(), text);
            TkvDXFBlock* runs = text->GetBlock();
            EXPECT_TRUE(runs && runs->GetCount() > 0);
            for (int r = 0; runs && r < runs->GetCount(); ++r)
              if (auto* run = dynamic_cast<TkvDXFText*>(runs->GetEntity(r))) {
                EXPECT_EQ(run->GetRotation(), 0);
                if (!Drawn) Drawn = run;
                const TFRect box = run->GetBox();
                for (const TFPoint& corner : {TFPoint{box.Left, box.Top, 0}, TFPoint{box.Right, box.Bottom, 0}})
                  GrowBox(RunsBox, corner);
              }
          } else {
            e->SetVisibility(false);
          }
        }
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

  // The inserts whose blocks hold the drawn text, the innermost first (an MTEXT holds its runs in a block).
  std::vector<const TkvDXFInsert*> Chain;
  // A table's text: the box of all its runs in the frame of the MTEXT that holds them.
  TFRect RunsBox = BadRectSentinel;

  // The drawn text's computed box turned by its angle, in drawing units.
  std::vector<TFPoint> TurnedBox() const
  {
    if (!IsInvalidBox(RunsBox)) return textink::TurnedCorners(RunsBox, {}, 0, Chain);
    return textink::TurnedBox(Picture->GetConverter(), *Drawn, Chain);
  }

  // A block of that name holding AEntity, inserted at the origin turned by AAngle with the attribute when given;
  // everything loaded. The insert is answered.
  TkvDXFInsert* AddInsert(const char16_t* AName, TObjectPtr<TkvDXFEntity> AEntity, double AAngle,
                          TObjectPtr<TkvDXFAttrib> AAttrib)
  {
    TkvDXFConverter* doc = Picture->GetConverter();
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(AName);
    TkvDXFBlock* raw = block.get();
    EXPECT_GE(doc->GetSection(csBlocks)->AddEntity(block.release()), 0);
    TkvDXFEntity* entity = AEntity.get();
    EXPECT_GE(raw->AddEntity(AEntity.release()), 0);
    doc->Loads(entity);
    doc->Loads(raw);
    TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
    insert->SetBlock(raw);
    insert->SetAngle(AAngle);
    if (AAttrib) insert->AddEntity(AAttrib.release());
    TkvDXFInsert* added = insert.get();
    EXPECT_GE(doc->GetSection(csEntities)->AddEntity(insert.release()), 0);
    LoadConverterEntities(doc);
    return added;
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

}  // namespace

TEST(DrawTextAngles, EveryKindAngleModeAndFontInksItsTurnedBox)
{
  RegisterTextClasses();
  for (const TAngleFont& font : AngleFonts)
    for (const TAngleKind kind : AngleKinds)
      for (const double angle : Angles)
        for (size_t m = 0; m < std::size(Modes); ++m) {
          SCOPED_TRACE(std::string(font.Name) + " " + KindName(kind) + " at " + std::to_string(int(angle)) + " " +
                       ModeNames[m]);
          TAngleDrawing d(font, kind, angle, Modes[m]);
          ASSERT_NE(d.Drawn, nullptr);
          std::vector<TFPoint> box = d.TurnedBox();
          if (kind == TAngleKind::Table || kind == TAngleKind::TableCell) {
            // A table's text runs at the angle of the insert holding the table, or at its cell's.
            const double direction = GetAngleOfVector(box[0], box[1], auDegrees, 1e-9);
            EXPECT_NEAR(std::remainder(direction - angle, 360), 0, 1e-6);
          }
          const gfx::Bitmap bitmap = dtest::DrawPixels(*d.Picture, AngleSide, AngleSide);
          for (TFPoint& c : box) c = d.Picture->GetFPoint(c);
          textink::ExpectInkInTurnedBox(bitmap, box);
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

// Without a glyph set a text goes out as platform text from its start point, the font carrying the turn: the metafile
// of a DXF export draws every text so. Played onto pixels, its ink lies in the text's box turned by its angle.
TEST(DrawTextAngles, PlainTextOutIsTurned)
{
  RegisterTextClasses();
  for (const TAngleFont& font : {AngleFonts[1], AngleFonts[2]})
    for (const double angle : {30.0, 90.0, 200.0}) {
      SCOPED_TRACE(std::string(font.Name) + " at " + std::to_string(int(angle)));
      TAngleDrawing d(font, TAngleKind::Text, angle, ttfPolyPolygon);
      double offsetX = 0, offsetY = 0, unit = 0;
      const std::unique_ptr<gfx::Metafile> metafile = d.Picture->ExportToMetafile(offsetX, offsetY, unit);
      ASSERT_TRUE(metafile && metafile->width() > 0 && metafile->height() > 0);
      int texts = 0, outlines = 0;
      for (const gfx::MetafileRecord& record : metafile->records()) {
        texts += std::holds_alternative<gfx::mf::Text>(record);
        outlines += std::holds_alternative<gfx::mf::PolyPolygon>(record);
      }
      EXPECT_EQ(texts, 1);
      EXPECT_EQ(outlines, 0);
      // The box in the metafile's units (the export's drawing), then on the bitmap it is played onto.
      std::vector<TFPoint> box = textink::TurnedBox(d.Picture->GetConverter(), *d.Drawn);
      const int side = 300;
      const double scale = double(side) / std::max(metafile->width(), metafile->height());
      const int width = std::max(1, int(metafile->width() * scale));
      const int height = std::max(1, int(metafile->height() * scale));
      gfx::Bitmap bitmap(width + 20, height + 20, gfx::pf24bit);
      metafile->draw(bitmap.canvas(), {10, 10, 10 + width, 10 + height});
      for (TFPoint& c : box) {
        const TFPoint p = d.Picture->GetFPoint(c);
        c = {10 + p.X * width / metafile->width(), 10 + p.Y * height / metafile->height(), 0};
      }
      // Platform text advances by the face's own widths at the font's average width, which ends the substitute
      // face's capitals short of the box the glyph set computes.
      textink::ExpectInkInTurnedBox(bitmap, box, 2.5, 0.6);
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
