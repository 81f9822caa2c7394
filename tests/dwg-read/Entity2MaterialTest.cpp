// MATERIAL records built with the bit writer: colours, map matrices, a diffuse map of a file (source 1) or procedural
// (source 2, kind 2 with its scales and luminance); the record ends where the refraction map does.
#include <gtest/gtest.h>

#include "EntityTestSupport.h"
#include "document/DXFConv.h"
#include "document/DXFConvMaterials.h"

namespace entity2_material_test {

using entitytest::EntityRead;
using qtest::DWGRecordWriter;

void Material2Color(DWGRecordWriter& w, uint8_t AMethod, double AFactor, uint32_t AValue)
{
  w.D().RC(AMethod);
  w.D().BD(AFactor);
  if (AMethod & 1) w.D().BL(static_cast<int32_t>(AValue));
}

void Material2Map(DWGRecordWriter& w, uint8_t ASource, double ABlend)
{
  auto& d = w.D();
  d.BD(ABlend);
  d.RC(0), d.RC(0), d.RC(0);
  for (int i = 0; i < 16; ++i) d.BD(i % 5 == 0 ? 1.0 : 0.5 * i);
  d.RC(ASource);
  if (ASource == 1) w.TV(u"wood.png");
}

std::vector<uint8_t> Material2Record(TkvDWGVersion V, uint8_t ADiffuseSource)
{
  DWGRecordWriter w(V, 96, 0x40);
  w.ObjectCommon();
  w.TV(u"Oak");
  w.TV(u"a wood");
  Material2Color(w, 1, 0.5, 0xC3000005);  // ambient: index 5
  Material2Color(w, 0, 1.0, 0);           // diffuse
  Material2Map(w, ADiffuseSource, 0.75);
  if (ADiffuseSource == 2) {
    w.D().BB(2);
    Material2Color(w, 0, 1.0, 0);
    Material2Color(w, 0, 1.0, 0);
    w.D().BD(1.25), w.D().BD(1.5), w.D().BD(42);
  }
  Material2Color(w, 0, 1.0, 0);  // specular
  Material2Map(w, 0, 1);
  w.D().BD(0.3);  // gloss
  Material2Map(w, 0, 1);  // reflection
  w.D().BD(0.6);  // opacity
  Material2Map(w, 0, 1);
  Material2Map(w, 0, 1);  // bump
  w.D().BD(1.33);  // refraction index
  Material2Map(w, 1, 0.2);
  w.BeginHandles();
  return w.Record();
}

TEST(Entity2Material, DiffuseFileOrProceduralAndTheMaps)
{
  for (const TkvDWGVersion version : {acR2007, acR2010, acR2013}) {
    for (const uint8_t source : {uint8_t{1}, uint8_t{2}}) {
      SCOPED_TRACE(std::string(qtest::DWGVersionId(version)) + " source " + std::to_string(source));
      EntityRead read(version, {{0x40, Material2Record(version, source)}});
      // No material dictionary: the model is dropped, the read itself succeeds.
      EXPECT_EQ(read.Load(0x40), nullptr);
      EXPECT_FALSE(read.Failed());
    }
  }
}

// The reader's values, seen before the model is filed: through a document whose material dictionary exists.
TEST(Entity2Material, ValuesInTheMaterialDictionary)
{
  for (const uint8_t source : {uint8_t{1}, uint8_t{2}}) {
    SCOPED_TRACE(source);
    DWGRecordWriter dict(acR2010, 42, 0x30);
    dict.ObjectCommon();
    dict.D().BL(1);  // entries
    dict.D().BS(0);  // cloning
    dict.D().RC(0);  // hard owner
    dict.TV(u"Oak");
    dict.BeginHandles();
    dict.OwnerHandles(0);
    dict.H(2, 0x40);
    EntityRead read(acR2010, {{0x30, dict.Record()}, {0x40, Material2Record(acR2010, source)}});
    read.Read.Reader.FMaterialDict = 0x30;
    auto* material = read.LoadAs<TkvDXFMaterial>(0x40);
    ASSERT_TRUE(material);
    EXPECT_FALSE(read.Failed());
    EXPECT_EQ(material->GetName(), u"Oak");
    EXPECT_EQ(material->Ambient().MaterialColor().GetMethod(), 1);
    EXPECT_EQ(material->Ambient().MaterialColor().GetFactor(), 0.5);
    EXPECT_EQ(material->Ambient().MaterialColor().GetColor().Color, 5u);
    const TkvDiffuseMaterialMap& diffuse = material->Diffuse();
    EXPECT_EQ(diffuse.GetMapSource(), source);
    EXPECT_EQ(diffuse.GetBlend(), 0.75);
    EXPECT_EQ(diffuse.Mapper().GetMatrix(1, 2), 3.0f);
    EXPECT_EQ(diffuse.GetFileName(), source == 1 ? u"wood.png" : u"");
    EXPECT_EQ(diffuse.GetLuminance(), source == 2 ? 42 : 0);
    EXPECT_DOUBLE_EQ(material->Specular().GetGloss(), 0.3);
    EXPECT_DOUBLE_EQ(material->Opacity().GetPercent(), 0.6);
    EXPECT_DOUBLE_EQ(material->Refraction().GetIndex(), 1.33);
    EXPECT_EQ(material->Refraction().GetFileName(), u"wood.png");
  }
}

}  // namespace entity2_material_test
