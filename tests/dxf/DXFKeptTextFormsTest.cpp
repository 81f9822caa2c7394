// What becomes of the texts that R2007 and later files hold in forms of their own, on every route: attributes of
// several lines (the value in a multi-line text of the attribute's own: R2018's "Embedded Object") and the columns of
// multi-line texts (R2018: the text's embedded object; R2007 to R2013: its ACAD extended data). Each written file is
// read again by our reader and by python3-ezdxf (strict read and audit).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DXFReaderTestSupport.h"
#include "DXFTestSupport.h"
#include "support/DrawingCompare.h"
#include "support/TestSupport.h"
#include "text/DXFConvAttribs.h"
#include "text/MText.h"

namespace dxfkepttextforms {

using dxfrtest::TGroups;

// One route: the drawing written as DXF of a version, or as an R2000 DWG read again (then written as R2000 DXF for
// ezdxf).
struct TRoute {
  const char* Name;
  TkvDWGVersion Version;
  bool ThroughDWG;
};

const TRoute kRoutes[] = {{"DXF AC1027", acR2013, false}, {"DXF AC1021", acR2007, false},
                          {"DXF AC1018", acR2004, false}, {"DXF AC1015", acR2000, false},
                          {"DXF AC1009", acR12, false},   {"DWG", acR2000, true}};

// What one route gave: the drawing read again, the DXF file written (for a DWG, the R2000 DXF of the drawing read
// from it) and the writer's warnings.
struct TWritten {
  TObjectPtr<TkvCADImage> Again;
  std::string File;
  std::vector<std::string> Warnings;
};

TWritten WriteByRoute(TkvCADImage& APicture, const TRoute& ARoute)
{
  TWritten out;
  if (ARoute.ThroughDWG) {
    out.Again = dxftest::ThroughDWG(APicture, &out.Warnings);
    out.File = dxftest::Write(*out.Again, acR2000);
  } else {
    out.File = dxftest::Write(APicture, ARoute.Version, &out.Warnings);
    out.Again = dxfrtest::LoadDXF(out.File);
  }
  return out;
}

// What python3-ezdxf reads of the attributes and multi-line texts of each file, by file and handle: for an attribute
// "text|halign|generation flags|the text of its multi-line text or (none)", for a multi-line text "type count width
// gutter auto-height flow-reversed heights...|defined height", or "(none)" without columns. Empty when ezdxf is not
// there (the calling test then checks less, or fails when tools are required); a file ezdxf cannot read strictly
// or whose audit reports anything fails the calling test.
std::map<std::string, std::string> EzdxfReads(const std::vector<std::filesystem::path>& AFiles)
{
  std::map<std::string, std::string> found;
  if (!qtest::PrerequisiteOrNote(std::system("/usr/bin/python3 -c 'import ezdxf' > /dev/null 2>&1") == 0,
                                 "python3-ezdxf (/usr/bin/python3)"))
    return found;
  std::string names;
  for (const auto& file : AFiles) names += " " + qtest::ShellQuote(file.string());
  int status = -1;
  const std::string audit = qtest::RunProcess(
      "/usr/bin/python3 " + qtest::ShellQuote(std::string(QUORVEX_SOURCE_DIR) + "/tests/tools/drawing_compare.py") +
          " audit" + names,
      status);
  EXPECT_EQ(status, 0) << audit;
  const char* script = R"py(
import sys, ezdxf
def g(x): return format(x, "g")
for path in sys.argv[1:]:
    doc = ezdxf.readfile(path)
    for e in doc.entitydb.values():
        t = e.dxftype()
        if t in ("ATTRIB", "ATTDEF"):
            m = e.virtual_mtext_entity().text if e.has_embedded_mtext_entity else "(none)"
            value = "|".join([e.dxf.text, str(e.dxf.halign), str(e.dxf.text_generation_flag), m])
        elif t == "MTEXT":
            c = e.columns
            value = "(none)" if c is None else " ".join([str(int(c.column_type)), str(c.count), g(c.width),
                g(c.gutter_width), str(int(c.auto_height)), str(int(c.reversed_column_flow))] +
                [g(h) for h in c.heights]) + "|" + g(c.defined_height)
        else:
            continue
        print(path + "\t" + e.dxf.handle + "\t" + value)
)py";
  qtest::TempDir dir;
  std::ofstream(dir / "reads.py") << script;
  const std::string output =
      qtest::RunProcess("/usr/bin/python3 " + qtest::ShellQuote((dir / "reads.py").string()) + names, status);
  EXPECT_EQ(status, 0) << output;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const size_t tab1 = line.find('\t'), tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    found[line.substr(0, tab2)] = line.substr(tab2 + 1);
  }
  return found;
}

// The records of that name and handle among the groups of a DXF file.
std::vector<dxftest::TGroup> RecordOf(const std::string& AFile, const std::string& AName, const std::string& AHandle)
{
  const auto groups = dxftest::Groups(AFile);
  for (const auto& record : dxftest::Records(groups, AName))
    if (dxftest::ValueOf(record, 5) == AHandle) return record;
  return {};
}

// The groups of a record after its group 101 ("Embedded Object"); empty when it has none.
std::vector<dxftest::TGroup> EmbeddedPart(const std::vector<dxftest::TGroup>& ARecord)
{
  const auto at = std::find_if(ARecord.begin(), ARecord.end(), [](const auto& A) { return A.Code == 101; });
  return at == ARecord.end() ? std::vector<dxftest::TGroup>() : std::vector<dxftest::TGroup>(at + 1, ARecord.end());
}

// --- Attributes of several lines ---------------------------------------------------------------------------------

// An attribute (or definition) of several lines as an R2018 file holds it: the text part gives no value, a
// justification of its own (centred, 72 = 1) and no generation flags; the attribute part its type (71) and, as its
// program writes them there, a 72 of 0 and the alignment point again; then the multi-line text with the value.
TGroups AttributeOfLines(const std::string& AKind, const std::string& AHandle, const std::string& AValue, int AType)
{
  const bool definition = AKind == "ATTDEF";
  TGroups groups{{0, AKind}, {5, AHandle}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbText"}, {10, "5"}, {20, "5"},
                 {30, "0"}, {40, "2.5"}, {1, ""}, {7, "Standard"}, {72, "1"}, {11, "5"}, {21, "5"}, {31, "0"},
                 {100, definition ? "AcDbAttributeDefinition" : "AcDbAttribute"}, {280, "0"}};
  if (definition) groups.push_back({3, "Notes?"});
  const TGroups rest{{2, "NOTE" + AHandle}, {70, "0"}, {280, "0"}, {71, std::to_string(AType)}, {72, "0"},
                     {11, "5"}, {21, "5"}, {31, "0"}, {101, "Embedded Object"}, {10, "5"}, {20, "5"}, {30, "0"},
                     {40, "2.5"}, {41, "30"}, {46, "0"}, {71, "1"}, {72, "5"}, {1, AValue}, {7, "Standard"},
                     {73, "1"}, {44, "1"}};
  groups.insert(groups.end(), rest.begin(), rest.end());
  return groups;
}

TEST(DXFKeptTextForms, AttributesOfSeveralLinesKeepTheirValueOnEveryRoute)
{
  const std::string definitionValue = R"(first line\Psecond {\fArial|b1;line})";
  const std::string attributeValue = R"(my multi line\Ptext \S1^2; of {\H2x;three}\Plines)";
  const TGroups block = dxfrtest::Concat(
      {{{0, "BLOCK"}, {5, "A0"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbBlockBegin"}, {2, "B"}, {70, "2"},
        {10, "0"}, {20, "0"}, {30, "0"}, {3, "B"}, {1, ""}},
       AttributeOfLines("ATTDEF", "A1", definitionValue, 4),
       {{0, "ENDBLK"}, {5, "A2"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbBlockEnd"}}});
  const TGroups entities = dxfrtest::Concat(
      {{{0, "INSERT"}, {5, "B0"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbBlockReference"}, {66, "1"}, {2, "B"},
        {10, "0"}, {20, "0"}, {30, "0"}},
       AttributeOfLines("ATTRIB", "B1", attributeValue, 2), {{0, "SEQEND"}, {5, "B2"}, {8, "0"}}});
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(
      dxfrtest::FileOf({dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1032"}}),
                        dxfrtest::Section("BLOCKS", block), dxfrtest::Section("ENTITIES", entities)}));
  struct TAttribute {
    const char* Kind;
    const char* Handle;
    std::string Value;
    int Type;
    const char* Joined;
  };
  const TAttribute attributes[] = {
      {"ATTDEF", "A1", definitionValue, 4, "first line second line"},
      {"ATTRIB", "B1", attributeValue, 2, "my multi line text 1/2 of three lines"},
  };

  qtest::TempDir dir;
  std::vector<std::filesystem::path> files;
  for (const TRoute& route : kRoutes) {
    SCOPED_TRACE(route.Name);
    const TWritten written = WriteByRoute(*picture, route);
    files.push_back(dir / (std::to_string(files.size()) + ".dxf"));
    std::ofstream(files.back(), std::ios::binary) << written.File;
    // R2007 and later DXF hold attributes of several lines; the others take each as one line, its lines joined, and
    // say so.
    const bool lines = !route.ThroughDWG && route.Version >= acR2007;
    EXPECT_EQ(written.Warnings.size(), lines ? 0u : 2u);
    for (const std::string& warning : written.Warnings)
      EXPECT_NE(warning.find("its lines joined"), std::string::npos) << warning;
    for (const TAttribute& a : attributes) {
      SCOPED_TRACE(a.Kind);
      const auto record = RecordOf(written.File, a.Kind, a.Handle);
      ASSERT_FALSE(record.empty());
      // The text part: the value as one line, centred, neither mirrored nor upside down.
      EXPECT_EQ(dxftest::ValueOf(record, 1), a.Joined);
      EXPECT_EQ(dxftest::ValueOf(record, 71), "0");
      EXPECT_EQ(dxftest::ValueOf(record, 72), "1");
      const auto embedded = EmbeddedPart(record);
      EXPECT_EQ(!embedded.empty(), lines);
      if (lines) {
        EXPECT_EQ(dxftest::ValueOf(embedded, 1), a.Value);
        EXPECT_EQ(dxftest::ValueOf(embedded, 41), "30");
        const auto type = std::find(record.begin(), record.end(), dxftest::TGroup{71, std::to_string(a.Type)});
        EXPECT_TRUE(type != record.end() && type < record.end() - static_cast<long>(embedded.size()));
      }
      const auto* attdef = EntityAs<TkvDXFAttdef>(
          written.Again->GetConverter()->FindObjByHandle(std::stoull(a.Handle, nullptr, 16)));
      ASSERT_TRUE(attdef);
      EXPECT_EQ(attdef->IsMultiLine(), lines);
      EXPECT_EQ(UnicodeToUtf8(attdef->GetValue()), lines ? a.Value : a.Joined);
      EXPECT_EQ(attdef->GetGeneration(), 0);
      EXPECT_EQ(attdef->GetHAlign(), 1);
      if (lines) {
        EXPECT_EQ(attdef->GetAttributeType(), a.Type);
      }
    }
  }

  const auto reads = EzdxfReads(files);
  if (reads.empty()) return;
  for (size_t i = 0; i < files.size(); ++i) {
    const bool lines = !kRoutes[i].ThroughDWG && kRoutes[i].Version >= acR2007;
    for (const TAttribute& a : attributes) {
      std::string shown = lines ? a.Value : "(none)";
      EXPECT_EQ(reads.at(files[i].string() + "\t" + a.Handle), std::string(a.Joined) + "|1|0|" + shown)
          << kRoutes[i].Name;
    }
  }
}

// --- Columns of multi-line texts ---------------------------------------------------------------------------------

// Three texts of three columns 20 wide, 1 apart: static columns 100 high; dynamic columns as high as the text's
// defined height (50); dynamic columns 20, 30 and (the last) as high as its text needs.
struct TColumnsCase {
  const char* Handle;
  const char* X;
  TkvMTextColumns Columns;
  double DefinedHeight;
  const char* Ezdxf;
};

const TColumnsCase kColumns[] = {
    {"2D", "0", {1, 3, 20, 1, false, false, {}}, 100, "1 3 20 1 0 0|100"},
    {"2E", "67", {2, 3, 20, 1, true, false, {}}, 50, "2 3 20 1 1 0|50"},
    {"2F", "134", {2, 3, 20, 1, false, false, {20, 30, 0}}, 0, "2 3 20 1 0 0 20 30 0|0"},
};

std::string Number(double AValue)
{
  std::ostringstream out;
  out << AValue;
  return out.str();
}

TGroups MTextHead(const TColumnsCase& ACase)
{
  return {{0, "MTEXT"},   {5, ACase.Handle}, {8, "0"},       {100, "AcDbEntity"},
          {100, "AcDbMText"}, {10, ACase.X}, {20, "0"},       {30, "0"},
          {40, "1"},          {41, "20"},    {46, Number(ACase.DefinedHeight)},
          {71, "1"},          {72, "5"},     {1, R"(Lorem ipsum\Ndolor sit amet)"},
          {73, "1"},          {44, "1"}};
}

// R2018: the columns in the embedded object; the dynamic columns of the defined height give no count (0), which the
// width of all the columns (42: 62) gives.
TGroups R2018Columns(const TColumnsCase& ACase)
{
  const TkvMTextColumns& c = ACase.Columns;
  TGroups groups = MTextHead(ACase);
  const TGroups embedded{{101, "Embedded Object"}, {70, "1"}, {10, "1"}, {20, "0"}, {30, "0"}, {11, ACase.X},
                         {21, "0"}, {31, "0"}, {40, "20"}, {41, Number(ACase.DefinedHeight)}, {42, "62"},
                         {43, Number(ACase.DefinedHeight)}, {71, std::to_string(c.Type)},
                         {72, c.AutoHeight ? "0" : "3"}, {44, "20"}, {45, "1"}, {73, c.AutoHeight ? "1" : "0"},
                         {74, "0"}};
  groups.insert(groups.end(), embedded.begin(), embedded.end());
  for (const double height : c.Heights) groups.push_back({46, Number(height)});
  return groups;
}

// R2007 to R2013: the columns in the text's ACAD extended data, the handle of the text of its second column (static
// columns) between them and the defined height.
TGroups R2007Columns(const TColumnsCase& ACase)
{
  const TkvMTextColumns& c = ACase.Columns;
  TGroups groups = MTextHead(ACase);
  const TGroups info{{1001, "ACAD"},  {1000, "ACAD_MTEXT_COLUMN_INFO_BEGIN"},
                     {1070, "75"},    {1070, std::to_string(c.Type)},
                     {1070, "79"},    {1070, c.AutoHeight ? "1" : "0"},
                     {1070, "76"},    {1070, "3"},
                     {1070, "78"},    {1070, "0"},
                     {1070, "48"},    {1040, "20"},
                     {1070, "49"},    {1040, "1"}};
  groups.insert(groups.end(), info.begin(), info.end());
  if (!c.Heights.empty()) {
    groups.push_back({1070, "50"});
    groups.push_back({1070, std::to_string(c.Heights.size())});
    for (const double height : c.Heights) groups.push_back({1040, Number(height)});
  }
  groups.push_back({1000, "ACAD_MTEXT_COLUMN_INFO_END"});
  if (ACase.Columns.Type == 1) {
    const TGroups linked{{1000, "ACAD_MTEXT_COLUMNS_BEGIN"}, {1070, "47"}, {1070, "2"}, {1005, "30"},
                         {1000, "ACAD_MTEXT_COLUMNS_END"}};
    groups.insert(groups.end(), linked.begin(), linked.end());
  }
  if (ACase.DefinedHeight != 0) {
    const TGroups height{{1000, "ACAD_MTEXT_DEFINED_HEIGHT_BEGIN"}, {1070, "46"},
                         {1040, Number(ACase.DefinedHeight)}, {1000, "ACAD_MTEXT_DEFINED_HEIGHT_END"}};
    groups.insert(groups.end(), height.begin(), height.end());
  }
  return groups;
}

// The extended data of a record: its groups from its first 1001 on.
std::vector<dxftest::TGroup> XDataPart(const std::vector<dxftest::TGroup>& ARecord)
{
  const auto at = std::find_if(ARecord.begin(), ARecord.end(), [](const auto& A) { return A.Code == 1001; });
  return std::vector<dxftest::TGroup>(at, ARecord.end());
}

TEST(DXFKeptTextForms, ColumnsOfBothFormsSurviveEveryRoute)
{
  const TGroups linked{{0, "MTEXT"}, {5, "30"}, {8, "0"}, {100, "AcDbEntity"}, {100, "AcDbMText"}, {10, "21"},
                       {20, "0"}, {30, "0"}, {40, "1"}, {41, "20"}, {71, "1"}, {1, "the second column"}};
  struct TForm {
    const char* Name;
    const char* Version;
    TGroups (*Text)(const TColumnsCase&);
  };
  const TForm forms[] = {{"R2018", "AC1032", R2018Columns}, {"R2007", "AC1021", R2007Columns}};
  qtest::TempDir dir;
  std::vector<std::filesystem::path> files;
  std::vector<const char*> fileRoutes;
  for (const TForm& form : forms) {
    SCOPED_TRACE(form.Name);
    TGroups entities;
    for (const TColumnsCase& c : kColumns) entities = dxfrtest::Concat({entities, form.Text(c)});
    entities = dxfrtest::Concat({entities, linked});
    const std::string source = dxfrtest::FileOf(
        {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, form.Version}}), dxfrtest::Section("ENTITIES", entities)});
    TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(source);
    for (const TRoute& route : kRoutes) {
      // R12 holds no MTEXT: its texts go out as lines of TEXT.
      if (route.Version < acR13) continue;
      SCOPED_TRACE(route.Name);
      const TWritten written = WriteByRoute(*picture, route);
      files.push_back(dir / (std::to_string(files.size()) + ".dxf"));
      fileRoutes.push_back(route.Name);
      std::ofstream(files.back(), std::ios::binary) << written.File;
      EXPECT_TRUE(written.Warnings.empty()) << written.Warnings.front();
      for (const TColumnsCase& c : kColumns) {
        SCOPED_TRACE(c.Handle);
        const auto* mtext = EntityAs<TkvDXFMText>(
            written.Again->GetConverter()->FindObjByHandle(std::stoull(c.Handle, nullptr, 16)));
        ASSERT_TRUE(mtext);
        EXPECT_TRUE(mtext->GetColumns() == c.Columns);
        EXPECT_EQ(mtext->GetDefinedHeight(), c.DefinedHeight);
        // R2007 and later DXF hold the defined height as a group of the text (46), older targets in its ACAD data.
        const std::string height = dxftest::ValueOf(RecordOf(written.File, "MTEXT", c.Handle), 46);
        if (route.Version >= acR2007 && !route.ThroughDWG)
          EXPECT_EQ(height == "<none>" ? -1 : std::stod(height), c.DefinedHeight);
        else
          EXPECT_EQ(height, "<none>");
      }
      // The R2007 form comes back as it was read, the handle of the further column in its place.
      if (std::string(form.Name) == "R2007" && route.Version >= acR2007 && !route.ThroughDWG) {
        const auto sourceGroups = dxftest::Groups(source);
        for (const TColumnsCase& c : kColumns) {
          std::vector<dxftest::TGroup> read;
          for (const auto& record : dxftest::Records(dxftest::Section(sourceGroups, "ENTITIES"), "MTEXT"))
            if (dxftest::ValueOf(record, 5) == c.Handle) read = XDataPart(record);
          std::vector<dxftest::TGroup> kept = XDataPart(RecordOf(written.File, "MTEXT", c.Handle));
          for (auto& group : kept)
            if (group.Code == 1040) group.Value = Number(std::stod(group.Value));
          EXPECT_EQ(kept, read) << c.Handle;
        }
      }
    }
  }

  const auto reads = EzdxfReads(files);
  if (reads.empty()) return;
  for (size_t i = 0; i < files.size(); ++i)
    for (const TColumnsCase& c : kColumns)
      EXPECT_EQ(reads.at(files[i].string() + "\t" + c.Handle), c.Ezdxf) << fileRoutes[i] << " " << c.Handle;
}

// R12 holds no MTEXT: a text goes out as a TEXT per line, and a column break starts a line as a paragraph break does
// (R12 has no columns); an escaped backslash before N or P is text. A TEXT shows its text as it stands: the inline
// formatting codes go (font, alignment, height, width, colour, oblique, tracking, group braces), underline and
// overline become the TEXT's toggles %%u and %%o, a stack reads a/b, an escaped backslash or brace as itself; a Unicode escape, a caret-encoded control
// character (^\\) and a backslash before what is no code stay.
TEST(DXFKeptTextForms, R12WritesEveryLineAndColumnOfAMultiLineTextAsATextOfItsOwn)
{
  const auto mtext = [](const char* AHandle, const char* AText) {
    return TGroups{{0, "MTEXT"}, {5, AHandle}, {8, "0"},  {100, "AcDbEntity"}, {100, "AcDbMText"}, {10, "0"},
                   {20, "0"},    {30, "0"},    {40, "1"}, {71, "1"},           {1, AText}};
  };
  TGroups entities = mtext("30", "one\\Ntwo\\Pthree\\\\Nfour");
  for (const TGroups& more :
       {mtext("31", "{\\A1;\\fArial|b1|i0;900}\\P\\H2.5x;\\W0.8;\\Q15;\\T1.1;\\C1;\\c255;\\Lunder\\l \\Oover\\o"),
        mtext("32", "\\S1^2;, \\S3/4; and\\~\\{x\\} \\U+00B0 \\: ^\\d")})
    entities.insert(entities.end(), more.begin(), more.end());
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1021"}}), dxfrtest::Section("ENTITIES", entities)}));
  const std::string written = dxftest::Write(*picture, acR12);
  std::vector<std::string> lines;
  for (const auto& record : dxftest::Records(dxftest::Section(dxftest::Groups(written), "ENTITIES"), "TEXT"))
    lines.push_back(dxftest::ValueOf(record, 1));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three\\Nfour", "900", "%%uunder%%u %%oover%%o",
                                             "1/2, 3/4 and {x} \\U+00B0 \\: ^\\d"}));
}

// A line without text (an empty paragraph, the end of a column) is no TEXT: the first line that has text takes the
// multi-line text's handle, in its own place; a multi-line text with no text at all (a column break alone) is one
// empty TEXT, so the entity is kept.
TEST(DXFKeptTextForms, R12WritesNoTextForALineWithoutText)
{
  const auto mtext = [](const char* AHandle, const char* AText) {
    return TGroups{{0, "MTEXT"}, {5, AHandle}, {8, "0"},  {100, "AcDbEntity"}, {100, "AcDbMText"}, {10, "0"},
                   {20, "0"},    {30, "0"},    {40, "1"}, {71, "1"},           {1, AText}};
  };
  const TGroups entities = dxfrtest::Concat(
      {mtext("30", "\\PLine 3\\P"), mtext("31", "\\N"), mtext("32", "a\\P \\P\\Nb\\P")});
  TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(dxfrtest::FileOf(
      {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1021"}}), dxfrtest::Section("ENTITIES", entities)}));
  const std::string written = dxftest::Write(*picture, acR12);
  std::vector<std::string> lines;
  for (const auto& record : dxftest::Records(dxftest::Section(dxftest::Groups(written), "ENTITIES"), "TEXT"))
    lines.push_back(dxftest::ValueOf(record, 5) + ":" + dxftest::ValueOf(record, 1) + "@" +
                    Number(std::stod(dxftest::ValueOf(record, 20))));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "30:Line 3@" + Number(-1 - 5.0 / 3));
  EXPECT_EQ(lines[1], "31:@-1");
  EXPECT_EQ(lines[2], "32:a@-1");
  EXPECT_EQ(lines[3].substr(lines[3].find(':')), ":b@" + Number(-1 - 3 * 5.0 / 3));
}

// A text longer than a value line holds (250 bytes) is written in pieces (groups 3, then 1); no piece ends inside an
// escape (a backslash and the character it escapes, or a character code \U+XXXX, \M+NXXXX), which readers that
// decode each piece on its own (GDAL) would lose: one the cut would split moves to the next piece.
TEST(DXFKeptTextForms, ALongTextIsCutIntoGroupsBetweenItsEscapes)
{
  for (const std::string code : {"\\P", "\\U+2205", "\\M+18140", "\\~", "\\\\"}) {
    for (size_t before = 244; before <= 250; ++before) {
      SCOPED_TRACE(code + " after " + std::to_string(before) + " letters");
      const std::string text = std::string(before, 'a') + code + std::string(300, 'b');
      const TGroups mtext{{0, "MTEXT"}, {5, "30"}, {8, "0"},  {100, "AcDbEntity"}, {100, "AcDbMText"}, {10, "0"},
                          {20, "0"},    {30, "0"},   {40, "1"}, {71, "1"},           {3, text.substr(0, 200)},
                          {1, text.substr(200)}};
      TObjectPtr<TkvCADdxfImage> picture = dxfrtest::LoadDXF(dxfrtest::FileOf(
          {dxfrtest::Section("HEADER", {{9, "$ACADVER"}, {1, "AC1021"}}), dxfrtest::Section("ENTITIES", mtext)}));
      for (const TkvDWGVersion version : {acR2000, acR2013}) {
        const auto records =
            dxftest::Records(dxftest::Section(dxftest::Groups(dxftest::Write(*picture, version)), "ENTITIES"), "MTEXT");
        ASSERT_EQ(records.size(), 1u);
        std::vector<std::string> pieces;
        for (const auto& group : records[0])
          if (group.Code == 3 || group.Code == 1) pieces.push_back(group.Value);
        std::string joined;
        for (const std::string& piece : pieces) joined += piece;
        EXPECT_EQ(joined, text);
        const size_t at = before;
        size_t start = 0;
        for (const std::string& piece : pieces) {
          EXPECT_LE(piece.size(), 250u);
          const size_t end = start + piece.size();
          EXPECT_FALSE(at < end && at + code.size() > end) << "a piece ends inside the code";
          start = end;
        }
      }
    }
  }
}

}  // namespace dxfkepttextforms
