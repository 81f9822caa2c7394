// The library's own XML: typed values (TkvData), Base64, the text conventions of its XML and of SVG input (entities,
// numbers, colours, measurement suffixes, attribute ids), the node model (TkvNodeSample and its descendants, the
// owning node list, the process-wide name pool, enumerators and finders) and the lenient parser and indented writer
// TkvParser.
//
// Also here: class records, the model's class references. A class record holds a class's name, its parent's record
// and a factory; classes used as values (node classes registered per element name, object classes created by XML
// name) are passed as TClass, a pointer to their record.
//
// Ownership: a node belongs to at most one list (a child list, an attribute list, a document's top-level list), and
// the list frees it when it is cleared or destroyed; removing a node only unlinks it. Adding a node to a list takes it
// out of the list that held it before.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <variant>
#include <vector>

#include "foundation/kvConsts.h"
#include "foundation/kvLists.h"
#include "foundation/kvSysUtils.h"
#include "platform/List.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

class TkvNodeSample;
class TkvNodeList;
class TkvNode;
class TkvParser;

// ---------------------------------------------------------------------------------------------------------------
// Class records.

struct TkvClassRecord;
using TClass = const TkvClassRecord*;

// Frees a library object through its Free.
struct TObjectFree {
  void operator()(TObject* AObj) const { FreeObject(AObj); }
};
template <class T>
using TObjectPtr = std::unique_ptr<T, TObjectFree>;

struct TkvClassRecord {
  const char* Name;                  // the class name, "TkvDXFLine"
  TClass Parent;                     // nullptr for a root class
  TObject* (*Factory)();             // a new instance; nullptr for an abstract class
  const std::type_info* Type;        // for exact-class tests
  const char16_t* PropertyName;      // a property name the class gives itself (TkvObject), inherited; or nullptr

  UnicodeString ClassName() const { return AsciiToUnicode(Name); }
  // True when this class is AClass or descends from it.
  bool InheritsFrom(TClass AClass) const;
  // A new instance; nullptr for an abstract class.
  TObjectPtr<TObject> Create() const { return TObjectPtr<TObject>(Factory ? Factory() : nullptr); }
};

// A new instance of AClass as a T; nullptr when AClass is nil, abstract or not a T.
template <class T>
TObjectPtr<T> CreateInstance(TClass AClass)
{
  if (!AClass || !AClass->Factory || !AClass->InheritsFrom(T::StaticClass())) return nullptr;
  return TObjectPtr<T>(static_cast<T*>(AClass->Factory()));
}

// True when AObj is exactly of class AClass (not of a descendant).
inline bool IsExactClass(const TObject* AObj, TClass AClass)
{
  return AObj && AClass && typeid(*AObj) == *AClass->Type;
}

namespace kv_detail {
template <class T>
TObject* NewInstance()
{
  if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
    return nullptr;
  else
    return new T();  // the caller wraps it at once (TkvClassRecord::Create, CreateInstance)
}
}  // namespace kv_detail

// In the public part of a class with a class record: its record and the record of an instance.
#define KV_DECLARE_CLASS()     \
  static TClass StaticClass(); \
  TClass ClassType() const override;

// In a source file: the record of ThisClass, whose parent's record is ParentRecord (nullptr for a root class);
// PropName is the property name the class gives itself, or nullptr. KV_IMPLEMENT_CLASS names the parent class.
#define KV_IMPLEMENT_CLASS_EX(ThisClass, ParentRecord, PropName)                                                  \
  TClass ThisClass::StaticClass()                                                                               \
  {                                                                                                             \
    static const TkvClassRecord Record{#ThisClass, ParentRecord, &kv_detail::NewInstance<ThisClass>, &typeid(ThisClass), \
                                       PropName};                                                               \
    return &Record;                                                                                             \
  }                                                                                                             \
  TClass ThisClass::ClassType() const { return StaticClass(); }
#define KV_IMPLEMENT_CLASS(ThisClass, ParentClass) \
  KV_IMPLEMENT_CLASS_EX(ThisClass, ParentClass::StaticClass(), nullptr)

// ---------------------------------------------------------------------------------------------------------------
// Typed values.

enum TkvUnitsOfMeasurements : uint8_t { umUndefined, umPR, umPX, umMM, umCM, umM, umIN, umPT, umPC, umEM };

// The SVG attribute ids, each with its attribute name (TagName).
enum TkvTagID : uint8_t {
  idUndefined, idCX, idCY, idR, idRX, idRY, idStyle, idX1, idY1, idX2, idY2, idX, idY, idDX, idDY, idPoints, idWidth,
  idHeight, idD, idPathLength, idID, idHref, idTransform, idViewBox, idPreserveAspectRatio, idClass, idClipPath,
  idStroke, idStrokeWidth, idStrokeLineCap, idStrokeLineJoin, idStrokeMiterlimit, idStrokeDashArray,
  idStrokeDashOffset, idStrokeOpacity, idVectorEffect, idFill, idFillOpacity, idFillRule, idGradientUnits,
  idGradientTransform, idSpreadMethod, idFX, idFY, idStopColor, idStopOpacity, idOffset, idPatternUnits,
  idPatternContentUnits, idFont, idFontFamily, idFontStyle, idFontWeight, idFontSize, idFontVariant, idFontStretch,
  idTextAnchor, idTextDecoration, idDisplay, idVisibility, idOpacity
};
constexpr int TagIDCount = 61;

// The message of every kind conflict.
inline constexpr std::u16string_view IncorrectTypeValueMessage = u"Incorrect type value!";

// A value: a string as read from XML, or one of the typed kinds dtBool .. dtColorCAD of TkvDataType. A new value is
// dtUndefined.
//
// Setters change the kind only to or from a string, from dtUndefined, or between dtSingle and dtDouble; any other
// change raises EConvertError "Incorrect type value!". A typed getter answers the value of its own kind; it parses a
// string (and, for most kinds, keeps the parsed value in place of the string, see the source); any other kind raises.
class TkvData : public TObject {
public:
  // The stored value; the alternative's index is the TkvDataType.
  using TValue = std::variant<std::monostate, bool, uint8_t, uint16_t, int32_t, int64_t, TColor, uint64_t, float,
                              double, void*, UnicodeString, TPoint, TF2DPoint, TFPoint, TRect, TF2DRect, TFRect,
                              TkvVersion, TkvColorCAD>;

  TkvData() = default;
  TkvData(const TkvData&) = delete;
  TkvData& operator=(const TkvData&) = delete;
  ~TkvData() override;

  // Same kind and a copy of the value.
  void Assign(const TkvData& AData);
  // The two ValueAsStr texts (this one first), exactly with ACaseSensitivity, else without regard to case.
  int Compare(const TkvData& AData, bool ACaseSensitivity) const;
  bool IsEqual(const TkvData& AData, bool ACaseSensitivity) const { return Compare(AData, ACaseSensitivity) == 0; }

  TkvDataType DataType() const { return static_cast<TkvDataType>(FValue.index()); }
  const TValue& Value() const { return FValue; }

  bool ValueAsBool();
  void SetValueAsBool(bool AValue);
  uint8_t ValueAsByte();
  void SetValueAsByte(uint8_t AValue);
  uint16_t ValueAsWord();
  void SetValueAsWord(uint16_t AValue);
  int32_t ValueAsInt();
  void SetValueAsInt(int32_t AValue);
  int64_t ValueAsInt64();
  void SetValueAsInt64(int64_t AValue);
  TColor ValueAsColor();
  void SetValueAsColor(TColor AValue);
  uint64_t ValueAsHandle();
  void SetValueAsHandle(uint64_t AValue);
  float ValueAsSingle();
  void SetValueAsSingle(float AValue);
  double ValueAsDouble();
  void SetValueAsDouble(double AValue);
  void* ValueAsPointer();
  void SetValueAsPointer(void* AValue);
  TPoint ValueAsPoint();
  void SetValueAsPoint(const TPoint& AValue);
  TF2DPoint ValueAsF2DPoint();
  void SetValueAsF2DPoint(const TF2DPoint& AValue);
  TFPoint ValueAsFPoint();
  void SetValueAsFPoint(const TFPoint& AValue);
  TRect ValueAsRect();
  void SetValueAsRect(const TRect& AValue);
  TF2DRect ValueAsF2DRect();
  void SetValueAsF2DRect(const TF2DRect& AValue);
  TFRect ValueAsFRect();
  void SetValueAsFRect(const TFRect& AValue);
  TkvVersion ValueAsVersion();
  void SetValueAsVersion(const TkvVersion& AValue);
  TkvColorCAD ValueAsColorCAD();
  void SetValueAsColorCAD(const TkvColorCAD& AValue);
  // The XML text of any kind (empty for dtUndefined).
  UnicodeString ValueAsStr() const;
  void SetValueAsStr(const UnicodeString& AValue);
  // Appends to the string (any other kind becomes its text first).
  void AppendStr(std::u16string_view AValue);
  // ValueAsStr with the basic entities encoded; the setter decodes them and stores a string.
  UnicodeString ValueAsText() const;
  void SetValueAsText(std::u16string_view AValue);
  // The measurement suffix of a string; umUndefined for the other kinds.
  TkvUnitsOfMeasurements Measurements() const;

private:
  template <class T>
  void Store(TkvDataType AKind, const T& AValue);
  [[noreturn]] static void RaiseIncorrectType();
  const UnicodeString* HeldString() const { return std::get_if<UnicodeString>(&FValue); }

  TValue FValue;
};

// Base64 (RFC 4648 alphabet, "=" padding) for byte data embedded in XML text.
class TkvBase64 : public TObject {
public:
  // Encodes all of AInStream from its position: 76 characters per line, CR LF after each full line (the last line
  // has none unless it is full).
  void EnCode(plat::TStream& AInStream, plat::TStream& AOutStream);
  // Decodes AStr, or the lines of AStrs when it holds any, into S (nothing is written when S is nil). Characters
  // outside the alphabet (padding, white space, line ends) are skipped.
  void Decode(std::u16string_view AStr, const plat::TStringList* AStrs, plat::TStream* S);
};
void Base64DecodeToStream(std::u16string_view AStr, const plat::TStringList* AStrs, plat::TStream* S);

// ---------------------------------------------------------------------------------------------------------------
// Text conventions of XML and SVG.

// The five basic entities (&amp; &lt; &gt; &apos; &quot;) encoded, and decoded (case-insensitively; each entity of
// the text is decoded once, so "&amp;lt;" reads back as "&lt;").
UnicodeString EncodeXMLText(std::u16string_view AText);
UnicodeString DecodeXMLText(std::u16string_view AText);
// All nine entities of the table (the basic five, &deg; &copy; &reg; and &nbsp; for a plain space), case-sensitive:
// decoded into characters, or characters encoded into entities (every space becomes &nbsp;).
void ReplaceXMLEntities(bool ADecode, UnicodeString& AText);

// The position at which the number starting at APos ends (AText's length when the number runs to the end): blanks
// before it, one "-" before any digit, digits, one ".", an exponent ("E" or "e" not in the last position, then one
// "-" and digits). A blank after a digit, a second "-" or ".", "+" and any other character end the number.
size_t ScanNumberChars(std::u16string_view AText, size_t APos = 0);
// The leading number of the text, "." as decimal separator ("12.5mm" is 12.5, "1e5" 100000, "+1" 0, "1.2.3" 1.2);
// 0 when there is none.
double FloatOfXMLText(std::u16string_view AText);
// An SVG colour: rgb(r,g,b), #rgb, #rrggbb or a colour keyword (optionally with the prefix "cl"); "none" gives
// 0x1FFFFFFF, an unknown keyword 0. The result has red in the low byte. A "#" form that is not hexadecimal raises
// EConvertError.
TColor ColorOfXMLText(std::u16string_view AText);
// The first measurement suffix contained in the trimmed, upper-cased text; umUndefined for none.
TkvUnitsOfMeasurements UnitsOfText(std::u16string_view AText);
// The attribute id of a name (compared in lower case); idUndefined when it is not in the table.
TkvTagID TagIDOfName(std::u16string_view AName);
// The attribute name of an id (empty for idUndefined).
std::u16string_view TagName(TkvTagID ATag);

// Handle text: "$" or "#" and up to 16 hexadecimal digits ("$" may be left out). A text of fewer than two characters
// gives 0; more than 16 significant digits or a character that is not hexadecimal raises EConvertError.
uint64_t HandleOfXMLText(std::u16string_view AText);

inline bool IsQuoteChar(char16_t C) { return C == u'"' || C == u'\''; }
inline bool IsXMLSpace(char16_t C) { return C == u'\t' || C == u'\n' || C == u'\r' || C == u' '; }
inline bool IsXMLAlpha(char16_t C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }
inline bool IsXMLNameChar(char16_t C)
{
  return IsXMLAlpha(C) || (C >= u'0' && C <= u'9') || C == u'-' || C == u'_' || C == u':';
}
// The text after the first ":", or the whole text.
std::u16string_view LocalNameOf(std::u16string_view AName);
// The code page of a charset label (looked up in lower case): true and ACodePage set when the label is known.
bool CodePageOfCharsetName(std::u16string_view AName, int& ACodePage);

// The separator SplitToList cuts AText at: ASeparator when AText is empty or holds it; else "," when ASeparator is
// not "," and AText holds ","; else a space.
char16_t SetListSeparator(std::u16string_view AText, char16_t ASeparator);
// AList becomes the parts of AText between separators (a trailing separator adds no empty part); with a space as
// separator, empty parts are dropped.
void SplitToList(std::vector<UnicodeString>& AList, std::u16string_view AText, char16_t ASeparator);

// Node references: a node written into a text as U+0001, U+0002, its id in the reading parser's reference table
// (upper-case hexadecimal), U+0001. Ids are resolved only through that table, which holds live nodes of one read:
// a text cannot name a node by its address.
bool IsNodeReference(std::u16string_view AText);
// The reference text of ANode in the table of the parser reading on this thread; empty when no parser is reading.
UnicodeString NodeReferenceText(TkvNodeSample* ANode);
// The node a reference names in AParser's table; nil when the text does not read or names no live node.
TkvNodeSample* NodeOfReference(const TkvParser& AParser, std::u16string_view AText);
// The items joined, each reference to a live node of AParser's table replaced by that node's text; other items are
// taken unchanged.
UnicodeString ExpandNodeReferences(const TkvParser& AParser, const std::vector<UnicodeString>& AList);

// ---------------------------------------------------------------------------------------------------------------
// The node model.

enum TkvNodeType : uint8_t {
  ntUndefined, ntElement, ntAttribute, ntText, ntCData, ntEntityRef, ntEntity, ntProcessingInstr, ntComment,
  ntDocument, ntDocType, ntDocFragment, ntNotation
};

// 1-based column of the first character of the node's name, 1-based line; (-1, -1) when unknown.
struct TkvNodeSamplePosition {
  int32_t X = -1, Y = -1;
  bool operator==(const TkvNodeSamplePosition&) const = default;
};

// The process-wide pool of node names: every distinct name once, in order of first use, 1-based. Guarded by a lock.
int InternName(std::u16string_view AName);
// The name at a 1-based index; empty for 0 or an index beyond the pool.
UnicodeString PooledName(int AIndex);

// Iterates a node list (nothing when the list is nil). MoveNext/GetCurrent/Reset, or a range-for.
class TkvNodeEnumerator {
public:
  explicit TkvNodeEnumerator(const TkvNodeList* AList) : FList(AList) {}
  bool MoveNext();
  TkvNodeSample* GetCurrent() const;
  void Reset() { FIndex = -1; }

  class iterator {
  public:
    iterator(const TkvNodeList* AList, int AIndex) : FList(AList), FIndex(AIndex) {}
    TkvNodeSample* operator*() const;
    iterator& operator++()
    {
      ++FIndex;
      return *this;
    }
    bool operator==(const iterator& O) const { return FIndex == O.FIndex; }

  private:
    const TkvNodeList* FList;
    int FIndex;
  };
  iterator begin() const { return {FList, 0}; }
  iterator end() const;

private:
  const TkvNodeList* FList;
  int FIndex = -1;
};

class TkvNodeReferences;

// The root of the node classes. Every class is made through its record's factory (a class reference makes nodes).
class TkvNodeSample : public TObject {
public:
  TkvNodeSample() = default;
  TkvNodeSample(const TkvNodeSample&) = delete;
  TkvNodeSample& operator=(const TkvNodeSample&) = delete;
  // A node still in a list is taken out of it first.
  ~TkvNodeSample() override;

  static TClass StaticClass();
  virtual TClass ClassType() const;
  UnicodeString ClassName() const { return ClassType()->ClassName(); }

  // Overridable operations.
  // Called on an element after the parser has added a child it read.
  virtual void ChildAdded(TkvNodeSample* ANode);
  // The attribute / child at AIndex; nil when there is none at that index.
  virtual TkvNodeSample* GetAttribNode(int AIndex) const;
  virtual int GetAttributeNodesCount() const;
  virtual TkvNodeSample* GetChildNode(int AIndex) const;
  virtual int GetChildNodesCount() const;
  virtual int GetClassID() const;
  virtual bool IsClosed() const;
  // The object a client's node class makes of the node (nil here).
  virtual TObject* CreateData(TObject* AOwner);
  virtual UnicodeString GetName() const;
  virtual TkvNodeType GetNodeType() const;
  // The list holding this node's children (ntElement) or attributes (ntAttribute); nil otherwise.
  virtual TkvNodeList* GetListOfType(TkvNodeType AType) const;
  virtual bool IsEndTag() const;
  virtual UnicodeString GetPrefix() const;
  // What is written after the name: empty for an empty value text, else ="value" with the value entity-encoded.
  virtual UnicodeString GetValueMarkup() const;
  virtual TkvData* GetTextData() const;
  virtual TkvData* GetValueData() const;
  // Reads the node's body; the parser stands right after the node's name.
  virtual void ReadFromParser(TkvParser& AParser);
  // Writes the node and its subtree as UTF-8: here as an element (also attribute and entity nodes).
  virtual void WriteToStream(plat::TStream& AStream) const;
  virtual void SetClosed(bool AValue);
  virtual void SetNameValue(std::u16string_view AName);
  virtual void SetNodeType(TkvNodeType AType);
  virtual void SetEndTag(bool AValue);
  virtual void SetPrefix(const UnicodeString& AValue);
  // Called by GetData before CreateData.
  virtual void PrepareData(TObject* AReader);
  // Copies what the classes hold (values, names, type, text, attribute and child lists); not the flags, the
  // position, the entity or the user data.
  virtual void Assign(const TkvNodeSample* Obj);
  // Frees all attributes and children (value and text stay).
  virtual void Clear();
  // 0 when equal: class, name (ASCII case ignored), value (case ignored), attributes, then with ACompareChilds the
  // children. The text takes no part.
  virtual int Compare(const TkvNodeSample* ANode, bool ACompareChilds) const;
  virtual TkvNodeEnumerator GetAttributesEnumerable() const;
  virtual TkvNodeEnumerator GetChildsEnumerable() const;
  virtual TkvNodeSample* GetAttributeByName(std::u16string_view AName) const;
  virtual TkvNodeSample* GetChildByName(std::u16string_view AName) const;

  // Properties.
  UnicodeString Name() const { return GetName(); }
  // Stores the name; in a list with a quick-find index the node is filed under its new name.
  void SetName(std::u16string_view AValue);
  UnicodeString Prefix() const { return GetPrefix(); }
  // prefix:name, or the name without a prefix.
  UnicodeString FullName() const;
  // Empty clears name and prefix; without ":" the text is the name and the prefix is cleared; otherwise the text
  // before the first ":" is the prefix and the rest the name.
  void SetFullName(std::u16string_view AValue);
  TkvNodeType NodeType() const { return GetNodeType(); }
  TkvNodeSample* Owner() const { return FOwner; }
  // The list that holds this node, nil when none.
  TkvNodeList* OwnerList() const { return FList; }
  const TkvNodeSamplePosition& Position() const { return FPosition; }
  void SetPosition(const TkvNodeSamplePosition& AValue) { FPosition = AValue; }
  int ClassID() const { return GetClassID(); }
  int AttributeNodesCount() const { return GetAttributeNodesCount(); }
  int ChildNodesCount() const { return GetChildNodesCount(); }
  TkvData* ValueData() const { return GetValueData(); }
  TkvData* TextData() const { return GetTextData(); }
  TkvUnitsOfMeasurements UnitsOfMeasurements() const;
  TObject* Entity() const { return FEntity; }
  void SetEntity(TObject* AValue) { FEntity = AValue; }
  void* UserData() const { return FUserData; }
  void SetUserData(void* AValue) { FUserData = AValue; }

  // Value access through the value holder: without one the getters give 0, zero records, empty text or nil (the
  // Boolean getter raises EConvertError) and the setters do nothing.
  UnicodeString Value() const { return ValueAsStr(); }
  void SetValue(const UnicodeString& AValue) { SetValueAsStr(AValue); }
  UnicodeString ValueAsStr() const;
  void SetValueAsStr(const UnicodeString& AValue);
  bool ValueAsBool() const;
  void SetValueAsBool(bool AValue);
  double ValueAsDouble() const;
  void SetValueAsDouble(double AValue);
  int32_t ValueAsInt() const;
  void SetValueAsInt(int32_t AValue);
  int64_t ValueAsInt64() const;
  void SetValueAsInt64(int64_t AValue);
  uint64_t ValueAsHandle() const;
  void SetValueAsHandle(uint64_t AValue);
  TFPoint ValueAsFPoint() const;
  void SetValueAsFPoint(const TFPoint& AValue);
  TFRect ValueAsFRect() const;
  void SetValueAsFRect(const TFRect& AValue);
  TF2DRect ValueAsF2DRect() const;
  void SetValueAsF2DRect(const TF2DRect& AValue);
  void* ValueAsPointer() const;
  void SetValueAsPointer(void* AValue);
  // The same for the text.
  UnicodeString Text() const { return TextAsStr(); }
  void SetText(const UnicodeString& AValue) { SetTextAsStr(AValue); }
  UnicodeString TextAsStr() const;
  void SetTextAsStr(const UnicodeString& AValue);
  bool TextAsBool() const;
  void SetTextAsBool(bool AValue);
  double TextAsDouble() const;
  void SetTextAsDouble(double AValue);
  int32_t TextAsInt() const;
  void SetTextAsInt(int32_t AValue);
  int64_t TextAsInt64() const;
  void SetTextAsInt64(int64_t AValue);
  uint64_t TextAsHandle() const;
  void SetTextAsHandle(uint64_t AValue);
  TFPoint TextAsFPoint() const;
  void SetTextAsFPoint(const TFPoint& AValue);
  TFRect TextAsFRect() const;
  void SetTextAsFRect(const TFRect& AValue);
  TF2DRect TextAsF2DRect() const;
  void SetTextAsF2DRect(const TF2DRect& AValue);
  void* TextAsPointer() const;
  void SetTextAsPointer(void* AValue);

  TkvNodeSample* GetAttributeByTagID(TkvTagID ATag) const { return GetAttributeByName(TagName(ATag)); }
  bool HasAttribute(std::u16string_view AName) const { return GetAttributeByName(AName) != nullptr; }
  bool HasAttributeNodes() const { return GetAttributeNodesCount() > 0; }
  bool HasChildNodes() const { return GetChildNodesCount() > 0; }
  bool HasPosition() const { return FPosition.X >= 0 && FPosition.Y >= 0; }
  bool IsEqual(const TkvNodeSample* ANode, bool ACompareChilds) const { return Compare(ANode, ACompareChilds) == 0; }
  // PrepareData(AReader), then CreateData(AOwner).
  TObject* GetData(TObject* AReader, TObject* AOwner);

protected:
  // The text holder when there is one, without making one.
  virtual const TkvData* ExistingTextData() const;

private:
  friend class TkvNodeList;
  friend class TkvNodeReferences;

  TkvNodeSamplePosition FPosition;
  TkvNodeSample* FOwner = nullptr;
  TkvNodeList* FList = nullptr;
  TObject* FEntity = nullptr;
  void* FUserData = nullptr;
  TkvNodeReferences* FReferences = nullptr;
};

// A comment; its value holder is also the value of every class below.
class TkvNodeComment : public TkvNodeSample {
public:
  KV_DECLARE_CLASS()
  TkvNodeComment();
  ~TkvNodeComment() override;
  TkvNodeType GetNodeType() const override { return ntComment; }
  TkvData* GetValueData() const override { return &FValue; }
  void ReadFromParser(TkvParser& AParser) override;
  void WriteToStream(plat::TStream& AStream) const override;
  void Assign(const TkvNodeSample* Obj) override;

private:
  mutable TkvData FValue;
};

// A named node: an attribute, and the base of elements.
class TkvNodeAttrib : public TkvNodeComment {
public:
  KV_DECLARE_CLASS()
  ~TkvNodeAttrib() override;
  TkvNodeType GetNodeType() const override { return ntAttribute; }
  UnicodeString GetName() const override { return PooledName(FNameIndex); }
  UnicodeString GetPrefix() const override { return FPrefix; }
  void SetNameValue(std::u16string_view AName) override { FNameIndex = InternName(AName); }
  void SetPrefix(const UnicodeString& AValue) override { FPrefix = AValue; }
  void ReadFromParser(TkvParser& AParser) override;
  void Assign(const TkvNodeSample* Obj) override;
  int NameIndex() const { return FNameIndex; }

protected:
  void SetNameIndex(int AIndex) { FNameIndex = AIndex; }

private:
  UnicodeString FPrefix;
  int32_t FNameIndex = 0;
};

// An element: attributes, children, a text, flags (closed, end tag) and a node type.
class TkvNode : public TkvNodeAttrib {
public:
  KV_DECLARE_CLASS()
  TkvNode();
  ~TkvNode() override;

  TkvNodeSample* GetAttribNode(int AIndex) const override;
  int GetAttributeNodesCount() const override;
  TkvNodeSample* GetChildNode(int AIndex) const override;
  int GetChildNodesCount() const override;
  bool IsClosed() const override { return (FFlags & 1) != 0; }
  TkvNodeType GetNodeType() const override { return FType; }
  TkvNodeList* GetListOfType(TkvNodeType AType) const override;
  bool IsEndTag() const override { return (FFlags & 2) != 0; }
  UnicodeString GetValueMarkup() const override;
  TkvData* GetTextData() const override;
  const TkvData* ExistingTextData() const override;
  void ReadFromParser(TkvParser& AParser) override;
  void SetClosed(bool AValue) override;
  void SetNodeType(TkvNodeType AType) override { FType = AType; }
  void SetEndTag(bool AValue) override;
  void Assign(const TkvNodeSample* Obj) override;
  void Clear() override;
  TkvNodeEnumerator GetAttributesEnumerable() const override { return TkvNodeEnumerator(FAttributes.get()); }
  TkvNodeEnumerator GetChildsEnumerable() const override { return TkvNodeEnumerator(FChilds.get()); }
  TkvNodeSample* GetAttributeByName(std::u16string_view AName) const override;
  TkvNodeSample* GetChildByName(std::u16string_view AName) const override;

  // Appends ANode, taking it out of the list that held it. Adding the node itself or one of its ancestors raises
  // EListError.
  void AddAttrib(TkvNodeSample* ANode);
  void AddChild(TkvNodeSample* ANode);
  template <class T>
  T* AddAttrib(TObjectPtr<T> ANode)
  {
    T* n = ANode.get();
    AddAttrib(static_cast<TkvNodeSample*>(n));
    ANode.release();
    return n;
  }
  template <class T>
  T* AddChild(TObjectPtr<T> ANode)
  {
    T* n = ANode.get();
    AddChild(static_cast<TkvNodeSample*>(n));
    ANode.release();
    return n;
  }
  // A new attribute with that full name and the string AValue; nil for an empty name.
  TkvNodeAttrib* AddAttribNV(std::u16string_view AFullName, const UnicodeString& AValue);
  // A new element with that full name, its value set only when AValue is not empty; nil for an empty name.
  TkvNode* AddChildNV(std::u16string_view AFullName, const UnicodeString& AValue);
  // One attribute per "name=value" line; answers the number of attributes gained.
  int AddAttribs(const plat::TStringList& AAttribs);
  // False when ANode's owner is not this node; otherwise ANode is taken out of the list (not freed), and the
  // answer tells whether it was in it.
  bool RemoveAttrib(TkvNodeSample* ANode);
  bool RemoveChild(TkvNodeSample* ANode);
  bool RemoveAttributeByName(std::u16string_view AName, bool ADoFree);
  bool RemoveChildByName(std::u16string_view AName, bool ADoFree);
  // The first child (named ANodeName when that is not empty) with an attribute AName whose value equals AValue.
  TkvNodeSample* GetNodeByAttribValue(std::u16string_view ANodeName, std::u16string_view AName,
                                      std::u16string_view AValue, bool ACaseSensitivity) const;

  TkvNodeList* Attributes() const { return FAttributes.get(); }
  TkvNodeList* Childs() const { return FChilds.get(); }
  uint8_t Flags() const { return FFlags; }

protected:
  friend class TkvNodeDocType;
  static void CopyNodeList(TkvNodeSample* ANewOwner, const TkvNodeList* ASource, std::unique_ptr<TkvNodeList>& ATarget);

private:
  TkvNodeList& EnsureList(std::unique_ptr<TkvNodeList>& AList);
  void CheckNotAncestor(const TkvNodeSample* ANode) const;

  std::unique_ptr<TkvNodeList> FAttributes;
  std::unique_ptr<TkvNodeList> FChilds;
  mutable std::unique_ptr<TkvData> FText;
  uint8_t FFlags = 0;
  TkvNodeType FType = ntElement;
};

// An XML declaration or processing instruction.
class TkvNodeDocument : public TkvNode {
public:
  KV_DECLARE_CLASS()
  bool IsClosed() const override { return true; }
  TkvNodeType GetNodeType() const override { return ntDocument; }
  void WriteToStream(plat::TStream& AStream) const override;
};

// A document type; Values holds the declarations of its internal subset.
class TkvNodeDocType : public TkvNodeDocument {
public:
  KV_DECLARE_CLASS()
  ~TkvNodeDocType() override;
  UnicodeString GetName() const override { return u"DOCTYPE"; }
  TkvNodeType GetNodeType() const override { return ntDocType; }
  void SetNameValue(std::u16string_view) override {}
  void ReadFromParser(TkvParser& AParser) override;
  void Assign(const TkvNodeSample* Obj) override;
  TkvNodeList* Values() const { return FValues.get(); }

private:
  std::unique_ptr<TkvNodeList> FValues;
};

class TkvNodeHTML : public TkvNode {
public:
  KV_DECLARE_CLASS()
  int GetClassID() const override { return 2; }
};

// An entity declaration of a document type.
class TkvNodeEntity : public TkvNodeAttrib {
public:
  KV_DECLARE_CLASS()
  UnicodeString GetName() const override;
  TkvNodeType GetNodeType() const override { return ntEntity; }
  // "ENTITY" in any letter case stores an empty name.
  void SetNameValue(std::u16string_view AName) override;
  void ReadFromParser(TkvParser& AParser) override;
};

class TkvNodeCDATA : public TkvNodeComment {
public:
  KV_DECLARE_CLASS()
  TkvNodeType GetNodeType() const override { return ntCData; }
  void ReadFromParser(TkvParser& AParser) override;
  // A CDATA section, its value entity-encoded as the reader decodes it.
  void WriteToStream(plat::TStream& AStream) const override;
};

// A list of nodes that owns them: ClearNodes and destruction free them; Delete, Extract and Remove only unlink.
// With QwickFind, an index finds nodes by name and follows adds, removals and renames.
class TkvNodeList : public TkvNotificationList {
public:
  explicit TkvNodeList(bool AQwickFind = false, TkvNodeSample* AOwnerNode = nullptr);
  ~TkvNodeList() override;

  // The node at AIndex; nil outside 0 .. Count - 1.
  TkvNodeSample* GetNode(int AIndex) const;
  // With the index: the first node filed under AName; without it: the first element or attribute of that name.
  // Names compare by the list's case rule.
  TkvNodeSample* GetNodeByName(std::u16string_view AName) const;
  // Appends ANode (taken out of the list that held it before); a node already here stays where it is.
  int AddNode(TkvNodeSample* ANode);
  void InsertNode(int AIndex, TkvNodeSample* ANode);
  // Takes ANode out of the list without freeing it; false when it is not here.
  bool ExtractNode(TkvNodeSample* ANode);
  // Frees the nodes from the last to the first and empties the list.
  void ClearNodes();

  bool CaseSensitivity() const { return FCaseSensitivity; }
  void SetCaseSensitivity(bool AValue);
  bool QwickFind() const { return FQwickFind; }
  void SetQwickFind(bool AValue);
  // The node whose lists this list is (the owner given to added nodes).
  TkvNodeSample* OwnerNode() const { return FOwnerNode; }

protected:
  void Notify(void* Ptr, TListNotification Action) override;

private:
  friend class TkvNodeSample;
  UnicodeString IndexKey(std::u16string_view AName) const;
  void FileNode(TkvNodeSample* ANode);
  void UnfileNode(TkvNodeSample* ANode, std::u16string_view AName);
  void BuildIndex();

  TkvNodeSample* FOwnerNode;
  bool FCaseSensitivity = false;
  bool FQwickFind = false;
  std::unordered_map<UnicodeString, std::vector<TkvNodeSample*>> FIndex;
};

// Finders for TkvNodeIterator.
class TkvFindNodeCustom : public TObject {
public:
  virtual bool Compare(const TkvNodeSample* ANode) const = 0;
};

// A node with an attribute Name whose value is Value (any value with IgnoreValue); values compare exactly with
// CaseSensitivity, else with ASCII letter case ignored.
class TkvFindByAttribute : public TkvFindNodeCustom {
public:
  TkvFindByAttribute(std::u16string_view AName, std::u16string_view AValue, bool AIgnore, bool ACaseSensitivity)
      : Name(AName), Value(AValue), IgnoreValue(AIgnore), CaseSensitivity(ACaseSensitivity)
  {
  }
  bool Compare(const TkvNodeSample* ANode) const override;

  UnicodeString Name;
  UnicodeString Value;
  bool IgnoreValue;
  bool CaseSensitivity;
};

// A node named Name, compared as TkvFindByAttribute compares values.
class TkvFindByNode : public TkvFindNodeCustom {
public:
  TkvFindByNode(std::u16string_view AName, bool ACaseSensitivity) : Name(AName), CaseSensitivity(ACaseSensitivity) {}
  bool Compare(const TkvNodeSample* ANode) const override;

  UnicodeString Name;
  bool CaseSensitivity;
};

// Depth-first search of the descendants of a list's nodes (or of one node); the nodes of the list and the start
// node themselves are not tested. With FindNotAll (on for a new iterator) the search stops at the first match and
// FindTree holds the path from the list's node down to the parent of the match.
class TkvNodeIterator : public TObject {
public:
  TkvNodeIterator(const TkvNodeList* ANodes, std::unique_ptr<TkvFindNodeCustom> AComparer);
  TkvNodeIterator(const TkvNodeSample* ANode, std::unique_ptr<TkvFindNodeCustom> AComparer);
  ~TkvNodeIterator() override;

  // Finds up to AFindCount matches (all of them when negative; 1 with FindNotAll); answers how many.
  int Find(int AFindCount);
  const std::vector<TkvNodeSample*>& FindResult() const { return FFindResult; }
  // nil while FindNotAll is off.
  const std::vector<TkvNodeSample*>* FindTree() const { return FFindNotAll ? &FFindTree : nullptr; }
  bool FindNotAll() const { return FFindNotAll; }
  void SetFindNotAll(bool AValue);

private:
  bool Enough(int ACount) const;
  bool SearchNode(const TkvNodeSample* ANode, int ACount);

  const TkvNodeList* FRoot = nullptr;
  const TkvNodeSample* FStart = nullptr;
  std::unique_ptr<TkvFindNodeCustom> FComparer;
  std::vector<TkvNodeSample*> FFindResult;
  std::vector<TkvNodeSample*> FFindTree;
  bool FFindNotAll = true;
};

// ---------------------------------------------------------------------------------------------------------------
// The parser and writer.

enum TProgressStage : uint8_t { psStarting, psRunning, psEnding };
using TkvProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, int Done, int Count)>;
using TkvObjProcBool = std::function<bool()>;
using TkvNodeCompareFunc = std::function<int(const TkvNodeSample* ANode, bool ACompareChilds)>;

// The per-read table of node references: ids of live nodes (see NodeReferenceText).
class TkvNodeReferences {
public:
  TkvNodeReferences() = default;
  TkvNodeReferences(const TkvNodeReferences&) = delete;
  TkvNodeReferences& operator=(const TkvNodeReferences&) = delete;
  ~TkvNodeReferences() { Clear(); }

  // The id of ANode, given on its first reference (1, 2, ...).
  uint32_t IdOf(TkvNodeSample* ANode);
  // The live node of an id, nil for an unknown id or a freed node.
  TkvNodeSample* NodeOf(uint64_t AId) const;
  void Clear();

private:
  friend class TkvNodeSample;
  void Forget(TkvNodeSample* ANode);

  std::vector<TkvNodeSample*> FNodes;  // id - 1 -> node; nil once the node is freed
  std::unordered_map<const TkvNodeSample*, uint32_t> FIds;
};

// An XML document: the top-level nodes (ROOT), read leniently from a file, stream or string (no syntax error is
// ever reported) and written as indented UTF-8. Clients register node classes per element name.
//
// Bounds on hostile input: elements nest at most MaxNestingDepth deep (a deeper document ends the read, which
// answers False and keeps what was read); entity substitution stops before the text would exceed
// MaxEntityExpansion times the input (at least 1 Mi, at most 64 Mi characters), and its work is linear in what it
// writes; a stream beyond MaxInputBytes is refused. External entities are never fetched.
class TkvParser : public TObject {
public:
  // Copying, comparing, searching and writing a tree recurse once per level, and the indented text of a chain grows
  // with the square of its depth: 1024 levels are far beyond real documents and cheap in both.
  static constexpr int MaxNestingDepth = 1024;
  static constexpr size_t MaxEntityExpansion = 16;
  static constexpr int64_t MaxInputBytes = int64_t(1) << 30;

  TkvParser();
  ~TkvParser() override;
  TkvParser(const TkvParser&) = delete;
  TkvParser& operator=(const TkvParser&) = delete;

  TkvNodeList& ROOT() { return FROOT; }
  const TkvNodeList& ROOT() const { return FROOT; }
  const TkvProgressEvent& OnProgress() const { return FOnProgress; }
  void SetOnProgress(TkvProgressEvent AValue) { FOnProgress = std::move(AValue); }
  const TkvObjProcBool& StopRead() const { return FStopped; }
  void SetStopRead(TkvObjProcBool AValue) { FStopped = std::move(AValue); }
  bool DebugInfo() const { return FDebugInfo != nullptr; }
  // Frees the line table; True creates an empty one (filled by the next read).
  void SetDebugInfo(bool AValue);
  UnicodeString XMLString() const { return SaveToString(); }
  void SetXMLString(const UnicodeString& AValue) { LoadFromString(AValue); }

  // Hooks: before every read, after a successful read.
  virtual void BeforeParse() {}
  virtual void AfterParse() {}

  // Reading. False only when the read failed (an exception, or input nested too deep); what was read stays.
  bool LoadFromStream(plat::TStream& S);
  bool LoadFromString(const UnicodeString& AString);
  // Raises EFOpenError when the file cannot be opened. The working folder is left alone.
  bool LoadFromFile(const std::filesystem::path& AFileName);
  // Node classes per element name (the local name, letter case ignored); the first registration of a name stays.
  void RegisterClass(std::u16string_view AFullName, TClass AClass);
  void UnRegisterClass(std::u16string_view AFullName);
  // Copies the class registrations only.
  void Assign(const TkvParser& AParser);
  bool Stopped() const { return FStopped && FStopped(); }

  // Writing: the UTF-8 byte-order mark, then every top-level node. False when writing failed (what was written
  // stays).
  bool SaveToStream(plat::TStream& S) const;
  bool SaveToFile(const std::filesystem::path& AFileName) const;
  // The document's lines (without the byte-order mark).
  bool SaveToStrings(std::vector<UnicodeString>& AStrings) const;
  // The lines, each ended by CR LF; empty when writing failed.
  UnicodeString SaveToString() const;
  static int SaveEncoding() { return 65001; }

  // Building.
  void Clear();
  // With ACreateDocument first a declaration "xml" (version 1.0, encoding UTF-8, standalone no); then a new element
  // named AFullName as a whole (no prefix split), which is answered.
  TkvNode* CreateRootNode(std::u16string_view AFullName, bool ACreateDocument);
  // False when the first top-level node is already the declaration "xml"; otherwise inserts one at the front with
  // the version and encoding ("UTF-8" when empty).
  bool AddDeclaration(std::u16string_view AVersion, std::u16string_view AEncoding);

  // Searches (names and values compare case-sensitively). With AFoundNodes nil the first match is searched for;
  // otherwise up to AFindCount (all when negative), and AFoundNodes becomes the matches when there are any.
  static TkvNodeSample* FindNodeByAttrib(std::u16string_view AAttribName, std::u16string_view AAttribValue,
                                         const TkvNodeList* AList, std::vector<TkvNodeSample*>* AFoundNodes,
                                         bool AIgnoreValue, int AFindCount);
  static TkvNodeSample* FindNodeByName(std::u16string_view ANodeName, const TkvNodeList* AList,
                                       std::vector<TkvNodeSample*>* AFoundNodes, int AFindCount);
  // The first node below the nodes of AList whose "id" is AID.
  static TkvNodeSample* FindNode(std::u16string_view AID, const TkvNodeList* AList);
  // The first node of the tree at ABase (or of the document) equal to ANode (Compare without children) or by
  // ANodeCompareFunc; ATree receives the path down to it.
  TkvNodeSample* FindEqualNode(TkvNodeSample* ABase, const TkvNodeSample* ANode,
                               const TkvNodeCompareFunc& ANodeCompareFunc, std::vector<TkvNodeSample*>* ATree) const;

  // Node references made during this parser's reads.
  TkvNodeReferences& References() { return FReferences; }
  const TkvNodeReferences& References() const { return FReferences; }
  // The parser reading on this thread, nil when none.
  static TkvParser* ReadingParser();

  // ---- The reading interface of node bodies (ReadFromParser).
  bool AtEnd() const { return FPos >= FBuffer.size() || FTooDeep || Stopped(); }
  char16_t Current() const { return FBuffer[FPos]; }
  char16_t Peek(size_t AOffset) const
  {
    return FPos + AOffset < FBuffer.size() ? FBuffer[FPos + AOffset] : char16_t(0);
  }
  size_t Pos() const { return FPos; }
  void Advance(size_t ACount = 1) { FPos = std::min(FPos + ACount, FBuffer.size()); }
  void SetPos(size_t APos) { FPos = std::min(APos, FBuffer.size()); }
  void SkipSpaces();
  // The text from here up to ADelimiter, after which the position then stands; when ADelimiter does not follow,
  // nothing is consumed and the text is empty.
  UnicodeString ReadUpTo(std::u16string_view ADelimiter);
  // The run of name characters from here.
  UnicodeString ReadName();
  // Reads the next tag head and makes its node (nil at the end of input).
  TObjectPtr<TkvNodeSample> ReadNode();
  // The position of a name just read (the line table must exist).
  void SetNodePosition(TkvNodeSample* ANode, size_t ANameLength) const;
  // Depth of element nesting: EnterElement answers false (and ends the read) beyond MaxNestingDepth.
  bool EnterElement();
  void LeaveElement() { --FDepth; }
  // The internal subset of a document type read as a document of its own; its top-level nodes are moved to
  // AValues.
  void ParseSubDocument(const UnicodeString& AText, TkvNodeList& AValues);

private:
  struct TReadingScope;
  bool LoadBytes(std::string ABytes);
  bool ReadDocument();
  void ParseDocument();
  void BuildLineTable();
  void Progress(TProgressStage AStage, int ADone, int ACount);
  bool ApplyEncoding(TkvNodeSample* ADeclaration);
  bool ApplyEntities(TkvNodeSample* ADocType);
  TClass RegisteredClass(std::u16string_view AName) const;

  UnicodeString FBuffer;
  size_t FPos = 0;
  size_t FBufferReaded = 0;
  size_t FBufferStep = 0;
  std::unique_ptr<std::vector<size_t>> FDebugInfo;
  TkvProgressEvent FOnProgress;
  std::unordered_map<UnicodeString, TClass> FRegisterNodes;  // upper-cased local name -> class
  TkvNodeList FROOT;
  std::string FSource;   // the bytes of a stream read without byte-order mark, for one re-decoding
  bool FSourceHeld = false;
  TkvObjProcBool FStopped;
  std::unordered_map<UnicodeString, size_t> FMissingFrom;  // delimiter -> a position after which it does not occur
  int FDepth = 0;
  int FDepthLimit = MaxNestingDepth;
  int FSubDocumentLevel = 0;
  bool FTooDeep = false;
  TkvNodeReferences FReferences;
};
