#pragma once
// A stream buffer for std::cout and std::cerr that hands its text on in whole UTF-8 characters:
// a console that takes UTF-16 must never get half a character, wherever the program's writes
// happen to split it.
#include <functional>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace kestrune::shell {

class Utf8StreamBuffer : public std::streambuf {
 public:
  // `write` gets the text in pieces that never split a well-formed character; an ill-formed byte
  // is passed on as it is. Text is passed on at each line break, flush, and every few kilobytes.
  using Writer = std::function<void(std::string_view)>;
  explicit Utf8StreamBuffer(Writer write) : write_(std::move(write)) {}

 protected:
  // No put area: every write takes the lock, so threads may share the stream.
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  void pass(bool all);
  std::mutex mutex_;
  Writer write_;
  std::string pending_;
};

// The length of the longest prefix of `text` that does not end inside a character whose later
// bytes may still come.
std::size_t completeUtf8Prefix(std::string_view text);

}  // namespace kestrune::shell
