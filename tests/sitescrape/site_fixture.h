#pragma once
// The scraper as the site tests wire it: a recording clock, a recording sink and a fetcher with
// the site's policy, handed to the scraper as a SiteConfig for the fake site or any address.
#include "fake_site.h"
#include "sources/site/page_cache.h"
#include "sources/site/site.h"
#include "sources/site/waiter.h"
#include "support/recorders.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::testing {

// The information page the tests' requests name in their User-Agent.
inline const char* const kInfoPage = "https://kestrune.example/about";

// A code and a date as the scraper takes them (checked when made).
inline sitescrape::SiteCode code(std::string_view text) { return sitescrape::SiteCode(text, "code"); }
inline sitescrape::SiteDate day(std::string_view text) { return sitescrape::SiteDate(text, "date"); }

// What the scraper is handed, pointed at no site of its own. `onSleep` sees every pause (e.g. to
// open a port during one).
struct SiteWiring {
  explicit SiteWiring(std::function<void(double)> onSleep = nullptr) : sleeps(std::move(onSleep)) {}

  // The scraper's configuration for the site at `baseUrl`, keeping pages in `cache` when given.
  sitescrape::SiteConfig configFor(const std::string& baseUrl, sitescrape::PageCache* cache = nullptr) {
    return {baseUrl, kInfoPage, fetcher, reports, cache};
  }

  SleepRecorder sleeps;
  SinkRecorder reports;
  fetch::Fetcher fetcher{sleeps, sitescrape::waiter::policy()};
};

// The same with a fake site of its own.
struct SiteRig : SiteWiring {
  using SiteWiring::SiteWiring;
  sitescrape::SiteConfig config(sitescrape::PageCache* cache = nullptr) { return configFor(site.baseUrl(), cache); }

  FakeSite site;
};

// A test (fixture) against the fake site.
struct SiteTest : ::testing::Test, SiteRig {};

// One field of every stop of a train, texts as they are and other values as JSON text.
inline std::vector<std::string> column(const boost::json::value& train, const char* key) {
  std::vector<std::string> out;
  for (auto& stop : train.at("timetable").as_array()) {
    const boost::json::value& v = stop.at(key);
    out.push_back(v.is_string() ? std::string(v.get_string()) : boost::json::serialize(v));
  }
  return out;
}

}  // namespace kestrune::testing
