// The multi-line text entity: its block of runs, placement and box.
#include "text/MText.h"

#include <algorithm>
#include <cmath>

#include "document/DXFConvBlocks.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvGroups.h"
#include "document/DXFConvLayers.h"
#include "document/DXFConvLinks.h"
#include "document/DXFConvReadRepairs.h"
#include "foundation/kvFunctionGeometry.h"
#include "text/DXFConvTextStyles.h"

KV_IMPLEMENT_CLASS(TkvDXFMText, TkvDXFInsert)

namespace {

// The end of the token of a formatted text that starts at APos: a code with its value up to its ";", a code of one
// letter, a "\U+" or "\M+" escape, "%%" and its character or three digits, "^" and its character, a surrogate
// pair, or one character (a brace included).
size_t MTextTokenEnd(std::u16string_view AText, size_t APos)
{
  const size_t n = AText.size();
  const char16_t c = AText[APos];
  const char16_t next = APos + 1 < n ? AText[APos + 1] : 0;
  if (c == u'\\' && next != 0) {
    if ((next == u'U' || next == u'u') && APos + 2 < n && AText[APos + 2] == u'+') return std::min(n, APos + 7);
    if ((next == u'M' || next == u'm') && APos + 2 < n && AText[APos + 2] == u'+') return std::min(n, APos + 8);
    // The codes that carry a value up to a semicolon; without one near (a value is a font name and its options at
    // most) the code is its two characters.
    if (std::u16string_view(u"AaCcFfHhQqTtWwpS").find(next) != std::u16string_view::npos) {
      constexpr size_t MaxValue = 256;
      const size_t end = AText.substr(0, std::min(n, APos + 2 + MaxValue)).find(u';', APos + 2);
      if (end != std::u16string_view::npos) return end + 1;
    }
    return APos + 2;
  }
  if (c == u'%' && next == u'%' && APos + 2 < n) {
    const auto digit = [&](size_t i) { return i < n && AText[i] >= u'0' && AText[i] <= u'9'; };
    return digit(APos + 2) && digit(APos + 3) && digit(APos + 4) ? APos + 5 : APos + 3;
  }
  if (c == u'^' && next != 0) return APos + 2;
  if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) return APos + 2;
  return APos + 1;
}

}  // namespace

UnicodeString MTextPrefixWithin(std::u16string_view AText, size_t AMaxSize,
                                const std::function<size_t(std::u16string_view)>& ASize)
{
  const auto sizeOf = [&](std::u16string_view APiece) {
    for (const char16_t c : APiece)
      if (c >= 0x80) return ASize(APiece);
    return APiece.size();
  };
  if (sizeOf(AText) <= AMaxSize) return UnicodeString(AText);
  // The walk ends once the prefix alone is too large; the last place where the prefix and the braces that close its
  // open groups fit is kept.
  size_t size = 0, depth = 0, kept = 0, keptDepth = 0;
  for (size_t pos = 0; pos < AText.size();) {
    const size_t end = MTextTokenEnd(AText, pos);
    size += sizeOf(AText.substr(pos, end - pos));
    if (size > AMaxSize) break;
    if (AText[pos] == u'{') ++depth;
    if (AText[pos] == u'}' && depth > 0) --depth;
    pos = end;
    if (size + depth <= AMaxSize) {
      kept = pos;
      keptDepth = depth;
    }
  }
  return UnicodeString(AText.substr(0, kept)) + UnicodeString(keptDepth, u'}');
}

UnicodeString MTextSingleLine(std::u16string_view AText)
{
  UnicodeString out;
  out.reserve(AText.size());
  for (size_t pos = 0; pos < AText.size();) {
    const size_t end = MTextTokenEnd(AText, pos);
    const std::u16string_view token = AText.substr(pos, end - pos);
    pos = end;
    if (token == u"{" || token == u"}") continue;
    if (token.size() >= 2 && token[0] == u'^') {
      out += token[1] == u'J' || token[1] == u'I' || token[1] == u'M' ? std::u16string_view(u" ") : token;
      continue;
    }
    if (token.size() < 2 || token[0] != u'\\') {
      out += token;
      continue;
    }
    switch (token[1]) {
      case u'P': case u'N': case u'X': case u'~': out += u' '; break;
      case u'\\': case u'{': case u'}': out += token[1]; break;
      case u'U': case u'u': case u'M': case u'm':
        // An escape ("\U+", "\M+") stays; the letter codes of those names (none take a value) go.
        if (token.size() > 2) out += token;
        break;
      case u'S': {
        std::u16string_view parts = token.substr(2);
        if (!parts.empty() && parts.back() == u';') parts.remove_suffix(1);
        out += MTextStackAsText(parts);
        break;
      }
      default: break;  // a formatting code: font, height, colour, underline ...
    }
  }
  return out;
}

UnicodeString MTextStackAsText(std::u16string_view AParts)
{
  // The parts unescaped, and where each separator kind first stands unescaped in them.
  UnicodeString text;
  text.reserve(AParts.size());
  size_t first[3] = {UnicodeString::npos, UnicodeString::npos, UnicodeString::npos};
  for (size_t i = 0; i < AParts.size(); ++i) {
    const char16_t c = AParts[i];
    if (c == u'\\' && i + 1 < AParts.size()) {
      text += AParts[++i];
      continue;
    }
    const size_t kind = std::u16string_view(u"/^#").find(c);
    if (kind != std::u16string_view::npos && first[kind] == UnicodeString::npos) first[kind] = text.size();
    text += c;
  }
  size_t sep = first[0];
  if (sep == UnicodeString::npos) sep = first[1];
  if (sep == UnicodeString::npos) sep = first[2];
  if (sep == UnicodeString::npos) return text;
  const std::u16string_view upper = std::u16string_view(text).substr(0, sep);
  const std::u16string_view lower = std::u16string_view(text).substr(sep + 1);
  const size_t lowerStart = lower.find_first_not_of(u' ');
  if (upper.find_first_not_of(u' ') == std::u16string_view::npos)
    return lowerStart == std::u16string_view::npos ? UnicodeString() : UnicodeString(lower.substr(lowerStart));
  if (lowerStart == std::u16string_view::npos) return UnicodeString(upper);
  return UnicodeString(upper) + u'/' + UnicodeString(lower);
}

TkvDXFMText::TkvDXFMText() : FTextStyleItem(new TkvTableItem()) { NewOwnBlock(); }

TkvDXFMText::~TkvDXFMText() = default;

void TkvDXFMText::NewOwnBlock()
{
  TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
  SetBlock(block.get());
  // The insert's holder keeps the block now; the last holder that lets it go frees it.
  if (GetBlock() == block.get()) block.release();
}

void TkvDXFMText::ReleaseReferences()
{
  TkvDXFInsert::ReleaseReferences();
  if (FTextStyleItem) FTextStyleItem->SetItem(nullptr);
}

void TkvDXFMText::FreeOwnedParts()
{
  TkvDXFInsert::FreeOwnedParts();
  FTextStyleItem.reset();
}

TkvDXFEntity* TkvDXFMText::GetStyle() const { return FTextStyleItem ? FTextStyleItem->GetItem() : nullptr; }

void TkvDXFMText::SetStyle(TkvDXFEntity* AValue)
{
  if (FTextStyleItem) FTextStyleItem->SetItem(AValue);
}

void TkvDXFMText::ResolveLinks(TkvDXFConverter* AConverter)
{
  TkvDXFInsert::ResolveLinks(AConverter);
  if (!AConverter || !FTextStyleItem || !FTextStyleItem->IsLink()) return;
  auto* link = static_cast<TkvLinkObject*>(FTextStyleItem->GetItem());
  SetStyle(link->GetObject(AConverter->GetSection(csStyles)));
}

void TkvDXFMText::AssignEntity(const TkvDXFEntity* ASource)
{
  if (ASource == this) return;
  TkvDXFInsert::AssignEntity(ASource);
  // The insert's copy shares the source's block; an MTEXT builds its own.
  NewOwnBlock();
  const auto* source = dynamic_cast<const TkvDXFMText*>(ASource);
  if (!source) return;
  FAlign = source->FAlign;
  FColumns = source->FColumns;
  FBackground = source->FBackground;
  FDefinedHeight = source->FDefinedHeight;
  FDrawingDirection = source->FDrawingDirection;
  FHeight = source->FHeight;
  FHyphenation = source->FHyphenation;
  FPoint1 = source->FPoint1;
  FLineSpacingFactor = source->FLineSpacingFactor;
  FRectWidth = source->FRectWidth;
  SetStyle(source->GetStyle());
  FLineSpacingStyle = source->FLineSpacingStyle;
  FText = source->FText;
  FLineWeight = source->FLineWeight;
}

double TkvDXFMText::ColumnLayoutWidth() const
{
  const double width = FColumns.Width;
  return HasColumns() && width > 0 && std::isfinite(width) ? width : LayoutWidth();
}

double TkvDXFMText::ColumnsSpan() const
{
  const double width = FColumns.Width;
  if (!HasColumns() || FColumns.Count <= 0 || !(width > 0) || !std::isfinite(width)) return 0;
  const double gutter = FColumns.Gutter > 0 && std::isfinite(FColumns.Gutter) ? FColumns.Gutter : 0;
  const double span = FColumns.Count * width + (FColumns.Count - 1) * gutter;
  return std::isfinite(span) ? span : 0;
}

// The block of an MTEXT has no name of its own: the kind name, a blank and the text.
UnicodeString TkvDXFMText::EntName() const { return TkvDXFCustomVertex::EntName() + u" " + FText; }

void TkvDXFMText::SetLWeight(int ACode)
{
  if (FLineWeight == 0) FLineWeight = ACode / 100.0;
}

void TkvDXFMText::SetAngle(double AValue)
{
  TkvDXFInsert::SetAngle(AValue);
  FPoint1 = UnsetTextPoint;
}

bool TkvDXFMText::BuildTextBlock(TkvDXFConverter* AConverter, TkvCellEntities* ACells, double ACellSize,
                                 const TkvColorCAD& ACellColor)
{
  TkvMTextParser parser(AConverter);
  parser.SetCells(ACells);
  parser.SetCellColor(ACellColor);
  parser.SetCellSize(ACellSize);
  return parser.Parse(this, GetBlock());
}

void TkvDXFMText::Orientation(TFPoint& AAxis, double& AAngle)
{
  AAxis = FExtrusion;
  AAngle = FAngle;
  if (!IsTextPointSet(FPoint1) || IsEqualFPointsEps(FPoint1, FExtrusion, 0)) return;
  // The X axis projected into the plane of the extrusion: P1 x (E x P1). A direction point that is zero or
  // parallel to the extrusion gives no axis and is treated as unset.
  const TFPoint axis = CrossProduct(FPoint1, CrossProduct(FExtrusion, FPoint1));
  const double length = VectorLength(axis);
  if (!(length > 1e-12) || !std::isfinite(length)) return;
  TFPoint direction = FPoint1;
  WCSToOCS(direction, axis);
  if (IsNearZero(direction.X) && IsNearZero(direction.Y)) return;
  const double angle = RadiansToDegrees(std::atan2(direction.Y, direction.X));
  if (!std::isfinite(angle)) return;
  AAxis = axis;
  AAngle = angle;
  FAngle = angle;
}

bool TkvDXFMText::BackgroundCorners(std::array<TFPoint, 4>& ACorners) const
{
  const TkvDXFBlock* block = GetBlock();
  if ((FBackground.Flags & 1) == 0 || !block || IsInvalidBox(FBox)) return false;
  const TFRect box = block->GetBox();
  if (IsInvalidBox(box)) return false;
  // The frame stands from the block's origin, where the attachment places the reference width and the columns.
  const double left = std::min(0.0, box.Left);
  const double right = std::max({box.Right, left + LayoutWidth(), left + ColumnsSpan()});
  const double defined = std::isfinite(FDefinedHeight) ? std::max(0.0, FDefinedHeight) : 0;
  const double bottom = std::min(box.Bottom, box.Top - defined);
  const double margin = (std::max(FBackground.Scale, 1.0) - 1) * FHeight;
  if (!std::isfinite(margin) || !std::isfinite(right) || !std::isfinite(bottom)) return false;
  ACorners = {TFPoint{left - margin, box.Top + margin, 0}, TFPoint{right + margin, box.Top + margin, 0},
              TFPoint{right + margin, bottom - margin, 0}, TFPoint{left - margin, bottom - margin, 0}};
  for (TFPoint& corner : ACorners) corner = TransformPoint(corner, FMatrix);
  return std::ranges::all_of(ACorners, [](const TFPoint& P) {
    return std::isfinite(P.X) && std::isfinite(P.Y) && std::isfinite(P.Z);
  });
}

void TkvDXFMText::RepairReadValues(TkvDXFConverter& AConverter)
{
  TkvDXFInsert::RepairReadValues(AConverter);
  // A tolerance's height of 0 is its dimension style's.
  if (const double height = FHeight; GetEntType() == ceMText && !IsDrawableHeight(height)) {
    FHeight = DrawableTextSize(&AConverter);
    AConverter.ReadRepairs().Note(rrTextHeight, this, ReadRepairNumber(height), ReadRepairNumber(FHeight));
  }
}

void TkvDXFMText::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFCustomVertex::Loaded(AConverter);
  if (!GetStyle() && AConverter) SetStyle(AConverter->StyleByName(u"STANDARD"));
  TkvDXFBlock* block = GetBlock();
  if (!block) NewOwnBlock();
  block = GetBlock();
  FBox = BadRectSentinel;
  if (!block) return;
  if (!BuildTextBlock(AConverter, nullptr, 0, TkvColorCAD{})) {
    block->SetIsLoaded(false);
    if (!GetLayer() && AConverter) SetLayer(AConverter->LayerByName(u"0"));
    return;
  }
  block->SetIsLoaded(false);
  block->Loaded(AConverter);
  const TFRect blockBox = block->GetBox();
  double w = IsInvalidBox(blockBox) ? 0 : blockBox.Right - blockBox.Left;
  const double h = IsInvalidBox(blockBox) ? 0 : blockBox.Top - blockBox.Bottom;
  // Attachments place the reference rectangle (or the columns side by side) where the runs are narrower.
  w = std::max({w, LayoutWidth(), ColumnsSpan()});
  TFPoint base{};
  switch (FAlign) {
    case 2:
    case 5:
    case 8:
      base.X = w / 2;
      break;
    case 3:
    case 6:
    case 9:
      base.X = w;
      break;
    default:
      break;
  }
  switch (FAlign) {
    case 4:
    case 5:
    case 6:
      base.Y = -h / 2;
      break;
    case 7:
    case 8:
    case 9:
      base.Y = -h;
      break;
    case 10:
      base.Y = -h / 2 - FHeight / 2;
      break;
    default:
      break;
  }
  block->SetOffset(base);
  if (!GetLayer() && AConverter) SetLayer(AConverter->LayerByName(u"0"));
  TFPoint axis;
  double angle;
  Orientation(axis, angle);
  TFPoint offset;
  GetBlockOffset(offset);
  FMatrix = TranslationMatrix(NegatePoint(offset));
  FMatrix = MultiplyMatrix(FMatrix, ScaleMatrix(FScale.X, FScale.Y, FScale.Z));
  FMatrix = MultiplyMatrix(FMatrix, ExtrusionRotationMatrix(axis, angle));
  FMatrix = MultiplyMatrix(FMatrix, TranslationMatrix(FPoint));
  FBox = blockBox;
  if (!IsInvalidBox(FBox)) TransformBox(FBox, FMatrix);
  if (!IsFiniteMatrix(FMatrix) || !IsFiniteBox(FBox)) {
    FBox = BadRectSentinel;
    FMatrix = IdentityMatrix;
  }
}
