// Fields: field codes parsed into their parts and built from them, and a graph of child fields (shared children,
// cycles, deep chains) copied, cut apart by the field list and freed.
//
// The input is read as a program: the number of fields, then per field its evaluator, code, expression, overflow
// text and switches, then child links between fields, then which fields leave the list.
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "text/DXFConvFields.h"
#include "text/DXFConvText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  static const char16_t* Evaluators[] = {u"AcVar", u"AcExpr", u"AcObjProp", u"AcDiesel", u"_text", u""};
  FuzzedDataProvider input(Data, Size);
  TObjectPtr<TkvDXFFieldList> list(new TkvDXFFieldList());
  std::vector<TkvDXFField*> fields;
  const int count = input.ConsumeIntegralInRange<int>(1, 12);
  for (int i = 0; i < count; ++i) {
    TObjectPtr<TkvDXFField> field(new TkvDXFField());
    const int evaluator = input.ConsumeIntegralInRange<int>(0, std::size(Evaluators));
    field->SetEvaluatorID(evaluator < int(std::size(Evaluators)) ? UnicodeString(Evaluators[evaluator])
                                                                 : Utf8ToUnicode(input.ConsumeRandomLengthString(16)));
    field->SetFieldCode(Utf8ToUnicode(input.ConsumeRandomLengthString(200)));
    field->SetExpression(Utf8ToUnicode(input.ConsumeRandomLengthString(100)));
    field->SetOverflowFieldCode(Utf8ToUnicode(input.ConsumeRandomLengthString(40)));
    field->SetFormat2Digits(input.ConsumeBool());
    field->ObjectIDs().Add(input.ConsumeIntegral<int64_t>());
    list->AddEntity(field.get());
    fields.push_back(field.release());
  }
  // Child links, cycles and repeats allowed.
  const int links = input.ConsumeIntegralInRange<int>(0, 40);
  for (int k = 0; k < links; ++k) {
    TkvDXFField* parent = fields[input.ConsumeIntegralInRange<size_t>(0, fields.size() - 1)];
    parent->AddChildField(fields[input.ConsumeIntegralInRange<size_t>(0, fields.size() - 1)]);
  }
  for (TkvDXFField* f : fields) {
    f->Loaded(nullptr);
    f->BuildFieldCode();
    f->ParseFieldCode();
    f->EntName();
  }
  // Copies outside the list (their children copied too, held by the copies).
  std::vector<TObjectPtr<TkvDXFField>> copies;
  for (TkvDXFField* f : fields) {
    copies.emplace_back(new TkvDXFField());
    copies.back()->AssignEntity(f);
  }
  // Fields leaving the list: extracted (and freed by the test) or deleted with freeing.
  while (!fields.empty() && input.remaining_bytes() > 0) {
    const size_t i = input.ConsumeIntegralInRange<size_t>(0, fields.size() - 1);
    TkvDXFField* f = fields[i];
    fields.erase(fields.begin() + std::ptrdiff_t(i));
    list->RemoveEntity(f);
    for (TkvDXFField* other : fields)
      for (int c = 0; c < other->ChildFieldCount(); ++c)
        qfuzz::Check(other->GetChildField(c) != f, "a field that left the list is still a child");
    FreeObject(f);
  }
  for (const auto& copy : copies)
    for (int c = 0; c < copy->ChildFieldCount(); ++c)
      if (TkvDXFField* child = copy->GetChildField(c)) child->GetFieldCode();
  return 0;
}

void qfuzz::FuzzSeeds(qfuzz::Seeds& ASeeds)
{
  // Field codes as drawings hold them (the strings go at the front; the trailer of counts is read from the end).
  const auto program = [](const std::vector<std::string>& AStrings, const std::string& ATrailer) {
    std::string s;
    for (const std::string& t : AStrings) {
      for (char c : t) {
        s += c;
        if (c == '\\') s += c;  // FuzzedDataProvider reads "\\" as one backslash; "\" then another ends a string
      }
      s += "\\x";
    }
    return s + ATrailer;
  };
  ASeeds.Add("date", program({"\\AcVar Date \\f \"M/d/yyyy\"", "Date", "M/d/yyyy"}, std::string("\x01\x00\x00\x00", 4)));
  ASeeds.Add("nested", program({"\\AcObjProp Object(%<\\_ObjId 42>%).Area", "Object(%<\\_ObjId 42>%).Area", "",
                                "\\AcExpr (1+2)", "1+2", "", "x \\f", "x", ""},
                               std::string("\x05\x01\x02\x03\x00\x01\x02\x02\x01\x00\x02\x03\x02", 13)));
}
