/*
 * Sets the pace at which the site's pages are fetched: the policy holds the default pause, longer
 * pauses before retries and limits on time and size, and setWaitTime changes the pause within
 * fixed bounds.
 */
#include "sources/site/waiter.h"

#include "common/error.h"
#include "sources/site/fetch.h"

#include <cmath>
#include <fmt/format.h>

namespace kestrune::sitescrape::waiter {

fetch::Policy policy() {
  fetch::Policy p;
  p.pause = kDefaultWaitTime;
  p.retryPauses = {60, 120, 180};
  p.timeoutSeconds = 15;
  p.maxBodyBytes = kMaxPageBytes;
  p.minBytesPerSecond = kMinBytesPerSecond;
  p.deadlineSeconds = kPageDeadlineSeconds;
  p.takeTurns = true;
  p.reportFailures = true;
  return p;
}

void setWaitTime(fetch::Fetcher& fetcher, double seconds) {
  // NaN compares false with both bounds, so it needs the isfinite test. The fetcher keeps its old
  // pause when this throws.
  if (!std::isfinite(seconds) || seconds < kLeastWaitTime || seconds > kGreatestWaitTime) {
    throw Error(ErrorKind::input,
                fmt::format("待ち時間は {} 秒以上 {} 秒以下で指定してください (受け取った値: {:g})",
                            static_cast<int>(kLeastWaitTime), static_cast<int>(kGreatestWaitTime), seconds));
  }
  fetcher.setPause(seconds);
}

}  // namespace kestrune::sitescrape::waiter
