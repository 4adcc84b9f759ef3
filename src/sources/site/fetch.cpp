/*
 * Turns site addresses into parsed pages and style sheet lines, trying the optional page cache
 * before the network and storing what the network gave. The cache is keyed by URL and keeps the
 * body as received with its content type, so a cached page is decoded and parsed again on each
 * hit. Progress and cancellation come from the same site configuration.
 */
#include "sources/site/fetch.h"

#include "common/cancel.h"
#include "net/http.h"
#include "net/url.h"
#include "sources/site/page_cache.h"
#include "text/encoding.h"
#include "text/lines.h"

#include <chrono>
#include <optional>

namespace kestrune::sitescrape {
namespace {

long long secondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Fixed during static initialisation, before main runs.
const long long kUserId = secondsNow();

}  // namespace

std::string userAgent(std::string_view infoPageUrl) {
  return "Kestrune (user-" + std::to_string(kUserId) + " " + std::string(infoPageUrl) + ")";
}

html::Document http(const SiteConfig& site, const std::string& url, Freshness freshness) {
  // Checked before the cache and the network, so an address off the site reaches neither; the
  // message leaves out its query and user info.
  if (!address::onSite(site, url))
    throw Error(ErrorKind::service,
                "サイトの外のアドレスは読みません: " + url::withoutQuery(url::withoutUserInfo(url)));
  // With any other freshness the page is neither looked up nor stored, so an entry already kept
  // stays as it was.
  PageCache* cache = freshness == Freshness::reusable ? site.cache : nullptr;
  if (cache) {
    if (std::optional<PageCache::Page> kept = cache->find(url)) {
      if (site.cancel) site.cancel->checkpoint();  // a run of cached pages has no pause to be stopped at
      html::Document document = html::Document::parse(encoding::decodeHtml(kept->body, kept->contentType), site.cancel);
      site.progress.report(progress::Fetched{url});
      return document;
    }
  }

  const http::Response response = site.fetcher.get(url, userAgent(site.infoPageUrl), site.progress, site.cancel);
  html::Document document =
      html::Document::parse(encoding::decodeHtml(response.body, response.contentType), site.cancel);
  // Stored only after parsing, so a body whose decoding or parsing throws is not kept.
  if (cache) cache->store(url, {response.contentType, response.body});
  site.progress.report(progress::Fetched{url});
  return document;
}

std::vector<std::string> styleSheetLines(const SiteConfig& site) {
  const std::string url = address::styleSheet(site);
  std::string body;
  if (std::optional<PageCache::Page> kept = site.cache ? site.cache->find(url) : std::nullopt) {
    body = std::move(kept->body);
  } else {
    http::Response response = http::get(site.fetcher.request(url));  // read once, plainly
    if (site.cache) site.cache->store(url, {response.contentType, response.body});
    body = std::move(response.body);
  }

  // No line after a final break.
  std::vector<std::string_view> pieces = lines::split(body);
  // Drops one empty piece at most: "a\n\n" still gives "a" and an empty line.
  if (pieces.back().empty()) pieces.pop_back();
  // The pieces are views into body, so they are copied into strings before it goes.
  return {pieces.begin(), pieces.end()};
}

std::string fullNumberToHalf(std::string_view text) {
  // U+FF10..U+FF19 are EF BC 90..EF BC 99 in UTF-8.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes are compared as unsigned because char may be signed. EF BC 95 gives 0x95 - 0x90 = 5,
    // so '5'; a sequence cut short by the end is copied unchanged.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
        static_cast<unsigned char>(text[i + 1]) == 0xBC && static_cast<unsigned char>(text[i + 2]) >= 0x90 &&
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
