#include "platform/Streams.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using namespace plat;

TEST(Streams, MemoryStreamReadsWritesAndRefusesToReadPastTheEnd)
{
  TMemoryStream m;
  m.WriteValue<uint32_t>(0x11223344);
  m.WriteBuffer("ab", 2);
  EXPECT_EQ(m.Size(), 6);
  m.SetPosition(0);
  EXPECT_EQ(m.ReadValue<uint32_t>(), 0x11223344u);
  char buf[4] = {};
  EXPECT_EQ(m.Read(buf, 4), 2);
  EXPECT_THROW(m.ReadBuffer(buf, 1), EReadError);
  EXPECT_THROW(m.Seek(-1, soBeginning), EStreamError);
  m.Seek(10, soBeginning);  // past the end is allowed; writing there grows the stream
  m.WriteBuffer("z", 1);
  EXPECT_EQ(m.Size(), 11);
  EXPECT_EQ(m.Bytes()[7], 0);
}

TEST(Streams, FileStreamRoundTripAndErrorsNameTheFile)
{
  qtest::TempDir dir;
  const auto file = dir / "data.bin";
  {
    TFileStream f(file, fmCreate);
    f.WriteBuffer("hello", 5);
    f.Close();
  }
  TMemoryStream m;
  m.LoadFromFile(file);
  EXPECT_EQ(std::string(m.Bytes().begin(), m.Bytes().end()), "hello");

  try {
    TFileStream f(dir / "missing.bin", fmOpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
  }
  EXPECT_THROW(TFileStream(dir.Path(), fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir / "no-such-folder" / "x", fmCreate), EFCreateError);
}

TEST(Streams, WritingToAFullDeviceRaises)
{
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TFileStream f("/dev/full", fmOpenReadWrite);
  EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);
}

TEST(Streams, CopyFromTakesTheWholeSourceWhenCountIsZero)
{
  TMemoryStream a, b;
  a.WriteBuffer("0123456789", 10);
  EXPECT_EQ(b.CopyFrom(a, 0), 10);
  a.SetPosition(2);
  TMemoryStream c;
  EXPECT_EQ(c.CopyFrom(a, 3), 3);
  EXPECT_EQ(std::string(c.Bytes().begin(), c.Bytes().end()), "234");
  a.SetPosition(8);
  EXPECT_THROW(c.CopyFrom(a, 5), EReadError);
}
