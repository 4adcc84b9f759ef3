/*
 * SetUp writes a settings file that points the program at the fake site and at a cache under the
 * test's own folder, and makes the output folder. fetch() builds the arguments of a run that reads
 * that same file, so the two must agree on its path. cachedPages() counts the pages such runs
 * leave on disk.
 */
#pragma once
// A command-line site run against a fake site on 127.0.0.1, with its page cache in the test's
// folder: the fixture of the command-line tests that fetch.
#include "../sitescrape/fake_site.h"
#include "shell_test_support.h"
#include "sources/site/page_cache.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrune::shell {

class SiteCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const boost::json::object settings{
        {"siteBaseUrl", site.baseUrl()}, {"infoPageUrl", "http://x/"}, {"pageCacheFolder", paths::toUtf8(cache)}};
    testing::writeBytes(dir.path / "settings.json", boost::json::serialize(settings));
    std::filesystem::create_directories(out);
  }
  std::vector<std::string> fetch(const char* wait) const {
    return {"fetch",       "ekitan",
            "--line-name", "テスト線",
            "--line-id",   "L1",
            "--date",      "20201017",
            "--wait",      wait,
            "--output",    "json",
            "--settings",  paths::toUtf8(dir.path / "settings.json"),
            "--dir",       paths::toUtf8(out)};
  }
  size_t cachedPages() const {
    size_t n = 0;
    std::error_code ec;
    // With an error code in place of exceptions, a folder that cannot be opened, such as one not
    // made yet, counts as 0 pages.
    for (std::filesystem::directory_iterator it(sitescrape::PageCache::pagesFolder(cache), ec), end; !ec && it != end;
         it.increment(ec))
      n += it->path().extension() == ".page";
    return n;
  }
  kestrune::testing::FakeSite site;
  testing::TempDir dir;
  // Members are initialized in the order declared, so out and cache must stay below dir.
  std::filesystem::path out = dir.path / "out";
  std::filesystem::path cache = dir.path / "cache";
};

}  // namespace kestrune::shell
