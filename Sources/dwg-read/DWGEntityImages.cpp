// Readers of WIPEOUT and IMAGE (one data layout, fixed or tagged; the image adds its definition) and OLE2FRAME (the
// embedded object's bytes are kept as they are; nothing here loads them).
#include <string>

#include "document/DXFConv.h"
#include "dwg-read/DWGEntityKinds.h"
#include "entities/DXFConvImages.h"
#include "entities/DXFConvOle.h"
#include "entities/DXFConvWipeout.h"

namespace {

constexpr int DwgImageType = 54;
constexpr int DwgFirstImageClassNumber = 500;
// The header the OLE payload starts with.
constexpr int32_t DwgOleHeaderBytes = 128;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// WIPEOUT, IMAGE.

void TdwgWipeOut::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& wipeout = DwgModelAs<TkvCADWipeout>(FEntity);
  const int32_t classVersion = ACursor.ReadBL();
  if (classVersion >= DwgFirstImageClassNumber && FReader->ClassTypeOfNumber(classVersion) == DwgImageType) {
    ReadTaggedImageData(ACursor);
    return;
  }
  wipeout.SetPoint(ACursor.Read3BD());
  wipeout.SetUVector(ACursor.Read3BD());
  wipeout.SetVVector(ACursor.Read3BD());
  wipeout.SetSize(ACursor.Read2RDPoint(0));
  wipeout.SetFlags(ACursor.ReadBS());
  wipeout.SetUseClipping(ACursor.ReadBit() != 0);
  wipeout.SetBrightness(ACursor.ReadRC());
  wipeout.SetContrast(ACursor.ReadRC());
  wipeout.SetFade(ACursor.ReadRC());
  if (FReader->FVersion >= acR2010) wipeout.SetClipInverted(ACursor.ReadBit() != 0);
  const int32_t boundary = ACursor.ReadBS();
  wipeout.SetClippingBoundaryType(static_cast<uint8_t>(boundary));
  if (boundary == 1) {
    for (int i = 0; i < 2; ++i) {
      const TF2DPoint p = ACursor.Read2RD();
      wipeout.AddPoint(p.X, p.Y);
    }
  } else {
    // Every type but the rectangle has a counted point list (empty for an unclipped image).
    const int32_t count = ACursor.ReadBL();
    ACursor.RequireCount(count, 128);
    for (int32_t i = 0; i < count; ++i) {
      const TF2DPoint p = ACursor.Read2RD();
      wipeout.AddPoint(p.X, p.Y);
    }
  }
}

void TdwgWipeOut::ReadTaggedImageData(TdwgBitStream& ACursor)
{
  auto& wipeout = DwgModelAs<TkvCADWipeout>(FEntity);
  const bool r2010 = FReader->FVersion >= acR2010;
  ACursor.Skip(103);
  int64_t remaining = 1;
  int32_t code = -1;
  // Every pass reads at least the code, so the loop ends at the end of the object at the latest.
  while (ACursor.IsBefore(ACursor.Limit()) && remaining != 0 && code != 0) {
    code = ACursor.ReadBS();
    switch (code) {
      case 10: wipeout.SetPoint(ACursor.Read3BD()); break;
      case 11: wipeout.SetUVector(ACursor.Read3BD()); break;
      case 12: wipeout.SetVVector(ACursor.Read3BD()); break;
      case 13: wipeout.SetSize(ACursor.Read3BD()); break;
      case 14: {
        const TFPoint p = ACursor.Read3BD();
        wipeout.AddPoint(p.X, p.Y);
        --remaining;
        break;
      }
      case 70: wipeout.SetFlags(ACursor.ReadBS()); break;
      case 71: wipeout.SetClippingBoundaryType(static_cast<uint8_t>(ACursor.ReadBS())); break;
      case 91: remaining = ACursor.ReadBL(); break;
      case 100:
        if (!FStringReader) RaiseDwgUnexpectedEnd();
        (void)FStringReader->ReadString();
        (void)FStringReader->ReadString();
        break;
      case 280: wipeout.SetUseClipping(ACursor.ReadBS() == 1); break;
      case 281: wipeout.SetBrightness(ACursor.ReadBS()); break;
      case 282: wipeout.SetContrast(ACursor.ReadBS()); break;
      case 283: wipeout.SetFade(ACursor.ReadBS()); break;
      case 290:
        if (r2010) wipeout.SetClipInverted(ACursor.ReadBit() != 0);
        break;
      default: break;
    }
  }
}

void TdwgImageEnt::ReadData(TdwgBitStream& ACursor)
{
  TdwgEntity::ReadData(ACursor);
  if (!FCorrectData) return;
  FImageDef = ReadHandle();
  // (A handle is at least a byte: a record that ends before it names no reactor.)
  if (FPHnds && FPHnds->BitsLeft() >= 8) FReactor = ReadHandle();
}

void TdwgImageEnt::ApplyToModel(TdwgReader& AReader)
{
  TdwgEntity::ApplyToModel(AReader);
  if (auto* image = EntityAs<TkvDXFImageEnt>(FEntity)) {
    image->SetImageDef(AReader.ObjectOfClass(TkvDXFImageDef::StaticClass(), FImageDef));
    image->SetReactorHandle(FReactor);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// OLE2FRAME.

void TdwgOLE2Frame::ReadEntityData(TdwgBitStream& ACursor)
{
  auto& frame = DwgModelAs<TkvDXFOle2Frame>(FEntity);
  const bool r2000 = FReader->FVersion >= acR2000;
  frame.SetOLEObjectType(static_cast<uint8_t>(ACursor.ReadBS()));
  if (r2000) (void)ACursor.ReadBS();  // mode
  const int32_t length = ACursor.ReadBL();
  if (length <= DwgOleHeaderBytes) {
    FCorrectData = false;
    return;
  }
  // The payload must lie inside the object before anything is made for it.
  ACursor.Require(static_cast<uint64_t>(length) * 8);
  ACursor.Skip(16);
  frame.SetPoint(ACursor.Read3RD());  // upper-left corner
  (void)ACursor.Read3RD();
  frame.SetPoint1(ACursor.Read3RD());  // lower-right corner
  (void)ACursor.Read3RD();
  ACursor.Skip(176);
  frame.SetAspect(ACursor.ReadRC());
  ACursor.Skip(56);
  std::string bytes(static_cast<size_t>(length - DwgOleHeaderBytes), '\0');
  ACursor.ReadRawBytes(bytes.data(), bytes.size());
  frame.SetBinaryData(AnsiString(std::move(bytes)));
  if (r2000) (void)ACursor.ReadRC();
}
