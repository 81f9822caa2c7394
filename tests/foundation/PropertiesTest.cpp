/*
 * Checks how model classes get their property and XML names, how registries find a class by such a
 * name, and how an object is read from and written to XML nodes. Small classes declared here stand
 * in for model classes, and a probe records which attributes and children FromXML passes to its
 * readers. Errors from a read go to a result node that the test supplies, or nowhere when it is
 * null. GlobalkvTypes and GlobalkvObjectsInfo are shared by the whole program, so what one test
 * adds stays there for the tests that run after it.
 */
#include "foundation/Properties.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Classes named as the model names its classes; they live in this file only.
class TkvDXFLine : public TkvListObject {
public:
  KV_DECLARE_CLASS()
};
KV_IMPLEMENT_CLASS(TkvDXFLine, TkvListObject)

class TkvDXFArc : public TkvDXFLine {
public:
  KV_DECLARE_CLASS()
};
// Arc descends from Line so that the tests can tell an exact class match from mere inheritance.
KV_IMPLEMENT_CLASS(TkvDXFArc, TkvDXFLine)

class TkvCADHatch : public TkvListObject {
public:
  KV_DECLARE_CLASS()
};
KV_IMPLEMENT_CLASS(TkvCADHatch, TkvListObject)

class Tkv2DArc : public TkvListObject {
public:
  KV_DECLARE_CLASS()
};
KV_IMPLEMENT_CLASS(Tkv2DArc, TkvListObject)

class TkvLines : public TkvListObject {
public:
  KV_DECLARE_CLASS()
};
KV_IMPLEMENT_CLASS(TkvLines, TkvListObject)

class TPlainThing : public TkvListObject {
public:
  // The class name lacks the prefix that the other classes here carry, so its property name is the
  // class name unchanged.
  KV_DECLARE_CLASS()
};
KV_IMPLEMENT_CLASS(TPlainThing, TkvListObject)

// A class that names itself; its descendants inherit the name.
class TkvDXFConverter : public TkvListObject {
public:
  KV_DECLARE_CLASS()
};
// The last argument fixes the property name, which is then not derived from the class name. A
// descendant without a name of its own shares it, so two classes answer to "Converter".
KV_IMPLEMENT_CLASS_EX(TkvDXFConverter, TkvListObject::StaticClass(), u"Converter")

class TkvDWGConverter : public TkvDXFConverter {
public:
  KV_DECLARE_CLASS()
};
KV_IMPLEMENT_CLASS(TkvDWGConverter, TkvDXFConverter)

// Reads "Name" and "Point", records what reached its readers, and can stop on a given id.
class TkvDXFProbe : public TkvListObject {
public:
  KV_DECLARE_CLASS()

  int ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode*, bool AIsChild) override
  {
    // Recorded before the stop check, so the node at which a read stops still appears in the list.
    Seen.push_back(ANode->Name() + (AIsChild ? u"/child" : u"/attr"));
    // The answer steers FromXML: 0 means the node was read, 1 ends the whole read, and -1 leaves
    // the node to be reported as unsupported.
    if (AId.Id == StopOn) return 1;
    if (AId.Id == 6) {
      Name = ANode->ValueAsStr();
      return 0;
    }
    if (AId.Id == 12) {
      Point = ANode->ValueAsFPoint();
      return 0;
    }
    // A child element named after a registered class arrives under this one id, and the class
    // itself comes with it in ObjClass.
    if (AId.Id == XMLIdRegisteredClass) {
      ClassSeen = AId.ObjClass;
      return 0;
    }
    return -1;
  }
  int ReadXMLSubNodes(TkvNodeSample* ANode, IkvResultNode*) override
  {
    SubNodes = ANode->ChildNodesCount();
    return 0;
  }
  void FinishFromXML() override { Finished = true; }
  UnicodeString GetStrValue() const override { return Name; }
  bool SetStrValue(const UnicodeString& S) override
  {
    Name = S;
    return true;
  }

  std::vector<UnicodeString> Seen;
  UnicodeString Name;
  TFPoint Point;
  TClass ClassSeen = nullptr;
  // Starts at -1 so that a reader that was not called differs from one that found no children.
  int SubNodes = -1;
  bool Finished = false;
  int StopOn = -1;
};
KV_IMPLEMENT_CLASS(TkvDXFProbe, TkvListObject)

class TResultNode : public IkvResultNode {
public:
  TkvNode* GetResultNode() override { return &Root; }
  TkvNode* GetUpdateNode() override { return &Updates; }
  TkvNode* GetErrorNode() override { return &Errors; }

  // Collects the message texts in the order in which they were reported.
  std::vector<UnicodeString> Messages() const
  {
    std::vector<UnicodeString> out;
    for (TkvNodeSample* e : Errors.GetChildsEnumerable()) out.push_back(e->GetAttributeByName(u"Message")->ValueAsStr());
    return out;
  }

  // The nodes are members, so the pointers handed out above hold as long as this object lives.
  TkvNode Root, Updates, Errors;
};

}  // namespace

TEST(Properties, PropertyNamesComeFromTheClassNames)
{
  const std::map<TClass, std::u16string_view> expected{
      {TkvDXFLine::StaticClass(), u"Line"},        {TkvCADHatch::StaticClass(), u"Hatch"},
      {Tkv2DArc::StaticClass(), u"hArc"},          {TkvLines::StaticClass(), u"Lines"},
      {TPlainThing::StaticClass(), u"TPlainThing"}, {TkvDXFConverter::StaticClass(), u"Converter"},
      {TkvDWGConverter::StaticClass(), u"Converter"},
  };
  for (const auto& [cls, name] : expected) {
    EXPECT_EQ(TkvObject::GetPropertyName(cls), name) << cls->Name;
    // The XML name is the property name with "cst" in front, for fixed and derived names alike.
    EXPECT_EQ(TkvObject::GetXMLName(cls), u"cst" + UnicodeString(name)) << cls->Name;
  }
  TkvDXFLine line;
  EXPECT_EQ(line.GetPropertyName(), u"Line");
  EXPECT_EQ(line.GetStrValue(), u"Line");
  EXPECT_EQ(line.GetXMLNodeName(), u"cstLine");
  // The base class gives its property name as its string value and refuses to have it set; a class
  // with a real value overrides both, as the probe does.
  EXPECT_FALSE(line.SetStrValue(u"x"));
  EXPECT_FALSE(line.IsLikeGroup());
  EXPECT_TRUE(line.IsSameValue(&line));
  TkvDXFLine other;
  // Two objects of one class are not the same value by default; the object compared with itself
  // above is.
  EXPECT_FALSE(line.IsSameValue(&other));

  // The article follows the first letter of the name: "an Arc", but "a Line" and "a hArc".
  EXPECT_EQ(TkvListObject::XMLDescription(TkvDXFArc::StaticClass()), u"Represents an Arc in a Drawing Database.");
  EXPECT_EQ(TkvListObject::XMLDescription(TkvDXFLine::StaticClass()), u"Represents a Line in a Drawing Database.");
  EXPECT_EQ(TkvListObject::XMLDescription(Tkv2DArc::StaticClass()), u"Represents a hArc in a Drawing Database.");
}

TEST(Properties, ClassesAreCreatedByTheirXMLNames)
{
  // This is the program-wide registry that FindRegisteredClass searches too, as the look-ups below
  // show.
  TkvGlobalkvTypes& types = GlobalkvTypes();
  types.AddClass(TkvDXFLine::StaticClass());
  types.AddClass(TkvDXFArc::StaticClass());
  types.AddClass(TkvNode::StaticClass());  // not an object class: ignored

  EXPECT_EQ(types.GetClassByName(u"cstLine"), TkvDXFLine::StaticClass());
  // Look-up ignores case. GetClassByName expects the "cst" prefix, while GetClass takes the bare
  // property name.
  EXPECT_EQ(types.GetClassByName(u"CSTARC"), TkvDXFArc::StaticClass());
  EXPECT_EQ(types.GetClass(u"LINE"), TkvDXFLine::StaticClass());
  EXPECT_EQ(FindRegisteredClass(u"cstArc"), TkvDXFArc::StaticClass());
  EXPECT_EQ(FindRegisteredClass(u"cstNoSuchThing"), nullptr);
  EXPECT_EQ(FindRegisteredClass(u"cstNode"), nullptr);

  // The exact class comes back, not a relative.
  TObjectPtr<TkvObject> arc = CreateInstance<TkvObject>(FindRegisteredClass(u"cstArc"));
  ASSERT_NE(arc, nullptr);
  // typeid on a reference to a polymorphic object gives its dynamic class, so this proves that an
  // arc was created and not a line.
  const TkvObject& arcObject = *arc;
  EXPECT_TRUE(typeid(arcObject) == typeid(TkvDXFArc));
  EXPECT_TRUE(IsExactClass(arc.get(), TkvDXFArc::StaticClass()));
  EXPECT_FALSE(IsExactClass(arc.get(), TkvDXFLine::StaticClass()));
  EXPECT_TRUE(arc->ClassType()->InheritsFrom(TkvDXFLine::StaticClass()));
  // An abstract class makes nothing.
  EXPECT_EQ(CreateInstance<TkvObject>(TkvObject::StaticClass()), nullptr);
  EXPECT_EQ(CreateInstance<TkvDXFArc>(TkvDXFLine::StaticClass()), nullptr);  // a line is not an arc
}

// The name tables are made on the first look-up: classes registered and ordered after one are found as well.
TEST(Properties, ClassesRegisteredAfterALookUpAreFound)
{
  // A registry of its own keeps the count independent of what other tests have added to the global
  // one.
  TkvGlobalkvTypes types;
  types.AddClass(TkvDXFLine::StaticClass());
  types.Sort();
  EXPECT_EQ(types.GetClassByName(u"cstLine"), TkvDXFLine::StaticClass());
  // This miss comes after the name tables exist, so the arc added next is found only if the tables
  // take in later additions.
  EXPECT_EQ(types.GetClass(u"arc"), nullptr);
  types.AddClass(TkvDXFArc::StaticClass());
  types.AddClass(TkvDWGConverter::StaticClass());
  types.Sort();
  types.AddClass(TkvDXFConverter::StaticClass());
  EXPECT_EQ(types.Count(), 4);
  EXPECT_EQ(types.GetClass(u"ARC"), TkvDXFArc::StaticClass());
  EXPECT_EQ(types.GetClassByClassName("TkvDXFArc"), TkvDXFArc::StaticClass());
  // Both converters share one name. The DWG one was added first and wins, even though a Sort came
  // between the two additions; by class name each is still found.
  EXPECT_EQ(types.GetClass(u"converter"), TkvDWGConverter::StaticClass());  // the first registered of a name
  EXPECT_EQ(types.GetClassByClassName("TkvDXFConverter"), TkvDXFConverter::StaticClass());
  EXPECT_EQ(types.GetClass(u"line"), TkvDXFLine::StaticClass());
}

TEST(Properties, XMLNameIndexAndTable)
{
  EXPECT_EQ(XMLNameIndex(u""), 0);
  // The name stands at ids 46 and 211, as the table check below shows. The look-up ignores case
  // and must give the same one each time.
  EXPECT_EQ(XMLNameIndex(u"Area"), 46);  // the lower of two equal names
  EXPECT_EQ(XMLNameIndex(u"AREA"), 46);
  EXPECT_EQ(XMLNameIndex(u"subentities"), XMLIdSubEntities);
  EXPECT_EQ(XMLNameIndex(u"OriginalName"), 213);
  EXPECT_EQ(XMLNameIndex(u"LineWeight"), 1);
  EXPECT_EQ(XMLNameIndex(u"NoSuchProperty"), 0);
  EXPECT_EQ(XMLProperty(211).Name, u"Area");
  EXPECT_TRUE(XMLProperty(XMLIdRegisteredClass).Name.empty());

  std::map<TkvDataType, int> kinds;
  // Counts the ids below the reserved one, so names placed after it do not change these totals.
  for (int id = 1; id < XMLIdRegisteredClass; ++id) ++kinds[XMLProperty(id).Kind];
  EXPECT_EQ(kinds[dtDouble], 64);
  EXPECT_EQ(kinds[dtTFPoint], 41);
  EXPECT_EQ(kinds[dtBool], 23);
  EXPECT_EQ(kinds[dtString], 22);
  EXPECT_EQ(kinds[dtInteger], 20);
  EXPECT_EQ(kinds[dtList], 14);
  EXPECT_EQ(kinds[dtEntName], 8);
  EXPECT_EQ(XMLProperty(XMLNameIndex(u"Handle")).Kind, dtEntHandle);
  EXPECT_EQ(XMLProperty(XMLNameIndex(u"ImageDef")).Kind, dtHandle);
  EXPECT_EQ(XMLProperty(XMLNameIndex(u"Vertex")).Kind, dtListItem);
  EXPECT_EQ(XMLProperty(XMLNameIndex(u"ArrowType")).Kind, dtByte);
  for (int id = 1; id < XMLIdRegisteredClass; ++id) EXPECT_FALSE(XMLProperty(id).Description.empty()) << id;
  // The names after the reserved id are found as well; the reserved id is never an answer.
  for (int id = 1; id < XMLPropertyCount; ++id) {
    if (id == XMLIdRegisteredClass) continue;
    // Names can occur twice, so the id found may be lower than the one asked for; comparing the
    // names rather than the ids allows for that.
    const uint8_t found = XMLNameIndex(XMLProperty(id).Name);
    EXPECT_NE(found, XMLIdNone) << id;
    EXPECT_EQ(XMLProperty(found).Name, XMLProperty(id).Name) << id;
  }
  EXPECT_EQ(XMLProperty(XMLNameIndex(u"prompt")).Kind, dtString);
}

TEST(Properties, FromXMLReportsWhatNoClassReadsAndGoesOn)
{
  // Without this registration the cstLine child would be just another unknown element, and
  // ClassSeen would stay null.
  GlobalkvTypes().AddClass(TkvDXFLine::StaticClass());
  TkvParser parser;
  // Switched on before loading, since the source positions checked at the end are gathered while
  // the text is parsed.
  parser.SetDebugInfo(true);
  ASSERT_TRUE(parser.LoadFromString(u"<cstProbe Name=\"P1\" Bogus=\"1\" Point=\"1,2,3\" SubEntities=\"x\">\r\n"
                                    u"  <SubEntities><a/><b/></SubEntities>\r\n"
                                    u"  <Whatever/>\r\n"
                                    u"  <cstLine/>\r\n"
                                    u"</cstProbe>"));
  TkvNodeSample* element = parser.ROOT().GetNode(0);
  ASSERT_NE(element, nullptr);

  TkvDXFProbe probe;
  TResultNode result;
  EXPECT_EQ(probe.FromXML(element, &result), 0);
  EXPECT_EQ(probe.Name, u"P1");
  EXPECT_EQ(probe.Point, (TFPoint{1, 2, 3}));
  // The two children are the a and b elements inside SubEntities; the reader gets that element,
  // not the root.
  EXPECT_EQ(probe.SubNodes, 2);
  EXPECT_EQ(probe.ClassSeen, TkvDXFLine::StaticClass());
  EXPECT_TRUE(probe.Finished);
  // "SubEntities" reaches ReadXMLSubNodes only as a child; as an attribute it is unsupported.
  EXPECT_EQ(result.Messages(), (std::vector<UnicodeString>{u"Unsupported Attribute Bogus",
                                                           u"Unsupported Attribute SubEntities",
                                                           u"Unsupported Child Whatever"}));
  // The report carries the source position (column, line).
  const TkvNodeSample* first = result.Errors.GetChildNode(0);
  ASSERT_NE(first->GetAttributeByName(u"Position"), nullptr);
  EXPECT_EQ(first->GetAttributeByName(u"Position")->ValueAsStr(), u"21,1");
  EXPECT_EQ(first->GetAttributeByName(u"Position")->ValueData()->DataType(), dtPoint);

  // Without a collector nothing is reported and the read still goes on.
  TkvDXFProbe quiet;
  // The unsupported nodes do not change the result: it is 0 with or without a collector.
  EXPECT_EQ(quiet.FromXML(element, nullptr), 0);
  EXPECT_EQ(quiet.Name, u"P1");
}

TEST(Properties, AReaderThatAnswersOneStopsTheRead)
{
  TkvParser parser;
  ASSERT_TRUE(parser.LoadFromString(u"<cstProbe Name=\"A\" Point=\"1,1\"><Child/></cstProbe>"));
  TkvDXFProbe probe;
  probe.StopOn = 6;  // "Name"
  EXPECT_EQ(probe.FromXML(parser.ROOT().GetNode(0), nullptr), 1);
  // Point and Child come after the stop and do not reach the reader, and the finishing call is
  // skipped as well.
  EXPECT_EQ(probe.Seen, (std::vector<UnicodeString>{u"Name/attr"}));
  EXPECT_FALSE(probe.Finished);
}

TEST(Properties, XMLErrorMessagesByCode)
{
  TkvNode errors;
  TkvNode source;
  // The prefix is part of the full name; the message for code 0 must show it whole.
  source.SetFullName(u"p:Thing");
  // Code 0 builds its message from the node's name, while the other codes shown here have fixed
  // texts.
  const std::vector<std::pair<uint8_t, std::u16string_view>> cases{
      {1, u"The lineweight value is out of range."}, {4, u"value error"}, {6, u"Not the correct name."},
      {197, u"The globalwidth value is out of range."}, {70, u"Width"}, {0, u"Unsupported Child p:Thing"}};
  for (const auto& [code, message] : cases) {
    // Emptied for each case so that the single child examined below belongs to the current code.
    errors.Clear();
    TkvListObject::AddXMLError(&errors, 1, code, &source);
    ASSERT_EQ(errors.ChildNodesCount(), 1);
    EXPECT_EQ(errors.GetChildNode(0)->Name(), u"Error");
    EXPECT_EQ(errors.GetChildNode(0)->GetAttributeByName(u"Message")->ValueAsStr(), message);
    // The source node was built by hand and not parsed, so it has no position to report.
    EXPECT_EQ(errors.GetChildNode(0)->GetAttributeByName(u"Position"), nullptr);
  }
  // Only elements and attributes are reported; nil collectors are fine.
  errors.Clear();
  TkvNodeComment comment;
  TkvListObject::AddXMLError(&errors, 0, 0, &comment);
  TkvListObject::AddXMLError(nullptr, 0, 0, &source);
  EXPECT_EQ(errors.ChildNodesCount(), 0);
}

TEST(Properties, AddPropertyComparesExactClasses)
{
  plat::TList list;
  TkvDXFLine line1, line2;
  TkvDXFArc arc;
  TkvListObject::AddProperty(list, &line1, opAddIfNotExist);
  TkvListObject::AddProperty(list, &line2, opAddIfNotExist);  // same class: not added
  TkvListObject::AddProperty(list, &arc, opAddIfNotExist);    // a subclass is another class
  EXPECT_EQ(list.Count(), 2);
  // opAdd skips the class check, so a second line gets in beside the first.
  TkvListObject::AddProperty(list, &line2, opAdd);
  EXPECT_EQ(list.Count(), 3);

  // Both lines go in one call and the arc stays, since a descendant does not count as the class.
  // The removed objects live on the stack, so removal must not free them.
  TkvObject::RemoveProperty(list, TkvDXFLine::StaticClass());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(0), &arc);

  TkvDXFProbe named;
  named.Name = u"copied";
  TkvListObject::AddPropertyCopy(list, &named);
  ASSERT_EQ(list.Count(), 2);
  auto* copy = static_cast<TkvDXFProbe*>(list.Get(1));
  EXPECT_TRUE(typeid(*copy) == typeid(TkvDXFProbe));
  EXPECT_EQ(copy->Name, u"copied");
  // The copy is a separate heap object and the list does not free it, so the test does. The other
  // entries are on the stack.
  FreeObject(copy);
}

TEST(Properties, ToXMLAndEnumType)
{
  TkvNode parent;
  TkvDXFLine line;
  // The new node goes under the parent and points back to the very object it was made from, not to
  // a copy; its value is left undefined.
  TkvNode* node = line.ToXML(&parent, {});
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Name(), u"cstLine");
  EXPECT_EQ(node->Entity(), &line);
  EXPECT_EQ(node->ValueData()->DataType(), dtUndefined);
  EXPECT_EQ(line.ToXML(nullptr, {}), nullptr);

  EXPECT_EQ(line.EnumType(), opObject);
  // Before this, a class without an entry reports opObject. The entry applies to the hatch class
  // alone, so the line still reports opObject afterwards.
  GlobalkvObjectsInfo().AddInfo(TkvCADHatch::StaticClass(), opWidth);
  TkvCADHatch hatch;
  EXPECT_EQ(hatch.EnumType(), opWidth);
  EXPECT_EQ(line.EnumType(), opObject);
}
