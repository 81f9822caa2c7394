/*
 * Fetches pages from a small HTTP server on the loopback address with DownloadToTempFile and
 * checks the result's error kind, its size and what is left on disk. Each test sets up the
 * server's replies and an own temporary folder, and hands that folder over through the options, so
 * a forgotten file shows up as a folder that is not empty. The file lives as long as its
 * DownloadResult, so checks of its content come before the result goes out of scope. The library
 * name is shared by the whole process, so a test that changes it has to put it back.
 */
#include "platform/Download.h"

#include <fstream>
#include <string>

#include "support/LoopbackHttpServer.h"
#include "support/TestSupport.h"

using namespace plat;
namespace fs = std::filesystem;
using qtest::LoopbackHttpServer;

namespace {

// The time limit of 5000 ms ends a stuck transfer as a failure instead of hanging the run.
DownloadOptions In(const qtest::TempDir& dir)
{
  DownloadOptions o;
  o.Folder = dir.Path();
  o.TimeoutMs = 5000;
  return o;
}

bool FolderIsEmpty(const qtest::TempDir& dir) { return fs::is_empty(dir.Path()); }

// Whether a libcurl library is mapped into this process.
bool LibcurlMapped()
{
  // Linux lists each mapped file of the process here, with its path at the end of the line. When
  // the list cannot be opened the loop reads nothing and the answer is false.
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("/libcurl") != std::string::npos) return true;
  return false;
}

// Taken before main: what the process loaded at start, before any test could download anything.
const bool kLibcurlMappedAtStart = LibcurlMapped();

}  // namespace

TEST(Download, LibcurlIsLoadedByTheFirstDownloadNotAtStart)
{
  // Checks the value taken at start instead of asking now, since a test that ran earlier in this
  // process may have loaded the library already.
  EXPECT_FALSE(kLibcurlMappedAtStart);
  LoopbackHttpServer server;
  server.On("/p", LoopbackHttpServer::Ok("abc"));
  qtest::TempDir dir;
  EXPECT_TRUE(DownloadToTempFile(server.Url("/p"), In(dir)).Ok());
  EXPECT_TRUE(LibcurlMapped());
}

TEST(Download, AMissingLibcurlRuntimeFailsWithTheReason)
{
  LoopbackHttpServer server;
  server.On("/p", LoopbackHttpServer::Ok("abc"));
  qtest::TempDir dir;
  SetCurlLibraryName("libcurl-quorvex-absent.so.4");
  const DownloadResult missing = DownloadToTempFile(server.Url("/p"), In(dir));
  // Put back before the checks, so that later downloads in this process find the library even when
  // a check fails.
  SetCurlLibraryName("libcurl.so.4");
  EXPECT_EQ(missing.Error, DownloadError::Unavailable);
  EXPECT_NE(missing.Message.find("libcurl-quorvex-absent.so.4"), std::string::npos) << missing.Message;
  // The missing library is noticed before the server is contacted.
  EXPECT_EQ(server.Requests(), 0);
  EXPECT_TRUE(FolderIsEmpty(dir));
  // A failed load is not remembered: with the right name the next download works.
  EXPECT_TRUE(DownloadToTempFile(server.Url("/p"), In(dir)).Ok());
}

TEST(Download, FetchesAnHttpResourceIntoANewTemporaryFile)
{
  LoopbackHttpServer server;
  const std::string body(70000, 'q');
  server.On("/img/p.png", LoopbackHttpServer::Ok(body, "image/png"));
  server.On("/moved", {"HTTP/1.1 302 Found\r\nLocation: /img/p.png\r\nContent-Length: 0\r\nConnection: close", "", 0});
  qtest::TempDir dir;
  fs::path file;
  {
    // The inner block ends the life of both results, which the checks after it depend on.
    DownloadResult r = DownloadToTempFile(server.Url("/img/p.png"), In(dir));
    ASSERT_TRUE(r.Ok()) << r.Message;
    EXPECT_EQ(r.Size, body.size());
    file = r.File.Path();
    EXPECT_EQ(file.parent_path(), dir.Path());
    EXPECT_EQ(qtest::ReadFileBytes(file), body);

    DownloadResult moved = DownloadToTempFile(server.Url("/moved"), In(dir));
    ASSERT_TRUE(moved.Ok()) << moved.Message;
    EXPECT_EQ(moved.Size, body.size());
  }
  EXPECT_FALSE(fs::exists(file));  // the result owns its file
  EXPECT_TRUE(FolderIsEmpty(dir));
}

TEST(Download, OtherSchemesAreRefusedBeforeAnythingIsFetched)
{
  LoopbackHttpServer server;
  server.On("/to-file", {"HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\nConnection: close",
                         "", 0});
  qtest::TempDir dir;
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "FILE:///etc/hostname", "gopher://127.0.0.1/",
                          "/etc/passwd", "127.0.0.1/x"}) {
    DownloadResult r = DownloadToTempFile(url, In(dir));
    EXPECT_EQ(r.Error, DownloadError::BadScheme) << url;
  }
  // A redirect to another scheme is refused too.
  DownloadResult r = DownloadToTempFile(server.Url("/to-file"), In(dir));
  EXPECT_EQ(r.Error, DownloadError::BadScheme) << r.Message;
  // The one request is for /to-file itself; the refused addresses before it never reached the
  // server.
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_TRUE(FolderIsEmpty(dir));
  EXPECT_EQ(UrlScheme("HTTPS://x"), "https");
  EXPECT_EQ(UrlScheme("srv/img/p.png"), "");
}

TEST(Download, FailuresLeaveNoFile)
{
  LoopbackHttpServer server;
  const std::string big(5000, 'b');
  server.On("/announced-big", LoopbackHttpServer::Ok(big));
  server.On("/streamed-big", {"HTTP/1.1 200 OK\r\nConnection: close", big, 0});  // no length: ends when closed
  // Announces 100 bytes but sends 50, so the connection closes halfway through the body.
  server.On("/short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close", std::string(50, 's'), 0});
  server.On("/empty", LoopbackHttpServer::Ok(""));
  server.On("/slow", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close", "12", 10000});
  qtest::TempDir dir;
  DownloadOptions capped = In(dir);
  capped.MaxBytes = 1000;

  EXPECT_EQ(DownloadToTempFile(server.Url("/announced-big"), capped).Error, DownloadError::TooLarge);
  EXPECT_EQ(DownloadToTempFile(server.Url("/streamed-big"), capped).Error, DownloadError::TooLarge);
  // The same reply passes without the lowered cap, so the refusal above comes from the size and
  // not from the absent length.
  EXPECT_EQ(DownloadToTempFile(server.Url("/streamed-big"), In(dir)).Size, big.size());
  EXPECT_EQ(DownloadToTempFile(server.Url("/short"), In(dir)).Error, DownloadError::Transfer);
  EXPECT_EQ(DownloadToTempFile(server.Url("/missing"), In(dir)).Error, DownloadError::HttpStatus);
  EXPECT_EQ(DownloadToTempFile(server.Url("/empty"), In(dir)).Error, DownloadError::Empty);

  DownloadOptions quick = In(dir);
  // Two of the ten announced bytes cannot complete the body, so the transfer is still open when
  // 300 ms are over.
  quick.TimeoutMs = 300;
  const DownloadResult slow = DownloadToTempFile(server.Url("/slow"), quick);
  EXPECT_EQ(slow.Error, DownloadError::TimedOut) << slow.Message;
  EXPECT_TRUE(FolderIsEmpty(dir));

  // Nothing listens on a port we just closed.
  int port;
  {
    LoopbackHttpServer gone;
    port = gone.Port();
  }
  EXPECT_EQ(DownloadToTempFile("http://127.0.0.1:" + std::to_string(port) + "/x", In(dir)).Error,
            DownloadError::Transfer);
  EXPECT_TRUE(FolderIsEmpty(dir));
}
