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
  // With `escapeControls`, control characters are written as escapes (terminalSafe).
  using Writer = std::function<void(std::string_view)>;
  explicit Utf8StreamBuffer(Writer write, bool escapeControls = false)
      : write_(std::move(write)), escapeControls_(escapeControls) {}

 protected:
  // No put area: every write takes the lock, so threads may share the stream.
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type ch) override;
  int sync() override;

 private:
  void pass(bool all);
  std::mutex mutex_;
  Writer write_;
  bool escapeControls_;
  std::string pending_;
};

// `text` with every control character but the line break and the tab written as an escape, so
// that no text from a page or an answer can drive the terminal: C0 and DEL as "\x1B", C1
// (U+0080..U+009F) as "\u009B". Everything else is left as it is.
std::string terminalSafe(std::string_view text);

// Gives std::cerr a buffer that writes terminalSafe text to standard error; the buffer lives to
// the end of the process. Called once at start, before anything is written.
void escapeStandardError(Utf8StreamBuffer::Writer write);

// The length of the longest prefix of `text` that does not end inside a character whose later
// bytes may still come.
std::size_t completeUtf8Prefix(std::string_view text);

}  // namespace kestrune::shell
