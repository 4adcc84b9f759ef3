#pragma once
// The one error type of the program: a kind (whose printed name comes before the message in error
// reports, e.g. "ValueError: 不正な値です") and the message text.
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrune {

// The kinds of failure. Their printed names are part of what the user sees; errorKindName()
// holds the one table of them.
enum class ErrorKind {
  general,             // "Error": a failure with no more particular kind
  value,               // "ValueError": a value of the wrong kind or form
  key,                 // "KeyError": a required key is missing
  type,                // "TypeError": a value of the wrong type
  runtime,             // "RuntimeError": any other failure of the program's own
  httpStatus,          // "HTTPError": the server answered with an error status
  connection,          // "URLError": the server could not be reached
  timeout,             // "TimeoutError": no answer in time after the request was sent
  encode,              // "UnicodeEncodeError"
  decode,              // "UnicodeDecodeError"
  os,                  // "OSError": file-system failures
  settings,            // "SettingsError": a missing or malformed setting
  cancelled,           // "Cancelled": the user stopped the work
  responseTooLarge,    // "ResponseTooLarge": an answer past the size limit
  badStatusLine,       // "BadStatusLine": the answer is not HTTP
  remoteDisconnected,  // "RemoteDisconnected": closed before any answer
  connectionReset,     // "ConnectionResetError": the connection was reset during the answer
  incompleteRead,      // "IncompleteRead": the answer ended before its announced length
  redirect,            // "RedirectError": a redirect that is not followed
};

// The printed name of a kind, e.g. "ValueError".
std::string_view errorKindName(ErrorKind kind) noexcept;
// Writes the printed name (for test messages and logs).
std::ostream& operator<<(std::ostream& out, ErrorKind kind);

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  explicit Error(const std::string& message) : Error(ErrorKind::general, message) {}

  ErrorKind kind() const noexcept { return kind_; }
  std::string_view kindName() const noexcept { return errorKindName(kind_); }
  std::string message() const { return what(); }
  // "kind: message", the form of every error report.
  std::string report() const;

 private:
  ErrorKind kind_;
};

}  // namespace kestrune
