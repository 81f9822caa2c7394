// The buffered stream: buffer sizes, what reaches the inner stream and when, reading through the buffer, and a
// final flush that the inner stream refuses.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "document/BufferedStream.h"

namespace {

// A memory stream that records the size of every write and takes at most Limit bytes in all.
class TRecordingStream : public plat::TMemoryStream {
public:
  // The default leaves room for any amount, so a test that never sets Limit sees a stream that
  // takes everything.
  int64_t Limit = INT64_MAX;
  std::vector<int64_t> Writes;

  int64_t Write(const void* ABuffer, int64_t ACount) override
  {
    // The requested count is recorded before the limit is applied, so a write that is cut short or
    // refused still shows with its full size.
    Writes.push_back(ACount);
    // With Limit 5, an empty stream asked to take 10 bytes takes 5, and the next write gets 0. The
    // inner max keeps the room from going negative if Size() is already beyond Limit.
    const int64_t n = std::min<int64_t>(ACount, std::max<int64_t>(Limit - Size(), 0));
    return n > 0 ? plat::TMemoryStream::Write(ABuffer, n) : 0;
  }
};

// The values wrap after 255, so byte i holds i % 256; in a 10000-byte block, byte 256 is 0 again.
std::vector<uint8_t> Bytes(int ACount)
{
  std::vector<uint8_t> bytes(static_cast<size_t>(ACount));
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

}  // namespace

TEST(BufferedStream, BufferSizeIsTheSmallestDoublingOf4096ThatHoldsTheRequest)
{
  plat::TMemoryStream inner;
  // A request of 4097 no longer fits 4096 and doubles to 8192. Zero and negative requests get the
  // 4096 minimum, and INT32_MAX shows the doubling stopping at 1 << 26.
  const std::pair<int32_t, int32_t> cases[] = {{0, 4096},      {4096, 4096},       {4097, 8192},
                                               {5000, 8192},   {1048576, 1048576}, {-5, 4096},
                                               {INT32_MAX, 1 << 26}};
  for (const auto& [request, size] : cases) EXPECT_EQ(TBufferedStream(inner, request).BufSize(), size) << request;
}

TEST(BufferedStream, SmallWritesWaitInTheBufferAndTheDestructorPassesThemOn)
{
  TRecordingStream inner;
  {
    // The inner scope ends the stream's life before the checks below, so only its destructor can
    // have passed the bytes on.
    TBufferedStream stream(inner, 0);
    const auto bytes = Bytes(10);
    EXPECT_EQ(stream.Write(bytes.data(), 10), 10);
    EXPECT_EQ(inner.Size(), 0);
  }
  EXPECT_EQ(inner.Bytes(), Bytes(10));
  EXPECT_EQ(inner.Writes, std::vector<int64_t>({10}));
}

TEST(BufferedStream, ALargeWriteReachesTheInnerStreamInBufferSizedPieces)
{
  TRecordingStream inner;
  TBufferedStream stream(inner, 4096);
  const auto bytes = Bytes(10000);
  EXPECT_EQ(stream.Write(bytes.data(), 10000), 10000);
  // 10000 = 2 * 4096 + 1808: two full buffers go out during the write, and the last 1808 bytes
  // wait for Close.
  EXPECT_EQ(inner.Writes, std::vector<int64_t>({4096, 4096}));
  stream.Close();
  EXPECT_EQ(inner.Writes, std::vector<int64_t>({4096, 4096, 1808}));
  EXPECT_EQ(inner.Bytes(), bytes);
}

TEST(BufferedStream, AFinalFlushTheInnerStreamRefusesRaisesOnClose)
{
  TRecordingStream inner;
  inner.Limit = 5;
  TBufferedStream stream(inner, 0);
  const auto bytes = Bytes(10);
  // Ten bytes fit in the buffer, so this succeeds; the limit of 5 is not met until Close flushes.
  stream.WriteBuffer(bytes.data(), 10);
  EXPECT_THROW(stream.Close(), plat::EWriteError);
}

TEST(BufferedStream, FlushAnswersWhetherEveryPendingByteWasTaken)
{
  TRecordingStream inner;
  inner.Limit = 3;
  TBufferedStream stream(inner, 0);
  const auto bytes = Bytes(10);
  stream.Write(bytes.data(), 10);
  // The inner stream takes 3 of the 10 bytes. The other 7 are not kept for a retry, which is why
  // the second flush has nothing to do and succeeds.
  EXPECT_FALSE(stream.Flush());
  EXPECT_TRUE(stream.Flush());  // nothing pending any more
}

TEST(BufferedStream, AfterAFailedFlushNothingMoreIsTakenAndWriteBufferRaises)
{
  const auto bytes = Bytes(10000);
  {
    TRecordingStream inner;
    inner.Limit = 100;
    TBufferedStream stream(inner, 4096);
    // The answer counts bytes accepted into the buffer, not those that arrived: 4096 were buffered
    // although the inner stream took only 100.
    EXPECT_EQ(stream.Write(bytes.data(), 10000), 4096);  // the first buffer could not be passed on
    EXPECT_EQ(stream.Write(bytes.data(), 10), 0);
    EXPECT_THROW(stream.Close(), plat::EWriteError);
  }
  TRecordingStream inner;
  inner.Limit = 100;
  TBufferedStream stream(inner, 4096);
  // Write reports a shortfall through its count, while WriteBuffer turns the same shortfall into
  // an exception.
  EXPECT_THROW(stream.WriteBuffer(bytes.data(), 10000), plat::EWriteError);
}

TEST(BufferedStream, ReadsComeThroughTheBufferInBlocksAndPositionsCountWhatWasGivenOut)
{
  const auto bytes = Bytes(10000);
  plat::TMemoryStream inner(bytes);
  TBufferedStream stream(inner, 4096);
  std::vector<uint8_t> got(3);
  EXPECT_EQ(stream.Read(got.data(), 3), 3);
  EXPECT_EQ(got, std::vector<uint8_t>({0, 1, 2}));
  EXPECT_EQ(inner.Position(), 4096);  // one block read ahead
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(stream.Size(), 10000);

  std::vector<uint8_t> rest(20000);
  // Three of the 10000 bytes are already given out, so a request beyond the end answers the 9997
  // left, and the next read answers 0.
  EXPECT_EQ(stream.Read(rest.data(), 20000), 9997);
  EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 9997, bytes.begin() + 3));
  EXPECT_EQ(stream.Read(rest.data(), 1), 0);

  stream.Seek(100, plat::soBeginning);
  EXPECT_EQ(stream.Read(got.data(), 1), 1);
  EXPECT_EQ(got[0], 100);
}

TEST(BufferedStream, AWriteAfterAReadLandsWhereTheReadStopped)
{
  plat::TMemoryStream inner(std::vector<uint8_t>(100, 0));
  {
    TBufferedStream stream(inner, 0);
    uint8_t b[10];
    // The buffer is larger than the 100 bytes, so this read can take the inner stream past
    // position 10. The write must go back to 10, or the marks would land after the bytes read
    // ahead.
    stream.Read(b, 10);
    const uint8_t mark[2] = {0xAA, 0xBB};
    stream.WriteBuffer(mark, 2);
    EXPECT_EQ(stream.Position(), 12);
    stream.Close();
  }
  EXPECT_EQ(inner.Bytes()[10], 0xAA);
  EXPECT_EQ(inner.Bytes()[11], 0xBB);
  EXPECT_EQ(inner.Bytes()[12], 0);
  EXPECT_EQ(inner.Size(), 100);
}
