#include "sitescrape/fetch.h"

#include "common/cancel.h"
#include "common/encoding.h"
#include "common/http.h"
#include "common/lines.h"
#include "sitescrape/page_cache.h"
#include "sitescrape/sink.h"
#include "sitescrape/waiter.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace kestrune::sitescrape {
namespace {

long long secondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Fixed during static initialisation, before main runs.
const long long kUserId = secondsNow();

constexpr int kAttempts = 4;
constexpr double kTimeoutSeconds = 15;

// The site sees one clock, whichever operations fetch at the same time (a conversion and the
// page's lists): a request is made by the holder of this turn, which pauses first and keeps the
// turn until its answer has arrived. So two requests are never closer than the pause length.
std::mutex& requestTurn() {
  static std::mutex m;
  return m;
}

// A request to the site with its limits: redirects within the site only, bounded size, rate and
// time.
http::Request siteRequest(const std::string& url) {
  http::Request request;
  request.url = url;
  request.timeoutSeconds = kTimeoutSeconds;
  request.followRedirects = true;
  request.sameOriginRedirectsOnly = true;
  request.maxBodyBytes = kMaxPageBytes;
  request.minBytesPerSecond = kMinBytesPerSecond;
  request.deadlineSeconds = kPageDeadlineSeconds;
  return request;
}

}  // namespace

long long userId() { return kUserId; }

std::string userAgent(std::string_view infoPageUrl) {
  return "Kestrune (user-" + std::to_string(kUserId) + " " + std::string(infoPageUrl) + ")";
}

html::Document http(const SiteConfig& site, const std::string& url, Freshness freshness) {
  PageCache* cache = freshness == Freshness::reusable ? site.cache : nullptr;
  if (cache) {
    if (std::optional<PageCache::Page> kept = cache->find(url)) {
      cancel::checkpoint();  // a run of cached pages has no pause to be stopped at
      html::Document document = html::Document::parse(encoding::decodeHtml(kept->body, kept->contentType));
      sink().fetched({boost::json::string(url)});
      return document;
    }
  }

  http::Request request = siteRequest(url);
  request.headers = {{"User-Agent", userAgent(site.infoPageUrl)}};

  std::optional<http::Response> response;
  std::optional<http::ConnectionError> lastFailure;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::lock_guard turn(requestTurn());
    waiter::sleep(attempt == 0 ? waiter::waitTime() : attempt * 60.0);
    try {
      response = http::get(request);
    } catch (const http::StatusError& e) {
      sink().message({"cannot read web page, Error code: ", e.status()});
      throw;
    } catch (const http::ConnectionError& e) {
      sink().message({"cannot read web page, Reason: ", boost::json::string(e.reason())});
      lastFailure = e;
      continue;
    }
    if (response->status < 200 || response->status > 299) {
      sink().message({"cannot read web page, Error code: ", response->status});
      throw http::StatusError(response->status, url);
    }
    break;
  }
  if (!response) throw *lastFailure;

  html::Document document =
      html::Document::parse(encoding::decodeHtml(response->body, response->contentType));
  if (cache) cache->store(url, {response->contentType, response->body});
  sink().fetched({boost::json::string(url)});
  return document;
}

std::vector<std::string> styleSheetLines(const SiteConfig& site) {
  const std::string url = address::styleSheet(site);
  std::string body;
  if (std::optional<PageCache::Page> kept = site.cache ? site.cache->find(url) : std::nullopt) {
    body = std::move(kept->body);
  } else {
    http::Response response = http::get(siteRequest(url));
    if (site.cache) site.cache->store(url, {response.contentType, response.body});
    body = std::move(response.body);
  }

  // No line after a final break.
  std::vector<std::string_view> pieces = lines::split(body);
  if (pieces.back().empty()) pieces.pop_back();
  return {pieces.begin(), pieces.end()};
}

std::string fullNumberToHalf(std::string_view text) {
  // U+FF10..U+FF19 are EF BC 90..EF BC 99 in UTF-8.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
        static_cast<unsigned char>(text[i + 1]) == 0xBC &&
        static_cast<unsigned char>(text[i + 2]) >= 0x90 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x99) {
      out += static_cast<char>('0' + (static_cast<unsigned char>(text[i + 2]) - 0x90));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace kestrune::sitescrape
