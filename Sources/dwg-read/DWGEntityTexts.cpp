// Readers of TEXT, ATTDEF, ATTRIB, SHAPE and MTEXT. The single-line kinds keep their values until the text style is
// known and apply them together; MTEXT writes into its model while it reads.
#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "text/DXFConvAttribs.h"
#include "text/DXFConvShape.h"
#include "text/DXFConvText.h"
#include "text/DXFConvTextStyles.h"
#include "text/MText.h"

namespace {

// The readers of object texts without escape decoding: in the code page on the data stream before R2007, UTF-16 on
// the string stream from R2007.
std::unique_ptr<TdwgStringReader> PlainStringReader(TdwgObject& AObject, TdwgBitStream& ACursor,
                                                    TkvDWGVersion AVersion)
{
  const int codePage = AObject.FReader->FConverter->GetCodePage();
  if (AVersion >= acR2007) return std::make_unique<TdwgWideStringReader>(&AObject.FStrs, codePage);
  return std::make_unique<TdwgAnsiStringReader>(&ACursor, codePage);
}

// Data flags of R2000 TEXT (inverted in the file: a set bit here means the field is present).
constexpr int DwgTextElevation = 0x1;
constexpr int DwgTextAlignment = 0x2;
constexpr int DwgTextOblique = 0x4;
constexpr int DwgTextRotation = 0x8;
constexpr int DwgTextWidth = 0x10;
constexpr int DwgTextGeneration = 0x20;
constexpr int DwgTextHAlign = 0x40;
constexpr int DwgTextVAlign = 0x80;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// TEXT.

TdwgText::TdwgText() = default;

std::unique_ptr<TdwgStringReader> TdwgText::CreateStringReader(TdwgBitStream& ACursor, TkvDWGVersion AVersion)
{
  return PlainStringReader(*this, ACursor, AVersion);
}

void TdwgText::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (FCorrectData) FStyle = ReadHandle();
}

void TdwgText::ReadEntityData(TdwgBitStream& ACursor) { ReadTextFields(ACursor); }

void TdwgText::ReadTextFields(TdwgBitStream& ACursor)
{
  if (!FStringReader) RaiseDwgUnexpectedEnd();
  if (FReader->FVersion <= acR14) {
    FFlags = 0xFF;
    const double elevation = ACursor.ReadBD();
    FPoint = ACursor.Read2RDPoint(elevation);
    FPoint1 = ACursor.Read2RDPoint(elevation);
    FExtrusion = ACursor.Read3BD();
    FThickness = ACursor.ReadBD();
    FObliqueAngle = ACursor.ReadBD() * DwgRadToDegrees;
    FRotation = ACursor.ReadBD() * DwgRadToDegrees;
    FHeight = ACursor.ReadBD();
    FScale = ACursor.ReadBD();
    FText = FStringReader->ReadString();
    FGeneration = static_cast<uint8_t>(ACursor.ReadBS());
    FHAlign = static_cast<uint8_t>(ACursor.ReadBS());
    FVAlign = static_cast<uint8_t>(ACursor.ReadBS());
    return;
  }
  FFlags = ~ACursor.ReadRC() & 0xFF;
  const double elevation = (FFlags & DwgTextElevation) ? ACursor.ReadRD() : 0.0;
  FPoint = ACursor.Read2RDPoint(elevation);
  if (FFlags & DwgTextAlignment) {
    FPoint1.X = ACursor.ReadDD(FPoint.X);
    FPoint1.Y = ACursor.ReadDD(FPoint.Y);
    FPoint1.Z = FPoint.Z;
  }
  FExtrusion = ACursor.ReadBE();
  FThickness = ACursor.ReadBT();
  if (FFlags & DwgTextOblique) FObliqueAngle = ACursor.ReadRD() * DwgRadToDegrees;
  if (FFlags & DwgTextRotation) FRotation = ACursor.ReadRD() * DwgRadToDegrees;
  FHeight = ACursor.ReadRD();
  if (FFlags & DwgTextWidth) FScale = ACursor.ReadRD();
  FText = FStringReader->ReadString();
  if (FFlags & DwgTextGeneration) FGeneration = static_cast<uint8_t>(ACursor.ReadBS());
  if (FFlags & DwgTextHAlign) FHAlign = static_cast<uint8_t>(ACursor.ReadBS());
  if (FFlags & DwgTextVAlign) FVAlign = static_cast<uint8_t>(ACursor.ReadBS());
  // A text without an alignment point (a left-aligned one) has none; an aligned text without one is aligned at the
  // origin, as the authoring program reads it.
  if ((FFlags & DwgTextAlignment) == 0) FPoint1 = FHAlign != 0 || FVAlign != 0 ? TFPoint{} : UnsetTextPoint;
}

void TdwgText::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  auto* text = EntityAs<TkvDXFText>(FEntity);
  if (!text) return;
  text->SetStyle(AReader.ObjectOfClass(TkvDXFStyle::StaticClass(), FStyle));
  text->SetPoint(FPoint);
  text->SetPoint1(FPoint1);
  text->SetExtrusion(FExtrusion);
  text->SetZThick(FThickness);
  text->SetObliqueAngle(FObliqueAngle);
  text->SetRotation(FRotation);
  text->SetHeight(FHeight);
  text->SetScale(FScale);
  text->SetGeneration(FGeneration);
  text->SetHAlign(FHAlign);
  text->SetVAlign(FVAlign);
  ApplyText();
}

void TdwgText::ApplyText()
{
  if (auto* text = EntityAs<TkvDXFText>(FEntity)) text->SetText(FText);
}

// ---------------------------------------------------------------------------------------------------------------
// ATTDEF, ATTRIB.

void TdwgAttdef::ReadEntityData(TdwgBitStream& ACursor)
{
  ReadTextFields(ACursor);
  const TkvDWGVersion version = FReader->FVersion;
  if (version >= acR2010) (void)ACursor.ReadRC();  // version
  FTag = FStringReader->ReadString();
  (void)ACursor.ReadBS();  // field length
  FFlags = ACursor.ReadRC();
  if (version >= acR2007) FLockPosition = ACursor.ReadBit() != 0;
  ReadPrompt(ACursor);
}

void TdwgAttdef::ReadPrompt(TdwgBitStream& ACursor)
{
  // The prompt is stored in every release (before R2007 the handles follow it in the same stream), from R2010
  // after a version byte.
  if (FReader->FVersion >= acR2010) (void)ACursor.ReadRC();
  FPrompt = FStringReader->ReadString();
}

void TdwgAttdef::ApplyText()
{
  if (auto* attdef = EntityAs<TkvDXFAttdef>(FEntity)) {
    attdef->SetTag(FTag);
    attdef->SetValue(FText);
    attdef->SetPrompt(FPrompt);
  }
}

void TdwgAttdef::ApplyToModel(TdwgReader& AReader)
{
  TdwgText::ApplyToModel(AReader);
  auto* attdef = EntityAs<TkvDXFAttdef>(FEntity);
  if (!attdef) return;
  attdef->SetFlags(FFlags);
  attdef->SetLockPosition(FLockPosition);
  // Before R2007 the lock flag is extended data of "AcDbAttr" (1070 0, 1070 the flag); the attribute keeps it as its
  // own, not as extended data.
  const TkvCADExtendedData* xdata = attdef->GetXData();
  if (!xdata) return;
  TObjectPtr<TkvCADExtendedData> rest(new TkvCADExtendedData());
  rest->AssignData(xdata);
  for (int i = 0; i < rest->DataCount(); i = rest->XDataBlockEnd(i))
    if (SameText(rest->XDataBlockName(i), u"AcDbAttr") && AReader.FVersion < acR2007 &&
        rest->XDataBlockEnd(i) > i + 2 && rest->GetDataType(i + 2) == edtInt16)
      attdef->SetLockPosition(rest->GetDataInt16(i + 2) != 0);
  if (rest->DeleteXDataApplication(u"AcDbAttr")) attdef->SetXData(std::move(rest));
}

// ---------------------------------------------------------------------------------------------------------------
// SHAPE.

void TdwgShape::ReadEntityData(TdwgBitStream& ACursor)
{
  FPoint = ACursor.Read3BD();
  FHeight = ACursor.ReadBD();
  FRotation = ACursor.ReadBD() * DwgRadToDegrees;
  FScale = ACursor.ReadBD();
  FObliqueAngle = ACursor.ReadBD() * DwgRadToDegrees;
  FThickness = ACursor.ReadBD();
  FShapeNumber = ACursor.ReadBS();
  FExtrusion = ACursor.Read3BD();
}

void TdwgShape::ApplyToModel(TdwgReader& AReader)
{
  TdwgText::ApplyToModel(AReader);
  if (auto* shape = EntityAs<TkvDXFShape>(FEntity)) shape->SetShapeNumber(static_cast<uint16_t>(FShapeNumber));
}

// ---------------------------------------------------------------------------------------------------------------
// MTEXT.

std::unique_ptr<TdwgStringReader> TdwgMText::CreateStringReader(TdwgBitStream& ACursor, TkvDWGVersion AVersion)
{
  return PlainStringReader(*this, ACursor, AVersion);
}

void TdwgMText::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (FCorrectData) FStyle = ReadHandle();
}

void TdwgMText::ReadEntityData(TdwgBitStream& ACursor)
{
  const TkvDWGVersion version = FReader->FVersion;
  auto& mtext = DwgModelAs<TkvDXFMText>(FEntity);
  mtext.SetPoint(ACursor.Read3BD());
  mtext.SetExtrusion(ACursor.Read3BD());
  mtext.SetPoint1(ACursor.Read3BD());
  mtext.SetRectWidth(ACursor.ReadBD());
  if (version >= acR2007) mtext.SetDefinedHeight(ACursor.ReadBD());
  mtext.SetHeight(ACursor.ReadBD());
  mtext.SetAlign(static_cast<uint8_t>(ACursor.ReadBS()));
  mtext.SetDrawingDirection(static_cast<uint8_t>(ACursor.ReadBS()));
  (void)ACursor.ReadBD();  // extents height
  (void)ACursor.ReadBD();  // extents width
  mtext.SetText(ReadText());
  if (version >= acR2000) {
    mtext.SetLineSpacingStyle(LineSpacingStyle(ACursor.ReadBS(), u"MTEXT"));
    mtext.SetLineSpacingFactor(ACursor.ReadBD());
    (void)ACursor.ReadBit();
  }
  if (version >= acR2004) {
    TkvMTextBackground background;
    background.Flags = ACursor.ReadBL();
    if (background.Flags & 1) {
      background.Scale = ACursor.ReadBD();
      background.Color = ReadCMC(ACursor, *FStringReader);
      background.Transparency = ACursor.ReadBL();
    }
    mtext.SetBackground(background);
  }
}

void TdwgMText::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  auto* mtext = EntityAs<TkvDXFMText>(FEntity);
  if (!mtext) return;
  mtext->SetStyle(AReader.ObjectOfClass(TkvDXFStyle::StaticClass(), FStyle));
  // R2007 to R2013 keep the columns (and the defined height again) in the text's ACAD extended data.
  if (const TkvCADExtendedData* xdata = mtext->GetXData()) mtext->ReadColumnsXData(*xdata);
}
