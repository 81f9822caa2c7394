// Text conventions of the library's XML and of SVG input: entities, number text, colours, measurement suffixes,
// attribute ids, list splitting, charset names and node references.
#include <algorithm>
#include <array>

#include "foundation/kvFunctionText.h"
#include "foundation/kvUnicode.h"
#include "foundation/kvXMLParser.h"

namespace {

// Translates between the spellings used in XML and SVG text and the values the library works with.
// Most of the code is free functions without state that run a short scan or a lookup in a constant
// table; the two sorted tables are searched by halving, so their names must be lower case and
// their arguments are lower-cased first. Node references are the part with state: a registry
// numbers nodes, NodeReferenceText writes such a number between control characters, and
// NodeOfReference and ExpandNodeReferences lead it back to the node. Those texts hold only with
// the parser whose registry numbered them, and only until that registry is cleared.
struct TEntity {
  std::u16string_view Name;
  char16_t Char;
};

// The entity table; the first five are the basic entities.
constexpr std::array<TEntity, 9> Entities{{
    {u"&amp;", u'&'},
    {u"&lt;", u'<'},
    {u"&gt;", u'>'},
    {u"&apos;", u'\''},
    {u"&quot;", u'"'},
    {u"&deg;", u'\u00B0'},
    {u"&copy;", u'\u00A9'},
    {u"&reg;", u'\u00AE'},
    {u"&nbsp;", u' '},
}};
// EncodeXMLText and DecodeXMLText use this many entries from the front of the table, while
// ReplaceXMLEntities uses all of them. A new basic entity must therefore go into the front part,
// and this count must grow with it.
constexpr size_t BasicEntityCount = 5;

// APos must not lie beyond the end of AText: the subtraction is unsigned and would wrap to a huge
// length. A pattern that runs past the end is simply no match.
bool MatchesAt(std::u16string_view AText, size_t APos, std::u16string_view APattern, bool ACaseSensitive)
{
  if (AText.size() - APos < APattern.size()) return false;
  const std::u16string_view part = AText.substr(APos, APattern.size());
  return ACaseSensitive ? part == APattern : SameText(part, APattern);
}

// Each entity of the first ACount of the table found in the text (left to right) becomes its character once.
UnicodeString DecodeEntities(std::u16string_view AText, size_t ACount, bool ACaseSensitive)
{
  UnicodeString out;
  // Decoding cannot lengthen the text, as each entity of four or more characters becomes one, so
  // this single reservation is enough.
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size();) {
    if (AText[i] == u'&') {
      bool replaced = false;
      for (size_t e = 0; e < ACount; ++e) {
        if (MatchesAt(AText, i, Entities[e].Name, ACaseSensitive)) {
          out.push_back(Entities[e].Char);
          // Skipping the whole entity keeps its replacement out of the scan, so a text is decoded
          // by one level: "&amp;lt;" gives "&lt;" and not "<".
          i += Entities[e].Name.size();
          replaced = true;
          break;
        }
      }
      if (replaced) continue;
    }
    // An ampersand that begins no known entity is ordinary text: "a & b" comes out unchanged.
    out.push_back(AText[i++]);
  }
  return out;
}

UnicodeString EncodeEntities(std::u16string_view AText, size_t ACount)
{
  UnicodeString out;
  out.reserve(AText.size());
  // The input is walked and not the output, so the ampersand of an entity just written is not
  // encoded a second time: "<" gives "&lt;" and not "&amp;lt;".
  for (char16_t c : AText) {
    bool replaced = false;
    for (size_t e = 0; e < ACount; ++e) {
      if (Entities[e].Char == c) {
        out += Entities[e].Name;
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(c);
  }
  return out;
}

}  // namespace

UnicodeString EncodeXMLText(std::u16string_view AText) { return EncodeEntities(AText, BasicEntityCount); }

UnicodeString DecodeXMLText(std::u16string_view AText)
{
  // Without an ampersand there is nothing to decode, so the table search is skipped. Otherwise
  // names match in any case, "&LT;" as well as "&lt;", unlike in ReplaceXMLEntities.
  if (AText.find(u'&') == std::u16string_view::npos) return UnicodeString(AText);
  return DecodeEntities(AText, BasicEntityCount, false);
}

void ReplaceXMLEntities(bool ADecode, UnicodeString& AText)
{
  // Both helpers read AText through a view, which works because they build the whole result in a
  // new string before it is assigned over AText.
  AText = ADecode ? DecodeEntities(AText, Entities.size(), true) : EncodeEntities(AText, Entities.size());
}

// ---------------------------------------------------------------------------------------------------------------
// Number text.

size_t ScanNumberChars(std::u16string_view AText, size_t APos)
{
  // Returns the index of the first character that cannot continue the number, so that numbers
  // written without a gap can be taken apart: "12-5" stops at 2, because a minus may not follow a
  // digit, and "1.5.5" stops at 3, at the second point. The flags record which parts have been
  // seen, each allowed once.
  bool anything = false, digit = false, minus = false, point = false, exponent = false, expSign = false;
  size_t i = APos;
  for (; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u' ') {
      if (anything) break;  // only leading blanks belong to the number
      continue;
    }
    if (c >= u'0' && c <= u'9') {
      digit = true;
      // Marking the sign as used makes a later minus end the number: in "1e5-3" the scan stops at
      // 3 and leaves "-3" for the next one.
      if (exponent) expSign = true;  // the exponent's sign stands before its digits
    } else if (c == u'-') {
      if (exponent) {
        if (expSign) break;
        expSign = true;
      } else {
        if (minus || digit) break;
        minus = true;
      }
    } else if (c == u'.') {
      if (point || exponent) break;
      point = true;
    } else if ((c == u'E' || c == u'e') && !exponent && i + 1 < AText.size()) {
      exponent = true;
    } else {
      break;
    }
    anything = true;
  }
  return i;
}

double FloatOfXMLText(std::u16string_view AText)
{
  // A scan that stops early is repeated on the text before the stopping character.
  std::u16string_view text = AText;
  // Cutting the text can turn an accepted character into a wrong one, hence the repetition. In
  // "2em" the "e" passes because something follows it and the scan stops at "m"; in the remaining
  // "2e" the "e" is last and is refused, which leaves "2". Each round shortens the text, so the
  // loop ends.
  for (;;) {
    const size_t stop = ScanNumberChars(text);
    if (stop >= text.size()) break;
    text = text.substr(0, stop);
  }
  double value = 0;
  // Text that is empty or cannot be converted gives 0, which the caller cannot tell from a written
  // zero.
  if (!text.empty() && TryStrToFloat(text, value)) return value;
  return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Colours.

namespace {

// The table holds red in the high byte, the reverse of what ColorOfXMLText returns; the swap
// happens there, once, for all spellings.
struct TColorName {
  std::u16string_view Name;
  TColor RGB;  // 0xRRGGBB
};

// The colour keywords, sorted by name.
constexpr std::array<TColorName, 137> ColorNames{{
    {u"aliceblue", 0xF0F8FF},       {u"antiquewhite", 0xFAEBD7},      {u"aqua", 0x00FFFF},
    {u"aquamarine", 0x7FFFD4},      {u"azure", 0xF0FFFF},             {u"beige", 0xF5F5DC},
    {u"black", 0x000000},           {u"blue", 0x0000FF},              {u"blueviolet", 0x8A2BE2},
    {u"brown", 0xA52A2A},           {u"burlywood", 0xDEB887},         {u"cadetblue", 0x5F9EA0},
    {u"chartreuse", 0x7FFF00},      {u"chocolate", 0xD2691E},         {u"coral", 0xFF7F50},
    {u"cornflowerblue", 0x6495ED},  {u"cornsilk", 0xFFF8DC},          {u"crimson", 0xDC143C},
    {u"darkblue", 0x00008B},        {u"darkcyan", 0x008B8B},          {u"darkgoldenrod", 0xB8860B},
    {u"darkgray", 0xA9A9A9},        {u"darkgreen", 0x006400},         {u"darkkhaki", 0xBDB76B},
    {u"darkmagenta", 0x8B008B},     {u"darkolivegreen", 0x556B2F},    {u"darkorange", 0xFF8C00},
    {u"darkorchid", 0x9932CC},      {u"darkred", 0x8B0000},           {u"darksalmon", 0xE9967A},
    {u"darkseagreen", 0x8FBC8F},    {u"darkslateblue", 0x483D8B},     {u"darkslategray", 0x2F4F4F},
    {u"darkturquoise", 0x00CED1},   {u"darkviolet", 0x9400D3},        {u"deeppink", 0xFF1493},
    {u"deepskyblue", 0x00BFFF},     {u"dimgray", 0x696969},           {u"dodgerblue", 0x1E90FF},
    {u"firebrick", 0xB22222},       {u"floralwhite", 0xFFFAF0},       {u"forestgreen", 0x228B22},
    {u"fuchsia", 0xFF00FF},         {u"gainsboro", 0xDCDCDC},         {u"ghostwhite", 0xF8F8FF},
    {u"gold", 0xFFD700},            {u"goldenrod", 0xDAA520},         {u"gray", 0x808080},
    {u"green", 0x008000},           {u"greenyellow", 0xADFF2F},       {u"honeydew", 0xF0FFF0},
    {u"hotpink", 0xFF69B4},         {u"indianred", 0xCD5C5C},         {u"indigo", 0x4B0082},
    {u"ivory", 0xFFFFF0},           {u"khaki", 0xF0E68C},             {u"lavender", 0xE6E6FA},
    {u"lavenderblush", 0xFFF0F5},   {u"lawngreen", 0x7CFC00},         {u"lemonchiffon", 0xFFFACD},
    {u"lightblue", 0xADD8E6},       {u"lightcoral", 0xF08080},        {u"lightcyan", 0xE0FFFF},
    {u"lightgoldenrodyellow", 0xFAFAD2}, {u"lightgreen", 0x90EE90},   {u"lightgrey", 0xD3D3D3},
    {u"lightpink", 0xFFB6C1},       {u"lightsalmon", 0xFFA07A},       {u"lightseagreen", 0x20B2AA},
    {u"lightskyblue", 0x87CEFA},    {u"lightslategray", 0x778899},    {u"lightsteelblue", 0xB0C4DE},
    {u"lightyellow", 0xFFFFE0},     {u"lime", 0x00FF00},              {u"limegreen", 0x32CD32},
    {u"linen", 0xFAF0E6},           {u"maroon", 0x800000},            {u"mediumaquamarine", 0x66CDAA},
    {u"mediumblue", 0x0000CD},      {u"mediumorchid", 0xBA55D3},      {u"mediumpurple", 0x9370DB},
    {u"mediumseagreen", 0x3CB371},  {u"mediumslateblue", 0x7B68EE},   {u"mediumspringgreen", 0x00FA9A},
    {u"mediumturquoise", 0x48D1CC}, {u"mediumvioletred", 0xC71585},   {u"midnightblue", 0x191970},
    {u"mintcream", 0xF5FFFA},       {u"mistyrose", 0xFFE4E1},         {u"moccasin", 0xFFE4B5},
    {u"navajowhite", 0xFFDEAD},     {u"navy", 0x000080},              {u"none", 0x1FFFFFFF},
    {u"oldlace", 0xFDF5E6},         {u"olive", 0x808000},             {u"olivedrab", 0x6B8E23},
    {u"orange", 0xFFA500},          {u"orangered", 0xFF4500},         {u"orchid", 0xDA70D6},
    {u"palegoldenrod", 0xEEE8AA},   {u"palegreen", 0x98FB98},         {u"paleturquoise", 0xAFEEEE},
    {u"palevioletred", 0xDB7093},   {u"papayawhip", 0xFFEFD5},        {u"peachpuff", 0xFFDAB9},
    {u"peru", 0xCD853F},            {u"pink", 0xFFC0CB},              {u"plum", 0xDDA0DD},
    {u"powderblue", 0xB0E0E6},      {u"purple", 0x800080},            {u"red", 0xFF0000},
    {u"rosybrown", 0xBC8F8F},       {u"royalblue", 0x4169E1},         {u"saddlebrown", 0x8B4513},
    {u"salmon", 0xFA8072},          {u"sandybrown", 0xF4A460},        {u"seagreen", 0x2E8B57},
    {u"seashell", 0xFFF5EE},        {u"sienna", 0xA0522D},            {u"silver", 0xC0C0C0},
    {u"skyblue", 0x87CEEB},         {u"slateblue", 0x6A5ACD},         {u"slategray", 0x708090},
    {u"snow", 0xFFFAFA},            {u"springgreen", 0x00FF7F},       {u"steelblue", 0x4682B4},
    {u"tan", 0xD2B48C},             {u"teal", 0x008080},              {u"thistle", 0xD8BFD8},
    {u"tomato", 0xFF6347},          {u"turquoise", 0x40E0D0},         {u"violet", 0xEE82EE},
    {u"wheat", 0xF5DEB3},           {u"white", 0xFFFFFF},             {u"whitesmoke", 0xF5F5F5},
    {u"yellow", 0xFFFF00},          {u"yellowgreen", 0x9ACD32},
}};

// Checked while compiling, because a single name out of place could make the halving search miss
// entries. The strict comparison refuses duplicate names too.
constexpr bool ColorNamesSorted()
{
  for (size_t i = 1; i < ColorNames.size(); ++i)
    if (!(ColorNames[i - 1].Name < ColorNames[i].Name)) return false;
  return true;
}
static_assert(ColorNamesSorted(), "the colour keywords are searched by halving");

// The value of a lower-case keyword, 0 when it is not in the table.
TColor ColorOfKeyword(std::u16string_view AName)
{
  // The search yields the first name not less than AName, which need not be equal: "greens" lands
  // on "greenyellow". The comparison below turns that into 0, the same value as "black", so
  // callers cannot tell an unknown name from black.
  const auto it = std::lower_bound(ColorNames.begin(), ColorNames.end(), AName,
                                   [](const TColorName& e, std::u16string_view n) { return e.Name < n; });
  return it != ColorNames.end() && it->Name == AName ? it->RGB : 0;
}

bool IsHexDigit(char16_t C) { return HexDigitValue(C) >= 0; }

}  // namespace

// Accepts "rgb(r,g,b)", "#" with hexadecimal digits, or a keyword, and returns the colour with red
// in the low byte: "#ff8800" is gathered as 0xFF8800 and returned as 0x0088FF. The last step
// leaves green and the top byte where they are.
TColor ColorOfXMLText(std::u16string_view AText)
{
  const UnicodeString text = LowerCase(AText);
  TColor rgb = 0;  // red in the high byte
  if (text.find(u"rgb") != UnicodeString::npos) {
    // Three components, each the digits up to the next ",", kept to their low 8 bits.
    uint32_t parts[3] = {0, 0, 0};
    // The scan begins behind "rgb" and passes over whatever is neither digit nor comma, so
    // brackets and blanks need no handling: "rgb(255, 128, 0)" fills 255, 128 and 0. Components
    // that are absent stay 0.
    size_t i = 3, part = 0;
    for (; i < text.size() && part < 3; ++i) {
      const char16_t c = text[i];
      if (c == u',') ++part;
      else if (c >= u'0' && c <= u'9') parts[part] = (parts[part] * 10 + (c - u'0')) & 0xFF;
    }
    rgb = (parts[0] << 16) | (parts[1] << 8) | parts[2];
  } else {
    // Any other character ends the run, so the blanks and the semicolon in " red; " fall away and
    // "red" remains.
    const auto inRun = [](char16_t c) { return c == u'#' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z'); };
    size_t start = 0;
    while (start < text.size() && !inRun(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && inRun(text[end])) ++end;
    UnicodeString run = text.substr(start, end - start);
    if (run.empty()) return 0;
    if (run.front() == u'#') {
      // The short form doubles each digit: "#f80" becomes "#ff8800". The size of 4 counts the "#".
      if (run.size() == 4) run = {u'#', run[1], run[1], run[2], run[2], run[3], run[3]};
      // One to eight digits fit the 32 bits of the result. Anything else behind "#" throws,
      // whereas an unknown keyword or a text without any run quietly gives 0, so callers must
      // expect an exception for the "#" form only.
      const std::u16string_view digits = std::u16string_view(run).substr(1);
      if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
        throw EConvertError(u"'" + run + u"' is not a valid integer value");
      for (char16_t c : digits)
        rgb = (rgb << 4) | static_cast<TColor>(HexDigitValue(c));
    } else {
      std::u16string_view name = run;
      // Names such as "clRed" are accepted by dropping the prefix. No keyword of the table starts
      // with "cl", so none is damaged.
      if (name.substr(0, 2) == u"cl") name.remove_prefix(2);
      rgb = ColorOfKeyword(name);
    }
  }
  // Red into the low byte; "none" (0x1FFFFFFF) stays as it is.
  return (rgb & 0xFF00FF00u) | ((rgb >> 16) & 0xFF) | ((rgb & 0xFF) << 16);
}

// ---------------------------------------------------------------------------------------------------------------
// Measurement suffixes and attribute ids.

TkvUnitsOfMeasurements UnitsOfText(std::u16string_view AText)
{
  // The order decides, because the search below takes the first entry contained anywhere in the
  // text. "M" has to stay last: it is part of "MM", "CM" and "EM", and placed earlier it would
  // claim "10mm" as metres.
  static constexpr std::pair<std::u16string_view, TkvUnitsOfMeasurements> Suffixes[] = {
      {u"%", umPR},  {u"PR", umPR}, {u"PX", umPX}, {u"MM", umMM}, {u"CM", umCM},
      {u"IN", umIN}, {u"EM", umEM}, {u"PT", umPT}, {u"PC", umPC}, {u"M", umM},
  };
  size_t first = 0, last = AText.size();
  while (first < last && AText[first] <= u' ') ++first;
  while (last > first && AText[last - 1] <= u' ') --last;
  if (first == last) return umUndefined;
  const UnicodeString text = UpperCase(AText.substr(first, last - first));
  for (const auto& [suffix, unit] : Suffixes)
    if (text.find(suffix) != UnicodeString::npos) return unit;
  return umUndefined;
}

namespace {
// The position of a name is its TkvTagID, so names and enumeration must change together. Leaving
// one out would still compile and would shift the ids behind it. Names have to be lower case,
// since TagIDOfName lower-cases what it looks for.
constexpr std::array<std::u16string_view, TagIDCount> TagNames{
    u"",
    u"cx", u"cy", u"r", u"rx", u"ry", u"style", u"x1", u"y1", u"x2", u"y2", u"x", u"y", u"dx", u"dy", u"points",
    u"width", u"height", u"d", u"pathlength", u"id", u"href", u"transform", u"viewbox", u"preserveaspectratio",
    u"class", u"clip-path", u"stroke", u"stroke-width", u"stroke-linecap", u"stroke-linejoin", u"stroke-miterlimit",
    u"stroke-dasharray", u"stroke-dashoffset", u"stroke-opacity", u"vector-effect", u"fill", u"fill-opacity",
    u"fill-rule", u"gradientunits", u"gradienttransform", u"spreadmethod", u"fx", u"fy", u"stop-color",
    u"stop-opacity", u"offset", u"patternunits", u"patterncontentunits", u"font", u"font-family", u"font-style",
    u"font-weight", u"font-size", u"font-variant", u"font-stretch", u"text-anchor", u"text-decoration", u"display",
    u"visibility", u"opacity"};
}  // namespace

std::u16string_view TagName(TkvTagID ATag)
{
  // The cast turns a negative id into a huge number, so one comparison covers both ends of the
  // range.
  return static_cast<size_t>(ATag) < TagNames.size() ? TagNames[ATag] : std::u16string_view();
}

TkvTagID TagIDOfName(std::u16string_view AName)
{
  // The index of names, sorted, built once.
  static const std::vector<std::pair<std::u16string_view, TkvTagID>> Index = [] {
    // The pairs hold views of string literals, which live as long as the program, so the index
    // needs no copies of the names. Entry 0, the empty name, is left out, and an empty argument is
    // therefore not found.
    std::vector<std::pair<std::u16string_view, TkvTagID>> v;
    for (size_t i = 1; i < TagNames.size(); ++i) v.emplace_back(TagNames[i], static_cast<TkvTagID>(i));
    std::sort(v.begin(), v.end());
    return v;
  }();
  const UnicodeString name = LowerCase(AName);
  const auto it = std::lower_bound(Index.begin(), Index.end(), std::u16string_view(name),
                                   [](const auto& e, std::u16string_view n) { return e.first < n; });
  return it != Index.end() && it->first == name ? it->second : idUndefined;
}

// ---------------------------------------------------------------------------------------------------------------
// Names, charsets and lists.

std::u16string_view LocalNameOf(std::u16string_view AName)
{
  // Cuts at the first colon, "xlink:href" giving "href". The result is a view into the argument
  // and must not outlive its text.
  const size_t colon = AName.find(u':');
  return colon == std::u16string_view::npos ? AName : AName.substr(colon + 1);
}

bool CodePageOfCharsetName(std::u16string_view AName, int& ACodePage)
{
  // On an unknown name ACodePage is left as it was, so a caller can set its default beforehand.
  const int cp = CodePageIds().GetCodePage(LowerCase(AName));
  if (cp < 0) return false;
  ACodePage = cp;
  return true;
}

char16_t SetListSeparator(std::u16string_view AText, char16_t ASeparator)
{
  // Answers which separator the text really uses: the requested one if it occurs, else a comma,
  // else a blank. "1 2 3" asked with a comma gives a blank, and "1,2" asked with a semicolon gives
  // a comma.
  if (AText.empty() || AText.find(ASeparator) != std::u16string_view::npos) return ASeparator;
  if (ASeparator != u',' && AText.find(u',') != std::u16string_view::npos) return u',';
  return u' ';
}

void SplitToList(std::vector<UnicodeString>& AList, std::u16string_view AText, char16_t ASeparator)
{
  AList.clear();
  size_t start = 0;
  // Empty pieces between separators are kept, but a separator at the end adds none: "a,,b" gives
  // three items and "a," gives one. The list is cleared first, so AText must not point into it.
  while (start < AText.size()) {
    size_t end = AText.find(ASeparator, start);
    if (end == std::u16string_view::npos) end = AText.size();
    AList.emplace_back(AText.substr(start, end - start));
    start = end + 1;
  }
  // With a blank as separator, a run of several blanks is one gap, so the empty pieces it produced
  // are dropped.
  if (ASeparator == u' ') std::erase_if(AList, [](const UnicodeString& s) { return s.empty(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Node references.

namespace {
// A reference is written as mark, start, hexadecimal id, mark. Once a text is split at the marks,
// the item holding the reference begins with the start character, which is what IsNodeReference
// tests. XML 1.0 admits neither character in a document.
constexpr char16_t ReferenceMark = u'\u0001';
constexpr char16_t ReferenceStart = u'\u0002';

// The id of a reference text: U+0002 and hexadecimal digits, blanks and the marks around them ignored.
bool ReferenceIdOf(std::u16string_view AText, uint64_t& AId)
{
  // The start character is itself below the blank and has to be excepted, or trimming would remove
  // it and no reference would be recognised. The surrounding marks are trimmed like blanks.
  const auto blank = [](char16_t c) { return c <= u' ' && c != ReferenceStart; };
  size_t first = 0, last = AText.size();
  while (first < last && blank(AText[first])) ++first;
  while (last > first && blank(AText[last - 1])) --last;
  std::u16string_view t = AText.substr(first, last - first);
  if (t.empty() || t.front() != ReferenceStart) return false;
  t.remove_prefix(1);
  // Sixteen hexadecimal digits fill the 64 bits; a longer text would push its leading digits out
  // and could match a wrong id.
  if (t.empty() || t.size() > 16) return false;
  uint64_t id = 0;
  for (char16_t c : t) {
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    id = (id << 4) | static_cast<unsigned>(d);
  }
  AId = id;
  return true;
}
}  // namespace

// Tests the first character without trimming, so a reference still wrapped in its marks answers
// false, although ReferenceIdOf would read it.
bool IsNodeReference(std::u16string_view AText) { return !AText.empty() && AText.front() == ReferenceStart; }

UnicodeString NodeReferenceText(TkvNodeSample* ANode)
{
  // The id comes from the registry of the parser that is reading at this moment; outside a read
  // there is none and the text stays empty.
  TkvParser* parser = TkvParser::ReadingParser();
  if (!parser || !ANode) return {};
  UnicodeString out;
  out += ReferenceMark;
  out += ReferenceStart;
  // Asking for the id also registers the node when it has none yet.
  out += IntToHex(parser->References().IdOf(ANode), 0);
  out += ReferenceMark;
  return out;
}

TkvNodeSample* NodeOfReference(const TkvParser& AParser, std::u16string_view AText)
{
  uint64_t id = 0;
  // Null stands for a malformed text, an id that was not given out, and a node forgotten since.
  return ReferenceIdOf(AText, id) ? AParser.References().NodeOf(id) : nullptr;
}

UnicodeString ExpandNodeReferences(const TkvParser& AParser, const std::vector<UnicodeString>& AList)
{
  UnicodeString out;
  for (const UnicodeString& item : AList) {
    // An item whose node cannot be found is copied as it stands, control characters included, so
    // the text around it is not lost.
    TkvNodeSample* node = IsNodeReference(item) ? NodeOfReference(AParser, item) : nullptr;
    if (node) out += node->TextAsStr();
    else out += item;
  }
  return out;
}

uint32_t TkvNodeReferences::IdOf(TkvNodeSample* ANode)
{
  // Ids count from 1 and are the position in FNodes plus one, while FIds leads back from node to
  // id. A node asked for twice keeps its id. ANode must not be null, as it is dereferenced below.
  const auto it = FIds.find(ANode);
  if (it != FIds.end()) return it->second;
  // A node points back to one registry only. Its old one must let go first, or it would keep a
  // pointer that the node no longer leads to.
  if (ANode->FReferences && ANode->FReferences != this) ANode->FReferences->Forget(ANode);
  FNodes.push_back(ANode);
  const auto id = static_cast<uint32_t>(FNodes.size());
  FIds.emplace(ANode, id);
  ANode->FReferences = this;
  return id;
}

TkvNodeSample* TkvNodeReferences::NodeOf(uint64_t AId) const
{
  // Checking the full 64-bit id before indexing refuses 0 and everything beyond the list. A
  // forgotten node's slot holds null, so its old id answers null as well.
  return AId >= 1 && AId <= FNodes.size() ? FNodes[AId - 1] : nullptr;
}

void TkvNodeReferences::Clear()
{
  // The nodes live on after the clearing, so their back pointers are taken away first. Numbering
  // then starts again at 1, and a reference text made earlier could name a different node.
  for (TkvNodeSample* node : FNodes)
    if (node) node->FReferences = nullptr;
  FNodes.clear();
  FIds.clear();
}

void TkvNodeReferences::Forget(TkvNodeSample* ANode)
{
  const auto it = FIds.find(ANode);
  if (it == FIds.end()) return;
  // The slot is emptied and not erased, because erasing would move the later nodes: with three
  // nodes registered, forgetting id 2 must leave id 3 at index 2.
  FNodes[it->second - 1] = nullptr;
  FIds.erase(it);
  ANode->FReferences = nullptr;
}
