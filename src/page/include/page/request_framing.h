#pragma once
// How the connection gate frames HTTP/1.1 requests in the bytes a connection has sent so far:
// where the first request's header section ends, how long its body is (Content-Length only), and
// whether it is whole, not yet whole, or refused. It only reads the bytes; the gate keeps them.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune::shell::detail {

struct RequestBounds {
  std::size_t maxHeaderBytes;  // the header section, its blank line included
  std::size_t maxBodyBytes;
  // POST requests whose target starts with this (when not empty) have their body streamed to a
  // receiver rather than held: the body needs its Content-Length, and the receiver bounds it.
  std::string_view streamedPrefix = {};
};

// A refusal the gate answers itself before closing the connection.
struct Refusal {
  int status = 0;
  const char* reason = "";
  std::string text;
};

struct Framing {
  // streamed: the header section of a streamed request is whole (`size` is its length, `body` the
  // announced body, which follows it).
  enum Kind { whole, partial, refused, streamed } kind = partial;
  // Blank lines before the request line (HTTP allows them): the gate drops these bytes; the
  // offsets below count from after them.
  std::size_t skip = 0;
  std::size_t size = 0;  // whole: the request's bytes, header section and body
  std::size_t body = 0;  // announced, once the header section is whole
  // No header section ends before this offset: what the next call, on the same bytes and more,
  // may start looking from.
  std::size_t scanned = 0;
  Refusal refusal{};
  bool expectsContinue = false;  // the header section is whole, and asks for "100 Continue" before the body
};

// Frames the first request of `bytes`. `scanned` is what the previous call returned for a prefix
// of these bytes (once its `skip` was dropped), else 0: the section's end is searched for from
// there, so a header section that arrives a byte at a time is not searched again and again.
Framing frameRequest(std::string_view bytes, std::size_t scanned, const RequestBounds& bounds);

}  // namespace kestrune::shell::detail
