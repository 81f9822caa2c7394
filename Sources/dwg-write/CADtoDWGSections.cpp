// The fixed sections of an R2000 file: the file header, the auxiliary header, section 3, the template, the section
// locators and the second file header.
#include "document/DXFConv.h"
#include "dwg-write/CADtoDWG.h"

#include "foundation/kvFunctionDWG.h"
#include "foundation/kvFunctionText.h"

namespace {

// "AC1015": the version text as single-byte characters.
void WriteVersionText(TkvDWGBits& ABits, TkvDWGVersion AVersion)
{
  const UnicodeString text = DWGVersionString(AVersion);
  for (size_t i = 0; i < 6; ++i) ABits.WriteRC(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void WriteTimeStamp(TkvDWGBits& ABits, const TkvDateTime& ATime)
{
  int32_t day = 0, milliseconds = 0;
  if (ATime.time_since_epoch().count() != 0) DateTimeToJulianParts(ATime, day, milliseconds);
  ABits.WriteRL(static_cast<uint32_t>(day));
  ABits.WriteRL(static_cast<uint32_t>(milliseconds));
}

// The version number the auxiliary header gives R2000.
constexpr uint16_t kR2000Number = 23;

}  // namespace

void TkvCADtoDWG::WriteDWGFileHeader()
{
  TkvDWGBits bits;
  WriteVersionText(bits, FVersion);
  bits.WriteBytes(uint8_t{0}, 5);
  bits.WriteRC(FMaintenanceVersion);
  bits.WriteRC(1);
  bits.WriteRL(static_cast<uint32_t>(97 + FSections[dsAuxHeader].size()));  // the preview seeker
  bits.WriteRS(0x061D);
  bits.WriteRS(FDWGCodePage);
  bits.WriteRL(6);
  for (const TkvDWGLocator& locator : FLocators) {
    bits.WriteRC(locator.Number);
    bits.WriteRL(locator.Address);
    bits.WriteRL(locator.Size);
  }
  // The CRC of bytes 0x00 .. 0x4E, XORed with the constant of six locator records.
  const uint16_t crc = CRC16Update(bits.Data(), 0, static_cast<size_t>(bits.GetSize()));
  bits.WriteRS(static_cast<uint16_t>(crc ^ 0x8461));
  WriteDWGSection(dsFileHeader, bits, true, kvDWGFileHeaderEndSentinel);
}

void TkvCADtoDWG::WriteDWGAuxHeader()
{
  TkvDWGBits bits;
  bits.WriteRC(0xFF);
  bits.WriteRC(0x77);
  bits.WriteRC(0x01);
  bits.WriteRS(kR2000Number);
  bits.WriteRS(FMaintenanceVersion);
  bits.WriteRL(1);  // number of saves
  bits.WriteRL(0xFFFFFFFFu);
  bits.WriteRS(1);  // number of saves, parts 1 and 2
  bits.WriteRS(0);
  bits.WriteRL(0);
  bits.WriteRS(kR2000Number);
  bits.WriteRS(FMaintenanceVersion);
  bits.WriteRS(kR2000Number);
  bits.WriteRS(FMaintenanceVersion);
  bits.WriteRS(5);
  bits.WriteRS(2195);
  bits.WriteRS(5);
  bits.WriteRS(2195);
  bits.WriteRS(0);
  bits.WriteRS(1);
  for (int i = 0; i < 5; ++i) bits.WriteRL(0);
  WriteTimeStamp(bits, FCreationTime);
  WriteTimeStamp(bits, FUpdateTime);
  bits.WriteRL(FHandSeed > 2147483646u ? 0xFFFFFFFFu : static_cast<uint32_t>(FHandSeed));
  bits.WriteRL(0);
  bits.WriteRS(0);
  bits.WriteRS(1);
  for (uint32_t value : {0u, 0u, 0u, 1u, 0u, 0u, 0u, 0u}) bits.WriteRL(value);
  WriteDWGSection(dsAuxHeader, bits, true);
}

void TkvCADtoDWG::WriteDWGSection3(uint32_t AObjectsOffset)
{
  TkvDWGBits bits;
  bits.WriteRL(0);
  bits.WriteRL(static_cast<uint32_t>(FObjectsMap.Count() + 4));
  WriteTimeStamp(bits, FUpdateTime);
  bits.WriteRL(AObjectsOffset);
  bits.WriteRC(4);
  bits.WriteBytes("LMB", 3);
  bits.WriteBytes(uint8_t{0}, 29);
  WriteDWGSection(dsSection3, bits, true);
}

void TkvCADtoDWG::WriteDWGTemplate()
{
  TkvDWGBits bits;
  bits.WriteRS(0);
  // MEASUREMENT: 1 metric, 0 imperial.
  const TkvDXFConverter* document = GetConverter();
  bits.WriteRS(document && document->HeadVarStruct().Measurement ? 1 : 0);
  WriteDWGSection(dsTemplate, bits, true);
}

void TkvCADtoDWG::FillLocators()
{
  const auto size = [this](int AIndex) { return static_cast<uint32_t>(FSections[static_cast<size_t>(AIndex)].size()); };
  FLocators[0] = {0, SectionOffset(dsHeaderVars), size(dsHeaderVars)};
  // The classes' size leaves out the zero bytes that follow them.
  const uint32_t classes = size(dsClasses);
  FLocators[1] = {1, SectionOffset(dsClasses), classes >= 512 ? classes - 512 : classes};
  FLocators[2] = {2, SectionOffset(dsObjectMap), size(dsObjectMap)};
  FLocators[3] = {3, SectionOffset(dsSection3), size(dsSection3)};
  FLocators[4] = {4, 0, size(dsTemplate)};
  FLocators[5] = {5, SectionOffset(dsAuxHeader), size(dsAuxHeader)};
}

void TkvCADtoDWG::WriteDWGSecondHeader()
{
  TkvDWGBits bits;
  bits.WriteRL(0);  // the size, filled below
  bits.WriteBL(static_cast<int32_t>(SectionOffset(dsSecondHeader)));
  WriteVersionText(bits, FVersion);
  bits.WriteBytes(uint8_t{0}, 5);
  bits.WriteRC(FMaintenanceVersion);
  bits.WriteRC(1);
  bits.WriteBS(1559);
  bits.WriteRS(FDWGCodePage);
  bits.WriteBS(6);
  for (const TkvDWGLocator& locator : FLocators) {
    bits.WriteRC(locator.Number);
    bits.WriteBL(static_cast<int32_t>(locator.Address));
    bits.WriteBL(static_cast<int32_t>(locator.Size));
  }
  bits.WriteBS(14);
  for (size_t i = 0; i < FHeaderHandles.size(); ++i) bits.WriteHandleRecord(static_cast<uint8_t>(i), FHeaderHandles[i]);
  // The size is the number of bytes between the two sentinels: the data after the size field, its CRC, the 8 zero
  // bytes and the size field itself. The CRC covers the size, so the size goes in first.
  while (bits.GetCurBit() != 0) bits.WriteBit(false);
  bits.UpdateRL(0, static_cast<uint32_t>(bits.GetSize() - 4 + 14));
  bits.WriteCRC8(0xC0C1);
  bits.WriteBytes(uint8_t{0}, 8);
  WriteDWGSection(dsSecondHeader, bits, true, kvDWGSecondHeaderEndSentinel, kvDWGSecondHeaderBeginSentinel);
}
