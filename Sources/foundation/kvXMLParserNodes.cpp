// The node model: the name pool, the node classes, the owning node list, enumerators and finders; and how nodes
// write themselves.
#include <deque>
#include <mutex>

#include "foundation/kvFunctionText.h"
#include "foundation/kvXMLParser.h"

// ---------------------------------------------------------------------------------------------------------------
// The name pool.

namespace {

// Lock guards both containers, which must change together: Index gives a name's number, and Names
// holds that name at number minus one. No entry is removed here, so a number keeps its meaning
// once given out.
struct TNamePool {
  std::mutex Lock;
  std::deque<UnicodeString> Names;  // a deque keeps its elements in place as it grows
  std::unordered_map<UnicodeString, int> Index;
};

// Built on the first call, so names can be interned while other static objects are still being set
// up.
TNamePool& NamePool()
{
  static TNamePool pool;
  return pool;
}

// ASCII letters compared without case; every other unit by its value.
int CompareTextAscii(std::u16string_view A, std::u16string_view B)
{
  // Letters fold upwards ('a', 97, becomes 'A', 65), which also fixes the order against signs: '_'
  // (95) sorts after every letter.
  const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t a = fold(A[i]), b = fold(B[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // With an equal common part the shorter text comes first, so "ab" sorts before "abc".
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameTextCase(std::u16string_view A, std::u16string_view B, bool ACaseSensitivity)
{
  return ACaseSensitivity ? A == B : CompareTextAscii(A, B) == 0;
}

void WriteUtf8(plat::TStream& AStream, std::u16string_view AText)
{
  const std::string bytes = UnicodeToUtf8(AText);
  AStream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

constexpr std::u16string_view CRLF = u"\r\n";

// Two spaces for each owner above the node: none at the root, four for a grandchild. The owner
// chain is walked anew on each call.
UnicodeString IndentOf(const TkvNodeSample* ANode)
{
  size_t depth = 0;
  for (const TkvNodeSample* o = ANode->Owner(); o; o = o->Owner()) ++depth;
  return UnicodeString(2 * depth, u' ');
}

UnicodeString ValueTextOf(const TkvNodeSample* ANode)
{
  const TkvData* d = ANode->ValueData();
  return d ? d->ValueAsStr() : UnicodeString();
}

}  // namespace

// Numbers start at 1, since PooledName answers empty text for 0 and below. The size is read after
// the push, so the first name gets 1 and the second 2; a repeated name gets its earlier number
// back. Spellings that differ in case are different names.
int InternName(std::u16string_view AName)
{
  TNamePool& pool = NamePool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  const UnicodeString name(AName);
  const auto it = pool.Index.find(name);
  if (it != pool.Index.end()) return it->second;
  pool.Names.push_back(name);
  const int index = static_cast<int>(pool.Names.size());
  pool.Index.emplace(name, index);
  return index;
}

// Answers a copy made while the lock is held, and empty text for a number that was never given
// out.
UnicodeString PooledName(int AIndex)
{
  if (AIndex <= 0) return {};
  TNamePool& pool = NamePool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  return static_cast<size_t>(AIndex) <= pool.Names.size() ? pool.Names[AIndex - 1] : UnicodeString();
}

// ---------------------------------------------------------------------------------------------------------------
// Enumerators.

bool TkvNodeEnumerator::MoveNext()
{
  // Count is read again at each step. With three nodes, index 2 is the last; a call there answers
  // false and leaves the index alone.
  if (!FList || FIndex >= FList->Count() - 1) return false;
  ++FIndex;
  return true;
}

TkvNodeSample* TkvNodeEnumerator::GetCurrent() const { return FList ? FList->GetNode(FIndex) : nullptr; }

// Unlike GetCurrent, this does not test the list pointer, so an iterator made without a list must
// not be dereferenced.
TkvNodeSample* TkvNodeEnumerator::iterator::operator*() const { return FList->GetNode(FIndex); }

TkvNodeEnumerator::iterator TkvNodeEnumerator::end() const { return {FList, FList ? FList->Count() : 0}; }

// ---------------------------------------------------------------------------------------------------------------
// TkvNodeSample.

KV_IMPLEMENT_CLASS_EX(TkvNodeSample, nullptr, nullptr)

TkvNodeSample::~TkvNodeSample()
{
  if (FReferences) FReferences->Forget(this);
  // By now the derived parts are gone, so a virtual call reaches the versions of this class.
  // GetName, which Notify uses to unfile the node, may therefore give another name than the one it
  // was filed under; UnfileNode copes by searching the whole index.
  if (FList) FList->ExtractNode(this);
}

// These defaults let callers treat all kinds of node alike: a kind that lacks a feature finds
// nothing, counts zero and drops what is set.
void TkvNodeSample::ChildAdded(TkvNodeSample*) {}
TkvNodeSample* TkvNodeSample::GetAttribNode(int) const { return nullptr; }
int TkvNodeSample::GetAttributeNodesCount() const { return 0; }
TkvNodeSample* TkvNodeSample::GetChildNode(int) const { return nullptr; }
int TkvNodeSample::GetChildNodesCount() const { return 0; }
int TkvNodeSample::GetClassID() const { return 0; }
bool TkvNodeSample::IsClosed() const { return true; }
TObject* TkvNodeSample::CreateData(TObject*) { return nullptr; }

UnicodeString TkvNodeSample::GetName() const
{
  const UnicodeString name = ClassName();
  // Cuts the first seven characters off the class name, so TkvNodeSample gives "Sample"; a name of
  // seven characters or fewer gives empty text.
  return name.size() > 7 ? name.substr(7) : UnicodeString();
}

TkvNodeType TkvNodeSample::GetNodeType() const { return ntUndefined; }
TkvNodeList* TkvNodeSample::GetListOfType(TkvNodeType) const { return nullptr; }
bool TkvNodeSample::IsEndTag() const { return false; }
UnicodeString TkvNodeSample::GetPrefix() const { return {}; }

// Gives only the equals sign and the quoted value, such as ="5", so the caller must have written a
// name just before it. An empty value gives no markup at all.
UnicodeString TkvNodeSample::GetValueMarkup() const
{
  const UnicodeString value = ValueTextOf(this);
  if (value.empty()) return {};
  return u"=\"" + EncodeXMLText(value) + u"\"";
}

TkvData* TkvNodeSample::GetTextData() const { return nullptr; }
TkvData* TkvNodeSample::GetValueData() const { return nullptr; }
void TkvNodeSample::ReadFromParser(TkvParser&) {}
void TkvNodeSample::SetClosed(bool) {}
void TkvNodeSample::SetNameValue(std::u16string_view) {}
void TkvNodeSample::SetNodeType(TkvNodeType) {}
void TkvNodeSample::SetEndTag(bool) {}
void TkvNodeSample::SetPrefix(const UnicodeString&) {}
void TkvNodeSample::PrepareData(TObject*) {}
void TkvNodeSample::Assign(const TkvNodeSample*) {}
void TkvNodeSample::Clear() {}
TkvNodeEnumerator TkvNodeSample::GetAttributesEnumerable() const { return TkvNodeEnumerator(nullptr); }
TkvNodeEnumerator TkvNodeSample::GetChildsEnumerable() const { return TkvNodeEnumerator(nullptr); }
TkvNodeSample* TkvNodeSample::GetAttributeByName(std::u16string_view) const { return nullptr; }
TkvNodeSample* TkvNodeSample::GetChildByName(std::u16string_view) const { return nullptr; }
const TkvData* TkvNodeSample::ExistingTextData() const { return nullptr; }

// Compares in steps and stops at the first difference: class, name, value, attributes, then
// children if asked for. Null or another class gives 1 from either side, so the sign is an order
// only between nodes of one class.
int TkvNodeSample::Compare(const TkvNodeSample* ANode, bool ACompareChilds) const
{
  if (!ANode || typeid(*this) != typeid(*ANode)) return 1;
  int r = CompareTextAscii(GetName(), ANode->GetName());
  if (r != 0) return r;
  r = CompareTextCase(ValueTextOf(this), ValueTextOf(ANode), false);
  if (r != 0) return r;
  // Lists of sub-nodes: none against some is -1; equal counts compare pairwise; otherwise the longer is greater.
  const auto compareLists = [](int ca, int cb, const auto& mine, const auto& theirs, bool deep) {
    if (ca == 0) return cb > 0 ? -1 : 0;
    if (cb == 0) return 1;
    if (ca != cb) return cb > ca ? -1 : 1;
    // Pairs are made by position, so the same attributes in another order count as different.
    for (int i = 0; i < ca; ++i) {
      const TkvNodeSample* a = mine(i);
      // A missing node sorts before a present one: null on this side gives -1, and null on the
      // other side gives 1 through Compare.
      const int c = a ? a->Compare(theirs(i), deep) : (theirs(i) ? -1 : 0);
      if (c != 0) return c;
    }
    return 0;
  };
  r = compareLists(GetAttributeNodesCount(), ANode->GetAttributeNodesCount(),
                   [this](int i) { return GetAttribNode(i); }, [ANode](int i) { return ANode->GetAttribNode(i); },
                   false);
  if (r == 0 && ACompareChilds)
    r = compareLists(GetChildNodesCount(), ANode->GetChildNodesCount(),
                     [this](int i) { return GetChildNode(i); }, [ANode](int i) { return ANode->GetChildNode(i); },
                     true);
  return r;
}

// A list with a name index files its nodes by name, so a rename must also move the node to its new
// key. The old name has to be read before SetNameValue replaces it; lists without an index need no
// such care.
void TkvNodeSample::SetName(std::u16string_view AValue)
{
  TkvNodeList* list = FList;
  const bool filed = list && list->QwickFind();
  const UnicodeString old = filed ? GetName() : UnicodeString();
  SetNameValue(AValue);
  if (filed) {
    list->UnfileNode(this, old);
    list->FileNode(this);
  }
}

UnicodeString TkvNodeSample::FullName() const
{
  const UnicodeString prefix = GetPrefix();
  return prefix.empty() ? GetName() : prefix + u":" + GetName();
}

// Splits at the first colon: "a:b:c" gives prefix "a" and name "b:c". A name without a colon also
// clears an earlier prefix. Both ways go through SetName, which keeps the list's index right.
void TkvNodeSample::SetFullName(std::u16string_view AValue)
{
  const size_t colon = AValue.find(u':');
  if (colon == std::u16string_view::npos) {
    SetName(AValue);
    SetPrefix(UnicodeString());
  } else {
    SetPrefix(UnicodeString(AValue.substr(0, colon)));
    SetName(AValue.substr(colon + 1));
  }
}

TkvUnitsOfMeasurements TkvNodeSample::UnitsOfMeasurements() const
{
  const TkvData* d = GetValueData();
  return d ? UnitsOfText(d->ValueAsStr()) : umUndefined;
}

// Preparation comes first and sees only the reader; creation follows and sees only the owner. With
// the base versions of both the answer is null.
TObject* TkvNodeSample::GetData(TObject* AReader, TObject* AOwner)
{
  PrepareData(AReader);
  return CreateData(AOwner);
}

// Typed access through a holder: the getter's value, or the default without a holder.
#define KV_HOLDER_ACCESS(Prefix, Holder, Name, Type, Default)                 \
  Type TkvNodeSample::Prefix##Name() const                                     \
  {                                                                            \
    TkvData* d = Holder();                                                     \
    return d ? d->ValueAs##Name() : Default;                                   \
  }                                                                            \
  void TkvNodeSample::Set##Prefix##Name(std::conditional_t<std::is_class_v<Type>, const Type&, Type> AValue) \
  {                                                                            \
    if (TkvData* d = Holder()) d->SetValueAs##Name(AValue);                    \
  }
// Each use makes four methods: Int gives ValueAsInt, SetValueAsInt, TextAsInt and SetTextAsInt.
// Setters on a node without a holder drop the value silently. On a TkvNode even a text getter
// creates the holder, because GetTextData does.
#define KV_NODE_ACCESS(Name, Type, Default)                          \
  KV_HOLDER_ACCESS(ValueAs, GetValueData, Name, Type, Default)       \
  KV_HOLDER_ACCESS(TextAs, GetTextData, Name, Type, Default)
KV_NODE_ACCESS(Str, UnicodeString, UnicodeString())
KV_NODE_ACCESS(Double, double, 0.0)
KV_NODE_ACCESS(Int, int32_t, 0)
KV_NODE_ACCESS(Int64, int64_t, 0)
KV_NODE_ACCESS(Handle, uint64_t, 0)
KV_NODE_ACCESS(FPoint, TFPoint, TFPoint())
KV_NODE_ACCESS(FRect, TFRect, TFRect())
KV_NODE_ACCESS(F2DRect, TF2DRect, TF2DRect())
KV_NODE_ACCESS(Pointer, void*, nullptr)
#undef KV_NODE_ACCESS
#undef KV_HOLDER_ACCESS

bool TkvNodeSample::ValueAsBool() const
{
  TkvData* d = GetValueData();
  // A bool has no default to fall back on: without a holder this throws, where the other typed
  // getters answer a default. The setter still ignores a missing holder.
  if (!d) throw EConvertError(UnicodeString());
  return d->ValueAsBool();
}
void TkvNodeSample::SetValueAsBool(bool AValue)
{
  if (TkvData* d = GetValueData()) d->SetValueAsBool(AValue);
}
bool TkvNodeSample::TextAsBool() const
{
  TkvData* d = GetTextData();
  if (!d) throw EConvertError(UnicodeString());
  return d->ValueAsBool();
}
void TkvNodeSample::SetTextAsBool(bool AValue)
{
  if (TkvData* d = GetTextData()) d->SetValueAsBool(AValue);
}

namespace {

// The opening of an element: "<name value attributes" and ">text" (plus a line end when children follow) or "/>"
// and a line end. Answers whether children and a closing tag follow. Kept out of the recursive writer so that deep
// trees need little stack per level.
bool WriteElementOpening(plat::TStream& AStream, const TkvNodeSample* ANode, const TkvData* ATextData)
{
  // An element "item" with value "5" and attribute a of "1" opens as <item NodeValue="5" a="1"
  // when the node is a TkvNode, whose markup brings its own leading space and name.
  UnicodeString s = IndentOf(ANode) + u"<" + EncodeXMLText(ANode->GetName()) + ANode->GetValueMarkup();
  for (int i = 0; i < ANode->GetAttributeNodesCount(); ++i) {
    const TkvNodeSample* a = ANode->GetAttribNode(i);
    if (!a) continue;
    s += u' ';
    s += EncodeXMLText(a->GetName());
    s += u"=\"";
    s += EncodeXMLText(ValueTextOf(a));
    s += u'"';
  }
  const bool children = ANode->GetChildNodesCount() > 0;
  const UnicodeString text = ATextData ? ATextData->ValueAsStr() : UnicodeString();
  // Text alone is enough to need a closing tag. Such an element stays on one line, as in
  // <n>abc</n>, because the line end is added only before children.
  const bool body = children || !text.empty();
  if (body) {
    s += u'>';
    s += EncodeXMLText(text);
    if (children) s += CRLF;
  } else {
    s += u"/>";
    s += CRLF;
  }
  WriteUtf8(AStream, s);
  return body;
}

void WriteElementClosing(plat::TStream& AStream, const TkvNodeSample* ANode)
{
  // Indented only after children, when the closing tag starts a line of its own. After plain text
  // the spaces would become part of that text.
  UnicodeString s = ANode->GetChildNodesCount() > 0 ? IndentOf(ANode) : UnicodeString();
  s += u"</" + EncodeXMLText(ANode->GetName()) + u">";
  s += CRLF;
  WriteUtf8(AStream, s);
}

}  // namespace

// The generic writer: an element, and every kind without a writer of its own.
void TkvNodeSample::WriteToStream(plat::TStream& AStream) const
{
  // Asks for the existing text holder, so that writing a tree does not create an empty one in
  // every node. Children are then written through the virtual call, which lets each kind use its
  // own writer.
  if (!WriteElementOpening(AStream, this, ExistingTextData())) return;
  for (int i = 0; i < GetChildNodesCount(); ++i)
    if (const TkvNodeSample* c = GetChildNode(i)) c->WriteToStream(AStream);
  WriteElementClosing(AStream, this);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvNodeComment, TkvNodeAttrib.

KV_IMPLEMENT_CLASS(TkvNodeComment, TkvNodeSample)

TkvNodeComment::TkvNodeComment() = default;
TkvNodeComment::~TkvNodeComment() = default;

namespace {
void WriteComment(plat::TStream& AStream, const TkvData& AValue)
{
  UnicodeString s = u"<!--" + EncodeXMLText(AValue.ValueAsStr()) + u"-->";
  s += CRLF;
  WriteUtf8(AStream, s);
}
}  // namespace

void TkvNodeComment::WriteToStream(plat::TStream& AStream) const
{
  // Attributes and elements derive from this class and inherit this writer, so the node type
  // decides; whatever is not a comment goes to the generic writer.
  if (GetNodeType() == ntComment) WriteComment(AStream, FValue);
  else TkvNodeSample::WriteToStream(AStream);
}

void TkvNodeComment::Assign(const TkvNodeSample* Obj)
{
  // Null or a node of an unrelated class fails the cast and leaves the value as it was.
  if (const auto* c = dynamic_cast<const TkvNodeComment*>(Obj)) FValue.Assign(c->FValue);
}

KV_IMPLEMENT_CLASS(TkvNodeAttrib, TkvNodeComment)

TkvNodeAttrib::~TkvNodeAttrib() = default;

// Each level copies the part it knows, so a plain comment as source brings only its value. The
// name is set here without refiling, so a node for an indexed list must be assigned before it is
// added, as CopyNodeList does.
void TkvNodeAttrib::Assign(const TkvNodeSample* Obj)
{
  TkvNodeComment::Assign(Obj);
  if (const auto* a = dynamic_cast<const TkvNodeAttrib*>(Obj)) {
    FNameIndex = a->FNameIndex;
    FPrefix = a->FPrefix;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// TkvNode.

KV_IMPLEMENT_CLASS(TkvNode, TkvNodeAttrib)

TkvNode::TkvNode() = default;
// The attribute and child lists free their nodes as they go, so a node takes its whole subtree
// with it. This happens before the base destructor takes the node out of its own list.
TkvNode::~TkvNode() = default;

TkvNodeSample* TkvNode::GetAttribNode(int AIndex) const { return FAttributes ? FAttributes->GetNode(AIndex) : nullptr; }
int TkvNode::GetAttributeNodesCount() const { return FAttributes ? FAttributes->Count() : 0; }
TkvNodeSample* TkvNode::GetChildNode(int AIndex) const { return FChilds ? FChilds->GetNode(AIndex) : nullptr; }
int TkvNode::GetChildNodesCount() const { return FChilds ? FChilds->Count() : 0; }

// Children of all kinds, comments included, share the list that answers to ntElement; types other
// than these two give null.
TkvNodeList* TkvNode::GetListOfType(TkvNodeType AType) const
{
  if (AType == ntElement) return FChilds.get();
  if (AType == ntAttribute) return FAttributes.get();
  return nullptr;
}

UnicodeString TkvNode::GetValueMarkup() const
{
  const UnicodeString markup = TkvNodeAttrib::GetValueMarkup();
  // The markup follows the tag name directly, so it needs a space and a name: a value of "5"
  // becomes NodeValue="5" after a space.
  return markup.empty() ? markup : u" NodeValue" + markup;
}

// Creates the holder on first request, although the method is const, so callers get a non-null
// pointer. The node owns it, and Assign replaces it, which ends the life of a pointer kept from
// before.
TkvData* TkvNode::GetTextData() const
{
  if (!FText) FText = std::make_unique<TkvData>();
  return FText.get();
}

const TkvData* TkvNode::ExistingTextData() const { return FText.get(); }

// Bit 1 holds the closed state and bit 2 the end tag, so setting one leaves the other alone.
void TkvNode::SetClosed(bool AValue) { FFlags = AValue ? (FFlags | 1) : (FFlags & ~1); }
void TkvNode::SetEndTag(bool AValue) { FFlags = AValue ? (FFlags | 2) : (FFlags & ~2); }

// Makes a deep copy, since Assign on each new node copies that node's own lists in turn. A null
// source removes the target list, while an empty source leaves an empty list.
void TkvNode::CopyNodeList(TkvNodeSample* ANewOwner, const TkvNodeList* ASource, std::unique_ptr<TkvNodeList>& ATarget)
{
  if (!ASource) {
    ATarget.reset();
    return;
  }
  // Built aside first: the source may lie inside the list it replaces.
  auto list = std::make_unique<TkvNodeList>(false, ANewOwner);
  // Case sensitivity is a setting of the receiving list and survives the copy; the index setting
  // further down comes from the source.
  if (ATarget) list->SetCaseSensitivity(ATarget->CaseSensitivity());
  for (int i = 0; i < ASource->Count(); ++i) {
    const TkvNodeSample* source = ASource->GetNode(i);
    // The copy gets the run-time class of its source; a node whose class yields no instance is
    // left out.
    TObjectPtr<TkvNodeSample> copy = CreateInstance<TkvNodeSample>(source->ClassType());
    if (!copy) continue;
    copy->Assign(source);
    list->AddNode(copy.release());
  }
  // Switched on only after filling, so the index is built once and from the final names.
  list->SetQwickFind(ASource->QwickFind());
  ATarget = std::move(list);
}

void TkvNode::Assign(const TkvNodeSample* Obj)
{
  if (Obj == this) return;
  TkvNodeAttrib::Assign(Obj);
  const auto* n = dynamic_cast<const TkvNode*>(Obj);
  if (!n) return;
  FType = n->FType;
  // The source may be a child of this node and then dies when FChilds is replaced. Its text is
  // therefore copied before the lists, and nothing reads the source after the last CopyNodeList.
  std::unique_ptr<TkvData> text;
  if (n->FText) {
    text = std::make_unique<TkvData>();
    text->Assign(*n->FText);
  }
  CopyNodeList(this, n->FAttributes.get(), FAttributes);
  CopyNodeList(this, n->FChilds.get(), FChilds);
  FText = std::move(text);
}

// Frees the attributes and children but keeps the lists themselves, with their settings, as well
// as the node's value and text.
void TkvNode::Clear()
{
  if (FAttributes) FAttributes->ClearNodes();
  if (FChilds) FChilds->ClearNodes();
}

TkvNodeSample* TkvNode::GetAttributeByName(std::u16string_view AName) const
{
  return FAttributes ? FAttributes->GetNodeByName(AName) : nullptr;
}

TkvNodeSample* TkvNode::GetChildByName(std::u16string_view AName) const
{
  return FChilds ? FChilds->GetNodeByName(AName) : nullptr;
}

TkvNodeList& TkvNode::EnsureList(std::unique_ptr<TkvNodeList>& AList)
{
  if (!AList) AList = std::make_unique<TkvNodeList>(false, this);
  return *AList;
}

// Walks from this node to the root. Adding the node itself or one of its owners would close a
// ring, and walks up the owner chain, such as the one in IndentOf, would never end.
void TkvNode::CheckNotAncestor(const TkvNodeSample* ANode) const
{
  for (const TkvNodeSample* n = this; n; n = n->Owner())
    if (n == ANode) throw plat::EListError(u"A node cannot be added below itself");
}

// The list owns the node once it is added. The check comes first, so when it throws nothing has
// changed and the node still belongs to the caller.
void TkvNode::AddAttrib(TkvNodeSample* ANode)
{
  if (!ANode) return;
  CheckNotAncestor(ANode);
  EnsureList(FAttributes).AddNode(ANode);
}

// A node that sits in another list may be passed as it is: the list's Notify takes it out of the
// old one.
void TkvNode::AddChild(TkvNodeSample* ANode)
{
  if (!ANode) return;
  CheckNotAncestor(ANode);
  EnsureList(FChilds).AddNode(ANode);
}

TkvNodeAttrib* TkvNode::AddAttribNV(std::u16string_view AFullName, const UnicodeString& AValue)
{
  if (AFullName.empty()) return nullptr;
  // The smart pointer holds the node until it is handed over, so an exception while setting name
  // or value does not leak it.
  TObjectPtr<TkvNodeAttrib> a(new TkvNodeAttrib());
  a->SetFullName(AFullName);
  a->SetValueAsStr(AValue);
  return AddAttrib(std::move(a));
}

TkvNode* TkvNode::AddChildNV(std::u16string_view AFullName, const UnicodeString& AValue)
{
  if (AFullName.empty()) return nullptr;
  TObjectPtr<TkvNode> n(new TkvNode());
  n->SetFullName(AFullName);
  if (!AValue.empty()) n->SetValueAsStr(AValue);
  return AddChild(std::move(n));
}

// Counts what was really added: entries without a name are skipped, so three entries with one
// nameless answer 2.
int TkvNode::AddAttribs(const plat::TStringList& AAttribs)
{
  const int before = GetAttributeNodesCount();
  for (int i = 0; i < AAttribs.Count(); ++i) AddAttribNV(AAttribs.Names(i), AAttribs.ValueFromIndex(i));
  return GetAttributeNodesCount() - before;
}

// Takes the node out without freeing it, so the caller owns it afterwards. A child of this node
// passes the owner test but is not in the attribute list, and answers false.
bool TkvNode::RemoveAttrib(TkvNodeSample* ANode)
{
  if (!ANode || ANode->Owner() != this) return false;
  return FAttributes && FAttributes->ExtractNode(ANode);
}

bool TkvNode::RemoveChild(TkvNodeSample* ANode)
{
  if (!ANode || ANode->Owner() != this) return false;
  return FChilds && FChilds->ExtractNode(ANode);
}

// Removes only the first match when names repeat. Without ADoFree the caller must already hold a
// pointer to the node, since the answer is just a bool.
bool TkvNode::RemoveAttributeByName(std::u16string_view AName, bool ADoFree)
{
  TkvNodeSample* node = GetAttributeByName(AName);
  if (!node || !RemoveAttrib(node)) return false;
  if (ADoFree) FreeObject(node);
  return true;
}

bool TkvNode::RemoveChildByName(std::u16string_view AName, bool ADoFree)
{
  TkvNodeSample* node = GetChildByName(AName);
  if (!node || !RemoveChild(node)) return false;
  if (ADoFree) FreeObject(node);
  return true;
}

// Looks at direct children only and answers the first match. An empty node name accepts every
// child; the node name follows the child list's case setting, the value follows the argument.
TkvNodeSample* TkvNode::GetNodeByAttribValue(std::u16string_view ANodeName, std::u16string_view AName,
                                             std::u16string_view AValue, bool ACaseSensitivity) const
{
  if (!FChilds) return nullptr;
  for (int i = 0; i < FChilds->Count(); ++i) {
    TkvNodeSample* child = FChilds->GetNode(i);
    if (!ANodeName.empty() && CompareTextCase(child->GetName(), ANodeName, FChilds->CaseSensitivity()) != 0) continue;
    if (!child->HasAttributeNodes()) continue;
    const TkvNodeSample* a = child->GetAttributeByName(AName);
    if (a && CompareTextCase(ValueTextOf(a), AValue, ACaseSensitivity) == 0) return child;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Declarations, document types, entities, CDATA, HTML.

KV_IMPLEMENT_CLASS(TkvNodeDocument, TkvNode)

void TkvNodeDocument::WriteToStream(plat::TStream& AStream) const
{
  const UnicodeString name = GetName();
  if (name.empty()) return;
  // The question mark is added only when the name lacks one, so both "xml" and "?xml" start as
  // <?xml.
  UnicodeString s = IndentOf(this) + u"<" + (name.front() == u'?' ? u"" : u"?") + name;
  for (int i = 0; i < GetAttributeNodesCount(); ++i) {
    const TkvNodeSample* a = GetAttribNode(i);
    if (!a) continue;
    s += u' ';
    s += a->GetName();
    s += u"=\"";
    s += ValueTextOf(a);
    s += u'"';
  }
  s += u"?>";
  s += CRLF;
  WriteUtf8(AStream, s);
}

KV_IMPLEMENT_CLASS(TkvNodeDocType, TkvNodeDocument)

TkvNodeDocType::~TkvNodeDocType() = default;

void TkvNodeDocType::Assign(const TkvNodeSample* Obj)
{
  if (Obj == this) return;
  TkvNodeDocument::Assign(Obj);
  if (const auto* d = dynamic_cast<const TkvNodeDocType*>(Obj)) CopyNodeList(this, d->FValues.get(), FValues);
}

KV_IMPLEMENT_CLASS(TkvNodeHTML, TkvNode)

KV_IMPLEMENT_CLASS(TkvNodeEntity, TkvNodeAttrib)

UnicodeString TkvNodeEntity::GetName() const
{
  UnicodeString name = TkvNodeAttrib::GetName();
  return name.empty() ? UnicodeString(u"ENTITY") : name;
}

void TkvNodeEntity::SetNameValue(std::u16string_view AName)
{
  // The default name is stored as empty text, which GetName turns back into "ENTITY"; setting
  // "entity" thus reads back in capitals.
  TkvNodeAttrib::SetNameValue(SameText(AName, u"ENTITY") ? std::u16string_view() : AName);
}

KV_IMPLEMENT_CLASS(TkvNodeCDATA, TkvNodeComment)

void TkvNodeCDATA::WriteToStream(plat::TStream& AStream) const
{
  UnicodeString s = IndentOf(this) + u"<![CDATA[" + EncodeXMLText(ValueTextOf(this)) + u"]]>";
  s += CRLF;
  WriteUtf8(AStream, s);
}

// ---------------------------------------------------------------------------------------------------------------
// TkvNodeList.

TkvNodeList::TkvNodeList(bool AQwickFind, TkvNodeSample* AOwnerNode) : FOwnerNode(AOwnerNode)
{
  SetQwickFind(AQwickFind);
}

// The nodes must be freed here, while the Notify of this class can still be reached; in the base
// destructor the call would no longer arrive at it.
TkvNodeList::~TkvNodeList() { ClearNodes(); }

TkvNodeSample* TkvNodeList::GetNode(int AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TkvNodeSample*>(Get(AIndex)) : nullptr;
}

TkvNodeSample* TkvNodeList::GetNodeByName(std::u16string_view AName) const
{
  if (FQwickFind) {
    const auto it = FIndex.find(IndexKey(AName));
    // Nodes with the same key share one entry, and the one filed earliest is answered.
    return it != FIndex.end() && !it->second.empty() ? it->second.front() : nullptr;
  }
  for (int i = 0; i < Count(); ++i) {
    TkvNodeSample* node = GetNode(i);
    const TkvNodeType type = node->GetNodeType();
    if ((type == ntElement || type == ntAttribute) && CompareTextCase(node->GetName(), AName, FCaseSensitivity) == 0)
      return node;
  }
  return nullptr;
}

// The list takes ownership of the node. Adding one it already holds changes nothing and answers
// its present position; null answers -1.
int TkvNodeList::AddNode(TkvNodeSample* ANode)
{
  if (!ANode) return -1;
  if (ANode->FList == this) return IndexOf(ANode);
  return Add(ANode);
}

void TkvNodeList::InsertNode(int AIndex, TkvNodeSample* ANode)
{
  if (!ANode || ANode->FList == this) return;
  Insert(AIndex, ANode);
}

bool TkvNodeList::ExtractNode(TkvNodeSample* ANode)
{
  if (!ANode || ANode->FList != this) return false;
  Extract(ANode);
  return true;
}

// Emptying the index first spares a search per node. Each node leaves the list before it is freed,
// so its destructor finds no list and does not call back into this one. Going from the end avoids
// shifting the rest.
void TkvNodeList::ClearNodes()
{
  FIndex.clear();
  while (Count() > 0) {
    TkvNodeSample* node = GetNode(Count() - 1);
    Delete(Count() - 1);
    FreeObject(node);
  }
  Clear();
}

void TkvNodeList::SetCaseSensitivity(bool AValue)
{
  FCaseSensitivity = AValue;
  // The keys depend on the case setting, so the old ones no longer fit and the index is rebuilt.
  if (FQwickFind) BuildIndex();
}

void TkvNodeList::SetQwickFind(bool AValue)
{
  FQwickFind = AValue;
  if (AValue) BuildIndex();
  else FIndex.clear();
}

// Keeps a node's list, its owner and the index in step with the list's contents, whichever
// operation changed them.
void TkvNodeList::Notify(void* Ptr, TListNotification Action)
{
  auto* node = static_cast<TkvNodeSample*>(Ptr);
  if (Action == lnAdded) {
    // The old list must let go before the new links are set, because its own Notify clears FList
    // and FOwner.
    if (node->FList && node->FList != this) node->FList->ExtractNode(node);
    node->FList = this;
    node->FOwner = FOwnerNode;
    if (FQwickFind) FileNode(node);
  } else {
    if (node->FList == this) {
      node->FList = nullptr;
      node->FOwner = nullptr;
    }
    if (FQwickFind) UnfileNode(node, node->GetName());
  }
}

// Filing and lookup must both build their keys here; otherwise "Item" filed as "ITEM" would not be
// found.
UnicodeString TkvNodeList::IndexKey(std::u16string_view AName) const
{
  return FCaseSensitivity ? UnicodeString(AName) : UpperCase(AName);
}

void TkvNodeList::FileNode(TkvNodeSample* ANode) { FIndex[IndexKey(ANode->GetName())].push_back(ANode); }

void TkvNodeList::UnfileNode(TkvNodeSample* ANode, std::u16string_view AName)
{
  const auto removeFrom = [&](decltype(FIndex)::iterator it) {
    auto& nodes = it->second;
    const auto pos = std::find(nodes.begin(), nodes.end(), ANode);
    if (pos == nodes.end()) return false;
    nodes.erase(pos);
    // Erasing the entry ends the iterator and the reference to its nodes, so both callers return
    // at once after a success.
    if (nodes.empty()) FIndex.erase(it);
    return true;
  };
  const auto it = FIndex.find(IndexKey(AName));
  if (it != FIndex.end() && removeFrom(it)) return;
  // The node may be filed under another name than the one given, as when it is being destroyed. A
  // pointer left in the index would outlive the node, so every entry is searched.
  for (auto i = FIndex.begin(); i != FIndex.end(); ++i)
    if (removeFrom(i)) return;
}

void TkvNodeList::BuildIndex()
{
  FIndex.clear();
  // Filing in list order makes the first node of each entry the one that stands earliest in the
  // list.
  for (int i = 0; i < Count(); ++i) FileNode(GetNode(i));
}

// ---------------------------------------------------------------------------------------------------------------
// Finders.

bool TkvFindByAttribute::Compare(const TkvNodeSample* ANode) const
{
  const TkvNodeSample* a = ANode ? ANode->GetAttributeByName(Name) : nullptr;
  if (!a) return false;
  // With IgnoreValue it is enough that the attribute exists. CaseSensitivity covers only the
  // value; the attribute's name follows the rules of the node's own list.
  return IgnoreValue || SameTextCase(ValueTextOf(a), Value, CaseSensitivity);
}

bool TkvFindByNode::Compare(const TkvNodeSample* ANode) const
{
  return ANode && SameTextCase(ANode->GetName(), Name, CaseSensitivity);
}

TkvNodeIterator::TkvNodeIterator(const TkvNodeList* ANodes, std::unique_ptr<TkvFindNodeCustom> AComparer)
    : FRoot(ANodes), FComparer(std::move(AComparer))
{
}

TkvNodeIterator::TkvNodeIterator(const TkvNodeSample* ANode, std::unique_ptr<TkvFindNodeCustom> AComparer)
    : FStart(ANode), FComparer(std::move(AComparer))
{
  // Only borrowed: the list and the start node must live as long as the iterator is used. FStart
  // serves when there is no child list.
  if (const auto* n = dynamic_cast<const TkvNode*>(ANode)) FRoot = n->Childs();
}

TkvNodeIterator::~TkvNodeIterator() = default;

void TkvNodeIterator::SetFindNotAll(bool AValue)
{
  FFindTree.clear();
  FFindNotAll = AValue;
}

// A negative count means no limit. The test is made only after a match, so 0 stops at the first
// one, just as 1 does.
bool TkvNodeIterator::Enough(int ACount) const
{
  return ACount >= 0 && FFindResult.size() >= static_cast<size_t>(ACount);
}

// Tests the descendants of the node, not the node itself, each parent before its children. In
// FFindNotAll mode FFindTree works as a stack: if b under a matches in a search from r, it is left
// holding r and a, while b goes to FFindResult.
bool TkvNodeIterator::SearchNode(const TkvNodeSample* ANode, int ACount)
{
  if (FFindNotAll) FFindTree.push_back(const_cast<TkvNodeSample*>(ANode));
  bool found = false;
  for (int i = 0; i < ANode->GetChildNodesCount(); ++i) {
    TkvNodeSample* child = ANode->GetChildNode(i);
    if (!child) continue;
    if (FComparer && FComparer->Compare(child)) {
      FFindResult.push_back(child);
      found = true;
      if (Enough(ACount)) return true;
    }
    // A child that matched is searched as well, so matches inside matches are collected.
    if (SearchNode(child, ACount)) {
      found = true;
      if (Enough(ACount)) return true;
    }
  }
  // Nothing was found below this node, so it is not on the way to a match and leaves the path.
  if (!found && FFindNotAll) FFindTree.pop_back();
  return found;
}

// Each call starts afresh and replaces the earlier results; the answer is their number.
int TkvNodeIterator::Find(int AFindCount)
{
  FFindResult.clear();
  if (FFindNotAll) {
    // One path can lead to only one match, so this mode overrides the count the caller asked for.
    AFindCount = 1;
    FFindTree.clear();
  }
  if (FRoot) {
    for (int i = 0; i < FRoot->Count(); ++i)
      if (SearchNode(FRoot->GetNode(i), AFindCount) && Enough(AFindCount)) break;
  } else if (FStart) {
    SearchNode(FStart, AFindCount);
  }
  return static_cast<int>(FFindResult.size());
}
