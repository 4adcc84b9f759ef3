#pragma once
// The one error type of the program: a kind (whose printed name comes before the message in error
// reports, e.g. "入力エラー: 不正な値です") and the message text.
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrune {

// The kinds of failure, by what the user can do about them. Their printed names are part of
// what the user sees (the page, the command line); errorKindName() holds the one table of them.
enum class ErrorKind {
  usage,      // "使い方の誤り": the program was asked the wrong way (its options, a setting)
  input,      // "入力エラー": a value, code, record or file given to the program is not usable
  file,       // "ファイルエラー": a file or folder cannot be made, read, written or moved
  network,    // "通信エラー": a server could not be reached, or the connection broke
  service,    // "サービスエラー": a server answered, but not with what the program can use
  cancelled,  // "中止": the user stopped the work
  internal,   // "内部エラー": a fault of the program itself or of what it runs on
};

// The printed name of a kind, e.g. "入力エラー".
std::string_view errorKindName(ErrorKind kind) noexcept;
// Writes the printed name (for test messages and logs).
std::ostream& operator<<(std::ostream& out, ErrorKind kind);

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  explicit Error(const std::string& message) : Error(ErrorKind::internal, message) {}

  ErrorKind kind() const noexcept { return kind_; }
  std::string_view kindName() const noexcept { return errorKindName(kind_); }
  std::string message() const { return what(); }
  // "kind: message", the form of every error report.
  std::string report() const;

 private:
  ErrorKind kind_;
};

}  // namespace kestrune
