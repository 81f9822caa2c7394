// The writers of the simple entities: POINT, LINE, SOLID and TRACE, 3DFACE, CIRCLE, ARC, ELLIPSE, SPLINE, SHAPE,
// TEXT, ATTDEF and ATTRIB, MTEXT, TOLERANCE, LEADER and VIEWPORT. Each begins with the common entity group
// (AddEntityHeader).
#include <algorithm>
#include <cmath>
#include <vector>

#include "document/DXFConv.h"
#include "document/DXFConvMView.h"
#include "document/DXFConvRoundTrip.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionColors.h"
#include "dxf/CADtoDXF.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"
#include "text/MText.h"
#include "entities/DXFConvLeaders.h"
#include "entities/DXFConvTolerances.h"

namespace {

constexpr size_t MTextChunk = 250;

// The length of APiece cut back to end before an escape it would cut in two (a backslash and the character it
// escapes, "\P", "\~", "\\" ..., or a character code "\U+XXXX", "\M+NXXXX"): readers that decode each group of a
// long MTEXT on its own (GDAL) lose an escape cut in two. APiece's length where it cuts none, or where the only cut is
// its first escape. (Format codes that run to a ";" are cut where the bytes fall.)
size_t EscapeSafeLength(std::u16string_view APiece)
{
  const size_t n = APiece.size();
  for (size_t i = 0; i < n;) {
    if (APiece[i] != u'\\') {
      ++i;
      continue;
    }
    const char16_t code = i + 1 < n ? APiece[i + 1] : 0;
    // (A piece that ends after "\U" or "\M" may cut a "\U+": it ends before them.)
    const size_t length =
        (code == u'U' || code == u'M') && (i + 2 >= n || APiece[i + 2] == u'+') ? (code == u'U' ? 7 : 8) : 2;
    if (i + length > n) return i > 0 ? i : n;
    i += length;
  }
  return n;
}

}  // namespace

void TkvCADtoDXF::WritePoint(TkvDXFEntity* AEntity)
{
  const auto* point = EntityAs<TkvDXFPoint>(AEntity);
  if (!point) return;
  AddEntityHeader(AEntity);
  AddThickness(point->GetZThick());
  AddPoint(10, point->GetPoint());
  AddExtrusion(point->GetExtrusion());
  if (point->GetXAxisAngle() != 0) AddFloat(50, point->GetXAxisAngle());
}

void TkvCADtoDXF::WriteLine(TkvDXFEntity* AEntity)
{
  const auto* line = EntityAs<TkvDXFLine>(AEntity);
  if (!line) return;
  AddEntityHeader(AEntity);
  AddThickness(line->GetZThick());
  AddPoint(10, line->GetPoint());
  AddPoint(11, line->GetPoint1());
  AddExtrusion(line->GetExtrusion());
}

void TkvCADtoDXF::WriteSolid(TkvDXFEntity* AEntity)
{
  const auto* solid = EntityAs<TkvDXFSolid>(AEntity);
  if (!solid) return;
  AddEntityHeader(AEntity);
  AddThickness(solid->GetZThick());
  AddPoint(10, solid->GetPoint());
  AddPoint(11, solid->GetPoint1());
  AddPoint(12, solid->GetPoint2());
  AddPoint(13, solid->GetPoint3());
  // A SOLID's normal is in the common group already.
  if ((AEntity->GetEntType() & 0x7F) == ceTrace) AddExtrusion(solid->GetExtrusion());
}

void TkvCADtoDXF::Write3DFace(TkvDXFEntity* AEntity)
{
  const auto* face = EntityAs<TkvDXF3dFace>(AEntity);
  if (!face) return;
  AddEntityHeader(AEntity);
  AddPoint(10, face->GetPoint());
  AddPoint(11, face->GetPoint1());
  AddPoint(12, face->GetPoint2());
  AddPoint(13, face->GetPoint3());
  AddInt(70, face->GetFlags());
}

void TkvCADtoDXF::WriteCircle(TkvDXFEntity* AEntity)
{
  const auto* circle = EntityAs<TkvDXFCircle>(AEntity);
  if (!circle) return;
  AddEntityHeader(AEntity);
  AddThickness(circle->GetZThick());
  AddPoint(10, circle->GetPoint());
  AddFloat(40, circle->GetRadius());
}

void TkvCADtoDXF::WriteArc(TkvDXFEntity* AEntity)
{
  const auto* arc = EntityAs<TkvDXFArc>(AEntity);
  if (!arc) return;
  AddEntityHeader(AEntity);
  AddThickness(arc->GetZThick());
  AddPoint(10, arc->GetPoint());
  AddFloat(40, arc->GetRadius());
  AddSubclass("Arc");
  AddFloat(50, arc->GetStartAngle());
  AddFloat(51, arc->GetEndAngle());
}

void TkvCADtoDXF::WriteEllipse(TkvDXFEntity* AEntity)
{
  const auto* ellipse = EntityAs<TkvDXFEllipse>(AEntity);
  if (!ellipse) return;
  if (FVersion < acR13) {
    NoteKindDrawn(u"ELLIPSE", AEntity);
    WritePolyline(AEntity);
    return;
  }
  const TFPoint normal = ellipse->GetExtrusion();
  const TkvEllipseAxes axes = EllipseAxesForExport(*ellipse);
  AddEntityHeader(AEntity);
  AddPointToWCS(10, ellipse->GetPoint(), normal);
  AddPointToWCS(11, axes.RadPt, normal);
  AddFloat(40, axes.Ratio);
  if (std::fabs(axes.EndAngle - axes.StartAngle) <= 1e-6) return;
  AddFloat(41, DegreesToRadians(axes.StartAngle));
  AddFloat(42, DegreesToRadians(axes.EndAngle));
}

void TkvCADtoDXF::WriteSpline(TkvDXFEntity* AEntity)
{
  const auto* spline = EntityAs<TkvDXFSpline>(AEntity);
  if (!spline) return;
  const bool helix = (AEntity->GetEntType() & 0x7F) == ceHelix;
  if (FVersion < acR13) {
    NoteKindDrawn(helix ? u"HELIX" : u"SPLINE", AEntity);
    WritePolyline(AEntity);
    return;
  }
  // A helix goes out as the spline of its turns, without its axis, radius, turns and height (HELIX came with R2007).
  if (helix) NoteKindDrawn(u"HELIX", AEntity, FVersion < acR2007 ? u"" : u"the writer writes a helix as its spline");
  AddEntityHeader(AEntity);
  AddExtrusion(spline->GetNormal());
  AddInt(70, spline->GetFlags());
  AddInt(71, spline->GetDegree());
  if (spline->KnotCount() > spline->ControlCount() + spline->GetDegree() + 1) {
    // More knots than a curve of its degree over its control points takes: what it draws stands for it.
    AddWarning(RecordLabel() + u" holds " + IntToStr(spline->KnotCount()) +
               u" knots for " + IntToStr(spline->ControlCount()) + u" control points of degree " +
               IntToStr(spline->GetDegree()) + u": it was written as fit points along the curve it draws");
    AddInt(74, spline->PointCount());
    for (int i = 0; i < spline->PointCount(); ++i) AddPoint(11, spline->GetPolyPoint(i));
  } else {
    // Fit points are written whenever the spline has them, beside its control points: they are its definition. A
    // spline held by its fit points alone gets the knots and control points of the curve of its degree through them
    // as well (the curve the model draws; a repeated fit point taken once): readers that draw a spline by its
    // control points (most do) would otherwise draw nothing.
    const bool byFit = spline->FitCount() > 0;
    std::vector<double> knots;
    std::vector<TFPoint> controls;
    const bool fitAlone = byFit && spline->ControlCount() == 0 && spline->KnotCount() == 0;
    const bool frameMade = fitAlone && spline->ThroughFitPoints(skpChord, knots, controls, true);
    if (fitAlone && !frameMade && spline->FitCount() > 1)
      AddWarning(RecordLabel() + u" of degree " + IntToStr(spline->GetDegree()) +
                 u" holds " + IntToStr(spline->FitCount()) +
                 u" fit points and no control points, and no curve of its degree passes through them: it was "
                 u"written without control points, which most readers need to draw it");
    if (!frameMade) {
      for (int i = 0; i < spline->KnotCount(); ++i) knots.push_back(spline->GetKnot(i));
      for (int i = 0; i < spline->ControlCount(); ++i) controls.push_back(spline->GetControlPoint(i));
    }
    AddInt(72, static_cast<int>(knots.size()));
    AddInt(73, static_cast<int>(controls.size()));
    if (byFit) AddInt(74, spline->FitCount());
    // The tolerances the spline was given, and its end tangents, whichever points define it (a zero vector is no
    // tangent: the groups are left out).
    if (spline->GetKnotTolerance() > 0) AddFloat(42, spline->GetKnotTolerance());
    if (spline->GetControlTolerance() > 0) AddFloat(43, spline->GetControlTolerance());
    if (byFit && spline->GetFitTolerance() > 0) AddFloat(44, spline->GetFitTolerance());
    const TFPoint none{};
    if (spline->GetBeginningTangent() != none) AddPoint(12, spline->GetBeginningTangent());
    if (spline->GetEndingTangent() != none) AddPoint(13, spline->GetEndingTangent());
    for (const double knot : knots) AddFloat(40, knot);
    for (const TFPoint& point : controls) AddPoint(10, point);
    if (!frameMade)
      for (int i = 0; i < spline->WeightCount(); ++i) AddFloat(41, spline->GetWeight(i));
    if (byFit)
      for (int i = 0; i < spline->FitCount(); ++i) AddPoint(11, spline->Fit().GetItem(i));
  }
  WriteExtData(spline);
}

void TkvCADtoDXF::WriteShape(TkvDXFEntity* AEntity)
{
  const auto* shape = EntityAs<TkvDXFShape>(AEntity);
  if (!shape) return;
  AddEntityHeader(AEntity);
  AddThickness(shape->GetZThick());
  AddPoint(10, shape->GetPoint());
  AddFloat(40, shape->GetHeight());
  // A DXF names a shape; one known only by its number (its shape file not found) goes out without a name.
  if (shape->GetShapeName().empty() && shape->GetShapeNumber() != 0)
    AddWarning(WarningLabel(AEntity) + u": the shape number " + IntToStr(shape->GetShapeNumber()) +
               u" was written without its name: its shape file was not found");
  AddString(2, shape->GetShapeName());
  AddFloat(50, shape->GetRotation());
  AddFloat(41, shape->GetScale());
  AddFloat(51, FileObliqueAngle(shape->GetObliqueAngle()));
  AddExtrusion(shape->GetExtrusion());
}

void TkvCADtoDXF::WriteText(TkvDXFEntity* AEntity)
{
  const auto* text = EntityAs<TkvDXFText>(AEntity);
  if (!text) return;
  const int kind = AEntity->GetEntType() & 0x7F;
  AddEntityHeader(AEntity);
  AddThickness(text->GetZThick());
  AddPoint(10, text->GetPoint());
  // The height, width factor and rotation the text was given (an aligned or fit text is drawn with its own).
  AddFloat(40, text->GetGivenHeight());
  UnicodeString value = GetSingleLineText(AEntity);
  if (kind == ceText) {
    // A caret starts a control character in a DXF text: a caret of the text itself is followed by a blank.
    UnicodeString escaped;
    escaped.reserve(value.size());
    for (const char16_t c : value) {
      escaped += c;
      if (c == u'^') escaped += u' ';
    }
    value.swap(escaped);
  }
  AddString(1, value);
  AddFloat(50, text->GetGivenRotation());
  AddFloat(41, text->GetGivenScale());
  AddFloat(51, FileObliqueAngle(text->GetObliqueAngle()));
  if (const UnicodeString style = TextStyleNameOf(*text); !style.empty()) AddString(7, style);
  AddInt(71, text->GetGeneration());
  AddInt(72, text->GetHAlign());
  if (text->HasPoint1()) AddPoint(11, text->GetPoint1());
  AddExtrusion(text->GetExtrusion());
  const auto* attdef = CachedCast<const TkvDXFAttdef>(text);
  if (kind == ceText || !attdef) {
    AddSubclass("Text");
    AddInt(73, text->GetVAlign());
  } else {
    AddSubclass(kind == ceAttrib ? "Attribute" : "AttributeDefinition");
    // From R2010 the record's version (0) comes first: a reader takes the first 280 of the part for it, the lock
    // flag's 280 after the vertical alignment.
    if (FVersion >= acR2010) AddInt(280, 0);
    if (kind != ceAttrib) AddString(3, attdef->GetPrompt());
    AddString(2, attdef->GetTag());
    AddInt(70, attdef->GetFlags());
    AddInt(74, text->GetVAlign());
    if (FVersion < acR2007) {
      WarnAttributeLinesJoined(attdef);
      AddAscii(1001, "AcDbAttr");
      AddInt(1070, 0);
      AddInt(1070, attdef->GetLockPosition() ? 1 : 0);
    } else {
      AddInt(280, attdef->GetLockPosition() ? 1 : 0);
      // An attribute of several lines: its type, and its multi-line text as the record's embedded object.
      if (const TkvDXFMText* mtext = attdef->GetEmbeddedMText()) {
        AddInt(71, attdef->GetAttributeType());
        AddAscii(101, "Embedded Object");
        AddMTextBody(*mtext, attdef->GetValue());
      }
    }
  }
  WriteExtData(text);
}

void TkvCADtoDXF::WriteMTextAsTexts(TkvDXFEntity* AEntity)
{
  const auto* mtext = EntityAs<TkvDXFMText>(AEntity);
  const UnicodeString value = GetEntityText(AEntity);
  const double height = mtext->GetHeight();
  const double angle = mtext->GetAngle();
  const double step = height * 5.0 / 3.0 * mtext->GetLineSpacingFactor();
  const TFPoint down{std::sin(DegreesToRadians(angle)), -std::cos(DegreesToRadians(angle)), 0};
  const TkvDXFEntity* style = mtext->GetStyle();
  int line = 0;
  bool written = false;
  // A line without text (an empty paragraph, the end of a column) takes its place and draws nothing: it is not
  // written, and the first line written takes the multi-line text's handle. A text without any goes out as one empty
  // TEXT at its first line, so that the entity, its layer and handle are kept.
  const auto addLine = [&](std::u16string_view AText, bool AForce = false) {
    // The first baseline lies one text height below the top of the text.
    const int index = line++;
    if (!AForce && AText.find_first_not_of(u' ') == std::u16string_view::npos) return;
    written = true;
    const double offset = height + index * step;
    const TFPoint base = mtext->GetPoint();
    AddEntityCommon(AEntity, "TEXT", "Text");
    AddPoint(10, TFPoint{base.X + down.X * offset, base.Y + down.Y * offset, base.Z});
    AddFloat(40, height);
    AddString(1, AText);
    AddFloat(50, angle);
    if (style && !IsLinkObject(style)) AddString(7, NameInFile(csStyles, style->GetName()));
    AddExtrusion(mtext->GetExtrusion());
  };
  const auto size = [this](std::u16string_view APiece) { return EncodedSize(APiece); };
  // Each paragraph ("\P") and each column ("\N": R12 has no columns) goes on a line of its own, without the formatting
  // codes; "\\" is a backslash.
  const auto nextBreak = [&value](size_t AFrom) {
    for (size_t i = AFrom; i + 1 < value.size(); ++i)
      if (value[i] == u'\\') {
        if (value[i + 1] == u'P' || value[i + 1] == u'N') return i;
        ++i;
      }
    return value.size();
  };
  for (size_t start = 0; start <= value.size();) {
    const size_t end = nextBreak(start);
    // A paragraph longer than a value line holds goes on as the next lines, broken after a blank where it has one:
    // nothing of the text is lost.
    // A TEXT does not read the codes of a multi-line text.
    const UnicodeString plain = MTextCodesAsText(std::u16string_view(value).substr(start, end - start));
    std::u16string_view paragraph = plain;
    // Every unit takes a byte at least: a prefix that fits has at most MaxValueBytes units.
    while (paragraph.size() > MaxValueBytes() || size(paragraph) > MaxValueBytes()) {
      size_t fit = std::max<size_t>(1, FittingPrefixLength(paragraph.substr(0, MaxValueBytes()), MaxValueBytes(), size));
      if (const size_t blank = paragraph.substr(0, fit).find_last_of(u' '); blank != std::u16string_view::npos && blank > 0)
        fit = blank + 1;
      addLine(paragraph.substr(0, fit));
      paragraph.remove_prefix(fit);
    }
    addLine(paragraph);
    if (end >= value.size()) break;
    start = end + 2;
  }
  if (!written) {
    line = 0;
    addLine(u"", true);
  }
}

void TkvCADtoDXF::WriteMText(TkvDXFEntity* AEntity)
{
  const auto* mtext = EntityAs<TkvDXFMText>(AEntity);
  if (!mtext) return;
  if (FVersion < acR13) {
    NoteKindDrawn(u"MTEXT", AEntity);
    WriteMTextAsTexts(AEntity);
    return;
  }
  AddEntityHeader(AEntity);
  AddMTextBody(*mtext, GetEntityText(AEntity));
  // The background mask came with R2004.
  if (const TkvMTextBackground& mask = mtext->GetBackground(); mask.Flags != 0) {
    if (FVersion >= acR2004) {
      AddInt(90, mask.Flags);
      // The fill's colour, margin and transparency go with a fill (1); a text frame alone (16) has none.
      if (mask.Flags & 1) {
        AddInt(63, ColorCADToIndex(mask.Color));
        if (IsTrueColor(mask.Color)) {
          AddInt(421, static_cast<int64_t>(SwapRedBlue(mask.Color.Color)));
          if (!mask.Color.AlbumString.empty()) AddString(431, mask.Color.AlbumString.Text());
        }
        AddFloat(45, mask.Scale);
        AddInt(441, mask.Transparency);
      }
    } else {
      NoteBackgroundLoss(*mtext);
    }
  }
  WriteExtData(mtext);
}

void TkvCADtoDXF::AddMTextBody(const TkvDXFMText& AText, std::u16string_view AValue)
{
  AddPoint(10, AText.GetPoint());
  AddFloat(40, AText.GetHeight());
  std::u16string_view rest(AValue);
  // Pieces of at most 250 bytes as the value lines hold them (in the target's encoding, escapes included), ending
  // at a character boundary and before an escape or format code they would cut; the last piece, shorter than 250
  // bytes, goes to group 1.
  const auto size = [this](std::u16string_view APiece) { return EncodedSize(APiece); };
  while (size(rest.substr(0, MTextChunk)) >= MTextChunk) {
    const size_t fitting = std::max<size_t>(1, FittingPrefixLength(rest.substr(0, MTextChunk), MTextChunk, size));
    const size_t len = EscapeSafeLength(rest.substr(0, fitting));
    AddString(3, rest.substr(0, len));
    rest.remove_prefix(len);
  }
  AddString(1, rest);
  AddFloat(50, AText.GetAngle());
  AddFloat(41, AText.GetRectWidth());
  if (FVersion >= acR2007) AddFloat(46, AText.GetDefinedHeight());
  if (const TkvDXFEntity* style = AText.GetStyle(); style && !IsLinkObject(style))
    AddString(7, NameInFile(csStyles, style->GetName()));
  AddInt(71, AText.GetAlign());
  AddInt(72, AText.GetDrawingDirection());
  if (IsTextPointSet(AText.GetPoint1())) AddPoint(11, AText.GetPoint1());
  AddExtrusion(AText.GetExtrusion());
  AddInt(73, AText.GetLineSpacingStyle());
  AddFloat(44, AText.GetLineSpacingFactor());
}

namespace {

// The name of an entity's dimension style; "STANDARD", the style every reader has, for an entity without one.
UnicodeString DimStyleNameOf(const TkvDXFEntity* AEntity)
{
  const TkvDXFEntity* style = AEntity->GetEntityDimStyle();
  return style && !IsLinkObject(style) ? style->GetName() : UnicodeString(u"STANDARD");
}

}  // namespace

void TkvCADtoDXF::WriteTolerance(TkvDXFEntity* AEntity)
{
  const auto* tolerance = EntityAs<TkvDXFTolerance>(AEntity);
  if (!tolerance) return;
  // Before R13 there is no TOLERANCE: the INSERT of a block of its frames and texts; where BLOCKS holds none its text
  // goes out as texts, as a multi-line text's does, without its frames.
  if (FVersion < acR13) {
    if (WriteToleranceAsDrawn(AEntity)) {
      NoteKindDrawn(u"TOLERANCE", AEntity);
      return;
    }
    AddWarning(u"tolerances were written as their texts: their frames are lost in the version written");
    WriteMTextAsTexts(AEntity);
    return;
  }
  AddEntityHeader(AEntity);
  AddString(3, TableEntryName(csDimStyles, DimStyleNameOf(tolerance)));
  AddPoint(10, tolerance->GetPoint());
  AddString(1, GetEntityText(AEntity));
  if (IsTextPointSet(tolerance->GetPoint1())) AddPoint(11, tolerance->GetPoint1());
  AddExtrusion(tolerance->GetExtrusion());
  WriteExtData(tolerance);
}

void TkvCADtoDXF::WriteLeader(TkvDXFEntity* AEntity)
{
  const auto* leader = EntityAs<TkvDXFLeader>(AEntity);
  if (!leader) return;
  // Before R13 there is no LEADER: its path goes out as a 3D polyline, as splines do, and its arrowhead as the insert
  // of the arrow block that draws it (where the leader shows one: not for a leader without an arrow, nor where the
  // first segment is too short to hold it).
  if (FVersion < acR13) {
    NoteKindDrawn(u"LEADER", AEntity);
    WritePolyline(AEntity);
    TkvDXFInsert* arrow = leader->GetInsert();
    const TkvDXFBlock* block = arrow ? arrow->GetBlock() : nullptr;
    if (block && block->GetCount() > 0 && leader->GetArrowhead() && arrow->GetVisibility()) WriteInsert(arrow);
    return;
  }
  AddEntityHeader(AEntity);
  AddString(3, TableEntryName(csDimStyles, DimStyleNameOf(leader)));
  AddInt(71, leader->GetArrowhead() ? 1 : 0);
  AddInt(72, leader->GetIsSpline() ? 1 : 0);
  // The annotation is named only when the file holds it; a leader without one has none (3).
  const uint64_t annotation = LeaderAnnotationHandle(*leader);
  const int32_t annotationType = annotation != 0 ? leader->GetAnnotationType() : 3;
  AddInt(73, annotationType);
  AddInt(74, leader->GetHookDirection());
  // The hook line flag, 0 too: readers that take a leader without it for one with a hook line would draw one. Then
  // the text annotation's size, which the leader keeps whatever its annotation.
  AddInt(75, leader->GetHookLine() ? 1 : 0);
  AddFloat(40, leader->GetTextAnnotationHeight());
  AddFloat(41, leader->GetTextAnnotationWidth());
  // The vertices as the file gave them: a reader adds the hook towards the annotation again.
  const std::vector<TFPoint> vertices = leader->FileControlPoints();
  if (!vertices.empty()) {
    AddInt(76, static_cast<int64_t>(vertices.size()));
    for (const TFPoint& vertex : vertices) AddPoint(10, vertex);
  } else {
    AddInt(76, 1);
    AddPoint(10, TFPoint{});
  }
  if (leader->GetBlockColor() != 0) AddInt(77, leader->GetBlockColor());
  AddHandleValue(340, annotation);
  AddExtrusion(leader->GetNormal());
  // The horizontal direction the hook direction refers to, where it is not the X axis (the readers' default).
  if (leader->GetHorizontalDirection() != TFPoint{1, 0, 0}) AddPoint(211, leader->GetHorizontalDirection());
  if (leader->GetBlockOffset() != TFPoint{}) AddPoint(212, leader->GetBlockOffset());
  if (leader->GetAnnotationOffset() != TFPoint{}) AddPoint(213, leader->GetAnnotationOffset());
  WriteExtData(leader);
}

void TkvCADtoDXF::WriteViewport(TkvDXFEntity* AEntity)
{
  const auto* viewport = EntityAs<TkvDXFViewport>(AEntity);
  if (!viewport) return;
  if (!FHasViewPortWindow && viewport->GetThisID() == 1) FHasViewPortWindow = true;
  AddEntityHeader(AEntity);
  AddPoint(10, viewport->GetPSpaceCenter());
  AddFloat(40, viewport->GetPSpaceWidth());
  AddFloat(41, viewport->GetPSpaceHeight());
  AddInt(68, viewport->GetStatusField());
  AddInt(69, viewport->GetThisID());
  if (FVersion < acR2000) {
    // The viewport's MVIEW data stops after the clip planes; readers of these versions read the whole list, so it
    // is completed with the viewport's drawing aids (view mode, fast zoom, UCS icon, snap, grid, snap style,
    // isometric plane and hidden lines from its status flags) and the names of the frozen layers.
    TkvCADExtendedData data;
    if (!viewport->GetExtData(data) || data.DataCount() < 1) return;
    WriteExtDataItems(data, 0, data.DataCount() - 1);
    const int32_t flags = viewport->GetFlags();
    const TkvViewportAids& aids = viewport->GetAids();
    if (aids.RenderMode != 0 || aids.UCSOrigin != TFPoint{} || aids.UCSXAxis != TFPoint{1, 0, 0} ||
        aids.UCSYAxis != TFPoint{0, 1, 0} || aids.Elevation != 0 || aids.OrthoType != 0)
      // The viewport's round-trip record, written with it, may give them back.
      if (!ViewSettingsKept(XDictionaryToWrite(viewport), *viewport)) NoteLoss(elViewportUCS, viewport);
    for (int i = 1; i < MViewIntegerCount - 1; ++i) AddInt(1070, MViewInteger(i, flags, aids));
    for (double value : {aids.SnapAngle, aids.SnapBase.X, aids.SnapBase.Y, aids.SnapSpacing.X, aids.SnapSpacing.Y,
                         aids.GridSpacing.X, aids.GridSpacing.Y})
      AddFloat(1040, value);
    AddInt(1070, MViewInteger(MViewIntegerCount - 1, flags, aids));
    AddAscii(1002, "{");
    const TkvInt64List& frozen = viewport->FrozenLayers();
    for (int i = 0; i < frozen.Count(); ++i)
      if (const TkvDXFEntity* layer = GetConverter()->FindObjByHandle(static_cast<uint64_t>(frozen[i])))
        AddString(1003, NameInFile(csLayers, layer->GetName()));
    AddAscii(1002, "}");
    WriteExtDataItems(data, data.DataCount() - 1, data.DataCount());
    return;
  }
  const TkvViewportAids& aids = viewport->GetAids();
  AddPoint(12, viewport->GetMSpaceCenter());
  AddPoint(13, aids.SnapBase);
  AddPoint(14, aids.SnapSpacing);
  AddPoint(15, aids.GridSpacing);
  AddPoint(16, viewport->GetViewDirection());
  AddPoint(17, viewport->GetViewTarget());
  AddFloat(42, viewport->GetLensLength());
  AddFloat(43, viewport->GetFrontClipPlane());
  AddFloat(44, viewport->GetBackClipPlane());
  AddFloat(45, viewport->GetMSpaceHeight());
  AddFloat(50, aids.SnapAngle);
  AddFloat(51, viewport->GetViewTwistAngle());
  AddInt(72, aids.CircleZoom);
  AddInt(90, viewport->GetFlags());
  const TkvInt64List& frozen = viewport->FrozenLayers();
  for (int i = 0; i < frozen.Count(); ++i)
    AddHandleValue(FVersion >= acR2004 ? 331 : 341, static_cast<uint64_t>(frozen[i]));
  AddHandleValue(340, viewport->GetClippingBoundaryHandle());
  AddInt(281, aids.RenderMode);
  AddInt(71, aids.UCSPerViewport ? 1 : 0);
  AddInt(74, aids.UCSIconAtOrigin ? 1 : 0);
  AddPoint(110, aids.UCSOrigin);
  AddPoint(111, aids.UCSXAxis);
  AddPoint(112, aids.UCSYAxis);
  AddInt(79, aids.OrthoType);
  AddFloat(146, aids.Elevation);
}
