#include "sources/site/page_cache.h"

#include "common/error.h"
#include "common/progress.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "sources/site/page_file.h"

#include <chrono>
#include <fmt/format.h>
#include <string_view>
#include <vector>

namespace kestrune::sitescrape {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".page";
constexpr std::string_view kSubfolder = "kestrune-pages";
constexpr std::string_view kMarkerName = "kestrune-page-cache.txt";
constexpr std::string_view kMarker =
    "KestrunePageCache 1\n"
    "Kestrune がページのキャッシュに使うフォルダーです。ここのファイルは Kestrune が書き、消します。\n"
    "This folder is the page cache of Kestrune, which writes and deletes the files in it.\n";
// Page files are a few hundred kilobytes; a larger file is none of the cache's.
constexpr std::uintmax_t kLargestPageFile = 256ull << 20;

long long systemSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A name as fileName makes it: 32 lowercase hexadecimal digits and ".page".
bool isPageName(std::string_view name) {
  if (name.size() != 32 + kExtension.size() || name.substr(32) != kExtension) return false;
  return name.substr(0, 32).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A temporary file of a page being written: a page name and writeAtomically's mark.
bool isPageTemporaryName(std::string_view name) {
  const size_t page = 32 + kExtension.size();
  return name.size() > page && isPageName(name.substr(0, page)) && files::isTemporaryName(files::fromUtf8(name));
}

long long writeOrder(fs::file_time_type t) { return t.time_since_epoch().count(); }

std::optional<std::string> readOwnFile(const fs::path& file, std::error_code& ec) {
  ec.clear();
  std::string bytes;
  const paths::FileRead read = paths::readRegularFile(file, kLargestPageFile, false, [&bytes](std::size_t size) {
    bytes.resize(size);
    return bytes.data();
  });
  switch (read.status) {
    case paths::FileRead::Status::ok: return bytes;
    case paths::FileRead::Status::missing: return std::nullopt;
    case paths::FileRead::Status::failed: ec = read.error; return std::nullopt;
    default: return std::nullopt;  // put there by another program: not a page
  }
}

// What the cache's subfolder holds, once it has been found to be the cache's own.
struct Survey {
  struct File {
    fs::path path;
    std::uintmax_t size = 0;
    fs::file_time_type written;
  };
  std::optional<std::string> refusal;  // why the folder is not the cache's
  std::error_code error;               // the folder could not be read
  std::vector<File> pages, temporaries;
};

// Whether the subfolder `pages` is there to be looked into, making it with `make` when it is
// missing; a link or a file in its place is refused.
bool folderThere(const fs::path& pages, bool make, Survey& out) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(pages, ec);
  if (ec && status.type() != fs::file_type::not_found) {
    out.error = ec;
    return false;
  }
  if (status.type() == fs::file_type::not_found) {
    if (!make) return false;
    fs::create_directories(pages, ec);
    if (ec) {
      out.error = ec;
      return false;
    }
  } else if (status.type() != fs::file_type::directory) {
    out.refusal = "フォルダーではないもの (シンボリックリンクなど) が置かれています";
    return false;
  }
  return true;
}

// Sorts what `pages` holds besides the marker into page files, temporary files and anything else
// (`strangers`). Nothing is followed through a symbolic link.
std::error_code listFolder(const fs::path& pages, Survey& out, std::vector<fs::path>& strangers) {
  std::error_code ec;
  fs::directory_iterator it(pages, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = files::toUtf8(p.filename());
    std::error_code fileError;
    const bool regular = it->symlink_status(fileError).type() == fs::file_type::regular;
    if (name == kMarkerName && regular) continue;
    const bool page = regular && isPageName(name), temporary = regular && isPageTemporaryName(name);
    if (!page && !temporary) {
      strangers.push_back(p);
      continue;
    }
    const auto size = page ? it->file_size(fileError) : 0;
    const auto written = fileError ? fs::file_time_type{} : it->last_write_time(fileError);
    if (fileError) continue;
    (page ? out.pages : out.temporaries).push_back({p, size, written});
  }
  return ec;
}

// Looks at the subfolder `pages`; with `make`, makes it (and its marker) when it is missing or
// empty. Nothing is followed through a symbolic link.
Survey survey(const fs::path& pages, bool make) {
  Survey out;
  if (!folderThere(pages, make, out)) return out;
  std::error_code ec;
  const fs::path marker = pages / files::fromUtf8(kMarkerName);
  const std::optional<std::string> mark = readOwnFile(marker, ec);
  if (ec) {
    out.error = ec;
    return out;
  }
  const bool marked = mark && mark->rfind("KestrunePageCache 1\n", 0) == 0;
  std::vector<fs::path> strangers;
  if (ec = listFolder(pages, out, strangers); ec) {
    out.error = ec;
    return out;
  }
  if (!strangers.empty()) {
    out.refusal = "Kestrune が書いていないもの (" + files::toUtf8(strangers.front().filename()) + " など " +
                  std::to_string(strangers.size()) + " 個) があります";
    return out;
  }
  if (!marked) {
    // A folder that holds pages but no marker is another program's that looks alike.
    if (!out.pages.empty() || !out.temporaries.empty() || mark) {
      out.refusal = "Kestrune のキャッシュの印 (" + std::string(kMarkerName) + ") がありません";
      return out;
    }
    if (!make) return out;
    files::writeAtomically(marker, kMarker, ec);
    if (ec) out.error = ec;
  }
  return out;
}

std::string refusalText(const fs::path& pages, const std::string& why) {
  return files::toUtf8(pages) + " は Kestrune のページのキャッシュとして使えません: " + why +
         "。このフォルダーを移すか、設定 pageCacheFolder で別のフォルダーを指定してください";
}

}  // namespace

PageCache::PageCache(const fs::path& folder, Limits limits, progress::Sink& progress, Clock clock)
    : folder_(pagesFolder(folder)),
      limits_(limits),
      clock_(clock ? std::move(clock) : Clock(systemSeconds)),
      progress_(progress) {}

std::string PageCache::fileName(const std::string& url) {
  // Two independent 64-bit hashes; the address inside the file settles any clash.
  return pagefile::hashHex(url) + pagefile::hashHex(url, 0x84222325cbf29ce4ull) + std::string(kExtension);
}

fs::path PageCache::pagesFolder(const fs::path& folder) { return folder / files::fromUtf8(kSubfolder); }

void PageCache::giveUp(const std::string& what, const std::error_code& ec) {
  giveUp(what + " " + files::toUtf8(folder_) + ": " + paths::errorText(ec));
}

void PageCache::giveUp(const std::string& why) {
  if (disabled_) return;
  disabled_ = true;
  progress_.report(progress::Message{"ページのキャッシュを使えないため、キャッシュなしで続けます (" + why + ")"});
}

bool PageCache::ready() {
  if (disabled_) return false;
  if (scanned_) return true;
  scanned_ = true;
  const Survey found = survey(folder_, true);
  if (found.error) {
    giveUp("フォルダーを使えません", found.error);
    return false;
  }
  if (found.refusal) {
    giveUp(refusalText(folder_, *found.refusal));
    return false;
  }
  for (const auto& t : found.temporaries) {
    // Left by a run that stopped mid-write, unless another run writes it now.
    if (fs::file_time_type::clock::now() - t.written > std::chrono::hours(1)) paths::removeFile(t.path);
  }
  for (const auto& p : found.pages) track(files::toUtf8(p.path.filename()), p.size, writeOrder(p.written));
  trim();
  return !disabled_;
}

void PageCache::track(const std::string& name, std::uintmax_t size, long long order) {
  if (auto it = entries_.find(name); it != entries_.end()) {
    totalBytes_ -= it->second.size;
    byAge_.erase({it->second.order, name});
  }
  entries_[name] = {size, order};
  byAge_.insert({order, name});
  totalBytes_ += size;
}

void PageCache::trim() {
  while (totalBytes_ > limits_.maxBytes && !byAge_.empty()) {
    const auto oldest = *byAge_.begin();
    std::error_code ec;
    fs::remove(folder_ / files::fromUtf8(oldest.second), ec);
    if (ec) {
      giveUp("古いページを消せません", ec);
      return;
    }
    byAge_.erase(byAge_.begin());
    totalBytes_ -= entries_.at(oldest.second).size;
    entries_.erase(oldest.second);
    if (auto kept = keptNames_.find(oldest.second); kept != keptNames_.end()) {
      keptUrls_.erase(kept->second);
      keptNames_.erase(kept);
    }
  }
}

std::optional<PageCache::Page> PageCache::find(const std::string& url) {
  std::lock_guard l(mutex_);
  if (limits_.maxAgeSeconds <= 0 || !pagefile::fitsOnALine(url) || !ready()) return std::nullopt;
  const std::string name = fileName(url);
  if (!entries_.count(name)) return std::nullopt;
  const fs::path file = folder_ / files::fromUtf8(name);
  std::error_code ec;
  std::optional<std::string> bytes = readOwnFile(file, ec);
  if (ec) {
    giveUp("ページを読めません", ec);
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  std::optional<pagefile::Stored> decoded = pagefile::decode(url, *bytes);
  if (!decoded) return std::nullopt;  // cut short, damaged, or another address: fetched again
  // Both times lie within [0, year 9999] (a clock that says otherwise reuses nothing).
  const long long now = clock_();
  if (now < 0 || now > pagefile::kLatestTime) return std::nullopt;
  const long long age = now - decoded->fetchedAt;
  if (age < 0 || static_cast<double>(age) >= limits_.maxAgeSeconds) return std::nullopt;
  reusedUrls_.insert(url);
  keptUrls_.insert(url);
  keptNames_[name] = url;
  return Page{std::move(decoded->contentType), std::move(decoded->body)};
}

void PageCache::store(const std::string& url, const Page& page) {
  std::lock_guard l(mutex_);
  if (!pagefile::fitsOnALine(url) || !pagefile::fitsOnALine(page.contentType) || !ready()) return;
  const long long now = clock_();
  if (now < 0 || now > pagefile::kLatestTime) return;
  const std::string name = fileName(url);
  const std::string bytes = pagefile::encode(url, now, page.contentType, page.body);
  std::error_code ec;
  const fs::path file = folder_ / files::fromUtf8(name);
  files::writeAtomically(file, bytes, ec);
  if (ec) {
    giveUp("ページを書き込めません " + files::toUtf8(file) + ": " + paths::errorText(ec));
    return;
  }
  track(name, bytes.size(), writeOrder(fs::file_time_type::clock::now()));
  keptUrls_.insert(url);
  keptNames_[name] = url;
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

int PageCache::clear(const fs::path& folder) {
  const fs::path pages = pagesFolder(folder);
  const Survey found = survey(pages, false);
  if (found.error)
    throw Error(ErrorKind::file,
                "キャッシュのフォルダーを読めません: " + files::toUtf8(pages) + ": " + paths::errorText(found.error));
  if (found.refusal) throw Error(ErrorKind::file, refusalText(pages, *found.refusal) + "。何も消していません");
  int removed = 0;
  for (const auto* list : {&found.pages, &found.temporaries}) {
    for (const auto& f : *list) {
      std::error_code ec;
      fs::remove(f.path, ec);  // the entry itself: it was a regular file when looked at
      if (ec)
        throw Error(ErrorKind::file,
                    "キャッシュのファイルを消せません: " + files::toUtf8(f.path) + ": " + paths::errorText(ec));
      if (list == &found.pages) ++removed;
    }
  }
  return removed;
}

}  // namespace kestrune::sitescrape
