// gzip members, ZIP archives and DWF manifests, built here with zlib and hand-made headers.
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/kvZip.h"
#include "ZipTestSupport.h"

namespace zip_test {

using namespace ziptest;

// Builds gzip members, ZIP archives and DWF packages in memory and checks what the readers make of
// them, both sound and damaged. A test makes the bytes with the helpers, may alter single bytes or
// header fields, puts them in a memory stream and reads them back, often into an output stream
// that has served before. Two tests lower the shared limit on unpacked size and must put it back,
// or later tests would run under it.
std::string ZipToString(const plat::TMemoryStream& AStream)
{
  return std::string(AStream.Bytes().begin(), AStream.Bytes().end());
}

TEST(ZipGzip, PlainMemberUnpacks)
{
  const std::string text = MakeText(50000);
  plat::TMemoryStream src(MakeGzip(text));
  EXPECT_TRUE(IsGzipStream(src));
  plat::TMemoryStream out;
  // Set beforehand to show that a member without a name field leaves the variable as it was.
  UnicodeString name = u"unchanged";
  ASSERT_TRUE(ReadGzipStream(src, out, name));
  EXPECT_EQ(ZipToString(out), text);
  EXPECT_EQ(name, u"unchanged");
}

TEST(ZipGzip, HeaderFlags)
{
  const std::string text = "IN;SP1;PA0,0;PD400,0;";
  // Name, comment, extra field and header CRC are read over; the name is kept.
  {
    // The four flags ask for all the optional fields MakeGzip can write. Its header CRC is a fixed
    // number and not computed, so this passes only if that CRC goes unchecked. The name byte 0xE9
    // is read as Latin-1 and becomes U+00E9.
    plat::TMemoryStream src(MakeGzip(text, 0x02 | 0x04 | 0x08 | 0x10, "plot\xE9.plt"));
    plat::TMemoryStream out;
    UnicodeString name;
    ASSERT_TRUE(ReadGzipStream(src, out, name));
    EXPECT_EQ(ZipToString(out), text);
    EXPECT_EQ(name, u"plot\u00E9.plt");
  }
  // A name longer than the first input buffer.
  {
    const std::string longName(20000, 'n');
    plat::TMemoryStream src(MakeGzip(text, 0x08, longName));
    plat::TMemoryStream out;
    UnicodeString name;
    ASSERT_TRUE(ReadGzipStream(src, out, name));
    EXPECT_EQ(ZipToString(out), text);
    EXPECT_EQ(name.size(), longName.size());
  }
  // Reserved flag bits, or a method other than deflate, are refused.
  for (uint8_t bit : {0x20, 0x40, 0x80}) {
    std::vector<uint8_t> g = MakeGzip(text);
    // Byte 3 of the header holds the flags; byte 2, changed further down, holds the method.
    g[3] |= bit;
    plat::TMemoryStream src(g);
    plat::TMemoryStream out;
    UnicodeString name;
    EXPECT_FALSE(ReadGzipStream(src, out, name)) << int(bit);
  }
  std::vector<uint8_t> g = MakeGzip(text);
  g[2] = 7;
  plat::TMemoryStream src(g);
  plat::TMemoryStream out;
  UnicodeString name;
  EXPECT_FALSE(ReadGzipStream(src, out, name));
  // A header cut inside its name.
  std::vector<uint8_t> cut = MakeGzip(text, 0x08, "name");
  // The fixed header takes 10 bytes, so 12 leave "na" and no closing zero.
  cut.resize(12);
  plat::TMemoryStream cutSrc(cut);
  EXPECT_FALSE(ReadGzipStream(cutSrc, out, name));
  plat::TMemoryStream one(std::vector<uint8_t>{0x1F});
  // The gzip mark takes two bytes; a single one raises an error and does not give false.
  EXPECT_THROW(IsGzipStream(one), plat::EReadError);
}

TEST(ZipGzip, TrailerAgainstTruncation)
{
  const std::string text = MakeText(40000);
  const std::vector<uint8_t> good = MakeGzip(text);
  plat::TMemoryStream out;
  UnicodeString name;
  // The trailer is the last 8 bytes: CRC-32 of the unpacked data, then its length, 4 bytes each.
  for (size_t at : {good.size() - 8, good.size() - 4}) {  // CRC, then length
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x01;
    plat::TMemoryStream src(bad);
    EXPECT_FALSE(ReadGzipStream(src, out, name)) << at;
  }
  // The trailer itself cut short.
  {
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    plat::TMemoryStream src(cut);
    EXPECT_FALSE(ReadGzipStream(src, out, name));
  }
  // The deflate data cut short: what was produced is accepted.
  std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  plat::TMemoryStream src(cut);
  // A wrong or partial trailer is refused, but here the input ends before any trailer and the read
  // succeeds; the caller gets a true start of the text.
  ASSERT_TRUE(ReadGzipStream(src, out, name));
  EXPECT_GT(out.Size(), 0);
  EXPECT_LT(out.Size(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(ZipToString(out), text.substr(0, out.Bytes().size()));
}

TEST(ZipGzip, TwoMembersGiveTheFirst)
{
  std::vector<uint8_t> g = MakeGzip("first member");
  const std::vector<uint8_t> second = MakeGzip("second member");
  // Joined members are valid gzip, and common tools unpack both; this reader stops after the first
  // and does not take the rest as an error.
  g.insert(g.end(), second.begin(), second.end());
  plat::TMemoryStream src(g);
  plat::TMemoryStream out;
  UnicodeString name;
  ASSERT_TRUE(ReadGzipStream(src, out, name));
  EXPECT_EQ(ZipToString(out), "first member");
}

TEST(ZipGzip, UnpackedSizeIsCapped)
{
  const std::string text(300000, 'A');
  plat::TMemoryStream src(MakeGzip(text));
  const int64_t old = kvMaxUnpackedSize();
  // Keep EXPECT, not ASSERT, until the old limit is back: a failed ASSERT would leave the test
  // with the low limit still set.
  SetKvMaxUnpackedSize(100000);
  plat::TMemoryStream out;
  UnicodeString name;
  EXPECT_FALSE(ReadGzipStream(src, out, name));
  SetKvMaxUnpackedSize(old);
  // src is not rewound here after the failed read, so the reader has to find the start of the
  // member itself.
  EXPECT_TRUE(ReadGzipStream(src, out, name));
  EXPECT_EQ(out.Size(), 300000);
}

TEST(ZipInflate, StreamContract)
{
  EXPECT_EQ(ReadInflateStream(nullptr, nullptr, 10, false), -2);
  plat::TMemoryStream empty;
  EXPECT_EQ(OpenInflateStream(empty, 0), nullptr);
  // Garbage is a data error, reported again on the next read.
  plat::TMemoryStream junk(std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF});
  TkvInflateStream* z = OpenInflateStream(junk, 0);
  ASSERT_NE(z, nullptr);
  uint8_t buf[64];
  EXPECT_EQ(ReadInflateStream(z, buf, sizeof buf, false), -1);
  EXPECT_EQ(ReadInflateStream(z, buf, sizeof buf, false), -1);
  CloseInflateStream(z, true);
}

TEST(ZipArchive, EntriesNamesAndLookup)
{
  ZipBuilder zip;
  zip.Add("DIR/", "", 8, 0x10);
  zip.Add("DIR/PLOT.PLT", "IN;PA0,0;", 8);
  zip.Add("stored.txt", "stored bytes", 0);
  // Flag 0x800 marks the name as UTF-8. Without it, as in the next entry, the name is read as code
  // page 437, where 0x82 is the same letter, so both names come out equal.
  zip.Add("caf\xC3\xA9.txt", "utf8 name", 8, 0, 0x800);
  zip.Add("caf\x82.txt", "cp437 name", 8);
  plat::TMemoryStream src(zip.Build());
  TkvUnzipFile unzip;
  unzip.LoadFromStream(src);
  ASSERT_EQ(unzip.Count(), 5);
  // Case is ignored, and the index counts the directory entry, so the file is 1 and not 0.
  EXPECT_EQ(unzip.GetFileIndexFromFileName(u"dir/plot.plt"), 1);
  EXPECT_EQ(unzip.GetFileIndexFromFileName(u"dir/"), -1);  // directories are never found
  EXPECT_EQ(unzip.GetFileIndexFromFileName(u"PLOT.PLT"), -1);  // the whole path counts
  EXPECT_EQ(unzip.GetFileName(3), u"caf\u00E9.txt");
  EXPECT_EQ(unzip.GetFileName(4), u"caf\u00E9.txt");
  EXPECT_EQ(unzip.GetFileAttr(0), 0x10u);
  plat::TMemoryStream out;
  ASSERT_TRUE(unzip.ExtractFile(1, out));
  EXPECT_EQ(ZipToString(out), "IN;PA0,0;");
  ASSERT_TRUE(unzip.ExtractFile(2, out));  // stored entries are read too
  EXPECT_EQ(ZipToString(out), "stored bytes");
  EXPECT_EQ(unzip.CurrentSize(), 12);
  EXPECT_FALSE(unzip.ExtractFile(5, out));
  EXPECT_FALSE(unzip.ExtractFile(-1, out));
}

TEST(ZipArchive, LongCommentAndMissingEndRecord)
{
  {
    ZipBuilder zip;
    zip.Add("a.plt", "data a", 8);
    // The end record then starts 60,022 bytes from the end, within 22 + 65,535, the farthest a ZIP
    // comment allows.
    zip.Comment = std::string(60000, 'c');
    plat::TMemoryStream src(zip.Build());
    TkvUnzipFile unzip;
    unzip.LoadFromStream(src);
    ASSERT_EQ(unzip.Count(), 1);
    plat::TMemoryStream out;
    EXPECT_TRUE(unzip.ExtractFile(0, out));
  }
  // An end record farther back than 65,535 bytes is not found: no entries.
  ZipBuilder zip;
  zip.Add("a.plt", "data a", 8);
  std::vector<uint8_t> bytes = zip.Build();
  bytes.insert(bytes.end(), 70000, 0);
  plat::TMemoryStream src(bytes);
  TkvUnzipFile unzip;
  unzip.LoadFromStream(src);
  EXPECT_EQ(unzip.Count(), 0);
  // Five bytes cannot hold the 22-byte end record; the load gives zero entries and does not raise.
  plat::TMemoryStream text(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  unzip.LoadFromStream(text);
  EXPECT_EQ(unzip.Count(), 0);
}

TEST(ZipArchive, DamagedEntries)
{
  ZipBuilder zip;
  zip.Add("good.plt", MakeText(5000), 8);
  zip.Add("badcrc.plt", "some data here", 8);
  zip.Add("longlocal.plt", "local extra is longer", 8);
  zip.Add("shortlocal.plt", "central extra is longer", 8);
  // Build writes this CRC into both headers, so they agree with each other and only the data
  // contradicts them.
  zip.Entries[1].Crc ^= 1;
  // Entries 2 and 3 have unlike extra lengths in their two headers: 28 local against 0 central,
  // and 0 against 36. A reader that took the central length would start 28 bytes early or 36 bytes
  // late.
  zip.Entries[2].LocalExtra = std::string(28, 'L');
  zip.Entries[3].CentralExtra = std::string(36, 'C');
  plat::TMemoryStream src(zip.Build());
  TkvUnzipFile unzip;
  unzip.LoadFromStream(src);
  ASSERT_EQ(unzip.Count(), 4);
  plat::TMemoryStream out;
  EXPECT_TRUE(unzip.ExtractFile(0, out));
  EXPECT_FALSE(unzip.ExtractFile(1, out));
  // The data follows the local header's own name and extra field.
  ASSERT_TRUE(unzip.ExtractFile(2, out));
  EXPECT_EQ(ZipToString(out), "local extra is longer");
  ASSERT_TRUE(unzip.ExtractFile(3, out));
  EXPECT_EQ(ZipToString(out), "central extra is longer");
  // An entry larger than the cap fails.
  const int64_t old = kvMaxUnpackedSize();
  SetKvMaxUnpackedSize(1000);
  EXPECT_FALSE(unzip.ExtractFile(0, out));
  SetKvMaxUnpackedSize(old);

  // A central directory that runs off the archive raises.
  std::vector<uint8_t> bytes = zip.Build();
  // The archive has no comment, so the end record is its last 22 bytes.
  const size_t eocd = bytes.size() - 22;
  bytes[eocd + 8] = 200;  // 200 entries claimed
  plat::TMemoryStream broken(bytes);
  EXPECT_THROW(unzip.LoadFromStream(broken), EkvUnzipFile);
  // The four entries of the earlier load must be gone after the failed one.
  EXPECT_EQ(unzip.Count(), 0);
}

TEST(ZipDwf, ManifestRules)
{
  const std::string manifest =
      "<?xml version=\"1.0\"?>\n"
      "<dwf:Manifest xmlns:dwf=\"x\">"
      "<Sections>"
      "<Section title=\"Sheet A\"><Toc>"
      "<Resource mime=\"application/x-w2d\" href=\"/sheets/a.w2d\"/>"
      "<Resource mime=\"image/png\" href=\"sheets/a.png\"/>"
      "<Resource href=\"sheets/b.W3D\"/>"
      "<Resource href=\"sheets/c.png\"/>"
      "<Resource mime=\"application/x-w2d\" href=\"missing.w2d\"/>"
      "</Toc></Section>"
      "<Section><Toc><Resource href=\"/SHEETS/D.W2D\"/></Toc></Section>"
      "<Section title=\"Empty\"/>"
      "</Sections></dwf:Manifest>";
  ZipBuilder zip;
  zip.Add("sheets/a.w2d", "w2d a", 8);
  zip.Add("sheets/a.png", "png", 0);
  zip.Add("sheets/b.w3d", "w3d b", 8);
  zip.Add("sheets/c.png", "png c", 8);
  zip.Add("sheets/d.w2d", "w2d d", 8);
  zip.Add("package/manifest.xml", manifest, 8);
  plat::TMemoryStream src(zip.Build());
  TkvDWFUnzip dwf;
  dwf.LoadFromStream(src);
  // From "Sheet A" a.w2d and b.W3D count, the latter with no mime type and so by its extension.
  // The two PNGs are no graphics here, and missing.w2d is not in the archive. D.W2D from the
  // untitled section is the third.
  ASSERT_EQ(dwf.EPlotSections().size(), 3u);
  EXPECT_EQ(dwf.EPlotSections()[0]->Graphic, u"sheets/a.w2d");
  EXPECT_EQ(dwf.EPlotSections()[0]->FileExt, feW2D);
  EXPECT_EQ(dwf.EPlotSections()[0]->LayoutIndex, 0);
  EXPECT_EQ(dwf.EPlotSections()[1]->FileExt, feW3D);
  // The href "/SHEETS/D.W2D" is matched without its leading slash and without regard to case, and
  // the name kept is the archive's. Its section has no title, hence the layout index -1.
  EXPECT_EQ(dwf.EPlotSections()[2]->Graphic, u"sheets/d.w2d");
  EXPECT_EQ(dwf.EPlotSections()[2]->LayoutIndex, -1);
  EXPECT_EQ(dwf.Contents()[3]->FileExt, fePNG);
  ASSERT_EQ(dwf.Layouts().size(), 1u);  // a section without children is no section
  EXPECT_EQ(dwf.Layouts()[0], u"Sheet A");
  int64_t packed = 0;
  // Entries 0, 2 and 4 are the three graphics; the packed sizes of the PNGs and the manifest do
  // not count.
  for (int i : {0, 2, 4}) packed += dwf.Contents()[i]->ComprSize;
  EXPECT_EQ(dwf.TotalSize(), packed);
}

}  // namespace zip_test
