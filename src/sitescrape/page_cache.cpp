/*
 * Keeps fetched pages as files in one folder, so that a later request for the same address can be
 * answered from disk. store writes a page with its address, time, length and checksum, and find
 * returns it only if these fit and it is young enough. The first use scans the folder; from then
 * on entries_, byAge_ and totalBytes_ mirror it and tell trim which files to delete. ready, track,
 * trim and giveUp expect their caller to hold mutex_. When the folder or a page cannot be used,
 * giveUp turns the cache off and the conversion goes on without it.
 */
#include "sitescrape/page_cache.h"

#include "common/atomic_file.h"
#include "common/error.h"
#include "common/progress.h"

#include <boost/json.hpp>

#include <charconv>
#include <chrono>
#include <fmt/format.h>
#include <string_view>
#include <vector>

namespace kestrune::sitescrape {
namespace fs = std::filesystem;

namespace {

// decode turns down a file with another first line, so a change of the layout needs a new value
// here; older pages then count as misses.
constexpr std::string_view kMagic = "KestrunePage 1";
constexpr std::string_view kExtension = ".page";

// The basis is a parameter so that one address can give two different hashes. The product wraps
// modulo 2^64, and unsigned char keeps bytes above 0x7F from being sign-extended.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t basis) {
  std::uint64_t h = basis;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}
std::uint64_t checksum(std::string_view bytes) { return fnv1a(bytes, 0xcbf29ce484222325ull); }

// Zero padding fixes the width: 255 gives "00000000000000ff". File names therefore have 32 digits
// before the extension.
std::string hex(std::uint64_t v) { return fmt::format("{:016x}", v); }

long long systemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Text of one header line: nothing that would break the line layout.
bool fitsOnALine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

template <typename Number>
bool parseNumber(std::string_view text, Number& out) {
  // The whole text has to be the number: "12x" stops at the x and fails, as do an empty text, a
  // leading space and a value too large for the type.
  auto r = std::from_chars(text.data(), text.data() + text.size(), out, 10);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && !text.empty();
}

// The header lines of a stored page, then its bytes:
//   KestrunePage 1 / address / fetch time (Unix seconds) / content type / length / checksum
std::string encode(const std::string& url, long long fetchedAt, const PageCache::Page& page) {
  // The address and content type must hold no line break, which store checks first. The body may
  // hold any bytes, since it comes last and its length is known.
  std::string out;
  out.reserve(page.body.size() + url.size() + 128);
  out.append(kMagic).append("\n");
  out.append(url).append("\n");
  out.append(std::to_string(fetchedAt)).append("\n");
  out.append(page.contentType).append("\n");
  out.append(std::to_string(page.body.size())).append("\n");
  out.append(hex(checksum(page.body))).append("\n");
  out.append(page.body);
  return out;
}

struct Decoded {
  long long fetchedAt = 0;
  PageCache::Page page;
};

// std::nullopt unless the file is a whole page of `url`.
std::optional<Decoded> decode(const std::string& url, const std::string& bytes) {
  std::string_view rest(bytes);
  std::string_view lines[6];
  // Each round cuts one line off, so after six rounds rest is exactly the body, line breaks
  // included.
  for (auto& line : lines) {
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  if (lines[0] != kMagic || lines[1] != url) return std::nullopt;
  Decoded d;
  std::uint64_t length = 0;
  if (!parseNumber(lines[2], d.fetchedAt) || !parseNumber(lines[4], length)) return std::nullopt;
  // The length is compared first, so a file cut short is turned down without hashing it.
  if (rest.size() != length || lines[5] != hex(checksum(rest))) return std::nullopt;
  d.page.contentType = std::string(lines[3]);
  d.page.body = std::string(rest);
  return d;
}

bool isPageFile(const fs::path& p) { return p.extension() == fs::path(kExtension); }

// The count is in the file clock's own unit and serves only to sort files by age, not as a time of
// day.
long long writeOrder(fs::file_time_type t) { return t.time_since_epoch().count(); }

}  // namespace

// The folder is not touched here but at the first use. An empty clock means the system time; a
// caller can pass its own to control the age of pages.
PageCache::PageCache(fs::path folder, Limits limits, progress::Sink& progress, Clock clock)
    : folder_(std::move(folder)),
      limits_(limits),
      clock_(clock ? std::move(clock) : Clock(systemSeconds)),
      progress_(progress) {}

std::string PageCache::fileName(const std::string& url) {
  // Two independent 64-bit hashes; the address inside the file settles any clash.
  return hex(fnv1a(url, 0xcbf29ce484222325ull)) + hex(fnv1a(url, 0x84222325cbf29ce4ull)) + std::string(kExtension);
}

void PageCache::giveUp(const std::string& what, const std::error_code& ec) {
  // Only the first failure is reported; later ones return here.
  if (disabled_) return;
  disabled_ = true;
  progress_.report(progress::Message{"ページのキャッシュを使えないため、キャッシュなしで続けます (" + what + " " +
                                     files::toUtf8(folder_) + ": " + ec.message() + ")"});
}

bool PageCache::ready() {
  if (disabled_) return false;
  if (scanned_) return true;
  // Set before the scan, so it runs at most once. If it fails, disabled_ answers the later calls.
  scanned_ = true;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    giveUp("フォルダーを作れません", ec);
    return false;
  }
  fs::directory_iterator it(folder_, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::error_code fileError;
    if (files::isTemporaryName(p)) {
      // Left by a run that stopped mid-write, unless another program writes it now.
      const auto written = fs::last_write_time(p, fileError);
      if (!fileError && fs::file_time_type::clock::now() - written > std::chrono::hours(1)) fs::remove(p, fileError);
      continue;
    }
    if (!isPageFile(p) || !it->is_regular_file(fileError)) continue;
    const auto size = it->file_size(fileError);
    const auto written = fileError ? fs::file_time_type{} : fs::last_write_time(p, fileError);
    // A file whose size or time cannot be read, such as one that vanished during the scan, is left
    // out without turning the cache off.
    if (!fileError) track(files::toUtf8(p.filename()), size, writeOrder(written));
  }
  if (ec) {
    giveUp("フォルダーを読めません", ec);
    return false;
  }
  trim();
  // trim may have given up, so disabled_ is read again.
  return !disabled_;
}

void PageCache::track(const std::string& name, std::uintmax_t size, long long order) {
  // A page stored again must first lose its old size and age key, or it would be counted twice.
  // Replacing 300 bytes by 500 takes off 300 and adds 500.
  if (auto it = entries_.find(name); it != entries_.end()) {
    totalBytes_ -= it->second.size;
    byAge_.erase({it->second.order, name});
  }
  entries_[name] = {size, order};
  byAge_.insert({order, name});
  totalBytes_ += size;
}

void PageCache::trim() {
  // With a limit of 1000 and files of 400, 400 and 300 bytes, the total of 1100 costs the oldest
  // file and leaves 700. A total equal to the limit is allowed, and a page larger than the limit
  // is itself removed.
  while (totalBytes_ > limits_.maxBytes && !byAge_.empty()) {
    // This has to be a copy, because the name is still needed after the set's element is erased.
    const auto oldest = *byAge_.begin();
    std::error_code ec;
    // A file that is already gone is no error for remove, so its entry is still cleared below.
    fs::remove(folder_ / files::fromUtf8(oldest.second), ec);
    if (ec) {
      giveUp("古いページを消せません", ec);
      return;
    }
    byAge_.erase(byAge_.begin());
    totalBytes_ -= entries_.at(oldest.second).size;
    entries_.erase(oldest.second);
    // A page used in this run also leaves the kept sets, so kept() counts only pages that are
    // still stored.
    if (auto kept = keptNames_.find(oldest.second); kept != keptNames_.end()) {
      keptUrls_.erase(kept->second);
      keptNames_.erase(kept);
    }
  }
}

std::optional<PageCache::Page> PageCache::find(const std::string& url) {
  std::lock_guard l(mutex_);
  // The order matters: ready() comes last, so an age limit of zero or less returns before the
  // folder is created or scanned.
  if (limits_.maxAgeSeconds <= 0 || !fitsOnALine(url) || !ready()) return std::nullopt;
  const std::string name = fileName(url);
  if (!entries_.count(name)) return std::nullopt;
  const fs::path file = folder_ / files::fromUtf8(name);
  std::error_code ec;
  std::optional<std::string> bytes = files::readWhole(file, ec);
  if (ec) {
    giveUp("ページを読めません", ec);
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  std::optional<Decoded> decoded = decode(url, *bytes);
  if (!decoded) return std::nullopt;  // cut short, damaged, or another address: fetched again
  const long long age = clock_() - decoded->fetchedAt;
  // With a limit of 3600 seconds, an age of 3599 is accepted and 3600 is not. A negative age, as
  // after the clock was set back, counts as a miss.
  if (age < 0 || static_cast<double>(age) >= limits_.maxAgeSeconds) return std::nullopt;
  reusedUrls_.insert(url);
  keptUrls_.insert(url);
  keptNames_[name] = url;
  return std::move(decoded->page);
}

void PageCache::store(const std::string& url, const Page& page) {
  std::lock_guard l(mutex_);
  if (!fitsOnALine(url) || !fitsOnALine(page.contentType) || !ready()) return;
  const std::string name = fileName(url);
  const std::string bytes = encode(url, clock_(), page);
  std::error_code ec;
  files::writeAtomically(folder_ / files::fromUtf8(name), bytes, ec);
  if (ec) {
    giveUp("ページを書き込めません", ec);
    return;
  }
  track(name, bytes.size(), writeOrder(fs::file_time_type::clock::now()));
  keptUrls_.insert(url);
  keptNames_[name] = url;
  // Trimming comes after the bookkeeping, so if the new page itself has to go, its entries go with
  // it.
  trim();
}

int PageCache::reused() const {
  std::lock_guard l(mutex_);
  return static_cast<int>(reusedUrls_.size());
}

int PageCache::kept() const {
  std::lock_guard l(mutex_);
  return static_cast<int>(keptUrls_.size());
}

// Works on the folder alone and updates no PageCache object. Failures are thrown here instead of
// going through giveUp, and a missing folder counts as zero pages.
int PageCache::clear(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    if (ec)
      throw Error(ErrorKind::os, "キャッシュのフォルダーを読めません: " + files::toUtf8(folder) + ": " + ec.message());
    return 0;
  }
  // The paths are gathered first because it is unspecified whether a directory iterator notices
  // files removed while it runs.
  std::vector<fs::path> doomed;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (isPageFile(it->path()) || files::isTemporaryName(it->path())) doomed.push_back(it->path());
  if (ec)
    throw Error(ErrorKind::os, "キャッシュのフォルダーを読めません: " + files::toUtf8(folder) + ": " + ec.message());
  int pages = 0;
  for (const auto& p : doomed) {
    fs::remove(p, ec);
    // Files removed before the failure stay removed.
    if (ec) throw Error(ErrorKind::os, "キャッシュのファイルを消せません: " + files::toUtf8(p) + ": " + ec.message());
    // Temporary files are deleted too but not counted as pages.
    if (isPageFile(p)) ++pages;
  }
  return pages;
}

}  // namespace kestrune::sitescrape
