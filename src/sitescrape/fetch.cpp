#include "sitescrape/fetch.h"

#include "common/encoding.h"
#include "common/http.h"
#include "sitescrape/sink.h"
#include "sitescrape/waiter.h"

#include <chrono>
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

}  // namespace

long long userId() { return kUserId; }

std::string userAgent(std::string_view infoPageUrl) {
  return "Kestrune (user-" + std::to_string(kUserId) + " " + std::string(infoPageUrl) + ")";
}

html::Document http(const SiteConfig& site, const std::string& url) {
  waiter::sleep(waiter::waitTime());

  http::Request request;
  request.url = url;
  request.headers = {{"User-Agent", userAgent(site.infoPageUrl)}};
  request.timeoutSeconds = kTimeoutSeconds;
  request.followRedirects = true;
  request.sameOriginRedirectsOnly = true;
  request.maxBodyBytes = kMaxPageBytes;
  request.minBytesPerSecond = kMinBytesPerSecond;
  request.deadlineSeconds = kPageDeadlineSeconds;

  std::optional<http::Response> response;
  std::optional<http::ConnectionError> lastFailure;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) waiter::sleep(attempt * 60.0);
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
  sink().fetched({boost::json::string(url)});
  return document;
}

std::vector<std::string> styleSheetLines(const SiteConfig& site) {
  http::Request request;
  request.url = address::styleSheet(site);
  request.timeoutSeconds = kTimeoutSeconds;
  request.followRedirects = true;
  request.sameOriginRedirectsOnly = true;
  request.maxBodyBytes = kMaxPageBytes;
  request.minBytesPerSecond = kMinBytesPerSecond;
  request.deadlineSeconds = kPageDeadlineSeconds;
  const std::string body = http::get(request).body;

  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\n' && body[i] != '\r') continue;
    lines.emplace_back(body, start, i - start);
    if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < body.size()) lines.emplace_back(body, start);
  return lines;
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
