/*
 * Turns a fetched page into one block of bytes and back: six text lines, then the body unchanged.
 * Decoding compares the address with the one asked for, and the body with the length and hash in
 * those lines, so a cut file or a clash of file names yields nothing. The page cache also builds
 * its file names from hashHex, so changing the hash changes the names as well as the check.
 */
#include "sources/site/page_file.h"

#include <charconv>
#include <cstdint>
#include <fmt/format.h>

namespace kestrune::sitescrape::pagefile {
namespace {

constexpr std::string_view kMagic = "KestrunePage 1";

// A decimal number as the writer writes it (digits only, no sign, no blank, no leading zero)
// within [0, greatest].
template <typename Number>
bool parseNumber(std::string_view text, Number greatest, Number& out) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  // from_chars reports overflow through r.ec. `out` may already hold a number above `greatest`
  // when this returns false, so callers use it only on true.
  auto r = std::from_chars(text.data(), text.data() + text.size(), out, 10);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && out <= greatest;
}

}  // namespace

std::string hashHex(std::string_view bytes, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (const char c : bytes) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ between platforms.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return fmt::format("{:016x}", h);
}

bool fitsOnALine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

// The address and content type must each pass fitsOnALine, as PageCache::store checks; a line
// break in either would shift the lines after it. The body may hold line breaks because its length
// is written.
std::string encode(std::string_view url, long long fetchedAt, std::string_view contentType, std::string_view body) {
  std::string out;
  out.reserve(body.size() + url.size() + contentType.size() + 80);
  out.append(kMagic).append("\n");
  out.append(url).append("\n");
  out.append(std::to_string(fetchedAt)).append("\n");
  out.append(contentType).append("\n");
  out.append(std::to_string(body.size())).append("\n");
  out.append(hashHex(body)).append("\n");
  out.append(body);
  return out;
}

std::optional<Stored> decode(std::string_view url, std::string_view bytes) {
  std::string_view rest(bytes);
  std::string_view lines[6];
  for (auto& line : lines) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  if (lines[0] != kMagic || lines[1] != url || !fitsOnALine(lines[3])) return std::nullopt;
  Stored d;
  std::uint64_t length = 0;
  // The bounds on the time keep the cache's later subtraction of it from overflowing.
  if (!parseNumber(lines[2], kLatestTime, d.fetchedAt) || !parseNumber(lines[4], std::uint64_t(rest.size()), length))
    return std::nullopt;
  if (rest.size() != length || lines[5] != hashHex(rest)) return std::nullopt;
  d.contentType = std::string(lines[3]);
  d.body = std::string(rest);
  return d;
}

}  // namespace kestrune::sitescrape::pagefile
