// The HTML wrapper and the site's page readers on mutated pages. The first byte picks which page
// of the stand-in site the rest replaces; the whole line is then read from that site, and the
// page itself is queried through the HTML wrapper.
#include "../sitescrape/fake_site.h"
#include "common/error.h"
#include "common/fetch.h"
#include "common/html.h"
#include "common/progress.h"
#include "sitescrape/scraper.h"
#include "sitescrape/waiter.h"

#include <cstddef>
#include <cstdint>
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

}  // namespace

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
    (void)sitescrape::load({fake.baseUrl(), "https://kestrune.test/about", h.fetcher, h.quiet}, "テスト線", "L1",
                           "20201017", std::nullopt, std::nullopt);
  } catch (const Error&) {
  }
  return 0;
}
