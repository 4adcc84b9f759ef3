/*
 * Finds where one HTTP request ends in the bytes received so far, keeping no state between calls.
 * The result is a refusal with its status, an upload to be streamed, a whole request, or, while
 * bytes are still lacking, a Framing whose kind is left at its default. The header section is
 * checked for stray control characters before its lines are read, and the body's length comes from
 * Content-Length alone.
 */
#include "page/request_framing.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kestrune::shell::detail {

namespace {

// The casts matter: std::tolower is undefined for a negative char other than EOF.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The result is a view into the same characters, so it lives no longer than they do.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Framing frameRequest(std::string_view bytes, std::size_t scanned, const RequestBounds& bounds) {
  Framing f;
  // Blank lines before a request line are skipped, as HTTP allows.
  while (f.skip + 1 < bytes.size() && bytes[f.skip] == '\r' && bytes[f.skip + 1] == '\n') f.skip += 2;
  // From here on every offset and size counts from after the skipped blank lines, so the caller's
  // scanned no longer fits and the search starts over.
  if (f.skip > 0) {
    bytes.remove_prefix(f.skip);
    scanned = 0;
  }
  const std::size_t end = bytes.find("\r\n\r\n", scanned);
  // The limit includes the closing blank line: with a limit of 8192, end = 8188 passes and 8189 is
  // refused. Without an end, more than 8192 bytes are refused at once instead of waiting for the
  // rest.
  const bool tooLong =
      end == std::string_view::npos ? bytes.size() > bounds.maxHeaderBytes : end + 4 > bounds.maxHeaderBytes;
  if (tooLong) {
    f.kind = Framing::refused;
    f.refusal = {
        431, "Request Header Fields Too Large",
        "the request's header section is longer than " + std::to_string(bounds.maxHeaderBytes / 1024) + " KiB"};
    return f;
  }
  if (end == std::string_view::npos) {
    // The last three bytes may be the start of the closing "\r\n\r\n". After 100 bytes the next
    // search begins at 97, so an end split between two reads is still found.
    f.scanned = bytes.size() >= 3 ? bytes.size() - 3 : 0;
    return f;
  }
  f.scanned = end;
  const std::size_t headerSize = end + 4;
  std::optional<std::size_t> length;
  const std::string_view head = bytes.substr(0, end);
  std::size_t at = head.find("\r\n");
  auto bad = [&f](const std::string& text) {
    f.kind = Framing::refused;
    f.refusal = {400, "Bad Request", text};
    return f;
  };
  // CR and LF only end lines, and NUL has no place: a parser that reads the section otherwise
  // (a bare LF as a line's end, say) would see other header lines than these.
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    if (c == '\0' || (c == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')) ||
        (c == '\n' && (i == 0 || head[i - 1] != '\r')))
      return bad("a bare CR, LF or NUL in the header section");
  }
  // Starts at the end of the request line; a request without header lines skips the loop.
  while (at != std::string_view::npos) {
    const std::size_t start = at + 2;
    at = head.find("\r\n", start);
    const std::string_view line = head.substr(start, at == std::string_view::npos ? head.npos : at - start);
    if (line.empty()) continue;
    if (line.front() == ' ' || line.front() == '\t') return bad("a header line must not be folded");
    const std::size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return bad("a header line without a name");
    const std::string_view name = line.substr(0, colon);
    // This also refuses a space before the colon, as in "Content-Length : 5".
    if (name.find_first_of(" \t") != std::string_view::npos) return bad("a header name with a space");
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (equalsIgnoringCase(name, "Transfer-Encoding")) {
      f.kind = Framing::refused;
      f.refusal = {411, "Length Required", "a body needs its Content-Length"};
      return f;
    }
    if (equalsIgnoringCase(name, "Expect") && equalsIgnoringCase(value, "100-continue")) f.expectsContinue = true;
    if (equalsIgnoringCase(name, "Content-Length")) {
      // Eighteen digits always fit in 64 bits, so stoull below cannot throw.
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string_view::npos)
        return bad("a Content-Length that is not a number");
      const std::size_t n = std::stoull(std::string(value));
      // Numbers are compared, not text: 5 and 05 agree, 5 and 6 are refused.
      if (length && *length != n) return bad("two different Content-Length values");
      length = n;
    }
  }
  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  // Tested before the body limit, so maxBodyBytes does not apply to streamed uploads.
  if (!bounds.streamedPrefix.empty() && requestLine.rfind("POST ", 0) == 0 &&
      requestLine.substr(5).rfind(bounds.streamedPrefix, 0) == 0) {
    if (!length) {
      f.kind = Framing::refused;
      f.refusal = {411, "Length Required", "an upload needs its Content-Length"};
      return f;
    }
    f.kind = Framing::streamed;
    // Covers the header section only; the body's length is given separately.
    f.size = headerSize;
    f.body = *length;
    return f;
  }
  const std::size_t body = length.value_or(0);
  if (body > bounds.maxBodyBytes) {
    f.kind = Framing::refused;
    f.refusal = {413, "Payload Too Large",
                 "the body is longer than " + std::to_string(bounds.maxBodyBytes / (std::size_t{1024} * 1024)) + " MB"};
    return f;
  }
  // Set before the early return, so an unfinished request already tells its body's length.
  f.body = body;
  // With a header of 120 bytes and a body of 30, 149 bytes are not enough and 150 are. Bytes
  // beyond that are not counted in size.
  if (bytes.size() < headerSize + body) return f;
  f.kind = Framing::whole;
  f.size = headerSize + body;
  return f;
}

}  // namespace kestrune::shell::detail
