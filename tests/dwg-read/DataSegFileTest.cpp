// The data storage of R2013 files (TkvSegmentedFile) over storages made by the test writer
// (tests/support/DWGContainerDataStorage).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dwg-read/kvDataSegFile.h"
#include "support/DWGContainerDataStorage.h"

namespace dataseg {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Acis(size_t extra)
{
  Bytes b = Text("ACIS BinaryFile");
  for (size_t i = 0; i < extra; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

std::unique_ptr<TkvSegmentedFile> Open(const Bytes& storage)
{
  auto file = TkvSegmentedFile::CreateFromMemory(nullptr, static_cast<int64_t>(storage.size()), storage.data());
  file->ReadFile();
  return file;
}

}  // namespace dataseg

TEST(DataSegFile, EntriesByHandle)
{
  using namespace dataseg;
  const Bytes twenty = Text("twenty bytes of data");
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2};
  const Bytes sat = Text("700 0 1 0 @33 Corvane ACIS text");
  const Bytes blob = Acis(300);
  const Bytes storage = qtest::WriteDWGDataStorage({{0x2E1, Acis(40)},
                                                    {0x176, twenty},
                                                    {0x37D, blob, 1},
                                                    {0x50, png},
                                                    {0x51, sat},
                                                    {0x52, Acis(10), 2}});
  const auto file = Open(storage);
  ASSERT_EQ(file->DataEntryCount(), 6);

  // Sorted by handle whatever the stored order; lookup by handle.
  for (int i = 1; i < file->DataEntryCount(); ++i)
    EXPECT_LT(file->GetDataEntry(i - 1).Header.Handle, file->GetDataEntry(i).Header.Handle);
  EXPECT_EQ(file->IndexOf(0x9999), -1);

  const TkvDataSegmentEntry e20 = file->GetDataEntry(file->IndexOf(0x176));
  EXPECT_EQ(e20.DataSize, 20u);
  ASSERT_NE(e20.Data, nullptr);
  EXPECT_EQ(Bytes(e20.Data, e20.Data + 20), twenty);
  EXPECT_EQ(e20.EntryType, etUnknown);

  EXPECT_EQ(file->GetDataEntry(file->IndexOf(0x2E1)).EntryType, etACISBin);
  EXPECT_EQ(file->GetDataEntry(file->IndexOf(0x50)).EntryType, etPNG);
  // Text ACIS data is never typed as such.
  EXPECT_EQ(file->GetDataEntry(file->IndexOf(0x51)).EntryType, etUnknown);

  // A single-page blob gives its page's data; a blob of two pages gives none.
  const TkvDataSegmentEntry single = file->GetDataEntry(file->IndexOf(0x37D));
  EXPECT_EQ(single.EntryType, etACISBin);
  ASSERT_EQ(single.DataSize, blob.size());
  EXPECT_EQ(Bytes(single.Data, single.Data + single.DataSize), blob);
  const TkvDataSegmentEntry twoPages = file->GetDataEntry(file->IndexOf(0x52));
  EXPECT_EQ(twoPages.BlobReference.PageCount, 2u);
  EXPECT_EQ(twoPages.Data, nullptr);
  EXPECT_EQ(twoPages.DataSize, 0u);

  // Out of range: a zeroed entry.
  const TkvDataSegmentEntry none = file->GetDataEntry(6);
  EXPECT_EQ(none.Header.Handle, 0u);
  EXPECT_EQ(none.Data, nullptr);
}

TEST(DataSegFile, ErrorsOfTheStorageAndItsLists)
{
  using namespace dataseg;
  try {
    dataseg::Open({});
    FAIL();
  } catch (const TkvDataSegFileError& e) {
    EXPECT_STREQ(e.what(), "Data segment file in not initialized");
  }
  TkvDatSegEntriesList list;
  list.Add();
  EXPECT_NO_THROW(list.GetPEntry(0));
  try {
    list.GetPEntry(1);
    FAIL();
  } catch (const TkvDataSegFileError& e) {
    EXPECT_STREQ(e.what(), "Segment index is invalid");
  }
  EXPECT_THROW(list.Delete(-1), TkvDataSegFileError);
}

TEST(DataSegFile, InvalidSegmentsAndOffsetsArePassedOver)
{
  using namespace dataseg;
  qtest::DWGDataStorageLayout layout;
  const Bytes good = qtest::WriteDWGDataStorage({{0x10, Acis(20)}, {0x11, Acis(30)}}, &layout);
  {
    // A data segment whose alignment bytes are not 0x55 gives no entries and no error; it is counted as damaged.
    Bytes storage = good;
    EXPECT_EQ(Open(storage)->DamagedSegmentCount(), 0);
    storage[layout.DataSegment + 40] = 0x54;
    const auto file = Open(storage);
    EXPECT_EQ(file->DataEntryCount(), 0);
    EXPECT_EQ(file->DamagedSegmentCount(), 1);
    EXPECT_EQ(file->ListedSegmentCount(), 3);
    EXPECT_FALSE(file->SegmentIndexDamaged());
  }
  {
    // An entry whose data would reach past its segment has no data.
    Bytes storage = good;
    const size_t firstData = layout.DataSegment + 16 * layout.ObjDataAlignOffset;
    storage[firstData + 2] = 0x7F;  // its size
    const auto file = Open(storage);
    ASSERT_EQ(file->DataEntryCount(), 2);
    EXPECT_EQ(file->GetDataEntry(file->IndexOf(0x10)).Data, nullptr);
    EXPECT_EQ(file->GetDataEntry(file->IndexOf(0x11)).DataSize, Acis(30).size());
  }
  {
    // The segment index offset beyond the storage: nothing to read, and the index is damaged.
    Bytes storage = good;
    storage[24 + 3] = 0x70;
    const auto file = Open(storage);
    EXPECT_EQ(file->DataEntryCount(), 0);
    EXPECT_TRUE(file->SegmentIndexDamaged());
  }
}

TEST(DataSegFile, MalformedStoragesNeverReadOutside)
{
  using namespace dataseg;
  const Bytes good = qtest::WriteDWGDataStorage({{0x10, Acis(20)}, {0x11, Acis(300), 1}, {0x12, Acis(5)}});
  int withEntries = 0;
  for (size_t cut = 1; cut <= good.size(); ++cut) {
    const auto file = Open(Bytes(good.begin(), good.begin() + cut));
    for (int i = 0; i < file->DataEntryCount(); ++i) {
      const TkvDataSegmentEntry e = file->GetDataEntry(i);
      if (e.Data) {
        EXPECT_LE(e.DataSize, cut);
      }
    }
    withEntries += file->DataEntryCount() > 0;
  }
  EXPECT_GT(withEntries, 0);
  std::mt19937 rng(4);
  for (size_t at = 0; at < good.size(); ++at) {
    Bytes storage = good;
    storage[at] ^= static_cast<uint8_t>(1 + rng() % 255);
    const auto file = Open(storage);
    for (int i = 0; i < file->DataEntryCount(); ++i) {
      // Touch every byte an entry claims (the sanitizer checks the range).
      const TkvDataSegmentEntry e = file->GetDataEntry(i);
      unsigned sum = 0;
      for (uint64_t k = 0; e.Data && k < e.DataSize; ++k) sum += e.Data[k];
      (void)sum;
    }
  }
}
