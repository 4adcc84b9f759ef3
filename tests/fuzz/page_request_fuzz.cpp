// The connection gate's request framing on arbitrary bytes arriving in arbitrary pieces. The first
// three bytes pick the bounds and how the rest is cut; the rest is what a client sends on one
// connection. It is framed as the gate frames it (each piece appended, then every whole request
// taken off the front, until one is not yet whole or is refused): sent whole, cut into the picked
// pieces, and cut so with the search for the header section's end restarted from the beginning
// every time. All three must frame the same requests and end the same way, and every request must
// be exactly the bytes that arrived at its place, within the bounds and as long as announced.
#include "page/request_framing.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kestrune::shell::detail::Framing;
using kestrune::shell::detail::RequestBounds;

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "page_request: %s\n", what);
  std::abort();
}

struct Request {
  std::size_t at;    // in the stream
  std::size_t size;  // the header section and the body
  std::size_t body;
};

// What one connection's bytes were framed into.
struct Outcome {
  std::vector<Request> requests;
  Framing::Kind end = Framing::partial;
  int status = 0;         // refused: the answer's status
  std::size_t held = 0;   // not yet whole: the bytes still held at the end
  std::size_t taken = 0;  // the stream's bytes before them (requests and dropped blank lines)

  bool operator==(const Outcome& o) const {
    if (requests.size() != o.requests.size()) return false;
    for (std::size_t i = 0; i < requests.size(); ++i)
      if (requests[i].at != o.requests[i].at || requests[i].size != o.requests[i].size ||
          requests[i].body != o.requests[i].body)
        return false;
    return end == o.end && status == o.status && held == o.held && taken == o.taken;
  }
};

class Connection {
 public:
  Connection(std::string_view stream, RequestBounds bounds, bool remember)
      : stream_(stream), bounds_(bounds), remember_(remember) {}

  // The next `n` bytes of the stream arrive.
  void receive(std::size_t n) {
    if (out_.end == Framing::refused) return;  // the gate reads no more of a refused connection
    buffer_.append(stream_.substr(arrived_, n));
    arrived_ += n;
    while (!buffer_.empty()) {
      const Framing f = kestrune::shell::detail::frameRequest(buffer_, remember_ ? scanned_ : 0, bounds_);
      check(f.skip % 2 == 0 && f.skip <= buffer_.size(), "dropped bytes are not whole line breaks");
      for (std::size_t i = 0; i < f.skip; i += 2)
        check(buffer_.compare(i, 2, "\r\n") == 0, "dropped bytes that are not blank lines");
      buffer_.erase(0, f.skip);
      out_.taken += f.skip;
      scanned_ = f.scanned;
      if (f.kind == Framing::refused) {
        out_.end = Framing::refused;
        out_.status = f.refusal.status;
        refused(f);
        break;
      }
      if (f.kind == Framing::partial) {
        held(f);
        break;
      }
      check(f.size > 0 && f.size <= buffer_.size(), "a whole request longer than what arrived");
      whole(std::string_view(buffer_).substr(0, f.size), f);
      out_.requests.push_back({out_.taken, f.size, f.body});
      buffer_.erase(0, f.size);
      out_.taken += f.size;
      scanned_ = 0;
    }
    // A refusal comes when its reason has arrived, with however much more the last piece held.
    out_.held = out_.end == Framing::refused ? 0 : buffer_.size();
    check(out_.taken + buffer_.size() == arrived_, "bytes lost or made up");
    check(stream_.substr(out_.taken, buffer_.size()) == buffer_, "held bytes differ from what arrived");
  }

  const Outcome& outcome() const { return out_; }

 private:
  // A request handed to a worker: its header section ends at the first blank line, within the
  // bound; its body is what one Content-Length announced, within the bound; nothing frames a body
  // by Transfer-Encoding.
  void whole(std::string_view request, const Framing& f) const {
    const std::size_t end = request.find("\r\n\r\n");
    check(end != std::string_view::npos, "a whole request without the end of its header section");
    const std::size_t header = end + 4;
    for (std::size_t i = 0; i < end; ++i) {
      const char c = request[i];
      check(c != '\0' && (c != '\r' || request[i + 1] == '\n') && (c != '\n' || (i > 0 && request[i - 1] == '\r')),
            "a bare CR, LF or NUL in a header section handed on");
    }
    check(header <= bounds_.maxHeaderBytes, "a header section past the bound");
    check(f.body <= bounds_.maxBodyBytes, "a body past the bound");
    check(f.size == header + f.body, "a request longer or shorter than its header section and announced body");
    check(request.substr(0, f.size) == stream_.substr(out_.taken, f.size), "a request that is not what arrived");
    std::size_t at = request.find("\r\n");
    bool announced = false;
    while (at < end) {
      const std::size_t start = at + 2;
      at = request.find("\r\n", start);
      const std::string_view line = request.substr(start, at - start);
      const std::size_t colon = line.find(':');
      check(colon != 0 && colon != std::string_view::npos, "a header line without a name");
      const std::string_view name = line.substr(0, colon);
      check(!named(name, "transfer-encoding"), "a body framed by Transfer-Encoding");
      if (!named(name, "content-length")) continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      std::size_t n = 0;
      const auto [past, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      check(error == std::errc() && past == value.data() + value.size() && n == f.body,
            "a Content-Length that is not the body's length");
      announced = true;
    }
    check(announced || f.body == 0, "a body nobody announced");
  }

  // Not whole yet: what is held is one request's beginning, within the bounds.
  void held(const Framing& f) const {
    const std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
      check(buffer_.size() <= bounds_.maxHeaderBytes, "a header section held past the bound");
      check(f.body == 0, "a body announced before the header section ended");
    } else {
      check(end + 4 <= bounds_.maxHeaderBytes, "a header section held past the bound");
      check(f.body <= bounds_.maxBodyBytes, "a body held past the bound");
      check(buffer_.size() < end + 4 + f.body, "a whole request held back");
    }
    check(f.scanned <= buffer_.size() && buffer_.find("\r\n\r\n") >= f.scanned,
          "the search would start past the header section's end");
  }

  void refused(const Framing& f) const {
    const std::size_t end = buffer_.find("\r\n\r\n");
    const bool tooLong =
        end == std::string::npos ? buffer_.size() > bounds_.maxHeaderBytes : end + 4 > bounds_.maxHeaderBytes;
    switch (f.refusal.status) {
      case 431: check(tooLong, "a header section within the bound refused as too long"); break;
      case 400:
      case 411:
      case 413:
        check(!tooLong && end != std::string::npos,
              "a header section past the bound or not yet whole refused for another reason");
        break;
      default: check(false, "a refusal with an unexpected status");
    }
    check(!f.refusal.text.empty() && *f.refusal.reason != '\0', "a refusal without its text");
  }

  static bool named(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
      char c = name[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != lower[i]) return false;
    }
    return true;
  }

  std::string_view stream_;
  RequestBounds bounds_;
  bool remember_;
  std::string buffer_;
  std::size_t arrived_ = 0;
  std::size_t scanned_ = 0;
  Outcome out_;
};

// The pieces' sizes, from a small generator seeded by `seed`: mostly a few bytes, sometimes many.
std::vector<std::size_t> pieces(std::size_t total, std::uint8_t seed) {
  std::vector<std::size_t> sizes;
  std::uint32_t state = 0x9e3779b9u ^ (seed * 0x01000193u);
  while (total > 0) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const std::size_t n =
        std::min<std::size_t>(total, (state & 7) == 0 ? 1 + (state >> 8) % 512 : 1 + (state >> 8) % 6);
    sizes.push_back(n);
    total -= n;
  }
  return sizes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // 0xff picks the page server's own bounds; others, small ones that short inputs reach.
  const RequestBounds bounds = data[0] == 0xff ? RequestBounds{std::size_t{64} * 1024, std::size_t{50} * 1024 * 1024}
                                               : RequestBounds{4 + std::size_t{data[0]} * 2, std::size_t{data[1]} * 2};
  const std::string_view stream(reinterpret_cast<const char*>(data) + 3, size - 3);

  Connection whole(stream, bounds, true);
  whole.receive(stream.size());
  Connection cut(stream, bounds, true);
  Connection forgetful(stream, bounds, false);
  for (std::size_t n : pieces(stream.size(), data[2])) {
    cut.receive(n);
    forgetful.receive(n);
  }
  check(whole.outcome() == cut.outcome(), "pieces cut differently are framed differently");
  check(cut.outcome() == forgetful.outcome(), "where the search restarts changes the framing");
  return 0;
}
