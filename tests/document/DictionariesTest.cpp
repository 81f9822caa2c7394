// Dictionaries, dictionary variables, XRecords, scales and object-context data.
#include <gtest/gtest.h>

#include "DocumentTestClasses.h"

using namespace dtest;

TEST(Dictionary, APlainDictionaryHasNoValueAndAVariableKeepsValueAndSchema)
{
  auto dictionary = Make<TkvDXFDictionary>();
  // A plain dictionary accepts the call but keeps nothing, so the getter still answers with an
  // empty string.
  dictionary->SetValue(u"X");
  EXPECT_EQ(dictionary->GetValue(), u"");

  auto variable = Make<TkvDXFDictionaryVar>();
  // A new variable already has its type name as its name. The test overwrites it before copying,
  // so DIMASSOC in the copy can only come from AssignEntity.
  EXPECT_EQ(variable->GetName(), u"DICTIONARYVAR");
  EXPECT_EQ(variable->EntName(), u"DICTIONARYVAR");
  variable->SetValue(u"2.5");
  variable->SetIntVal(7);
  variable->SetName(u"DIMASSOC");
  auto copy = Make<TkvDXFDictionaryVar>();
  copy->AssignEntity(variable.get());
  EXPECT_EQ(copy->GetValue(), u"2.5");
  EXPECT_EQ(copy->GetIntVal(), 7);
  EXPECT_EQ(copy->GetName(), u"DIMASSOC");
}

TEST(XRecord, ItemsAreCopiedInAndOut)
{
  auto record = Make<TkvDXFXRecord>();
  TkvCADExtendedData out;
  // A record without items returns false and the output list stays empty.
  EXPECT_FALSE(record->GetExtData(out));
  EXPECT_EQ(out.DataCount(), 0);

  TkvCADExtendedData in;
  in.AddString(1000, u"text", 1);
  in.AddDouble(1040, 2.5, 40);
  in.AddInt(1070, 12, 70);
  record->SetExtData(in);
  // Emptying the source list after SetExtData shows that the record holds its own items: it still
  // counts 3.
  in.Clear();
  EXPECT_EQ(record->GetData().DataCount(), 3);
  EXPECT_TRUE(record->GetExtData(out));
  EXPECT_EQ(out.DataCount(), 3);

  auto copy = Make<TkvDXFXRecord>();
  copy->AssignEntity(record.get());
  EXPECT_EQ(copy->GetData().DataCount(), 3);
  copy->ReleaseReferences();
  EXPECT_EQ(copy->GetData().DataCount(), 0);
}

TEST(Scale, ANewScaleIsOneToOne)
{
  auto scale = Make<TkvDXFScale>();
  EXPECT_EQ(scale->GetDescription(), u"1:1");
  EXPECT_EQ(scale->GetModelScale(), 1.0);
  EXPECT_EQ(scale->GetLayoutScale(), 1.0);
  EXPECT_EQ(scale->EntName(), u"SCALE");
}

TEST(ContextData, ReleasingItFreesAScaleThatNoDictionaryOwns)
{
  bool freed = false;
  auto* scale = new TTestScale();
  scale->W.Destroyed = &freed;
  auto context = Make<TkvDXFObjectContextData>();
  context->SetScale(scale);
  // The context holds the only reference, so resetting it takes the count from 1 to 0 and frees
  // the scale.
  EXPECT_EQ(scale->GetNamedItem()->RefCount(), 1);
  context.reset();
  EXPECT_TRUE(freed);
}

TEST(ContextData, AScaleInADictionaryStaysAliveAfterLeavingItWhileReferenced)
{
  bool freed = false;
  auto scales = Make<TkvDXFDictionary>();
  auto* scale = new TTestScale();
  scale->W.Destroyed = &freed;
  scale->SetName(u"1:2");
  scales->AddEntity(scale);
  auto context = Make<TkvDXFObjectContextData>();
  context->SetScale(scale);
  // One reference belongs to the dictionary and one to the context.
  EXPECT_EQ(scale->GetNamedItem()->RefCount(), 2);

  context->ReleaseReferences();  // drops one reference; the dictionary still owns the scale
  EXPECT_EQ(scale->GetNamedItem()->RefCount(), 1);
  EXPECT_FALSE(freed);

  context->SetScale(scale);
  // The dictionary gives up its reference here. The one the context took again just before keeps
  // the scale alive until the context goes.
  scales->RemoveEntity(scale);
  EXPECT_FALSE(freed);
  context.reset();
  EXPECT_TRUE(freed);
}
