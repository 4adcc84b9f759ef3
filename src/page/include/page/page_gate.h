#pragma once
// The page server's connection gate: it owns the listening socket and every connection, reads each
// request whole (header section and body) before any worker sees it, and hands the worker exactly
// that request's bytes. So a client that sends slowly, or never finishes, holds no worker; idle
// kept-alive connections hold none either; pipelined requests are answered one after another.
//
// Limits: a header section of at most `maxHeaderBytes`; a request whole within `requestTime` of
// its first byte; a body announced by Content-Length only (any Transfer-Encoding is refused) and of
// at most `maxBodyBytes` (and, all bodies being read together, `maxBufferedBodyBytes`); at most
// `maxConnections` open at once: when a new one comes, the gate
// closes the one it holds that has been idle longest (else the oldest half-sent one). Refusals are
// answered by the gate itself, as JSON {"error": text, "reported": false}, and close the connection.
//
// Streamed requests (POST to a target under `streamedPrefix`, an upload) are the exception to
// "read whole": once the header section is whole, the gate asks `StartStream` for a receiver and
// hands it the body as it arrives, so that the body is bounded by what the receiver allows rather
// than by `maxBodyBytes` and is never held in memory. Such a request must keep sending: it is
// refused when `requestTime` passes without a byte. The receiver's answer closes the connection.
#include "page/request_framing.h"
#include "platform/page_socket.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::shell {

// One whole request of a connection, as a worker serves it.
class GateExchange {
 public:
  GateExchange(net::Socket socket, std::string request, std::chrono::milliseconds writeTime)
      : socket_(socket), request_(std::move(request)), writeTime_(writeTime) {}

  // Reads the request's bytes (0 past its end: never a byte of the next request).
  long read(char* buffer, std::size_t size);
  bool readable() const { return at_ < request_.size(); }
  // Sends all of `data`, waiting at most the write time for the peer to take each part; -1 when
  // the connection broke or the peer took nothing for that long.
  long write(const char* data, std::size_t size);
  // Waits up to the write time until the socket can take data.
  bool writable() const;

  net::Socket socket() const { return socket_; }
  void peer(std::string& ip, int& port) const { net::peerAddress(socket_, ip, port); }
  void local(std::string& ip, int& port) const { net::localAddress(socket_, ip, port); }

 private:
  net::Socket socket_;
  std::string request_;
  std::size_t at_ = 0;
  std::chrono::milliseconds writeTime_;
};

// An answer the gate writes itself: a status and a JSON body.
struct GateAnswer {
  int status = 200;
  const char* reason = "OK";
  std::string body;
};

// The receiver of one streamed body. Destroyed before `finish` (the client went away, the time
// ran out, a refusal), it undoes what it did.
class BodyReceiver {
 public:
  virtual ~BodyReceiver() = default;
  // Takes the body's next bytes, in order; an answer refuses the request there.
  virtual std::optional<GateAnswer> take(std::string_view bytes) = 0;
  // The whole body is there: the request's answer.
  virtual GateAnswer finish() = 0;
};

// A streamed request's start: a receiver for its body, or the refusal to answer.
struct StreamStart {
  std::unique_ptr<BodyReceiver> receiver;
  detail::Refusal refusal{};
};
// Given the request's header section (its blank line included) and the announced body length.
using StartStream = std::function<StreamStart(std::string_view head, std::size_t bodyBytes)>;

class ConnectionGate {
 public:
  struct Limits {
    std::size_t maxHeaderBytes = std::size_t{64} * 1024;
    std::size_t maxBodyBytes = std::size_t{50} * 1024 * 1024;
    // The bodies being read, all connections together: past it a new body is refused (503).
    std::size_t maxBufferedBodyBytes = std::size_t{100} * 1024 * 1024;
    std::chrono::milliseconds requestTime{10000};  // from a request's first byte to its last
    std::chrono::milliseconds idleTime{5000};      // a kept-alive connection with no request
    std::chrono::milliseconds writeTime{5000};
    int maxConnections = 64;
    int workers = 16;
    std::string streamedPrefix;  // empty: no request is streamed
  };
  // Serves one request; returns whether the connection stays open for the next one.
  using Serve = std::function<bool(GateExchange&)>;

  ConnectionGate(Limits limits, Serve serve, StartStream startStream = {});
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Listens on 127.0.0.1:port (0: any free port), exclusively. False when the port is taken.
  bool bind(int port);
  int port() const { return port_; }
  // Serves until stop(); the workers have ended when it returns.
  void run();
  void stop();
  // Connections open now (held by the gate or by a worker).
  int connections() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  int port_ = 0;
};

}  // namespace kestrune::shell
