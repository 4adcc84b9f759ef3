#pragma once
// The one error type of the program: a kind name (shown before the message in error reports,
// e.g. "ValueError: 不正な値です") and the message text.
#include <stdexcept>
#include <string>

namespace kestrune {

class Error : public std::runtime_error {
 public:
  Error(std::string kind, const std::string& message)
      : std::runtime_error(message), kind_(std::move(kind)) {}
  explicit Error(const std::string& message) : Error("Error", message) {}

  const std::string& kind() const noexcept { return kind_; }
  std::string message() const { return what(); }

 private:
  std::string kind_;
};

// Kind names used across the program.
namespace kind {
inline constexpr const char* value = "ValueError";        // a value of the wrong kind or form
inline constexpr const char* key = "KeyError";            // a required key is missing
inline constexpr const char* type = "TypeError";          // a value of the wrong type
inline constexpr const char* runtime = "RuntimeError";    // any other failure of the program's own
inline constexpr const char* httpStatus = "HTTPError";    // the server answered with an error status
inline constexpr const char* connection = "URLError";     // the server could not be reached
inline constexpr const char* timeout = "TimeoutError";    // no answer in time after the request was sent
inline constexpr const char* encode = "UnicodeEncodeError";
inline constexpr const char* decode = "UnicodeDecodeError";
inline constexpr const char* os = "OSError";              // file-system failures
inline constexpr const char* settings = "SettingsError";  // a missing or malformed setting
}  // namespace kind

}  // namespace kestrune
