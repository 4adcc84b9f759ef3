#pragma once
// Pages of the site kept on disk between runs, so that a run that failed, was cancelled or was
// closed resumes where it stopped. One file per page, named after its full address and holding
// the address, the time it was fetched, its content type and its bytes with their length and a
// checksum: a file cut short or damaged is never used. Files are written whole or not at all.
// The folder is bounded in size; the files written longest ago go first.
//
// The cache only ever deletes what it wrote. The folder it is given may hold anything (the
// user's Downloads): the pages go into a subfolder of its own ("kestrune-pages") that carries a
// marker file. A subfolder without the marker that is not empty, or one that holds anything
// besides the marker, page files and temporary files of the cache (another file, a folder, a
// symbolic link), is refused; the subfolder itself must not be a symbolic link; page files are
// read without following links.
//
// A cache that cannot be read or written is given up for the rest of the run with one message
// on the scraper's sink; it never fails a run.
#include "common/progress.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace kestrune::sitescrape {

class PageCache {
 public:
  struct Limits {
    double maxAgeSeconds = 24 * 3600.0;  // a page is reused while younger; 0: never reused
    std::uintmax_t maxBytes = 500ull * 1000 * 1000;
  };
  // Seconds since the Unix epoch (tests move it).
  using Clock = std::function<long long()>;

  struct Page {
    std::string contentType;
    std::string body;
  };

  // A cache that cannot be used (its folder cannot be made or read) is given up with a note to
  // `progress`; the run goes on without it.
  PageCache(const std::filesystem::path& folder, Limits limits, progress::Sink& progress, Clock clock = nullptr);

  // The page stored for `url` when it is whole and younger than the age.
  std::optional<Page> find(const std::string& url);
  // Keeps `page` for `url`, then drops the oldest files while the folder is above its bound.
  void store(const std::string& url, const Page& page);

  // Pages that this object found in the cache.
  int reused() const;
  // Pages of this object's run that are on disk now: those found plus those stored.
  int kept() const;

  // Removes every page file (and left-over temporary file) of the cache in `folder`; the number
  // of pages removed. Throws kestrune::Error (kind file), removing nothing, when the cache's
  // subfolder is not one the cache made or holds anything else, and when it cannot be emptied.
  static int clear(const std::filesystem::path& folder);

  // The subfolder that holds the pages of the cache in `folder`.
  static std::filesystem::path pagesFolder(const std::filesystem::path& folder);

  // The file name of a page's address (exposed for tests that damage a stored page).
  static std::string fileName(const std::string& url);

 private:
  struct Entry {
    std::uintmax_t size = 0;
    long long order = 0;  // when written: the oldest is dropped first
  };

  bool ready();  // scans the folder once; false when the cache is given up
  void giveUp(const std::string& what, const std::error_code& ec);
  void giveUp(const std::string& why);
  void track(const std::string& name, std::uintmax_t size, long long order);
  void trim();

  const std::filesystem::path folder_;  // the subfolder of the pages
  const Limits limits_;
  const Clock clock_;

  mutable std::mutex mutex_;
  bool scanned_ = false, disabled_ = false;
  progress::Sink& progress_;
  std::unordered_map<std::string, Entry> entries_;
  std::set<std::pair<long long, std::string>> byAge_;
  std::uintmax_t totalBytes_ = 0;
  long long nextOrder_ = 0;
  std::set<std::string> reusedUrls_, keptUrls_;
  std::unordered_map<std::string, std::string> keptNames_;  // file name -> address, this run's
};

}  // namespace kestrune::sitescrape
