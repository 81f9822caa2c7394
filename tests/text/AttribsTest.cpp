// Attribute definitions and attributes: tag and value, copies, and what draws through a block reference.
#include <vector>

#include <gtest/gtest.h>

#include "TextTestDocument.h"
#include "document/DXFConvInserts.h"
#include "foundation/kvFunctionGeometry.h"

using texttest::TTextDocument;

namespace {

// The entities a drawing pass meets, with the text each shows at that moment.
struct TDrawn {
  std::vector<std::pair<TkvDXFEntity*, UnicodeString>> Calls;
  static int Record(void* Self, TkvDXFEntity* AEntity)
  {
    const auto* text = dynamic_cast<const TkvDXFText*>(AEntity);
    static_cast<TDrawn*>(Self)->Calls.emplace_back(AEntity, text ? text->GetText() : UnicodeString());
    return 1;
  }
  TkvCADEntityProc Proc() { return {&Record, this}; }
  // The text shown for the entity, or "-" when it was not drawn.
  UnicodeString Shown(const TkvDXFEntity* AEntity) const
  {
    for (const auto& [entity, text] : Calls)
      if (entity == AEntity) return text;
    return u"-";
  }
};

template <class T>
T* NewAttribute(const UnicodeString& ATag, const UnicodeString& AValue, int32_t AFlags, const TFPoint& APoint,
                TkvDXFStyle* AStyle)
{
  TObjectPtr<T> attribute(new T());
  attribute->SetTag(ATag);
  attribute->SetValue(AValue);
  attribute->SetFlags(AFlags);
  attribute->SetPoint(APoint);
  attribute->SetHeight(10);
  attribute->SetStyle(AStyle);
  return attribute.release();
}

// A block "TAGS" with the definitions NAME (flags 0) and CONST (constant), and an insert of it at (100, 50) with an
// attribute NAME.
struct TTagDocument : TTextDocument {
  TkvDXFBlock* Block = nullptr;
  TkvDXFAttdef* Name = nullptr;
  TkvDXFAttdef* Const = nullptr;
  TkvDXFInsert* Insert = nullptr;
  TkvDXFAttrib* Attrib = nullptr;

  TTagDocument()
  {
    TObjectPtr<TkvDXFBlock> block(new TkvDXFBlock());
    block->SetName(u"TAGS");
    Block = block.get();
    Doc->GetSection(csBlocks)->AddEntity(block.release());
    Name = NewAttribute<TkvDXFAttdef>(u"NAME", u"HI", 0, {0, 0, 0}, Standard);
    Const = NewAttribute<TkvDXFAttdef>(u"CONST", u"IH", AttribFlagConstant, {0, -20, 0}, Standard);
    Block->AddEntity(Name);
    Block->AddEntity(Const);
    TObjectPtr<TkvDXFInsert> insert(new TkvDXFInsert());
    insert->SetBlock(Block);
    insert->SetPoint({100, 50, 0});
    Attrib = NewAttribute<TkvDXFAttrib>(u"NAME", u"IHI", 0, {100, 50, 0}, Standard);
    insert->AddEntity(Attrib);
    Insert = insert.get();
    Doc->GetSection(csEntities)->AddEntity(insert.release());
    LoadConverterEntities(Doc.get());
  }

  // Model space drawn: the insert, its attributes, its block's definitions.
  TDrawn DrawModel()
  {
    TDrawn drawn;
    TkvCADIterate params;
    Doc->Iterate(drawn.Proc(), {}, params);
    Doc->SetParams(nullptr);
    return drawn;
  }
  // The block drawn by itself.
  TDrawn DrawBlock()
  {
    TDrawn drawn;
    TkvCADIterate params;
    Doc->SetParams(&params);
    Block->Iterate(Doc.get(), drawn.Proc(), {});
    Doc->SetParams(nullptr);
    return drawn;
  }
};

}  // namespace

TEST(Attribs, TagAndValue)
{
  TObjectPtr<TkvDXFAttdef> definition(new TkvDXFAttdef());
  TObjectPtr<TkvDXFAttrib> attribute(new TkvDXFAttrib());
  EXPECT_EQ(definition->GetEntType(), ceAttdef);
  EXPECT_EQ(attribute->GetEntType(), ceAttrib);
  // A definition shows its tag, an attribute its value.
  definition->SetTag(u"ANGLE%%d");
  EXPECT_EQ(definition->GetTag(), u"ANGLE\u00B0");
  EXPECT_EQ(definition->GetText(), u"ANGLE\u00B0");
  definition->SetValue(u"45%%d");
  EXPECT_EQ(definition->GetValue(), u"45%%d");
  EXPECT_EQ(definition->GetText(), u"ANGLE\u00B0");
  attribute->SetText(u"shown");
  attribute->SetTag(u"T%%d");
  EXPECT_EQ(attribute->GetTag(), u"T%%d");
  EXPECT_EQ(attribute->GetText(), u"shown");
  attribute->SetValue(u"45%%d");
  EXPECT_EQ(attribute->GetValue(), u"45\u00B0");
  EXPECT_EQ(attribute->GetText(), u"45\u00B0");
  EXPECT_TRUE(attribute->SetStrValue(u"7"));
  EXPECT_EQ(attribute->GetText(), u"7");
  EXPECT_EQ(attribute->GetStrValue(), u"7");
  EXPECT_TRUE(definition->SetStrValue(u"8"));
  EXPECT_EQ(definition->GetStrValue(), u"8");
  EXPECT_EQ(definition->GetText(), u"ANGLE\u00B0");
  // Flags.
  definition->SetFlags(AttribFlagVerify | 0x10);
  definition->SetConstant(true);
  definition->SetNotAppear(true);
  EXPECT_EQ(definition->GetFlags(), 0x17);
  definition->SetConstant(false);
  EXPECT_EQ(definition->GetFlags(), 0x15);
  EXPECT_TRUE(definition->GetNotAppear());
  // Names.
  EXPECT_EQ(definition->EntName(), u"ATTDEF ANGLE\u00B0 = ANGLE\u00B0");
  EXPECT_EQ(attribute->EntName(), u"ATTRIB T%%d = 7");
}

TEST(Attribs, CopiesGoThroughTheReceiversSetters)
{
  TTextDocument d;
  TkvDXFAttdef* definition = NewAttribute<TkvDXFAttdef>(u"TAG", u"value", AttribFlagConstant, {1, 2, 0}, d.Standard);
  d.Add(definition);
  definition->SetLockPosition(true);
  definition->SetHasChanging(true);
  // An attribute made from a definition shows the definition's value.
  TObjectPtr<TkvDXFAttrib> attribute(new TkvDXFAttrib());
  attribute->AssignEntity(definition);
  EXPECT_EQ(attribute->GetTag(), u"TAG");
  EXPECT_EQ(attribute->GetValue(), u"value");
  EXPECT_EQ(attribute->GetText(), u"value");
  EXPECT_EQ(attribute->GetFlags(), AttribFlagConstant);
  EXPECT_TRUE(attribute->GetLockPosition());
  EXPECT_FALSE(attribute->GetHasChanging());
  EXPECT_EQ(attribute->GetStyle(), d.Standard);
  EXPECT_EQ(attribute->GetHeight(), 10);
  EXPECT_EQ(attribute->GetPoint().Y, 2);
  // A definition made from an attribute shows its tag.
  TObjectPtr<TkvDXFAttdef> back(new TkvDXFAttdef());
  back->AssignEntity(attribute.get());
  EXPECT_EQ(back->GetText(), u"TAG");
  EXPECT_EQ(back->GetValue(), u"value");
}

TEST(Attribs, WhatDrawsThroughABlockReference)
{
  TTagDocument d;
  EXPECT_EQ(d.Name->GetOwner(), d.Block);
  EXPECT_EQ(d.Attrib->GetOwner(), d.Insert);
  TFPoint start;
  EXPECT_EQ(d.Insert->Attrib(u"NAME", start), d.Attrib);
  EXPECT_EQ(start.X, 100);
  // The block by itself: both definitions show their tags.
  TDrawn alone = d.DrawBlock();
  EXPECT_EQ(alone.Shown(d.Name), u"NAME");
  EXPECT_EQ(alone.Shown(d.Const), u"CONST");
  // Through the insert: the attribute shows its value, the definition of flags 0 is not drawn, the constant one
  // shows its value.
  TDrawn through = d.DrawModel();
  EXPECT_EQ(through.Shown(d.Insert), u"");
  EXPECT_EQ(through.Shown(d.Attrib), u"IHI");
  EXPECT_EQ(through.Shown(d.Name), u"-");
  EXPECT_EQ(through.Shown(d.Const), u"IH");
  // The constant definition keeps showing its value, with its geometry rebuilt for it, when the block is drawn by
  // itself again. (The definition that the attribute fills was marked by the insert and skips that pass.)
  EXPECT_EQ(d.Const->GetText(), u"IH");
  TDrawn again = d.DrawBlock();
  EXPECT_EQ(again.Shown(d.Const), u"IH");
  EXPECT_EQ(again.Shown(d.Name), u"-");
  EXPECT_EQ(d.DrawBlock().Shown(d.Name), u"NAME");
  // An invisible attribute is not drawn.
  d.Attrib->SetNotAppear(true);
  EXPECT_EQ(d.DrawModel().Shown(d.Attrib), u"-");
}

TEST(Attribs, InsertsMoveTurnAndScaleTheirAttributes)
{
  TTagDocument d;
  d.Attrib->SetPoint({101, 51, 0});
  d.Attrib->SetPoint1({103, 51, 0});
  d.Insert->SetPoint({110, 50, 0});
  EXPECT_EQ(d.Attrib->GetPoint().X, 111);
  EXPECT_EQ(d.Attrib->GetPoint1().X, 113);
  d.Insert->SetAngle(90);
  EXPECT_EQ(d.Attrib->GetRotation(), 90);
  EXPECT_NEAR(d.Attrib->GetPoint().X, 109, 1e-9);
  EXPECT_NEAR(d.Attrib->GetPoint().Y, 51, 1e-9);
  d.Insert->SetScale({2, 1, 1});
  EXPECT_EQ(d.Attrib->GetScale(), 2);
  EXPECT_EQ(d.Attrib->GetHeight(), 10);
  // The insert loads its attributes with itself; an attribute's box is in its own place, the insert's box holds it.
  d.Doc->Loads(d.Insert);
  const TFRect box = d.Insert->GetBox(), own = d.Attrib->GetBox();
  EXPECT_FALSE(IsInvalidBox(own));
  EXPECT_LE(box.Left, own.Left);
  EXPECT_GE(box.Top, own.Top);
}

// An attribute of several lines shows its value as one line, its lines joined; a copy (an attribute made from a
// definition) takes its type and a multi-line text of its own, and a definition drawn through a block reference shows
// its value so too.
TEST(Attribs, SeveralLinesShowJoinedAndGoWithCopies)
{
  TTagDocument d;
  const UnicodeString value = u"two\\P{\\fArial|b1;lines}";
  const auto multiLine = [&](TkvDXFAttdef* AAttribute, uint8_t AType) {
    TObjectPtr<TkvDXFMText> mtext(new TkvDXFMText());
    mtext->SetRectWidth(30);
    mtext->SetStyle(d.Standard);
    AAttribute->SetAttributeType(AType);
    AAttribute->SetEmbeddedMText(std::move(mtext));
    AAttribute->SetValue(value);
  };
  multiLine(d.Attrib, 2);
  EXPECT_EQ(d.Attrib->GetValue(), value);
  EXPECT_EQ(d.Attrib->GetText(), u"two lines");
  multiLine(d.Const, 4);
  EXPECT_EQ(d.Const->GetText(), u"CONST") << "a definition shows its tag";

  TObjectPtr<TkvDXFAttrib> copy(new TkvDXFAttrib());
  copy->AssignEntity(d.Const);
  ASSERT_TRUE(copy->IsMultiLine());
  EXPECT_NE(copy->GetEmbeddedMText(), d.Const->GetEmbeddedMText());
  EXPECT_EQ(copy->GetEmbeddedMText()->GetRectWidth(), 30);
  EXPECT_EQ(copy->GetEmbeddedMText()->GetStyle(), d.Standard);
  EXPECT_EQ(copy->GetAttributeType(), 4);
  EXPECT_EQ(copy->GetValue(), value);
  EXPECT_EQ(copy->GetText(), u"two lines");

  // The constant definition drawn through the insert shows its value, joined.
  EXPECT_EQ(d.DrawModel().Shown(d.Const), u"two lines");
  // Back to one line: an attribute shows its value as it is.
  d.Attrib->SetEmbeddedMText(nullptr);
  EXPECT_EQ(d.Attrib->GetText(), value);
}
