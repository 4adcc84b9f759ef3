// The HTML wrapper and the site's page readers on mutated pages. The first byte picks which page
// of the stand-in site the rest replaces; the whole line is then read from that site, and the
// page itself is queried through the HTML wrapper.
//
// Its seeds are the fixture pages of tests/fixtures/site, each behind the byte that picks it.
// They are not kept as copies: run with KESTRUNE_FUZZ_SEEDS=FOLDER, the harness writes them
// there and ends (scripts/fuzz.sh does so before each run).
#include "../sitescrape/fake_site.h"
#include "common/error.h"
#include "common/progress.h"
#include "net/fetch.h"
#include "sources/site/scraper.h"
#include "sources/site/waiter.h"
#include "text/html.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr const char* kPages[] = {
    "line-L1.html",       "station-s1.html",    "station-s2.html",     "station-s3.html",
    "station-s4.html",    "train-1-A-101.html", "train-1-B-102.html",  "train-1-C-103.html",
    "train-2-D-104.html", "train-2-E-104.html", "common-blessed1.css",
};
constexpr size_t kPageCount = sizeof kPages / sizeof kPages[0];

// No pauses.
class NoSleep final : public kestrune::fetch::Clock {
 public:
  void sleep(double, const kestrune::cancel::Token&) override {}
  double now() override { return 0; }
};

// What every run is handed: the stand-in site, a fetcher that never sleeps, and a sink that drops
// every report. Made once, for the harness's life.
struct Harness {
  kestrune::testing::FakeSite site;
  NoSleep clock;
  kestrune::fetch::Fetcher fetcher{clock, kestrune::sitescrape::waiter::policy()};
  kestrune::progress::NullSink quiet;
};

Harness& harness() {
  static auto* h = new Harness();
  return *h;
}

void queryPage(std::string_view page) {
  using namespace kestrune;
  const auto doc = html::Document::parse(page);
  for (const char* selector : {"a", "li.ek-train-tx", "tr td:first-child", "div > p:last-child, span"}) {
    for (const auto& node : doc.select(selector)) {
      (void)node.attributes();
      (void)node.text();
      (void)node.textNodes();
      (void)node.innerHtml();
      (void)node.parent();
    }
  }
}

// Writes one seed per page into `folder`: the page's index byte, then the fixture page. False,
// with a message, when a page is missing or a file cannot be written.
bool writeSeeds(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (size_t i = 0; i < kPageCount; ++i) {
    const std::string page = kestrune::testing::FakeSite::fixture(kPages[i]);
    if (page.empty()) {
      std::fprintf(stderr, "site_pages: fixture page %s is missing or empty\n", kPages[i]);
      return false;
    }
    std::ofstream out(folder / kPages[i], std::ios::binary | std::ios::trunc);
    out.put(static_cast<char>(i));
    out << page;
    if (!out.flush()) {
      std::fprintf(stderr, "site_pages: cannot write the seed %s in %s\n", kPages[i], folder.string().c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("KESTRUNE_FUZZ_SEEDS")) std::exit(writeSeeds(folder) ? 0 : 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrune;
  if (size == 0) return 0;
  Harness& h = harness();
  auto& fake = h.site;
  const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = kPages[data[0] % kPageCount];
  try {
    queryPage(page);
  } catch (const Error&) {
  }
  for (const char* other : kPages) fake.replace(other, "");
  // An empty replacement serves the fixture; a page cut to nothing is served as one blank.
  fake.replace(file, page.empty() ? std::string(" ") : page);
  try {
    (void)sitescrape::load({fake.baseUrl(), "https://kestrune.test/about", h.fetcher, h.quiet}, "テスト線",
                           sitescrape::SiteCode("L1", "lineId"), sitescrape::SiteDate("20201017", "inputDate"),
                           std::nullopt, std::nullopt);
  } catch (const Error&) {
  }
  return 0;
}
