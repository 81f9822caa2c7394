// Object-property bases (TkvObject, TkvListObject) and the registries of classes and objects.
#include "foundation/Properties.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------------------------
// TkvObject.

KV_IMPLEMENT_CLASS_EX(TkvObject, nullptr, nullptr)

UnicodeString TkvObject::GetPropertyName(TClass AClass)
{
  // A null class gives an empty name, so the code below can read AClass->Name without a test.
  if (!AClass) return {};
  // The nearest class in the Parent chain that has a PropertyName wins, so a class's own record
  // overrides its ancestor's. The prefix rules below apply only when the whole chain has none, and
  // they work on the name of AClass itself.
  for (TClass c = AClass; c; c = c->Parent)
    if (c->PropertyName) return UnicodeString(c->PropertyName);
  const std::string_view name = AClass->Name;
  const auto starts = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
  // The longer prefixes must be tested before plain "Tkv", which they all begin with: "TkvDXFLine"
  // gives "Line" here but would give "DXFLine" below. In the same way "Tkv2DLine" gives "hLine"
  // and not "2DLine".
  if (starts("TkvDXF") || starts("TkvCAD")) return AsciiToUnicode(name.substr(6));
  if (starts("Tkv2D")) return u"h" + AsciiToUnicode(name.substr(5));
  if (starts("Tkv")) return AsciiToUnicode(name.substr(3));
  return AsciiToUnicode(name);
}

UnicodeString TkvObject::GetStrValue() const { return GetPropertyName(); }
bool TkvObject::SetStrValue(const UnicodeString&) { return false; }
bool TkvObject::IsLikeGroup() const { return false; }

void TkvObject::Assign(const TkvObject* AObj)
{
  // The value travels as text, so a class takes part by overriding both GetStrValue and
  // SetStrValue. The answer of SetStrValue is dropped: with the base version the object stays as
  // it was and the caller is not told.
  if (AObj) SetStrValue(AObj->GetStrValue());
}

void TkvObject::RemoveProperty(plat::TList& AList, TClass AProperty)
{
  // Deleting an entry moves the later ones down, and going backwards keeps the indexes still to be
  // visited valid. Descendants of AProperty stay in the list, since the class must match exactly.
  for (int i = AList.Count() - 1; i >= 0; --i)
    if (IsExactClass(static_cast<const TkvObject*>(AList.Get(i)), AProperty)) AList.Delete(i);
}

TkvObjectPropertyEnum TkvObject::EnumType() const
{
  const TkvObjectInfo* info = GlobalkvObjectsInfo().GetInfo(ClassType());
  return info ? info->ObjType : opObject;
}

// ---------------------------------------------------------------------------------------------------------------
// TkvListObject.

KV_IMPLEMENT_CLASS(TkvListObject, TkvObject)

void TkvListObject::FinishFromXML() {}

int TkvListObject::WriteXMLProperties(TkvNode* ANode, TkvXMLModes)
{
  if (ANode) ANode->SetEntity(this);
  return 0;
}

// With this base version each known name is answered as foreign, so DispatchXMLNode reports it. An
// override should pass the ids it doesn't handle to its parent class.
int TkvListObject::ReadXMLProperty(const TkvXMLPropertyId&, TkvNodeSample*, IkvResultNode*, bool) { return -1; }

int TkvListObject::ReadXMLSubNodes(TkvNodeSample*, IkvResultNode*) { return 0; }

UnicodeString TkvListObject::XMLDescription(TClass AClass)
{
  const UnicodeString name = GetPropertyName(AClass);
  // The article follows the first letter, not the sound. The test for an empty name must come
  // first because front() needs at least one character.
  const bool vowel = !name.empty() && std::u16string_view(u"AEIOUaeiou").find(name.front()) != std::u16string_view::npos;
  return (vowel ? u"Represents an " : u"Represents a ") + name + u" in a Drawing Database.";
}

TkvNode* TkvListObject::ToXML(TkvNode* AParrentNode, TkvXMLModes AMode)
{
  if (!AParrentNode) return nullptr;
  TkvNode* node = AParrentNode->AddChildNV(GetXMLNodeName(), UnicodeString());
  // The node is already attached to the parent when the properties are written, and the count that
  // WriteXMLProperties answers is not used.
  if (node) WriteXMLProperties(node, AMode);
  return node;
}

int TkvListObject::DispatchXMLNode(TkvNodeSample* ANode, IkvResultNode* AResult, bool AIsChild)
{
  const UnicodeString name = ANode->GetName();
  TkvXMLPropertyId id{XMLNameIndex(name), nullptr};
  // The property table goes first: a registered class whose XML name equals a table name is not
  // reached from here. Only names unknown to the table cost a look-up in the registry.
  if (id.Id == XMLIdNone) {
    if (TClass registered = GlobalkvTypes().GetClassByName(name)) id = {XMLIdRegisteredClass, registered};
  }
  int answer;
  if (id.Id == XMLIdNone) answer = -1;
  else if (id.Id == XMLIdSubEntities) answer = AIsChild ? ReadXMLSubNodes(ANode, AResult) : -1;
  else answer = ReadXMLProperty(id, ANode, AResult, AIsChild);
  if (answer == -1 && AResult) AddXMLError(AResult->GetErrorNode(), AIsChild ? 1 : 0, 0, ANode);
  return answer;
}

int TkvListObject::FromXML(TkvNodeSample* ANode, IkvResultNode* AResult)
{
  if (!ANode) return 0;
  int answer = 0;
  // Only the answer 1 ends the loops. A -1 has already been reported by DispatchXMLNode, so
  // reading goes on with the next node. After a 1 from an attribute the child loop does not start,
  // because answer still holds it.
  for (int i = 0; i < ANode->GetAttributeNodesCount() && answer != 1; ++i)
    if (TkvNodeSample* a = ANode->GetAttribNode(i)) answer = DispatchXMLNode(a, AResult, false);
  for (int i = 0; i < ANode->GetChildNodesCount() && answer != 1; ++i)
    if (TkvNodeSample* c = ANode->GetChildNode(i)) answer = DispatchXMLNode(c, AResult, true);
  if (answer == 1) return 1;
  FinishFromXML();
  return 0;
}

void TkvListObject::AddProperty(plat::TList& AList, TkvObject* AProperty, TkvOperationMode AMode)
{
  if (!AProperty) return;
  // An object turned away here is neither stored nor freed, so it remains the caller's.
  if (AMode == opAddIfNotExist) {
    for (int i = 0; i < AList.Count(); ++i)
      if (IsExactClass(static_cast<const TkvObject*>(AList.Get(i)), AProperty->ClassType())) return;
  }
  AList.Add(AProperty);
}

void TkvListObject::AddPropertyCopy(plat::TList& AList, const TkvObject* AProperty)
{
  if (!AProperty) return;
  TObjectPtr<TkvObject> copy = CreateInstance<TkvObject>(AProperty->ClassType());
  if (!copy) return;
  // The smart pointer owns the copy while Assign runs; release then hands it over to the list.
  copy->Assign(AProperty);
  AList.Add(copy.release());
}

void TkvListObject::AddXMLError(TkvNode* AResultNode, uint8_t AKind, uint8_t ACode, const TkvNodeSample* ASource)
{
  if (!AResultNode || !ASource) return;
  const TkvNodeType type = ASource->GetNodeType();
  // Nodes of other types produce no report.
  if (type != ntElement && type != ntAttribute) return;
  UnicodeString message;
  switch (ACode) {
    case 0:
      message = u"Unsupported " + UnicodeString(XMLErrorNodeNames[AKind == 0 ? 0 : 1]) + u" " + ASource->FullName();
      break;
    case 1: message = u"The lineweight value is out of range."; break;
    case 4: message = u"value error"; break;
    case 6: message = u"Not the correct name."; break;
    case 197: message = u"The globalwidth value is out of range."; break;
    // Any other code is taken as a property id and the message is just that property's name. Codes
    // 244 to 255 lie beyond the table and give the name of entry 0. AKind matters only for code 0.
    default: message = UnicodeString(XMLProperty(ACode).Name); break;
  }
  TkvNode* error = AResultNode->AddChildNV(u"Error", UnicodeString());
  error->AddAttribNV(u"Message", message);
  if (ASource->HasPosition()) {
    TkvNodeAttrib* position = error->AddAttribNV(u"Position", UnicodeString());
    position->GetValueData()->SetValueAsPoint({ASource->Position().X, ASource->Position().Y});
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Registries.

void TkvGlobalkvTypes::AddClass(TClass AClass)
{
  // Null and classes outside the TkvObject tree are dropped silently. A class added twice is kept
  // twice and counted twice.
  if (!AClass || !AClass->InheritsFrom(TkvObject::StaticClass())) return;
  std::lock_guard<std::mutex> guard(FLock);
  FAdded.push_back(AClass);
}

void TkvGlobalkvTypes::Index() const
{
  // The caller must hold FLock: the tables change here although the method is const, and the mutex
  // cannot be locked again by the same thread.
  while (FIndexed < FAdded.size() || FSorted < FSorts.size()) {
    // A sort is applied once exactly the classes registered before it are in the table. After A,
    // B, Sort, C the recorded count is 2, so A and B are sorted and C is then appended behind
    // them, as if each call had acted at once.
    if (FSorted < FSorts.size() && FSorts[FSorted] <= FIndexed) {
      std::stable_sort(FClasses.begin(), FClasses.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      ++FSorted;
      continue;
    }
    const TClass added = FAdded[FIndexed++];
    // emplace leaves an existing key alone, while FClasses below keeps entries with equal names
    // side by side.
    FXMLNames.emplace(UpperCase(TkvObject::GetXMLName(added)), added);
    FClasses.emplace_back(LowerCase(TkvObject::GetPropertyName(added)), added);
  }
}

TClass TkvGlobalkvTypes::GetClass(std::u16string_view S) const
{
  const UnicodeString name = LowerCase(S);
  std::lock_guard<std::mutex> guard(FLock);
  Index();
  // The scan is linear because classes registered after the last Sort stand unsorted at the end.
  for (const auto& [key, cls] : FClasses)
    if (key == name) return cls;
  return nullptr;
}

TClass TkvGlobalkvTypes::GetClassByName(std::u16string_view AName) const
{
  const UnicodeString name = UpperCase(AName);
  std::lock_guard<std::mutex> guard(FLock);
  Index();
  const auto it = FXMLNames.find(name);
  return it != FXMLNames.end() ? it->second : nullptr;
}

TClass TkvGlobalkvTypes::GetClassByClassName(std::string_view AClassName) const
{
  // Class names are unique to their classes, so the order of the registrations answers as the sorted table would,
  // without the name tables being made.
  std::lock_guard<std::mutex> guard(FLock);
  for (const TClass added : FAdded)
    if (AClassName == added->Name) return added;
  return nullptr;
}

void TkvGlobalkvTypes::Sort()
{
  std::lock_guard<std::mutex> guard(FLock);
  // Only the position of the sort is noted; Index carries it out at the next look-up by name.
  FSorts.push_back(FAdded.size());
}

int TkvGlobalkvTypes::Count() const
{
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FAdded.size());
}

void TkvGlobalkvObjectsInfo::AddInfo(TClass AClass, TkvObjectPropertyEnum AType)
{
  std::lock_guard<std::mutex> guard(FLock);
  FListInfo.emplace(AClass, TkvObjectInfo{AClass, AType});
}

const TkvObjectInfo* TkvGlobalkvObjectsInfo::GetInfo(TClass AClass) const
{
  std::lock_guard<std::mutex> guard(FLock);
  const auto it = FListInfo.find(AClass);
  // The pointer is used after the lock is gone. It stays valid because map nodes do not move on
  // insertion and this class removes none.
  return it != FListInfo.end() ? &it->second : nullptr;
}

TkvGlobalkvObjects::~TkvGlobalkvObjects() { ClearFull(); }

void TkvGlobalkvObjects::Add(TObjectPtr<TObject> AObject)
{
  if (!AObject) return;
  std::lock_guard<std::mutex> guard(FLock);
  // The pointer is stored before the owner lets go, so an object is still freed if push_back
  // throws.
  FObjects.push_back(AObject.get());
  AObject.release();
}

int TkvGlobalkvObjects::Count() const
{
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FObjects.size());
}

void TkvGlobalkvObjects::ClearFull()
{
  std::vector<TObject*> objects;
  {
    std::lock_guard<std::mutex> guard(FLock);
    // The list is emptied under the lock, but the objects are freed outside it, so a destructor
    // may call Add or Count here without a deadlock. Objects added meanwhile wait for the next
    // ClearFull.
    objects.swap(FObjects);
  }
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) FreeObject(*it);
}

TkvGlobalkvTypes& GlobalkvTypes()
{
  // A local static is built on the first call, so start-up code in any source file can register
  // classes whatever the order of initialisation.
  static TkvGlobalkvTypes registry;
  return registry;
}

TkvGlobalkvObjectsInfo& GlobalkvObjectsInfo()
{
  static TkvGlobalkvObjectsInfo registry;
  return registry;
}

TkvGlobalkvObjects& GlobalkvObjects()
{
  static TkvGlobalkvObjects objects;
  return objects;
}

TClass FindRegisteredClass(std::u16string_view AName) { return GlobalkvTypes().GetClassByName(AName); }
