#pragma once
// Private to the scraper (and its tests): the shell and the benchmarks read the site through
// scraper.h.
// The one way the scraper reads a page of the site: paced, named, retried on failed
// connections, decoded and parsed. Every call has its own HTTP and parser handles.
#include "sources/site/site.h"
#include "text/html.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::sitescrape {

// Limits of one answer of the site: its size, the least rate while it arrives (over the 15-second
// time-out) and the time for the whole request. Past any of them the fetch fails at once.
inline constexpr std::size_t kMaxPageBytes = std::size_t{8} * 1024 * 1024;
inline constexpr long kMinBytesPerSecond = 1024;
inline constexpr double kPageDeadlineSeconds = 120;

// "Kestrune (user-<id> <infoPageUrl>)", where <id> is the seconds since the Unix epoch when the
// program started: the same in every request of a run.
std::string userAgent(std::string_view infoPageUrl);

// Whether a page may come from the run's page cache. Line and area pages are always fetched, so
// that a changed line is noticed.
enum class Freshness { alwaysFetch, reusable };

// Fetches and parses one page through site.fetcher (waiter::policy(): the wait time first, then up
// to four attempts with pauses of 60, 120 and 180 seconds before the retries, retrying only
// connections that could not be made). A refused page (error status), an answer past the limits
// above and a redirect off the site's host fail at once. Each failed attempt is reported as
// FetchFailed, the address as Fetched after success. Calls on several threads take turns: each
// pause starts after the previous request (of any call) has been answered.
// A reusable page found in site.cache costs no pause and no request (it is still reported as
// Fetched); a reusable page fetched is stored there.
html::Document http(const SiteConfig& site, const std::string& url, Freshness freshness = Freshness::alwaysFetch);

// The site's style sheet split into lines (LF, CR LF or CR). One request: no pause, no retry,
// none of the program's headers, no Fetched report; any failure is thrown at once. Taken from
// site.cache when it holds it, and stored there when fetched.
std::vector<std::string> styleSheetLines(const SiteConfig& site);

// Full-width digits (U+FF10..U+FF19) to ASCII digits; everything else unchanged.
std::string fullNumberToHalf(std::string_view text);

}  // namespace kestrune::sitescrape
