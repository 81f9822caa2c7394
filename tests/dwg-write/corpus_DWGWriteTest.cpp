// The container checker on every AC1015 sample, an object cut from a sample taken by the bit stream and refused with
// one byte changed, the object map of a sample decoded and written again, and every DWG sample our reader loads
// written as DWG with references to the objects it holds only.
#include <gtest/gtest.h>

#include <algorithm>

#include "DWGRecordView.h"
#include "document/DXFConv.h"
#include "dwg-read/DWGImage.h"
#include "dwg-write/CADtoDWG.h"
#include "entities/DXFConvComplexEntities.h"
#include "entities/DXFConvHatch.h"
#include "support/DWGR2000Checker.h"
#include "support/DWGWriterProbe.h"
#include "support/TestSupport.h"

namespace {

std::vector<uint8_t> ReadSample(const std::filesystem::path& AFile)
{
  const std::string bytes = qtest::ReadFileBytes(AFile);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

TEST(DWGWriteCorpus, TheContainerCheckPassesOnEveryR2000Sample)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  int files = 0;
  for (const std::filesystem::path& path : qtest::FilesWithExtension(samples / "dwg-dxf", ".dwg")) {
    const std::vector<uint8_t> file = ReadSample(path);
    if (file.size() < 6 || std::string(file.begin(), file.begin() + 6) != "AC1015") continue;
    ++files;
    SCOPED_TRACE(path.string());
    const qtest::TDWG2000Check check = qtest::CheckDWG2000File(file);
    EXPECT_TRUE(check.Ok()) << check.Summary();
    EXPECT_GT(check.Map.size(), 0u);
    EXPECT_EQ(check.ObjectsChecked, check.Map.size());
    EXPECT_FALSE(check.Classes.empty());
    EXPECT_TRUE(check.SecondHeaderChecked);
    EXPECT_EQ(check.SecondHeaderHandles.size(), 14u);
  }
  EXPECT_EQ(files, 24);
}

TEST(DWGWriteCorpus, AnObjectCutFromASampleIsTakenAndRefusedWithOneByteChanged)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  std::vector<uint8_t> file = ReadSample(samples / "dwg-dxf" / "sample_2000.dwg");
  const qtest::TDWG2000Check check = qtest::CheckDWG2000File(file);
  ASSERT_TRUE(check.Ok()) << check.Summary();
  ASSERT_GE(check.Map.size(), 10u);
  for (size_t i : {size_t{0}, check.Map.size() / 2, check.Map.size() - 1}) {
    const auto at = static_cast<size_t>(check.Map[i].Location);
    const uint8_t* data = file.data() + at;
    const auto available = static_cast<int64_t>(file.size() - at);
    const auto object = TkvDWGBits::CreateFromDWGObjectData(data, available);
    const auto msSize = static_cast<int64_t>(data[0] | (data[1] & 0x7F) << 8);
    ASSERT_EQ(data[1] & 0x80, 0) << "an object of more than 32 KB";
    EXPECT_EQ(object->GetSize(), msSize + 4);
    EXPECT_EQ(object->GetPosition(), 16);
    // Its own handle follows the type and the handle stream position.
    object->ReadOT();
    object->ReadRL();
    uint8_t code = 0xFF;
    EXPECT_EQ(object->ReadHandle(code, 0), check.Map[i].Handle);
    EXPECT_EQ(code, 0);

    std::vector<uint8_t> changed(data, data + msSize + 4);
    changed[static_cast<size_t>(msSize / 2 + 2)] ^= 0x10;
    try {
      TkvDWGBits::CreateFromDWGObjectData(changed.data(), static_cast<int64_t>(changed.size()));
      ADD_FAILURE() << "a changed object was taken";
    } catch (const EDWGBitsError& e) {
      EXPECT_EQ(e.Message(), u"CRC does not match");
    }
  }
}

TEST(DWGWriteCorpus, TheObjectMapOfASampleIsWrittenAgainWithTheSamePairs)
{
  QV_SAMPLES_DIR_OR_SKIP(samples);
  for (const char* name : {"sample_2000.dwg", "example_2000.dwg"}) {
    SCOPED_TRACE(name);
    const qtest::TDWG2000Check sample = qtest::CheckDWG2000File(ReadSample(samples / "dwg-dxf" / name));
    ASSERT_TRUE(sample.Ok()) << sample.Summary();
    auto picture = qtest::NewDWGPicture();
    qtest::TDWGTestWriter writer(picture.get());
    for (const qtest::TDWG2000MapPair& pair : sample.Map)
      writer.ObjectsMap().AddElement(static_cast<int32_t>(pair.Location), 0, 0, nullptr, 0, {}, pair.Handle);
    writer.WriteDWGObjectMap(0);
    qtest::TDWG2000Check again;
    qtest::CheckDWG2000ObjectMap(writer.GetSectionData(dsObjectMap), again);
    ASSERT_TRUE(again.Ok()) << again.Summary();
    std::vector<qtest::TDWG2000MapPair> expected = sample.Map;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.Handle < b.Handle; });
    EXPECT_EQ(again.Map, expected);
    for (uint16_t size : again.MapChunkSizes) EXPECT_LE(size, 2032);
  }
}

TEST(DWGWriteCorpus, EveryDWGSampleWrittenAsDWGRefersOnlyToObjectsItHolds)
{
  // Every DWG sample our reader loads, ACIS solids, proxies and R2013 files among them, written as R2000: every
  // handle reference of every record names a record of the object map or is 0. (The DXF samples written as DWG are
  // checked so by the entity corpus test.)
  QV_SAMPLES_DIR_OR_SKIP(samples);
  RegisterDocumentClasses();
  RegisterTextClasses();
  RegisterComplexEntityClasses();
  RegisterHatchClasses();
  RegisterDWGReader();
  const char* only = std::getenv("QV_ONLY");
  int written = 0;
  for (const std::filesystem::path& path : qtest::FilesWithExtension(samples / "dwg-dxf", ".dwg")) {
    if (only && path.string().find(only) == std::string::npos) continue;
    SCOPED_TRACE(path.string());
    TObjectPtr<TkvDWGImage> dwg(new TkvDWGImage());
    try {
      dwg->LoadFromFile(Utf8ToUnicode(path.string()));
    } catch (const Exception&) {
      continue;  // what the DWG reader refuses is its own corpus test's business
    }
    dwg->GetExtents();
    std::vector<uint8_t> bytes;
    {
      TkvCADtoDWG writer(dwg.get());
      try {
        bytes = qtest::SaveDWG(writer);
      } catch (const Exception& e) {
        ADD_FAILURE() << "write: " << e.what();
        continue;
      }
    }
    ++written;
    const qtest::TDWGRecords records(bytes);
    EXPECT_TRUE(records.Check.Ok()) << records.Check.Summary();
    EXPECT_EQ(qtest::ReferencesToMissingObjects(records), std::vector<std::string>{});
  }
  if (!only) {
    EXPECT_GT(written, 100);
  }
}
