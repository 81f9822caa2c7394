// A writer of DWG bit streams and small R13-to-R2000 files for tests: every bit code the reader knows, object records
// of each version (frame, string stream, handle stream) and whole files with a header, locators, a classes section,
// objects and an object map, with correct CRCs. Tests build exactly the input that shows a case.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/kvConsts.h"

namespace qtest {

class DWGBitWriter {
public:
  explicit DWGBitWriter(TkvDWGVersion AVersion = acR2000) : FVersion(AVersion) {}

  TkvDWGVersion Version() const { return FVersion; }
  // Bits written so far.
  uint64_t BitPos() const { return FBits; }
  // The bytes, the last one padded with zero bits.
  const std::vector<uint8_t>& Bytes() const { return FData; }
  void AlignByte();

  // AValue's low ACount bits, most significant first.
  void Bits(uint64_t AValue, unsigned ACount);
  void B(bool AValue) { Bits(AValue ? 1 : 0, 1); }
  void BB(unsigned AValue) { Bits(AValue, 2); }
  void B3(unsigned AValue) { Bits(AValue, 3); }
  void RC(uint8_t AValue) { Bits(AValue, 8); }
  void RS(int16_t AValue);
  void RL(int32_t AValue);
  void RawLE(uint64_t AValue, unsigned ABytes);
  void RD(double AValue);
  void Raw(std::string_view ABytes);
  // The shortest form (10 for 0, 11 for 256, 01 for 1..255, else 00 and an RS).
  void BS(int32_t AValue);
  // 10 for 0, 01 for 0..255, else 00 and an RL.
  void BL(int32_t AValue);
  // A 3-bit byte count and that many bytes (AByteCount < 0: the fewest bytes).
  void BLL(uint64_t AValue, int AByteCount = -1);
  // 01 for 1.0, 10 for 0.0, else 00 and an RD.
  void BD(double AValue);
  // The shortest DD form against the default.
  void DD(double AValue, double ADefault);
  void BT(double AValue);
  void BE(const TFPoint& AValue);
  void Point2RD(double AX, double AY) { RD(AX), RD(AY); }
  void Point3RD(const TFPoint& P) { RD(P.X), RD(P.Y), RD(P.Z); }
  void Point2BD(double AX, double AY) { BD(AX), BD(AY); }
  void Point3BD(const TFPoint& P) { BD(P.X), BD(P.Y), BD(P.Z); }
  // 16-bit words of 15 bits, low first.
  void MS(uint32_t AValue);
  // Signed: 7 bits a byte, the last of 6 bits and the sign.
  void MC(int32_t AValue);
  // Unsigned: 7 bits a byte.
  void UMC(uint64_t AValue);
  // The object type of the version: OT from R2010 (the shortest form), else BS.
  void OT(int32_t AValue);
  // A handle reference: the code, then the fewest bytes that hold the value (ACount >= 0: that many).
  void H(uint8_t ACode, uint64_t AValue, int ACount = -1);
  // TV of a code page: a BS length and the bytes.
  void TVAnsi(std::string_view ABytes);
  // TV from R2007 (and TU): a BS length and UTF-16 units.
  void TVWide(std::u16string_view AText);
  void TU(std::u16string_view AText) { TVWide(AText); }
  // The concatenation of another writer's bits.
  void Append(const DWGBitWriter& AOther);

private:
  TkvDWGVersion FVersion;
  std::vector<uint8_t> FData;
  uint64_t FBits = 0;
};

// One object record of a version: the test writes the object's data into Data() (and, from R2007, its texts into
// Strings() and its handles into Handles(); before R2007 the handles follow the data in Data(), after MarkHandles()).
// The constructor writes the type (and the placeholder of the data size in bits where the version has one) and the
// object's own handle; Record() assembles the MS size, the frame and a CRC.
class DWGObjectWriter {
public:
  DWGObjectWriter(TkvDWGVersion AVersion, int32_t AType, uint64_t AHandle);

  DWGBitWriter& Data() { return FData; }
  DWGBitWriter& Strings() { return FStrings; }
  DWGBitWriter& Handles() { return FVersion >= acR2007 ? FHandles : FData; }
  // Before R2007: the handles start here (the R2000 data size in bits ends here).
  void MarkHandles() { FHandlesAt = FData.BitPos(); }
  // Ends the extended data (a BS 0) — for tests that write none.
  void NoEED() { FData.BS(0); }
  // With AForce, the string stream is flagged present (and its size written) even when empty.
  void SetForceStrings(bool AForce) { FForceStrings = AForce; }
  // The whole record: MS size (R2010 on: and the handle-stream size), the bit data, a CRC of both.
  std::vector<uint8_t> Record() const;

private:
  TkvDWGVersion FVersion;
  uint64_t FSizeFieldAt = 0;  // the R2000/R2004/R2007 data size placeholder
  uint64_t FHandlesAt = UINT64_MAX;
  bool FForceStrings = false;
  DWGBitWriter FData, FStrings, FHandles;
};

// A class record of the classes section.
struct DWGTestClass {
  int32_t Number = 500;
  std::u16string AppName = u"ObjectDBX Classes";
  std::u16string AcDbName;
  std::u16string DXFName;
  int32_t ItemClassId = 499;
};

// The classes section of a version: sentinel, size, records (texts as TV, or TU in a string stream from R2007),
// CRC and end sentinel. AReleaseVersion above 3 with R2010 on adds the high size word.
std::vector<uint8_t> BuildClassesSection(TkvDWGVersion AVersion, const std::vector<DWGTestClass>& AClasses,
                                         int AReleaseVersion = 0);

// An object map of (handle, location) pairs in the given order, cut into map sections of at most AMaxSection bytes
// (the reader restarts its sums per section), closed by a section of size 2. ABase is subtracted from every location
// (the start of the objects section from R2004).
std::vector<uint8_t> BuildObjectMap(const std::vector<std::pair<uint64_t, int64_t>>& AEntries, int64_t ABase = 0,
                                    size_t AMaxSection = 2032);

// A small R13, R14 or R2000 file: the file header with its locator records (0 header variables, 1 classes, 2 object
// map), the sections, and the objects between them.
class DWGFileBuilder {
public:
  explicit DWGFileBuilder(TkvDWGVersion AVersion, uint16_t ACodePageNumber = 30) :
      FVersion(AVersion), FCodePageNumber(ACodePageNumber) {}

  TkvDWGVersion Version() const { return FVersion; }
  void AddClass(const DWGTestClass& AClass) { FClasses.push_back(AClass); }
  // The header variables section (BuildHeaderVariables, DWGDrawingWriter.h); without one, that of default values.
  void SetHeaderVariables(std::vector<uint8_t> ASection) { FHeaderVariables = std::move(ASection); }
  // A measurement section (locator record 4) holding the value.
  void SetMeasurement(int32_t AValue) { FMeasurement = AValue, FHasMeasurement = true; }
  // A preview area, made for the file offset it is put at (its entries name file offsets), and its seeker in the
  // file header.
  using PreviewMaker = std::function<std::vector<uint8_t>(int64_t AAddress)>;
  void SetPreview(PreviewMaker AMaker) { FPreview = std::move(AMaker); }
  // An object record (DWGObjectWriter::Record) under its handle.
  void AddObject(uint64_t AHandle, std::vector<uint8_t> ARecord) { FObjects.push_back({AHandle, std::move(ARecord)}); }
  std::vector<uint8_t> Build() const;
  // The file offset at which Build put the object of a handle (after Build).
  int64_t LocationOf(uint64_t AHandle) const;

private:
  struct Object {
    uint64_t Handle;
    std::vector<uint8_t> Record;
  };
  TkvDWGVersion FVersion;
  uint16_t FCodePageNumber;
  std::vector<DWGTestClass> FClasses;
  std::vector<uint8_t> FHeaderVariables;
  int32_t FMeasurement = 0;
  bool FHasMeasurement = false;
  PreviewMaker FPreview;
  std::vector<Object> FObjects;
  mutable std::vector<std::pair<uint64_t, int64_t>> FLocations;
};

// The version identifier of a version ("AC1012" .. "AC1027").
std::string DWGVersionId(TkvDWGVersion AVersion);

}  // namespace qtest
