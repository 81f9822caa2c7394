// A tiny HTTP/1.1 server on 127.0.0.1 for download tests: one thread, one connection at a time, fixed answers by
// path. It stops by itself when the object goes (and every wait in it is bounded).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace qtest {

class LoopbackHttpServer {
public:
  // What the server does for one path.
  struct Reply {
    std::string Head;          // the status line and headers, without the blank line; empty for a raw reply
    std::string Body;          // sent after the head
    int StallMs = 0;           // after sending, wait this long (or until the client goes) before closing
  };

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Serve `reply` for requests of `path` (set them up before the first request).
  void On(const std::string& path, Reply reply);
  // A 200 reply with a Content-Length header.
  static Reply Ok(const std::string& body, const std::string& contentType = "application/octet-stream");

  int Port() const { return FPort; }
  std::string Url(const std::string& path) const;
  // The number of requests read so far.
  int Requests() const { return FRequests.load(); }

private:
  void Run();
  void Serve(int client);

  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequests{0};
  std::mutex FLock;
  std::map<std::string, Reply> FReplies;
  std::thread FThread;
};

}  // namespace qtest
