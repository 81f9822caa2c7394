// What a DXF load leaves out says so: records of kinds the model does not hold, counted by kind among the entities,
// the objects and the table entries (kinds the model does without are not counted), and entities kept only as
// placeholders that draw nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DXFReaderTestSupport.h"

namespace dxf_left_out_test {

using dxfrtest::FileOf;
using dxfrtest::LoadDXF;
using dxfrtest::Section;
using dxfrtest::Table;
using dxfrtest::TGroups;

std::vector<std::string> WarningsOf(const TkvCADImage& APicture)
{
  std::vector<std::string> warnings;
  for (const UnicodeString& w : APicture.LoadWarnings()) warnings.push_back(UnicodeToUtf8(w));
  return warnings;
}

TGroups Line(const std::string& AKind, double AX)
{
  const std::string x = std::to_string(AX);
  return {{0, AKind}, {8, "0"}, {10, x}, {20, "0"}, {30, "0"}, {11, "1"}, {21, "1"}, {31, "0"}};
}

TEST(DxfLeftOut, KindsTheModelDoesNotHoldAreCountedByKind)
{
  const std::string file = FileOf({
      Section("TABLES", Table("VIEW", {{0, "VIEW"}, {2, "TOP"}, {70, "0"}, {0, "VIEW"}, {2, "FRONT"}, {70, "0"}})),
      Section("ENTITIES", dxfrtest::Concat({Line("LINE", 0), Line("RAY", 1), Line("RAY", 2), Line("XLINE", 3),
                                            {{0, "MULTILEADER"}, {8, "0"}},
                                            {{0, "3DSOLID"}, {8, "0"}, {70, "1"}},
                                            {{0, "ACAD_PROXY_ENTITY"}, {8, "0"}, {90, "498"}},
                                            {{0, "REPEAT"}, {8, "0"}},
                                            {{0, "POINT"}, {8, "0"}, {10, "1"}, {20, "7"}},
                                            {{0, "ENDREP"}, {8, "0"}, {70, "3"}, {71, "2"}}})),
      Section("OBJECTS", {{0, "GROUP"}, {5, "A0"}, {0, "VISUALSTYLE"}, {5, "A1"}, {0, "MLEADERSTYLE"}, {5, "A2"},
                          {0, "SPATIAL_FILTER"}, {5, "A3"}, {0, "ACDBASSOCNETWORK"}, {5, "A4"}}),
  });
  TObjectPtr<TkvCADdxfImage> picture;
  ASSERT_NO_THROW(picture = LoadDXF(file));
  EXPECT_THAT(
      WarningsOf(*picture),
      testing::ElementsAre(
          "1 3DSOLID entity was not converted: its ACIS data give no wireframe the model can draw, so it was kept as a "
          "placeholder that draws nothing",
          "1 ACAD_PROXY_ENTITY entity was not converted: the file stores no graphics for it, so it was kept as a "
          "placeholder that draws nothing",
          "1 GROUP object was not converted: the drawing model holds no groups",
          "1 MULTILEADER entity was not converted: the drawing model holds no multileaders",
          "2 RAY entities were not converted: the drawing model holds no rays",
          "1 REPEAT entity was not converted: the entities between REPEAT and ENDREP were read once, without their "
          "rows and columns",
          "1 SPATIAL_FILTER object was not converted: the drawing model holds no clipping boundaries of block "
          "references",
          "2 VIEW table entries were not converted: the drawing model holds no named views",
          "1 XLINE entity was not converted: the drawing model holds no construction lines"));
  EXPECT_TRUE(picture->loadIncomplete());

  // A drawing of kinds the model holds, and of objects it does without, loads without a warning.
  const std::string plain = FileOf({
      Section("ENTITIES", Line("LINE", 0)),
      Section("OBJECTS", {{0, "VISUALSTYLE"}, {5, "A1"}, {0, "SCALE"}, {5, "A2"}, {0, "ACDBPLACEHOLDER"}, {5, "A3"}}),
  });
  ASSERT_NO_THROW(picture = LoadDXF(plain));
  EXPECT_TRUE(picture->LoadWarnings().empty());
  EXPECT_FALSE(picture->loadIncomplete());
}

// A drawing of nothing but rays and construction lines loads as the empty drawing it is for the model, and says so.
TEST(DxfLeftOut, ADrawingOfOnlyKindsTheModelDoesNotHoldLoadsEmptyWithWarnings)
{
  TGroups entities;
  for (int i = 0; i < 5; ++i) entities = dxfrtest::Concat({entities, Line("RAY", i)});
  for (int i = 0; i < 3; ++i) entities = dxfrtest::Concat({entities, Line("XLINE", i)});
  TObjectPtr<TkvCADdxfImage> picture;
  ASSERT_NO_THROW(picture = LoadDXF(FileOf({Section("ENTITIES", entities)})));
  EXPECT_THAT(WarningsOf(*picture),
              testing::ElementsAre("5 RAY entities were not converted: the drawing model holds no rays",
                                   "3 XLINE entities were not converted: the drawing model holds no construction "
                                   "lines"));
}

}  // namespace dxf_left_out_test
