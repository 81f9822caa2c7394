/*
 * Serves canned HTTP replies to a test over loopback, from a single background thread. The
 * constructor opens the listening socket and learns its port, and the first On starts the thread.
 * Run accepts one client at a time and hands it to Serve, which reads up to the blank line, looks
 * the path up and sends the stored reply. The reply map is shared under FLock, while the stop flag
 * and the request counter are atomics. Waits poll in 50 ms slices so that the destructor's stop
 * flag is soon seen.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qtest {

namespace {

// MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE would end
// the test process. A short send continues from the bytes already accepted, and empty data
// succeeds without a call.
bool SendAll(int fd, const std::string& data)
{
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Waits until the peer closes or `ms` pass.
void WaitForClose(int fd, int ms, const std::atomic<bool>& stop)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char buf[256];
      // Bytes that arrive are thrown away; only a result of 0 (closed) or an error ends the wait
      // early.
      if (::recv(fd, buf, sizeof(buf), 0) <= 0) return;
    }
  }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
  FListen = ::socket(AF_INET, SOCK_STREAM, 0);
  if (FListen < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below, so parallel tests
  // do not collide.
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(FListen, 8) != 0 ||
      ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(FListen);
    throw std::runtime_error("bind/listen on 127.0.0.1");
  }
  FPort = ntohs(addr.sin_port);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
  // The flag must be set before the join, and the socket closed after it, because the thread still
  // polls that socket.
  FStop = true;
  if (FThread.joinable()) FThread.join();
  ::close(FListen);
}

void LoopbackHttpServer::On(const std::string& path, Reply reply)
{
  {
    std::lock_guard<std::mutex> guard(FLock);
    FReplies[path] = std::move(reply);
  }
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
}

LoopbackHttpServer::Reply LoopbackHttpServer::Ok(const std::string& body, const std::string& contentType)
{
  return {"HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close",
          body, 0};
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

void LoopbackHttpServer::Run()
{
  // Bounded: the thread ends when the object goes, and at the latest after two minutes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!FStop && std::chrono::steady_clock::now() < deadline) {
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int client = ::accept(FListen, nullptr, nullptr);
    if (client < 0) continue;
    Serve(client);
    ::close(client);
  }
}

void LoopbackHttpServer::Serve(int client)
{
  std::string request;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 &&
         std::chrono::steady_clock::now() < end && !FStop) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char buf[1024];
    const ssize_t n = ::recv(client, buf, sizeof(buf), 0);
    // A client that leaves before its headers end is neither counted nor answered.
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  ++FRequests;
  // "GET /path HTTP/1.1"
  const size_t s1 = request.find(' ');
  // For "GET /a HTTP/1.1" s1 is 3 and s2 is 6, which gives "/a". Without two spaces the path stays
  // empty.
  const size_t s2 = s1 == std::string::npos ? s1 : request.find(' ', s1 + 1);
  const std::string path = s2 == std::string::npos ? std::string() : request.substr(s1 + 1, s2 - s1 - 1);
  Reply r;
  {
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = FReplies.find(path);
    if (it == FReplies.end()) {
      r.Head = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close";
      r.Body = "not found";
    } else {
      // Copied under the lock, so that sending and stalling run without holding it.
      r = it->second;
    }
  }
  if (!r.Head.empty() && !SendAll(client, r.Head + "\r\n\r\n")) return;
  if (!SendAll(client, r.Body)) return;
  if (r.StallMs > 0) WaitForClose(client, r.StallMs, FStop);
}

}  // namespace qtest
