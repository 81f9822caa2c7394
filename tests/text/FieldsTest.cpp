// Fields: codes built from their parts and parsed back, copies of child fields (shared children, cycles, depth), and
// the field list unlinking a field that leaves it.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "document/DXFConvDocument.h"
#include "foundation/kvXMLParser.h"
#include "text/DXFConvFields.h"
#include "text/DXFConvText.h"

namespace {

TkvDXFField* NewField(const UnicodeString& AName, TkvDXFEntity* AList = nullptr)
{
  TObjectPtr<TkvDXFField> field(new TkvDXFField());
  field->SetName(AName);
  if (AList) AList->AddEntity(field.get());
  return field.release();
}

// Every field reachable from ARoot through child fields (ARoot included), each once.
std::set<TkvDXFField*> Reachable(TkvDXFField* ARoot)
{
  std::set<TkvDXFField*> seen{ARoot};
  std::vector<TkvDXFField*> todo{ARoot};
  while (!todo.empty()) {
    TkvDXFField* f = todo.back();
    todo.pop_back();
    for (int i = 0; i < f->ChildFieldCount(); ++i)
      if (TkvDXFField* c = f->GetChildField(i); c && seen.insert(c).second) todo.push_back(c);
  }
  return seen;
}

}  // namespace

TEST(Fields, CodeIsBuiltFromItsPartsAndParsedBack)
{
  struct TCase {
    const char16_t* Evaluator;
    const char16_t* Expression;
    bool Format;
    const char16_t* Overflow;
    const char16_t* Code;
  };
  const TCase cases[] = {
      {u"AcVar", u"Date", true, u"M/d/yyyy", u"\\AcVar Date \\f \"M/d/yyyy\""},
      {u"AcExpr", u"1+2", false, u"", u"\\AcExpr (1+2)"},
      {u"AcObjProp", u"Object(%<\\_ObjId 42>%).Area", false, u"", u"\\AcObjProp Object(%<\\_ObjId 42>%).Area"},
      {u"Other", u"x", true, u"", u"x \\f"},  // no "Ac" prefix: no evaluator in the code
  };
  for (const TCase& c : cases) {
    TObjectPtr<TkvDXFField> field(NewField(u""));
    field->SetEvaluatorID(c.Evaluator);
    field->SetExpression(c.Expression);
    field->SetFormat2Digits(c.Format);
    field->SetOverflowFieldCode(c.Overflow);
    field->Loaded(nullptr);
    EXPECT_EQ(field->GetFieldCode(), c.Code) << UnicodeToUtf8(c.Code);
    EXPECT_EQ(field->EntName(), u"FIELD " + UnicodeString(c.Code));

    // A field read with only its code and evaluator (and overflow text) gets the parts back.
    TObjectPtr<TkvDXFField> read(NewField(u""));
    read->SetEvaluatorID(c.Evaluator);
    read->SetOverflowFieldCode(c.Overflow);
    read->SetFieldCode(c.Code);
    read->Loaded(nullptr);
    read->Loaded(nullptr);  // a second load changes nothing
    EXPECT_EQ(read->GetExpression(), c.Expression) << UnicodeToUtf8(c.Code);
    EXPECT_EQ(read->GetFormat2Digits(), c.Format) << UnicodeToUtf8(c.Code);
    EXPECT_EQ(read->GetFieldCode(), c.Code);
  }
}

TEST(Fields, BlanksAroundTheCodeDoNotShiftTheExpression)
{
  TObjectPtr<TkvDXFField> field(NewField(u""));
  field->SetEvaluatorID(u"AcVar");
  field->SetFieldCode(u"   \\AcVar   Date  ");
  field->Loaded(nullptr);
  EXPECT_EQ(field->GetExpression(), u"Date");
}

TEST(Fields, ClassesAreRegistered)
{
  RegisterTextClasses();
  for (TClass c : {TkvDXFField::StaticClass(), TkvDXFFieldList::StaticClass()})
    EXPECT_EQ(GlobalkvTypes().GetClassByName(TkvObject::GetXMLName(c)), c) << c->Name;
}

TEST(Fields, LeavingTheListUnlinksFromOtherFieldsWithoutFreeing)
{
  TObjectPtr<TkvDXFFieldList> list(new TkvDXFFieldList());
  TkvDXFField* a = NewField(u"A", list.get());
  TkvDXFField* b = NewField(u"B", list.get());
  TkvDXFField* c = NewField(u"C", list.get());
  a->AddChildField(b);
  a->AddChildField(c);
  b->AddChildField(c);
  b->AddChildField(c);

  // Removed: unlinked from every child list, alive and ownerless; the caller owns it now.
  ASSERT_TRUE(list->RemoveEntity(c));
  EXPECT_EQ(a->ChildFieldCount(), 1);
  EXPECT_EQ(a->GetChildField(0), b);
  EXPECT_EQ(b->ChildFieldCount(), 0);
  EXPECT_EQ(c->GetOwner(), nullptr);
  EXPECT_EQ(c->GetName(), u"C");
  FreeObject(c);

  // Deleted by index: the same.
  TkvDXFField* removed = static_cast<TkvDXFField*>(list->DeleteEntity(list->IndexOfEntity(b)));
  ASSERT_EQ(removed, b);
  EXPECT_EQ(a->ChildFieldCount(), 0);
  FreeObject(removed);

  // A field freed while another still refers to it leaves a nil child, never a dangling one.
  TkvDXFField* d = NewField(u"D");
  a->AddChildField(d);
  TkvDXFField* e = NewField(u"E", list.get());
  e->AddChildField(a);  // a is in the list: freeing the list frees it whatever e's reference
  list.reset();
}

TEST(Fields, CopyMakesNewChildrenAddedToTheSourcesList)
{
  TObjectPtr<TkvDXFFieldList> list(new TkvDXFFieldList());
  TkvDXFField* root = NewField(u"ROOT", list.get());
  TkvDXFField* child = NewField(u"CHILD", list.get());
  child->SetFieldCode(u"\\AcVar Date");
  child->Cache().AddString(0, u"1/2/2024", 301);
  child->ObjectIDs().Add(0x42);
  root->AddChildField(child);
  root->SetFieldCode(u"%<\\_FldIdx 0>%");

  TkvDXFField* copy = NewField(u"", list.get());
  copy->AssignEntity(root);
  EXPECT_EQ(copy->GetName(), u"ROOT");
  EXPECT_EQ(copy->GetFieldCode(), root->GetFieldCode());
  ASSERT_EQ(copy->ChildFieldCount(), 1);
  TkvDXFField* childCopy = copy->GetChildField(0);
  ASSERT_NE(childCopy, child);
  EXPECT_EQ(childCopy->GetFieldCode(), u"\\AcVar Date");
  EXPECT_EQ(childCopy->Cache().GetDataString(0), u"1/2/2024");
  EXPECT_EQ(childCopy->Cache().GetGroupCode(0), 301);
  ASSERT_EQ(childCopy->ObjectIDs().Count(), 1);
  EXPECT_EQ(childCopy->ObjectIDs()[0], 0x42);
  EXPECT_EQ(childCopy->GetOwner(), list.get());
  EXPECT_EQ(list->GetCount(), 4);
}

TEST(Fields, CopyOfACyclicOrSharedGraphEnds)
{
  // A field among its own descendants: root -> a -> b -> root, and b -> b.
  TObjectPtr<TkvDXFFieldList> list(new TkvDXFFieldList());
  TkvDXFField* root = NewField(u"ROOT", list.get());
  TkvDXFField* a = NewField(u"A", list.get());
  TkvDXFField* b = NewField(u"B", list.get());
  root->AddChildField(a);
  a->AddChildField(b);
  b->AddChildField(root);
  b->AddChildField(b);

  TObjectPtr<TkvDXFField> copy(NewField(u""));
  copy->AssignEntity(root);
  // The copy holds copies of a and b, and no reference that closes a cycle.
  const std::set<TkvDXFField*> reached = Reachable(copy.get());
  EXPECT_EQ(reached.size(), 3u);
  for (TkvDXFField* f : {root, a, b}) EXPECT_FALSE(reached.contains(f));
  ASSERT_EQ(copy->ChildFieldCount(), 1);
  TkvDXFField* bCopy = copy->GetChildField(0)->GetChildField(0);
  ASSERT_NE(bCopy, nullptr);
  EXPECT_EQ(bCopy->GetName(), u"B");
  EXPECT_EQ(bCopy->ChildFieldCount(), 0);

  // A ladder of 40 levels where each level refers twice to the next: each field is copied once and shared.
  std::vector<TkvDXFField*> ladder;
  for (int i = 0; i < 40; ++i) ladder.push_back(NewField(u"L", list.get()));
  for (int i = 0; i + 1 < 40; ++i) {
    ladder[i]->AddChildField(ladder[i + 1]);
    ladder[i]->AddChildField(ladder[i + 1]);
  }
  const int before = list->GetCount();
  TObjectPtr<TkvDXFField> ladderCopy(NewField(u""));
  ladderCopy->AssignEntity(ladder[0]);
  EXPECT_EQ(Reachable(ladderCopy.get()).size(), 40u);
  EXPECT_EQ(list->GetCount(), before + 39);
}

TEST(Fields, CopyFollowsANestingChainToItsLimit)
{
  // Fields that belong to no list: each lives through its parent's reference, and so do the copies.
  TObjectPtr<TkvDXFField> root(NewField(u"N"));
  TkvDXFField* last = root.get();
  for (int i = 0; i < MaxFieldNesting + 10; ++i) {
    TkvDXFField* next = NewField(u"N");
    last->AddChildField(next);
    last = next;
  }
  TObjectPtr<TkvDXFField> copy(NewField(u""));
  copy->AssignEntity(root.get());
  EXPECT_EQ(Reachable(copy.get()).size(), size_t(MaxFieldNesting) + 1);
  // Letting the copy go frees its descendants (the leak checker would tell otherwise), and the source stays whole.
  copy.reset();
  EXPECT_EQ(Reachable(root.get()).size(), size_t(MaxFieldNesting) + 11);
}

TEST(Fields, TheDocumentsFieldListIsMadeOnceInObjects)
{
  RegisterTextClasses();
  auto doc = TkvDXFConverter::CreateEx();
  TkvDXFGroup* list = doc->FieldList();
  ASSERT_NE(list, nullptr);
  EXPECT_NE(dynamic_cast<TkvDXFFieldList*>(list), nullptr);
  EXPECT_EQ(list->GetName(), u"FIELDLIST");
  EXPECT_EQ(doc->GetSection(csObjects)->FindEntByName(u"FIELDLIST"), list);
  const int objects = doc->GetCount(csObjects);
  EXPECT_EQ(doc->FieldList(), list);
  EXPECT_EQ(doc->GetCount(csObjects), objects);
}
