// The handles the writers give during a save never repeat one the drawing holds, whatever the drawing's counter
// says: a drawing whose largest handle lies below the handles of its objects (as a damaged file's seed leaves it) is
// written by the DXF and the DWG writer with every record under a handle of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "dxf/CADtoDXF.h"
#include "support/DWGR2000Checker.h"
#include "support/DWGWriterProbe.h"
#include "support/DXFGroupPairReader.h"
#include "support/TestSupport.h"

namespace {

// The handles given to more than one record.
template <class T>
std::vector<T> Repeated(std::vector<T> AHandles)
{
  std::sort(AHandles.begin(), AHandles.end());
  std::vector<T> out;
  for (size_t i = 1; i < AHandles.size(); ++i)
    if (AHandles[i] == AHandles[i - 1] && (out.empty() || out.back() != AHandles[i])) out.push_back(AHandles[i]);
  return out;
}

TEST(WriterHandles, HandlesGivenDuringASaveNeverRepeatTheDrawingsOwn)
{
  auto picture = qtest::NewDWGPicture();
  for (int i = 0; i < 40; ++i) qtest::AddDWGLine(*picture, {double(i), 0, 0}, {double(i), 1, 0});
  TkvDXFConverter& document = *picture->GetConverter();
  ASSERT_GT(document.GetMaxHandle(), 40u);
  // The counter below every handle of the drawing's objects.
  document.SetMaxHandle(1);
  const qtest::TempDir folder;

  for (const TkvDWGVersion version : {acR12, acR2000, acR2013}) {
    SCOPED_TRACE(static_cast<int>(version));
    TkvCADtoDXF writer(picture.get());
    writer.SetVersion(version);
    writer.SaveToFile(folder / "drawing.dxf");
    std::vector<std::string> handles;
    std::string record;
    for (const qtest::TDXFGroupPair& pair : qtest::ReadDXFGroupPairs(folder / "drawing.dxf")) {
      if (pair.Code == 0) record = pair.Value;
      if ((pair.Code == 5 && record != "DIMSTYLE") || (pair.Code == 105 && record == "DIMSTYLE"))
        handles.push_back(pair.Value);
    }
    EXPECT_GT(handles.size(), 40u);
    EXPECT_THAT(Repeated(handles), testing::IsEmpty());
  }

  qtest::TDWGClockedWriter writer(picture.get());
  writer.SaveToFile(folder / "drawing.dwg");
  const std::string bytes = qtest::ReadFileBytes(folder / "drawing.dwg");
  const qtest::TDWG2000Check check =
      qtest::CheckDWG2000File({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(check.Ok()) << check.Summary();
  std::vector<uint64_t> mapped;
  for (const qtest::TDWG2000MapPair& pair : check.Map) mapped.push_back(pair.Handle);
  EXPECT_GT(mapped.size(), 40u);
  EXPECT_THAT(Repeated(mapped), testing::IsEmpty());

  // A save leaves the document as it found it.
  EXPECT_EQ(document.GetMaxHandle(), 1u);
}

}  // namespace
