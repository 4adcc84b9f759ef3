#pragma once
// HTTP GET over libcurl, with the failures told apart as the sources need them:
//   StatusError      the server answered with a final status outside 200..299 (kind HTTPError);
//   ConnectionError  the connection could not be made: name not resolved, refused, TLS handshake
//                    failed, or timed out before the request was sent (kind URLError);
//   kestrune::Error  any other failure, e.g. a time-out while waiting for the answer after the
//                    request was sent (kind TimeoutError) or a connection dropped mid-answer.
// Every call uses its own curl handle, so calls may run on several threads at once.
#include "common/error.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrune::http {

struct Request {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. {"User-Agent", "..."}
  double timeoutSeconds = 15;  // for the connection and for each piece of the answer; 0 = none
  bool followRedirects = true;
};

struct Response {
  long status = 0;
  std::string body;         // raw bytes
  std::string contentType;  // the Content-Type header, or empty
  std::string url;          // the address finally answered (after redirects)
};

class StatusError : public Error {
 public:
  StatusError(long status, const std::string& url);
  long status() const noexcept { return status_; }

 private:
  long status_;
};

class ConnectionError : public Error {
 public:
  explicit ConnectionError(const std::string& reason);
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string reason_;
};

// Performs one GET (no retries; the sources retry as they need).
Response get(const Request& request);

}  // namespace kestrune::http
