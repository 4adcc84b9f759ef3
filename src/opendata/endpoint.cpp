#include "opendata/endpoint.h"

#include "common/error.h"
#include "common/http.h"
#include "common/json_text.h"
#include "common/pause.h"
#include "opendata/odpt.h"
#include "opendata/sink.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace kestrune::opendata {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The host of an absolute http(s) address, lower-cased, without brackets or port.
std::string hostOf(std::string_view rest) {
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    return lower(authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return lower(authority.substr(0, authority.find(':')));
}

std::atomic<uint64_t> nextSerial{1};

struct TransportState {
  std::mutex mutex;
  transport::SleepFunction sleep;
  transport::ClockFunction clock;
  transport::InfoPageFunction infoPage;
};

TransportState& state() {
  static TransportState s;
  return s;
}

void defaultSleep(double seconds) {
  const auto duration = pauseDuration(seconds);
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

double defaultClock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The consumer key carried in an address, if any (to scrub it from messages).
std::string keyIn(std::string_view url) {
  static constexpr std::string_view kParam = "acl%3AconsumerKey=";
  size_t p = url.find(kParam);
  if (p == std::string_view::npos) return {};
  std::string_view rest = url.substr(p + kParam.size());
  return std::string(rest.substr(0, rest.find('&')));
}

std::string scrub(std::string text, const std::string& url) {
  const std::string bare = withoutQuery(url);
  for (size_t p; (p = text.find(url)) != std::string::npos;) text.replace(p, url.size(), bare);
  const std::string key = keyIn(url);
  if (!key.empty())
    for (size_t p; (p = text.find(key)) != std::string::npos;) text.replace(p, key.size(), "***");
  return text;
}

}  // namespace

// A string is taken directly because serializing it would add quotes. The array ["a", 1] becomes
// the texts a and 1, and the number 5 becomes the text 5.
ParamValue paramFromJson(const boost::json::value* v) {
  if (!v || v->is_null()) return std::monostate{};
  if (v->is_string()) return std::string(v->get_string());
  if (v->is_array()) {
    std::vector<std::string> items;
    for (const auto& e : v->get_array())
      items.push_back(e.is_string() ? std::string(e.get_string()) : boost::json::serialize(e));
    return items;
  }
  return boost::json::serialize(*v);
}

ParamValue paramFromProxy(const odpt& proxy) { return EntityRef{proxy.id()}; }

void checkBaseUrl(const std::string& baseUrl, const std::string& settingName) {
  const std::string l = lower(baseUrl);
  if (l.rfind("https://", 0) == 0 && !hostOf(std::string_view(baseUrl).substr(8)).empty()) return;
  if (l.rfind("http://", 0) == 0) {
    const std::string host = hostOf(std::string_view(baseUrl).substr(7));
    if (host == "127.0.0.1" || host == "::1" || host == "localhost") return;
    throw Error(ErrorKind::settings, "設定 " + settingName +
                                    " は https:// のアドレスでなければなりません (a plain http:// address is "
                                    "only accepted for a loopback host)");
  }
  throw Error(ErrorKind::settings, "設定 " + settingName + " は https:// のアドレスでなければなりません");
}

endpoint::endpoint(std::string baseUrl, std::string consumerKey, const std::string& settingName)
    : baseUrl_(std::move(baseUrl)), consumerKey_(std::move(consumerKey)), serial_(nextSerial++) {
  checkBaseUrl(baseUrl_, settingName);
}

std::string formEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
        c == '-' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string withoutQuery(std::string_view url) { return std::string(url.substr(0, url.find('?'))); }

// Only an absent value is dropped. An empty text or an empty list stays, as a key with empty text.
// The cache key of a query is built from this result, so a change here also changes which queries
// count as equal.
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
  const auto filtered = filterParams(args);
  boost::json::object shown;
  for (const auto& [key, text] : filtered) shown[key] = text;
  sink().setLength({1});
  sink().fetched({boost::json::value(baseUrl_ + " " + dataType + " " + json::writeOneLine(shown, true))});

  std::string url = baseUrl_ + "odpt:" + dataType + "?";
  for (const auto& [key, value] : filtered) url += formEncode(key) + "=" + formEncode(value) + "&";
  url += formEncode("acl:consumerKey") + "=" + formEncode(consumerKey_);
  return url;
}

boost::json::value http(const std::string& url) {
  transport::sleep(transport::kWait);
  http::Request request;
  request.url = url;
  request.headers = {{"User-Agent", transport::userAgent()}};
  request.timeoutSeconds = transport::kTimeout;
  request.followRedirects = true;
  request.sameOriginRedirectsOnly = true;
  request.maxBodyBytes = transport::kMaxAnswerBytes;
  request.minBytesPerSecond = transport::kMinBytesPerSecond;
  request.deadlineSeconds = transport::kDeadline;

  http::Response response;
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) transport::sleep(attempt * 60.0);
    try {
      response = http::get(request);
      break;
    } catch (const http::StatusError& e) {
      throw http::StatusError(e.status(), withoutQuery(url));
    } catch (const http::ConnectionError& e) {
      if (attempt + 1 >= transport::kAttempts) throw http::ConnectionError(scrub(e.reason(), url));
    } catch (const Error& e) {
      throw Error(e.kind(), scrub(e.message(), url));
    }
  }
  try {
    return json::parse(response.body);
  } catch (const Error& e) {
    throw Error(e.kind(), withoutQuery(url) + ": " + scrub(e.message(), url));
  }
}

namespace transport {

void setSleepFunction(SleepFunction f) {
  std::lock_guard l(state().mutex);
  state().sleep = std::move(f);
}
void resetSleepFunction() { setSleepFunction(nullptr); }
void sleep(double seconds) {
  SleepFunction f;
  {
    std::lock_guard l(state().mutex);
    f = state().sleep;
  }
  if (f)
    f(seconds);
  else
    defaultSleep(seconds);
}

void setClock(ClockFunction f) {
  std::lock_guard l(state().mutex);
  state().clock = std::move(f);
}
void resetClock() { setClock(nullptr); }
double now() {
  ClockFunction f;
  {
    std::lock_guard l(state().mutex);
    f = state().clock;
  }
  return f ? f() : defaultClock();
}

void setInfoPageFunction(InfoPageFunction f) {
  std::lock_guard l(state().mutex);
  state().infoPage = std::move(f);
}
std::string userAgent() {
  InfoPageFunction f;
  {
    std::lock_guard l(state().mutex);
    f = state().infoPage;
  }
  if (!f) throw Error(ErrorKind::settings, "設定 infoPageUrl がありません");
  return "Kestrune (user- " + f() + ")";
}

}  // namespace transport

}  // namespace kestrune::opendata
