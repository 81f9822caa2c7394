// What the DXF writer writes for entities a target version does not hold, as what they draw: before R14 (no HATCH) a
// filled area is its fill, the pattern's lines clipped to the boundary as LINE records and a solid fill as SOLID
// trapezoids; before R13 (no TOLERANCE) a tolerance is the frames and texts of its block. Up to R12, whose blocks
// need no block records, these go into an anonymous block ("*X1", ...: flag 1) of their own, written in BLOCKS
// before the drawing's own blocks, and the entity is the INSERT of it, as the authoring program's own R12 files hold hatches. Elsewhere (R13,
// and entities the BLOCKS pass does not reach, such as the fill of a multiline) the records go in the entity's place.
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <unordered_set>

#include "document/DXFConv.h"
#include "dxf/CADtoDXF.h"
#include "entities/DXFConvFills.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvTolerances.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

namespace {

// The filled areas a HATCH record stands for (a fill goes out as the picture of itself).
bool IsFilledArea(const TkvDXFEntity* AEntity)
{
  switch (AEntity->GetEntType() & 0x7F) {
    case ceGradient:
    case cePolyPolygon:
    case ceGradientPolygon:
    case ceCurvePolygon:
    case ceHatch:
    case ceMPolygon: return dynamic_cast<const TkvCADPolyPolygon*>(AEntity) && !dynamic_cast<const TkvCADFill*>(AEntity);
    default: return false;
  }
}

// A symbol of the GDT font in a tolerance's drawing: a run of its text in that font ("{\Fgdt;j}") where its style has
// another. The renderer draws it in the font; a TEXT record takes its font from its style alone.
bool IsSymbolRun(const TkvDXFText& AText)
{
  const auto isGdt = [](const UnicodeString& AFont) { return SameText(AFont, u"gdt") || SameText(AFont, u"gdt.shx"); };
  if (!AText.GetInsideMText() || AText.GetWinFont() || !isGdt(AText.GetOwnFontName())) return false;
  const auto* style = EntityAs<TkvDXFStyle>(AText.GetStyle());
  return !style || !isGdt(style->GetPrimaryFontName());
}

}  // namespace

UnicodeString TkvCADtoDXF::TextStyleNameOf(const TkvDXFText& AText) const
{
  if (!FSymbolStyleName.empty() && IsSymbolRun(AText)) return FSymbolStyleName;
  const TkvDXFEntity* style = AText.GetStyle();
  return style && !IsLinkObject(style) ? NameInFile(csStyles, style->GetName()) : UnicodeString();
}

void TkvCADtoDXF::WriteSymbolStyle()
{
  FSymbolStyleName.clear();
  if (FVersion > acR12) return;
  bool symbols = false;
  for (const TkvDXFBlock* container : WrittenContainers()) {
    for (int i = 0; container && !symbols && i < container->GetCount(); ++i) {
      TkvDXFEntity* entity = container->GetEntity(i);
      const auto* tolerance = entity && !IsLinkObject(entity) && (entity->GetEntType() & 0x7F) == ceTolerance
                                  ? EntityAs<TkvDXFTolerance>(entity)
                                  : nullptr;
      const TkvDXFBlock* own = tolerance ? tolerance->GetBlock() : nullptr;
      for (int k = 0; own && !symbols && k < own->GetCount(); ++k)
        if (const auto* text = EntityAs<TkvDXFText>(own->GetEntity(k))) symbols = IsSymbolRun(*text);
    }
    if (symbols) break;
  }
  if (!symbols) return;
  // A name no style of the drawing takes (as written: R12 names are upper-case and hold no spaces).
  std::unordered_set<UnicodeString> taken{u"STANDARD"};
  if (const TkvDXFGroup* styles = GetConverter()->GetSection(csStyles))
    for (int i = 0; i < styles->GetCount(); ++i)
      if (const TkvDXFEntity* style = styles->GetEntity(i)) taken.insert(UpperCase(NameInFile(csStyles, style->GetName())));
  UnicodeString name = u"GDT";
  for (int n = 2; taken.contains(name); ++n) name = u"GDT_" + IntToStr(n);
  FSymbolStyleName = name;
  AddTableRecordHeader(nullptr, "STYLE", 0, 5, name, "TextStyle");
  AddFloat(40, 0.0);
  AddFloat(41, 1.0);
  AddFloat(50, 0.0);
  AddInt(71, 0);
  AddFloat(42, 2.5);
  AddAscii(3, "gdt.shx");
  AddAscii(4, "");
}

bool TkvCADtoDXF::DrawnFillOf(TkvDXFEntity* AEntity, TkvDrawnFill& AFill)
{
  AFill = TkvDrawnFill{};
  const auto* polygon = EntityAs<TkvCADPolyPolygon>(AEntity);
  if (!polygon) return false;
  if (const auto* curve = EntityAs<TkvCADCurvePolygon>(AEntity); curve && curve->HasOwnMatrix()) {
    AFill.Point = curve->GetElevation();
    AFill.Extrusion = curve->GetExtrusion();
  }
  if (polygon->GetSolidFill()) {
    // By the rule the renderer fills it with: its own, else the alternate rule of every drawing's fill.
    if (!FillTrapezoids(polygon->Boundaries(), polygon->GetFillMode() == 2, MaxDrawnFillRecords, AFill.Solids)) {
      AFill.Solids.clear();
      AFill.Lost = u"solid fills that would take more than 100000 SOLID records";
      return false;
    }
    if (AFill.Solids.empty()) AFill.Lost = u"solid fills without area";
    return !AFill.Solids.empty();
  }
  const auto* hatch = EntityAs<TkvCADHatch>(AEntity);
  if (!hatch || hatch->GetFillStyle() != fsCAD) {
    AFill.Lost = u"fills of a brush style";
    return false;
  }
  const TFPointList* lines = hatch->ParsedLines();
  if (!lines || lines->Count() < 2) {
    AFill.Lost = u"patterns without lines to draw";
    return false;
  }
  if (static_cast<size_t>(lines->Count() / 2) > MaxDrawnFillRecords) {
    AFill.Lost = u"patterns that would take more than 100000 LINE records";
    return false;
  }
  AFill.Lines = lines;
  return true;
}

void TkvCADtoDXF::WriteDrawnFill(const TkvDrawnFill& AFill, TkvDXFEntity* APens)
{
  // In a block the records take the insert's pens (layer "0", colour and line type by block); in the entity's
  // place its own.
  const UnicodeString layer0 = u"0";
  const UnicodeString layer = APens ? GetLayerName(APens) : layer0;
  const auto start = [&](std::string_view ARecord) {
    AddEntityStart(nullptr, ARecord, &layer);
    if (!APens) {
      AddInt(62, 0);
      AddAscii(6, "BYBLOCK");
      return;
    }
    if (!APens->GetVisibility()) AddInt(60, 1);
    AddLineWeight(APens->GetLineWeight(), APens);
    AddColor(APens->GetColorCAD(), true, APens);
    if (APens->GetLineTypeScale() != 1.0) AddFloat(48, APens->GetLineTypeScale());
    if (const TkvDXFEntity* lineType = APens->GetLineType(); lineType && !IsLinkObject(lineType))
      AddLineTypeName(lineType);
  };
  // In the entity's place the points go where the insert would put them.
  const bool placed = APens && (AFill.Extrusion.X != 0 || AFill.Extrusion.Y != 0 || AFill.Extrusion.Z != 1 ||
                                AFill.Point.Z != 0);
  const auto point = [&](int ACode, const TF2DPoint& P, bool AWorld) {
    TFPoint p{P.X, P.Y, placed ? AFill.Point.Z : 0};
    if (placed && AWorld) OCSToWCS(p, AFill.Extrusion);
    AddPoint(ACode, p);
  };
  const bool extrusion = placed && (AFill.Extrusion.X != 0 || AFill.Extrusion.Y != 0 || AFill.Extrusion.Z != 1);
  if (AFill.Lines) {
    const int n = AFill.Lines->Count();
    for (int i = 0; i + 1 < n; i += 2) {
      const TFPoint a = AFill.Lines->GetItem(i), b = AFill.Lines->GetItem(i + 1);
      start("LINE");
      point(10, TF2DPoint{a.X, a.Y}, true);
      point(11, TF2DPoint{b.X, b.Y}, true);
    }
  }
  // A SOLID's corners go 1-2-3-4 as bottom left, bottom right, top left, top right: it is drawn as the triangles 1-2-3
  // and 2-3-4. They lie in its own plane, which its normal names.
  for (const TkvFillTrapezoid& piece : AFill.Solids) {
    start("SOLID");
    point(10, piece.BottomLeft, false);
    point(11, piece.BottomRight, false);
    point(12, piece.TopLeft, false);
    point(13, piece.TopRight, false);
    if (extrusion) AddExtrusion(AFill.Extrusion);
  }
}

void TkvCADtoDXF::WriteDrawnFormInsert(TkvDXFEntity* AEntity, const UnicodeString& ABlock, const TFPoint& APoint,
                                       const TFPoint& AScale, double AAngle, const TFPoint& AExtrusion)
{
  // The common group of the entity (its handle, layer, pens and extended data) on an INSERT.
  AddEntityStart(AEntity, "INSERT", nullptr);
  if (!AEntity->GetVisibility()) AddInt(60, 1);
  AddLineWeight(AEntity->GetLineWeight());
  AddColor(AEntity->GetColorCAD(), true);
  if (AEntity->GetLineTypeScale() != 1.0) AddFloat(48, AEntity->GetLineTypeScale());
  if (const TkvDXFEntity* lineType = AEntity->GetLineType(); lineType && !IsLinkObject(lineType))
    AddLineTypeName(lineType);
  AddSubclass("BlockReference");
  AddString(2, ABlock);
  TFPoint point = APoint;
  WCSToOCS(point, AExtrusion);
  AddPoint(10, point);
  if (AScale.X != 1) AddFloat(41, AScale.X);
  if (AScale.Y != 1) AddFloat(42, AScale.Y);
  if (AScale.Z != 1) AddFloat(43, AScale.Z);
  if (AAngle != 0) AddFloat(50, AAngle);
  AddExtrusion(AExtrusion);
}

void TkvCADtoDXF::WriteHatchAsDrawn(TkvDXFEntity* AEntity)
{
  const auto block = FDrawnFormBlocks.find(AEntity);
  TkvColorCAD first;
  std::optional<TkvWrittenColor> written;
  // A gradient is the solid fill of its first colour.
  if (GradientAsSolidColor(AEntity, first)) written.emplace(AEntity, first);
  TkvDrawnFill fill;
  if (block != FDrawnFormBlocks.end()) {
    // The INSERT puts the plane's origin where the area's plane has it.
    const auto* curve = EntityAs<TkvCADCurvePolygon>(AEntity);
    const bool placed = curve && curve->HasOwnMatrix();
    TFPoint origin = placed ? curve->GetElevation() : TFPoint{};
    const TFPoint extrusion = placed ? curve->GetExtrusion() : TFPoint{0, 0, 1};
    OCSToWCS(origin, extrusion);
    WriteDrawnFormInsert(AEntity, block->second, origin, TFPoint{1, 1, 1}, 0, extrusion);
    return;
  }
  if (DrawnFillOf(AEntity, fill)) {
    WriteDrawnFill(fill, AEntity);
    return;
  }
  AddWarning(fill.Lost + u" were written as the polylines of their boundaries: the fill is lost");
  WriteFilledAreaOutline(AEntity);
}

void TkvCADtoDXF::WriteFlatPolygonAsDrawn(TkvDXFEntity* AEntity, const std::vector<TF2DPointList>& ALoops)
{
  TkvBoundaryPolylines boundaries;
  for (const TF2DPointList& loop : ALoops) {
    auto copy = std::make_unique<TF2DPointList>();
    for (int i = 0; i < loop.Count(); ++i) copy->Add(loop.GetItem(i));
    boundaries.push_back(std::move(copy));
  }
  TkvDrawnFill fill;
  if (FillTrapezoids(boundaries, false, MaxDrawnFillRecords, fill.Solids) && !fill.Solids.empty()) {
    WriteDrawnFill(fill, AEntity);
    return;
  }
  AddWarning(u"solid fills of flat hatches were written as the polylines of their boundaries: the fill is lost");
  for (const TF2DPointList& loop : ALoops)
    if (loop.Count() > 0)
      WritePointsPolyline(AEntity, loop.Count(), [&](int AIndex) {
        const TF2DPoint p = loop.GetItem(AIndex);
        return TFPoint{p.X, p.Y, 0};
      }, true, 0);
}

bool TkvCADtoDXF::WriteToleranceAsDrawn(TkvDXFEntity* AEntity)
{
  const auto block = FDrawnFormBlocks.find(AEntity);
  const auto* tolerance = EntityAs<TkvDXFTolerance>(AEntity);
  if (block == FDrawnFormBlocks.end() || !tolerance) return false;
  // The block is placed as the tolerance places its own: the matrix's axes give the normal, scale and angle.
  const TFMatrix& m = tolerance->GetMatrix();
  TFPoint normal = NormalizeVector(CrossProduct(m.EX, m.EY));
  if (!std::isfinite(normal.X) || VectorLength(normal) < 0.5) normal = TFPoint{0, 0, 1};
  TFPoint axis = m.EX;
  WCSToOCS(axis, normal);
  const double angle = std::atan2(axis.Y, axis.X) * 180 / std::numbers::pi;
  const double sx = VectorLength(m.EX), sy = VectorLength(m.EY), sz = VectorLength(m.EZ);
  WriteDrawnFormInsert(AEntity, block->second, m.E0,
                       TFPoint{sx > 0 ? sx : 1, sy > 0 ? sy : 1, sz > 0 ? sz : 1},
                       std::fabs(angle) < 1e-12 ? 0 : angle, normal);
  return true;
}

void TkvCADtoDXF::WriteDrawnFormBlocks(const std::vector<const TkvDXFBlock*>& AContainers,
                                       const std::unordered_set<UnicodeString>& ATakenNames)
{
  if (FVersion > acR12) return;
  int number = 0;
  const auto nextName = [&]() {
    UnicodeString name;
    do name = u"*X" + IntToStr(++number);
    while (ATakenNames.contains(name));
    return name;
  };
  const UnicodeString layer0 = u"0";
  const auto begin = [&](const UnicodeString& AName) {
    AddEntityStart(nullptr, "BLOCK", &layer0);
    AddString(2, AName);
    AddInt(70, 1);
    AddPoint(10, TFPoint{});
    AddString(3, AName);
  };
  const auto end = [&]() { AddEntityStart(nullptr, "ENDBLK", &layer0); };
  for (const TkvDXFBlock* container : AContainers) {
    if (!container) continue;
    for (int i = 0; i < container->GetCount(); ++i) {
      TkvDXFEntity* entity = container->GetEntity(i);
      if (!entity || IsLinkObject(entity) || FDrawnFormBlocks.contains(entity)) continue;
      if (IsFilledArea(entity)) {
        TkvDrawnFill fill;
        if (!DrawnFillOf(entity, fill)) continue;  // its outline, with the warning, where it is written
        const UnicodeString name = nextName();
        begin(name);
        WriteDrawnFill(fill, nullptr);
        end();
        FDrawnFormBlocks.emplace(entity, name);
      } else if ((entity->GetEntType() & 0x7F) == ceTolerance) {
        const auto* tolerance = EntityAs<TkvDXFTolerance>(entity);
        const TkvDXFBlock* own = tolerance ? tolerance->GetBlock() : nullptr;
        if (!own || own->GetCount() == 0) continue;
        const UnicodeString name = nextName();
        begin(name);
        for (int k = 0; k < own->GetCount(); ++k) WriteDXFEntity(own->GetEntity(k));
        end();
        FDrawnFormBlocks.emplace(entity, name);
      }
    }
  }
}

void TkvCADtoDXF::WriteMLinePieces(TkvDXFEntity* AEntity)
{
  auto* mline = EntityAs<TkvCADMLine>(AEntity);
  const TkvDXFBlock* block = mline ? mline->GetBlock() : nullptr;
  if (!block) return;
  // The pieces stand in the multiline's place, where no insert gives a colour to what is drawn by block: an element
  // of that colour takes the multiline's, as it is drawn.
  for (int i = 0; i < block->GetCount(); ++i) {
    TkvDXFEntity* piece = block->GetEntity(i);
    if (!piece) continue;
    std::optional<TkvWrittenColor> color;
    if (ColorCADToIndex(piece->GetColorCAD()) == 0) color.emplace(piece, AEntity->GetColorCAD());
    WriteDXFEntity(piece);
  }
}

UnicodeString MTextCodesAsText(std::u16string_view AValue)
{
  UnicodeString text;
  text.reserve(AValue.size());
  // Underline and overline are toggles in a TEXT ("%%u", "%%o"); in a multi-line text they are switched on and off
  // and end with the group ("{...}") they were switched on in.
  struct TState {
    bool Under = false, Over = false;
  };
  TState state;
  std::vector<TState> groups;
  const auto become = [&](const TState& ANew) {
    if (ANew.Under != state.Under) text += u"%%u";
    if (ANew.Over != state.Over) text += u"%%o";
    state = ANew;
  };
  const size_t n = AValue.size();
  // The end of a code's argument: after its ";" (the rest of the text without one).
  const auto argumentEnd = [&](size_t AFrom) {
    const size_t semicolon = AValue.find(u';', AFrom);
    return semicolon == std::u16string_view::npos ? n : semicolon + 1;
  };
  for (size_t i = 0; i < n;) {
    const char16_t c = AValue[i];
    if (c == u'{') {
      groups.push_back(state);
      ++i;
      continue;
    }
    if (c == u'}') {
      if (!groups.empty()) {
        become(groups.back());
        groups.pop_back();
      }
      ++i;
      continue;
    }
    if (c != u'\\' || i + 1 >= n) {
      text += c;
      ++i;
      continue;
    }
    const char16_t code = AValue[i + 1];
    switch (code) {
      case u'\\':
      case u'{':
      case u'}':
        text += code;
        i += 2;
        break;
      case u'~':  // a non-breaking space
      case u'P':  // a paragraph or column break (the caller breaks lines there)
      case u'N':
      case u'X':
        text += u' ';
        i += 2;
        break;
      case u'L':
      case u'l':
      case u'O':
      case u'o': {
        TState next = state;
        (code == u'L' || code == u'l' ? next.Under : next.Over) = code == u'L' || code == u'O';
        become(next);
        i += 2;
        break;
      }
      case u'K':  // strike-through: a TEXT has none
      case u'k': i += 2; break;
      case u'S': {
        // A stacked fraction "\Sa^b;" reads a/b.
        const size_t end = argumentEnd(i + 2);
        std::u16string_view parts = AValue.substr(i + 2, end - i - 2);
        if (!parts.empty() && parts.back() == u';') parts.remove_suffix(1);
        text += MTextStackAsText(parts);
        i = end;
        break;
      }
      case u'A':
      case u'C':
      case u'c':
      case u'F':
      case u'f':
      case u'H':
      case u'Q':
      case u'T':
      case u'W':
      case u'p':
        // Formatting with an argument up to ";": a TEXT takes its pens and font from the record.
        i = argumentEnd(i + 2);
        break;
      default:
        // "\U+XXXX" and "\M+nXXXX" read the same in a TEXT; anything else stays as it stands.
        text += c;
        ++i;
        break;
    }
  }
  return text;
}
