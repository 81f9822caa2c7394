// Names of table entries that no drawing file holds: a name with control characters (which no text DXF holds) and a
// name read empty. The load gives each entry a name it can be written under, says so, and what refers to the entry
// (an entity's layer, the header's current layer) follows it: the drawing written as DXF reads back in our reader
// without a warning and passes python3-ezdxf's audit. The reader of R12 and older files and the bit-stream reader.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DWGReadTestSupport.h"
#include "Dwg12TestSupport.h"
#include "dxf/CADtoDXF.h"
#include "dxf/DXF.h"
#include "support/DWGEntityRecord.h"
#include "support/DrawingCompare.h"
#include "support/DWG12Writer.h"
#include "support/TestSupport.h"
#include "text/DXFConvTextStyles.h"

namespace dwg_table_names_test {

using qtest::DWGDrawingBuilder;

// The file of a drawing: itself up to R2000, its sections in the container of its version from R2004.
std::vector<uint8_t> FileOf(DWGDrawingBuilder& ADrawing)
{
  if (ADrawing.Version() <= acR2000) return ADrawing.Build();
  return dwgtest::ContainerFileOf(ADrawing.Version(), ADrawing.BuildSections(6));
}

// One entry of each case: its table, the name the file gives it, the name it is read under, and what the warning
// says of it after the entry is named (empty: no warning).
struct NameCase {
  TConvSection Section;
  const char16_t* Kind;
  std::u16string Read;
  std::u16string Kept;
  std::string Why;
};

const std::vector<NameCase>& Cases()
{
  static const std::vector<NameCase> cases = {
      {csLTypes, u"LTYPE", u"\x1C" u"DASHED", u"_DASHED",
       " is named '^\\DASHED', which holds control characters that no name holds: it was named '_DASHED'"},
      {csLayers, u"LAYER", u"\x1C" u"BAD", u"_BAD",
       " is named '^\\BAD', which holds control characters that no name holds: it was named '_BAD'"},
      {csLayers, u"LAYER", u"", u"UNNAMED1", " has no name: it was named 'UNNAMED1'"},
      // Two names made alike: the second takes a number.
      {csLayers, u"LAYER", u"A\x01", u"A_", " is named 'A^A', which holds control characters that no name holds: it "
                                            "was named 'A_'"},
      {csLayers, u"LAYER", u"A\x02", u"A_1", " is named 'A^B', which holds control characters that no name holds: it "
                                             "was named 'A_1'"},
      {csStyles, u"STYLE", u"", u"UNNAMED1", " has no name: it was named 'UNNAMED1'"},
      {csLayers, u"LAYER", u"TAB\tKEPT", u"TAB\tKEPT", ""},
  };
  return cases;
}

// The picture written as DXF of AVersion (into the artifacts) reads back in our reader under the same names, without
// a warning; the file's path.
std::string WrittenAndReadBack(TkvDWGImage& APicture, TkvDWGVersion AVersion, const std::string& AName)
{
  const std::filesystem::path folder = qtest::ArtifactsDir() / "dwg-read-table-names";
  std::filesystem::create_directories(folder);
  const std::string target = (folder / (AName + "-" + qtest::DWGVersionId(AVersion) + ".dxf")).string();
  TkvCADtoDXF writer(&APicture);
  writer.SetVersion(AVersion);
  EXPECT_NO_THROW(writer.SaveToFile(target));
  TObjectPtr<TkvCADdxfImage> back(new TkvCADdxfImage());
  const std::string bytes = qtest::ReadFileBytes(target);
  plat::TMemoryStream source(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_NO_THROW(back->loadFromStream(source));
  EXPECT_THAT(dwgtest::WarningsOf(*back), testing::IsEmpty());
  // (An R12 file holds names of its own characters: a tab is written as '_' there.)
  for (const NameCase& c : Cases()) {
    const UnicodeString written = TkvCADDirectExport::MakeValidName(c.Kept, AVersion);
    EXPECT_NE(back->GetConverter()->GetSection(c.Section)->FindEntByName(written), nullptr) << UnicodeToUtf8(written);
  }
  return target;
}

// What every case checks of the picture: each entry under its name (with the handle the file gave it, when
// AHandles gives them), the LINE on the layer that was read without a name, and the warnings, each naming its entry
// by its handle.
void CheckNames(TkvDWGImage& APicture, const std::vector<uint64_t>& AHandles)
{
  TkvDXFConverter& document = *APicture.GetConverter();
  std::vector<std::string> warnings;
  for (size_t i = 0; i < Cases().size(); ++i) {
    const NameCase& c = Cases()[i];
    SCOPED_TRACE(UnicodeToUtf8(c.Kept));
    const TkvDXFEntity* entry = document.GetSection(c.Section)->FindEntByName(c.Kept);
    ASSERT_NE(entry, nullptr);
    if (!AHandles.empty()) {
      EXPECT_EQ(entry->GetHandle(), AHandles[i]);
    }
    if (!c.Why.empty())
      warnings.push_back("the " + UnicodeToUtf8(c.Kind) + " with handle " +
                         UnicodeToUtf8(IntToHex(entry->GetHandle(), 1)) + c.Why);
  }
  EXPECT_THAT(dwgtest::BesidesUnknownHeaderPlaces(dwgtest::WarningsOf(APicture)),
              testing::UnorderedElementsAreArray(warnings));
  // A style of a shape file has no name: it is no case of these (the readers of R13 and later name it "SHAPE" and a
  // number, as the DXF reader does).
  bool shapeFile = false;
  for (const TkvDXFEntity* style : *document.GetSection(csStyles))
    shapeFile = shapeFile || (style->GetFlags() & StyleFlagShapeFile);
  EXPECT_TRUE(shapeFile);
  const TkvDXFBlock* model = document.GetLayout(0)->GetPaperSpaceBlockIfAny();
  ASSERT_EQ(model->GetCount(), 1);
  ASSERT_NE(model->GetEntity(0)->GetLayer(), nullptr);
  EXPECT_EQ(model->GetEntity(0)->GetLayer()->GetName(), u"UNNAMED1");
}

TEST(DwgTableNames, NamesNoFileHoldsAreMadeOnesAndWarned)
{
  RegisterDWGReader();
  RegisterDXFReader();
  std::vector<std::string> written;

  // R12: the entries are found by their place in their tables, and take handles when the read is over.
  {
    qtest::DWG12Writer w = dwg12test::Dwg12Basic("AC1009");
    int unnamedLayer = -1;
    for (const NameCase& c : Cases()) {
      const std::string name(c.Read.begin(), c.Read.end());
      if (c.Section == csLTypes) w.AddLType(name, {});
      if (c.Section == csStyles) w.AddStyle(name);
      if (c.Section == csLayers) {
        if (c.Read.empty()) unnamedLayer = int(w.Layers.size());
        w.AddLayer(name, 3);
      }
    }
    w.AddStyle("", "ltypeshp.shx");
    w.Styles.back().Flags = StyleFlagShapeFile;
    w.Entities = {qtest::DWG12Line(0, 0, 1, 1)};
    w.Entities.back().Layer = static_cast<uint16_t>(unnamedLayer);
    const std::string bytes = w.Build();
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    CheckNames(*picture, {});
    for (const TkvDWGVersion version : {acR12, acR2000})
      written.push_back(WrittenAndReadBack(*picture, version, "r12"));
  }

  // R13 on: the entries have handles; the header names the current layer by its handle.
  for (const TkvDWGVersion version : {acR2000, acR2007}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    std::vector<uint64_t> handles;
    uint64_t handle = 0x60, unnamedLayer = 0, badLayer = 0;
    for (const NameCase& c : Cases()) {
      handles.push_back(handle);
      if (c.Section == csLTypes) drawing.LineTypes.push_back({handle, c.Read});
      if (c.Section == csStyles) {
        qtest::DWGStyleRecord style;
        style.Name = c.Read;
        drawing.Styles.push_back({handle, style});
      }
      if (c.Section == csLayers) {
        drawing.Layers.push_back({handle, {c.Read, 3, 0, DWGDrawingBuilder::Continuous}});
        if (c.Read.empty()) unnamedLayer = handle;
        if (c.Kept == u"_BAD") badLayer = handle;
      }
      ++handle;
    }
    qtest::DWGStyleRecord shapes;
    shapes.ShapeFile = true;
    shapes.Font = u"ltypeshp.shx";
    drawing.Styles.push_back({0x70, shapes});
    drawing.Header.CLayer = badLayer;
    qtest::EntityCommon common;
    common.Layer = unnamedLayer;
    common.NoLinks = version >= acR2004;
    common.Links = {0, 0};
    drawing.Replace(0x80, qtest::EntityRecord(version, 19, 0x80, common, [](qtest::DWGRecordWriter& w) {
      w.D().B(true), w.D().RD(0), w.D().DD(1, 0), w.D().RD(0), w.D().DD(1, 0), w.D().BT(0), w.D().BE({0, 0, 1});
    }));
    drawing.Blocks[0].second.Entities = {0x80};
    TObjectPtr<TkvDWGImage> picture;
    ASSERT_NO_THROW(picture = dwgtest::LoadDwgPicture(FileOf(drawing)));
    CheckNames(*picture, handles);
    EXPECT_EQ(picture->GetConverter()->HeadVarStruct().CLayer, u"_BAD");
    written.push_back(WrittenAndReadBack(*picture, acR2000, std::string("r13-") + qtest::DWGVersionId(version)));
  }

  if (!qtest::PrerequisiteOrNote(qtest::HasCommand("python3"), "python3 with python3-ezdxf")) return;
  for (const std::string& file : written) {
    SCOPED_TRACE(file);
    EXPECT_NO_THROW(qtest::RunDrawingCompare({"audit", file}));
  }
}

}  // namespace dwg_table_names_test
