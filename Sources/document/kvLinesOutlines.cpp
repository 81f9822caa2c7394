// The outlines of the text and shape elements of a dash pattern.
#include "document/kvLinesOutlines.h"

#include <algorithm>
#include <cmath>

#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/TTF.h"
#include "text/kvShellAPI.h"

namespace {


UnicodeString FileNameOf(const UnicodeString& APath) { return ExtractAfterLastDelimiter(kvPathDelimiters, APath); }

UnicodeString WithoutExtension(const UnicodeString& AName)
{
  const UnicodeString ext = ExtractExtensionPart(kvPathDelimiters, AName);
  return AName.substr(0, AName.size() - ext.size());
}

// How a text takes the fonts of its style: drawn with a TrueType face (WinFont), or with an SHX font of its own
// (Own; empty when the style's big font decides, through the style's SHX record). Face is the name the text's font
// carries.
struct TTextFont {
  bool WinFont = false;
  UnicodeString Own;
  UnicodeString Face;
};

TTextFont TextFontOf(const IkvTextStyleFonts& AStyle)
{
  TTextFont r;
  r.Own = AStyle.GetFontName();
  if (!r.Own.empty()) {
    // A face name that carries the extension of a font file loses it.
    const size_t dot = r.Own.find(u'.');
    if (dot != UnicodeString::npos && FontTypeOfFile(r.Own) != ftUndefined) r.Own.resize(dot);
    r.WinFont = true;
  } else {
    r.Own = FileNameOf(AStyle.GetPrimaryFont());
    if (r.Own.find(u'.') != UnicodeString::npos) {
      const TkvFontType type = FontTypeOfFile(r.Own);
      r.WinFont = type != ftSHX;
      if (type == ftUndefined || type == ftSHX) r.Own = WithoutExtension(r.Own);
    }
  }
  r.Face = r.Own;
  if (!AStyle.GetBigFont().empty()) r.Own.clear();
  return r;
}

// The placement of a text's glyph space: the rotation (degrees), then the mirror scaling about the start point,
// which is the element's offset.
TFMatrix TextPlacement(double ARotation, bool AMirrorX, bool AMirrorY, const TFPoint& AStart)
{
  const double mx = AMirrorX ? -1 : 1, my = AMirrorY ? -1 : 1;
  return MultiplyMatrix(RotationMatrixZ(mx * my * ARotation), ScaleOriginMatrix({mx, my, 1}, AStart));
}

// The height of a text or shape element: the style's fixed height times the element's scale, or the scale.
double ElementHeight(const TkvLTypeElement& AElement, const IkvTextStyleFonts& AStyle)
{
  const double fixed = AStyle.GetFixedHeight();
  return fixed != 0 ? fixed * AElement.Scale : AElement.Scale;
}

void AppendPolylines(const TkvTTFPolylines& AFrom, TkvLinesOutline& ATo)
{
  for (const auto& list : AFrom) {
    if (!list || list->Count() < 2) continue;
    ATo.emplace_back(list->List(), list->List() + list->Count());
  }
}

}  // namespace

void SHXVerticesToPolylines(const TkvSHXVertexList& AVertices, double AScale, const TFMatrix& AMatrix,
                            TkvGeneratorShapeEdge& AArcs, TkvLinesOutline& AOut)
{
  std::vector<TFPoint> stroke;
  TFPointList arc;
  auto flush = [&] {
    if (stroke.size() >= 2) {
      for (TFPoint& p : stroke) p = TransformPoint(p, AMatrix);
      AOut.push_back(std::move(stroke));
    }
    stroke.clear();
  };
  AArcs.SetNumberCirclePart(static_cast<uint32_t>(GetCirclePartsSetting()));
  AArcs.SetBaseList(&arc);
  TFPoint prev{};
  for (const TkvSHXVertex& v : AVertices) {
    const TFPoint p{v.X * AScale, v.Y * AScale, 0};
    if (!v.PenDown) {
      flush();
      stroke.push_back(p);
    } else {
      if (stroke.empty()) stroke.push_back(prev);
      if (v.Bulge == 0) {
        stroke.push_back(p);
      } else {
        arc.Clear(false);
        AArcs.CreateBulgesArc(prev, p, v.Bulge);
        // The arc starts at the previous vertex, which the stroke already holds.
        for (int i = 1; i < arc.Count(); ++i) stroke.push_back(arc[i]);
        if (arc.Count() < 2) stroke.push_back(p);
      }
    }
    prev = p;
  }
  flush();
  AArcs.SetBaseList(nullptr);
}

TkvLinesOutliner::TkvLinesOutliner(const TkvLinesFonts& AFonts) : FFonts(AFonts) {}

bool TkvLinesOutliner::SHXText(const TkvLTypeElement& AElement, const IkvTextStyleFonts& AStyle,
                               const UnicodeString& AStyleName, const UnicodeString& AOwnFont, double AHeight,
                               TFRect& ABox, TkvLinesOutline& AOutline)
{
  TkvSHXFontList& list = *FFonts.SHXFonts;
  TkvSHXVertexList vertices;
  TkvFontParams params;
  // The style's SHX record when the text has no font of its own (a style with a big font), else the text's own
  // font, else the style by name.
  if (AOwnFont.empty() && AStyle.GetSHXStyle())
    list.GetTextPolylinesByStyle(AStyle.GetSHXStyle(), AnsiString(), AElement.Text, {}, vertices, FFonts.CodePage,
                                 params);
  else if (!AOwnFont.empty())
    list.GetTextPolylinesByFontName(AOwnFont + u".shx", AnsiString(), AElement.Text, {}, vertices, false, false,
                                    FFonts.CodePage, params);
  else
    list.GetTextPolylinesByStyleName(AStyleName, AnsiString(), AElement.Text, {}, vertices, FFonts.CodePage,
                                     params);
  if (vertices.empty() || params.Above == 0) return false;
  const double k = AHeight / params.Above;
  const TFMatrix placement = TextPlacement(AElement.Rotation, AStyle.GetBackward(), AStyle.GetUpsideDown(),
                                           {AElement.XOffset, AElement.YOffset, 0});
  TFRect box{k * params.Left, k * params.Top, 0, k * params.Right, k * params.Bottom, 0};
  if (IsInvalidBox(box)) return false;
  TransformBox(box, placement);
  TkvLinesOutline outline;
  SHXVerticesToPolylines(vertices, k, placement, FArcs, outline);
  if (outline.empty()) return false;
  ABox = box;
  AOutline = std::move(outline);
  return true;
}

bool TkvLinesOutliner::TrueTypeText(const TkvLTypeElement& AElement, const IkvTextStyleFonts& AStyle, bool AWinFont,
                                    const UnicodeString& AFace, double AHeight, TFRect& ABox,
                                    TkvLinesOutline& AOutline)
{
  // The face: the style's face; a style without one but with a TrueType file takes the face registered for the
  // file; any other text (an SHX style) is drawn with the substitute face.
  UnicodeString face;
  TmvFontStyles styles;
  if (AWinFont && !AStyle.GetFontName().empty()) {
    face = AFace;
    styles = AStyle.GetFontStyle();
  } else {
    const UnicodeString file = FileNameOf(AStyle.GetPrimaryFont());
    const TkvFontType type = FontTypeOfFile(file);
    if (type == ftTTF || type == ftTTC) {
      const UnicodeString registered = GetFontNameOfFile(file);
      if (!registered.empty()) {
        styles = FontStyleFlagsFromName(registered);
        face = RemoveStyleFromFaceName(registered);
      }
    }
    if (face.empty()) {
      face = FFonts.SubstituteFont;
      styles = {};
    }
  }
  if (face.empty()) return false;
  TkvContainerOfTextGlyphs& container = ContainerOfTextGlyphs();
  TkvTextGlyph* glyphs = nullptr;
  container.Lock();
  try {
    const int index = container.IndexOf(face, styles);
    glyphs = index >= 0 ? container.GetTextGlyph(index) : container.AddTextGlyphsByFont(face, styles, 1);
  } catch (...) {
    container.Unlock();
    throw;
  }
  container.Unlock();
  if (!glyphs) return false;
  glyphs->LoadedW(AnsiString(), AElement.Text, 1, styles, face);
  const double k = AHeight * glyphs->HKoef() / GlyphCellHeight;
  bool mirrorX = AStyle.GetBackward(), mirrorY = AStyle.GetUpsideDown();
  double rotation = AElement.Rotation;
  // A TrueType text both backward and upside down turns by half a turn.
  if (mirrorX && mirrorY) rotation = rotation > 180 ? rotation - 180 : rotation + 180;
  const TFMatrix matrix = MultiplyMatrix(
      ScaleMatrix(k, k, 1), TextPlacement(rotation, mirrorX, mirrorY, {AElement.XOffset, AElement.YOffset, 0}));
  TFRect box;
  glyphs->GetBoxW(AnsiString(), AElement.Text, box, nullptr, &matrix);
  if (IsInvalidBox(box)) return false;
  TkvTTFPolylines polylines;
  glyphs->GetPolyPolylineW(AnsiString(), AElement.Text, nullptr, polylines, &matrix, styles);
  ABox = box;
  AppendPolylines(polylines, AOutline);
  return true;
}

uint8_t TkvLinesOutliner::TextOutline(const TkvLTypeElement& AElement, TFRect& ABox, TkvLinesOutline& AOutline)
{
  TkvDXFEntity* styleObject = AElement.GetStyle() ? AElement.GetStyle() : FFonts.StandardStyle;
  const auto* style = dynamic_cast<const IkvTextStyleFonts*>(styleObject);
  if (!style) return 0;
  // A blank text has no geometry.
  if (TrimSpaces(AElement.Text).empty()) return 0;
  double height = ElementHeight(AElement, *style);
  if (!(height > 0)) height = FFonts.TextSize;
  const TTextFont font = TextFontOf(*style);
  if (!font.WinFont && FFonts.UseSHXFonts && FFonts.SHXFonts &&
      SHXText(AElement, *style, styleObject->GetName(), font.Own, height, ABox, AOutline))
    return slkSHX;
  if (FFonts.UseTrueType && TrueTypeText(AElement, *style, font.WinFont, font.Face, height, ABox, AOutline))
    return slkTrueType;
  return 0;
}

uint8_t TkvLinesOutliner::ShapeOutline(const TkvLTypeElement& AElement, TFRect& ABox, TkvLinesOutline& AOutline)
{
  const auto* style = dynamic_cast<const IkvTextStyleFonts*>(AElement.GetStyle());
  if (!style || !FFonts.SHXFonts) return 0;
  TkvSHXFontList& list = *FFonts.SHXFonts;
  // The font: the style's shape file, or the shape file of the document that holds the shape.
  UnicodeString path = UpperCase(style->GetPrimaryFont());
  uint16_t number = AElement.ShapeNumber;
  UnicodeString name;
  const bool registered = list.FindShape(number, name, path);
  // Only an SHX file (a name with ".shx" or without extension) draws a shape.
  const UnicodeString ext = UpperCase(ExtractExtensionPart(kvPathDelimiters, path));
  if (!ext.empty() && ext != u".SHX") return 0;
  const UnicodeString fontName = WithoutExtension(path);
  if (fontName.empty()) return 0;
  // A missing shape file would be drawn with the default text font: the character of the shape's number, no shape.
  if (!registered && !list.HasOwnFont(fontName + u".shx")) {
    const UnicodeString& file = style->GetPrimaryFont();
    if (std::find(FMissingShapeFiles.begin(), FMissingShapeFiles.end(), file) == FMissingShapeFiles.end())
      FMissingShapeFiles.push_back(file);
    return 0;
  }
  // The text of a shape is the one character of its number (the whole number: a shape file may number shapes
  // beyond 255).
  const UnicodeString text = number != 0 ? UnicodeString(1, static_cast<char16_t>(number)) : AElement.Text;
  if (text.empty()) return 0;
  TkvSHXVertexList vertices;
  TkvFontParams params;
  list.GetTextPolylinesByFontName(fontName + u".shx", AnsiString(), text, {}, vertices, false, false, FFonts.CodePage,
                                  params);
  if (vertices.empty()) return 0;
  TkvFontParams metrics;
  list.MeasureTextByFontName(fontName + u".shx", AnsiString(), text, {}, false, FFonts.CodePage, metrics);
  // Shape units to the shape's size: a shape file (no ascent) is drawn in its own units times the height, a text
  // font's shape so that its ascent becomes the height.
  const double unit = params.Above != 0 ? 1 / params.Above : 1;
  const double height = ElementHeight(AElement, *style);
  const TFMatrix matrix =
      MultiplyMatrix(MultiplyMatrix(ScaleMatrix(height, height, 1), RotationMatrixZ(AElement.Rotation)),
                     TranslationMatrixXYZ(AElement.XOffset, AElement.YOffset, 0));
  TFRect box{unit * metrics.Left, unit * metrics.Top, 0, unit * metrics.Right, unit * metrics.Bottom, 0};
  if (IsInvalidBox(box)) return 0;
  TransformBox(box, matrix);
  ABox = box;
  if (!FFonts.UseSHXFonts) return 0;
  SHXVerticesToPolylines(vertices, unit, matrix, FArcs, AOutline);
  return AOutline.empty() ? 0 : slkSHX;
}

TkvLinesFonts LinesFontsOf(TkvDXFConverter* AConverter)
{
  TkvLinesFonts fonts;
  if (!AConverter) return fonts;
  fonts.SHXFonts = AConverter->SHXFonts();
  fonts.CodePage = AConverter->GetCodePage();
  fonts.UseSHXFonts = AConverter->GetUseSHXFonts();
  fonts.TextSize = AConverter->HeadVarStruct().TextSize;
  if (TkvDXFGroup* styles = AConverter->GetSection(csStyles)) fonts.StandardStyle = styles->FindEntByName(u"STANDARD");
  return fonts;
}
