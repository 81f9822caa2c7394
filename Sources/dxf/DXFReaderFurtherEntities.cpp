// The record readers of further entities: TOLERANCE, MLINE, VIEWPORT, WIPEOUT and IMAGE, the OLE frames and the
// ACIS entities (REGION, 3DSOLID, BODY, PLANESURFACE, SURFACE).
#include <cctype>
#include <cmath>
#include <cstring>

#include "document/DXFConvLayers.h"
#include "document/DXFConvMView.h"
#include "document/DXFConvViewports.h"
#include "dxf/DXF.h"
#include "dxf/DXFRecords.h"
#include "entities/DXFConvACIS.h"
#include "entities/DXFConvDimStyles.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvMLines.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvTolerances.h"
#include "entities/DXFConvWipeout.h"
#include "foundation/kvFunctionColors.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvText.h"

// ---------------------------------------------------------------------------------------------------------------
// TOLERANCE

TdxfTolerance::TdxfTolerance() { FPoints[1] = UnsetTextPoint; }

void TdxfTolerance::ReadGroup(TdxfReader& AReader)
{
  switch (AReader.Code()) {
    // The "ACAD" extended data: (1070 176, 1070 frame colour), (1070 340, 1005 text style), (1070 40, 1040 scale),
    // (1070 140, 1040 text height), each code taking the one value after it. Another application's values are its
    // own, whatever codes they follow.
    case 1001:
      FIsAcad = SameText(TrimSpaces(AReader.UValue()), u"ACAD");
      FCodeValue = 0;
      return;
    case 1070:
      if (!FIsAcad) return;
      if (FCodeValue == 176) {
        FColor = AReader.IntValue();
        FColorRead = true;
        FCodeValue = 0;
      } else {
        FCodeValue = AReader.IntValue();
      }
      return;
    case 1040:
      if (FIsAcad && FCodeValue == 40) {
        FScale = AReader.FloatValue();
        FScaleRead = true;
      } else if (FIsAcad && FCodeValue == 140) {
        FHeight = AReader.FloatValue();
        FHeightRead = true;
      }
      FCodeValue = 0;
      return;
    case 1005:
      if (FIsAcad && FCodeValue == 340) FStyleHandle = AReader.HandleValue();
      FCodeValue = 0;
      return;
    default: TdxfEntity::ReadGroup(AReader); break;
  }
}

void TdxfTolerance::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* tolerance = EntityAs<TkvDXFTolerance>(FEnt);
  if (!tolerance) return;
  tolerance->SetText(FTexts[1 - 1]);
  tolerance->SetPoint(FPoints[0]);
  tolerance->SetPoint1(FPoints[1]);
  tolerance->SetExtrusion(FExtrusion);
  // A tolerance without a style name takes "STANDARD" when it loads.
  if (const UnicodeString style = TrimSpaces(FTexts[3 - 1]); !style.empty())
    tolerance->SetDimStyle(AReader.Conv()->DimensionStyleByName(style));
  if (FColorRead) tolerance->SetDimlineColor(ColorCADOf(acIndexColor, static_cast<uint32_t>(FColor)));
  // A size below 0 is read as its size.
  if (FScaleRead) tolerance->SetDimScaleOverall(NoteNegativeOverride(AReader, u"DIMSCALE", FScale));
  if (FHeightRead) tolerance->SetHeight(NoteNegativeOverride(AReader, u"DIMTXT", FHeight));
  if (FStyleHandle != 0) tolerance->SetStyle(AReader.GetHStyles(FStyleHandle));
}

// ---------------------------------------------------------------------------------------------------------------
// MLINE

TdxfMLine::~TdxfMLine() = default;

void TdxfMLine::CompleteVertex()
{
  auto* vertex = static_cast<TkvMVertex*>(FVertex.get());
  if (!vertex) return;
  // Its point, direction and miter as read so far.
  vertex->SetPoint(FPoints[1]);
  vertex->SetDirection(FPoints[2]);
  vertex->SetMiter(FPoints[3]);
  vertex->Complete();
  if (auto* mline = EntityAs<TkvCADMLine>(FEnt); mline && mline->AddEntity(vertex) >= 0) FVertex.release();
  FVertex.reset();
}

void TdxfMLine::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  // Each vertex starts with its point: the vertex before it is complete.
  if (code == 11) {
    CompleteVertex();
    FVertex.reset(new TkvMVertex());
  }
  TdxfEntity::ReadGroup(AReader);
  auto* vertex = static_cast<TkvMVertex*>(FVertex.get());
  switch (code) {
    case 41:
      if (vertex) vertex->Add(FFloats[41 - 40]);
      break;
    case 42:
      if (vertex) vertex->AddFill(FFloats[42 - 40]);
      break;
    case 74:
      if (vertex) vertex->NewList();
      break;
    case 340: FStyleHandle = AReader.HandleValue(); break;
    default: break;
  }
}

void TdxfMLine::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  CompleteVertex();
  auto* mline = EntityAs<TkvCADMLine>(FEnt);
  if (!mline) return;
  mline->SetStartPoint(FPoints[0]);
  mline->SetExtrusion(FExtrusion);
  mline->SetScaleFactor(FFloats[40 - 40]);
  mline->SetJustify(ByteOf(AReader, 70));
  mline->SetFlags(FInts[71 - 60]);
  if (FStyleHandle != 0) mline->SetStyle(AReader.GetMHStyles(FStyleHandle));
  // The style's name wins over its handle.
  mline->SetStyle(AReader.GetMStyles(TrimSpaces(FTexts[2 - 1])));
}

// ---------------------------------------------------------------------------------------------------------------
// VIEWPORT

TdxfViewport::TdxfViewport()
{
  FInts[68 - 60] = 1;
  FInts[69 - 60] = 1;
  FFloats[42 - 40] = 50;
  FPoints[6] = TFPoint{0, 0, 1};
}

void TdxfViewport::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  auto* viewport = EntityAs<TkvDXFViewport>(FEnt);
  switch (code) {
    // The "ACAD" data of files before R2000: the frozen layers by name, the view target and direction, then the
    // twist, the model-space height and the model-space centre. Later values of the same groups win.
    case 1001: FIsAcad = SameText(TrimSpaces(AReader.UValue()), u"ACAD"); return;
    case 1003:
      if (FIsAcad && viewport)
        if (TkvDXFLayer* layer = AReader.Conv()->LayerByName(AReader.UValue())) {
          const int index = viewport->FrozenLayers().Add(static_cast<int64_t>(layer->GetHandle()));
          // A layer made here gets its handle after the read.
          if (layer->GetHandle() == 0) AReader.AddPendingFrozenLayer(viewport, index, layer);
        }
      return;
    case 1010: case 1020: case 1030: {
      if (!FIsAcad) return;
      if (code == 1010) ++FCount_1010;
      TFPoint* point = FCount_1010 == 1 ? &FPoints[7] : FCount_1010 == 2 ? &FPoints[6] : nullptr;
      if (point) (code == 1010 ? point->X : code == 1020 ? point->Y : point->Z) = AReader.FloatValue();
      return;
    }
    case 1040: {
      if (!FIsAcad) return;
      const double value = AReader.FloatValue();
      switch (FCount_1040) {
        case 0: FFloats[51 - 40] = value; break;
        case 1: FFloats[45 - 40] = value; break;
        case 2: FPoints[2].X = value; break;
        case 3: FPoints[2].Y = value; break;
        case 4: FFloats[42 - 40] = value; break;
        default: ApplyMViewAid(FCount_1040, value, FAids); break;
      }
      ++FCount_1040;
      return;
    }
    // The view switches and the drawing aids (ApplyMViewInteger).
    case 1070:
      if (FIsAcad) ApplyMViewInteger(FCount_1070++, AReader.IntValue(), FMViewFlags, FAids, *AReader.Conv(), FEnt);
      return;
    // The drawing aids and render mode.
    case 13: FAids.SnapBase.X = AReader.FloatValue(); return;
    case 23: FAids.SnapBase.Y = AReader.FloatValue(); return;
    case 14: FAids.SnapSpacing.X = AReader.FloatValue(); return;
    case 24: FAids.SnapSpacing.Y = AReader.FloatValue(); return;
    case 15: FAids.GridSpacing.X = AReader.FloatValue(); return;
    case 25: FAids.GridSpacing.Y = AReader.FloatValue(); return;
    case 50: FAids.SnapAngle = AReader.FloatValue(); return;
    case 72: FAids.CircleZoom = AReader.IntValueIn(1, 20000, 100); return;
    case 281: FAids.RenderMode = AReader.IntValueIn(0, 6, 0, true); return;
    case 71: FAids.UCSPerViewport = AReader.SwitchValue(); return;
    case 74: FAids.UCSIconAtOrigin = AReader.SwitchValue(); return;
    case 110: FAids.UCSOrigin.X = AReader.FloatValue(); return;
    case 120: FAids.UCSOrigin.Y = AReader.FloatValue(); return;
    case 130: FAids.UCSOrigin.Z = AReader.FloatValue(); return;
    case 111: FAids.UCSXAxis.X = AReader.FloatValue(); return;
    case 121: FAids.UCSXAxis.Y = AReader.FloatValue(); return;
    case 131: FAids.UCSXAxis.Z = AReader.FloatValue(); return;
    case 112: FAids.UCSYAxis.X = AReader.FloatValue(); return;
    case 122: FAids.UCSYAxis.Y = AReader.FloatValue(); return;
    case 132: FAids.UCSYAxis.Z = AReader.FloatValue(); return;
    case 146: FAids.Elevation = AReader.FloatValue(); return;
    case 79: FAids.OrthoType = AReader.IntValueIn(0, 6, 0, true); return;
    // The display settings the model holds none of. The authoring program gives every viewport shade plot "as
    // displayed" (170: 0), a major grid line every 5th (61), one distant light (282: 1; 292 either way), brightness
    // and contrast 0 (141, 142) and a dark grey ambient light (63: 250, 421: 0x333333; 256 from other writers): a
    // writer that writes none loses nothing of those. Anything else, or a sun (361), is noted.
    case 170: FOwnDisplay |= AReader.IntValue() != 0; return;
    case 61: FOwnDisplay |= AReader.IntValue() != 5; return;
    case 282: FOwnDisplay |= AReader.IntValue() != 1; return;
    case 292: return;
    case 141: case 142: FOwnDisplay |= AReader.FloatValue() != 0; return;
    case 63: FOwnDisplay |= AReader.IntValue() != 250 && AReader.IntValue() != 256; return;
    case 421: FOwnDisplay |= AReader.IntValue() != 0x333333; return;
    case 361: FOwnDisplay |= AReader.HandleValue() != 0; return;
    default: break;
  }
  TdxfEntity::ReadGroup(AReader);
  if (!viewport) return;
  switch (code) {
    case 90: viewport->SetFlags(AReader.IntValue()); break;
    case 331: case 341:
      if (!FReactorsRead) viewport->FrozenLayers().Add(static_cast<int64_t>(AReader.HandleValue()));
      break;
    case 340: viewport->SetClippingBoundaryHandle(AReader.HandleValue()); break;
    default: break;
  }
}

void TdxfViewport::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* viewport = EntityAs<TkvDXFViewport>(FEnt);
  if (!viewport) return;
  viewport->SetPSpaceCenter(FPoints[0]);
  viewport->SetMSpaceCenter(FPoints[2]);
  viewport->SetViewDirection(FPoints[6]);
  viewport->SetViewTarget(FPoints[7]);
  viewport->SetPSpaceWidth(FFloats[40 - 40]);
  viewport->SetPSpaceHeight(FFloats[41 - 40]);
  viewport->SetLensLength(FFloats[42 - 40]);
  viewport->SetFrontClipPlane(FFloats[43 - 40]);
  viewport->SetBackClipPlane(FFloats[44 - 40]);
  viewport->SetMSpaceHeight(FFloats[45 - 40]);
  viewport->SetViewTwistAngle(FFloats[51 - 40]);
  viewport->SetStatusField(FInts[68 - 60]);
  viewport->SetThisID(FInts[69 - 60]);
  viewport->Aids() = FAids;
  if (FOwnDisplay) AReader.LeftOut().NoteValue(lvViewportDisplay);
  if (FCount_1070 > 0) viewport->SetFlags(viewport->GetFlags() | FMViewFlags);
  AReader.Conv()->AssignEntityHandle(viewport);
  // The MVIEW data of older versions holds the viewport's own properties; the writers give them their form.
  if (FXData) FXData->DeleteXDataApplication(u"ACAD", u"MVIEW");
}

// ---------------------------------------------------------------------------------------------------------------
// WIPEOUT, IMAGE

void TdxfWipeout::ReadGroup(TdxfReader& AReader)
{
  TdxfEntity::ReadGroup(AReader);
  switch (AReader.Code()) {
    // A clip point is complete with its Y.
    case 24:
      if (auto* wipeout = EntityAs<TkvCADWipeout>(FEnt)) wipeout->AddPoint(FPoints[4].X, FPoints[4].Y);
      break;
    case 280: FUseClipping = AReader.SwitchValue(); break;
    // Brightness, contrast and fade: 0 to 100 each.
    case 281:
    case 282:
    case 283: {
      const int index = AReader.Code() - 281;
      FDisplay[index] = AReader.IntValueIn(0, 100, index < 2 ? 50 : 0);
      break;
    }
    case 290: FClipInverted = AReader.SwitchValue(); break;
    default: break;
  }
}

void TdxfWipeout::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* wipeout = EntityAs<TkvCADWipeout>(FEnt);
  if (!wipeout) return;
  wipeout->SetFlags(FInts[70 - 60]);
  wipeout->SetClippingBoundaryType(ByteOf(AReader, 71));
  wipeout->SetPoint(FPoints[0]);
  wipeout->SetUVector(FPoints[1]);
  wipeout->SetVVector(FPoints[2]);
  wipeout->SetSize(FPoints[3]);
  wipeout->SetUseClipping(FUseClipping);
  wipeout->SetBrightness(FDisplay[0]);
  wipeout->SetContrast(FDisplay[1]);
  wipeout->SetFade(FDisplay[2]);
  wipeout->SetClipInverted(FClipInverted);
}

void TdxfImageEnt::ReadGroup(TdxfReader& AReader)
{
  TdxfWipeout::ReadGroup(AReader);
  if (AReader.Code() == 340) FImageDef = AReader.HandleValue();
  if (AReader.Code() == 360 && !FReactorsRead) FReactor = AReader.HandleValue();
}

void TdxfImageEnt::Apply(TdxfReader& AReader)
{
  TdxfWipeout::Apply(AReader);
  auto* image = EntityAs<TkvDXFImageEnt>(FEnt);
  if (!image) return;
  image->SetImageDef(AReader.GetHImageDefs(FImageDef));
  AReader.NoteImageDefLink(RecordLabel(), FImageDef);
  // The reactor record itself is not kept; its handle stays the file's, which no handle given later takes.
  image->SetReactorHandle(FReactor);
  TkvDXFConverter* doc = AReader.Conv();
  if (FReactor > doc->GetMaxHandle()) doc->SetMaxHandle(FReactor);
}

// ---------------------------------------------------------------------------------------------------------------
// OLEFRAME, OLE2FRAME

namespace {

// The value at AOffset of the header: false when the header does not hold it.
template <class T>
bool OleHeaderValue(const AnsiString& AHeader, size_t AOffset, T& AValue)
{
  if (AOffset > AHeader.size() || AHeader.size() - AOffset < sizeof(T)) return false;
  std::memcpy(&AValue, AHeader.data() + AOffset, sizeof(T));
  return true;
}

bool OleHeaderPoint(const AnsiString& AHeader, size_t AOffset, TFPoint& APoint)
{
  double xyz[3];
  if (!OleHeaderValue(AHeader, AOffset, xyz)) return false;
  APoint = TFPoint{xyz[0], xyz[1], xyz[2]};
  return true;
}

}  // namespace

void TdxfOLE::ReadGroup(TdxfReader& AReader)
{
  if (AReader.Code() != 310) {
    TdxfEntity::ReadGroup(AReader);
    return;
  }
  // The chunks before the compound file (its signature starts "D0CF") are the frame's header.
  if (!FReadData) {
    const AnsiString& value = AReader.Value();
    const auto upper = [&value](size_t AIndex) { return static_cast<char>(std::toupper(static_cast<uint8_t>(value[AIndex]))); };
    FReadData = value.size() >= 4 && upper(0) == 'D' && upper(1) == '0' && upper(2) == 'C' && upper(3) == 'F';
  }
  AReader.AppendHexBytes(FReadData ? FData : FHeader);
}

void TdxfOLE::Apply(TdxfReader& AReader)
{
  TdxfEntity::Apply(AReader);
  auto* frame = EntityAs<TkvDXFOle2Frame>(FEnt);
  if (!frame) return;
  uint8_t aspect = 0;
  if (FInts[70 - 60] >= 2) {
    frame->SetPoint(FPoints[0]);
    frame->SetPoint1(FPoints[1]);
    frame->SetOLEObjectType(ByteOf(AReader, 71));
    frame->SetTileModeDescriptor(FInts[72 - 60]);
  } else if (!FHeader.empty()) {
    // The header of the first version holds the corners and the tile mode; each is read only when it is there.
    TFPoint corner;
    if (OleHeaderPoint(FHeader, 2, corner)) frame->SetPoint(corner);
    if (OleHeaderPoint(FHeader, 50, corner)) frame->SetPoint1(corner);
    int32_t tile = 0;
    if (OleHeaderValue(FHeader, 102, tile)) frame->SetTileModeDescriptor(tile ^ 1);
  }
  if (OleHeaderValue(FHeader, 120, aspect)) frame->SetAspect(aspect);
  frame->SetBinaryData(std::move(FData));
}

// ---------------------------------------------------------------------------------------------------------------
// REGION, 3DSOLID, BODY, PLANESURFACE, SURFACE

void TdxfACIS::ReadGroup(TdxfReader& AReader)
{
  const int32_t code = AReader.Code();
  if (code != 1 && code != 3) {
    TdxfEntity::ReadGroup(AReader);
    return;
  }
  // The lines as their bytes: the ACIS parser decodes them.
  const AnsiString& bytes = AReader.Value();
  UnicodeString line(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) line[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]));
  // A group 3 continues the line before it unless that line ended with "|".
  if (code == 3 && !FData.empty() && (FData.back().empty() || FData.back().back() != u'|'))
    FData.back() += line;
  else
    FData.push_back(std::move(line));
}

void TdxfACIS::Apply(TdxfReader& AReader)
{
  // Colour, line type, line-type scale and line weight go to the entity's pen, the layer to the entity.
  TdxfEntity::Apply(AReader);
  auto* acis = EntityAs<TkvDXFACISEntity>(FEnt);
  if (!acis) return;
  if (TkvDXFPenLine* pen = acis->Pen()) {
    pen->SetPoint(FPoints[0]);
    pen->SetExtrusion(FExtrusion);
    pen->SetZThick(FZThick);
  }
  acis->SetProprietaryData(std::move(FData));
}
