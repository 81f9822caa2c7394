// The containers plugged into the reader: sections of an R2000-style layout (classes, object map, objects, written by
// the DWG bit writer) wrapped by the container encoders into R2004, R2007, R2010 and R2013 files and read back
// through ReadFileSections, down to the frames of the objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dwg-read/DWGContainer.h"
#include "dwg-read/kvDataSegFile.h"
#include "foundation/kvConsts.h"
#include "support/DWGBitWriter.h"
#include "support/DWGContainerDataStorage.h"
#include "support/DWGContainerWriter.h"
#include "support/DWGDrawingWriter.h"
#include "support/DWGProbe.h"

namespace creader {

using Bytes = std::vector<uint8_t>;

// The sections of a small drawing of a version: header variables (default values), one class, an object map of three
// objects and the objects section they lie in (its fixed first value, then the records).
struct LayoutSections {
  // Handles holds offsets counted from the first byte of Objects, so the two must come from the
  // same MakeLayout call.
  Bytes Header, Classes, Handles, Objects;
};

// Builds the objects first, noting where each record starts, and encodes those positions as the
// object map last. The tests then wrap the four byte strings in a container unchanged.
LayoutSections MakeLayout(TkvDWGVersion AVersion)
{
  LayoutSections s;
  s.Header = qtest::BuildHeaderVariables(AVersion, {}, 6);  // the container writer's maintenance release
  // Versions from acR2010 on get the same 6 here as the header variables above; earlier ones get
  // 0.
  s.Classes = qtest::BuildClassesSection(
      AVersion, {{500, u"ObjectDBX Classes", u"AcDbPolyline", u"LWPOLYLINE", 498}},
      AVersion >= acR2010 ? 6 : 0);
  // These four bytes shift the records: the first object lies at offset 4, not 0.
  s.Objects = {0xCA, 0x0D, 0, 0};
  std::vector<std::pair<uint64_t, int64_t>> map;
  // Handle 0x30 gets type 18, the other two 19; ExpectDrawing checks these types and this order.
  for (uint64_t handle : {0x20, 0x21, 0x30}) {
    qtest::DWGObjectWriter object(AVersion, handle == 0x30 ? 18 : 19, handle);
    object.NoEED();
    // The offset must be taken before the record is appended, while the size of Objects is still
    // the record's start.
    map.push_back({handle, static_cast<int64_t>(s.Objects.size())});
    const Bytes record = object.Record();
    s.Objects.insert(s.Objects.end(), record.begin(), record.end());
  }
  s.Handles = qtest::BuildObjectMap(map);
  return s;
}

// Reads a file through the reader with the containers registered.
struct ContainerRead {
  // The containers have to be registered before ReadFileSections, and the sections read before the
  // objects can be walked.
  ContainerRead(const Bytes& AFile, TkvDWGVersion AVersion) : Session(AFile, AVersion)
  {
    RegisterDwgContainers();
    Session.Reader.ReadFileSections();
    Objects = qtest::WalkDWGObjects(Session.Reader);
  }
  qtest::DWGReadSession Session;
  std::vector<qtest::DWGObjectSummary> Objects;
};

// A failed ASSERT here returns from this helper only; the calling test goes on with its own
// checks.
void ExpectDrawing(const ContainerRead& ARead)
{
  const TdwgReader& r = ARead.Session.Reader;
  ASSERT_EQ(ARead.Objects.size(), 3u);
  EXPECT_EQ(ARead.Objects[0].Handle, 0x20u);
  EXPECT_EQ(ARead.Objects[2].Handle, 0x30u);
  EXPECT_EQ(ARead.Objects[1].StoredType, 19);
  EXPECT_EQ(ARead.Objects[2].StoredType, 18);
  EXPECT_GE(r.FAcDbClasses.IndexOf(u"AcDbPolyline"), 0);
  // 500 is the class number MakeLayout gives AcDbPolyline; the reader must resolve it to type 77.
  EXPECT_EQ(r.ClassTypeOfNumber(500), 77);
  EXPECT_TRUE(r.FLoadWarnings.empty());
}

}  // namespace creader

TEST(ContainerReader, PagedFilesOfEachReleaseReadLikeR2000)
{
  using namespace creader;
  for (TkvDWGVersion version : {acR2004, acR2010, acR2013}) {
    SCOPED_TRACE(qtest::DWGVersionId(version));
    const LayoutSections s = MakeLayout(version);
    // The objects section comes first here, while the R2007 test below starts with the header;
    // both expect the same drawing.
    std::vector<qtest::DWGPagedSection> sections = {{"AcDb:AcDbObjects", s.Objects},
                                                    {"AcDb:Classes", s.Classes},
                                                    {"AcDb:Header", s.Header},
                                                    {"AcDb:Handles", s.Handles}};
    // The stored entry belongs to handle 0x30, the third object, and its leading text is what the
    // etACISBin check below relies on.
    if (version == acR2013)
      sections.push_back({"AcDb:AcDsPrototype_1b", qtest::WriteDWGDataStorage({{0x30, {'A', 'C', 'I', 'S', ' ', 'B',
                                                                                        'i', 'n', 'a', 'r', 'y', 'F',
                                                                                        'i', 'l', 'e', 0}}})});
    const ContainerRead read(qtest::WriteDWGPagedContainer({qtest::DWGVersionId(version), sections}), version);
    ExpectDrawing(read);
    const TdwgReader& r = read.Session.Reader;
    // Six locators are expected although four sections were written; the R2013 data storage
    // accounts for the seventh.
    EXPECT_EQ(r.FLocators.size(), version == acR2013 ? 7u : 6u);
    if (version == acR2013) {
      // ASSERT rather than EXPECT, since the next line dereferences the pointer.
      ASSERT_NE(r.FSegmentedFile, nullptr);
      EXPECT_EQ(r.FSegmentedFile->GetDataEntry(r.FSegmentedFile->IndexOf(0x30)).EntryType, etACISBin);
    } else {
      EXPECT_EQ(r.FSegmentedFile, nullptr);
    }
  }
}

TEST(ContainerReader, R2007FileReadsLikeR2000)
{
  using namespace creader;
  const LayoutSections s = MakeLayout(acR2007);
  const ContainerRead read(qtest::WriteDWGR2007Container({{{"AcDb:Header", s.Header},
                                                           {"AcDb:Classes", s.Classes},
                                                           {"AcDb:Handles", s.Handles},
                                                           {"AcDb:AcDbObjects", s.Objects}}}),
                           acR2007);
  ExpectDrawing(read);
  EXPECT_EQ(read.Session.Reader.FLocators.size(), 6u);
}

TEST(ContainerReader, ToleratedDamageBecomesALoadWarning)
{
  using namespace creader;
  const LayoutSections s = MakeLayout(acR2004);
  // Filled by the writer with the file offsets of the data pages, which the damage and the
  // expected message both use.
  qtest::DWGPagedLayout layout;
  Bytes file = qtest::WriteDWGPagedContainer({"AC1018",
                                              {{"AcDb:Header", s.Header},
                                               {"AcDb:Classes", s.Classes},
                                               {"AcDb:Handles", s.Handles},
                                               {"AcDb:AcDbObjects", s.Objects},
                                               {"AcDb:Template", Bytes(20, 1)}}},
                                             &layout);
  // Template is the fifth section and the four before it take one page each, hence index 4. XOR
  // with a nonzero value is certain to change the byte.
  file[layout.DataPages[4]] ^= 0x55;  // the template's page
  const ContainerRead read(file, acR2004);
  // Stops the test before the indexing below if either warning is absent.
  ASSERT_EQ(read.Session.Reader.FLoadWarnings.size(), 2u);
  EXPECT_EQ(UnicodeToUtf8(read.Session.Reader.FLoadWarnings[0]),
            "DWG section \"AcDb:Template\" is damaged and was left out: the page is not a data page (page 1 of 1 of the "
            "section, at byte " + std::to_string(layout.DataPages[4]) + " of the file)");
  // One damaged page gives two warnings in order: first the section left out, then the value that
  // had to be defaulted because of it.
  EXPECT_EQ(UnicodeToUtf8(read.Session.Reader.FLoadWarnings[1]),
            "DWG section \"AcDb:Template\", which holds the drawing's measurement, is damaged: $MEASUREMENT was read "
            "as 0 (imperial)");
  // Losing the template must not cost any of the three objects.
  EXPECT_EQ(read.Objects.size(), 3u);
}
