#pragma once
// Pacing of the site scraper: the rules of its requests, and the pause before every page fetch
// (the "wait time"), which the owner of the site's Fetcher may change while fetches run.
#include "net/fetch.h"

namespace kestrune::sitescrape::waiter {

// Bounds of the pause in seconds: no value brings two page requests closer than the least.
inline constexpr double kLeastWaitTime = 1;
inline constexpr double kGreatestWaitTime = 3600;
inline constexpr double kDefaultWaitTime = 1;

// The site's requests: the wait time (default 1 s) before each, turns taken between threads, up
// to four attempts with pauses of 60, 120 and 180 s before the retries (only a connection that
// could not be made is retried), each failed attempt reported, and the limits of fetch.h.
fetch::Policy policy();

// Sets the pause of `fetcher`. Throws kestrune::Error (kind input) for a value outside
// [kLeastWaitTime, kGreatestWaitTime] or not finite; the pause in force then stays.
void setWaitTime(fetch::Fetcher& fetcher, double seconds);

}  // namespace kestrune::sitescrape::waiter
