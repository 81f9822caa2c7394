// The gradient of a hatch that a later release keeps in the round-trip record of an R14 or R2000 file it saves (the
// item "Gradient1" and the gradient's data in binary), on the records the authoring program wrote for the two
// gradient hatches of its round-trip drawing (roundtrip_2000.dxf, records 14F5 and 14F7; its R14 and R2000 DWG hold
// the same bytes), whose R2013 DXF gives the hatches the gradients LINEAR and SPHERICAL from RGB (0, 0, 255) at 0 to
// RGB (255, 255, 0) at 1, angle, shift and tint 0, two colours. The hatch takes the gradient; the record stays, so
// that an older output gives it back; data of another form leaves the hatch the solid fill the file gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvRoundTrip.h"
#include "entities/DXFConvHatch.h"
#include "foundation/ExtData.h"

namespace dxf_round_trip_gradient_test {

using dxfrtest::TGroups;

// The model's RGB colours (0x00BBGGRR): RGB (0, 0, 255) and RGB (255, 255, 0).
constexpr TColor Blue = 0x00FF0000, Yellow = 0x0000FFFF;

// The records' binary data (1004), as the authoring program wrote them (14F5 and 14F7), by field: the length, 2, the
// gradient flag, 32 bytes of zeros, the number of colours; each colour's position, its block's length, 1, its colour
// value and 12 bytes of zeros; the name's length and the name.
const std::string Head = "02000000" "01000000" + std::string(64, '0') + "02000000";
const std::string Colours = "0000000000000000" "18000000" "01000000" "FF0000C2" "000000000000000000000000"
                            "000000000000F03F" "18000000" "01000000" "00FFFFC2" "000000000000000000000000";
const std::string LinearRecord = "7B000000" + Head + Colours + "07000000" "4C494E45415200";
const std::string SphericalRecord = "7E000000" + Head + Colours + "0A000000" "53504845524943414C00";

std::vector<uint8_t> BytesOf(const std::string& AHex)
{
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < AHex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(AHex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string HexOf(const std::vector<uint8_t>& ABytes)
{
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const uint8_t byte : ABytes) out += {digits[byte >> 4], digits[byte & 15]};
  return out;
}

// A drawing of AVersion whose hatch 371 (the authoring program's form: a solid fill "SOLID,_O" of the index colour 5,
// the gradient's first) has an extension dictionary 14F4 with the record 14F5 of the gradient data AHex.
std::string Drawing(const std::string& AVersion, const std::string& AHex)
{
  const TGroups hatch = {
      {0, "HATCH"}, {5, "371"}, {102, "{ACAD_XDICTIONARY"}, {360, "14F4"}, {102, "}"}, {100, "AcDbEntity"}, {8, "0"},
      {62, "5"}, {100, "AcDbHatch"}, {10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"},
      {2, "SOLID,_O"}, {70, "1"}, {71, "0"}, {91, "1"}, {92, "2"}, {72, "0"}, {73, "1"}, {93, "4"}, {10, "0"},
      {20, "0"}, {10, "10"}, {20, "0"}, {10, "10"}, {20, "5"}, {10, "0"}, {20, "5"}, {97, "0"}, {75, "1"}, {76, "1"},
      {98, "0"}};
  const TGroups objects = {
      {0, "DICTIONARY"}, {5, "C"}, {330, "0"}, {100, "AcDbDictionary"}, {281, "1"},
      {0, "DICTIONARY"}, {5, "14F4"}, {330, "371"}, {100, "AcDbDictionary"}, {280, "1"}, {281, "1"},
      {3, "ACAD_XREC_ROUNDTRIP"}, {360, "14F5"},
      {0, "XRECORD"}, {5, "14F5"}, {330, "14F4"}, {100, "AcDbXrecord"}, {280, "1"}, {102, "Gradient1"},
      {1004, AHex}};
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, AVersion}, {9, "$HANDSEED"}, {5, "FFFF"}}),
                           dxfrtest::Section("ENTITIES", hatch), dxfrtest::Section("OBJECTS", objects)});
}

// The record's binary data as the document holds it.
std::string RecordHex(TkvDXFConverter& ADocument)
{
  auto* record = EntityAs<TkvDXFXRecord>(ADocument.FindObjByHandle(0x14F5));
  if (!record) return "(no record)";
  std::vector<uint8_t> bytes;
  TkvCADExtendedData& data = record->GetData();
  const TUseCodeScope byPosition(data, false);
  for (int i = 0; i < data.DataCount(); ++i)
    if (const uint8_t* block = data.GetDataType(i) == edtBinary ? data.GetDataBinary(i) : nullptr)
      bytes.insert(bytes.end(), block + 1, block + 1 + block[0]);
  return HexOf(bytes);
}

}  // namespace dxf_round_trip_gradient_test

namespace drg = dxf_round_trip_gradient_test;

TEST(DXFRoundTripGradient, TheAuthoringProgramsRecordsGiveTheLaterFilesGradients)
{
  for (const auto& [hex, name] :
       {std::pair{drg::LinearRecord, u"LINEAR"}, std::pair{drg::SphericalRecord, u"SPHERICAL"}}) {
    SCOPED_TRACE(UnicodeToUtf8(name));
    const std::optional<TkvRoundTripGradient> gradient = DecodeRoundTripGradient(drg::BytesOf(hex));
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->Name, name);
    EXPECT_EQ(gradient->Colors[0].Active, acRGBColor);
    EXPECT_EQ(gradient->Colors[0].Color, drg::Blue);
    EXPECT_EQ(gradient->Colors[1].Active, acRGBColor);
    EXPECT_EQ(gradient->Colors[1].Color, drg::Yellow);
  }
}

// Data cut short anywhere, or holding values the files seen do not show (an angle, shift or tint where they give
// zeros, a third colour, a colour of another kind, a position other than 0 and 1, a name without its end), is not
// read, and no read goes past its end.
TEST(DXFRoundTripGradient, DataOfAnotherFormIsNotRead)
{
  const std::vector<uint8_t> real = drg::BytesOf(drg::LinearRecord);
  for (size_t size = 0; size < real.size(); ++size) {
    std::vector<uint8_t> cut(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(DecodeRoundTripGradient(cut)) << size << " bytes";
    // Its length field saying what it holds.
    if (size >= 4) cut[0] = static_cast<uint8_t>(size);
    EXPECT_FALSE(DecodeRoundTripGradient(cut)) << size << " bytes, its length said";
  }
  struct Change {
    const char* What;
    size_t At;
    uint8_t Byte;
  };
  for (const Change c : {Change{"length", 0, 0x7C}, Change{"the constant 2", 4, 3}, Change{"no gradient", 8, 0},
                         Change{"a byte of the zero block", 20, 0x40}, Change{"three colours", 44, 3},
                         Change{"the first position", 55, 0x3F}, Change{"a colour block's length", 56, 0x1C},
                         Change{"an index colour", 67, 0xC3}, Change{"a trailing byte of a colour", 70, 1},
                         Change{"the name's length beyond the data", 115, 0xFF}, Change{"the name's NUL", 122, 'X'},
                         Change{"a control character in the name", 117, 1}}) {
    std::vector<uint8_t> changed = real;
    changed[c.At] = c.Byte;
    EXPECT_FALSE(DecodeRoundTripGradient(changed)) << c.What;
  }
  std::vector<uint8_t> longer = real;
  longer.push_back(0);
  longer[0] = static_cast<uint8_t>(longer.size());
  EXPECT_FALSE(DecodeRoundTripGradient(longer)) << "a byte after the name";
}

// The hatch of an R14 or R2000 file takes the gradient of its record, which stays: the older outputs (DXF and DWG)
// give it back, the R2013 output writes the gradient. A file of R2004 holds gradients of its own (the record is left
// alone), and a damaged record leaves the hatch the solid fill of its colour, the record as the file gives it.
TEST(DXFRoundTripGradient, AHatchOfAnOlderFileTakesTheGradientOfItsRecord)
{
  std::string cut = drg::LinearRecord.substr(0, 100);
  struct Case {
    const char* Version;
    std::string Hex;
    bool Applied;
  };
  for (const Case& c : {Case{"AC1014", drg::LinearRecord, true}, Case{"AC1015", drg::SphericalRecord, true},
                        Case{"AC1018", drg::LinearRecord, false}, Case{"AC1015", cut, false}}) {
    SCOPED_TRACE(std::string(c.Version) + " " + c.Hex.substr(c.Hex.size() - 8));
    TObjectPtr<TkvCADdxfImage> read;
    ASSERT_NO_THROW(read = dxfrtest::LoadDXF(drg::Drawing(c.Version, c.Hex)));
    ASSERT_TRUE(read);
    const auto check = [&](TkvCADImage& APicture, bool AApplied) {
      TkvDXFConverter* document = APicture.GetConverter();
      const auto* hatch = EntityAs<TkvCADGradientPolygon>(document->FindObjByHandle(0x371));
      ASSERT_NE(hatch, nullptr);
      EXPECT_EQ(IsGradientPolygon(hatch), AApplied);
      if (AApplied) {
        EXPECT_EQ(hatch->GetGradientName(), c.Hex == drg::LinearRecord ? u"LINEAR" : u"SPHERICAL");
        EXPECT_EQ(hatch->GetGradientColor(0), drg::Blue);
        EXPECT_EQ(hatch->GetGradientColor(1), drg::Yellow);
        EXPECT_DOUBLE_EQ(hatch->GetGradientAngle(), 0);
        EXPECT_TRUE(hatch->GetGradientUseCenter());
        EXPECT_FALSE(hatch->GetGradientOneColor());
        EXPECT_DOUBLE_EQ(hatch->GetGradientTint(), 0);
      }
      EXPECT_EQ(hatch->GetColorCAD().Active, acIndexColor);
      EXPECT_EQ(hatch->GetColorCAD().Color, 5u);
    };
    check(*read, c.Applied);
    EXPECT_EQ(drg::RecordHex(*read->GetConverter()), c.Hex);
    if (!c.Applied) continue;
    for (const TkvDWGVersion version : {acR14, acR2000, acR2013}) {
      SCOPED_TRACE(version == acR14 ? "R14 DXF" : version == acR2000 ? "R2000 DXF" : "R2013 DXF");
      check(*dxftest::ThroughDXF(*read, version), true);
    }
    SCOPED_TRACE("DWG");
    check(*dxftest::ThroughDWG(*read), true);
  }
}

// A writer of R14 or R2000 writes the gradient as the solid fill of its first colour, the hatch's record with it: a
// gradient the record keeps as the hatch holds it is no loss, and the writer says nothing of it; a gradient changed
// since (an angle the record does not give), or an R12 output (its hatches are what they draw, without records),
// gets the writer's warning.
TEST(DXFRoundTripGradient, OnlyAGradientItsRecordDoesNotKeepIsWarnedOf)
{
  TObjectPtr<TkvCADdxfImage> read;
  ASSERT_NO_THROW(read = dxfrtest::LoadDXF(drg::Drawing("AC1015", drg::LinearRecord)));
  ASSERT_TRUE(read);
  auto* hatch = EntityAs<TkvCADGradientPolygon>(read->GetConverter()->FindObjByHandle(0x371));
  ASSERT_TRUE(hatch && IsGradientPolygon(hatch));
  const auto warned = [](const std::vector<std::string>& AWarnings) {
    return std::ranges::any_of(AWarnings, [](const std::string& AWarning) {
      return AWarning.find("gradients were written as solid fills of their first colours") != std::string::npos;
    });
  };
  for (const bool changed : {false, true}) {
    if (changed) hatch->SetGradientAngle(30);
    struct Route {
      const char* Name;
      std::optional<TkvDWGVersion> Version;  // none: DWG
      bool Warned;
    };
    for (const Route& route : {Route{"R12 DXF", acR12, true}, Route{"R14 DXF", acR14, changed},
                               Route{"R2000 DXF", acR2000, changed}, Route{"R2000 DWG", std::nullopt, changed}}) {
      SCOPED_TRACE(std::string(route.Name) + (changed ? ", the angle changed" : ""));
      std::vector<std::string> warnings;
      if (route.Version)
        dxftest::Write(*read, *route.Version, &warnings);
      else
        dxftest::ThroughDWG(*read, &warnings);
      EXPECT_EQ(warned(warnings), route.Warned);
    }
  }
}
