/*
 * Passes stream output to a writer function in whole UTF-8 characters, with control characters
 * escaped if asked. Bytes collect in pending_ until a newline, 4096 bytes or a flush; pass then
 * hands on the complete characters and keeps a cut tail for the next round. escapeStandardError
 * puts such a buffer under std::cerr.
 */
#include "cli/console_stream.h"

#include <fmt/format.h>

#include <iostream>

namespace kestrune::shell {

std::string terminalSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
      // ESC comes out as the four characters \x1B.
      fmt::format_to(std::back_inserter(out), "\\x{:02X}", c);
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      fmt::format_to(std::back_inserter(out), "\\u{:04X}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void escapeStandardError(Utf8StreamBuffer::Writer write) {
  std::cerr.flush();
  std::cerr.rdbuf(new Utf8StreamBuffer(
      std::move(write), true));  // NOLINT(cppcoreguidelines-owning-memory): lives to the end of the process
}

std::size_t completeUtf8Prefix(std::string_view text) {
  // Look back at most three bytes for the lead byte of a sequence that the text cuts short.
  const std::size_t n = text.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto byte = static_cast<unsigned char>(text[n - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // For a text ending in E3 81, back is 2 at the lead byte E3 and the length is 3, so those two
    // bytes are held back. Bytes that cannot lead a sequence count as 1 and are not held.
    const std::size_t length = byte < 0xC2 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : byte < 0xF5 ? 4 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

// The caller holds mutex_.
void Utf8StreamBuffer::pass(bool all) {
  std::size_t n = all ? pending_.size() : completeUtf8Prefix(pending_);
  if (n == 0) return;
  if (escapeControls_)
    write_(terminalSafe(std::string_view(pending_).substr(0, n)));
  else
    write_(std::string_view(pending_).substr(0, n));
  pending_.erase(0, n);
}

std::streamsize Utf8StreamBuffer::xsputn(const char* s, std::streamsize n) {
  std::lock_guard l(mutex_);
  pending_.append(s, static_cast<std::size_t>(n));
  if (pending_.size() >= 4096 || std::string_view(s, static_cast<std::size_t>(n)).find('\n') != std::string_view::npos)
    pass(false);
  return n;
}

Utf8StreamBuffer::int_type Utf8StreamBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  // xsputn takes the mutex, so it must not be held here.
  xsputn(&c, 1);
  return ch;
}

int Utf8StreamBuffer::sync() {
  std::lock_guard l(mutex_);
  // A character cut short stays until its last bytes come.
  pass(false);
  return 0;
}

}  // namespace kestrune::shell
