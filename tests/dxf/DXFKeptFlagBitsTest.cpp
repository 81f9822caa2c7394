// Flag bits no kind names stay as read: a spline's and a polyline's flags (group 70) and a line type element's kind
// (group 74) are written back whole where the version written holds them and left out with a warning where it does
// not; a switch of the header ($DIMALT) is on for any value but 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "document/DXFConvPolylines.h"
#include "document/DXFConvSplines.h"
#include "document/kvLines.h"

namespace flagbitstest {

using dxfrtest::TGroups;

// An R2013 drawing: $DIMALT 4; a line type whose text element's kind is 10 (a text, and the bit 8 the authoring
// program's R2013 files set); a spline of flags 3115 (2048 among them) and a polyline of flags 27265.
std::string Drawing()
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1027"}, {9, "$DIMALT"}, {70, "4"}};
  const TGroups styles = {{0, "STYLE"}, {5, "11"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbTextStyleTableRecord"},
                          {2, "STANDARD"}, {70, "0"}, {40, "0"}, {41, "1"}, {50, "0"}, {71, "0"}, {42, "0.2"},
                          {3, "txt"}, {4, ""}};
  const TGroups lineTypes = {{0, "LTYPE"}, {5, "20"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLinetypeTableRecord"},
                             {2, "TEXTDASH"}, {70, "0"}, {3, "dash and text"}, {72, "65"}, {73, "2"}, {40, "1"},
                             {49, "0.5"}, {74, "0"}, {49, "-0.5"}, {74, "10"}, {75, "0"}, {340, "11"}, {46, "0.1"},
                             {50, "0"}, {44, "0"}, {45, "0"}, {9, "A"}};
  const TGroups entities = {
      {0, "SPLINE"}, {5, "100"}, {8, "0"}, {70, "3115"}, {71, "3"}, {72, "8"}, {73, "4"}, {74, "0"},
      {40, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"}, {40, "1"},
      {10, "0"}, {20, "0"}, {30, "0"}, {10, "1"}, {20, "1"}, {30, "0"}, {10, "2"}, {20, "0"}, {30, "0"},
      {10, "3"}, {20, "1"}, {30, "0"},
      {0, "POLYLINE"}, {5, "101"}, {8, "0"}, {66, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {70, "27265"},
      {0, "VERTEX"}, {5, "102"}, {8, "0"}, {10, "0"}, {20, "0"}, {30, "0"},
      {0, "VERTEX"}, {5, "103"}, {8, "0"}, {10, "5"}, {20, "0"}, {30, "0"},
      {0, "SEQEND"}, {5, "104"}, {8, "0"}};
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", header),
                           dxfrtest::Section("TABLES", dxfrtest::Concat({dxfrtest::Table("STYLE", styles),
                                                                         dxfrtest::Table("LTYPE", lineTypes)})),
                           dxfrtest::Section("ENTITIES", entities)});
}

TkvDXFEntity* ByHandle(const TkvCADImage& APicture, uint64_t AHandle)
{
  const TkvDXFEntity* entities = APicture.GetConverter()->GetSection(csEntities);
  for (int i = 0; entities && i < entities->GetCount(); ++i)
    if (entities->GetEntity(i)->GetHandle() == AHandle) return entities->GetEntity(i);
  return nullptr;
}

bool AnyContains(const std::vector<std::string>& AWarnings, const std::string& APart)
{
  return std::any_of(AWarnings.begin(), AWarnings.end(),
                     [&](const std::string& w) { return w.find(APart) != std::string::npos; });
}

const char* const kElementBitsLeftOut = "the bits of line type elements' kinds beyond absolute rotation, text and shape";
const char* const kPolylineBitsLeftOut = "the flag bits above 255 of 1 polyline were left out";

}  // namespace flagbitstest

TEST(DXFKeptFlagBits, UnnamedBitsAreReadWrittenWhereHeldAndWarnedWhereNot)
{
  using namespace flagbitstest;
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(Drawing());
  // As read, without a word.
  EXPECT_TRUE(dxfrtest::WarningsOf(*picture).empty()) << dxfrtest::WarningsOf(*picture).front();
  ASSERT_NE(ByHandle(*picture, 0x100), nullptr);
  ASSERT_NE(ByHandle(*picture, 0x101), nullptr);
  EXPECT_EQ(ByHandle(*picture, 0x100)->GetFlags(), 3115);
  EXPECT_EQ(ByHandle(*picture, 0x101)->GetFlags(), 27265);
  const TkvDXFEntity* lineType = picture->GetConverter()->LTypeByName(u"TEXTDASH");
  ASSERT_TRUE(lineType && lineType->GetLines() && lineType->GetLines()->ElementsCount() == 2);
  EXPECT_EQ(lineType->GetLines()->GetElement(1)->ComplexType, 10);
  EXPECT_TRUE(picture->GetConverter()->HeadVarStruct().DimProps.Alt);

  // Written: every bit where the version holds it, the element's bit 8 only from R2010 on (with a warning before).
  struct TCase {
    TkvDWGVersion Version;
    const char* ElementKind;
  };
  for (const TCase& c : {TCase{acR2013, "10"}, TCase{acR2010, "10"}, TCase{acR2007, "2"}, TCase{acR2000, "2"}}) {
    SCOPED_TRACE(static_cast<int>(c.Version));
    std::vector<std::string> warnings;
    const auto groups = dxftest::Groups(dxftest::Write(*picture, c.Version, &warnings));
    const auto splines = dxftest::Records(groups, "SPLINE");
    const auto polylines = dxftest::Records(groups, "POLYLINE");
    ASSERT_EQ(splines.size(), 1u);
    ASSERT_EQ(polylines.size(), 1u);
    EXPECT_EQ(dxftest::ValueOf(splines[0], 70), "3115");
    EXPECT_EQ(dxftest::ValueOf(polylines[0], 70), "27265");
    std::string elementKind;
    for (const auto& record : dxftest::Records(groups, "LTYPE"))
      if (dxftest::ValueOf(record, 2) == "TEXTDASH")
        for (auto at = record.rbegin(); at != record.rend() && elementKind.empty(); ++at)
          if (at->Code == 74) elementKind = at->Value;
    EXPECT_EQ(elementKind, c.ElementKind);
    EXPECT_EQ(AnyContains(warnings, kElementBitsLeftOut), std::string(c.ElementKind) == "2");
    EXPECT_EQ(dxftest::ValueOf(dxftest::HeaderVar(groups, "$DIMALT"), 70), "1");
  }

  // An R2000 DWG holds neither the polyline's bits above 255 nor the element's bit 8: both are warned.
  std::vector<std::string> warnings;
  TObjectPtr<TkvCADImage> back = dxftest::ThroughDWG(*picture, &warnings);
  EXPECT_TRUE(AnyContains(warnings, kPolylineBitsLeftOut));
  EXPECT_TRUE(AnyContains(warnings, kElementBitsLeftOut));
  EXPECT_TRUE(back->GetConverter()->HeadVarStruct().DimProps.Alt);
}
