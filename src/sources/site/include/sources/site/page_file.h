#pragma once
// The layout of one stored page of the page cache: six header lines, then the page's bytes.
//   KestrunePage 1 / address / fetch time (Unix seconds) / content type / length / checksum
// What is read back is untrusted (another program, a damaged disk): every number is checked
// against its range, and anything out of place makes the whole file unusable.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::sitescrape::pagefile {

struct Stored {
  long long fetchedAt = 0;  // seconds since the Unix epoch, within [0, kLatestTime]
  std::string contentType;
  std::string body;
};

// The latest fetch time a file may name: the end of the year 9999.
constexpr long long kLatestTime = 253402300799LL;

// The 64-bit FNV-1a hash of `bytes` from `basis`, as 16 lowercase hexadecimal digits: the
// checksum line of a page file, and (with two bases) the cache's file names.
constexpr std::uint64_t kHashBasis = 0xcbf29ce484222325ull;
std::string hashHex(std::string_view bytes, std::uint64_t basis = kHashBasis);

// Whether a text can stand on one header line.
bool fitsOnALine(std::string_view text);

std::string encode(std::string_view url, long long fetchedAt, std::string_view contentType, std::string_view body);

// std::nullopt unless `bytes` is a whole, undamaged page of `url` whose numbers are in range.
std::optional<Stored> decode(std::string_view url, std::string_view bytes);

}  // namespace kestrune::sitescrape::pagefile
