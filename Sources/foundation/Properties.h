// The roots of the library's objects that have a property name and write and read themselves as XML (TkvObject,
// TkvListObject), the XML property table with its ids, and the class registry through which a reader creates an
// object from an element name.
//
// Classes of the model declare their class record (KV_DECLARE_CLASS in the class, KV_IMPLEMENT_CLASS in the source)
// and register with GlobalkvTypes().AddClass at start-up. A class whose property name is not the one derived from
// its class name gives it in its record (KV_IMPLEMENT_CLASS_EX); descendants inherit it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"
#include "foundation/kvXMLParser.h"
#include "platform/List.h"

enum TkvOperationMode : uint8_t { opAdd, opAddIfNotExist };
enum TkvObjectPropertyEnum : uint8_t {
  opObject, opSizeMode, opWidth, opHeight, opSaveRatio, opPixelFormat, opHorDPU, opVertDPU, opDPURatio,
  opSpecUnitInMM, opSpecUnitInInch, opImageIndex, opUsable, opTif1BitCompress, opTifColorCompress, opJpegQuality,
  opGifTransparent
};

// Ids of the XML property table with a meaning of their own.
constexpr uint8_t XMLIdNone = 0;
constexpr uint8_t XMLIdSubEntities = 8;
constexpr uint8_t XMLIdRegisteredClass = 214;  // an element named after a registered class
constexpr int XMLPropertyCount = 244;  // names 1 .. 213, then the reserved id, then names 215 .. 243

// What a property reader is asked to read: an id of the table, and for XMLIdRegisteredClass the class.
struct TkvXMLPropertyId {
  uint8_t Id = XMLIdNone;
  TClass ObjClass = nullptr;
};

struct TkvObjectInfo {
  TClass ObjClass = nullptr;
  TkvObjectPropertyEnum ObjType = opObject;
};

// One entry of the XML property table.
struct TkvXMLProperty {
  std::u16string_view Name;
  TkvDataType Kind;
  std::u16string_view Description;
};

// The entry of an id (0 .. XMLPropertyCount - 1); entry 0 for an id beyond the table.
const TkvXMLProperty& XMLProperty(int AId);
// The id of a property name, letter case ignored (of two equal names the lower id); 0 for an empty or unknown name.
uint8_t XMLNameIndex(std::u16string_view AName);

// Collects the reports of FromXML: the node receiving update reports and the node receiving error reports. The
// library implements it nowhere; nil means no reports.
class IkvResultNode {
public:
  virtual TkvNode* GetResultNode() = 0;
  virtual TkvNode* GetUpdateNode() = 0;
  virtual TkvNode* GetErrorNode() = 0;

protected:
  ~IkvResultNode() = default;
};

// The root of objects with a property name.
class TkvObject : public TkvInterfacedObject {
public:
  static TClass StaticClass();
  virtual TClass ClassType() const;
  UnicodeString ClassName() const { return ClassType()->ClassName(); }

  // The property name of a class: the name its record gives (inherited), else its class name with a leading
  // "TkvDXF" or "TkvCAD" removed, or with "Tkv2D" replaced by "h", or with "Tkv" removed, or the whole name.
  static UnicodeString GetPropertyName(TClass AClass);
  UnicodeString GetPropertyName() const { return GetPropertyName(ClassType()); }
  // "cst" and the property name.
  static UnicodeString GetXMLName(TClass AClass) { return u"cst" + GetPropertyName(AClass); }
  UnicodeString GetXMLName() const { return GetXMLName(ClassType()); }

  // The property name of the object's class.
  virtual UnicodeString GetStrValue() const;
  // Stores nothing; answers False.
  virtual bool SetStrValue(const UnicodeString& S);
  virtual bool IsLikeGroup() const;
  virtual bool IsSameValue(const TkvObject* AObject) const = 0;

  // SetStrValue(AObj.GetStrValue()).
  void Assign(const TkvObject* AObj);
  // Takes every object of exactly class AProperty out of AList, walking from the end (the objects are not freed).
  static void RemoveProperty(plat::TList& AList, TClass AProperty);
  // The kind registered for the object's class in the objects-info registry; opObject when none.
  TkvObjectPropertyEnum EnumType() const;
};

// The root of objects that write and read themselves as XML. Property readers answer -1 (not this class's), 0 (read)
// or 1 (an error that stops the read; the reader reports it with AddXMLError).
class TkvListObject : public TkvObject {
public:
  KV_DECLARE_CLASS()

  // True exactly for this object.
  bool IsSameValue(const TkvObject* AObject) const override { return AObject == this; }
  // The element name: the class's XML name.
  virtual UnicodeString GetXMLNodeName() const { return GetXMLName(); }
  // Runs after a FromXML that no reader stopped.
  virtual void FinishFromXML();
  // Writes the properties into ANode; here only records the object as the node's entity.
  virtual int WriteXMLProperties(TkvNode* ANode, TkvXMLModes AMode);
  virtual int ReadXMLProperty(const TkvXMLPropertyId& AId, TkvNodeSample* ANode, IkvResultNode* AResult,
                              bool AIsChild);
  // Reads a "SubEntities" child element.
  virtual int ReadXMLSubNodes(TkvNodeSample* ANode, IkvResultNode* AResult);
  // "Represents a(n) <property name> in a Drawing Database.".
  static UnicodeString XMLDescription(TClass AClass);
  UnicodeString XMLDescription() const { return XMLDescription(ClassType()); }
  // Appends to AParrentNode an element named GetXMLNodeName, lets WriteXMLProperties fill it and answers it (nil
  // without a parent).
  virtual TkvNode* ToXML(TkvNode* AParrentNode, TkvXMLModes AMode);
  // The attributes, then the children of ANode, each to its reader; properties no class reads are reported to
  // AResult and skipped. Answers 1 as soon as a reader does (FinishFromXML then does not run), else 0.
  virtual int FromXML(TkvNodeSample* ANode, IkvResultNode* AResult);

  // Appends AProperty, unless AMode is opAddIfNotExist and AList holds an object of exactly its class.
  static void AddProperty(plat::TList& AList, TkvObject* AProperty, TkvOperationMode AMode);
  // Appends a new object of AProperty's class assigned from it; the list's owner frees it.
  static void AddPropertyCopy(plat::TList& AList, const TkvObject* AProperty);
  // Adds an "Error" child with "Message" (and "Position" when ASource has one) to AResultNode, for an element or
  // attribute ASource. ACode 0 reports an unsupported attribute (AKind 0) or child (AKind 1).
  static void AddXMLError(TkvNode* AResultNode, uint8_t AKind, uint8_t ACode, const TkvNodeSample* ASource);

private:
  int DispatchXMLNode(TkvNodeSample* ANode, IkvResultNode* AResult, bool AIsChild);
};

// The class registry: classes by property name (registration order, first match) and by XML name (the first
// registration of a name stays). Names compare without regard to letter case.
class TkvGlobalkvTypes : public TObject {
public:
  // Registers a TkvObject class under its XML name and its lower-cased property name.
  void AddClass(TClass AClass);
  // The class registered under the property name S; nil when none.
  TClass GetClass(std::u16string_view S) const;
  // The class of an XML name; nil when none.
  TClass GetClassByName(std::u16string_view AName) const;
  // The registered class whose class name is AClassName ("TkvDXFLine"), letter case counting; nil when none.
  TClass GetClassByClassName(std::string_view AClassName) const;
  // Orders the classes by property name (equal names keep their order).
  void Sort();
  int Count() const;

private:
  // The name tables are made on the first look-up, not at start, where every subsystem registers its classes: a
  // process that never looks a class up by name never builds them. FAdded and FSorts record the registrations and
  // orderings in the order they came; Index() replays what the tables do not hold yet.
  void Index() const;

  mutable std::mutex FLock;
  std::vector<TClass> FAdded;                                    // every class registered, in order
  std::vector<size_t> FSorts;                                    // per Sort: how many classes had been registered
  mutable size_t FIndexed = 0;                                   // FAdded entries the tables hold
  mutable size_t FSorted = 0;                                    // FSorts entries applied
  mutable std::vector<std::pair<UnicodeString, TClass>> FClasses;  // lower-cased property name -> class
  mutable std::map<UnicodeString, TClass> FXMLNames;               // upper-cased XML name -> class
};

// Kinds of objects by class (exact class).
class TkvGlobalkvObjectsInfo : public TObject {
public:
  void AddInfo(TClass AClass, TkvObjectPropertyEnum AType);
  // The first record of the class; nil when none.
  const TkvObjectInfo* GetInfo(TClass AClass) const;

private:
  mutable std::mutex FLock;
  std::multimap<TClass, TkvObjectInfo> FListInfo;
};

// Objects the library keeps for the whole process; freed at unload, the last first.
class TkvGlobalkvObjects : public TObject {
public:
  ~TkvGlobalkvObjects() override;
  void Add(TObjectPtr<TObject> AObject);
  int Count() const;
  void ClearFull();

private:
  mutable std::mutex FLock;
  std::vector<TObject*> FObjects;
};

TkvGlobalkvTypes& GlobalkvTypes();
TkvGlobalkvObjectsInfo& GlobalkvObjectsInfo();
TkvGlobalkvObjects& GlobalkvObjects();
// GlobalkvTypes().GetClassByName(AName).
TClass FindRegisteredClass(std::u16string_view AName);
