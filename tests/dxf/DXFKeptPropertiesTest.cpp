// What an entity holds survives every route: one small drawing read from DXF (the DXF reader), written as DXF (the
// DXF writer), written as DWG and read back (the DWG writer and reader), then written as DXF again. The drawing holds
// a rotated and an aligned dimension (rotation, oblique angle, text attachment, recorded measurement), attribute
// definitions with and without a prompt, hatches (island style, pattern type, associativity with the boundary object
// in the file and without it), leaders (annotation in the file and not), and the line types and weights a record
// names whatever its kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "entities/DXFConvBoundary.h"
#include "entities/DXFConvDimensions.h"
#include "entities/DXFConvHatch.h"
#include "entities/DXFConvLeaders.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvAttribs.h"

namespace keptproperties {

using dxfrtest::TGroups;

TGroups Entity(const std::string& AKind, const std::string& AHandle, const TGroups& AGroups)
{
  TGroups out{{0, AKind}, {5, AHandle}, {8, "0"}};
  out.insert(out.end(), AGroups.begin(), AGroups.end());
  return out;
}

TGroups EmptyBlock(const std::string& AName)
{
  return {{0, "BLOCK"}, {8, "0"}, {2, AName}, {70, "1"}, {10, "0"}, {20, "0"}, {30, "0"}, {3, AName}, {1, ""},
          {0, "ENDBLK"}, {8, "0"}};
}

// The drawing, R2000.
std::string KeptPropertiesDXF()
{
  const TGroups header = {{9, "$ACADVER"}, {1, "AC1015"}, {9, "$HANDSEED"}, {5, "FFFF"}};
  const auto lineType = [](const std::string& AHandle, const std::string& AName) {
    return TGroups{{0, "LTYPE"}, {5, AHandle}, {2, AName}, {70, "0"}, {3, ""}, {72, "65"}, {73, "0"}, {40, "0"}};
  };
  const TGroups tables = dxfrtest::Table(
      "LTYPE", dxfrtest::Concat({lineType("14", "BYBLOCK"), lineType("15", "BYLAYER"), lineType("16", "CONTINUOUS")}));
  const TGroups blocks = dxfrtest::Concat({EmptyBlock("*D1"), EmptyBlock("*D2")});
  const TGroups entities = dxfrtest::Concat({
      // A vertical dimension: measured along 90 degrees, 4 between its origins (5 straight across).
      Entity("DIMENSION", "A1",
             {{6, "BYBLOCK"}, {2, "*D1"}, {10, "5"}, {20, "4"}, {30, "0"}, {11, "5.5"}, {21, "2"}, {31, "0"},
              {70, "32"}, {71, "7"}, {42, "4"}, {13, "0"}, {23, "0"}, {33, "0"}, {14, "3"}, {24, "4"}, {34, "0"},
              {50, "90"}}),
      // An aligned dimension with extension lines slanted by 15 degrees.
      Entity("DIMENSION", "A2",
             {{2, "*D2"}, {10, "4"}, {20, "13"}, {30, "0"}, {11, "2"}, {21, "12"}, {31, "0"}, {70, "33"},
              {42, "5"}, {13, "0"}, {23, "10"}, {33, "0"}, {14, "4"}, {24, "13"}, {34, "0"}, {52, "15"}}),
      Entity("ATTDEF", "A3",
             {{10, "0"}, {20, "20"}, {30, "0"}, {40, "1"}, {1, "1"}, {3, "Sheet Number?"}, {2, "SHEETNO"},
              {70, "0"}}),
      Entity("ATTDEF", "A4", {{10, "0"}, {20, "22"}, {30, "0"}, {40, "1"}, {1, ""}, {3, ""}, {2, "EMPTY"}, {70, "0"}}),
      // The boundary object of the associative hatch, and the hatch: outer style, a custom pattern.
      Entity("LWPOLYLINE", "A5",
             {{90, "4"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "10"}, {20, "0"}, {10, "10"}, {20, "10"}, {10, "0"},
              {20, "10"}}),
      Entity("HATCH", "A6",
             {{10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {2, "CUSTOM1"}, {70, "0"},
              {71, "1"}, {91, "1"}, {92, "3"}, {72, "0"}, {73, "1"}, {93, "4"}, {10, "0"}, {20, "0"}, {10, "10"},
              {20, "0"}, {10, "10"}, {20, "10"}, {10, "0"}, {20, "10"}, {97, "1"}, {330, "A5"}, {75, "1"},
              {76, "2"}, {52, "0"}, {41, "1"}, {77, "0"}, {78, "1"}, {53, "45"}, {43, "0"}, {44, "0"},
              {45, "-0.5"}, {46, "0.5"}, {79, "0"}, {98, "0"}}),
      // A solid associative hatch whose boundary object the file does not hold: written without it, plain.
      Entity("HATCH", "A7",
             {{10, "0"}, {20, "0"}, {30, "0"}, {210, "0"}, {220, "0"}, {230, "1"}, {2, "SOLID"}, {70, "1"},
              {71, "1"}, {91, "1"}, {92, "3"}, {72, "0"}, {73, "1"}, {93, "3"}, {10, "20"}, {20, "0"}, {10, "30"},
              {20, "0"}, {10, "30"}, {20, "10"}, {97, "1"}, {330, "FFF"}, {75, "2"}, {76, "1"}, {98, "0"}}),
      Entity("MTEXT", "A8", {{6, "BYBLOCK"}, {10, "26"}, {20, "5"}, {30, "0"}, {40, "0.18"}, {41, "0"}, {71, "1"},
                             {1, "Note"}}),
      // A leader whose multi-line text is in the file, and one whose annotation is not. The first one's last segment
      // is horizontal: one that slants ends in a hook line, which a DWG record leaves implicit and its reader adds.
      Entity("LEADER", "A9",
             {{3, "STANDARD"}, {71, "1"}, {72, "0"}, {73, "0"}, {74, "0"}, {40, "0.18"}, {41, "0.83"}, {76, "2"},
              {10, "20"}, {20, "5"}, {30, "0"}, {10, "25"}, {20, "5"}, {30, "0"}, {340, "A8"}}),
      Entity("LEADER", "AC",
             {{3, "STANDARD"}, {71, "1"}, {72, "0"}, {73, "1"}, {74, "0"}, {40, "0.5"}, {41, "2"}, {76, "2"},
              {10, "40"}, {20, "0"}, {30, "0"}, {10, "45"}, {20, "5"}, {30, "0"}, {340, "FFE"}}),
      Entity("TEXT", "AA", {{6, "CONTINUOUS"}, {10, "0"}, {20, "30"}, {30, "0"}, {40, "1"}, {1, "Plain"}}),
      Entity("LINE", "AB", {{370, "0"}, {10, "0"}, {20, "40"}, {30, "0"}, {11, "9"}, {21, "40"}, {31, "0"}}),
  });
  return dxfrtest::FileOf({dxfrtest::Section("HEADER", header), dxfrtest::Section("TABLES", tables),
                           dxfrtest::Section("BLOCKS", blocks), dxfrtest::Section("ENTITIES", entities)});
}

template <class T>
T* ByHandle(TkvCADImage& APicture, uint64_t AHandle)
{
  return EntityAs<T>(APicture.GetConverter()->FindObjByHandle(AHandle));
}

std::string LineTypeOf(const TkvDXFEntity* AEntity)
{
  const TkvDXFEntity* lineType = AEntity ? AEntity->GetLineType() : nullptr;
  return lineType ? UnicodeToUtf8(UpperCase(lineType->GetName())) : "<none>";
}

// What the model holds after a read; AAssociativeHeld: the hatch whose boundary object the file lacked is still
// associative (as read from the source; once written it is not).
void ExpectModel(TkvCADImage& APicture, bool AAssociativeHeld)
{
  auto* rotated = ByHandle<TkvDXFDimension>(APicture, 0xA1);
  ASSERT_NE(rotated, nullptr);
  EXPECT_EQ(rotated->GetDimType(), dmtRotHorVert);
  EXPECT_DOUBLE_EQ(rotated->GetDimRotation(), 90);
  EXPECT_DOUBLE_EQ(rotated->GetAngle(), 0);  // the block is not turned
  EXPECT_EQ(rotated->GetAttachmentPoint(), 7);
  EXPECT_DOUBLE_EQ(rotated->GetActualMeasurement(), 4);
  EXPECT_NEAR(rotated->LinearMeasurement(), 4, 1e-12);  // along its rotation, not the 5 straight across
  EXPECT_EQ(LineTypeOf(rotated), "BYBLOCK");
  auto* aligned = ByHandle<TkvDXFDimension>(APicture, 0xA2);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(aligned->GetDimType(), dmtAligned);
  EXPECT_NEAR(aligned->GetObliqueAngle(), 15, 1e-9);
  EXPECT_DOUBLE_EQ(aligned->GetDimRotation(), 0);
  EXPECT_EQ(aligned->GetAttachmentPoint(), 5);
  EXPECT_DOUBLE_EQ(aligned->GetActualMeasurement(), 5);

  auto* prompted = ByHandle<TkvDXFAttdef>(APicture, 0xA3);
  ASSERT_NE(prompted, nullptr);
  EXPECT_EQ(UnicodeToUtf8(prompted->GetTag()), "SHEETNO");
  EXPECT_EQ(UnicodeToUtf8(prompted->GetPrompt()), "Sheet Number?");
  auto* silent = ByHandle<TkvDXFAttdef>(APicture, 0xA4);
  ASSERT_NE(silent, nullptr);
  EXPECT_EQ(UnicodeToUtf8(silent->GetPrompt()), "");

  auto* hatch = ByHandle<TkvCADHatch>(APicture, 0xA6);
  ASSERT_NE(hatch, nullptr);
  EXPECT_EQ(hatch->GetIslandStyle(), 1);
  EXPECT_EQ(hatch->GetPatternType(), 2);
  EXPECT_TRUE(hatch->GetAssociative());
  ASSERT_EQ(hatch->WrittenPaths().size(), 1u);
  EXPECT_EQ(hatch->WrittenPaths()[0]->SourceHandles(), std::vector<uint64_t>{0xA5});
  auto* solid = ByHandle<TkvCADCurvePolygon>(APicture, 0xA7);
  ASSERT_NE(solid, nullptr);
  EXPECT_TRUE(solid->GetSolidFill());
  EXPECT_EQ(solid->GetIslandStyle(), 2);
  EXPECT_EQ(solid->GetAssociative(), AAssociativeHeld);

  auto* leader = ByHandle<TkvDXFLeader>(APicture, 0xA9);
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(leader->GetAnnotationType(), 0);
  EXPECT_EQ(leader->GetAnnotationHandle(), 0xA8u);
  EXPECT_DOUBLE_EQ(leader->GetTextAnnotationHeight(), 0.18);
  EXPECT_DOUBLE_EQ(leader->GetTextAnnotationWidth(), 0.83);
  EXPECT_EQ(leader->ControlCount(), 2);

  EXPECT_EQ(LineTypeOf(ByHandle<TkvDXFEntity>(APicture, 0xA8)), "BYBLOCK");
  EXPECT_EQ(LineTypeOf(ByHandle<TkvDXFEntity>(APicture, 0xAA)), "CONTINUOUS");
  const auto* line = ByHandle<TkvDXFEntity>(APicture, 0xAB);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetLineWeight(), 0);
}

using dxftest::TGroup;

// The record of the entity with that handle among the records of the ENTITIES section.
std::vector<TGroup> RecordOf(const std::vector<TGroup>& AGroups, const std::string& AHandle)
{
  const std::vector<TGroup> entities = dxftest::Section(AGroups, "ENTITIES");
  std::vector<TGroup> record;
  for (size_t i = 0; i < entities.size(); ++i) {
    if (entities[i].Code != 0) continue;
    size_t end = i + 1;
    while (end < entities.size() && entities[end].Code != 0) ++end;
    if (i + 1 < end && entities[i + 1].Code == 5 && entities[i + 1].Value == AHandle)
      return {entities.begin() + static_cast<std::ptrdiff_t>(i), entities.begin() + static_cast<std::ptrdiff_t>(end)};
  }
  ADD_FAILURE() << "no entity " << AHandle;
  return {};
}

double NumberOf(const std::vector<TGroup>& ARecord, int ACode)
{
  const std::string value = dxftest::ValueOf(ARecord, ACode);
  return value == "<none>" ? -999 : std::stod(value);
}

// The values of the groups with that code after the first group AAfter.
std::vector<std::string> ValuesAfter(const std::vector<TGroup>& ARecord, int AAfter, int ACode)
{
  std::vector<std::string> values;
  bool seen = false;
  for (const TGroup& g : ARecord) {
    if (seen && g.Code == ACode) values.push_back(g.Value);
    seen = seen || g.Code == AAfter;
  }
  return values;
}

// The groups our writer writes for the drawing, version AVersion (R2000 or later).
void ExpectWritten(TkvCADImage& APicture, TkvDWGVersion AVersion)
{
  const std::vector<TGroup> groups = dxftest::Groups(dxftest::Write(APicture, AVersion));
  const auto rotated = RecordOf(groups, "A1");
  EXPECT_DOUBLE_EQ(NumberOf(rotated, 50), 90);
  EXPECT_FALSE(dxftest::HasCode(rotated, 52));
  EXPECT_EQ(NumberOf(rotated, 71), 7);
  EXPECT_DOUBLE_EQ(NumberOf(rotated, 42), 4);
  EXPECT_EQ(dxftest::ValueOf(rotated, 6), "BYBLOCK");
  const auto aligned = RecordOf(groups, "A2");
  EXPECT_NEAR(NumberOf(aligned, 52), 15, 1e-9);
  EXPECT_FALSE(dxftest::HasCode(aligned, 50));
  EXPECT_DOUBLE_EQ(NumberOf(aligned, 42), 5);

  EXPECT_EQ(dxftest::ValueOf(RecordOf(groups, "A3"), 3), "Sheet Number?");
  EXPECT_EQ(dxftest::ValueOf(RecordOf(groups, "A4"), 3), "");

  const auto hatch = RecordOf(groups, "A6");
  EXPECT_EQ(NumberOf(hatch, 71), 1);
  EXPECT_EQ(NumberOf(hatch, 75), 1);
  EXPECT_EQ(NumberOf(hatch, 76), 2);
  EXPECT_EQ(ValuesAfter(hatch, 91, 97), std::vector<std::string>{"1"});
  EXPECT_EQ(ValuesAfter(hatch, 91, 330), std::vector<std::string>{"A5"});
  const auto solid = RecordOf(groups, "A7");
  EXPECT_EQ(NumberOf(solid, 71), 0);
  EXPECT_EQ(NumberOf(solid, 75), 2);
  EXPECT_EQ(ValuesAfter(solid, 91, 97), std::vector<std::string>{"0"});
  EXPECT_TRUE(ValuesAfter(solid, 91, 330).empty());

  const auto leader = RecordOf(groups, "A9");
  EXPECT_EQ(NumberOf(leader, 73), 0);
  EXPECT_EQ(dxftest::ValueOf(leader, 340), "A8");
  EXPECT_DOUBLE_EQ(NumberOf(leader, 40), 0.18);
  EXPECT_DOUBLE_EQ(NumberOf(leader, 41), 0.83);
  const auto orphan = RecordOf(groups, "AC");
  EXPECT_EQ(NumberOf(orphan, 73), 3);
  EXPECT_EQ(dxftest::ValueOf(orphan, 340), "0");

  EXPECT_EQ(dxftest::ValueOf(RecordOf(groups, "A8"), 6), "BYBLOCK");
  EXPECT_EQ(dxftest::ValueOf(RecordOf(groups, "AA"), 6), "CONTINUOUS");
  EXPECT_EQ(NumberOf(RecordOf(groups, "AB"), 370), 0);
}

}  // namespace keptproperties

namespace kp = keptproperties;

TEST(DXFKeptProperties, EveryRouteKeepsWhatTheEntitiesHold)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(kp::KeptPropertiesDXF());
  {
    SCOPED_TRACE("DXF read");
    kp::ExpectModel(*dxf, true);
  }
  for (const TkvDWGVersion version : {acR2000, acR2013}) {
    SCOPED_TRACE("DXF read, DXF written " + std::to_string(version));
    kp::ExpectWritten(*dxf, version);
  }
  {
    SCOPED_TRACE("DXF read, DWG written and read");
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf);
    kp::ExpectModel(*dwg, false);
    kp::ExpectWritten(*dwg, acR2000);
  }
  {
    SCOPED_TRACE("DXF read, DXF written and read");
    TObjectPtr<TkvCADdxfImage> again = dxfrtest::LoadDXF(dxftest::Write(*dxf, acR2000));
    kp::ExpectModel(*again, false);
  }
}

TEST(DXFKeptProperties, R12KeepsTheDimensionAnglesPromptsAndLineTypes)
{
  // R12 has no hatches or leaders, and our R12 records no handles: what it has comes back from our R12 file, in
  // model space in the order written.
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(kp::KeptPropertiesDXF());
  TObjectPtr<TkvCADdxfImage> r12 = dxfrtest::LoadDXF(dxftest::Write(*dxf, acR12));
  const auto ofKind = [&r12](TkvCADEntities AKind) {
    std::vector<TkvDXFEntity*> found;
    const TkvDXFEntity* model = r12->GetConverter()->GetSection(csEntities);
    for (int i = 0; model && i < model->GetCount(); ++i)
      if (TkvDXFEntity* entity = model->GetEntity(i); entity && (entity->GetEntType() & 0x7F) == AKind)
        found.push_back(entity);
    return found;
  };
  const auto dimensions = ofKind(ceDimension);
  ASSERT_EQ(dimensions.size(), 2u);
  const auto* rotated = EntityAs<TkvDXFDimension>(dimensions[0]);
  EXPECT_DOUBLE_EQ(rotated->GetDimRotation(), 90);
  EXPECT_EQ(kp::LineTypeOf(rotated), "BYBLOCK");
  EXPECT_NEAR(EntityAs<TkvDXFDimension>(dimensions[1])->GetObliqueAngle(), 15, 1e-9);
  const auto definitions = ofKind(ceAttdef);
  ASSERT_EQ(definitions.size(), 2u);
  EXPECT_EQ(UnicodeToUtf8(EntityAs<TkvDXFAttdef>(definitions[0])->GetPrompt()), "Sheet Number?");
  EXPECT_EQ(UnicodeToUtf8(EntityAs<TkvDXFAttdef>(definitions[1])->GetPrompt()), "");
  // The multi-line text goes out as a TEXT (R12 has no MTEXT) with its line type, then the TEXT.
  const auto texts = ofKind(ceText);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(kp::LineTypeOf(texts[0]), "BYBLOCK");
  EXPECT_EQ(kp::LineTypeOf(texts[1]), "CONTINUOUS");
}

TEST(DXFKeptProperties, EveryVersionWrittenPassesTheStrictReaderAndItsAudit)
{
  const bool ready = qtest::HasCommand("python3") && std::filesystem::exists("/usr/bin/python3");
  QV_SKIP_UNLESS(ready, "python3-ezdxf (/usr/bin/python3)");
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(kp::KeptPropertiesDXF());
  const std::filesystem::path folder = qtest::ArtifactsDir() / "kept-properties";
  std::filesystem::create_directories(folder);
  for (int v = acR09; v <= acR2013; ++v) {
    const auto version = static_cast<TkvDWGVersion>(v);
    const std::filesystem::path file = folder / ("kept_properties_" + std::to_string(version) + ".dxf");
    {
      std::ofstream out(file, std::ios::binary);
      out << dxftest::Write(*dxf, version);
    }
    int status = 0;
    const std::string output = qtest::RunProcess(
        "/usr/bin/python3 " + qtest::ShellQuote(std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/drawing_compare.py") +
            " audit " + qtest::ShellQuote(file.string()),
        status);
    EXPECT_EQ(status, 0) << output;
  }
}
