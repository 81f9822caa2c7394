/*
 * Builds small drawings for tests and saves them through the library's DWG writer with simplified
 * records. NewDWGPicture makes a picture, AddDWGLine and AddDWGLayout fill it, and SaveDWG answers
 * the file's bytes. TDWGTestWriter supplies the objects and header variables, and its Written list
 * keeps the handles in record order for comparison with the file's contents.
 */
#include "DWGWriterProbe.h"

#include "text/DXFConvText.h"

namespace qtest {

KV_IMPLEMENT_CLASS(TDWGTestPicture, TkvVectorImage)

int TDWGTestPicture::DrawEntity(TkvDXFEntity* AEntity)
{
  auto* line = EntityAs<TkvDXFLine>(AEntity);
  // The second test turns away an entity that casts to a line but reports another type.
  if (!line || AEntity->GetEntType() != ceLine) return 0;
  TFPointList points;
  points.Add(line->GetPoint());
  points.Add(line->GetPoint1());
  OutSolidPolyline(AEntity, points, false);
  return 0;
}

TObjectPtr<TDWGTestPicture> NewDWGPicture()
{
  RegisterDocumentClasses();
  RegisterTextClasses();
  TObjectPtr<TDWGTestPicture> picture(new TDWGTestPicture());
  picture->GetExtents();
  return picture;
}

TkvDXFLine* AddDWGLine(TkvCADImage& APicture, const TFPoint& AP1, const TFPoint& AP2)
{
  TObjectPtr<TkvDXFLine> line(new TkvDXFLine());
  line->SetPoint(AP1);
  line->SetPoint1(AP2);
  TkvDXFConverter* document = APicture.GetConverter();
  // The holder gives up the line only after the document has accepted it, so a refusal throws
  // while the line is still owned here.
  if (document->GetSection(csEntities)->AddEntity(line.get()) < 0) throw Exception(u"The test line was refused");
  TkvDXFLine* result = line.release();
  document->Loads(result);
  APicture.GetExtents();
  return result;
}

TkvDXFLayout* AddDWGLayout(TkvCADImage& APicture, const UnicodeString& AName)
{
  TObjectPtr<TkvDXFLayout> layout(new TkvDXFLayout());
  layout->SetName(AName);
  if (APicture.GetConverter()->AddLayout(layout.get()) < 0) throw Exception(u"The test layout was refused");
  return layout.release();
}

TkvDateTime DWGTestTime()
{
  using namespace std::chrono;
  return TkvDateTime{local_days{year{2024} / March / 1}.time_since_epoch()} + hours{8} + minutes{30} + seconds{15} +
         milliseconds{250};
}

void TDWGTestWriter::WriteTestRecord(uint16_t ACode, uint64_t AHandle, uint64_t AOwner, const UnicodeString& AName)
{
  // Only common fields and a name are written, with nothing specific to the type ACode.
  TkvDWGBits bits;
  bits.WriteOT(ACode);
  bits.WriteRL(0);  // the handle stream position, filled when the record is finished
  bits.WriteHandle(0, AHandle);
  bits.WriteBS(0);  // no extended data
  bits.WriteBL(0);  // no reactors
  bits.WriteTV(AName, GetCodePage(), false);
  FinishObjectRecord(bits, {{AOwner, 4}, {0, 3}}, ACode, AHandle);
  Written.push_back(AHandle);
}

void TDWGTestWriter::WriteDWGObjects()
{
  // Without this, a second save would append to the handles of the first.
  Written.clear();
  for (uint16_t code : {kvDWGCodeBlockControl, kvDWGCodeLayerControl, kvDWGCodeStyleControl, kvDWGCodeLTypeControl,
                        kvDWGCodeVPortControl, kvDWGCodeDimStyleControl})
    WriteTestRecord(code, GetControlObjectHandle(code), 0, {});
  for (int i = 0; i < FCreatedElements.Count(); ++i) {
    const TkvDWGCreatedElement element = FCreatedElements.GetElement(i);
    WriteTestRecord(element.DWGObjCode, element.Handle, element.OwnerHandle, element.Name);
  }
  for (int i = 0; i < ExtraRecords; ++i) WriteTestRecord(kvDWGCodeAppId, NextHandle(), 0, u"EXTRA" + IntToStr(i));
  for (TkvDXFEntity* entity : GiveHandles) {
    // An entity that already has a handle keeps it. The record has type code 10 whatever the
    // entity's class.
    if (entity->GetHandle() == 0) {
      entity->SetHandle(NextHandle());
      AddEntityWithAddedHandle(entity);
    }
    WriteTestRecord(10, entity->GetHandle(), 0, {});
  }
}

void TDWGTestWriter::WriteDWGHeaderVariables()
{
  TkvDWGBits bits;
  bits.WriteRL(0);  // the size
  bits.WriteBD(412148564080.0);
  for (int i = 0; i < 3; ++i) bits.WriteBD(1.0);
  bits.WriteTV(u"m", GetCodePage(), false);
  // The seed goes out as it stands at this call; later changes to it do not reach these bits.
  bits.WriteHandle(0, FHandSeed);
  CloseSizedSection(bits);
  WriteDWGSection(dsHeaderVars, bits, true, kvDWGHeaderVarsEndSentinel, kvDWGHeaderVarsBeginSentinel);
}

std::vector<uint8_t> SaveDWG(TkvCADtoDWG& AWriter)
{
  plat::TMemoryStream stream;
  AWriter.SaveToStream(stream);
  return stream.Bytes();
}

}  // namespace qtest
