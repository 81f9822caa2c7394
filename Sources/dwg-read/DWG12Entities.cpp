// The entity records of R12-and-older files: the fields of each type, in the order the record stores them, after the
// common data (Tdwg12Entity::ReadData), and the MVIEW extended data of view ports.
#include "dwg-read/DWG12Entities.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/DXFConvBasicEntities.h"
#include "document/DXFConvBlocks.h"
#include "document/DXFConvCircles.h"
#include "document/DXFConvDocument.h"
#include "document/DXFConvInserts.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvViewports.h"
#include "dwg-read/DWG12.h"
#include "entities/DXFConvDimensions.h"
#include "foundation/ExtData.h"
#include "foundation/kvFunctionText.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"

namespace {

constexpr double Dwg12EntRadToDeg = 57.29577951308232;

void ReadDwg12Extrusion(Tdwg11Reader& AReader, TkvDXFEntity* AEntity) { AEntity->SetExtrusion(AReader.Read3DPoint()); }

}  // namespace

// --- Simple entities ----------------------------------------------------------------------------------------------

void Tdwg12Line::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  if (AReader.FVersion == acR09) FFlags |= 0x04;
  const bool flat = (FFlags & 0x04) != 0;
  auto* line = static_cast<TkvDXFLine*>(FEntity);
  line->SetPoint(ReadEntityPoint(AReader, !flat));
  line->SetPoint1(ReadEntityPoint(AReader, !flat));
  if (FOptions & 0x01) ReadDwg12Extrusion(AReader, FEntity);
}

void Tdwg12Line::ReadElevation(Tdwg11Reader& AReader)
{
  if (AReader.FVersion == acR09) Tdwg12Entity::ReadElevation(AReader);
}

void Tdwg12Point::ReadData(Tdwg11Reader& AReader)
{
  // As a line: 2D in R2.x and R9 files, otherwise 3D unless the record stores an elevation flag (the samples of
  // every release show it so: an R12 point of flags 0 holds three RD).
  Tdwg12Entity::ReadData(AReader);
  if (AReader.FVersion == acR09) FFlags |= 0x04;
  static_cast<TkvDXFPoint*>(FEntity)->SetPoint(ReadEntityPoint(AReader, (FFlags & 0x04) == 0));
  if (FOptions & 0x01) ReadDwg12Extrusion(AReader, FEntity);
}

void Tdwg12Point::ReadElevation(Tdwg11Reader& AReader)
{
  if (AReader.FVersion == acR09) Tdwg12Entity::ReadElevation(AReader);
}

void Tdwg12Circle::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* circle = static_cast<TkvDXFCircle*>(FEntity);
  circle->SetPoint(AReader.Read2DPoint());
  circle->SetRadiusAsRead(*AReader.FConverter, AReader.ReadRD());
  if (FOptions & 0x01) ReadDwg12Extrusion(AReader, FEntity);
}

void Tdwg12Arc::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* arc = static_cast<TkvDXFArc*>(FEntity);
  arc->SetPoint(AReader.Read2DPoint());
  arc->SetRadiusAsRead(*AReader.FConverter, AReader.ReadRD());
  arc->SetStartAngle(AReader.ReadRD() * Dwg12EntRadToDeg);
  arc->SetEndAngle(AReader.ReadRD() * Dwg12EntRadToDeg);
  if (FOptions & 0x01) ReadDwg12Extrusion(AReader, FEntity);
}

void Tdwg12Solid::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* solid = static_cast<TkvDXFSolid*>(FEntity);
  solid->SetPoint(AReader.Read2DPoint());
  solid->SetPoint1(AReader.Read2DPoint());
  solid->SetPoint2(AReader.Read2DPoint());
  solid->SetPoint3(AReader.Read2DPoint());
  if (FOptions & 0x01) ReadDwg12Extrusion(AReader, FEntity);
}

namespace {

// Corner AIndex of a 3DFACE or 3DLINE: RD X, RD Y and a Z that R10 and later files store unless flag 0x04 is set,
// and R2.x and R9 files only when the corner's option bit (1, 2, 4, 8) is set; otherwise Z 0. A face or a line of
// corners never uses the current elevation.
TFPoint ReadDwg12Corner(Tdwg11Reader& AReader, int AFlags, int AOptions, int AIndex)
{
  TFPoint corner;
  corner.X = AReader.ReadRD();
  corner.Y = AReader.ReadRD();
  const bool stored = AReader.FVersion == acR09 ? (AOptions & (1 << AIndex)) != 0 : (AFlags & 0x04) == 0;
  corner.Z = stored ? AReader.ReadRD() : 0.0;
  return corner;
}

}  // namespace

void Tdwg12Face::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* face = static_cast<TkvDXF3dFace*>(FEntity);
  face->SetPoint(ReadDwg12Corner(AReader, FFlags, FOptions, 0));
  face->SetPoint1(ReadDwg12Corner(AReader, FFlags, FOptions, 1));
  face->SetPoint2(ReadDwg12Corner(AReader, FFlags, FOptions, 2));
  face->SetPoint3(ReadDwg12Corner(AReader, FFlags, FOptions, 3));
}

void Tdwg12Line3D::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* line = static_cast<TkvDXFLine*>(FEntity);
  line->SetPoint(ReadDwg12Corner(AReader, FFlags, FOptions, 0));
  line->SetPoint1(ReadDwg12Corner(AReader, FFlags, FOptions, 1));
}

// --- Texts and attributes -----------------------------------------------------------------------------------------

void Tdwg12Text::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* text = static_cast<TkvDXFText*>(FEntity);
  text->SetPoint(AReader.Read2DPoint());
  text->SetHeight(AReader.ReadRD());
  text->SetText(AReader.ReadCountedText());
  if (FOptions & 0x01) text->SetRotation(AReader.ReadRD() * Dwg12EntRadToDeg);
  if (FOptions & 0x02) text->SetScale(AReader.ReadRD());
  if (FOptions & 0x04) text->SetObliqueAngle(AReader.ReadRD() * Dwg12EntRadToDeg);
  // Without a stored style the text takes "STANDARD" (none: an index past the end, so no style is set).
  const int style = (FOptions & 0x08) ? AReader.ReadRC() : AReader.StandardStyleIndex();
  if (FOptions & 0x10) text->SetGeneration(AReader.ReadRC());
  if (FOptions & 0x20) text->SetHAlign(AReader.ReadRC());
  if (FOptions & 0x40) text->SetPoint1(AReader.Read2DPoint());
  if ((FOptions & 0x80) && AReader.FVersion >= acR10) ReadDwg12Extrusion(AReader, FEntity);
  if (FOptions & 0x100) text->SetVAlign(AReader.ReadRC());
  if (!AddReference(AReader, Dwg12RefStyle, style) && (FOptions & 0x08)) AReader.NoteMissingEntry(u"text style", style);
}

void Tdwg12Shape::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* shape = static_cast<TkvDXFShape*>(FEntity);
  shape->SetPoint(AReader.Read2DPoint());
  shape->SetHeight(AReader.ReadRD());
  shape->SetShapeNumber(AReader.ReadRC());
  if (FOptions & 0x01) shape->SetRotation(AReader.ReadRD() * Dwg12EntRadToDeg);
  // A shape without a stored style takes none (the shape file is the style's).
  if (FOptions & 0x02) {
    const int style = AReader.ReadRC();
    if (!AddReference(AReader, Dwg12RefStyle, style)) AReader.NoteMissingEntry(u"text style", style);
  }
}

void Tdwg12Attdef::ReadTexts(Tdwg11Reader& AReader)
{
  // The default value is the definition's text and its value (which a definition keeps apart from the text it
  // shows, the tag).
  auto* attdef = static_cast<TkvDXFAttdef*>(FEntity);
  const UnicodeString value = AReader.ReadCountedText();
  attdef->SetText(value);
  attdef->SetValue(value);
  attdef->SetPrompt(AReader.ReadCountedText());
  attdef->SetTag(AReader.ReadCountedText());
}

void Tdwg12Attrib::ReadTexts(Tdwg11Reader& AReader)
{
  auto* attrib = static_cast<TkvDXFAttrib*>(FEntity);
  attrib->SetValue(AReader.ReadCountedText());
  attrib->SetTag(AReader.ReadCountedText());
}

void Tdwg12Attdef::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* attdef = static_cast<TkvDXFAttdef*>(FEntity);
  attdef->SetPoint(AReader.Read2DPoint());
  attdef->SetHeight(AReader.ReadRD());
  ReadTexts(AReader);
  attdef->SetFlags(AReader.ReadRC());
  if (FOptions & 0x01) AReader.Skip(1);
  if (FOptions & 0x02) attdef->SetRotation(AReader.ReadRD() * Dwg12EntRadToDeg);
  if (FOptions & 0x04) attdef->SetScale(AReader.ReadRD());
  if (FOptions & 0x08) AReader.Skip(8);
  if (FOptions & 0x10) AReader.Skip(1);
  if (FOptions & 0x20) AReader.Skip(1);
  if (FOptions & 0x40) attdef->SetHAlign(AReader.ReadRC());
  if (FOptions & 0x80) attdef->SetPoint1(AReader.Read2DPoint());
  if ((FOptions & 0x100) && AReader.FVersion >= acR10) ReadDwg12Extrusion(AReader, FEntity);
}

// --- Inserts and dimensions ---------------------------------------------------------------------------------------

void Tdwg12Insert::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12CustomInsert::ReadData(AReader);
  if (FOptions & 0xF0) {
    // An array of inserts: a MINSERT takes over everything read so far, the handle and its place in the document's
    // queue of objects waiting for a handle included.
    TObjectPtr<TkvDXFEntity> minsert(new TkvCADMInsert());
    minsert->Clone(FEntity);
    TkvDXFConverter* document = AReader.FConverter;
    if (document->UnqueueForHandle(FEntity)) {
      minsert->SetConverter(document);
      document->QueueForHandle(minsert.get());
    }
    ReplaceEntity(std::move(minsert));
  }
  auto* insert = static_cast<TkvDXFInsert*>(FEntity);
  insert->SetPoint(AReader.Read2DPoint());
  TFPoint scale{1.0, 1.0, 1.0};
  if (FOptions & 0x01) scale.X = AReader.ReadRD();
  if (FOptions & 0x02) scale.Y = AReader.ReadRD();
  if (FOptions & 0x04) insert->SetAngle(AReader.ReadRD() * Dwg12EntRadToDeg);
  if (FOptions & 0x08) scale.Z = AReader.ReadRD();
  if (FOptions & 0x100) ReadDwg12Extrusion(AReader, FEntity);
  if (auto* minsert = EntityAs<TkvCADMInsert>(FEntity)) {
    const int cols = (FOptions & 0x10) ? AReader.ReadRS() : minsert->GetNumCols();
    const int rows = (FOptions & 0x20) ? AReader.ReadRS() : minsert->GetNumRows();
    minsert->SetCountsAsRead(*AReader.FConverter, cols, rows);
    if (FOptions & 0x40) minsert->SetColSpacing(AReader.ReadRD());
    if (FOptions & 0x80) minsert->SetRowSpacing(AReader.ReadRD());
  }
  insert->SetScale(scale);
}

void Tdwg12Dim::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12CustomInsert::ReadData(AReader);
  auto* dimension = static_cast<TkvDXFDimension*>(FEntity);
  // The fields stand in the order of their DXF groups: the definition point (10, 3D) and the text point (11, 2D);
  // the clone insertion point (12), the flags (70), the text (1); the points 13 to 16; the reals 40 (leader length),
  // 50 (the rotated dimension's direction), 51 (horizontal direction), 52 (oblique angle), 53 (text rotation). R2.x
  // and R9 files store the points in 2D.
  const bool flat = AReader.FVersion == acR09;
  const auto point = [&AReader, flat] { return flat ? AReader.Read2DPoint() : AReader.Read3DPoint(); };
  const auto degrees = [&AReader] { return AReader.ReadRD() * Dwg12EntRadToDeg; };
  dimension->SetDefPoint(point());
  dimension->SetMiddlePoint(AReader.Read2DPoint());
  if (FOptions & 0x01) {
    dimension->SetPoint(AReader.Read2DPoint());
    dimension->SetClonePoint(dimension->GetPoint());
  }
  // The flags byte stands whenever its bit is set, with the clone point or without (R12 samples hold both).
  if (FOptions & 0x02) dimension->SetFlags(AReader.ReadRC());
  if (FOptions & 0x04) dimension->SetTextOverride(AReader.ReadCountedText());
  if (FOptions & 0x08) dimension->SetLinDefPoint1(point());
  if (FOptions & 0x10) dimension->SetLinDefPoint2(point());
  if (FOptions & 0x20) dimension->SetRadDefPoint(point());
  if (FOptions & 0x40) dimension->SetArcDefPoint(point());
  if (FOptions & 0x80) AReader.Skip(8);  // leader length
  if (FOptions & 0x100) dimension->SetDimRotation(degrees());
  if (FOptions & 0x200) AReader.Skip(8);  // horizontal direction
  if (FOptions & 0x400) dimension->SetObliqueAngle(degrees());
  if (FOptions & 0x800) dimension->SetTextRotation(degrees());
  if (FOptions & 0x2000) AReader.Skip(8);
  if (FOptions & 0x4000) ReadDwg12Extrusion(AReader, FEntity);
  // R11 and R12: the index of the dimension's style in the DIMSTYLE table, which the reader does not read.
  if (FOptions & 0x8000) AReader.ReadRS();
}

// --- Polylines ----------------------------------------------------------------------------------------------------

void Tdwg12PLine::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* polyline = static_cast<TkvDXFPolyline*>(FEntity);
  // The elevation the polyline stores is its own (DXF 30 of the POLYLINE) as well as its vertices' Z.
  if (FState.Contains(dwg12Elevation)) polyline->SetElevation(AReader.CurrentElevation());
  if (FOptions & 0x01) {
    const int flags = AReader.ReadRC();
    polyline->SetFlags(flags);
    polyline->SetClosed((flags & 0x01) != 0);
  }
  if (FOptions & 0x02) polyline->SetStartWidth(AReader.ReadRD());
  if (FOptions & 0x04) polyline->SetEndWidth(AReader.ReadRD());
  if (FOptions & 0x08) ReadDwg12Extrusion(AReader, FEntity);
  if (FOptions & 0x10) polyline->SetMeshM(AReader.ReadRS());
  if (FOptions & 0x20) polyline->SetMeshN(AReader.ReadRS());
  if (FOptions & 0x40) {
    polyline->SetMeshM(AReader.ReadRS());
    polyline->SetMeshN(AReader.ReadRS());
  }
}

void Tdwg12ClosedPLine::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12PLine::ReadData(AReader);
  auto* polyline = static_cast<TkvDXFPolyline*>(FEntity);
  polyline->SetFlags(polyline->GetFlags() | 0x01);
  polyline->SetClosed(true);
}

bool Tdwg12PLine::IsChildrenEnd(Tdwg11Reader& AReader)
{
  return Tdwg12Group::IsChildrenEnd(AReader) || FSubEntKindRead == Dwg12TypeEndSequence;
}

void Tdwg12Vertex::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* vertex = static_cast<TkvDXFVertex*>(FEntity);
  if (!(FOptions & 0x20)) vertex->SetPoint(AReader.Read2DPoint());
  if (FOptions & 0x01) vertex->SetStartWidth(AReader.ReadRD());
  if (FOptions & 0x02) vertex->SetEndWidth(AReader.ReadRD());
  if (FOptions & 0x04) vertex->SetBulge(AReader.ReadRD());
  if (FOptions & 0x08) vertex->SetFlags(AReader.ReadRC());
  if (vertex->GetFlags() == VertexFlagPolyfaceMesh) {
    vertex->SetPolyFaceVertexIndex1(AReader.ReadSignedRS());
    vertex->SetPolyFaceVertexIndex2(AReader.ReadSignedRS());
    vertex->SetPolyFaceVertexIndex3(AReader.ReadSignedRS());
    if (FOptions & 0x100) vertex->SetPolyFaceVertexIndex4(AReader.ReadSignedRS());
  }
  if (vertex->GetFlags() & (64 | 128)) {
    vertex->SetStartWidth(0);
    vertex->SetEndWidth(0);
  }
}

// --- View ports ---------------------------------------------------------------------------------------------------

void Tdwg12Viewport::ReadData(Tdwg11Reader& AReader)
{
  Tdwg12Entity::ReadData(AReader);
  auto* viewport = static_cast<TkvDXFViewport*>(FEntity);
  viewport->SetPSpaceCenter(AReader.Read3DPoint());
  viewport->SetPSpaceWidth(AReader.ReadRD());
  viewport->SetPSpaceHeight(AReader.ReadRD());
  viewport->SetStatusField(AReader.ReadRS());
}

namespace {

// The MVIEW items of a view port's extended data: a code byte c, then by c the item (code 1000 + c). An item that
// would reach past the data ends the items.
void ParseDwg12ViewportItems(TdwgByteReader& AData, TkvCADExtendedData& AItems, int ACodePage)
{
  auto text = [ACodePage](const uint8_t* ABytes, size_t ACount) {
    return CodePageToWideString(std::string_view(reinterpret_cast<const char*>(ABytes), ACount), ACodePage);
  };
  while (AData.Left() > 0) {
    const int c = AData.U8();
    const auto code = static_cast<int16_t>(1000 + c);
    if (c == 0) {
      if (!AData.Has(1)) return;
      const int length = AData.U8();
      if (!AData.Has(length)) return;
      AItems.AddString(code, text(AData.Bytes(length), length), 1000);
    } else if (c == 1) {
      if (!AData.Has(2)) return;
      const uint64_t at = AData.Position();
      AData.Skip(1);
      const bool none = AData.U8() == 0;
      AData.SetPosition(at);
      if (none) {
        AData.Skip(2);
        continue;
      }
      const int length = AData.U8();
      if (!AData.Has(uint64_t(length) + 1)) return;
      AItems.AddString(code, text(AData.Bytes(length), length), 1000);
      AData.Skip(1);
    } else if (c == 2) {
      if (!AData.Has(1)) return;
      AItems.AddByte(code, AData.U8(), 1070);
    } else if (c == 3 || c == 5) {
      if (!AData.Has(8)) return;
      AItems.AddInt64(code, AData.I64(), 1005);
    } else if (c == 4) {
      if (!AData.Has(1)) return;
      const int length = AData.U8();
      if (!AData.Has(length)) return;
      AItems.AddBinary(code, static_cast<uint8_t>(length), AData.Bytes(length), 1004);
    } else if (c >= 10 && c <= 13) {
      if (!AData.Has(24)) return;
      TFPoint p;
      for (double* v : {&p.X, &p.Y, &p.Z}) {
        const uint64_t bits = AData.U64();
        std::memcpy(v, &bits, sizeof(double));
      }
      AItems.AddPoint(code, p, 1010);
    } else if (c >= 40 && c <= 42) {
      if (!AData.Has(8)) return;
      const uint64_t bits = AData.U64();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      AItems.AddDouble(code, value, 1040);
    } else if (c >= 60 && c <= 70) {
      if (!AData.Has(2)) return;
      AItems.AddInt16(code, static_cast<int16_t>(AData.U16()), 1070);
    } else if (c == 71) {
      if (!AData.Has(4)) return;
      AItems.AddInt(code, AData.I32(), 1071);
    }
  }
}

}  // namespace

void Tdwg12Viewport::ReadExtendedData(Tdwg11Reader& AReader)
{
  const int size = AReader.ReadRS();
  TdwgByteReader data(AReader.ReadBytes(size), static_cast<uint64_t>(size));
  TObjectPtr<TkvCADExtendedData> items(new TkvCADExtendedData());
  ParseDwg12ViewportItems(data, *items, AReader.FConverter->GetCodePage());

  auto* viewport = static_cast<TkvDXFViewport*>(FEntity);
  int shorts = 0, doubles = 0, points = 0;
  for (int i = 0; i < items->DataCount(); ++i) {
    const int code = items->GetDataCode(i);
    switch (items->GetDataType(i)) {
      case edtInt16:
        if (++shorts == 5) {
          // The layout of the view port. A negative number is no layout; a large one is kept near the paper-space
          // records, so that a damaged value cannot make thousands of layouts.
          int number = items->GetDataInt16(i);
          if (number < 0) break;
          const int own = AReader.FLayouts->IndexOf(AReader.FBlock);
          if (number == own && number == 1) number = AReader.FPaperCount;
          number = std::min(number, AReader.MaxLayoutNumber());
          AReader.EnsurePaperLayout(number);
          AReader.FPaperIndex = std::max(AReader.FLayouts->IndexOf(AReader.FBlock), 0);
          if (AReader.FBlock) AReader.FOwner = AReader.FBlock;
        }
        break;
      case edtInt64:
        if (code == 1003) viewport->FrozenLayers().Add(items->GetDataInt64(i));
        if (code == 1005) viewport->SetHandle(static_cast<uint64_t>(items->GetDataInt64(i)));
        break;
      case edtDouble: {
        const double value = items->GetDataDouble(i);
        switch (++doubles) {
          case 1: viewport->SetViewTwistAngle(value * Dwg12EntRadToDeg); break;
          case 2: viewport->SetMSpaceHeight(value); break;
          case 3: viewport->Offset(TFPoint{value, 0, 0}); break;
          case 4: viewport->Offset(TFPoint{0, value, 0}); break;
          case 5: viewport->SetLensLength(value); break;
          case 6: viewport->SetFrontClipPlane(value); break;
          case 7: viewport->SetBackClipPlane(value); break;
          default: break;
        }
        break;
      }
      case edtF3DPoint:
        if (++points == 1) viewport->SetViewTarget(items->GetDataPoint(i));
        if (points == 2) viewport->SetViewDirection(items->GetDataPoint(i));
        break;
      default:
        break;
    }
  }
}
