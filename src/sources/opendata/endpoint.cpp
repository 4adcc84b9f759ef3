/*
 * Turns a data type and parameters into a request address, fetches it and parses the JSON answer.
 * createUrl filters the parameters, reports them and then adds the consumer key; request takes
 * that address and passes it to the fetcher. The base address is checked when an endpoint is first
 * made, and views made from it take over its address, key and cache number.
 */
#include "sources/opendata/endpoint.h"

#include "common/error.h"
#include "net/http.h"
#include "net/url.h"
#include "sources/opendata/api.h"
#include "sources/opendata/odpt.h"
#include "text/json_text.h"

#include <optional>

namespace kestrune::opendata {

ParamValue paramFromJson(const boost::json::value* v) {
  if (!v || v->is_null()) return std::monostate{};
  if (v->is_string()) return std::string(v->get_string());
  if (v->is_array()) {
    std::vector<std::string> items;
    // Elements that are not texts become their JSON text: ["a",1] turns into the list "a", "1",
    // which filterParams sends as "a,1".
    for (const auto& e : v->get_array())
      items.push_back(e.is_string() ? std::string(e.get_string()) : boost::json::serialize(e));
    return items;
  }
  return boost::json::serialize(*v);
}

void checkBaseUrl(const std::string& baseUrl, const std::string& settingName) {
  const std::optional<url::Parts> parts = url::parse(baseUrl);
  // Any https host passes; plain http goes on to the loopback test, and an address that cannot be
  // parsed ends in the last error.
  if (parts && parts->scheme == "https") return;
  if (parts && parts->scheme == "http") {
    if (url::isLoopbackHost(parts->host)) return;
    throw Error(ErrorKind::usage, "設定 " + settingName +
                                      " は https:// のアドレスでなければなりません (a plain http:// address is "
                                      "only accepted for a loopback host)");
  }
  throw Error(ErrorKind::usage, "設定 " + settingName + " は https:// のアドレスでなければなりません");
}

endpoint::endpoint(std::string baseUrl, std::string consumerKey, Context context, const std::string& settingName)
    : baseUrl_(std::move(baseUrl)), consumerKey_(std::move(consumerKey)), context_(std::move(context)) {
  // The check reads the member because the argument has been moved from. It comes before enrol, so
  // a refused address takes no number in the cache.
  checkBaseUrl(baseUrl_, settingName);
  serial_ = context_.cache.enrol();
}

endpoint::endpoint(const endpoint& base, progress::Sink& progress, const cancel::Token* cancel)
    : endpoint(base, base.context_.fetcher, progress, cancel) {}

// Copies the serial instead of enrolling, which is what lets the view find the entries of `base`.
// The context is rebuilt member by member because its references cannot be rebound later; the
// values must follow the order of Context's fields.
endpoint::endpoint(const endpoint& base, fetch::Fetcher& fetcher, progress::Sink& progress, const cancel::Token* cancel)
    : baseUrl_(base.baseUrl_),
      consumerKey_(base.consumerKey_),
      context_{fetcher,
               progress,
               base.context_.cache,
               base.context_.infoPage,
               base.context_.languages,
               cancel,
               base.context_.answerLimit},
      serial_(base.serial_) {}

// An absent value and an empty list differ: the first is skipped, the second is sent as a
// parameter with empty text. The result also forms the cache key, so a change here alters which
// queries share an answer.
std::vector<std::pair<std::string, std::string>> filterParams(const Params& args) {
  std::vector<std::pair<std::string, std::string>> filtered;
  for (const auto& [key, value] : args) {
    std::string text;
    if (std::holds_alternative<std::monostate>(value)) continue;
    if (const auto* s = std::get_if<std::string>(&value)) {
      text = *s;
    } else if (const auto* r = std::get_if<EntityRef>(&value)) {
      text = r->id;
    } else {
      const auto& list = std::get<std::vector<std::string>>(value);
      for (size_t i = 0; i < list.size(); ++i) text += (i ? "," : "") + list[i];
    }
    filtered.emplace_back(key, std::move(text));
  }
  return filtered;
}

std::string endpoint::createUrl(const std::string& dataType, const Params& args) const {
  auto filtered = filterParams(args);
  boost::json::object shown;
  for (const auto& [key, text] : filtered) shown[key] = text;
  context_.progress.report(progress::MoreFetches{1});
  context_.progress.report(progress::Fetched{baseUrl_ + " " + dataType + " " + json::writeOneLine(shown, true)});

  filtered.emplace_back("acl:consumerKey", consumerKey_);
  // Base address and "odpt:" are joined as they stand, so the base address must bring its own
  // final slash.
  return url::withQuery(baseUrl_ + "odpt:" + dataType, filtered);
}

boost::json::value endpoint::request(const std::string& url) const {
  // An unset provider is a settings error, raised before the fetcher is called.
  if (!context_.infoPage) throw Error(ErrorKind::usage, "設定 infoPageUrl がありません");
  const std::string userAgent = "Kestrune (user- " + context_.infoPage() + ")";
  const http::Response response =
      context_.fetcher.get(url, userAgent, context_.progress, context_.cancel, consumerKey_);
  // Only parsing is inside the try block; a failure of the fetch above leaves with its own error
  // kind.
  try {
    return json::parse(response.body);
  } catch (const Error& e) {
    std::string message = e.message();
    for (size_t p; (p = message.find(consumerKey_)) != std::string::npos;)
      message.replace(p, consumerKey_.size(), "***");
    // An answer that is no JSON is the service's fault, not the caller's.
    throw Error(ErrorKind::service, url::withoutQuery(url) + ": " + url::withoutQuery(message));
  }
}

namespace transport {

// The limits work together: an answer near the 64 MiB bound must average about 224,000 bytes a
// second to arrive within the 300 s deadline, far above the least rate of 1024.
fetch::Policy policy() {
  fetch::Policy p;
  p.pause = kWait;
  p.retryPauses = {60, 120, 180};
  p.timeoutSeconds = kTimeout;
  p.maxBodyBytes = kMaxAnswerBytes;
  p.minBytesPerSecond = kMinBytesPerSecond;
  p.deadlineSeconds = kDeadline;
  p.takeTurns = false;
  p.reportFailures = false;
  return p;
}

}  // namespace transport

}  // namespace kestrune::opendata
