// The lenient XML reader and the indented UTF-8 writer (TkvParser), with the bodies nodes read from it.
#include "foundation/kvXMLParser.h"

#include <algorithm>

#include "foundation/kvFunctionText.h"
#include "platform/CodePages.h"

namespace {

// The parser that is reading on this thread, or null. TReadingScope sets and restores it, so
// parsers on different threads do not see each other.
thread_local TkvParser* GReadingParser = nullptr;

constexpr size_t MinEntityLimit = size_t(1) << 20;    // characters
constexpr size_t MaxEntityLimit = size_t(1) << 26;    // characters (128 MB of UTF-16)

// Joins the bytes in pairs, in the given byte order; an odd last byte is dropped. The bytes FF FE
// 41 00 read as little-endian give U+FEFF and "A", so a byte-order mark stays in the text.
// Surrogates are copied unit by unit without a check.
UnicodeString DecodeUtf16(std::string_view ABytes, bool ABigEndian)
{
  UnicodeString out;
  out.reserve(ABytes.size() / 2);
  for (size_t i = 0; i + 1 < ABytes.size(); i += 2) {
    const auto b0 = static_cast<uint8_t>(ABytes[i]), b1 = static_cast<uint8_t>(ABytes[i + 1]);
    out.push_back(static_cast<char16_t>(ABigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
  }
  return out;
}

// The entity declarations of a document type, and their substitution into a text.
//
// The declarations apply in their order, each to the whole text, as one pass per declaration would apply them: a
// reference is replaced by the value of the first declaration of its name, and references inside that value by the
// declarations that follow it. The result is built in one scan of the text with the expanded value of every
// declaration computed once, from the last declaration to the first, so the work is linear in what is written.
// (References that only come about where an inserted value meets the text around it are not expanded.) Expansion
// stops, leaving references as written, where the text or the expanded values together would pass ALimit
// characters.
class TEntityExpansion {
public:
  TEntityExpansion(const TkvNodeList& AValues, size_t ALimit) : FLimit(ALimit)
  {
    for (int i = 0; i < AValues.Count(); ++i) {
      const auto* entity = dynamic_cast<const TkvNodeEntity*>(AValues.GetNode(i));
      if (!entity) continue;
      // The qualified call takes the name as TkvNodeAttrib gives it, whatever an override would
      // return. TkvNodeEntity::ReadFromParser leaves the name unset when it finds no usable value,
      // and such declarations are passed over here.
      UnicodeString name = entity->TkvNodeAttrib::GetName();
      if (name.empty()) continue;
      // Positions are added in rising order, which the bisection in Expand relies on. A name
      // declared twice keeps both positions, because a value between the two declarations may only
      // use the second.
      FIndexes[name].push_back(FValues.size());
      FValues.push_back(entity->ValueAsStr());
    }
    // Each value expanded by the declarations after it, the last first.
    FExpanded.resize(FValues.size());
    // One budget is shared by all expanded values, so that a chain of declarations, each repeating
    // the next several times, cannot grow without bound.
    size_t budget = FLimit;
    // Going backwards means that every value Expand may insert is already complete. With a =
    // "x&b;" and b = "y", b is stored first and a then becomes "xy". A value naming itself or an
    // earlier declaration keeps that reference as written, so cycles cannot loop.
    for (size_t k = FValues.size(); k-- > 0;) {
      FExpanded[k] = Expand(FValues[k], k + 1, budget);
      // A value can be longer than the remaining budget even with nothing replaced in it; min
      // keeps the unsigned subtraction from wrapping.
      budget -= std::min(budget, FExpanded[k].size());
    }
  }

  bool Empty() const { return FValues.empty(); }

  // AText with its references expanded; AReplaced tells whether any was.
  UnicodeString Apply(std::u16string_view AText, bool& AReplaced)
  {
    // Expanding the values in the constructor may have set the flag already, so it is cleared to
    // report on this text alone.
    FReplaced = false;
    UnicodeString out = Expand(AText, 0, FLimit);
    AReplaced = FReplaced;
    return out;
  }

private:
  // The text with each reference "&name;" replaced by the expanded value of the first declaration of that name at
  // or after AFrom, as long as the result stays within ALimit characters.
  UnicodeString Expand(std::u16string_view AText, size_t AFrom, size_t ALimit)
  {
    UnicodeString out;
    out.reserve(std::min(AText.size(), ALimit));
    size_t copied = 0;
    for (size_t amp = AText.find(u'&'); amp != std::u16string_view::npos; amp = AText.find(u'&', amp + 1)) {
      // Stopping at the next "&" as well means that a stray ampersand cannot swallow the reference
      // after it: in "a & b &c;" the first one is passed over and &c; is still found.
      const size_t end = AText.find_first_of(u";&", amp + 1);
      if (end == std::u16string_view::npos) break;
      if (AText[end] != u';' || end == amp + 1) continue;
      const auto it = FIndexes.find(UnicodeString(AText.substr(amp + 1, end - amp - 1)));
      // Names without a declaration, amp or lt among them unless declared, stay as written for
      // DecodeXMLText to handle later.
      if (it == FIndexes.end()) continue;
      // The first declaration at or after AFrom. With positions {0, 3} and AFrom 1 this picks 3.
      const auto j = std::lower_bound(it->second.begin(), it->second.end(), AFrom);
      if (j == it->second.end()) continue;
      const UnicodeString& value = FExpanded[*j];
      // The length of the result if this reference is replaced and all the text after it is copied
      // unchanged. For "a&b;c" with the value "xyz" that is 0 + 1 + 3 + 1 = 5. A reference that
      // would pass the limit stays as written, while a later one with a shorter value may still
      // fit.
      const size_t grown = out.size() + (amp - copied) + value.size() + (AText.size() - end - 1);
      if (grown > ALimit) continue;
      out.append(AText, copied, amp - copied);
      out += value;
      copied = end + 1;
      // The search resumes after the ";" in the source text. The inserted value is not scanned
      // again, as it was expanded beforehand.
      amp = end;
      FReplaced = true;
    }
    out.append(AText, copied, std::u16string_view::npos);
    return out;
  }

  size_t FLimit;
  std::vector<UnicodeString> FValues;
  // Runs parallel to FValues: the same index holds the raw and the expanded value of one
  // declaration.
  std::vector<UnicodeString> FExpanded;
  std::unordered_map<UnicodeString, std::vector<size_t>> FIndexes;
  bool FReplaced = false;
};

}  // namespace

// Marks a parser as the reading one for the life of the scope, also when an exception ends it.
// Keeping the previous pointer lets the nested parser of ParseSubDocument hand the role back to
// the outer one.
struct TkvParser::TReadingScope {
  explicit TReadingScope(TkvParser* AParser) : FPrevious(GReadingParser) { GReadingParser = AParser; }
  ~TReadingScope() { GReadingParser = FPrevious; }
  TkvParser* FPrevious;
};

TkvParser* TkvParser::ReadingParser() { return GReadingParser; }

TkvParser::TkvParser() : FROOT(false, nullptr) {}

// The references are emptied before the nodes, an order that both loads, Clear and the restart in
// ParseDocument keep too.
TkvParser::~TkvParser()
{
  FReferences.Clear();
  FROOT.ClearNodes();
}

// The existence of the table is itself the switch for recording positions. It starts empty and is
// filled when a document is read, so it must be turned on before loading.
void TkvParser::SetDebugInfo(bool AValue)
{
  FDebugInfo.reset();
  if (AValue) FDebugInfo = std::make_unique<std::vector<size_t>>();
}

void TkvParser::RegisterClass(std::u16string_view AFullName, TClass AClass)
{
  // Only classes derived from TkvNodeSample are taken, since ReadNode creates instances of them as
  // nodes. Anything else is ignored silently.
  if (!AClass || !AClass->InheritsFrom(TkvNodeSample::StaticClass())) return;
  // emplace leaves an existing entry alone: to give a name another class, unregister it first. The
  // key is the local name in upper case, so prefix and letter case play no part.
  FRegisterNodes.emplace(UpperCase(LocalNameOf(AFullName)), AClass);
}

void TkvParser::UnRegisterClass(std::u16string_view AFullName) { FRegisterNodes.erase(UpperCase(LocalNameOf(AFullName))); }

// Copies the class registrations only, not the tree or the settings. ParseSubDocument uses it so
// that nested text produces the same node classes.
void TkvParser::Assign(const TkvParser& AParser)
{
  if (&AParser != this) FRegisterNodes = AParser.FRegisterNodes;
}

TClass TkvParser::RegisteredClass(std::u16string_view AName) const
{
  if (FRegisterNodes.empty()) return nullptr;
  const auto it = FRegisterNodes.find(UpperCase(AName));
  return it != FRegisterNodes.end() ? it->second : nullptr;
}

void TkvParser::Progress(TProgressStage AStage, int ADone, int ACount)
{
  if (FOnProgress) FOnProgress(this, AStage, ADone, ACount);
}

// ---------------------------------------------------------------------------------------------------------------
// Reading.

bool TkvParser::LoadFromStream(plat::TStream& S)
{
  // The old tree goes before anything is read, so a failed load does not bring the previous
  // document back.
  BeforeParse();
  FReferences.Clear();
  FROOT.ClearNodes();
  FBuffer.clear();
  FPos = 0;
  try {
    const int64_t size = S.Size();
    // Checked before the allocation below, which takes the whole size at once.
    if (size > MaxInputBytes) throw plat::EReadError(u"The XML text is too large to read");
    // The stream is read from its beginning, wherever its position was.
    S.SetPosition(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0) S.ReadBuffer(bytes.data(), size);
    return LoadBytes(std::move(bytes));
  } catch (const std::exception&) {
    FBuffer.clear();
    FSource.clear();
    FSourceHeld = false;
    return false;
  }
}

bool TkvParser::LoadBytes(std::string ABytes)
{
  // The cast is needed because char may be signed: the byte 0xEF would then compare as -17 and
  // match no mark.
  const auto starts = [&](std::initializer_list<uint8_t> mark) {
    return ABytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), ABytes.begin(), [](uint8_t m, char c) {
             return m == static_cast<uint8_t>(c);
           });
  };
  FSource.clear();
  FSourceHeld = false;
  // A byte-order mark decides the encoding; its decoded mark stays at the front of the text.
  if (starts({0xEF, 0xBB, 0xBF})) {
    FBuffer.assign(1, u'\uFEFF');
    FBuffer += Utf8ToUnicode(std::string_view(ABytes).substr(3));
  } else if (starts({0xFF, 0xFE})) {
    FBuffer = DecodeUtf16(ABytes, false);
  } else if (starts({0xFE, 0xFF})) {
    FBuffer = DecodeUtf16(ABytes, true);
  } else {
    // Read as UTF-8 for now, which is enough to find the XML declaration. The raw bytes are kept
    // so that ApplyEncoding can decode them again if the declaration names another code page; with
    // a byte-order mark they are not kept, and the declared encoding has no effect.
    FBuffer = Utf8ToUnicode(ABytes);
    FSource = std::move(ABytes);
    FSourceHeld = true;
  }
  return ReadDocument();
}

bool TkvParser::LoadFromString(const UnicodeString& AString)
{
  BeforeParse();
  FReferences.Clear();
  FROOT.ClearNodes();
  // The text is already decoded, so no source bytes are held and ApplyEncoding does nothing.
  FSource.clear();
  FSourceHeld = false;
  try {
    FBuffer = AString;
    return ReadDocument();
  } catch (const std::exception&) {
    FBuffer.clear();
    return false;
  }
}

bool TkvParser::LoadFromFile(const std::filesystem::path& AFileName)
{
  // Opened outside any try block: an exception from opening reaches the caller, unlike failures
  // while reading, which give false.
  plat::TFileStream file(AFileName, plat::fmOpenRead);
  return LoadFromStream(file);
}

bool TkvParser::ReadDocument()
{
  TReadingScope scope(this);
  FPos = 0;
  FTooDeep = false;
  // An empty text is a successful load of an empty tree, without progress calls.
  if (!FBuffer.empty()) {
    Progress(psStarting, 0, 100);
    try {
      ParseDocument();
    } catch (...) {
      // The ending stage is reported on this path too, so that a progress display is not left
      // open.
      Progress(psEnding, 100, 100);
      throw;
    }
    Progress(psEnding, 100, 100);
  }
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FSource.clear();
  FSourceHeld = false;
  FPos = 0;
  // Nesting past the limit fails the load without AfterParse. The nodes read until then remain in
  // FROOT.
  if (FTooDeep) return false;
  AfterParse();
  return true;
}

void TkvParser::BuildLineTable()
{
  if (!FDebugInfo) return;
  try {
    // The offset just past each line's end (CR, LF or CR LF), and the end of the text for the last line.
    std::vector<size_t>& table = *FDebugInfo;
    table.clear();
    const size_t n = FBuffer.size();
    // For "a\r\nb" the table becomes {3, 4}: CR LF counts as one line end, and 4 is the end of the
    // text.
    for (size_t i = 0; i < n;) {
      const char16_t c = FBuffer[i++];
      if (c == u'\r') {
        if (i < n && FBuffer[i] == u'\n') ++i;
        table.push_back(i);
      } else if (c == u'\n') {
        table.push_back(i);
      }
    }
    table.push_back(n);
  } catch (const std::exception&) {
    // Positions are optional: if the table cannot be built, it is dropped and reading continues
    // without them.
    FDebugInfo.reset();
  }
}

void TkvParser::SetNodePosition(TkvNodeSample* ANode, size_t ANameLength) const
{
  if (!FDebugInfo || !ANode) return;
  const std::vector<size_t>& table = *FDebugInfo;
  const auto it = std::upper_bound(table.begin(), table.end(), FPos);
  if (it == table.end() || FPos < ANameLength) {
    ANode->SetPosition({0, 0});
    return;
  }
  const size_t line = static_cast<size_t>(it - table.begin());
  const size_t lineStart = line == 0 ? 0 : table[line - 1];
  const size_t nameStart = FPos - ANameLength;
  ANode->SetPosition({static_cast<int32_t>(nameStart >= lineStart ? nameStart - lineStart + 1 : 0),
                      static_cast<int32_t>(line + 1)});
}

void TkvParser::ParseDocument()
{
  BuildLineTable();
  // Each flag allows one restart, so the text is read three times at most and a declaration met
  // again after a restart is treated as an ordinary node.
  bool declarationHandled = false, docTypeHandled = false;
  const auto start = [this] {
    // The remembered positions belong to the previous buffer and would suppress searches that now
    // succeed.
    FMissingFrom.clear();
    FPos = 0;
    FDepth = 0;
    FBufferReaded = 0;
    FBufferStep = 5 * FBuffer.size() / 100;
  };
  start();
  while (!AtEnd()) {
    TObjectPtr<TkvNodeSample> node = ReadNode();
    if (!node) break;
    // The node must read its body before the checks below, which need the attributes of the
    // declaration and the entities of the document type.
    node->ReadFromParser(*this);
    bool restart = false;
    if (node->GetNodeType() == ntDocument && !declarationHandled && LowerCase(node->GetName()) == u"xml") {
      declarationHandled = true;
      restart = ApplyEncoding(node.get());
    } else if (node->GetNodeType() == ntDocType && !docTypeHandled && UpperCase(node->GetName()) == u"DOCTYPE") {
      docTypeHandled = true;
      restart = ApplyEntities(node.get());
    }
    // The buffer has been replaced, so the nodes made from the old text and the line offsets are
    // discarded, and reading begins again at the top.
    if (restart) {
      node.reset();
      FReferences.Clear();
      FROOT.ClearNodes();
      BuildLineTable();
      start();
      Progress(psStarting, 0, 100);
      continue;
    }
    FROOT.AddNode(node.release());
  }
}

bool TkvParser::ApplyEncoding(TkvNodeSample* ADeclaration)
{
  if (!FSourceHeld) return false;
  const TkvNodeSample* encoding = ADeclaration->GetAttributeByName(u"encoding");
  if (!encoding) return false;
  int codePage = 0;
  // The text was already decoded as UTF-8, so 65001 needs no second pass. An unknown charset name
  // also keeps the UTF-8 reading.
  if (!CodePageOfCharsetName(encoding->ValueAsStr(), codePage) || codePage == 65001) return false;
  UnicodeString text;
  if (!plat::MultiByteToWide(codePage, FSource, text)) return false;  // a code page this system cannot convert
  FBuffer = std::move(text);
  FSource.clear();
  FSourceHeld = false;
  return true;
}

bool TkvParser::ApplyEntities(TkvNodeSample* ADocType)
{
  const auto* docType = dynamic_cast<const TkvNodeDocType*>(ADocType);
  if (!docType || !docType->Values()) return false;
  // The outer max keeps the limit from falling below the text itself. A text of 80,000,000
  // characters exceeds MaxEntityLimit (67,108,864), so its own length becomes the limit, and only
  // replacements that keep the result within that length are made.
  const size_t limit = std::max(std::clamp(FBuffer.size() * MaxEntityExpansion, MinEntityLimit, MaxEntityLimit),
                                FBuffer.size());
  TEntityExpansion expansion(*docType->Values(), limit);
  if (expansion.Empty()) return false;
  bool replaced = false;
  // The whole buffer is expanded, the document type included, which is why reading has to start
  // over.
  UnicodeString text = expansion.Apply(FBuffer, replaced);
  if (replaced) FBuffer = std::move(text);
  return replaced;
}

void TkvParser::SkipSpaces()
{
  while (!AtEnd() && IsXMLSpace(Current())) ++FPos;
}

// Returns the text before the delimiter and moves past the delimiter. If it is missing, the result
// is empty and FPos stays; if it stands right here, the result is empty too, but FPos moves. A
// caller that must tell the two apart compares Pos() before and after.
UnicodeString TkvParser::ReadUpTo(std::u16string_view ADelimiter)
{
  if (FPos >= FBuffer.size()) return {};
  // A delimiter missing after some position is missing after every later one: many unclosed comments or quotes
  // then cost one search, not one each.
  const auto missing = FMissingFrom.find(UnicodeString(ADelimiter));
  if (missing != FMissingFrom.end() && FPos >= missing->second) return {};
  const size_t found = FBuffer.find(ADelimiter, FPos);
  if (found == UnicodeString::npos) {
    FMissingFrom[UnicodeString(ADelimiter)] = FPos;
    return {};
  }
  UnicodeString text = FBuffer.substr(FPos, found - FPos);
  FPos = found + ADelimiter.size();
  return text;
}

// Takes name characters from the current position and may return an empty name. It does not test
// whether the first one may start a name; most callers check IsXMLAlpha beforehand.
UnicodeString TkvParser::ReadName()
{
  const size_t start = FPos;
  while (FPos < FBuffer.size() && IsXMLNameChar(FBuffer[FPos])) ++FPos;
  return FBuffer.substr(start, FPos - start);
}

// FTooDeep stays set once the limit is passed, so each later call fails as well and ReadDocument
// returns false. A failed call needs no LeaveElement: the depth is reset at the start of the next
// reading.
bool TkvParser::EnterElement()
{
  if (++FDepth > FDepthLimit) FTooDeep = true;
  return !FTooDeep;
}

TObjectPtr<TkvNodeSample> TkvParser::ReadNode()
{
  while (!AtEnd() && Current() != u'<') ++FPos;
  if (AtEnd()) return nullptr;
  // The tag head.
  TkvNodeType kind = ntElement;
  bool endTag = false;
  UnicodeString name;
  // Steps over "<" and the marks before the name, each mark refining the kind. In "<![CDATA[" the
  // "!" gives ntDocType, "[" changes it to ntCData, and the name CDATA ends the head, leaving the
  // position on the second "[" for TkvNodeCDATA. "<!--" ends on its second dash, which
  // TkvNodeComment skips.
  while (!AtEnd()) {
    const char16_t c = Current();
    if (c == u'!') {
      kind = ntDocType;
    } else if (c == u'?') {
      kind = ntDocument;
    } else if (c == u'[') {
      kind = ntCData;
    } else if (c == u'/') {
      endTag = true;
    } else if (c == u'-') {
      if (kind == ntDocType && Peek(1) == u'-') {
        kind = ntComment;
        ++FPos;  // the head ends on the second dash
        break;
      }
      kind = ntElement;
      name = ReadName();
      break;
    } else if (IsXMLAlpha(c)) {
      name = ReadName();
      break;
    }
    ++FPos;
  }

  TObjectPtr<TkvNodeSample> node;
  switch (kind) {
    case ntCData: node.reset(new TkvNodeCDATA()); break;
    case ntComment: node.reset(new TkvNodeComment()); break;
    case ntDocument:
      node.reset(new TkvNodeDocument());
      node->SetFullName(name);
      break;
    case ntDocType: {
      const UnicodeString upper = UpperCase(name);
      if (upper == u"DOCTYPE") {
        node.reset(new TkvNodeDocType());
      } else if (upper == u"ENTITY") {
        node.reset(new TkvNodeEntity());
      } else {
        // Other "<!" declarations, such as <!ELEMENT, become plain nodes that keep their name and
        // the type ntDocType.
        node.reset(new TkvNode());
        node->SetNodeType(ntDocType);
        node->SetFullName(name);
      }
      break;
    }
    default: {
      // No name was found, for instance when "<" is the last character. Null tells the callers to
      // stop reading.
      if (name.empty()) return nullptr;
      if (TClass registered = RegisteredClass(LocalNameOf(name))) node = CreateInstance<TkvNodeSample>(registered);
      if (!node) node.reset(new TkvNode());
      node->SetFullName(name);
      node->SetNodeType(ntElement);
      // An end tag is returned as a node as well; TkvNode::ReadFromParser recognises it by this
      // mark and closes the element.
      node->SetEndTag(endTag);
      break;
    }
  }
  SetNodePosition(node.get(), name.size());
  // Limits the calls to one for more than 5 % of the text: with 1000 characters the step is 50, so
  // at least 51 lie between two reports.
  if (FPos - FBufferReaded > FBufferStep) {
    FBufferReaded = FPos;
    Progress(psRunning, static_cast<int>(FPos), static_cast<int>(FBuffer.size()));
  }
  return node;
}

void TkvParser::ParseSubDocument(const UnicodeString& AText, TkvNodeList& AValues)
{
  if (FSubDocumentLevel > 0) return;  // an internal subset has no internal subset of its own
  TkvParser sub;
  sub.Assign(*this);
  sub.FSubDocumentLevel = FSubDocumentLevel + 1;
  // The nested text shares the depth allowance: with a limit of 100 and a depth of 4, it may use
  // 96 levels.
  sub.FDepthLimit = std::max(0, FDepthLimit - FDepth);
  sub.FStopped = FStopped;
  // The result is not checked, so declarations read before a failure are still handed over.
  sub.LoadFromString(u"\uFEFF" + AText);
  std::vector<TkvNodeSample*> nodes;
  nodes.reserve(static_cast<size_t>(sub.FROOT.Count()));
  for (int i = 0; i < sub.FROOT.Count(); ++i) nodes.push_back(sub.FROOT.GetNode(i));
  // The nodes change owner: once unlinked here, they are out of reach of the ClearNodes call in
  // the destructor of sub, and the loop below gives them to AValues.
  sub.FROOT.Clear();  // unlinks them all at once
  for (TkvNodeSample* node : nodes) AValues.AddNode(node);
}

// ---------------------------------------------------------------------------------------------------------------
// Node bodies.

void TkvNodeAttrib::ReadFromParser(TkvParser& AParser)
{
  AParser.SkipSpaces();
  if (!AParser.AtEnd() && AParser.Current() == u'=') {
    AParser.Advance();
    AParser.SkipSpaces();
  }
  // A value without quotes is not taken; the position stays on it and the calling tag loop deals
  // with its characters. The "=" itself may be absent.
  if (!AParser.AtEnd() && IsQuoteChar(AParser.Current())) {
    const char16_t quote = AParser.Current();
    AParser.Advance();
    // Only the same kind of quote ends the value, so 'a "b" c' is read whole. Without a closing
    // quote the value becomes empty and reading goes on right after the opening one.
    SetValueAsStr(DecodeXMLText(AParser.ReadUpTo(std::u16string_view(&quote, 1))));
  }
}

void TkvNode::ReadFromParser(TkvParser& AParser)
{
  TkvNodeAttrib::ReadFromParser(AParser);  // "=" right after the name gives the element a value
  while (!AParser.AtEnd()) {
    const char16_t c = AParser.Current();
    if (c == u'/') {
      if (GetName().empty()) SetEndTag(true);
      else SetClosed(true);
      AParser.Advance();
    } else if (c == u'>') {
      AParser.Advance();
      // <a/> and </a> have no content, so they end here; after <a> the loop is left and the
      // content is read below.
      if (IsClosed() || IsEndTag()) return;
      break;
    } else if (IsXMLAlpha(c)) {
      const UnicodeString fullName = AParser.ReadName();
      TObjectPtr<TkvNodeAttrib> created(new TkvNodeAttrib());
      created->SetFullName(fullName);
      AParser.SetNodePosition(created.get(), fullName.size());
      if (fullName == u"NodeValue") {
        // The element's own value: read, but kept out of the attributes.
        created->ReadFromParser(AParser);
        GetValueData()->Assign(*created->GetValueData());
      } else {
        // The attribute is read through what AddAttrib returns, because created is empty after the
        // move.
        AddAttrib(std::move(created))->ReadFromParser(AParser);
      }
    } else {
      AParser.Advance();
    }
  }
  if (AParser.AtEnd()) return;

  // The content: text pieces and child nodes up to an end tag (of any name).
  if (!AParser.EnterElement()) return;
  UnicodeString piece;
  for (;;) {
    piece.clear();
    while (!AParser.AtEnd() && AParser.Current() != u'<') {
      // Tabs, line feeds and carriage returns are dropped while spaces are kept: "a", CR LF, "b"
      // gives "ab". Decoding comes afterwards, so characters it produces do not pass this filter.
      if (AParser.Current() > 13) piece.push_back(AParser.Current());
      AParser.Advance();
    }
    if (!piece.empty()) {
      const UnicodeString text = DecodeXMLText(piece);
      // All pieces go into one text: "a<b/>c" gives "ac" and a child b, and where the child stood
      // within the text is not recorded.
      if (!text.empty()) GetTextData()->AppendStr(text);
    }
    if (AParser.AtEnd()) break;
    TObjectPtr<TkvNodeSample> node = AParser.ReadNode();
    if (!node) break;
    node->ReadFromParser(AParser);
    // The end tag is consumed by the innermost open element. In <a><b></a> it closes b, and a goes
    // on to the next end tag or to the end of the text, where it is left unclosed.
    if (node->IsEndTag()) {
      SetClosed(true);
      break;
    }
    TkvNodeSample* child = AddChild(std::move(node));
    // Called once the child has been read completely, so its attributes and content are available.
    ChildAdded(child);
  }
  AParser.LeaveElement();
}

void TkvNodeComment::ReadFromParser(TkvParser& AParser)
{
  if (!AParser.AtEnd() && AParser.Current() == u'-') AParser.Advance();  // the second dash
  const size_t start = AParser.Pos();
  UnicodeString text = AParser.ReadUpTo(u"-->");
  if (text.empty()) {
    // An empty comment, or one without its end: the text up to the next ">" instead.
    AParser.SetPos(start);
    text = AParser.ReadUpTo(u">");
  }
  SetValueAsStr(DecodeXMLText(text));
}

void TkvNodeCDATA::ReadFromParser(TkvParser& AParser)
{
  while (!AParser.AtEnd() && AParser.Current() != u'[') AParser.Advance();
  if (AParser.AtEnd()) return;
  AParser.Advance();
  const size_t start = AParser.Pos();
  UnicodeString text = AParser.ReadUpTo(u"]]");
  // An unchanged position means that "]]" is missing; an empty section also gives empty text but
  // has moved past the delimiter.
  if (AParser.Pos() == start) {
    // No "]]": the section runs to the end of the input.
    while (!AParser.AtEnd()) {
      text.push_back(AParser.Current());
      AParser.Advance();
    }
  }
  SetValueAsStr(DecodeXMLText(text));
}

void TkvNodeDocType::ReadFromParser(TkvParser& AParser)
{
  // Up to a ">" outside square brackets; only what stands inside the brackets is kept.
  UnicodeString kept;
  // For <!DOCTYPE a [<!ENTITY b "c">]> the first ">" is met at depth 1 and kept, and the last one
  // at depth 0 ends the node. What is kept is <!ENTITY b "c">, without the brackets.
  int depth = 0;
  while (!AParser.AtEnd()) {
    const char16_t c = AParser.Current();
    AParser.Advance();
    if (c == u'[') {
      ++depth;
    } else if (c == u']') {
      if (depth > 0) --depth;
    } else if (c == u'>' && depth == 0) {
      break;
    } else if (depth > 0) {
      kept.push_back(c);
    }
  }
  // Without an internal subset the list stays null, which ApplyEntities takes as nothing to
  // expand.
  FValues.reset();
  if (kept.empty()) return;
  SetValueAsStr(DecodeXMLText(kept));
  FValues = std::make_unique<TkvNodeList>(false, this);
  AParser.ParseSubDocument(ValueAsStr(), *FValues);
}

void TkvNodeEntity::ReadFromParser(TkvParser& AParser)
{
  while (!AParser.AtEnd() && !IsXMLAlpha(AParser.Current())) AParser.Advance();
  const UnicodeString name = AParser.AtEnd() ? UnicodeString() : AParser.ReadName();
  while (!AParser.AtEnd() && (IsXMLSpace(AParser.Current()) || AParser.Current() == u'>')) AParser.Advance();
  // An external declaration such as <!ENTITY b SYSTEM "x"> has no quote right after the name. It
  // is left without name and value, and TEntityExpansion then ignores it.
  if (name.empty() || AParser.AtEnd() || !IsQuoteChar(AParser.Current())) return;
  const char16_t quote = AParser.Current();
  AParser.Advance();
  const UnicodeString text = AParser.ReadUpTo(std::u16string_view(&quote, 1));
  if (text.empty()) return;
  SetName(name);
  SetValueAsStr(DecodeXMLText(text));
}

// ---------------------------------------------------------------------------------------------------------------
// Writing.

bool TkvParser::SaveToStream(plat::TStream& S) const
{
  try {
    static constexpr uint8_t Bom[3] = {0xEF, 0xBB, 0xBF};
    // The mark makes LoadBytes choose UTF-8 when the output is read back. A failure later on
    // returns false, with what was written so far still in the stream.
    S.WriteBuffer(Bom, 3);
    for (int i = 0; i < FROOT.Count(); ++i) FROOT.GetNode(i)->WriteToStream(S);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TkvParser::SaveToFile(const std::filesystem::path& AFileName) const
{
  plat::TFileStream file(AFileName, plat::fmCreate);
  try {
    const bool ok = SaveToStream(file);
    // Closed explicitly inside the try, so that an exception raised on closing gives false instead
    // of being left to the destructor.
    file.Close();
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

bool TkvParser::SaveToStrings(std::vector<UnicodeString>& AStrings) const
{
  AStrings.clear();
  plat::TMemoryStream stream;
  if (!SaveToStream(stream)) return false;
  std::string_view bytes(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const UnicodeString text = Utf8ToUnicode(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    AStrings.push_back(text.substr(start, end - start));
    // CR LF counts as one break, while empty lines are kept: "a\r\n\r\nb" gives "a", "" and "b". A
    // break at the very end adds no further line.
    if (end < text.size() && text[end] == u'\r') ++end;
    if (end < text.size() && text[end] == u'\n') ++end;
    start = end;
  }
  return true;
}

// Every line, the last one included, ends in CR LF, whatever breaks the writer used. A failed save
// gives empty text, the same as an empty document.
UnicodeString TkvParser::SaveToString() const
{
  std::vector<UnicodeString> lines;
  if (!SaveToStrings(lines)) return {};
  UnicodeString out;
  for (const UnicodeString& line : lines) {
    out += line;
    out += u"\r\n";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------------
// Building and searching.

void TkvParser::Clear()
{
  FReferences.Clear();
  FROOT.ClearNodes();
}

// Appends to the top level without clearing it, so a second call adds another root. The returned
// pointer is owned by FROOT and is valid until the tree is cleared or loaded again.
TkvNode* TkvParser::CreateRootNode(std::u16string_view AFullName, bool ACreateDocument)
{
  if (ACreateDocument) {
    TObjectPtr<TkvNodeDocument> doc(new TkvNodeDocument());
    doc->SetName(u"xml");
    doc->AddAttribNV(u"version", u"1.0");
    doc->AddAttribNV(u"encoding", u"UTF-8");
    doc->AddAttribNV(u"standalone", u"no");
    FROOT.AddNode(doc.release());
  }
  TObjectPtr<TkvNode> node(new TkvNode());
  node->SetName(AFullName);
  TkvNode* result = node.get();
  FROOT.AddNode(node.release());
  return result;
}

bool TkvParser::AddDeclaration(std::u16string_view AVersion, std::u16string_view AEncoding)
{
  // Only the first node is examined, since the declaration has to lead the document; the new one
  // is inserted in front for the same reason.
  const auto* first = dynamic_cast<const TkvNodeDocument*>(FROOT.GetNode(0));
  if (first && first->GetName() == u"xml") return false;
  TObjectPtr<TkvNodeDocument> doc(new TkvNodeDocument());
  doc->SetName(u"xml");
  doc->AddAttribNV(u"version", UnicodeString(AVersion));
  doc->AddAttribNV(u"encoding", AEncoding.empty() ? UnicodeString(u"UTF-8") : UnicodeString(AEncoding));
  FROOT.InsertNode(0, doc.release());
  return true;
}

namespace {
TkvNodeSample* RunFinder(const TkvNodeList* AList, std::unique_ptr<TkvFindNodeCustom> AFinder,
                         std::vector<TkvNodeSample*>* AFoundNodes, int AFindCount)
{
  if (!AList) return nullptr;
  TkvNodeIterator iterator(AList, std::move(AFinder));
  if (AFoundNodes) iterator.SetFindNotAll(false);
  iterator.Find(AFindCount);
  const std::vector<TkvNodeSample*>& found = iterator.FindResult();
  // AFoundNodes is overwritten only when something was found, so a caller that reuses a vector
  // must clear it first. The copy is needed because found refers into the iterator, which ends
  // with this function.
  if (AFoundNodes && !found.empty()) *AFoundNodes = found;
  return found.empty() ? nullptr : found.front();
}
}  // namespace

TkvNodeSample* TkvParser::FindNodeByAttrib(std::u16string_view AAttribName, std::u16string_view AAttribValue,
                                           const TkvNodeList* AList, std::vector<TkvNodeSample*>* AFoundNodes,
                                           bool AIgnoreValue, int AFindCount)
{
  return RunFinder(AList, std::make_unique<TkvFindByAttribute>(AAttribName, AAttribValue, AIgnoreValue, true),
                   AFoundNodes, AFindCount);
}

TkvNodeSample* TkvParser::FindNodeByName(std::u16string_view ANodeName, const TkvNodeList* AList,
                                         std::vector<TkvNodeSample*>* AFoundNodes, int AFindCount)
{
  return RunFinder(AList, std::make_unique<TkvFindByNode>(ANodeName, true), AFoundNodes, AFindCount);
}

TkvNodeSample* TkvParser::FindNode(std::u16string_view AID, const TkvNodeList* AList)
{
  // Asks for one match, on the attribute named id.
  return FindNodeByAttrib(u"id", AID, AList, nullptr, false, 1);
}

// Searches depth first, each node before its children; a null ABase means every top-level node in
// turn. ANode takes precedence over the function when both are given. On success ATree has gained
// the ancestors of the match, outermost first and without the match: finding c under a, b adds a
// and b. The vector is not cleared first.
TkvNodeSample* TkvParser::FindEqualNode(TkvNodeSample* ABase, const TkvNodeSample* ANode,
                                        const TkvNodeCompareFunc& ANodeCompareFunc,
                                        std::vector<TkvNodeSample*>* ATree) const
{
  if (!ANode && !ANodeCompareFunc) return nullptr;
  if (!ABase) {
    for (int i = 0; i < FROOT.Count(); ++i)
      if (TkvNodeSample* found = FindEqualNode(FROOT.GetNode(i), ANode, ANodeCompareFunc, ATree)) return found;
    return nullptr;
  }
  const int c = ANode ? ANode->Compare(ABase, false) : ANodeCompareFunc(ABase, false);
  if (c == 0) return ABase;
  if (ATree) ATree->push_back(ABase);
  for (int i = 0; i < ABase->GetChildNodesCount(); ++i)
    if (TkvNodeSample* found = FindEqualNode(ABase->GetChildNode(i), ANode, ANodeCompareFunc, ATree)) return found;
  // Nothing was found below this node, so it leaves the path. A successful search returns above
  // and keeps its entries.
  if (ATree) ATree->pop_back();
  return nullptr;
}
