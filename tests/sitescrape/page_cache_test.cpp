// The page cache on its own (whole pages only, age, size bound, clearing, an unusable folder) and
// site runs that resume from it against the fake site.
#include "sources/site/page_cache.h"
#include "common/error.h"
#include "model/json_form.h"
#include "site_fixture.h"
#include "sources/site/scraper.h"
#include "support/expect_error.h"
#include "support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

using namespace kestrune;
using namespace kestrune::sitescrape;
using kestrune::testing::code;
using kestrune::testing::day;
namespace fs = std::filesystem;
using kestrune::testing::FakeSite;
using kestrune::testing::SinkRecorder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The cache's folder, not made yet, in a folder of the test's own.
struct Folder {
  kestrune::testing::TempFolder parent{"kestrune-cache"};
  const fs::path path = parent.path() / "pages";
  // The cache's own subfolder.
  fs::path store() const { return PageCache::pagesFolder(path); }
  std::vector<fs::path> pages() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(store(), ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".page") out.push_back(it->path());
    return out;
  }
  std::uintmax_t bytes() const {
    std::uintmax_t total = 0;
    for (const auto& p : pages()) total += fs::file_size(p);
    return total;
  }
};

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A clock that tests move by hand.
struct Clock {
  long long now = 1'700'000'000;
  PageCache::Clock function() {
    return [this] { return now; };
  }
};

PageCache::Limits limits(double ageHours, std::uintmax_t maxBytes = 500'000'000) {
  PageCache::Limits l;
  l.maxAgeSeconds = ageHours * 3600;
  l.maxBytes = maxBytes;
  return l;
}

// A test of the cache on its own: a folder of its own, a clock moved by hand and a recording sink.
struct PageCacheFile : ::testing::Test {
  // A cache on the folder that reuses pages younger than `ageHours` and keeps at most `maxBytes`.
  PageCache openCache(double ageHours = 24, std::uintmax_t maxBytes = 500'000'000) {
    return PageCache(folder.path, limits(ageHours, maxBytes), reports, clock.function());
  }

  Folder folder;
  Clock clock;
  SinkRecorder reports;
};

constexpr char kBody[] = "<p>\x93\x8c\x8b\x9e</p>\0tail";  // Shift_JIS bytes and a NUL inside
const PageCache::Page kPage{"text/html; charset=Shift_JIS", std::string(kBody, sizeof kBody - 1)};

}  // namespace

TEST_F(PageCacheFile, APageComesBackWholeForItsOwnAddressOnly) {
  {
    PageCache cache = openCache();
    cache.store("http://h/a?dt=1", kPage);
    EXPECT_EQ(cache.kept(), 1);
  }
  PageCache cache = openCache();
  auto found = cache.find("http://h/a?dt=1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->body, kPage.body);  // binary bytes, a NUL included
  EXPECT_EQ(found->contentType, kPage.contentType);
  for (const char* other : {"http://h/a?dt=2", "http://h/a", "http://h/a?dt=1&x", "http://h2/a?dt=1"})
    EXPECT_FALSE(cache.find(other)) << other;
  EXPECT_EQ(cache.reused(), 1);
  EXPECT_EQ(cache.kept(), 1);
}

TEST_F(PageCacheFile, APageIsReusedOnlyWhileYoungerThanTheAge) {
  openCache().store("http://h/a", kPage);
  struct Case {
    double ageHours;
    long long later;  // seconds after the page was stored
    bool reused;
  };
  const Case cases[] = {{24, 0, true},          {24, 23 * 3600 + 3599, true},
                        {24, 24 * 3600, false}, {24, 30 * 3600, false},
                        {1, 3601, false},       {0, 0, false},
                        {24, -600, false}};  // stored "in the future": the clock went back
  const long long stored = clock.now;
  for (const auto& c : cases) {
    clock.now = stored + c.later;
    PageCache cache = openCache(c.ageHours);
    EXPECT_EQ(cache.find("http://h/a").has_value(), c.reused) << c.ageHours << " h, " << c.later << " s later";
  }
}

TEST_F(PageCacheFile, AFileCutShortOrDamagedIsNotUsed) {
  const std::string url = "http://h/train?tx=1";
  openCache().store(url, kPage);
  const fs::path file = folder.store() / PageCache::fileName(url);
  const std::string whole = readFile(file);
  ASSERT_GT(whole.size(), kPage.body.size());

  std::string flipped = whole;
  flipped.back() ^= 0x01;
  const std::pair<const char*, std::string> damages[] = {
      {"one byte short", whole.substr(0, whole.size() - 1)},
      {"body missing", whole.substr(0, whole.size() - kPage.body.size())},
      {"header cut", whole.substr(0, 20)},
      {"empty", ""},
      {"a byte changed", flipped},
      {"a byte too many", whole + "x"},
  };
  for (const auto& [what, bytes] : damages) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    PageCache cache = openCache();
    EXPECT_FALSE(cache.find(url)) << what;
    EXPECT_EQ(cache.reused(), 0) << what;
  }
  // A temporary file left by a write that never finished is never read as the page.
  fs::remove(file);
  std::ofstream(fs::path(file.string() + ".tmp-1-0"), std::ios::binary) << whole;
  EXPECT_FALSE(openCache().find(url));
}

TEST_F(PageCacheFile, TheSizeBoundDropsTheOldestFirst) {
  const std::string body(1000, 'x');
  auto url = [](int i) { return "http://h/p" + std::to_string(i); };
  PageCache probe = openCache();
  probe.store(url(0), {"text/html", body});
  const std::uintmax_t one = folder.bytes();
  PageCache::clear(folder.path);

  // Room for three pages: the fourth and fifth push out the first and the second.
  PageCache cache = openCache(24, 3 * one + one / 2);
  for (int i = 1; i <= 5; ++i) {
    cache.store(url(i), {"text/html", body});
    EXPECT_LE(folder.bytes(), 3 * one + one / 2) << "after page " << i;
  }
  EXPECT_EQ(cache.kept(), 3);  // what the run leaves on disk, not what it wrote
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(cache.find(url(i)).has_value(), i >= 3) << url(i);

  // A folder above the bound (a smaller bound since) is brought under it on first use, by the
  // time each file was written.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(10);
  for (int i = 3; i <= 5; ++i)
    fs::last_write_time(folder.store() / PageCache::fileName(url(i)), base + std::chrono::hours(8 - i));  // 5 oldest
  PageCache smaller = openCache(24, 2 * one);
  EXPECT_FALSE(smaller.find(url(5)));
  EXPECT_TRUE(smaller.find(url(3)));
  EXPECT_TRUE(smaller.find(url(4)));
  EXPECT_LE(folder.bytes(), 2 * one);
}

TEST_F(PageCacheFile, ClearRemovesPagesAndLeftoversOnly) {
  PageCache cache = openCache();
  for (const char* u : {"http://h/1", "http://h/2", "http://h/3"}) cache.store(u, kPage);
  const fs::path leftover = folder.store() / (PageCache::fileName("http://h/4") + ".tmp-5-1");
  std::ofstream(leftover) << "partial";
  // Files of the user beside the cache's subfolder, named like the cache's own.
  for (const char* name : {"notes.txt", "x.page", "x.page.tmp-5-1"}) std::ofstream(folder.path / name) << "not ours";

  EXPECT_EQ(PageCache::clear(folder.path), 3);
  EXPECT_TRUE(folder.pages().empty());
  EXPECT_FALSE(fs::exists(leftover));
  for (const char* name : {"notes.txt", "x.page", "x.page.tmp-5-1"})
    EXPECT_TRUE(fs::exists(folder.path / name)) << name;
  EXPECT_FALSE(openCache().find("http://h/1"));
  EXPECT_EQ(PageCache::clear(folder.path / "never-made"), 0);
}

// A folder of the user's (Downloads) named as the cache: nothing in it is ever deleted, by the
// size bound, by the clean-up of old temporary files or by clearing.
TEST_F(PageCacheFile, TheUsersFilesBesideTheCacheAreNeverDeleted) {
  fs::create_directories(folder.path);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  const char* const theirs[] = {"film.page", "draft.tmp-1-2", "report.page.tmp-3-4", "photo.jpg"};
  for (const char* name : theirs) {
    std::ofstream(folder.path / name) << std::string(5000, 'u');
    fs::last_write_time(folder.path / name, old);
  }
  {
    PageCache cache = openCache(24, 1);  // a bound of one byte: every page goes again at once
    for (const char* u : {"http://h/1", "http://h/2", "http://h/3"}) cache.store(u, kPage);
    EXPECT_EQ(cache.kept(), 0);
  }
  PageCache::clear(folder.path);
  for (const char* name : theirs) {
    EXPECT_TRUE(fs::exists(folder.path / name)) << name;
    EXPECT_EQ(readFile(folder.path / name), std::string(5000, 'u')) << name;
  }
  EXPECT_TRUE(reports.messages().empty());
}

// The cache's subfolder, when something else has been put there: the cache is given up with
// one message, nothing is deleted, and clearing refuses.
TEST_F(PageCacheFile, ASubfolderThatIsNotTheCachesOwnIsRefused) {
  const fs::path outside = folder.path / "outside";
  const std::string pageName = PageCache::fileName("http://h/1");
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  struct Case {
    const char* what;
    std::function<bool()> arrange;  // false: the system cannot make it (no symbolic links)
  };
  const Case cases[] = {
      {"a file of its own without the marker",
       [&] {
         fs::create_directories(folder.store());
         std::ofstream(folder.store() / "mine.txt") << "user";
         return true;
       }},
      {"page-like files without the marker",
       [&] {
         fs::create_directories(folder.store());
         std::ofstream(folder.store() / pageName) << "user";
         return true;
       }},
      {"a stranger beside the marker and the pages",
       [&] {
         openCache().store("http://h/2", kPage);
         std::ofstream(folder.store() / "notes.txt") << "user";
         return true;
       }},
      {"a folder inside",
       [&] {
         openCache().store("http://h/2", kPage);
         fs::create_directories(folder.store() / (pageName + ".tmp-1-1"));
         return true;
       }},
      {"a link named like a page, to a file outside",
       [&] {
         openCache().store("http://h/2", kPage);
         std::error_code ec;
         fs::create_symlink(outside / "precious", folder.store() / pageName, ec);
         return !ec;
       }},
      {"the subfolder a link to a folder outside",
       [&] {
         fs::create_directories(folder.path);
         std::ofstream(outside / pageName) << "user";
         std::ofstream(outside / "kestrune-page-cache.txt") << "KestrunePageCache 1\n";
         std::error_code ec;
         fs::create_directory_symlink(outside, folder.store(), ec);
         return !ec;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder.path);
    fs::create_directories(outside);
    std::ofstream(outside / "precious") << "user";
    if (!c.arrange()) continue;  // no symbolic links on this system (Windows without the right)
    for (fs::recursive_directory_iterator it(folder.path), end; it != end; ++it)
      if (it->is_regular_file() && !it->is_symlink()) fs::last_write_time(it->path(), old);
    std::vector<fs::path> before;
    for (fs::recursive_directory_iterator it(folder.path), end; it != end; ++it) before.push_back(it->path());

    SinkRecorder sink;
    PageCache cache(folder.path, limits(24, 1), sink);  // a bound of one byte: every page goes
    EXPECT_FALSE(cache.find("http://h/1"));
    EXPECT_FALSE(cache.find("http://h/2"));
    cache.store("http://h/3", kPage);
    ASSERT_EQ(sink.messages().size(), 1u);
    EXPECT_THAT(sink.messages()[0], HasSubstr("キャッシュとして使えません"));
    EXPECT_ERROR(PageCache::clear(folder.path), ErrorKind::file, HasSubstr("何も消していません"));

    std::vector<fs::path> after;
    for (fs::recursive_directory_iterator it(folder.path), end; it != end; ++it) after.push_back(it->path());
    EXPECT_EQ(after, before);
    EXPECT_EQ(readFile(outside / "precious"), "user");
  }
}

// The fetch time and the length of a stored page are read from a file that anything may have
// written: values out of their range make the page unusable, never an overflow.
TEST_F(PageCacheFile, NumbersOutOfRangeMakeAPageUnusable) {
  const std::string url = "http://h/a";
  openCache().store(url, kPage);
  const fs::path file = folder.store() / PageCache::fileName(url);
  const std::string whole = readFile(file);
  // The header's lines: magic, address, fetch time, content type, length, checksum.
  std::vector<std::string> lines;
  size_t from = 0;
  for (int i = 0; i < 6; ++i) {
    const size_t end = whole.find('\n', from);
    lines.push_back(whole.substr(from, end - from));
    from = end + 1;
  }
  const std::string body = whole.substr(from);
  auto rewrite = [&](size_t line, const std::string& value) {
    std::string bytes;
    for (size_t i = 0; i < lines.size(); ++i) bytes += (i == line ? value : lines[i]) + "\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes << body;
  };
  const std::pair<size_t, std::string> damages[] = {
      {2, "-9223372036854775808"},
      {2, "9223372036854775807"},
      {2, "-1"},
      {2, "+1700000000"},
      {2, " 1700000000"},
      {2, "253402300800"},
      {2, "1e9"},
      {2, ""},
      {2, "0" + lines[2]},
      {4, "-" + lines[4]},
      {4, "0" + lines[4]},
      {4, "18446744073709551615"},
      {4, "99999999999999999999999"},
  };
  for (const auto& [line, value] : damages) {
    rewrite(line, value);
    EXPECT_FALSE(openCache().find(url)) << "line " << line << ": " << value;
  }
  rewrite(2, lines[2]);
  EXPECT_TRUE(openCache().find(url));  // the same file with its own numbers is whole
  // A clock far off either way reuses nothing.
  for (long long now : {std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()}) {
    clock.now = now;
    EXPECT_FALSE(openCache().find(url)) << now;
  }
}

TEST_F(PageCacheFile, AFolderThatCannotBeUsedIsGivenUpWithOneMessage) {
  fs::create_directories(folder.path);
  const fs::path blocked = folder.path / "a-file";
  std::ofstream(blocked) << "in the way";
  PageCache cache(blocked / "pages", limits(24), reports);
  EXPECT_FALSE(cache.find("http://h/1"));
  cache.store("http://h/1", kPage);
  cache.store("http://h/2", kPage);
  EXPECT_FALSE(cache.find("http://h/1"));
  EXPECT_EQ(cache.kept(), 0);
  const auto messages = reports.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("キャッシュなしで続けます"));
}

// ---- Site runs against the fake site ----

namespace {

const char* kSheet = "/timetable/pc/css/common/common-blessed1.css";

bool isTrainPage(const std::string& target) { return target.rfind("/timetable/railway/train?", 0) == 0; }

std::vector<std::string> targets(const std::vector<FakeSite::Hit>& hits, size_t from = 0) {
  std::vector<std::string> out;
  for (size_t i = from; i < hits.size(); ++i) out.push_back(hits[i].target);
  return out;
}

struct CachedLoad : kestrune::testing::SiteTest {
  Folder folder;
  Clock clock;

  // A cache on the folder that reuses pages younger than `ageHours`.
  PageCache openCache(double ageHours = 24) {
    return PageCache(folder.path, limits(ageHours), reports, clock.function());
  }
  // The record of a run, as its JSON text.
  std::string run(PageCache& cache, const char* date = "20201017") {
    return model::write(load(config(&cache), "テスト線", code("L1"), day(date), std::nullopt, std::nullopt));
  }
  std::string run(const char* date = "20201017", double ageHours = 24) {
    PageCache cache = openCache(ageHours);
    return run(cache, date);
  }
  // A record as JSON text with this site's address taken out (train addresses name the site).
  static std::string text(std::string t, const std::string& baseUrl) {
    for (size_t at; (at = t.find(baseUrl)) != std::string::npos;) t.erase(at, baseUrl.size());
    return t;
  }
  // The record of a run that reads every page (no cache at all), on a site of its own.
  static std::string uninterrupted() {
    kestrune::testing::SiteRig other;
    return text(model::write(load(other.config(), "テスト線", code("L1"), day("20201017"), std::nullopt, std::nullopt)),
                other.site.baseUrl());
  }
};

}  // namespace

TEST_F(CachedLoad, AColdRunMakesExactlyTheUsualRequestsAndAWarmRunOnlyTheLinePage) {
  const std::string cold = run();
  const auto first = site.hits();
  ASSERT_EQ(first.size(), 11u);  // line page, 4 stations, the style sheet, 5 trains
  EXPECT_EQ(sleeps.pauses().size(), 10u);
  EXPECT_EQ(folder.pages().size(), 10u);  // every page but the line page

  PageCache cache = openCache();
  const std::string warm = run(cache);
  EXPECT_THAT(targets(site.hits(), first.size()), ElementsAre("/timetable/railway/line/L1"));
  EXPECT_EQ(sleeps.pauses().size(), 11u);  // a cached page costs no pause
  EXPECT_EQ(cache.reused(), 10);
  EXPECT_EQ(warm, cold);
  // Progress still counts every page of the run.
  EXPECT_EQ(reports.fetched().size(), 20u);
}

TEST_F(CachedLoad, ARunThatFailsAtATrainPageResumesWithTheRemainingPages) {
  for (int failAt : {1, 3, 5}) {
    SCOPED_TRACE("refused from train page " + std::to_string(failAt));
    PageCache::clear(folder.path);
    int trains = 0;
    site.setGate([&](const std::string& target) { return isTrainPage(target) && ++trains >= failAt ? 503 : 0; });
    PageCache failing = openCache();
    EXPECT_THROW(run(failing), Error);
    EXPECT_EQ(failing.kept(), 4 + 1 + (failAt - 1));  // stations, style sheet, trains before the refusal
    EXPECT_EQ(folder.pages().size(), static_cast<size_t>(failing.kept()));

    site.setGate(nullptr);
    const size_t before = site.hits().size();
    PageCache resumed = openCache();
    const std::string record = run(resumed);
    const auto again = targets(site.hits(), before);
    ASSERT_EQ(again.size(), 1u + (5 - (failAt - 1)));
    EXPECT_EQ(again[0], "/timetable/railway/line/L1");
    for (size_t i = 1; i < again.size(); ++i) EXPECT_TRUE(isTrainPage(again[i])) << again[i];
    EXPECT_EQ(text(record, site.baseUrl()), uninterrupted());
  }
}

TEST_F(CachedLoad, StalePagesAreFetchedAgainAndTheStyleSheetFollowsTheAge) {
  run();
  const size_t cold = site.hits().size();
  clock.now += 25 * 3600;
  run();
  const auto second = targets(site.hits(), cold);
  EXPECT_EQ(second.size(), cold);  // every page again
  EXPECT_EQ(std::count(second.begin(), second.end(), kSheet), 1);

  // Fetched again, the pages are young once more.
  clock.now += 3600;
  const size_t before = site.hits().size();
  run();
  EXPECT_THAT(targets(site.hits(), before), ElementsAre("/timetable/railway/line/L1"));

  // Age 0: nothing is reused.
  const size_t beforeZero = site.hits().size();
  run("20201017", 0);
  EXPECT_EQ(site.hits().size() - beforeZero, cold);
}

// Every station and train page names its date; only the style sheet, which names none, is the
// same page for both.
TEST_F(CachedLoad, RunsOfDifferentDatesShareNoDatedPage) {
  run("20201017");
  const size_t cold = site.hits().size();
  PageCache other = openCache();
  run(other, "20201018");
  EXPECT_EQ(other.reused(), 1);
  const auto second = targets(site.hits(), cold);
  EXPECT_EQ(second.size(), cold - 1);
  EXPECT_EQ(std::count(second.begin(), second.end(), kSheet), 0);
  for (const auto& t : second) {
    if (t != "/timetable/railway/line/L1") {
      EXPECT_THAT(t, HasSubstr("dt=20201018"));
    }
  }
  EXPECT_EQ(folder.pages().size(), 10u + 9u);
}

TEST_F(CachedLoad, ListsNeverUseTheCache) {
  run();
  const size_t before = site.hits().size();
  PageCache cache = openCache();
  getLineList(config(&cache), code("A1"));
  getSectionList(config(&cache), code("L1"));
  EXPECT_THAT(targets(site.hits(), before), ElementsAre("/timetable/railway/area/A1", "/timetable/railway/line/L1"));
  EXPECT_EQ(folder.pages().size(), 10u);
}
