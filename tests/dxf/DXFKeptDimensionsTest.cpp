// A dimension whose block is missing stays in the drawing on every path: the DXF and DWG readers keep it, its
// after-load step gives it a block (the generated one where the generator draws its kind, an empty one otherwise),
// and both writers write it with that block.
#include <gtest/gtest.h>

#include <set>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "entities/DXFConvDimensions.h"

namespace {

struct TKeptDimCase {
  const char* Name;
  int Flags;
  bool NamesBlock;   // group 2 names a block the file does not hold; else there is no group 2
  bool MiddleOnDef;  // the text's middle point on the definition point: nothing to generate
};

const TKeptDimCase KeptDimCases[] = {
    {"rotated, text on its definition point", 0, true, true},
    {"rotated, block of its own", 32, true, false},
    {"aligned, block of its own", 33, true, false},
    {"angular", 2, true, false},
    {"diameter", 3, true, false},
    {"radius, no block named", 4, false, false},
    {"three-point angular", 5, true, false},
    {"ordinate", 6, true, false},
    {"rotated", 0, true, false},
};

std::string KeptDimensionsDXF()
{
  dxfrtest::TGroups entities;
  for (const TKeptDimCase& c : KeptDimCases) {
    const double y = 10.0 * static_cast<double>(entities.size());
    entities.push_back({0, "DIMENSION"});
    entities.push_back({8, "0"});
    if (c.NamesBlock) entities.push_back({2, "*D99"});
    const std::string middle = c.MiddleOnDef ? "10" : "5";
    const dxfrtest::TGroups points = {
        {10, "10"}, {20, std::to_string(y + 2)}, {30, "0"},  {11, middle}, {21, std::to_string(y + 2)}, {31, "0"},
        {70, std::to_string(c.Flags)},          {13, "0"},  {23, std::to_string(y)},  {33, "0"},
        {14, "10"}, {24, std::to_string(y)},    {34, "0"},  {15, "3"},   {25, std::to_string(y)},  {35, "0"},
        {16, "4"},  {26, std::to_string(y + 1)}, {36, "0"}};
    entities.insert(entities.end(), points.begin(), points.end());
  }
  return dxfrtest::FileOf({dxfrtest::Section("ENTITIES", entities)});
}

std::vector<TkvDXFDimension*> ModelDimensions(TkvCADImage& APicture)
{
  std::vector<TkvDXFDimension*> dimensions;
  const TkvDXFEntity* model = APicture.GetConverter()->GetSection(csEntities);
  for (int i = 0; model && i < model->GetCount(); ++i)
    if (auto* dimension = EntityAs<TkvDXFDimension>(model->GetEntity(i))) dimensions.push_back(dimension);
  return dimensions;
}

// Every case's dimension is there, in order, with a block.
void ExpectEveryDimensionWithABlock(TkvCADImage& APicture)
{
  const std::vector<TkvDXFDimension*> dimensions = ModelDimensions(APicture);
  ASSERT_EQ(dimensions.size(), std::size(KeptDimCases));
  for (size_t i = 0; i < dimensions.size(); ++i) {
    SCOPED_TRACE(KeptDimCases[i].Name);
    // Its kind (the DWG writer marks every block as one of the dimension's own: bit 32).
    EXPECT_EQ(dimensions[i]->GetFlags() & ~32, KeptDimCases[i].Flags & ~32);
    EXPECT_NE(dimensions[i]->GetBlock(), nullptr);
  }
}

// The DXF our writer makes of the picture holds every dimension, each naming a block the file defines.
void ExpectEveryDimensionWritten(TkvCADImage& APicture)
{
  const std::vector<dxftest::TGroup> groups = dxftest::Groups(dxftest::Write(APicture, acR2000));
  std::set<std::string> blocks;
  for (const auto& block : dxftest::Records(dxftest::Section(groups, "BLOCKS"), "BLOCK"))
    blocks.insert(dxftest::ValueOf(block, 2));
  const auto dimensions = dxftest::Records(dxftest::Section(groups, "ENTITIES"), "DIMENSION");
  ASSERT_EQ(dimensions.size(), std::size(KeptDimCases));
  for (size_t i = 0; i < dimensions.size(); ++i) {
    SCOPED_TRACE(KeptDimCases[i].Name);
    EXPECT_EQ(std::stoi(dxftest::ValueOf(dimensions[i], 70)) & ~32, KeptDimCases[i].Flags & ~32);
    EXPECT_TRUE(blocks.count(dxftest::ValueOf(dimensions[i], 2))) << dxftest::ValueOf(dimensions[i], 2);
  }
}

}  // namespace

TEST(DXFKeptDimensions, ADimensionWithoutItsBlockIsKeptOnEveryPath)
{
  TObjectPtr<TkvCADdxfImage> dxf = dxfrtest::LoadDXF(KeptDimensionsDXF());
  {
    SCOPED_TRACE("DXF read");
    ExpectEveryDimensionWithABlock(*dxf);
    ExpectEveryDimensionWritten(*dxf);
  }
  {
    SCOPED_TRACE("DXF read, DWG written and read");
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf);
    ExpectEveryDimensionWithABlock(*dwg);
    ExpectEveryDimensionWritten(*dwg);
  }
  {
    // A DWG file whose dimensions name no block (a null reference).
    SCOPED_TRACE("DWG read, no block in the file");
    for (TkvDXFDimension* dimension : ModelDimensions(*dxf)) dimension->SetBlockRecord(nullptr);
    TObjectPtr<TkvCADImage> dwg = dxftest::ThroughDWG(*dxf);
    ExpectEveryDimensionWithABlock(*dwg);
    ExpectEveryDimensionWritten(*dwg);
  }
}
