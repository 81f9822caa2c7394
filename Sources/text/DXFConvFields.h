// Fields (FIELD objects, TkvDXFField) and the dictionary that holds the fields of an object (FIELDLIST,
// TkvDXFFieldList).
//
// A field keeps the definition of a computed text: its field code and the parts of the code (evaluator, expression,
// format switch, overflow text), its cached and data values, the handles of the objects it refers to, and nested
// child fields. Fields are not evaluated here.
//
// Child fields live in a field list (their owner). A field refers to each child through a counting holder, so a
// child that no list owns (a copy of a field that belongs to no list) lives as long as a parent refers to it, and a
// child freed by its list leaves a nil holder behind instead of a dangling pointer.
#pragma once

#include <cstdint>
#include <vector>

#include "document/DXFConvDictionaries.h"
#include "document/DXFConvTableItems.h"
#include "foundation/ExtData.h"
#include "foundation/kvLists.h"

// The deepest nesting of child fields that a copy follows; children below it are not copied.
constexpr int MaxFieldNesting = 64;

class TkvDXFField : public TkvDXFOwneredItem {
public:
  KV_DECLARE_CLASS()

  TkvDXFField();

  TkvCADExtendedData& Cache() const { return *FCache; }
  TkvCADExtendedData& DataSet() const { return *FDataSet; }
  TkvInt64List& ObjectIDs() const { return *FObjectIDs; }

  const UnicodeString& GetEvaluatorID() const { return FEvaluatorID; }
  void SetEvaluatorID(const UnicodeString& AValue) { FEvaluatorID = AValue; }
  const UnicodeString& GetExpression() const { return FExpression; }
  void SetExpression(const UnicodeString& AValue) { FExpression = AValue; }
  const UnicodeString& GetFieldCode() const { return FFieldCode; }
  void SetFieldCode(const UnicodeString& AValue) { FFieldCode = AValue; }
  bool GetFormat2Digits() const { return FFormat2Digits; }
  void SetFormat2Digits(bool AValue) { FFormat2Digits = AValue; }
  const UnicodeString& GetOverflowFieldCode() const { return FOverflowFieldCode; }
  void SetOverflowFieldCode(const UnicodeString& AValue) { FOverflowFieldCode = AValue; }

  // --- Child fields (not owned; each held through a counting holder) ---------------------------------------------
  int ChildFieldCount() const { return static_cast<int>(FChildFields.size()); }
  // Nil outside 0 .. ChildFieldCount - 1, and for a child that was freed meanwhile.
  TkvDXFField* GetChildField(int AIndex) const;
  // Appends AField (nil is refused); answers its position, -1 when refused.
  int AddChildField(TkvDXFField* AField);
  // Removes every occurrence of AField; the field itself is never freed by this (the caller keeps a reference while
  // it drops the holders). Answers whether there was one.
  bool RemoveChildField(TkvDXFField* AField);
  void ClearChildFields();

  // --- Entity operations -----------------------------------------------------------------------------------------
  // The inherited step, then the child list, both value containers and the handle list are emptied.
  void ReleaseReferences() override;
  void FreeOwnedParts() override;
  // The base step, then the field code is built from its parts when it is empty, else the parts are taken from it.
  void Loaded(TkvDXFConverter* AConverter) override;
  // The name, the cached and data values item by item, copies of the child fields (see the source), then evaluator,
  // expression, code, format switch, object handles and overflow text.
  void AssignEntity(const TkvDXFEntity* ASource) override;
  // The name (the kind name when empty), a space and the field code.
  UnicodeString EntName() const override;

  // Builds the field code from evaluator, expression, format switch and overflow text.
  UnicodeString BuildFieldCode() const;
  // Takes expression and format switch from the field code (the evaluator and the overflow text stay).
  void ParseFieldCode();

private:
  struct TCopyState;
  // Appends copies of ASource's children to the (empty) child list; ADepth is this field's nesting below the copy's root.
  void CopyChildFields(const TkvDXFField* ASource, TCopyState& AState, int ADepth);
  // Everything but name and children.
  void AssignFieldData(const TkvDXFField* ASource);

  TObjectPtr<TkvCADExtendedData> FCache;
  std::vector<TObjectPtr<TkvTableItem>> FChildFields;
  TObjectPtr<TkvCADExtendedData> FDataSet;
  UnicodeString FEvaluatorID;
  UnicodeString FExpression;
  UnicodeString FFieldCode;
  bool FFormat2Digits = false;
  std::unique_ptr<TkvInt64List> FObjectIDs;
  UnicodeString FOverflowFieldCode;
};

// The fields of an object. A field that leaves the list (extracted or deleted) is also removed from the child list
// of every field in the list; it is not freed by that.
class TkvDXFFieldList : public TkvDXFDictionary {
public:
  KV_DECLARE_CLASS()

  void ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction) override;
};
