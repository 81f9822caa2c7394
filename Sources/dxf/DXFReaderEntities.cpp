// The record readers of the geometric and text entities: POINT, LINE and 3DLINE, SOLID, TRACE, 3DFACE, CIRCLE, ARC,
// ELLIPSE, POLYLINE with its VERTEX records, LWPOLYLINE, SPLINE, HELIX, TEXT, ATTDEF and ATTRIB, MTEXT and SHAPE.
// Most collect their groups in the generic slots (DXFRecords.h) and transfer them in Apply after the common entity
// steps; the vertex lists of polylines and splines are built as their groups come.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvRoutines.h"
#include "document/DXFConvSplines.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvHelix.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionGeometry.h"
#include "foundation/kvFunctionText.h"
#include "foundation/kvSysUtils.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"
#include "text/MText.h"

// ---------------------------------------------------------------------------------------------------------------
// The common last step

void TdxfEntity::FinishRecord(TdxfReader&) {}

// ---------------------------------------------------------------------------------------------------------------
// POINT, LINE, SOLID, TRACE, 3DFACE

void TdxfPenLine::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* pen = EntityAs<TkvDXFPenLine>(FEnt);
  if (!pen) return;
  pen->SetPoint(FPoints[0]);
  pen->SetExtrusion(FExtrusion);
  pen->SetZThick(FZThick);
}

void TdxfLine::Apply(TdxfReader& AReader)
{
  TdxfPenLine::Apply(AReader);
  if (auto* line = EntityAs<TkvDXFLine>(FEnt)) line->SetPoint1(FPoints[1]);
  // A line's end point is no default of the format: one the record leaves out (or gives twice) is named, as is a
  // start point given twice. (A solid's or face's corners may repeat.)
  if (typeid(*this) == typeid(TdxfLine)) {
    NotePointGiven(AReader, 0, u"start point", false);
    NotePointGiven(AReader, 1, u"end point");
  }
}

void TdxfSolid::Apply(TdxfReader& AReader)
{
  TdxfLine::Apply(AReader);
  auto* solid = EntityAs<TkvDXFSolid>(FEnt);
  if (!solid) return;
  solid->SetPoint2(FPoints[2]);
  solid->SetPoint3(FPoints[3]);
}

void TdxfFace::Apply(TdxfReader& AReader)
{
  TdxfSolid::Apply(AReader);
  // The invisible edges.
  if (auto* face = EntityAs<TkvDXF3dFace>(FEnt)) face->SetFlags(FInts[70 - 60]);
}

void TdxfPoint::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* point = EntityAs<TkvDXFPoint>(FEnt);
  if (!point) return;
  point->SetPoint(FPoints[0]);
  point->SetExtrusion(FExtrusion);
  point->SetZThick(FZThick);
  point->SetXAxisAngle(FFloats[50 - 40]);
  NotePointGiven(AReader, 0, u"location", false);
}

// ---------------------------------------------------------------------------------------------------------------
// The polyline family: CIRCLE, ARC, ELLIPSE, POLYLINE, VERTEX, LWPOLYLINE

void TdxfBasePolyLine::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* curve = EntityAs<TkvCADBasePolyline>(FEnt);
  if (!curve) return;
  curve->SetExtrusion(FExtrusion);
  curve->SetZThick(FZThick);
  curve->SetLineTypeScale(FFloats[48 - 40]);
  curve->SetFlags(FInts[70 - 60]);
  curve->SetClosed((FInts[70 - 60] & 1) != 0);
}

// A circle without group 40 has radius 1 (the format's default); one the file gives is kept as given, 0 included; a
// negative one, which no circle has, is read as 0, which the read says. (An ellipse's 40 is its axis ratio, kept as
// given: the check before a write mends a negative one.)
TdxfCircle::TdxfCircle()
{
  FFloats[40 - 40] = 1;
  FFloats[51 - 40] = 360;
}

void TdxfCircle::Apply(TdxfReader& AReader)
{
  TdxfBasePolyLine::Apply(AReader);
  auto* circle = EntityAs<TkvDXFCircle>(FEnt);
  if (!circle) return;
  circle->SetPoint(FPoints[0]);
  circle->SetRadius(FFloats[40 - 40]);
  // An ellipse's 40 is its axis ratio.
  NotePointGiven(AReader, 0, u"centre", false);
  if (!RealGiven(40))
    AReader.AddWarning(u"the " + RecordLabel() + u" gives no " +
                       (typeid(*this) == typeid(TdxfEllipse) ? u"axis ratio" : u"radius") +
                       u" (group 40): it was read as 1");
  if (FFloats[40 - 40] < 0 && typeid(*this) != typeid(TdxfEllipse))
    AReader.AddWarning(u"the " + RecordLabel() + u" gives the radius " + FloatToStr(FFloats[40 - 40]) +
                       u", which no circle or arc has: it was read as 0");
}

void TdxfArc::Apply(TdxfReader& AReader)
{
  TdxfCircle::Apply(AReader);
  auto* arc = EntityAs<TkvDXFArc>(FEnt);
  if (!arc) return;
  arc->SetStartAngle(FFloats[50 - 40]);
  arc->SetEndAngle(FFloats[51 - 40]);
}

TdxfEllipse::TdxfEllipse() { FFloats[42 - 40] = 2 * std::numbers::pi; }

void TdxfEllipse::Apply(TdxfReader& AReader)
{
  // The start and end parameters (radians) are kept in the angle slots, in degrees.
  FFloats[50 - 40] = RadiansToDegrees(FFloats[41 - 40]);
  FFloats[51 - 40] = RadiansToDegrees(FFloats[42 - 40]);
  TdxfArc::Apply(AReader);
  auto* ellipse = EntityAs<TkvDXFEllipse>(FEnt);
  if (!ellipse) return;
  ellipse->SetRadPt(FPoints[1]);
  ellipse->SetRatio(FFloats[40 - 40]);
  NotePointGiven(AReader, 1, u"major axis");
}

void TdxfPolyLine::Apply(TdxfReader& AReader)
{
  TdxfBasePolyLine::Apply(AReader);
  if (auto* polyline = EntityAs<TkvDXFPolyline>(FEnt)) {
    polyline->SetStartWidth(ClampedToSingleRange(FFloats[40 - 40]));
    polyline->SetEndWidth(ClampedToSingleRange(FFloats[41 - 40]));
    polyline->SetGlobalWidth(ClampedToSingleRange(FFloats[43 - 40]));
    // The counts and densities, read by the smooth type (the flags are set): they count the vertices drawn by it.
    polyline->SetSmoothType(FInts[75 - 60]);
    polyline->SetFileMeshCounts({FInts[71 - 60], FInts[72 - 60], FInts[73 - 60], FInts[74 - 60]});
  }
  // Its vertices follow a POLYLINE whether it gives the flag of 66 or not (writers leave the flag out, and readers
  // take the vertices all the same).
  if (FEnt && !FComplex && TrimBytes(AReader.Value()) == "VERTEX") FComplex = true;
  FinishRecord(AReader);
}

void TdxfPolyLine::FinishRecord(TdxfReader&)
{
  if (auto* polyline = EntityAs<TkvDXFPolyline>(FEnt)) polyline->SetElevation(FPoints[0].Z);
}

void TdxfLWPline::CompleteVertex()
{
  if (!FNewVertex) return;
  FNewVertex = false;
  if (auto* polyline = EntityAs<TkvDXFPolyline>(FEnt)) {
    TObjectPtr<TkvDXFEntity> vertex(new TkvDXFVertex());
    auto* v = static_cast<TkvDXFVertex*>(vertex.get());
    v->SetPoint(FPoints[0]);
    v->SetStartWidth(FFloats[40 - 40]);
    v->SetEndWidth(FFloats[41 - 40]);
    v->SetBulge(FFloats[42 - 40]);
    if (polyline->AddEntity(v) >= 0) vertex.release();
  }
  // The next vertex starts without width and bulge.
  FFloats[40 - 40] = FFloats[41 - 40] = FFloats[42 - 40] = 0;
}

void TdxfLWPline::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  if (code == 10) CompleteVertex();
  // The vertex count makes the vertex list its size at once; a count the file does not keep costs at most a bounded
  // room, given back when the record ends.
  if (code == 90) {
    auto* polyline = EntityAs<TkvDXFPolyline>(FEnt);
    const int32_t count = AReader.IntValue();
    if (polyline && count > 0)
      polyline->Vertexes().SetCapacity(polyline->VertexCount() + std::min(count, MaxReservedVertices));
  }
  TdxfEntity::ReadGroup(AReader);
  if (code == 10) FNewVertex = true;
}

void TdxfLWPline::Apply(TdxfReader& AReader)
{
  CompleteVertex();
  if (auto* polyline = EntityAs<TkvDXFPolyline>(FEnt))
    if (polyline->Vertexes().Capacity() > polyline->VertexCount())
      polyline->Vertexes().SetCapacity(polyline->VertexCount());
  TdxfPolyLine::Apply(AReader);
  FComplex = false;
}

void TdxfLWPline::FinishRecord(TdxfReader&)
{
  if (auto* polyline = EntityAs<TkvDXFPolyline>(FEnt)) polyline->SetElevation(FElevation);
}

void TdxfVertex::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  const int32_t code = AReader.Code();
  // The indexes of a polyface face.
  if (code >= 71 && code <= 74)
    if (auto* vertex = EntityAs<TkvDXFVertex>(FEnt)) vertex->SetPolyFaceIndex(code - 70, FInts[code - 60]);
}

// The widths start unset: a vertex without 40 or 41 has its polyline's default width.
TdxfVertex::TdxfVertex()
{
  FFloats[40 - 40] = std::numeric_limits<double>::quiet_NaN();
  FFloats[41 - 40] = std::numeric_limits<double>::quiet_NaN();
}

void TdxfVertex::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  FComplex = false;
  auto* vertex = EntityAs<TkvDXFVertex>(FEnt);
  if (!vertex) return;
  vertex->SetFlags(FInts[70 - 60]);
  vertex->SetPoint(FPoints[0]);
  const auto* polyline = GetOwner() ? EntityAs<TkvDXFPolyline>(GetOwner()->GetEnt()) : nullptr;
  const double start = FFloats[40 - 40], end = FFloats[41 - 40];
  vertex->SetStartWidth(!std::isnan(start) ? start : polyline ? polyline->GetStartWidth() : 0);
  vertex->SetEndWidth(!std::isnan(end) ? end : polyline ? polyline->GetEndWidth() : 0);
  vertex->SetBulge(FFloats[42 - 40]);
  vertex->SetTangent(FFloats[50 - 40]);
  // A vertex holds no line weight of its own: its polyline's is drawn, and the writers give it to the vertices. A
  // vertex that gave another (by layer when it gave none) loses it.
  // (The vertex keeps none: its weight is the one the record gave, in the model's millimetres.)
  const double given = FLineWeight <= 0 ? FLineWeight : FLineWeight * 0.01;
  if (polyline && given != polyline->GetLineWeight())
    AReader.LeftOut().NoteValue(lvVertexLineWeight);
}

// ---------------------------------------------------------------------------------------------------------------
// SPLINE, HELIX

void TdxfSpline::CompletePoints()
{
  auto* spline = EntityAs<TkvDXFSpline>(FEnt);
  if (spline && FNewCtl) spline->Controls().Add(FPoints[0]);
  if (spline && FNewFit) spline->Fit().Add(FPoints[1]);
  FNewCtl = FNewFit = false;
}

void TdxfSpline::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  auto* spline = EntityAs<TkvDXFSpline>(FEnt);
  if (FCollect && spline) {
    // A point is complete when the next one starts.
    if (code == 10) {
      if (FNewCtl) spline->Controls().Add(FPoints[0]);
      FNewCtl = true;
    } else if (code == 11) {
      if (FNewFit) spline->Fit().Add(FPoints[1]);
      FNewFit = true;
    }
  }
  TdxfEntity::ReadGroup(AReader);
  switch (code) {
    // Knots and weights are kept as doubles, as the spline keeps them.
    case 40:
      if (FCollect && spline) spline->AddKnot(FFloats[40 - 40]);
      break;
    case 41:
      if (FCollect && spline) spline->AddWeight(FFloats[41 - 40]);
      break;
    // The tolerances of the knots and control points (a helix's own 42 after its marker is its turn height).
    case 42:
      if (FCollect) FKnotTolerance = FFloats[42 - 40];
      break;
    case 43:
      if (FCollect) FControlTolerance = FFloats[43 - 40];
      break;
    // The spline's own extended data: 1070 70, 1071 the extended flags.
    case 1001: FXDataAppName = AReader.UValue(); break;
    case 1070: FCodeValue = AReader.IntValue(); break;
    case 1071:
      if (FCodeValue == 70 && SameText(FXDataAppName, OwnAppIDName())) {
        FFlagsExtented = AReader.IntValue();
        FFlagsExtentedRead = true;
      }
      break;
    default: break;
  }
}

void TdxfSpline::Apply(TdxfReader& AReader)
{
  TdxfBasePolyLine::Apply(AReader);
  CompletePoints();
  if (auto* spline = EntityAs<TkvDXFSpline>(FEnt)) {
    // A tangent of no length is none (a helix's 12 is its axis; a leader gives none).
    if (spline->GetEntType() == ceSpline) {
      NoDirection(AReader, 2, u"no tangent");
      NoDirection(AReader, 3, u"no tangent");
    }
    spline->SetBeginningTangent(FPoints[2]);
    spline->SetEndingTangent(FPoints[3]);
    spline->SetFitTolerance(FFloats[44 - 40]);
    spline->SetKnotTolerance(FKnotTolerance);
    spline->SetControlTolerance(FControlTolerance);
    spline->SetNormal(FExtrusion);
    if (FFlagsExtentedRead) spline->SetFlagsExtented(FFlagsExtented);
  }
  FinishRecord(AReader);
  // A SPLINE whose control points came without knots gets clamped uniform ones: no reader draws it without.
  auto* spline = EntityAs<TkvDXFSpline>(FEnt);
  if (spline && spline->GetEntType() == ceSpline && spline->RebuildMissingKnots())
    AReader.AddWarning(RecordLabel() + u" declares " + IntToStr(FInts[72 - 60]) + u" knots and gives none: its " +
                       IntToStr(spline->ControlCount()) + u" control points were given clamped uniform knots");
}

void TdxfSpline::FinishRecord(TdxfReader& AReader)
{
  auto* spline = EntityAs<TkvDXFSpline>(FEnt);
  if (!spline) return;
  if (FIntsWhere[71 - 60] != 0) {
    spline->SetDegree(ByteOf(AReader, 71));
    return;
  }
  // A spline written without its degree (one program's files leave the group out): its knots and control points fix
  // it, as a curve of degree d over n control points takes n + d + 1 knots; without a count that gives a degree the
  // control points can carry, the cubic, which readers take for a spline without a degree.
  const int controls = spline->ControlCount(), knots = spline->KnotCount();
  const int counted = knots - controls - 1;
  const bool byCounts = controls > 0 && counted >= 1 && counted < controls && counted <= 255;
  const int degree = byCounts ? counted : 3;
  spline->SetDegree(static_cast<uint8_t>(degree));
  AReader.AddWarning(RecordLabel() + u" gives no degree (group 71): read as " + IntToStr(degree) +
                     (byCounts ? u", as its " + IntToStr(knots) + u" knots and " + IntToStr(controls) +
                                     u" control points give it"
                               : UnicodeString(u", the cubic, as its knots and control points give none")));
}

void TdxfHelix::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  if (code == 100 && !FLock && SameText(TrimSpaces(AReader.UValue()), u"AcDbHelix")) {
    // The spline's points end here; the helix's own groups follow (its 12 is the axis, no tangent of the spline).
    CompletePoints();
    FCollect = false;
    FLock = true;
    FSplineStartTangent = FPoints[2];
    FSplineEndTangent = FPoints[3];
  }
  TdxfSpline::ReadGroup(AReader);
  if (!FLock) return;
  if (code == 40) {
    FRadius = FFloats[40 - 40];
    FRadiusRead = true;
  } else if (code == 290) {
    FClockwise = AReader.IntValue() == 0;
  }
}

void TdxfHelix::Apply(TdxfReader& AReader)
{
  TdxfSpline::Apply(AReader);
  auto* helix = EntityAs<TkvCADHelix>(FEnt);
  if (!helix) return;
  if (FLock) {
    helix->SetBeginningTangent(FSplineStartTangent);
    helix->SetEndingTangent(FSplineEndTangent);
  }
  helix->SetPoint(FPoints[0]);
  helix->SetStart(FPoints[1]);
  helix->SetTurns(FFloats[41 - 40]);
  helix->SetTurnHeight(FFloats[42 - 40]);
  if (FRadiusRead) helix->SetRadius(FRadius);
  helix->SetClockwise(FClockwise);
}

// ---------------------------------------------------------------------------------------------------------------
// TEXT, ATTDEF, ATTRIB

TdxfText::TdxfText()
{
  FPoints[1] = UnsetTextPoint;
  FFloats[41 - 40] = 1.0;
}

void TdxfText::ReadGroup(TdxfReader& AReader)
{
  if (AReader.Code() != 1) {
    TdxfEntity::ReadGroup(AReader);
    return;
  }
  // The text with its caret forms read: a caret of the text itself is written "^ ", a control character as a caret
  // and the character 64 above it ("^J", "^E"; DEL "^?"), which the writers write so again. A caret before anything
  // else stands as it is.
  const UnicodeString written = AReader.StrValue();
  UnicodeString text;
  text.reserve(written.size());
  for (size_t i = 0; i < written.size(); ++i) {
    const char16_t next = i + 1 < written.size() ? written[i + 1] : 0;
    if (written[i] != u'^' || !(next == u' ' || next == u'?' || (next >= u'@' && next <= u'_'))) {
      text += written[i];
      continue;
    }
    text += next == u' ' ? u'^' : next == u'?' ? char16_t(0x7F) : static_cast<char16_t>(next - 64);
    ++i;
  }
  FTexts[1 - 1] = std::move(text);
}

void TdxfText::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* text = EntityAs<TkvDXFText>(FEnt);
  if (!text) return;
  text->SetText(FTexts[1 - 1]);
  text->SetStyle(AReader.GetStyles(TrimSpaces(FTexts[7 - 1])));
  text->SetPoint(FPoints[0]);
  text->SetPoint1(FPoints[1]);
  text->SetExtrusion(FExtrusion);
  text->SetZThick(FZThick);
  text->SetHeight(FFloats[40 - 40]);
  text->SetScale(FFloats[41 - 40]);
  text->SetRotation(FFloats[50 - 40]);
  text->SetObliqueAngle(FFloats[51 - 40]);
  text->SetGeneration(FlagsIn(AReader, 71, 6, u"0, 2 backward, 4 upside down, 6 both"));
  // Left, centre, right, aligned, middle, fit; baseline, bottom, middle, top.
  text->SetHAlign(static_cast<uint8_t>(IntIn(AReader, 72, 0, 5, 0)));
  text->SetVAlign(static_cast<uint8_t>(IntIn(AReader, 73, 0, 3, 0)));
}

void TdxfAttdef::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  if (code == 100 && AReader.Version() >= acR2007) {
    const UnicodeString marker = TrimSpaces(AReader.UValue());
    if (SameText(marker, u"AcDbAttribute") || SameText(marker, u"AcDbAttributeDefinition")) FAttributePart = true;
  }
  if (FAttributePart) {
    switch (code) {
      // 1 one line, 2 an attribute's and 4 a definition's text of several lines.
      case 71: FAttributeType = AReader.IntValueIn(0, 4, 0); return;
      // The attribute's own lock mark, which R2018 writes after its type; the text's justification is the 72 of
      // the text part.
      case 72: return;
      case 11: case 21: case 31:
        FPart11Read = true;
        (code == 11 ? FPart11.X : code == 21 ? FPart11.Y : FPart11.Z) = AReader.FloatValue();
        return;
      default: break;
    }
  }
  switch (code) {
    case 280:
      // The lock flag is a group of its own from R2007 on.
      if (AReader.Version() >= acR2007) {
        FLock280Read = true;
        FLock280 = AReader.SwitchValue();
      }
      return;
    // Before R2007: 1001 "AcDbAttr", 1070 0, 1070 the lock flag.
    case 1001: FXDataAppName = UpperCase(AReader.UValue()); return;
    case 1070:
      if (FCodeValue != 0) {
        FCodeValue = AReader.IntValue();
      } else {
        if (FXDataAppName == u"ACDBATTR") FLockPosition = AReader.IntValue();
        FCodeValue = -1;
      }
      return;
    default: TdxfText::ReadGroup(AReader); break;
  }
}

void TdxfAttdef::ReadEmbeddedGroup(TdxfReader& AReader)
{
  if (!FEmbedded) FEmbedded = std::make_unique<TdxfMText>();
  FEmbedded->ReadGroup(AReader);
}

void TdxfAttdef::Apply(TdxfReader& AReader)
{
  // Attributes keep their vertical alignment in group 74.
  FInts[73 - 60] = FInts[74 - 60];
  FIntsWhere[73 - 60] = FIntsWhere[74 - 60];
  // The alignment point of the attribute part of a record without a multi-line text is the text's (its last word).
  if (!FEmbedded && FPart11Read) FPoints[1] = FPart11;
  TdxfText::Apply(AReader);
  if (auto* attdef = EntityAs<TkvDXFAttdef>(FEnt)) {
    if (FAttributeType != 0) attdef->SetAttributeType(static_cast<uint8_t>(FAttributeType));
    UnicodeString value = FTexts[1 - 1];
    if (FEmbedded) {
      // An attribute of several lines: its value is the multi-line text's (the text part holds it as one line, or
      // nothing).
      TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
      FEmbedded->ApplyText(AReader, *mtext);
      if (!mtext->GetText().empty() || value.empty()) value = mtext->GetText();
      if (FAttributeType != 2 && FAttributeType != 4)
        attdef->SetAttributeType(attdef->GetEntType() == ceAttrib ? 2 : 4);
      attdef->SetEmbeddedMText(std::move(mtext));
    }
    attdef->SetValue(value);
    attdef->SetTag(TrimSpaces(FTexts[2 - 1]));
    attdef->SetPrompt(FTexts[3 - 1]);
    attdef->SetFlags(FInts[70 - 60]);
    if (FLock280Read) attdef->SetLockPosition(FLock280);
  }
  FinishRecord(AReader);
  // The lock flag is the attribute's own; the writers give it its form for the version they write.
  if (FXData) FXData->DeleteXDataApplication(u"AcDbAttr");
}

void TdxfAttdef::FinishRecord(TdxfReader& AReader)
{
  if (FLockPosition < 0 || AReader.Version() >= acR2007) return;
  if (auto* attdef = EntityAs<TkvDXFAttdef>(FEnt)) attdef->SetLockPosition(FLockPosition != 0);
}

// ---------------------------------------------------------------------------------------------------------------
// MTEXT, SHAPE

TdxfMText::TdxfMText()
{
  FPoints[1] = UnsetTextPoint;
  FFloats[44 - 40] = 1.0;
  FInts[72 - 60] = 1;
  FInts[73 - 60] = 1;
}

void TdxfMText::ReadGroup(TdxfReader& AReader)
{
  switch (AReader.Code()) {
    // The text comes in pieces: every group 3 in order, then the group 1.
    case 3: FText += AReader.StrValue(); break;
    case 1: FLast = AReader.StrValue(); break;
    case 50:
      FAngleRead = true;
      TdxfEntity::ReadGroup(AReader);
      break;
    case 90: FBackground.Flags = AReader.IntValueIn(0, 31, 0); break;
    case 63: FBackgroundIndex = AReader.IntValueIn(0, 256, 0); break;
    case 421: FBackgroundRGB = SwapRedBlue(static_cast<TColor>(AReader.IntValue())); break;
    case 431: FBackgroundName = AReader.UValue(); break;
    case 45: FBackground.Scale = AReader.FloatValue(); break;
    case 441: FBackground.Transparency = AReader.IntValue(); break;
    default: TdxfEntity::ReadGroup(AReader); break;
  }
}

void TdxfMText::ReadEmbeddedGroup(TdxfReader& AReader)
{
  FColumnsRead = true;
  switch (AReader.Code()) {
    case 42: FColumnsWidth = AReader.FloatValue(); break;
    // No columns, static or dynamic ones.
    case 71: FColumns.Type = static_cast<uint8_t>(AReader.IntValueIn(0, 2, 0)); break;
    case 72: FColumns.Count = AReader.IntValueIn(0, 32767, 0); break;
    case 44: FColumns.Width = AReader.FloatValue(); break;
    case 45: FColumns.Gutter = AReader.FloatValue(); break;
    case 73: FColumns.AutoHeight = AReader.IntValueIn(0, 1, 0) != 0; break;
    case 74: FColumns.FlowReversed = AReader.IntValueIn(0, 1, 0) != 0; break;
    case 46: FColumns.Heights.push_back(AReader.FloatValue()); break;
    default: break;
  }
}

void TdxfMText::ApplyText(TdxfReader& AReader, TkvDXFMText& AText)
{
  AText.SetAngle(FFloats[50 - 40]);
  AText.SetText(FText + FLast);
  AText.SetStyle(AReader.GetStyles(TrimSpaces(FTexts[7 - 1])));
  AText.SetPoint(FPoints[0]);
  AText.SetPoint1(FPoints[1]);
  // A text given neither its direction nor a rotation runs along the world X axis, whatever its extrusion (a
  // rotation turns it in the plane of the extrusion): a text mirrored top to bottom keeps its direction and only
  // turns its extrusion over. The direction is made explicit where the X axis of that plane is another.
  const bool upright = FExtrusion.X == 0 && FExtrusion.Y == 0 && FExtrusion.Z > 0;
  if (!FAngleRead && !IsTextPointSet(FPoints[1]) && !upright &&
      std::hypot(FExtrusion.Y, FExtrusion.Z) > 1e-9 * VectorLength(FExtrusion))
    AText.SetPoint1({1, 0, 0});
  AText.SetExtrusion(FExtrusion);
  AText.SetHeight(FFloats[40 - 40]);
  AText.SetRectWidth(FFloats[41 - 40]);
  AText.SetDefinedHeight(FFloats[46 - 40]);
  // The attachment point 1 (top left) to 9 (bottom right); the drawing direction 1 (left to right), 3 (top to
  // bottom) or 5 (by the style); the line spacing at least (1) or exactly (2). The multi-line text of an attribute's
  // embedded object gives 0 for them, which stays as given.
  AText.SetAlign(static_cast<uint8_t>(IntIn(AReader, 71, 0, 9, 1)));
  AText.SetDrawingDirection(static_cast<uint8_t>(IntIn(AReader, 72, 0, 5, 1)));
  AText.SetLineSpacingFactor(FFloats[44 - 40]);
  AText.SetLineSpacingStyle(static_cast<uint8_t>(IntIn(AReader, 73, 0, 2, 1)));
}

void TdxfMText::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* mtext = EntityAs<TkvDXFMText>(FEnt);
  if (!mtext) return;
  ApplyText(AReader, *mtext);
  if (FBackground.Flags != 0) {
    // A true colour keeps the index colour given beside it.
    const auto beside = static_cast<uint8_t>(FBackgroundIndex <= 255 ? FBackgroundIndex : 0);
    FBackground.Color = FBackgroundRGB ? TkvColorCAD(acRGBColor, *FBackgroundRGB, FBackgroundName, beside)
                                       : ColorCADOf(acIndexColor, static_cast<uint32_t>(FBackgroundIndex));
    mtext->SetBackground(FBackground);
  }
  // The columns: R2007 to R2013 keep them in the text's ACAD data, R2018 in its embedded object. Dynamic columns of
  // R2018 files may give no count where the text sets it: the width of all the columns gives it then.
  if (FXData) mtext->ReadColumnsXData(*FXData);
  if (FColumnsRead) {
    const double pitch = FColumns.Width + FColumns.Gutter;
    if (FColumns.Type != 0 && FColumns.Count == 0 && pitch > 0 && FColumnsWidth > 0) {
      const double count = (FColumnsWidth + FColumns.Gutter) / pitch;
      if (std::isfinite(count)) FColumns.Count = static_cast<int32_t>(Round(std::clamp(count, 0.0, 32767.0)));
    }
    mtext->SetColumns(FColumns);
  }
  // The texts of a table's block wrap at hyphens.
  if (const auto* owner = CachedCast<const TdxfBlock>(FOwner))
    if (const auto* block = EntityAs<TkvDXFBlock>(owner->GetEnt())) mtext->SetHyphenation(block->IsAcadTableBlock());
}

TdxfShape::TdxfShape()
{
  FPoints[1] = UnsetTextPoint;
  FFloats[41 - 40] = 1.0;
}

void TdxfShape::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* shape = EntityAs<TkvDXFShape>(FEnt);
  if (!shape) return;
  shape->SetShapeName(TrimSpaces(FTexts[2 - 1]));
  shape->SetPoint(FPoints[0]);
  shape->SetExtrusion(FExtrusion);
  shape->SetZThick(FZThick);
  shape->SetHeight(FFloats[40 - 40]);
  shape->SetScale(FFloats[41 - 40]);
  shape->SetRotation(FFloats[50 - 40]);
  shape->SetObliqueAngle(FFloats[51 - 40]);
}
