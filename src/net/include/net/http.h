#pragma once
// HTTP GET over libcurl, with the failures told apart as the sources need them:
//   StatusError       the server answered with a final status outside 200..299 (kind service);
//   UnreachableError  the connection could not be made: name not resolved, refused, TLS handshake
//                     failed, or timed out before the request was sent (kind network);
//   kestrune::Error   any other failure: kind network for a time-out while waiting for the answer
//                     after the request was sent and for a connection dropped mid-answer (closed
//                     before any answer, reset while reading, body cut short); kind input for an
//                     address that is not http/https or cannot be read.
// A failure is an UnreachableError only while the request has not gone out on a connected socket;
// after a followed redirect, the new request's connection counts afresh.
// Limits of an answer (each fails the request at once, as a plain kestrune::Error naming the limit
// and the address): a body longer than `maxBodyBytes` (kind service), an answer that
// arrives slower than `minBytesPerSecond` over `timeoutSeconds`, or a request, redirects included,
// that has not ended within `deadlineSeconds` (kind network). An answer that is not HTTP at
// all is kind service; a redirect that is refused (to a scheme other than http/https, or,
// with `sameOriginRedirectsOnly`, to another scheme, host or port) is kind service.
// Error messages never show an address's query string (open-data addresses carry a key there), nor
// any value of the request's query in what the server sends back (a reason phrase that echoes the
// request target); a reason phrase is shortened to 100 characters. An address with a user name or
// password is never requested (kind input; it would go out as an Authorization header).
// Every call uses its own curl handle, so calls may run on several threads at once. Only the
// given headers are added (no User-Agent or Accept-Encoding of our own); an answer compressed all
// the same (gzip, deflate, and whatever else curl reads) is decoded, one in an encoding curl cannot
// read fails (kind service, naming the encoding). Header sections past 256 KB in all
// fail as kind service. At most 30 redirects are followed: more, or one back to an
// address already requested, end in kind service.
#include "common/error.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::http {

// What the requests of one owner (a Fetcher) learn from the system's proxy settings and keep for
// the ones after. Windows: that automatic proxy detection found no script, after which it is not
// tried again for this owner (it can take seconds, and a scraper makes hundreds of requests).
// Other systems keep nothing here. Safe from several threads at once.
class ProxyMemo {
 public:
  bool detectionFoundNothing() const noexcept { return detectionFoundNothing_.load(); }
  void noteDetectionFoundNothing() noexcept { detectionFoundNothing_.store(true); }

 private:
  std::atomic<bool> detectionFoundNothing_{false};
};

struct Request {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"User-Agent", "..."}
  // For the connection, and then for each piece of the answer (the transfer is given up when
  // less than 1 byte arrives during this many seconds, rounded up to whole seconds); 0 = none.
  double timeoutSeconds = 15;
  bool followRedirects = true;
  // Redirects only to the same scheme, host and port as the address they come from.
  bool sameOriginRedirectsOnly = false;
  // The most bytes of a body; 0 = no limit.
  std::size_t maxBodyBytes = 0;
  // The least average rate, in bytes per second over `timeoutSeconds`, while the answer arrives
  // (1: the time-out alone). Used only with a time-out.
  long minBytesPerSecond = 1;
  // The whole request, redirects included, ends within this many seconds; 0 = no deadline.
  double deadlineSeconds = 0;
  // The owner's memo of the system's proxy settings, which must outlive the call; null: nothing is
  // kept from one request to the next.
  ProxyMemo* proxyMemo = nullptr;
};

struct Response {
  long status = 0;
  std::string body;         // raw bytes
  std::string contentType;  // the Content-Type header, or empty
  std::string url;          // the address finally answered (after redirects)
};

// Message "<address> を取得できません: HTTP <status> <reason phrase>。<what it means>" (the
// server's phrase when it sent one; the address without its query).
class StatusError : public Error {
 public:
  StatusError(long status, const std::string& url);
  StatusError(long status, const std::string& url, const std::string& reason);
  long status() const noexcept { return status_; }
  // The server's reason phrase as given to the constructor (whole).
  const std::string& reason() const noexcept { return reason_; }

 private:
  long status_;
  std::string reason_;
};

// Message = reason = what failed and where ("http://host:port に接続できません …"), in words; no
// query string. Not retryable: a failure that another try cannot mend (a host name that does not
// resolve).
class UnreachableError : public Error {
 public:
  explicit UnreachableError(const std::string& reason, bool retryable = true);
  const std::string& reason() const noexcept { return reason_; }
  bool retryable() const noexcept { return retryable_; }

 private:
  std::string reason_;
  bool retryable_ = true;
};

// Performs one GET (no retries; the sources retry as they need).
Response get(const Request& request);

}  // namespace kestrune::http
