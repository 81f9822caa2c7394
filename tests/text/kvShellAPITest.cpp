/*
 * Tests the reading of full names out of TrueType files, the table that links face names with font
 * files, the TrueType kinds of font families and the lookup of special folders. MakeFont assembles
 * small fonts in memory, and FullNameOf passes them to the reader through a memory stream, so that
 * single fields can be damaged or cut off. The table and family tests use made-up face lists as
 * well as the installed fonts. Those on installed fonts rely on the private font configuration of
 * the test executable, whose four faces give the exact counts expected.
 */
#include "text/kvShellAPI.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TTFTestFonts.h"
#include "platform/ShellFolders.h"
#include "platform/Streams.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"
#include "text/MVFont.h"

namespace fs = std::filesystem;
using qtest::ScopedEnv;

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Synthetic fonts: an offset table, a dummy table record and a "name" table, nothing else.

struct NameRec {
  uint16_t Platform, Encoding, Language, NameID;
  std::string Bytes;  // as stored
};

// Gives the big-endian UTF-16 bytes that name records of platform 3 hold. Each code unit adds its
// high byte first, so U+00E7 becomes 00 E7 and the byte length is twice the number of units.
std::string Utf16BE(const std::u16string& s)
{
  std::string out;
  for (char16_t c : s) {
    out += char(c >> 8);
    out += char(c & 0xFF);
  }
  return out;
}

// Overwrites two bytes, high byte first, as font files store numbers: 1033 (0x0409) is written as
// 04 09. Higher bits of x are dropped, and the vector must already reach past at + 1.
void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
  v[at] = uint8_t(x >> 8);
  v[at + 1] = uint8_t(x);
}

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
  Put16(v, at, x >> 16);
  Put16(v, at + 2, x & 0xFFFF);
}

// A built font with the places of its name table and directory record, so that a test can
// overwrite one field without working out the layout again.
struct FontLayout {
  std::vector<uint8_t> Bytes;
  size_t NameOffset = 0;   // of the name table
  size_t DirOffset = 0;    // of the name table's directory record
};

// Strings are stored in record order, so the last record's string ends the file.
FontLayout MakeFont(const std::vector<NameRec>& recs, const char* tag = "name", uint32_t version = 0x00010000,
                    size_t gap = 0)
{
  FontLayout f;
  // The 12-byte offset table and two 16-byte records put the name table at 44 when gap is 0. A gap
  // adds zero bytes between directory and table.
  const size_t numTables = 2, dir = 12, nameAt = dir + 16 * numTables + gap;
  // String storage follows the 6-byte header and the 12-byte records, counted from the start of
  // the name table: two records give 30.
  const size_t stringsAt = 6 + 12 * recs.size();
  size_t total = nameAt + stringsAt;
  for (const NameRec& r : recs) total += r.Bytes.size();
  std::vector<uint8_t>& v = f.Bytes;
  v.assign(total, 0);
  Put32(v, 0, version);
  Put16(v, 4, numTables);
  std::copy_n("head", 4, v.begin() + dir);  // a table record that is not the name table
  // The name table comes second, so a reader has to step over a foreign record to find it.
  std::copy_n(tag, 4, v.begin() + dir + 16);
  Put32(v, dir + 16 + 8, uint32_t(nameAt));
  Put32(v, dir + 16 + 12, uint32_t(total - nameAt));
  Put16(v, nameAt, 0);
  Put16(v, nameAt + 2, uint32_t(recs.size()));
  Put16(v, nameAt + 4, uint32_t(stringsAt));
  size_t str = 0;
  for (size_t i = 0; i < recs.size(); ++i) {
    const size_t at = nameAt + 6 + 12 * i;
    Put16(v, at, recs[i].Platform);
    Put16(v, at + 2, recs[i].Encoding);
    Put16(v, at + 4, recs[i].Language);
    Put16(v, at + 6, recs[i].NameID);
    Put16(v, at + 8, uint32_t(recs[i].Bytes.size()));
    // Offsets in a record count from the string storage, not from the file or the name table.
    Put16(v, at + 10, uint32_t(str));
    std::copy(recs[i].Bytes.begin(), recs[i].Bytes.end(), v.begin() + nameAt + stringsAt + str);
    str += recs[i].Bytes.size();
  }
  f.NameOffset = nameAt;
  f.DirOffset = dir + 16;
  return f;
}


UnicodeString FullNameOf(const std::vector<uint8_t>& bytes)
{
  plat::TMemoryStream s(bytes);
  return ReadTrueTypeFullName(s);
}

}  // namespace

// The order of the records in a case matters, since a later record may replace an earlier choice.
// With {english, neutral} the language-0 name wins, while with {mac, english, french} the 1033
// name replaces the first and then stays.
TEST(ReadTrueTypeFullName, ChoosesTheFullNameRecordByLanguage)
{
  // Byte E9 must come back as U+00E9, so each byte is taken as a character code; in Mac Roman it
  // would be a different letter.
  const NameRec mac{1, 0, 0, 4, "Mac Name \xE9"};
  const NameRec family{3, 1, 1033, 1, Utf16BE(u"Family")};
  const NameRec french{3, 1, 1036, 4, Utf16BE(u"Nom Fran\u00E7ais")};
  const NameRec english{3, 1, 1033, 4, Utf16BE(u"English Name")};
  const NameRec neutral{3, 1, 0, 4, Utf16BE(u"Neutral Name")};
  const NameRec unicode2{0, 3, 0, 4, Utf16BE(u"Unicode Name")};
  // Language 1033 would beat the French record if its length were not 0.
  const NameRec empty{3, 1, 1033, 4, ""};
  const NameRec ucs4{3, 10, 1033, 4, Utf16BE(u"Wide")};
  const NameRec symbol{3, 0, 1033, 4, Utf16BE(u"Symbol Name")};
  struct Case {
    std::vector<NameRec> Records;
    UnicodeString Expected;
    const char* Why;
  };
  const Case cases[] = {
      {{mac}, u"Mac Name \u00E9", "platform 1 is one byte a character"},
      {{family, french, english}, u"English Name", "language 1033 wins over an earlier one"},
      {{mac, english, french}, u"English Name", "1033 replaces a language-0 record; a later language does not"},
      {{english, neutral}, u"Neutral Name", "a later language-0 record replaces a 1033 one"},
      {{unicode2}, u"", "platform 0 takes encodings 0 and 1 only"},
      {{empty, french}, u"Nom Fran\u00E7ais", "records of length 0 are passed over"},
      {{family}, u"", "no full-name record"},
      {{ucs4}, u"", "an encoding other than 0 and 1 on platform 3"},
      {{symbol}, u"Symbol Name", "platform 3 encoding 0 (symbol) is UTF-16 too"},
  };
  for (const Case& c : cases) EXPECT_EQ(FullNameOf(MakeFont(c.Records).Bytes), c.Expected) << c.Why;

  EXPECT_EQ(FullNameOf(MakeFont({english}, "NAME").Bytes), u"English Name") << "the tag compares without case";
  EXPECT_EQ(FullNameOf(MakeFont({english}, "nams").Bytes), u"") << "no name table";
  EXPECT_EQ(FullNameOf(MakeFont({english}, "name", 0x4F54544F).Bytes), u"") << "not version 1.0";
}

TEST(ReadTrueTypeFullName, AnyShortfallGivesAnEmptyName)
{
  // The full name is the second record and its string ends the file, so a cut of even one byte
  // reaches data the reader needs.
  const FontLayout good = MakeFont({{3, 1, 1033, 1, Utf16BE(u"Family")}, {3, 1, 1033, 4, Utf16BE(u"Full")}});
  ASSERT_EQ(FullNameOf(good.Bytes), u"Full");
  // Every truncation cuts the header, the directory, the naming table, a record or the chosen string.
  for (size_t len = 0; len < good.Bytes.size(); ++len) {
    std::vector<uint8_t> cut(good.Bytes.begin(), good.Bytes.begin() + long(len));
    EXPECT_EQ(FullNameOf(cut), u"") << "truncated to " << len;
  }
  struct Damage {
    size_t At;
    bool Wide;
    uint32_t Value;
    const char* What;
  };
  // The sums lead to fields of the second record: 6 for the table header, 12 for the first record,
  // then 10 for the string offset or 8 for the string length.
  const Damage damages[] = {
      {4, false, 0xFFFF, "a table count past the file"},
      {good.DirOffset + 8, true, 0xFFFFFFF0u, "a name table offset past the file"},
      {good.NameOffset + 2, false, 0xFFFF, "a record count past the file"},
      {good.NameOffset + 4, false, 0xFFFF, "a string storage offset past the file"},
      {good.NameOffset + 6 + 12 + 10, false, 0xFFF0, "a string offset past the file"},
      {good.NameOffset + 6 + 12 + 8, false, 0xFFFF, "a string length past the file"},
      {good.NameOffset, false, 1, "a naming table of format 1"},
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = good.Bytes;
    if (d.Wide)
      Put32(bad, d.At, d.Value);
    else
      Put16(bad, d.At, d.Value);
    EXPECT_EQ(FullNameOf(bad), u"") << d.What;
  }
}

// Font files are read in blocks: tables and strings far apart (a name table well past the table records, a full
// name behind a long licence text) and a full name crossing a block's end are read all the same.
TEST(ReadTrueTypeFullName, ReadsTablesFarApartInTheFile)
{
  const NameRec english{3, 1, 1033, 4, Utf16BE(u"English Name")};
  // The sizes stay inside the 16-bit fields: the full name lies at string offset 40000 at most and
  // is 24 bytes long.
  for (const size_t licence : {size_t(100), size_t(16000), size_t(16370), size_t(40000)}) {
    const NameRec text{3, 1, 1033, 13, std::string(licence, 'x')};
    for (const size_t gap : {size_t(0), size_t(20000)}) {
      const FontLayout f = MakeFont({text, english}, "name", 0x00010000, gap);
      EXPECT_EQ(FullNameOf(f.Bytes), u"English Name") << "licence " << licence << ", gap " << gap;
      std::vector<uint8_t> cut(f.Bytes.begin(), f.Bytes.end() - 1);
      EXPECT_EQ(FullNameOf(cut), u"") << "licence " << licence << ", gap " << gap;
    }
  }
}

TEST(ReadTrueTypeFullName, ReadsInstalledFontFiles)
{
  EXPECT_EQ(ReadTrueTypeFullName(Utf8ToUnicode(ttftest::FontFile("DejaVuSans-Bold.ttf"))), u"DejaVu Sans Bold");
  EXPECT_EQ(ReadTrueTypeFullName(Utf8ToUnicode(ttftest::FontFile("LiberationSans-Regular.ttf"))), u"Liberation Sans");
  EXPECT_EQ(ReadTrueTypeFullName(u"/no/such/folder/font.ttf"), u"");
  qtest::TempDir dir;
  std::ofstream(dir / "short.ttf") << "\x00\x01";
  EXPECT_EQ(ReadTrueTypeFullName(Utf8ToUnicode((dir / "short.ttf").string())), u"");
}

// Faces and files are looked up in both directions without regard to case. An unknown name gives
// an empty string or ftUndefined, and an unknown face counts as not TrueType.
TEST(FontTable, FindsInstalledFacesAndFilesEitherWay)
{
  EXPECT_EQ(GetFontFileName(u"DejaVu Sans Bold"), u"DejaVuSans-Bold.ttf");
  EXPECT_EQ(GetFontFileName(u"dejavu sans"), u"DejaVuSans.ttf");
  EXPECT_EQ(GetFontFileName(u"Liberation Sans Bold"), u"LiberationSans-Bold.ttf");
  EXPECT_EQ(GetFontNameOfFile(u"dejavusans-BOLD.TTF"), u"DejaVu Sans Bold");
  EXPECT_EQ(GetFontNameOfFile(u"LiberationSans-Regular.ttf"), u"Liberation Sans");
  EXPECT_EQ(GetFontTypeOfFace(u"DejaVu Sans"), ftTTF);
  EXPECT_FALSE(IsNotTrueTypeFace(u"Liberation Sans"));
  EXPECT_EQ(GetFontFileName(u"No Such Face"), u"");
  EXPECT_EQ(GetFontNameOfFile(u"nosuch.ttf"), u"");
  EXPECT_EQ(GetFontTypeOfFace(u"No Such Face"), ftUndefined);
  EXPECT_TRUE(IsNotTrueTypeFace(u"No Such Face"));
  EXPECT_EQ(TableFonts().Count(), 4) << "the private configuration's four faces";
}

TEST(FontTable, BuildsEntriesFromTheFacesAFontListGives)
{
  qtest::TempDir dir;
  // The file exists but holds no font, so the name has to come from the face's full name instead.
  const std::string noNameTable = (dir / "Plain.TTF").string();
  std::ofstream(noNameTable) << "not a font";
  // Makes a scalable face with one family. Weight and slant show up in the table's name when the
  // full name is empty: 700 and italic give "Coll Bold Italic".
  auto face = [](std::string file, int index, std::u16string full, std::u16string family, int weight, bool italic) {
    gfx::InstalledFace f;
    f.file = std::move(file);
    f.index = index;
    f.fullName = std::move(full);
    f.families = {std::move(family)};
    f.weight = weight;
    f.italic = italic;
    f.scalable = true;
    return f;
  };
  TkvTableFonts table;
  table.AddInstalledFaces({
      face(ttftest::FontFile("DejaVuSans-Bold.ttf"), 0, u"Whatever fontconfig says", u"DejaVu Sans", 700, false),
      face(noNameTable, 0, u"Arial Bold (TrueType)", u"Arial", 700, false),
      face("/fonts/Collection.ttc", 0, u"Coll One", u"Coll", 400, false),
      face("/fonts/Collection.ttc", 1, u"", u"Coll", 700, true),
      face("/fonts/Collection.ttc", 2, u" Coll Three ", u"Coll", 400, false),
      face("/fonts/Nameless.otf", 0, u"", u"", 400, false),
  });
  ASSERT_EQ(table.Count(), 5) << "a face without any name is left out";
  const std::pair<UnicodeString, UnicodeString> expected[] = {
      {u"DejaVu Sans Bold", u"DejaVuSans-Bold.ttf"},  // a ".ttf" file's own name table wins
      {u"Arial Bold", u"Plain.TTF"},                  // no usable name table: the full name, cut before " ("
      {u"Coll One", u"Collection.ttc"},               // a collection: one entry per face, in order
      {u"Coll Bold Italic", u"Collection.ttc"},        // no full name: the family and the style words
      {u"Coll Three", u"Collection.ttc"},             // trimmed
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(table.FontNameAt(i), expected[i].first) << i;
    EXPECT_EQ(table.FileNameAt(i), expected[i].second) << i;
  }
  EXPECT_EQ(table.GetFontType(u"coll bold italic"), ftTTC);
  EXPECT_EQ(table.GetFontType(u"Arial Bold"), ftTTF);
  EXPECT_EQ(table.GetFileName(u"ARIAL BOLD"), u"Plain.TTF");
  // Three entries share this file and the lookup may return any of them, so the test does not fix
  // which one.
  const UnicodeString collection = table.GetFontName(u"collection.TTC");
  EXPECT_TRUE(collection == u"Coll One" || collection == u"Coll Bold Italic" || collection == u"Coll Three");
}

// A system's few hundred faces are read by several threads: every entry keeps its face's place and name.
TEST(FontTable, ManyFacesKeepTheirOrder)
{
  std::vector<gfx::InstalledFace> faces(300);
  for (size_t i = 0; i < faces.size(); ++i) {
    // Every third face is a real font file named by its own name table; the others are collection
    // entries named by their full name. The two kinds take different amounts of work, so threads
    // may finish out of order.
    if (i % 3 == 0) {
      faces[i].file = ttftest::FontFile(i % 2 ? "DejaVuSans-Bold.ttf" : "LiberationSans-Regular.ttf");
    } else {
      faces[i].file = "/fonts/Set" + std::to_string(i) + ".ttc";
      faces[i].fullName = u"Face " + Utf8ToUnicode(std::to_string(i));
    }
  }
  TkvTableFonts table;
  table.AddInstalledFaces(faces);
  ASSERT_EQ(table.Count(), int(faces.size()));
  for (int i = 0; i < table.Count(); ++i) {
    // Repeats the choice made when filling: 3 is a multiple of three and odd, so "DejaVu Sans
    // Bold"; 6 is even, so "Liberation Sans"; 4 gives "Face 4".
    const UnicodeString expected = i % 3 ? u"Face " + Utf8ToUnicode(std::to_string(i))
                                         : UnicodeString(i % 2 ? u"DejaVu Sans Bold" : u"Liberation Sans");
    ASSERT_EQ(table.FontNameAt(i), expected) << i;
  }
}

// Conversions on several threads ask a new table at once: every one of them waits for the whole table rather than
// search one still being filled.
TEST(FontTable, ThreadsAskingWhileItIsReadGetTheWholeTable)
{
  TkvTableFonts table;
  // Holds the threads back until all four run, so that their first calls overlap.
  std::atomic<int> ready{0};
  // Each thread writes its own element, so no lock is needed, and -1 would reveal one that was
  // never written.
  std::vector<int> counts(4, -1);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < counts.size(); ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < int(counts.size())) std::this_thread::yield();
      counts[i] = table.Count();
    });
  for (std::thread& thread : threads) thread.join();
  // Equal zeros would pass the comparison below, so an empty table has to fail here.
  ASSERT_GT(counts[0], 0) << "no installed face";
  for (const int count : counts) EXPECT_EQ(count, counts[0]);
}

TEST(FontTable, FileKindsAndStyleWordsOfFaceNames)
{
  // The extension is looked for in the last path component: "dir.ttf/file" has none, although its
  // folder has.
  const std::pair<UnicodeString, TkvFontType> kinds[] = {
      {u"arial.ttf", ftTTF},      {u"C:\\Windows\\Fonts\\MSGOTHIC.TTC", ftTTC}, {u"modern.Fon", ftFON},
      {u"txt.SHX", ftSHX},        {u"font.otf", ftUndefined},                   {u"noextension", ftUndefined},
      {u"dir.ttf/file", ftUndefined}, {u"", ftUndefined},
  };
  for (const auto& [file, kind] : kinds) EXPECT_EQ(FontTypeOfFile(file), kind) << UnicodeToUtf8(file);

  struct Name {
    UnicodeString Face, Plain;
    TmvFontStyles Flags;
  };
  // A style word has to stand alone, so "Boldface" stays whole. "Times New Roman  (Western)" loses
  // its bracket after two spaces, while "Font (Bold)" with one space keeps it and sets no flag.
  const Name names[] = {
      {u"Arial Bold Italic", u"Arial", {fmBold, fmItalic}},
      {u"Arial Italic", u"Arial", {fmItalic}},
      {u"Arial Narrow Bold", u"Arial Narrow", {fmBold}},
      {u"Times New Roman  (Western)", u"Times New Roman", {}},
      {u"Font (Bold)", u"Font (Bold)", {}},
      {u"Boldface", u"Boldface", {}},
      {u"Arial", u"Arial", {}},
  };
  for (const Name& n : names) {
    EXPECT_EQ(RemoveStyleFromFaceName(n.Face), n.Plain) << UnicodeToUtf8(n.Face);
    EXPECT_EQ(FontStyleFlagsFromName(n.Face), n.Flags) << UnicodeToUtf8(n.Face);
  }
}

// The kind is 1 for a TrueType face, 0 for a bitmap one and -1 both for unknown names and for
// outlines of other kinds. CFF outlines count as 1.
TEST(FontFamilies, TellTrueTypeFacesByEnumeration)
{
  EXPECT_EQ(GetFaceTrueTypeKind(u"DejaVu Sans"), 1);
  EXPECT_EQ(GetFaceTrueTypeKind(u"liberation sans"), 1);
  EXPECT_EQ(GetFaceTrueTypeKind(u"No Such Face"), -1);
  EXPECT_EQ(GetFaceTrueTypeKind(u"DejaVu Sans Bold"), -1) << "a full name is no family";

  const TkvNode& doc = FontFamiliesDocument();
  EXPECT_EQ(doc.Name(), u"Fonts");
  EXPECT_EQ(doc.GetAttributeByName(u"version")->Value(), u"1.0");
  ASSERT_EQ(doc.ChildNodesCount(), 4) << "one FullName per face";

  gfx::InstalledFace bitmap;
  bitmap.fullName = u"Fixed Regular";
  bitmap.families = {u"Fixed"};
  bitmap.format = "PCF";
  // Each face starts as a copy of the one before, so fields not set here carry over: cff keeps the
  // scalable flag set on type1.
  gfx::InstalledFace type1 = bitmap;
  type1.fullName = u"Nimbus Regular";
  type1.families = {u"Nimbus", u"Nimbus Alias"};
  type1.format = "Type 1";
  type1.scalable = true;
  gfx::InstalledFace cff = type1;
  cff.fullName = u"Source Bold";
  cff.families = {u"Source"};
  cff.format = "CFF";
  cff.weight = 700;
  // Shares full name and family with cff but has a bitmap format; it must neither add a FullName
  // node nor change the kind of "Source".
  gfx::InstalledFace again = cff;
  again.format = "PCF";
  again.scalable = false;
  TObjectPtr<TkvNode> own = BuildFontFamiliesDocument({bitmap, type1, cff, again});
  EXPECT_EQ(GetFaceTrueTypeKind(*own, u"Fixed"), 0) << "a bitmap font";
  EXPECT_EQ(GetFaceTrueTypeKind(*own, u"nimbus alias"), -1) << "outlines of font type 0";
  EXPECT_EQ(GetFaceTrueTypeKind(*own, u"Source"), 1) << "CFF outlines; the first entry of a face wins";
  // The index read once answers as the document does, for every family and for names it lacks.
  const TkvFaceKinds kinds(*own);
  for (const char16_t* name : {u"Fixed", u"FIXED", u"Nimbus", u"nimbus alias", u"Source", u"Source Bold", u"", u"txt"})
    EXPECT_EQ(kinds.Kind(name), GetFaceTrueTypeKind(*own, name)) << UnicodeToUtf8(name);
  EXPECT_EQ(kinds.Kind(u"source"), 1);
  EXPECT_EQ(kinds.Kind(u"Source Bold"), -1) << "a full name is no family";
  ASSERT_EQ(own->ChildNodesCount(), 3);
  // Nodes keep the order of the faces, so index 2 is "Source Bold"; its first child is the entry
  // for the family "Source".
  const TkvNodeSample* face = own->GetChildNode(2)->GetChildNode(0);
  const std::pair<const char16_t*, const char16_t*> attrs[] = {
      {u"name", u"Source"}, {u"Style", u""}, {u"CharSet", u"1"}, {u"FontType", u"4"}, {u"FontFlags", u"131104"},
      {u"Script", u""}};
  ASSERT_EQ(face->AttributeNodesCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(face->GetAttribNode(i)->Name(), attrs[i].first);
    EXPECT_EQ(face->GetAttribNode(i)->Value(), attrs[i].second);
  }
}

// The kinds read straight from a face list answer as those read from the document built of it: a family answers as
// under the full name that came first, and within one full name as its first entry (compared with case).
TEST(FontFamilies, KindsFromTheFacesAnswerAsTheDocument)
{
  const auto face = [](const char16_t* AFull, std::vector<UnicodeString> AFamilies, const char* AFormat,
                       bool AScalable) {
    gfx::InstalledFace f;
    f.fullName = AFull;
    f.families = std::move(AFamilies);
    f.format = AFormat;
    f.scalable = AScalable;
    return f;
  };
  const std::vector<gfx::InstalledFace> faces = {
      face(u"Early", {u"Plain"}, "PCF", false),
      face(u"Late", {u"Shared", u"Case"}, "TrueType", true),
      face(u"Early", {u"Shared"}, "Type 1", true),     // under the earlier full name: wins over "Late"
      face(u"Late", {u"CASE"}, "PCF", false),            // same full name, other case: the first entry wins
      face(u"", {u"Nameless"}, "TrueType", true),        // no full name: in no entry
      face(u"Other", {u"", u"Plain"}, "TrueType", true)};  // a later full name: "Early" keeps "Plain"
  TObjectPtr<TkvNode> document = BuildFontFamiliesDocument(faces);
  const TkvFaceKinds fromDocument(*document), fromFaces(faces);
  for (const char16_t* name : {u"Plain", u"Shared", u"shared", u"Case", u"case", u"Nameless", u"Early", u""})
    EXPECT_EQ(fromFaces.Kind(name), fromDocument.Kind(name)) << UnicodeToUtf8(name);
  // "Early" was opened by the first face, so its "Shared" entry ranks before that of "Late"
  // although it comes later in the list. Its Type 1 outlines give -1.
  EXPECT_EQ(fromFaces.Kind(u"Shared"), -1);
  // The first entry under "Late" is TrueType; the bitmap entry "CASE" after it changes nothing.
  EXPECT_EQ(fromFaces.Kind(u"Case"), 1);
  // The same on this system's faces, for every family they name.
  const std::vector<gfx::InstalledFace> installed = gfx::FontResolver::Instance().installedFaces();
  // The document is a temporary that is released once its index is built, so the index must answer
  // without it.
  const TkvFaceKinds systemDocument(*BuildFontFamiliesDocument(installed)), systemFaces(installed);
  for (const gfx::InstalledFace& f : installed)
    for (const UnicodeString& family : f.families)
      EXPECT_EQ(systemFaces.Kind(family), systemDocument.Kind(family)) << UnicodeToUtf8(family);
}

TEST(FontHasGlyph, AsksTheFaceTheFontResolvesTo)
{
  TmvFont font;
  font.SetName(u"DejaVu Sans");
  EXPECT_TRUE(FontHasGlyph(font, u'A'));
  EXPECT_TRUE(FontHasGlyph(font, 0x2205));  // the empty-set sign
  EXPECT_FALSE(FontHasGlyph(font, 0xE000)) << "a private-use code";
  EXPECT_EQ(font.Height(), 5472);
  // The same font object gets another name, so the answer has to follow the current name and not
  // the face found before.
  font.SetName(u"Liberation Sans");
  EXPECT_FALSE(FontHasGlyph(font, 0x2205)) << "Liberation Sans has no empty-set sign";
}

TEST(ShellFolders, FontsFolderAndSpecialFolders)
{
  const UnicodeString& fonts = GetFontsFolder();
  ASSERT_FALSE(fonts.empty());
  EXPECT_EQ(fonts.back(), u'/');
  EXPECT_TRUE(fs::equivalent(fs::path(UnicodeToUtf8(fonts)), ttftest::FontFolder()));
  UnicodeString path;
  EXPECT_TRUE(GetSpecialFolderPath(CSIDL_FONTS, path));
  EXPECT_EQ(path, fonts);

  // The temporary home is declared before the environment overrides, so it is destroyed after
  // them.
  qtest::TempDir home;
  fs::create_directories(home / "Desktop");
  fs::create_directories(home / "cfg");
  fs::create_directories(home / "Dokumente");
  // The entry holds $HOME literally, and the lookup has to replace it with the value of HOME set
  // below.
  std::ofstream(home / "cfg" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  ScopedEnv h("HOME", home.Path().string());
  ScopedEnv config("XDG_CONFIG_HOME", (home / "cfg").string());
  ScopedEnv cache("XDG_CACHE_HOME", (home / "nocache").string());
  // The user-dirs file has no desktop entry; the Desktop folder under HOME is found all the same.
  EXPECT_TRUE(GetSpecialFolderPath(CSIDL_DESKTOP, path));
  EXPECT_EQ(path, Utf8ToUnicode((home / "Desktop").string()) + u"/");
  EXPECT_TRUE(GetSpecialFolderPath(CSIDL_PERSONAL, path));
  EXPECT_EQ(path, Utf8ToUnicode((home / "Dokumente").string()) + u"/");
  EXPECT_TRUE(GetSpecialFolderPath(CSIDL_APPDATA, path));
  EXPECT_EQ(path, Utf8ToUnicode((home / "cfg").string()) + u"/");
  EXPECT_FALSE(GetSpecialFolderPath(CSIDL_INTERNET_CACHE, path)) << "a folder that does not exist";
  EXPECT_FALSE(GetSpecialFolderPath(CSIDL_TEMPLATES, path)) << "not in the user-dirs file";
  EXPECT_FALSE(GetSpecialFolderPath(34, path)) << "History has no Linux folder";
  // The last successful call left the cfg folder in path, so a failed call has to clear it.
  EXPECT_TRUE(path.empty());
}
