// Damaged files of R13 and later that load: what the header variables give wrong (a seed below the file's handles,
// the record of a space naming another object), records whose type is no type of object and names of classes with
// control characters are load warnings in plain words, no two objects of the drawing share a handle; and what fails
// the read names what failed and where.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "DWGReadTestSupport.h"
#include "document/DXFConv.h"
#include "foundation/kvFunctionText.h"
#include "support/ModelTestHelpers.h"

namespace dwg_damage_test {

using qtest::DWGDrawingBuilder;

// The handles held by more than one object of the document (a dictionary entry, which carries the handle of the
// object it names, is not an object of its own).
std::vector<uint64_t> SharedHandles(TkvDXFConverter& ADocument)
{
  std::map<uint64_t, int> holders;
  for (const TkvDXFEntity* object : qtest::ReachableObjects(ADocument))
    if (object->GetHandle() != 0 && !CachedCast<const TkvDXFOwneredItem>(object)) ++holders[object->GetHandle()];
  std::vector<uint64_t> shared;
  for (const auto& [handle, count] : holders)
    if (count > 1) shared.push_back(handle);
  return shared;
}

// A record of a type that has no reader: its frame and no data.
std::vector<uint8_t> BareRecord(TkvDWGVersion AVersion, int32_t AType, uint64_t AHandle)
{
  qtest::DWGObjectWriter object(AVersion, AType, AHandle);
  object.NoEED();
  object.Data().RL(0);
  return object.Record();
}

TEST(DwgDamage, AHandSeedBelowTheFilesHandlesIsSaidAndNewHandlesGoAboveThem)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.Header.HandSeed = 0x12;
    drawing.RaiseHandSeed = false;
    TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(drawing.Build());
    EXPECT_THAT(dwgtest::WarningsOf(*picture),
                testing::Contains("the drawing's next handle (HANDSEED 12) is not above the handles of its objects "
                                  "(up to 29): it is damaged, and objects made for the drawing take handles from 2A "
                                  "on"));
    TkvDXFConverter& document = *picture->GetConverter();
    EXPECT_GE(document.GetMaxHandle(), 0x29u);
    // The objects the load made for the drawing (the "Layout1" of paper space, the dictionaries) took handles above
    // the file's: none holds one of a read object.
    EXPECT_THAT(SharedHandles(document), testing::IsEmpty());
  }
}

TEST(DwgDamage, AHandleTheMapListsAgainGoesToOneObject)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    // A second layer record under layer 0's handle, listed by the layer control: both layers load, under two handles.
    DWGDrawingBuilder drawing(version);
    drawing.AddRaw(DWGDrawingBuilder::Layer0,
                   qtest::LayerRecord(version, DWGDrawingBuilder::Layer0, DWGDrawingBuilder::LayerControl,
                                      {u"WALLS", 1}));
    TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(drawing.Build());
    EXPECT_THAT(dwgtest::WarningsOf(*picture),
                testing::Contains("the file's object map lists 1 handle again: it is damaged, and the objects listed "
                                  "again were given handles of their own, from 2001 on"));
    EXPECT_THAT(SharedHandles(*picture->GetConverter()), testing::IsEmpty());
  }
}

TEST(DwgDamage, ASpaceRecordHandleNamingAnotherObjectIsNotUsed)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    drawing.Header.ModelRecord = DWGDrawingBuilder::Layer0;
    TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(drawing.Build());
    EXPECT_THAT(dwgtest::WarningsOf(*picture),
                testing::Contains("the header variables name the object with handle 10 as the model space's block "
                                  "record, which it is not: they are damaged, and the block table's entry was taken "
                                  "instead"));
    TkvDXFConverter& document = *picture->GetConverter();
    // The block control's record stands in: model space keeps its record, and layer 0 its handle.
    const TkvDXFBlock* model = document.GetLayout(0)->GetPaperSpaceBlockIfAny();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetBlockRecord()->GetHandle(), DWGDrawingBuilder::ModelRecord);
    EXPECT_EQ(document.GetSection(csLayers)->FindEntByName(u"0")->GetHandle(), DWGDrawingBuilder::Layer0);
    EXPECT_THAT(SharedHandles(document), testing::IsEmpty());
  }
}

TEST(DwgDamage, RecordsOfNoTypeAreDamagedObjectsAndClassNamesAreEscaped)
{
  for (const TkvDWGVersion version : {acR14, acR2000}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    DWGDrawingBuilder drawing(version);
    // Two records of type 0 and one of 300 (no type of object), one of a class whose name holds a line break.
    drawing.Classes = {{500, u"ObjectDBX Classes", u"AcDbBad", u"BAD\nKIND", 499}};
    drawing.Replace(0x300, BareRecord(version, 0, 0x300));
    drawing.Replace(0x301, BareRecord(version, 0, 0x301));
    drawing.Replace(0x302, BareRecord(version, 300, 0x302));
    drawing.Replace(0x303, BareRecord(version, 500, 0x303));
    TObjectPtr<TkvDWGImage> picture = dwgtest::LoadDwgPicture(drawing.Build());
    const std::vector<std::string> warnings = dwgtest::WarningsOf(*picture);
    EXPECT_THAT(warnings, testing::Contains("3 damaged objects were not converted: their records give no valid object "
                                            "type (types 0, 300)"));
    EXPECT_THAT(warnings, testing::Contains("1 BAD^JKIND object was not converted: the drawing model holds no "
                                            "objects of this kind"));
    for (const std::string& warning : warnings) {
      EXPECT_EQ(warning.find("OBJECT OF TYPE"), std::string::npos) << warning;
      EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
    }
  }
}

TEST(DwgDamage, RefusalsSayWhatFailedAndWhere)
{
  DWGDrawingBuilder drawing(acR2000);
  const std::vector<uint8_t> good = drawing.Build();
  // The locators: header variables first, then classes and the object map.
  const auto locator = [&](int AIndex, int AField) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | good[25 + 9 * AIndex + 1 + 4 * AField + i];
    return static_cast<int64_t>(value);
  };
  const int64_t headerAt = locator(0, 0);
  const std::string header =
      "DWG section \"AcDb:Header\", 60 bytes at byte " + std::to_string(headerAt) + " of the file";
  struct Case {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Damage;
    std::string Message;
  };
  const Case cases[] = {
      {"header variables cut short by their locator",
       [](std::vector<uint8_t>& AFile) { AFile[25 + 5] = 60, AFile[25 + 6] = 0, AFile[25 + 7] = 0, AFile[25 + 8] = 0; },
       "Unexpected end of DWG data: the header variables reach past the end of their data (" + header + ")"},
      {"no header variables located", [](std::vector<uint8_t>& AFile) { AFile[25] = 9; },
       "DWG file header is corrupted: it locates no header variables (DWG section \"AcDb:Header\")"},
      {"an identifier of control characters", [](std::vector<uint8_t>& AFile) { AFile[2] = '\n', AFile[3] = 1; },
       "Unsupported old DWG version ID: \"AC^J^A" + std::string(good.begin() + 4, good.begin() + 6) + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> file = good;
    c.Damage(file);
    EXPECT_EQ(dwgtest::MessageOf<EdwgError>([&] { dwgtest::LoadDwgPicture(file); }), c.Message);
  }
}

}  // namespace dwg_damage_test
