// Materials: the defaults of maps, mappers and colours, the inert colour of the plain maps, and copies of whole
// materials with their counted XRecords.
#include <gtest/gtest.h>

#include "DocumentTestClasses.h"

using dtest::Make;

TEST(Materials, NewMapsMappersAndColoursHoldTheirDefaults)
{
  auto material = Make<TkvDXFMaterial>();
  EXPECT_EQ(material->Specular().GetGloss(), 0.5);
  EXPECT_EQ(material->Opacity().GetPercent(), 1.0);
  EXPECT_EQ(material->Refraction().GetIndex(), 0.0);
  EXPECT_EQ(material->Diffuse().GetLuminance(), 0.0);
  // The default matrix is the identity: cells with equal row and column hold 1, the rest 0, and
  // both indexes run from 0 to 3.
  const TkvMaterialMapper& mapper = material->Ambient().Mapper();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(mapper.GetMatrix(i, j), i == j ? 1.0f : 0.0f);
  EXPECT_EQ(mapper.GetMatrix(3, 3), 1.0f);
  EXPECT_EQ(mapper.GetMatrix(0, 3), 0.0f);
  // Index 4 is the first past the end, and it raises an exception instead of answering a default.
  EXPECT_THROW(mapper.GetMatrix(4, 0), EListError);
  EXPECT_EQ(material->Ambient().GetBlend(), 1.0);
  EXPECT_EQ(material->Ambient().MaterialColor().GetColor().Color, 256u);  // by layer
  EXPECT_EQ(material->Diffuse().Bleed().GetFactor(), 1.0);
  EXPECT_EQ(material->Bump().GetXrecord(), nullptr);
}

TEST(Materials, ThePlainMapsColourAnswersByLayerWhateverIsSet)
{
  auto material = Make<TkvDXFMaterial>();
  // The four maps share no more than the base type here, so each is reached by pointer. The
  // setters accept their values without an error, yet the getters go on answering colour 256,
  // factor 1 and method 0.
  for (TkvMaterialMap* map : std::initializer_list<TkvMaterialMap*>{&material->Reflection(), &material->Bump(),
                                                                    &material->Opacity(), &material->Refraction()}) {
    TkvCustomMaterialColor& color = map->MaterialColor();
    color.SetColor({acRGBColor, 0x00FF00, {}});
    color.SetFactor(0.25);
    color.SetMethod(2);
    EXPECT_EQ(color.GetColor().Active, acIndexColor);
    EXPECT_EQ(color.GetColor().Color, 256u);
    EXPECT_EQ(color.GetFactor(), 1.0);
    EXPECT_EQ(color.GetMethod(), 0);
  }
  // The counterpart: the ambient map's colour, reached through the same base type, does keep a
  // factor of 0.25.
  TkvCustomMaterialColor& kept = material->Ambient().MaterialColor();
  kept.SetFactor(0.25);
  EXPECT_EQ(kept.GetFactor(), 0.25);
}

TEST(Materials, CopyingAMaterialCopiesEveryMapAndCountsTheXRecords)
{
  // The record lives in a dictionary (membership counts one), as XRecords live in OBJECTS.
  auto dictionary = Make<TkvDXFDictionary>();
  // The raw pointer stays usable through the whole test because the dictionary holds a reference
  // until the end.
  auto* record = new TkvDXFXRecord();
  dictionary->AddEntity(record);
  auto source = Make<TkvDXFMaterial>();
  source->SetName(u"Steel");
  // The values set from here on differ from the defaults, so a map the copy skipped would show up,
  // such as a gloss of 0.5 instead of 0.9.
  source->Ambient().SetFileName(u"steel.png");
  source->Ambient().MaterialColor().SetColor({acRGBColor, 0x123456, {}});
  source->Ambient().Mapper().SetMatrix(0, 3, 7.5f);
  source->Ambient().Mapper().SetTiling(2);
  source->Ambient().SetXrecord(record);
  source->Diffuse().SetLuminance(0.3);
  source->Diffuse().Normal2().SetMethod(4);
  source->Specular().SetGloss(0.9);
  source->Reflection().SetBlend(0.4);
  source->Reflection().SetMapSource(1);
  source->Opacity().SetPercent(0.6);
  source->Bump().SetFileName(u"bump.png");
  source->Bump().SetXrecord(record);
  source->Refraction().SetIndex(1.33);
  // One reference from the dictionary, one from the ambient map and one from the bump map: each
  // map counts for itself, even within one material.
  EXPECT_EQ(record->GetNamedItem()->RefCount(), 3);

  auto copy = Make<TkvDXFMaterial>();
  copy->AssignEntity(source.get());
  EXPECT_EQ(copy->GetName(), u"Steel");
  EXPECT_EQ(copy->Ambient().GetFileName(), u"steel.png");
  EXPECT_EQ(copy->Ambient().MaterialColor().GetColor().Color, 0x123456u);
  EXPECT_EQ(copy->Ambient().Mapper().GetMatrix(0, 3), 7.5f);
  EXPECT_EQ(copy->Ambient().Mapper().GetTiling(), 2);
  EXPECT_EQ(copy->Ambient().GetXrecord(), record);
  EXPECT_EQ(copy->Diffuse().GetLuminance(), 0.3);
  EXPECT_EQ(copy->Diffuse().Normal2().GetMethod(), 4);
  EXPECT_EQ(copy->Specular().GetGloss(), 0.9);
  EXPECT_EQ(copy->Reflection().GetBlend(), 0.4);
  EXPECT_EQ(copy->Reflection().GetMapSource(), 1);
  EXPECT_EQ(copy->Opacity().GetPercent(), 0.6);
  EXPECT_EQ(copy->Bump().GetFileName(), u"bump.png");
  EXPECT_EQ(copy->Refraction().GetIndex(), 1.33);
  EXPECT_EQ(copy->Reflection().MaterialColor().GetColor().Color, 256u);
  // The copy refers to the same record instead of duplicating it, so its two maps raise the count
  // from 3 to 5.
  EXPECT_EQ(record->GetNamedItem()->RefCount(), 5);

  // A map set through a property is copied into the material's own map.
  TkvSpecularMaterialMap map;
  map.SetGloss(0.1);
  copy->SetSpecular(map);
  EXPECT_EQ(copy->Specular().GetGloss(), 0.1);
  // The material keeps its own map object, so the caller's local map need not outlive it.
  EXPECT_NE(&copy->Specular(), &map);

  // Each material gives back the two references of its maps: 5 falls to 3, then to 1, which is the
  // dictionary's.
  copy.reset();
  EXPECT_EQ(record->GetNamedItem()->RefCount(), 3);
  source.reset();
  EXPECT_EQ(record->GetNamedItem()->RefCount(), 1);
}

TEST(Materials, AMaterialWithTheLastReferenceToAnXRecordThatNoTableOwnsFreesIt)
{
  // The flag is declared outside the inner block because it is read after the record is gone.
  bool destroyed = false;
  struct TWatchedRecord : TkvDXFXRecord {
    dtest::Watch W;
  };
  auto* record = new TWatchedRecord();
  record->W.Destroyed = &destroyed;
  {
    auto material = Make<TkvDXFMaterial>();
    // No dictionary is involved, so this map holds the only reference. The end of the block
    // destroys the material and the record with it, and the raw pointer must not be used after
    // that.
    material->Diffuse().SetXrecord(record);
  }
  EXPECT_TRUE(destroyed);
}
