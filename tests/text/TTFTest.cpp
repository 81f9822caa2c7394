/*
 * Checks the cached glyphs of TrueType text against FreeType loaded directly at the same cell
 * height, then the flattening of curves, the container that keeps caches by face and style, and
 * painting on a raster canvas. Many tests start from a cache loaded with an empty text, which
 * already holds reference glyphs such as Q and y. EnsureGlyph makes a glyph on demand, while
 * FindGlyph and GetPolyPolylineW see only glyphs already made, so a test loads its text before
 * using them. Glyph coordinates are in cell units, 5472 to the cell height, with Y up. The DejaVu
 * and Liberation faces must be installed where fontconfig finds them.
 */
#include "text/TTF.h"

#include <cmath>
#include <fstream>
#include <thread>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include "TTFTestFonts.h"
#include "support/TTFWriter.h"
#include "support/TestSupport.h"
#include "foundation/kvFunctionGeometry.h"
#include "platform/gfx/FontResolver.h"
#include "platform/gfx/RasterCanvas.h"
#include "text/MVFont.h"
#include "text/TTFGlyphs.h"
#include "text/kvShellAPI.h"

namespace fs = std::filesystem;

namespace {

// FreeType's own answers for a face, scaled the other way round: the size is requested as a cell height of 5472
// pixels (FreeType's cell is hhea's ascender - descender, which both test faces set equal to their Windows
// cell), unhinted. Coordinates come back in 1/64 pixel, advances in 1/65536.
class FreeTypeAtCell {
public:
  // The checks here are EXPECT and not ASSERT because a fatal assertion returns from its function,
  // which GoogleTest does not support in a constructor.
  explicit FreeTypeAtCell(const std::string& file)
  {
    EXPECT_EQ(FT_Init_FreeType(&FLib), 0);
    EXPECT_EQ(FT_New_Face(FLib, file.c_str(), 0, &FFace), 0);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2));
    // Copied by value, since the table FreeType returns belongs to the face and goes away with it.
    FOS2 = *os2;
    // Scale() divides by the Windows cell while FreeType sizes by ascender minus descender, so the
    // two agree only for faces where these are equal. The descender is negative and usWinDescent
    // positive, hence the minus on one side and the plus on the other.
    EXPECT_EQ(FFace->ascender - FFace->descender, os2->usWinAscent + os2->usWinDescent);
    // The height is in 1/64 pixel. A width of 0 makes the horizontal scale follow the vertical
    // one, and resolutions of 0 mean the size is given in pixels and not in points.
    FT_Size_RequestRec req{FT_SIZE_REQUEST_TYPE_CELL, 0, GlyphCellHeight * 64, 0, 0};
    EXPECT_EQ(FT_Request_Size(FFace, &req), 0);
  }
  // The face goes first: closing the library also destroys the faces still open in it, after which
  // FFace would dangle.
  ~FreeTypeAtCell()
  {
    FT_Done_Face(FFace);
    FT_Done_FreeType(FLib);
  }
  // The outline returned lives in the face's single glyph slot, so the next Load, Advance or Box
  // call overwrites it. Finish with one character before asking for another.
  const FT_Outline& Load(char16_t c)
  {
    EXPECT_EQ(FT_Load_Char(FFace, c, FT_LOAD_NO_HINTING), 0);
    return FFace->glyph->outline;
  }
  double Advance(char16_t c)
  {
    Load(c);
    return FFace->glyph->linearHoriAdvance / 65536.0;
  }
  // The box is the exact one of the curves, not of their control points, so it can be compared
  // with the extents of a flattened outline. FreeType takes a non-const pointer, hence the cast.
  FT_BBox Box(char16_t c)
  {
    FT_BBox b;
    FT_Outline_Get_BBox(const_cast<FT_Outline*>(&Load(c)), &b);
    return b;
  }
  // Cell units per font unit: a Windows cell of 1000 units gives 5.472.
  double Scale() const { return double(GlyphCellHeight) / (FOS2.usWinAscent + FOS2.usWinDescent); }
  const TT_OS2& OS2() const { return FOS2; }

private:
  FT_Library FLib = nullptr;
  FT_Face FFace = nullptr;
  TT_OS2 FOS2{};
};

// Loading with an empty text makes the reference glyphs without adding any of the test's own, so
// slot counts and missing glyphs can be checked from a known start. The caller owns the cache.
std::unique_ptr<TkvTextGlyph> Cache(const UnicodeString& face, TmvFontStyles style = {})
{
  auto cache = std::make_unique<TkvTextGlyph>();
  cache->SetFontParams(face, style);
  cache->LoadedW("", u"", DEFAULT_CHARSET, style, face);
  return cache;
}

bool NearPoint(const TkvTTFPoint& p, double x, double y, double tol)
{
  return std::fabs(p.X - x) <= tol && std::fabs(p.Y - y) <= tol;
}

}  // namespace

// The two sides flatten curves differently or not at all, so whole point lists cannot be compared.
// What must agree is the number of contours, the on-curve points, the advance and the extents.
TEST(TTFGlyph, OutlinesMatchWhatFreeTypeGivesAtTheCellHeight)
{
  auto cache = Cache(u"DejaVu Sans");
  FreeTypeAtCell ft(ttftest::FontFile("DejaVuSans.ttf"));
  for (char16_t c : {u'A', u'o', u'g', u'%', u'\u00C5'}) {
    SCOPED_TRACE(UnicodeToUtf8(UnicodeString(1, c)));
    const TkvGlyph* g = cache->EnsureGlyph(c);
    ASSERT_TRUE(g);
    // The advance rule: the linear advance at the cell height, rounded.
    EXPECT_EQ(g->Box().Left, 0);
    EXPECT_EQ(g->Box().Right, float(Round(ft.Advance(c))));
    const FT_Outline& o = ft.Load(c);
    ASSERT_EQ(int(g->PolyPolyline().size()), o.n_contours);
    for (const TkvTTFContour& contour : g->PolyPolyline()) {
      ASSERT_GE(contour.size(), 3u);
      EXPECT_EQ(contour.front(), contour.back()) << "closed";
    }
    // Every on-curve point of FreeType's outline is a point of ours, in the same contour.
    int first = 0;
    // FreeType stores the index of each contour's last point, so a contour runs from first to that
    // index inclusive. Ends of 3 and 6 would mean points 0 to 3 and then 4 to 6.
    for (int k = 0; k < o.n_contours; ++k) {
      const TkvTTFContour& contour = g->PolyPolyline()[size_t(k)];
      for (int i = first; i <= o.contours[k]; ++i) {
        // Off-curve points are control points that the outline need not pass through, so they have
        // no counterpart to look for.
        if (FT_CURVE_TAG(o.tags[i]) != FT_CURVE_TAG_ON) continue;
        const double x = o.points[i].x / 64.0, y = o.points[i].y / 64.0;
        // The tolerance of 0.03 is just under two steps of 1/64, which leaves room for FreeType's
        // rounding of scaled coordinates.
        EXPECT_TRUE(std::any_of(contour.begin(), contour.end(), [&](auto& p) { return NearPoint(p, x, y, 0.03); }))
            << "point " << i << " (" << x << ", " << y << ")";
      }
      first = o.contours[k] + 1;
    }
    const FT_BBox b = ft.Box(c);
    // Box() spans the advance horizontally, from 0, so the ink's own left and right come from
    // RealLeft and RealRight. Half a unit is allowed because chords may fall slightly short of a
    // curve's extreme.
    EXPECT_NEAR(g->RealLeft(), b.xMin / 64.0, 0.5);
    EXPECT_NEAR(g->RealRight(), b.xMax / 64.0, 0.5);
    EXPECT_NEAR(g->Box().Top, b.yMax / 64.0, 0.5);
    EXPECT_NEAR(g->Box().Bottom, b.yMin / 64.0, 0.5);
  }
}

TEST(TTFGlyph, BlankHasAnAdvanceAndNoOutline)
{
  auto cache = Cache(u"DejaVu Sans");
  FreeTypeAtCell ft(ttftest::FontFile("DejaVuSans.ttf"));
  const TkvGlyph* blank = cache->EnsureGlyph(u' ');
  EXPECT_TRUE(blank->PolyPolyline().empty());
  EXPECT_EQ(blank->Box().Top, 0);
  EXPECT_EQ(blank->Box().Bottom, 0);
  EXPECT_EQ(blank->Box().Right, float(Round(ft.Advance(u' '))));
  EXPECT_GT(blank->Box().Right, 0);
  const double a = cache->EnsureGlyph(u'A')->Box().Right;
  TFRect box;
  // The box of a run is built from advances, so the space widens it although it has no outline.
  cache->GetBoxW("", u"A A", box, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(box.Right - box.Left, 2 * a + blank->Box().Right);
  cache->GetBoxW("A ", u"", box, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(box.Right, a + blank->Box().Right) << "byte text, one glyph per byte";
}

TEST(TTFGlyph, MissingCharactersDrawTheQuestionMark)
{
  auto cache = Cache(u"DejaVu Sans");
  const TkvGlyph* missing = cache->EnsureGlyph(0xE000);
  const TkvGlyph* question = cache->EnsureGlyph(u'?');
  ASSERT_NE(missing, question) << "cached under its own code";
  // The outlines are compared by value because the missing character has a glyph object of its
  // own, holding the same contours as the question mark.
  EXPECT_EQ(missing->PolyPolyline(), question->PolyPolyline());
  EXPECT_EQ(missing->Box().Right, question->Box().Right);
  EXPECT_EQ(cache->SlotOfCode(0xE000), 256);
}

// Of the private fonts, Liberation Sans holds no Hebrew and DejaVu Sans does: a Hebrew character in Liberation Sans is
// DejaVu Sans's glyph (of the bold file for the bold style), at DejaVu's own cell height, with its advance. Chinese,
// which none of them holds, stays the "?" of the face.
TEST(TTFGlyph, CharactersTheFaceLacksComeFromAFaceThatHoldsThem)
{
  gfx::FontResolver& resolver = gfx::FontResolver::Instance();
  const struct {
    TmvFontStyles Style;
    const char* Holder;
  } cases[] = {{{}, "DejaVuSans.ttf"}, {TmvFontStyles{}.Include(fmBold), "DejaVuSans-Bold.ttf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Holder);
    auto cache = Cache(u"Liberation Sans", c.Style);
    TkvTextGlyph holder;
    // The expected glyphs come from the holder's file opened directly, so they do not depend on
    // the fallback being tested.
    ASSERT_TRUE(holder.SetFontFile(ttftest::FontFile(c.Holder), 0, c.Style));
    for (const char16_t code : {u'\u05D0', u'\u05E9'}) {
      const auto face = resolver.fallback(u"Liberation Sans", c.Style.Contains(fmBold), false, code);
      ASSERT_TRUE(face);
      EXPECT_EQ(face->path(), ttftest::FontFile(c.Holder));
      const TkvGlyph* drawn = cache->EnsureGlyph(code);
      const TkvGlyph* expected = holder.EnsureGlyph(code);
      EXPECT_FALSE(drawn->PolyPolyline().empty());
      EXPECT_EQ(drawn->PolyPolyline(), expected->PolyPolyline());
      EXPECT_EQ(drawn->Box().Right, expected->Box().Right);
    }
    // With no face to fall back on, the resolver gives null and the cache draws the question mark,
    // as the next check confirms.
    EXPECT_EQ(resolver.fallback(u"Liberation Sans", c.Style.Contains(fmBold), false, u'\u4E2D'), nullptr);
    EXPECT_EQ(cache->EnsureGlyph(u'\u4E2D')->PolyPolyline(), cache->EnsureGlyph(u'?')->PolyPolyline());
  }
}

// A code up to 255 is its own slot number, and -1 means its glyph has not been made. Higher codes
// take slots from 256 in the order they are first asked for: here U+0416 gets 256 and U+20AC gets
// 257.
TEST(TTFGlyph, SlotsOfCodesAbove255FollowInOrder)
{
  auto cache = Cache(u"DejaVu Sans");
  EXPECT_EQ(cache->SlotCount(), 256);
  EXPECT_EQ(cache->SlotOfCode(u'Q'), int(u'Q')) << "made when the cache was loaded";
  EXPECT_EQ(cache->SlotOfCode(u'\u00E9'), -1);
  cache->EnsureGlyph(u'\u00E9');
  EXPECT_EQ(cache->SlotOfCode(u'\u00E9'), 0xE9);
  EXPECT_EQ(cache->SlotCount(), 256);
  const TkvGlyph* zhe = cache->EnsureGlyph(u'\u0416');
  EXPECT_EQ(cache->SlotOfCode(u'\u0416'), 256);
  cache->EnsureGlyph(u'\u20AC');
  EXPECT_EQ(cache->SlotOfCode(u'\u20AC'), 257);
  // The pointer is the one obtained before U+20AC was added, so growing the cache must not move
  // existing glyphs.
  EXPECT_EQ(cache->EnsureGlyph(u'\u0416'), zhe) << "asking again creates nothing";
  EXPECT_EQ(cache->SlotCount(), 258);
  // The text repeats a character and holds only codes already cached, so the count has to stay at
  // 258.
  cache->LoadedW("", u"\u0416\u20AC\u0416", DEFAULT_CHARSET, {}, u"DejaVu Sans");
  EXPECT_EQ(cache->SlotCount(), 258);
  EXPECT_EQ(cache->FindGlyph(u'\u0436'), nullptr);
}

TEST(TTFGlyph, PolylinesOfARunAndItsLines)
{
  auto cache = Cache(u"DejaVu Sans");
  cache->LoadedW("", u"AB", DEFAULT_CHARSET, {}, u"DejaVu Sans");
  const TkvGlyph* a = cache->FindGlyph(u'A');
  const TkvGlyph* b = cache->FindGlyph(u'B');
  const TkvGlyph* y = cache->FindGlyph(u'y');
  const TkvGlyph* q = cache->FindGlyph(u'Q');
  const size_t na = a->PolyPolyline().size(), nb = b->PolyPolyline().size();

  TkvTTFPolylines list;
  ASSERT_EQ(cache->GetPolyPolylineW("", u"AB", nullptr, list, nullptr, {}), int(na + nb));
  ASSERT_EQ(list.size(), na + nb);
  const TkvTTFContour& b0 = b->PolyPolyline()[0];
  // A's contours come first, so index na is the first contour of B.
  const TFPointList& shifted = *list[na];
  ASSERT_EQ(size_t(shifted.Count()), b0.size());
  for (size_t i = 0; i < b0.size(); ++i) {
    // Glyph points are stored as float and polyline points are wider, so the comparison is made in
    // float.
    EXPECT_FLOAT_EQ(float(shifted[int(i)].X), b0[i].X + a->Box().Right) << "B sits after A's advance";
    EXPECT_FLOAT_EQ(float(shifted[int(i)].Y), b0[i].Y);
  }

  const double w = a->Box().Right + b->Box().Right;
  TkvTTFPolylines lined;
  // The return value counts glyph contours only; the underline is in the list but not in the
  // count, hence na + nb here against a list one longer.
  EXPECT_EQ(cache->GetPolyPolylineW("AB", u"", nullptr, lined, nullptr, {fmUnderline}), int(na + nb));
  ASSERT_EQ(lined.size(), na + nb + 1) << "exactly one line after the contours";
  const TFPointList& under = *lined.back();
  ASSERT_EQ(under.Count(), 2);
  EXPECT_EQ(under[0].X, 0);
  EXPECT_EQ(under[1].X, w);
  EXPECT_EQ(under[0].Y, y->Box().Bottom);
  EXPECT_EQ(under[1].Y, y->Box().Bottom);

  TkvTTFPolylines both;
  const TFMatrix m = TranslationMatrixXYZ(10, 20, 7);
  cache->GetPolyPolylineW("", u"AB", nullptr, both, &m, {fmUnderline, fmStrikeOut});
  ASSERT_EQ(both.size(), na + nb + 2);
  // The strike-out is added after the underline, so it is the last entry. The matrix moves it by
  // 10, 20 and 7, which is where the added constants below come from.
  const TFPointList& strike = *both.back();
  EXPECT_NEAR(strike[0].Y, (double(q->Box().Top) + y->Box().Bottom) / 2 + 20, 1e-6)
      << "midway between Q's top and y's bottom";
  EXPECT_DOUBLE_EQ(strike[1].X, w + 10);
  EXPECT_DOUBLE_EQ(strike[1].Z, 7);

  // Dropping points closer than an epsilon keeps every contour's first point and removes the repeats.
  TkvTTFPolylines thin;
  const TFPoint eps{1, 1, 1};
  // No matrix is passed, so contour k can be compared directly with contour k of the first list.
  cache->GetPolyPolylineW("", u"AB", &eps, thin, nullptr, {});
  ASSERT_EQ(thin.size(), na + nb);
  for (size_t k = 0; k < thin.size(); ++k) {
    EXPECT_EQ(thin[k]->First().X, list[k]->First().X);
    EXPECT_LE(thin[k]->Count(), list[k]->Count());
    for (int i = 1; i < thin[k]->Count(); ++i)
      EXPECT_FALSE(IsEqualPointsByAxes((*thin[k])[i], (*thin[k])[i - 1], eps));
  }

  // A code without a glyph is skipped; GetPolyPolylineW creates none.
  TkvTTFPolylines skipped;
  EXPECT_EQ(cache->GetPolyPolylineW("", u"A\u0416", nullptr, skipped, nullptr, {}), int(na));
  EXPECT_EQ(cache->FindGlyph(u'\u0416'), nullptr);
}

TEST(TTFGlyph, GlyphParams)
{
  auto cache = Cache(u"DejaVu Sans");
  const TkvGlyph* a = cache->EnsureGlyph(u'A');
  TFRect box;
  TkvTTFPolylines list;
  const TFMatrix m = UniformScaleMatrix(2);
  // The matrix applies to both the box and the contours, so each expected value is twice the
  // glyph's own. A single style line adds one entry to the list.
  ASSERT_TRUE(cache->GetGlyphParams(u'A', {fmStrikeOut}, &box, &list, &m));
  EXPECT_DOUBLE_EQ(box.Right, 2.0 * a->Box().Right);
  EXPECT_DOUBLE_EQ(box.Top, 2.0 * a->Box().Top);
  ASSERT_EQ(list.size(), a->PolyPolyline().size() + 1);
  EXPECT_DOUBLE_EQ(list.back()->Last().X, 2.0 * a->Box().Right) << "the strike-out spans the glyph's advance";
  // A glyph that has not been made is reported by false, not created.
  EXPECT_FALSE(cache->GetGlyphParams(u'\u0416', {}, &box, &list, nullptr));
}

TEST(TTFGlyph, BoxesAndFontParameters)
{
  auto cache = Cache(u"DejaVu Sans");
  TFRect box;
  TkvFontParams params;
  // A nonzero start value shows that the call resets the parameters even when the text is empty.
  params.Width = 5;
  const TFMatrix scale = UniformScaleMatrix(3);
  cache->GetBoxW("", u"", box, &params, &scale);
  EXPECT_TRUE(IsInvalidBox(box)) << "an empty text gives the empty box";
  // The empty box is inverted, left beyond right, so that joining it with a real box yields the
  // real box. It stays at 1e20 and does not become 3e20: the matrix is not applied to it.
  EXPECT_EQ(box.Left, 1e20);
  EXPECT_EQ(box.Right, -1e20);
  EXPECT_EQ(params.Above, 0);
  EXPECT_EQ(params.Width, 0);

  cache->LoadedW("", u"Hy", DEFAULT_CHARSET, {}, u"DejaVu Sans");
  cache->GetBoxW("", u"Hy", box, &params, &scale);
  const TkvGlyph* h = cache->FindGlyph(u'H');
  const TkvGlyph* y = cache->FindGlyph(u'y');
  EXPECT_DOUBLE_EQ(box.Left, 0);
  EXPECT_DOUBLE_EQ(box.Right, 3.0 * (h->Box().Right + y->Box().Right));
  // Taken over the run, the top is that of H and the bottom that of y, each scaled by 3.
  EXPECT_DOUBLE_EQ(box.Top, 3.0 * h->Box().Top);
  EXPECT_DOUBLE_EQ(box.Bottom, 3.0 * y->Box().Bottom);
  EXPECT_DOUBLE_EQ(params.Above, 3.0 * cache->Above());
  EXPECT_DOUBLE_EQ(params.Below, 3.0 * cache->Below());
  EXPECT_EQ(params.Width, 0);
}

TEST(TTFGlyph, HeightFactorFromThePanoseReferenceCharacter)
{
  struct Row {
    uint8_t Family, Arm, XHeight;
    char16_t Ref;
  };
  // A result of 0 means that the combination has no reference character. Families 0 and 9 show the
  // W given for families outside the specific cases.
  const Row rows[] = {{2, 0, 1, u'Q'}, {2, 6, 4, u'W'}, {3, 6, 0, u'H'}, {3, 7, 1, u'W'}, {4, 7, 0, u'X'},
                      {4, 6, 1, u'h'}, {5, 1, 0, 0},    {5, 2, 1, u'h'}, {0, 0, 0, u'W'}, {9, 1, 1, u'W'}};
  for (const Row& r : rows) EXPECT_EQ(PanoseReferenceChar(r.Family, r.Arm, r.XHeight), r.Ref);

  for (const char* file : {"DejaVuSans.ttf", "LiberationSans-Regular.ttf"}) {
    SCOPED_TRACE(file);
    FreeTypeAtCell ft(ttftest::FontFile(file));
    const TT_OS2& os2 = ft.OS2();
    auto cache = Cache(file[0] == 'D' ? u"DejaVu Sans" : u"Liberation Sans");
    // Bytes 0, 6 and 9 of the PANOSE field are the family, the arm style and the x-height, the
    // three values the function takes.
    const char16_t ref = PanoseReferenceChar(os2.panose[0], os2.panose[6], os2.panose[9]);
    EXPECT_EQ(cache->KoefChar(), ref);
    const FT_BBox b = ft.Box(ref);
    EXPECT_NEAR(cache->HKoef(), GlyphCellHeight / ((b.yMax - b.yMin) / 64.0), 1e-5);
    // The typographic descender is normally negative in the font, while the cache keeps both
    // distances as positive numbers.
    EXPECT_EQ(cache->Above(), std::abs(Round(os2.sTypoAscender * ft.Scale())));
    EXPECT_EQ(cache->Below(), std::abs(Round(os2.sTypoDescender * ft.Scale())));
  }
}

TEST(TTFGlyph, FacesAreFoundOrSubstitutedByFontconfig)
{
  EXPECT_EQ(Cache(u"Arial")->FaceFamily(), u"Liberation Sans") << "the metric alias";
  EXPECT_EQ(Cache(u"DejaVu Sans", {fmBold})->FaceFile(), ttftest::FontFile("DejaVuSans-Bold.ttf"));
  auto missing = Cache(u"No Such Face At All");
  const std::string file = missing->FaceFile();
  // Only the folder is checked, because which face fontconfig picks for an unknown name depends on
  // its configuration.
  EXPECT_EQ(fs::path(file).parent_path(), ttftest::FontFolder()) << "one of the installed faces stands in";
  EXPECT_GT(missing->EnsureGlyph(u'A')->PolyPolyline().size(), 0u);
  EXPECT_GT(missing->HKoef(), 0);
}

TEST(TTFGlyph, AFontFileOfItsOwnIsDrawnAsItIs)
{
  // A font made here, which fontconfig does not list: em 1000, cell 800 + 200, so 5.472 cell units per font unit.
  qtest::TempDir dir;
  const std::string file = (dir / "made.ttf").string();
  const std::vector<uint8_t> bytes = qtest::BuildTTF({}, qtest::TTFSampleGlyphs());
  {
    // The inner block closes the stream, which flushes the bytes to disk before the font is
    // opened.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  TkvTextGlyph cache;
  ASSERT_TRUE(cache.SetFontFile(file, 0, {}));
  EXPECT_EQ(cache.FaceFamily(), u"Quorvex Test");
  EXPECT_EQ(cache.FaceFile(), file);
  cache.LoadedW("", u"H", DEFAULT_CHARSET, {}, u"ignored: the file's face stays");
  EXPECT_EQ(cache.FaceFile(), file);
  const double scale = 5.472;
  const TkvGlyph* h = cache.FindGlyph(u'H');
  ASSERT_TRUE(h);
  // 700 font units times 5.472 is 3830.4, rounded to 3830.
  EXPECT_EQ(h->Box().Right, float(Round(700 * scale)));
  ASSERT_EQ(h->PolyPolyline().size(), 1u);
  EXPECT_EQ(h->PolyPolyline()[0].size(), 13u) << "12 corners, closed";
  EXPECT_TRUE(NearPoint(h->PolyPolyline()[0][1], 80 * scale, 700 * scale, 1e-3));
  EXPECT_NEAR(h->Box().Top, 700 * scale, 1e-3);
  // PANOSE 2 with x-height 1: "Q" measures the height factor; its outline reaches from -180 to 720.
  EXPECT_EQ(cache.KoefChar(), u'Q');
  // The reference glyph is 900 units high in a cell of 1000, so the factor is 5472 / 4924.8, about
  // 1.111.
  EXPECT_NEAR(cache.HKoef(), GlyphCellHeight / (900 * scale), 1e-6);
  // 800 units give 4377.6, rounded to 4378; the 200 below give 1094.4, rounded to 1094.
  EXPECT_EQ(cache.Above(), Round(800 * scale));
  EXPECT_EQ(cache.Below(), Round(200 * scale));
  // Not in the font: drawn from an installed face that holds it, never as the "?".
  EXPECT_FALSE(cache.EnsureGlyph(u'Z')->PolyPolyline().empty());
  EXPECT_NE(cache.EnsureGlyph(u'Z')->PolyPolyline(), cache.EnsureGlyph(u'?')->PolyPolyline());

  // A damaged file is refused and the cache keeps its face.
  const std::string broken = (dir / "broken.ttf").string();
  {
    std::ofstream out(broken, std::ios::binary);
    // Forty bytes end inside the table directory, which has a 12-byte header and 16 bytes per
    // table, so the file begins like a font but has no table data.
    out.write(reinterpret_cast<const char*>(bytes.data()), 40);
  }
  EXPECT_FALSE(cache.SetFontFile(broken, 0, {}));
  EXPECT_FALSE(cache.SetFontFile((dir / "missing.ttf").string(), 0, {}));
  EXPECT_EQ(cache.FaceFile(), file);

  // Closed, the file's face opens afresh from what the file holds then.
  gfx::FontResolver::FreeTypeLock(gfx::FontResolver::Instance()).close(file);
  fs::copy_file(broken, file, fs::copy_options::overwrite_existing);
  gfx::FontResolver::FreeTypeLock lock(gfx::FontResolver::Instance());
  EXPECT_EQ(lock.face(file, 0), nullptr);
}

TEST(TTFGlyph, CondensedStyleNarrowsOutlines)
{
  auto plain = Cache(u"DejaVu Sans");
  auto condensed = Cache(u"DejaVu Sans", {fmCondensed});
  TmvFont font;
  font.SetName(u"DejaVu Sans");
  font.SetHeight(GlyphCellHeight);
  auto face = gfx::FontResolver::Instance().resolve(u"DejaVu Sans", false, false);
  // The expected narrowing is the condensed width divided by the normal average width, with the
  // latter converted from font units to the cell height so both are on one scale.
  const double ratio = double(font.CondensedWidth()) / (face->metrics().avgCharWidth * double(GlyphCellHeight) /
                                                         face->metrics().cellHeight());
  const TkvGlyph* p = plain->EnsureGlyph(u'M');
  const TkvGlyph* c = condensed->EnsureGlyph(u'M');
  // One unit of tolerance absorbs the rounding of the scaled outline and advance.
  EXPECT_NEAR(c->RealRight() - c->RealLeft(), (p->RealRight() - p->RealLeft()) * ratio, 1.0);
  EXPECT_NEAR(c->Box().Right, p->Box().Right * ratio, 1.0);
  EXPECT_EQ(c->Box().Top, p->Box().Top) << "heights stay";
}

TEST(TTFOutline, CubicAndConicPieces)
{
  TkvGeneratorShapeEdge tess;
  tess.SetQualityApproximation(4);
  // Two contours: points 0 to 3 form a cubic arch closed by a straight line, and points 4 to 6 a
  // quadratic arch.
  FT_Vector points[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {200, 0}, {250, 100}, {300, 0}};
  char tags[] = {FT_CURVE_TAG_ON, FT_CURVE_TAG_CUBIC, FT_CURVE_TAG_CUBIC, FT_CURVE_TAG_ON,
                 FT_CURVE_TAG_ON, FT_CURVE_TAG_CONIC, FT_CURVE_TAG_ON};
  short ends[] = {3, 6};
  FT_Outline outline{};
  outline.n_points = 7;
  outline.n_contours = 2;
  outline.points = points;
  outline.tags = tags;
  outline.contours = ends;
  std::vector<TkvTTFContour> contours;
  // X is scaled by 2 and Y by 1, so the conic's start at 200 is expected at 400 while the heights
  // are unchanged.
  ASSERT_TRUE(OutlineToContours(outline, 2, 1, tess, contours));
  ASSERT_EQ(contours.size(), 2u);
  const TkvTTFContour& cubic = contours[0];
  EXPECT_EQ(cubic.front(), (TkvTTFPoint{0, 0}));
  EXPECT_EQ(cubic.back(), cubic.front());
  EXPECT_GT(cubic.size(), 10u) << "the cubic piece is tessellated";
  float top = 0;
  for (const TkvTTFPoint& p : cubic) top = std::max(top, p.Y);
  // At the middle of the cubic each control point weighs 3/8, so the height is 2 × 3/8 × 100 = 75.
  EXPECT_NEAR(top, 75, 0.5) << "a cubic with both controls at 100 peaks at 75";
  EXPECT_TRUE(std::any_of(cubic.begin(), cubic.end(), [](auto& p) { return p == TkvTTFPoint{200, 0}; }))
      << "X scaled by 2";
  const TkvTTFContour& conic = contours[1];
  EXPECT_EQ(conic[0], (TkvTTFPoint{400, 0}));
  EXPECT_EQ(conic[1], (TkvTTFPoint{400, 0})) << "a quadratic piece repeats its start point";
  top = 0;
  for (const TkvTTFPoint& p : conic) top = std::max(top, p.Y);
  // At the middle of a quadratic piece the control point weighs one half, so a control at 100
  // gives 50.
  EXPECT_NEAR(top, 50, 0.5);
  EXPECT_EQ(conic.back(), conic.front());

  tags[0] = FT_CURVE_TAG_CUBIC;  // a contour may not start at a cubic control point
  // The list starts with one contour to show that a refused outline leaves the caller's list as it
  // was.
  std::vector<TkvTTFContour> refused = {{{1, 1}}};
  EXPECT_FALSE(OutlineToContours(outline, 1, 1, tess, refused));
  EXPECT_EQ(refused.size(), 1u);
}

TEST(TTFContainer, CachesByFaceAndStyle)
{
  TkvContainerOfTextGlyphs container;
  // The key is the face name followed by the style set as a bit mask: bold is 1, italic 2 and
  // underline 4, so italic with underline gives 6.
  EXPECT_EQ(TkvContainerOfTextGlyphs::KeyOf(u"Arial", {fmBold}), u"Arial1");
  EXPECT_EQ(TkvContainerOfTextGlyphs::KeyOf(u"Arial", {fmItalic, fmUnderline}), u"Arial6");
  TmvFont font;
  font.SetName(u"DejaVu Sans");
  font.SetStyle({fmBold});
  TkvTextGlyph* bold = container.AddTextGlyphsByFont(font);
  TkvTextGlyph* plain = container.AddTextGlyphsByFont(u"DejaVu Sans", {}, DEFAULT_CHARSET);
  EXPECT_TRUE(bold->FindGlyph(u'Q') && bold->FindGlyph(u'y')) << "the reference glyphs are made";
  EXPECT_GT(bold->HKoef(), 0);
  EXPECT_EQ(container.Count(), 2);
  // The lookup ignores letter case in the face name, but the style has to match exactly: italic is
  // not found below although plain and bold are held.
  const int i = container.IndexOf(u"dejavu sans", {fmBold});
  ASSERT_GE(i, 0);
  EXPECT_EQ(container.GetTextGlyph(i), bold);
  EXPECT_EQ(container.GetTextGlyph(container.IndexOf(u"DejaVu Sans", {})), plain);
  EXPECT_EQ(container.IndexOf(u"DejaVu Sans", {fmItalic}), -1);
  // An index equal to the count gives null, whereas a negative one throws.
  EXPECT_EQ(container.GetTextGlyph(2), nullptr);
  EXPECT_THROW(container.GetTextGlyph(-1), EListError);
  EXPECT_EQ(bold->FontStyle(), TmvFontStyles{fmBold});
  EXPECT_EQ(bold->FontName(), u"DejaVu Sans");

  container.Reference();
  container.Reference();
  container.Release();
  EXPECT_EQ(container.Count(), 2);
  container.Release();
  EXPECT_EQ(container.Count(), 0) << "the last release clears";
  container.AddTextGlyphsByFont(u"DejaVu Sans", {}, DEFAULT_CHARSET);
  // The count is already 0 here, since adding a cache takes no reference. Release leaves it at 0
  // and still clears the cache just added.
  container.Release();
  EXPECT_EQ(container.RefCount(), 0) << "never below zero";
  EXPECT_EQ(container.Count(), 0);
}

TEST(TTFContainer, CachesServeSeveralThreads)
{
  TkvTextGlyph* cache = ContainerOfTextGlyphs().AddTextGlyphsByFont(u"Liberation Sans", {}, DEFAULT_CHARSET);
  const UnicodeString text = u"The quick brown fox jumps over the lazy dog \u0416\u20AC\u00E9";
  // Each thread starts at a different place in the text, so the same glyphs are requested in
  // different orders and the threads compete to create them.
  auto work = [&](int shift, int& contours) {
    for (int round = 0; round < 3; ++round) {
      // The round number is added to the character code, so later rounds also ask for neighbouring
      // codes: T, then U, then V. New glyphs thus keep arriving while other threads read the
      // cache.
      for (size_t i = 0; i < text.size(); ++i) cache->EnsureGlyph(char16_t(text[(i + size_t(shift)) % text.size()] + round));
      TkvTTFPolylines list;
      // By now this thread has requested each character of the text itself in round 0, so its
      // contour count is complete whatever the others have done.
      contours = cache->GetPolyPolylineW("", text, nullptr, list, nullptr, {fmUnderline});
    }
  };
  int a = 0, b = 0, c = 0;
  // std::thread copies its arguments, so std::ref is needed for the counts to reach a, b and c.
  // Each is written by one thread and read only after the joins.
  std::thread t1(work, 0, std::ref(a)), t2(work, 7, std::ref(b)), t3(work, 13, std::ref(c));
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, c);
  EXPECT_GT(a, 40);
}

TEST(TTFDraw, PaintsInsideTheTransformedBoxOnly)
{
  auto cache = Cache(u"DejaVu Sans");
  gfx::RasterCanvas canvas(360, 140);
  canvas.setPen(gfx::PenDesc{gfx::clBlack, 1, gfx::psSolid});
  canvas.setBrush(gfx::BrushDesc{gfx::clBlack, gfx::bsSolid, nullptr});
  // 60 pixels high text on a baseline at y = 100, Y pointing down on the canvas.
  const double k = 60 * cache->HKoef() / GlyphCellHeight;
  const TFMatrix m = AffineMatrix2D(k, 0, 0, -k, 20, 100);
  const UnicodeString text = u"Hgj\u00C5";
  cache->DrawTextExtW(canvas, {fmUnderline, fmStrikeOut}, m, text, "");
  TFRect box;
  cache->GetBoxW("", text, box, nullptr, &m);
  const int left = int(std::floor(box.Left)) - 1, right = int(std::ceil(box.Right)) + 1;
  // Top is the larger Y of a box, and Y grows downwards on the canvas, so the box's Bottom is the
  // upper row on screen. The extra pixel on each side allows for the pen's width and rounding.
  const int top = int(std::floor(box.Bottom)) - 1, bottom = int(std::ceil(box.Top)) + 1;
  // A box this wide rules out an empty or collapsed one, for which the pixel counts would say
  // little.
  ASSERT_GT(right - left, 60);
  int inside = 0, outside = 0;
  for (int yy = 0; yy < canvas.height(); ++yy)
    for (int xx = 0; xx < canvas.width(); ++xx) {
      if (canvas.pixel(xx, yy) == gfx::clWhite) continue;
      (xx >= left && xx < right && yy >= top && yy < bottom ? inside : outside) += 1;
    }
  EXPECT_GT(inside, 1500);
  EXPECT_EQ(outside, 0);
  // The underline is drawn at y's bottom across the run.
  const int underline = RoundToInt32(-k * cache->FindGlyph(u'y')->Box().Bottom + 100);
  EXPECT_EQ(canvas.pixel((left + right) / 2, underline), gfx::clBlack);
  EXPECT_EQ(canvas.polyFillMode(), gfx::fmWinding);
}
