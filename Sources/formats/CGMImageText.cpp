// The CGM picture's texts: FONT LIST to text styles, TEXT and RESTRICTED TEXT to texts, a text continued by APPEND
// TEXT to one MTEXT with inline codes, the text path and the placement in the restricted-text box.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "document/DXFConvDocument.h"
#include "document/DXFConvRoutines.h"
#include "formats/CGMImageBuilder.h"
#include "foundation/kvFunctionPlane.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"
#include "text/kvShellAPI.h"

namespace {

// Control characters of a CGM string become spaces.
UnicodeString CgmPrintable(UnicodeString AText)
{
  for (char16_t& c : AText)
    if (c < 32) c = u' ';
  return AText;
}

// The font of a CGM font name: " BT " moves before the first " (" (to the front without one), " PS " goes.
UnicodeString CgmFontNameOf(UnicodeString AName)
{
  // For example, "Foo BT Bold (Sub)" becomes "Foo Bold BT (Sub)".
  size_t at = AName.find(u" BT ");
  if (at != UnicodeString::npos) {
    // Three of the four matched characters go; the remaining space keeps the neighbouring words
    // apart.
    AName.erase(at, 3);
    const size_t bracket = AName.find(u" (");
    AName.insert(bracket == UnicodeString::npos ? 0 : bracket, u" BT");
  }
  at = AName.find(u" PS ");
  if (at != UnicodeString::npos) AName.erase(at, 3);
  return AName;
}

// A number in the shortest general form with a decimal point, whatever the locale.
UnicodeString CgmNumberText(double AValue)
{
  // The shortest form of a double fits easily in 64 characters. No terminator is written, so the
  // text is built from the range up to result.ptr.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::general);
  return UnicodeString(buffer, result.ptr);
}

// The MTEXT attachment of a text's alignment: the column by the horizontal alignment, the row top for baseline and
// top (the text is moved up by its height), middle and bottom.
uint8_t CgmAttachmentOf(uint8_t AHAlign, uint8_t AVAlign)
{
  const int row = AVAlign == 2 ? 1 : AVAlign == 1 ? 2 : 0;
  // Attachments count from 1, row by row, with three columns each: centred and middle (1, 2) gives
  // 1 + 3 + 1 = 5, left and bottom (0, 1) gives 0 + 6 + 1 = 7. Horizontal values above 2 count as
  // right.
  return static_cast<uint8_t>(std::min<int>(AHAlign, 2) + 3 * row + 1);
}

}  // namespace

// Adds exactly one entry to FFontStyles per name, a null one if need be, because texts refer to
// fonts by position in this list. Skipping a name would shift the fonts after it.
void TkvCGMPictureBuilder::DoFontList(const std::vector<UnicodeString>& ANames)
{
  TkvDXFGroup* styles = FDoc.GetSection(csStyles);
  for (UnicodeString name : ANames) {
    UnicodeString clean;
    // Null characters are dropped, while a slash or colon becomes a space, so the cleaned name can
    // serve as a style name.
    for (char16_t c : name)
      if (c != 0) clean += (c == u'/' || c == u':') ? u' ' : c;
    if (!styles) {
      FFontStyles.push_back(nullptr);
      continue;
    }
    // Must be asked before StyleByName, which may create the style. Only a new style gets its
    // fonts set below; one that was already there keeps its own.
    const bool existed = styles->FindEntByName(UpperCase(clean)) != nullptr;
    TkvDXFStyle* style = FDoc.StyleByName(clean);
    if (style && !existed) {
      const UnicodeString font = CgmFontNameOf(clean);
      style->SetFontName(font);
      style->SetFontStyle(FontStyleFlagsFromName(font));
      const UnicodeString file = GetFontFileName(font);
      // When no file is found for the font, the style falls back to Arial so that it still has a
      // primary font.
      style->SetPrimaryFont(file.empty() ? UnicodeString(u"Arial.ttf") : file);
      FDoc.Loads(style);
    }
    FFontStyles.push_back(style);
  }
}

// Out-of-range indices are clamped, not rejected: with three fonts, index 7 gives the last and -1
// the first. The result is null for an empty list or a null entry, so callers have to check it.
TkvDXFStyle* TkvCGMPictureBuilder::FontStyle(int64_t AIndex) const
{
  if (FFontStyles.empty()) return nullptr;
  return FFontStyles[static_cast<size_t>(std::clamp<int64_t>(AIndex, 0, int64_t(FFontStyles.size()) - 1))];
}

// A character height of 0 counts as not set and is replaced by one hundredth of the longer side of
// the VDC extents: 200 by 100 gives 2. The absolute values allow for extents whose axes run
// backwards.
double TkvCGMPictureBuilder::TextHeight() const
{
  const double height = Reader()->Context().Text().CharacterHeight;
  if (height != 0) return height;
  const TFRect ext = Reader()->Precision().VDCExtents();
  return 0.01 * std::max(std::fabs(ext.Bottom - ext.Top), std::fabs(ext.Right - ext.Left));
}

// Builds the MTEXT codes for font, height and colour, with \C for an indexed colour and \c for a
// true colour. Such codes stay in force until changed, so every piece starts with its own set and
// does not inherit the previous one's.
UnicodeString TkvCGMPictureBuilder::InlineFormat(TkvDXFStyle* AStyle, const TkvColorCAD& AColour,
                                                 double AHeight) const
{
  UnicodeString result;
  if (AStyle) result += u"\\f" + AStyle->GetFontName() + u";";
  result += u"\\H" + CgmNumberText(AHeight) + u";";
  if (AColour.Active == acIndexColor)
    result += u"\\C" + IntToStr(static_cast<int64_t>(AColour.Color)) + u";";
  else
    result += u"\\c" + IntToStr(static_cast<int64_t>(AColour.Color)) + u";";
  return result;
}

// Puts out a text that was still waiting for its continuation; with none waiting it does nothing.
// The type is set before AddEntity, as for the other elements.
void TkvCGMPictureBuilder::FinishWaitingText()
{
  if (!FRestText) return;
  FTypeEntity = cgmRestrictedText;
  AddEntity(std::move(FRestText));
}

// The first continuation turns the waiting TEXT into an MTEXT; later ones find the MTEXT and only
// add to it.
void TkvCGMPictureBuilder::AppendToWaitingText(const UnicodeString& AText)
{
  if (!FRestText) return;
  if (auto* text = EntityAs<TkvDXFText>(FRestText.get())) {
    // The waiting text becomes an MTEXT whose first piece carries the text's own format.
    TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
    const double height = text->GetHeight();
    TFPoint point = text->GetPoint();
    // The text's point lies on its baseline, whereas a top-attached MTEXT hangs below its point. A
    // text of height 5 at Y 10 therefore moves to Y 15.
    point.Y += height;
    mtext->SetPoint(point);
    mtext->SetColorCAD(text->GetColorCAD());
    auto* style = EntityAs<TkvDXFStyle>(text->GetStyle());
    if (style) mtext->SetStyle(style);
    mtext->SetHeight(height);
    mtext->SetText(InlineFormat(style, text->GetColorCAD(), height) + text->GetText());
    mtext->SetAlign(CgmAttachmentOf(text->GetHAlign(), text->GetVAlign()));
    mtext->SetAngle(text->GetRotation());
    mtext->SetLineSpacingFactor(text->GetScale());
    // Destroys the old text, so everything taken from it must be read before this line.
    FRestText.reset(mtext.release());
  }
  auto* mtext = EntityAs<TkvDXFMText>(FRestText.get());
  if (!mtext) return;
  // The new piece is formatted with the attributes in force now, which may differ from those of
  // the first piece.
  const TkvTextProperty& attributes = Reader()->Context().Text();
  mtext->SetText(mtext->GetText() +
                 InlineFormat(FontStyle(attributes.TextFontIndex), Reader()->CgmColorToColorCAD(attributes.Colour()),
                              attributes.CharacterHeight) +
                 AText);
}

void TkvCGMPictureBuilder::DoText(bool ARestricted)
{
  TkvCGMReader& reader = *Reader();
  // Cleared for every text, so a plain TEXT does not inherit the box of an earlier restricted one.
  FDeltaWidth = FDeltaHeight = 0;
  if (ARestricted) {
    FDeltaWidth = reader.ReadVDC();
    FDeltaHeight = reader.ReadVDC();
  }
  const TFPoint position = reader.ReadP();
  // False means that the string goes on in APPEND TEXT elements.
  const bool final = reader.ReadTextPiece() != 0;
  UnicodeString text = CgmPrintable(reader.ReadSF());
  const TkvTextProperty& attributes = reader.Context().Text();
  TObjectPtr<TkvDXFText> entity(new TkvDXFText());
  if (TkvDXFStyle* style = FontStyle(attributes.TextFontIndex)) entity->SetStyle(style);
  entity->SetPoint(position);
  entity->SetPoint1(position);
  entity->SetHeight(TextHeight());
  if (attributes.CharacterExpansionFactor > 0) entity->SetScale(attributes.CharacterExpansionFactor);
  entity->SetColorCAD(reader.CgmColorToColorCAD(attributes.Colour()));
  switch (attributes.HorizontalAlignment) {
    case thaCentre:
      entity->SetHAlign(1);
      break;
    // Continuous alignment has no counterpart among the three values and is treated as right.
    case thaRight:
    case thaContinuous:
      entity->SetHAlign(2);
      break;
    default:
      entity->SetHAlign(0);
      break;
  }
  // The values follow the DXF vertical justification: 3 top, 2 middle, 1 bottom, 0 baseline.
  switch (attributes.VerticalAlignment) {
    case tvaTop:
    case tvaCap:
      entity->SetVAlign(3);
      break;
    case tvaHalf:
      entity->SetVAlign(2);
      break;
    case tvaBottom:
      entity->SetVAlign(1);
      break;
    default:
      entity->SetVAlign(0);
      break;
  }
  entity->SetText(text);
  if (!final) {
    // If a text is already waiting, only the string is appended to it and the entity built here is
    // freed. Otherwise the entity itself becomes the waiting text, and DoAppendText or
    // FinishWaitingText adds it to the picture later.
    if (FRestText) {
      AppendToWaitingText(text);
      return;
    }
    FRestText.reset(entity.release());
    return;
  }
  // A complete text ends any waiting one, which is added first so that the file's order is kept.
  FinishWaitingText();
  // The direction: the base vector's angle, upside down when the up vector points to the base vector's right.
  const TFPoint origin{};
  const double a = GetAngleOfVector(origin, attributes.CharacterOrientationBase);
  const double u = GetAngleOfVector(origin, attributes.CharacterOrientationUp);
  // With the base vector at 0 degrees, an up vector at 90 is normal and one at 270 is upside down.
  // In the other half the test is reversed: for a base at 180, up at 270 is normal and up at 90 is
  // upside down.
  if (a <= 90 || a >= 270)
    entity->SetUpsideDown(u > 180 && u < 360);
  else
    entity->SetUpsideDown(u >= 0 && u <= 180);
  switch (attributes.TextPath) {
    case 1:  // left: the characters in reverse order
      entity->SetText(CgmPrintable(UnicodeString(text.rbegin(), text.rend())));
      entity->SetRotation(a);
      break;
    case 2:  // up
      // The text runs along the up vector, so its angle replaces that of the base vector; the down
      // path below adds half a turn.
      entity->SetRotation(u);
      break;
    case 3:  // down
      entity->SetRotation(u + 180);
      break;
    default:
      entity->SetRotation(a);
      break;
  }
  FTypeEntity = ARestricted ? cgmRestrictedText : cgmText;
  AddEntity(TObjectPtr<TkvDXFEntity>(entity.release()));
}

void TkvCGMPictureBuilder::DoAppendText()
{
  TkvCGMReader& reader = *Reader();
  const bool final = reader.ReadE() != 0;
  const UnicodeString text = CgmPrintable(reader.ReadSF());
  // Checked only after the flag and the string have been read, so the element's data is consumed
  // even when no text is waiting.
  if (!FRestText) return;
  AppendToWaitingText(text);
  // Until the final piece arrives the text stays in FRestText, ready for the next APPEND TEXT.
  if (!final) return;
  FTypeEntity = cgmAppendText;
  AddEntity(std::move(FRestText));
}

// Shifts a text's insertion point by an amount taken from the restricted-text box, the current
// alignment and the text path. For a box of 100 by 20 with the path to the right, centred and
// half, the shift is -50 in X and +10 in Y.
void TkvCGMPictureBuilder::PlaceRestrictedText(TkvDXFEntity& AText)
{
  auto* vertex = dynamic_cast<TkvDXFCustomVertex*>(&AText);
  if (!vertex) return;
  const TkvTextProperty& attributes = Reader()->Context().Text();
  const double w = FDeltaWidth, h = FDeltaHeight;
  const TkvCgmTextHorizontalAlignment ha = attributes.HorizontalAlignment;
  const TkvCgmTextVerticalAlignment va = attributes.VerticalAlignment;
  double x = 0, y = 0;
  // Shared by the right and left paths. Alignments not listed leave Y unchanged.
  const auto verticalRightLeft = [&] {
    switch (va) {
      case tvaTop: return h;
      case tvaHalf: return h / 2;
      case tvaContinuous: return h * attributes.ContinuousVerticalAlignment;
      default: return 0.0;
    }
  };
  switch (attributes.TextPath) {
    case 0:  // right
      switch (ha) {
        case thaCentre: x = -w / 2; break;
        case thaRight: x = -w; break;
        // The continuous alignment is a fraction of the box: 0.25 of a width of 100 moves the
        // point by -25.
        case thaContinuous: x = -w * attributes.ContinuousHorizontalAlignment; break;
        default: break;
      }
      y = verticalRightLeft();
      break;
    case 1:  // left
      switch (ha) {
        case thaLeft: x = 0; break;
        case thaCentre: x = -w / 2; break;
        case thaContinuous: x = -w * attributes.ContinuousHorizontalAlignment; break;
        // On a leftward path an alignment that is not listed counts as right, whereas on a
        // rightward path it leaves X at 0.
        default: x = -w; break;
      }
      y = verticalRightLeft();
      break;
    case 2:  // up
    case 3:  // down
      switch (ha) {
        case thaLeft: x = 0; break;
        case thaRight: x = -w; break;
        case thaContinuous: x = -w * attributes.ContinuousHorizontalAlignment; break;
        // Vertical paths fall back to the middle of the box's width.
        default: x = -w / 2; break;
      }
      switch (va) {
        case tvaTop:
        case tvaCap: y = h; break;
        // Normal alignment depends on the direction: a downward text starts from the box's height,
        // an upward one from 0.
        case tvaNormal: y = attributes.TextPath == 3 ? h : 0; break;
        case tvaHalf: y = h / 2; break;
        case tvaContinuous: y = h * attributes.ContinuousVerticalAlignment; break;
        default: break;
      }
      break;
    default:
      break;
  }
  // Nothing to move, so the text is not loaded again. Plain texts end here too, because their box
  // is 0 by 0.
  if (x == 0 && y == 0) return;
  // The insertion point moves; a text aligned at its second point stays there, its alignment places it in the box.
  TFPoint p = vertex->GetPoint();
  vertex->SetPoint({p.X + x, p.Y + y, p.Z});
  FDoc.Loads(&AText);
}
