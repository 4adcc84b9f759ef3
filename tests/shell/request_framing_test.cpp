// How the connection gate frames the bytes a connection has sent: the bounds at their exact
// edges, what a Content-Length may look like, header lines refused unread, pipelined requests,
// and a header section whose end arrives in two pieces.
#include "page/request_framing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kestrune::shell::detail::frameRequest;
using kestrune::shell::detail::Framing;
using kestrune::shell::detail::RequestBounds;

constexpr RequestBounds kBounds{1024, 100};

const char* kindName(Framing::Kind k) {
  return k == Framing::whole      ? "whole"
         : k == Framing::partial  ? "partial"
         : k == Framing::streamed ? "streamed"
                                  : "refused";
}

struct Case {
  const char* what;
  std::string bytes;
  RequestBounds bounds;
  Framing::Kind kind;
  std::size_t size;  // whole: the request's size; refused: the status
  std::size_t body = 0;
  std::size_t skip = 0;
  bool expectsContinue = false;
};

TEST(RequestFraming, FramesTheFirstRequestOrRefusesIt) {
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";  // 27 bytes
  const std::string post = "POST /call/echo HTTP/1.1\r\n";      // 26 bytes
  const std::string upload = "POST /upload/feed HTTP/1.1\r\n";  // 28 bytes
  constexpr RequestBounds kUploads{1024, 100, "/upload/"};
  const Case cases[] = {
      // The bounds, at their edges: the header section's blank line counts.
      {"header section at the bound", get, {27, 0}, Framing::whole, 27},
      {"header section a byte past the bound", get, {26, 0}, Framing::refused, 431},
      {"unfinished section at the bound", get.substr(0, 26), {26, 0}, Framing::partial, 0},
      {"unfinished section past the bound", get.substr(0, 26), {25, 0}, Framing::refused, 431},
      {"body at the bound", post + "Content-Length: 100\r\n\r\n" + std::string(100, 'a'), kBounds, Framing::whole, 149,
       100},
      {"body a byte past the bound", post + "Content-Length: 101\r\n\r\n", kBounds, Framing::refused, 413},
      // Content-Length forms.
      {"leading zeros and spaces", post + "content-length: \t007 \r\n\r\n1234567", kBounds, Framing::whole, 58, 7},
      {"a zero length", post + "Content-Length: 0\r\n\r\n", kBounds, Framing::whole, 47},
      {"the same length twice", post + "Content-Length: 2\r\nContent-Length: 02\r\n\r\n[]", kBounds, Framing::whole, 69,
       2},
      {"a list of lengths", post + "Content-Length: 2, 2\r\n\r\n[]", kBounds, Framing::refused, 400},
      {"a sign", post + "Content-Length: +2\r\n\r\n[]", kBounds, Framing::refused, 400},
      {"an empty length", post + "Content-Length:\r\n\r\n", kBounds, Framing::refused, 400},
      {"Transfer-Encoding beside a length", post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n[]", kBounds,
       Framing::refused, 411},
      // Header lines that are refused unread.
      {"a line without a colon", post + "Host\r\n\r\n", kBounds, Framing::refused, 400},
      {"a line without a name", post + ": x\r\n\r\n", kBounds, Framing::refused, 400},
      {"a space before the colon", post + "Content-Length : 2\r\n\r\n[]", kBounds, Framing::refused, 400},
      {"a folded line", post + "X-A: 1\r\n  2\r\n\r\n", kBounds, Framing::refused, 400},
      // Line breaks and NUL only where the lines end: another parser could split these otherwise.
      {"a bare LF hiding a length", post + "X-A: 1\nContent-Length: 2\r\n\r\n[]", kBounds, Framing::refused, 400},
      {"a bare CR", post + "X-A: 1\rContent-Length: 2\r\n\r\n[]", kBounds, Framing::refused, 400},
      {"a CR just before the end", post + "X-A: 1\r\r\n\r\n", kBounds, Framing::refused, 400},
      {"a bare LF in the request line", "GET /\n HTTP/1.1\r\n\r\n", kBounds, Framing::refused, 400},
      {"a LF before the request line", "\nGET / HTTP/1.1\r\n\r\n", kBounds, Framing::refused, 400},
      {"a NUL", post + std::string("X-A: 1\0\r\n\r\n", 11), kBounds, Framing::refused, 400},
      // Pipelined bytes stay for the next request; blank lines before a request are dropped.
      {"bytes after a request with no length", get + get, kBounds, Framing::whole, 27},
      {"bytes after a body", post + "Content-Length: 2\r\n\r\n[]" + get, kBounds, Framing::whole, 49, 2},
      {"blank lines before", "\r\n\r\n" + get, kBounds, Framing::whole, 27, 0, 4},
      {"only blank lines", "\r\n\r\n\r", kBounds, Framing::partial, 0, 0, 4},
      {"blank lines do not count toward the bound", "\r\n\r\n" + get, {27, 0}, Framing::whole, 27, 0, 4},
      // A body not yet whole, and a client waiting for leave to send it.
      {"a body not yet whole", post + "Content-Length: 5\r\n\r\n[1,", kBounds, Framing::partial, 0, 5},
      {"a client waiting for leave", post + "Expect: 100-Continue\r\nContent-Length: 5\r\n\r\n", kBounds,
       Framing::partial, 0, 5, 0, true},
      // Uploads: the header section is handed on as soon as it is whole, whatever the body's length
      // (its receiver bounds it); the body must be announced by its length.
      {"an upload past the body bound", upload + "Content-Length: 5000\r\n\r\nPK", kUploads, Framing::streamed, 52,
       5000},
      {"an upload waiting for leave", upload + "Expect: 100-continue\r\nContent-Length: 9\r\n\r\n", kUploads,
       Framing::streamed, 71, 9, 0, true},
      {"an upload without a length", upload + "\r\n", kUploads, Framing::refused, 411},
      {"an upload in chunks", upload + "Transfer-Encoding: chunked\r\n\r\n", kUploads, Framing::refused, 411},
      {"an upload past its bound where none are streamed", upload + "Content-Length: 5000\r\n\r\n", kBounds,
       Framing::refused, 413},
      {"a call where uploads are streamed", post + "Content-Length: 101\r\n\r\n", kUploads, Framing::refused, 413},
      {"a GET of the upload's address", "GET /upload/feed HTTP/1.1\r\n\r\n", kUploads, Framing::whole, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Framing f = frameRequest(c.bytes, 0, c.bounds);
    ASSERT_EQ(kindName(f.kind), std::string(kindName(c.kind)));
    EXPECT_EQ(f.skip, c.skip);
    if (c.kind == Framing::refused) {
      EXPECT_EQ(f.refusal.status, static_cast<int>(c.size)) << f.refusal.text;
      EXPECT_FALSE(f.refusal.text.empty());
      continue;
    }
    EXPECT_EQ(f.size, c.kind == Framing::partial ? 0 : c.size);
    EXPECT_EQ(f.body, c.body);
    EXPECT_EQ(f.expectsContinue, c.expectsContinue);
  }
}

// The search for the header section's end goes on from where the last one stopped: an end that
// arrives in two pieces, cut anywhere within it, is found, and the request is the same as when it
// arrives whole.
TEST(RequestFraming, AHeaderSectionEndingAcrossTwoPiecesIsFound) {
  const std::string request = "POST /call/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n[]";
  const std::size_t end = request.find("\r\n\r\n");
  for (std::size_t cut = end - 1; cut <= end + 4; ++cut) {
    SCOPED_TRACE(cut);
    const Framing first = frameRequest(std::string_view(request).substr(0, cut), 0, kBounds);
    ASSERT_EQ(first.kind, Framing::partial);
    const Framing second = frameRequest(request, first.scanned, kBounds);
    ASSERT_EQ(second.kind, Framing::whole);
    EXPECT_EQ(second.size, request.size());
    EXPECT_EQ(second.body, 2u);
  }
}

}  // namespace
