#include "platform/Streams.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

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

// A file opened for reading must be a regular file: a FIFO (whose opening would wait for a writer), a device that
// never ends or a socket is refused at once, by its handle, with the reason.
TEST(Streams, ReadingAnythingButARegularFileIsRefusedAtOnce)
{
  qtest::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.dxf").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe.dwg").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.dxf");
  std::filesystem::create_symlink("/dev/null", dir / "null.dwg");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketName = (dir / "sock.dxf").string();
  ASSERT_LT(socketName.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, socketName.c_str(), socketName.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  struct Case {
    const char* Name;
    std::string Reason;
  };
  const Case cases[] = {{"pipe.dxf", "It is not a regular file"}, {"pipe.dwg", "It is not a regular file"},
                        {"zero.dxf", "It is not a regular file"}, {"null.dwg", "It is not a regular file"},
                        {"sock.dxf", "It is not a regular file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::filesystem::path file = dir / c.Name;
    // A reader that waits: after a long bound a writer opens the FIFO, so that a blocked open fails the test
    // instead of hanging it.
    std::promise<void> opened;
    std::future<void> done = opened.get_future();
    std::thread rescue([&] {
      if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return;
      const int w = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) ::close(w);
    });
    std::string error;
    try {
      TFileStream f(file, fmOpenRead);
    } catch (const EFOpenError& e) {
      error = e.what();
    }
    opened.set_value();
    rescue.join();
    EXPECT_EQ(error, "Cannot open file \"" + file.string() + "\". " + c.Reason);
  }
  ::close(sock);
  // A folder keeps its own reason; a device may still be opened for writing.
  try {
    TFileStream f(dir.Path(), fmOpenRead);
    ADD_FAILURE() << "opened a folder";
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("It is a folder"), std::string::npos) << e.what();
  }
  EXPECT_NO_THROW(TFileStream("/dev/null", fmOpenReadWrite));
}
