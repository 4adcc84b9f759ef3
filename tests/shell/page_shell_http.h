#pragma once
// Raw HTTP over loopback for the page-shell tests: requests are sent byte for byte as written,
// so paths and headers reach the server unnormalised.
#include "support/sockets.h"

#include <chrono>
#include <string>

namespace pagetest {

inline int connectTo(int port) {
  int fd = testsupport::tcpSocket();
  if (!testsupport::connectLoopback(fd, port)) {
    testsupport::closeSocket(fd);
    return -1;
  }
  return fd;
}

inline bool sendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    long n = testsupport::sendSome(fd, data.data() + sent, data.size() - sent);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until `done(received)` holds, the peer closes, or the time-out passes.
template <class Done>
std::string readUntil(int fd, Done done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done(got)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (testsupport::waitReadable(fd, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    long n = testsupport::readSome(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request on its own connection ("Connection: close" is added).
inline Reply request(int port, const std::string& method, const std::string& target, const std::string& headers,
                     const std::string& body = "") {
  Reply r;
  int fd = connectTo(port);
  if (fd < 0) return r;
  std::string text = method + " " + target + " HTTP/1.1\r\n" + headers + "Connection: close\r\n";
  if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  text += "\r\n" + body;
  sendAll(fd, text);
  std::string got = readUntil(fd, [](const std::string&) { return false; });
  testsupport::closeSocket(fd);
  auto split = got.find("\r\n\r\n");
  r.head = got.substr(0, split);
  if (split != std::string::npos) r.body = got.substr(split + 4);
  if (got.rfind("HTTP/1.1 ", 0) == 0) r.status = std::stoi(got.substr(9, 3));
  return r;
}

inline std::string hostHeader(int port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }
inline std::string originHeader(int port) { return "Origin: http://127.0.0.1:" + std::to_string(port) + "\r\n"; }

// The cookie that the page server's token sets, as a request header.
inline std::string cookieHeader(int port, const std::string& token) {
  return "Cookie: kestrune-" + std::to_string(port) + "=" + token + "\r\n";
}

// The token of the address the program prints ("Kestrune: http://…/main.html?token=T"), or "".
inline std::string printedToken(const std::string& output) {
  const std::string key = "/main.html?token=";
  const auto at = output.find(key);
  if (at == std::string::npos) return {};
  const auto end = output.find_first_of("\r\n ", at + key.size());
  return output.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
}

// Opens the event stream with the server's token and returns the socket (or -1 when the request
// is refused). `received` gets what arrived with the head (the first frames, perhaps).
inline int openEvents(int port, const std::string& token, std::string* received = nullptr) {
  int fd = connectTo(port);
  if (fd < 0) return -1;
  sendAll(fd, "GET /events HTTP/1.1\r\n" + hostHeader(port) + cookieHeader(port, token) +
                  "Accept: text/event-stream\r\n\r\n");
  std::string head = readUntil(fd, [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; });
  if (head.rfind("HTTP/1.1 200", 0) != 0) {
    testsupport::closeSocket(fd);
    return -1;
  }
  if (received) *received = head;
  return fd;
}

// A port that was free a moment ago.
inline int freePort() {
  const int fd = testsupport::tcpSocket();
  const int port = testsupport::bindLoopback(fd);
  testsupport::closeSocket(fd);
  return port;
}

}  // namespace pagetest
