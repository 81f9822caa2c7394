// Fields: the field code and its parts, copies of nested child fields, and the field list.
#include "text/DXFConvFields.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "foundation/kvFunctionText.h"

KV_IMPLEMENT_CLASS(TkvDXFField, TkvDXFOwneredItem)
KV_IMPLEMENT_CLASS(TkvDXFFieldList, TkvDXFDictionary)

namespace {

bool IsBlank(char16_t C) { return C <= u' '; }

UnicodeString TrimLeftBlanks(std::u16string_view S)
{
  while (!S.empty() && IsBlank(S.front())) S.remove_prefix(1);
  return UnicodeString(S);
}

UnicodeString TrimRightBlanks(std::u16string_view S)
{
  while (!S.empty() && IsBlank(S.back())) S.remove_suffix(1);
  return UnicodeString(S);
}

UnicodeString TrimBlanks(std::u16string_view S) { return TrimLeftBlanks(TrimRightBlanks(S)); }

constexpr std::u16string_view FormatSwitch = u"\\f";
constexpr std::u16string_view ExprEvaluator = u"AcExpr";

}  // namespace

// What one copy of a child-field graph keeps: the copy made of each source field (a field referred to from several
// parents is copied once and shared, as in the source), and the source fields on the path from the copy's root (a
// child that is one of them would make a field its own descendant: that reference is not copied).
struct TkvDXFField::TCopyState {
  std::unordered_map<const TkvDXFField*, TkvDXFField*> Copies;
  std::unordered_set<const TkvDXFField*> Path;
};

TkvDXFField::TkvDXFField()
    : FCache(new TkvCADExtendedData()), FDataSet(new TkvCADExtendedData()), FObjectIDs(std::make_unique<TkvInt64List>())
{
}

// ---------------------------------------------------------------------------------------------------------------
// Child fields.

TkvDXFField* TkvDXFField::GetChildField(int AIndex) const
{
  if (AIndex < 0 || AIndex >= ChildFieldCount()) return nullptr;
  return static_cast<TkvDXFField*>(FChildFields[static_cast<size_t>(AIndex)]->GetItem());
}

int TkvDXFField::AddChildField(TkvDXFField* AField)
{
  if (!AField) return -1;
  TObjectPtr<TkvTableItem> holder(new TkvTableItem());
  holder->SetItem(AField);
  FChildFields.push_back(std::move(holder));
  return ChildFieldCount() - 1;
}

bool TkvDXFField::RemoveChildField(TkvDXFField* AField)
{
  if (!AField) return false;
  bool found = false;
  for (size_t i = FChildFields.size(); i-- > 0;)
    if (FChildFields[i]->GetItem() == AField) {
      found = true;
      break;
    }
  if (!found) return false;
  // The holders' references go; the field must outlive them even when theirs were its last references.
  TkvNamedItem* record = AField->GetNamedItem();
  if (record) record->ObjAddRef();
  std::erase_if(FChildFields, [AField](const TObjectPtr<TkvTableItem>& H) { return H->GetItem() == AField; });
  if (record) record->ObjRelease();
  return true;
}

void TkvDXFField::ClearChildFields()
{
  // Taken out of the member first: a child freed by its holder can never reach this list again.
  std::vector<TObjectPtr<TkvTableItem>> old;
  old.swap(FChildFields);
  old.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Entity operations.

void TkvDXFField::ReleaseReferences()
{
  TkvDXFOwneredItem::ReleaseReferences();
  ClearChildFields();
  if (FCache) FCache->Clear();
  if (FDataSet) FDataSet->Clear();
  if (FObjectIDs) FObjectIDs->Clear();
}

void TkvDXFField::FreeOwnedParts()
{
  TkvDXFOwneredItem::FreeOwnedParts();
  ClearChildFields();
  FCache.reset();
  FDataSet.reset();
  FObjectIDs.reset();
}

UnicodeString TkvDXFField::BuildFieldCode() const
{
  UnicodeString code;
  if (FEvaluatorID.starts_with(u"Ac")) code = u"\\" + FEvaluatorID;
  if (!code.empty()) code += u' ';
  if (FEvaluatorID != ExprEvaluator)
    code += FExpression;
  else
    code += u"(" + FExpression + u")";
  if (FFormat2Digits) code += UnicodeString(u" ") + UnicodeString(FormatSwitch);
  if (!FOverflowFieldCode.empty()) code += u" \"" + FOverflowFieldCode + u"\"";
  return code;
}

void TkvDXFField::ParseFieldCode()
{
  UnicodeString expr = TrimBlanks(FFieldCode);
  const UnicodeString quoted = u"\"" + FOverflowFieldCode + u"\"";
  if (const size_t p = expr.find(quoted); p != UnicodeString::npos) expr = TrimRightBlanks(std::u16string_view(expr).substr(0, p));
  if (expr.ends_with(FormatSwitch)) {
    expr = TrimRightBlanks(std::u16string_view(expr).substr(0, expr.size() - FormatSwitch.size()));
    FFormat2Digits = true;
  }
  // The evaluator is looked for in the trimmed code, so that blanks before the code cannot shift the cut.
  if (!FEvaluatorID.empty())
    if (const size_t p = expr.find(FEvaluatorID); p != UnicodeString::npos)
      expr = TrimLeftBlanks(std::u16string_view(expr).substr(p + FEvaluatorID.size()));
  FExpression = StripParentheses(expr);
}

void TkvDXFField::Loaded(TkvDXFConverter* AConverter)
{
  TkvDXFOwneredItem::Loaded(AConverter);
  if (FFieldCode.empty())
    FFieldCode = BuildFieldCode();
  else
    ParseFieldCode();
}

void TkvDXFField::AssignFieldData(const TkvDXFField* ASource)
{
  FCache->AssignData(ASource->FCache.get());
  FDataSet->AssignData(ASource->FDataSet.get());
  FEvaluatorID = ASource->FEvaluatorID;
  FExpression = ASource->FExpression;
  FFieldCode = ASource->FFieldCode;
  FFormat2Digits = ASource->FFormat2Digits;
  FObjectIDs->Assign(ASource->FObjectIDs.get());
  FOverflowFieldCode = ASource->FOverflowFieldCode;
}

void TkvDXFField::CopyChildFields(const TkvDXFField* ASource, TCopyState& AState, int ADepth)
{
  if (ADepth >= MaxFieldNesting) return;
  TkvDXFEntity* owner = ASource->GetOwner();
  for (int i = 0; i < ASource->ChildFieldCount(); ++i) {
    const TkvDXFField* child = ASource->GetChildField(i);
    if (!child || AState.Path.contains(child)) continue;
    if (const auto it = AState.Copies.find(child); it != AState.Copies.end()) {
      AddChildField(it->second);
      continue;
    }
    TObjectPtr<TkvDXFField> copy = CreateInstance<TkvDXFField>(child->ClassType());
    if (!copy) continue;
    copy->TkvDXFOwneredItem::AssignEntity(child);
    copy->AssignFieldData(child);
    AState.Copies.emplace(child, copy.get());
    AState.Path.insert(child);
    copy->CopyChildFields(child, AState, ADepth + 1);
    AState.Path.erase(child);
    TkvDXFField* added = copy.release();
    AddChildField(added);  // the holder's reference keeps it; the last parent that lets go frees it
    if (owner) owner->AddEntity(added);
  }
}

void TkvDXFField::AssignEntity(const TkvDXFEntity* ASource)
{
  TkvDXFOwneredItem::AssignEntity(ASource);
  const auto* source = dynamic_cast<const TkvDXFField*>(ASource);
  if (!source || source == this) return;
  // The old children go only after the copy: the source may be one of them, or be held through one of them.
  std::vector<TObjectPtr<TkvTableItem>> oldChildren;
  oldChildren.swap(FChildFields);
  TCopyState state;
  state.Path.insert(source);
  state.Path.insert(this);
  CopyChildFields(source, state, 0);
  AssignFieldData(source);
  oldChildren.clear();
}

UnicodeString TkvDXFField::EntName() const { return TkvDXFOwneredItem::EntName() + u" " + FFieldCode; }

// ---------------------------------------------------------------------------------------------------------------
// TkvDXFFieldList.

void TkvDXFFieldList::ChildListNotify(TkvDXFEntity* AChild, TListNotification AAction)
{
  TkvDXFDictionary::ChildListNotify(AChild, AAction);
  if (AAction != lnExtracted && AAction != lnDeleted) return;
  auto* field = EntityAs<TkvDXFField>(AChild);
  if (!field) return;
  for (int i = 0; i < GetCount(); ++i)
    if (auto* other = EntityAs<TkvDXFField>(GetEntity(i))) other->RemoveChildField(field);
}
