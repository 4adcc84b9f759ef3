#pragma once
// Request layer of the open-data client: one endpoint (base address and consumer key), the
// request address with its progress report, and the paced, retried JSON transport.
#include "common/progress.h"
#include "net/fetch.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kestrune::opendata {

// One query parameter value: absent (dropped), a text, an entity id (a proxy's id, never
// fetched for this) or a list of texts (joined by ",").
struct EntityRef {
  std::string id;
};
using ParamValue = std::variant<std::monostate, std::string, EntityRef, std::vector<std::string>>;
using Params = std::vector<std::pair<std::string, ParamValue>>;

// A parameter value taken from a raw entity field: a text stays, an array of texts is a list,
// null or a missing field is absent, any other value is its JSON text.
ParamValue paramFromJson(const boost::json::value* v);

// The parameters as sent, in order: an absent value is dropped, an entity id is its text and a
// list is its texts joined by ",".
std::vector<std::pair<std::string, std::string>> filterParams(const Params& args);

class Cache;

namespace transport {
// The most objects the service answers one query with; it cuts the rest without a word.
inline constexpr std::size_t kAnswerLimit = 1000;
}  // namespace transport

// What the requests of an endpoint are handed by its owner: the paced, retried requests
// (transport::policy()), where progress goes, the entity cache (api.h), and the information-page
// address named in the User-Agent (the provider may throw, e.g. for a missing setting, which fails
// the request before anything is sent). Every object must outlive the endpoints made with it.
struct Context {
  fetch::Fetcher& fetcher;
  progress::Sink& progress;
  Cache& cache;
  std::function<std::string()> infoPage;
  // Language codes preferred to the default list when titles are chosen (see odpt.h).
  std::vector<std::string> languages = {};
  // Stops the requests before their next attempt, in a pause or before it is sent, once requested
  // (Error(ErrorKind::cancelled)); none: they are never stopped.
  const cancel::Token* cancel = nullptr;
  // The most objects the service answers one query with; an answer that long may have been cut.
  std::size_t answerLimit = transport::kAnswerLimit;
};

// One open-data endpoint. Identity only: not copyable.
class endpoint {
 public:
  // `settingName` names the base-address setting in errors. The base address must be an
  // https:// address, or an http:// one whose host is a loopback address (127.0.0.1, ::1,
  // localhost): the consumer key travels in the query. Throws Error (kind usage).
  endpoint(std::string baseUrl, std::string consumerKey, Context context, const std::string& settingName = "baseUrl");
  // The same endpoint, its entries in the cache included, reporting to `progress` and stopped by
  // `cancel` (none: never): one call's view of an endpoint kept for longer. The view refers to its
  // context's fetcher and cache, not to `base`.
  endpoint(const endpoint& base, progress::Sink& progress, const cancel::Token* cancel = nullptr);
  // The same, whose requests go through `fetcher` (which must outlive the view).
  endpoint(const endpoint& base, fetch::Fetcher& fetcher, progress::Sink& progress,
           const cancel::Token* cancel = nullptr);
  endpoint(const endpoint&) = delete;
  endpoint& operator=(const endpoint&) = delete;

  // The request address for a data type and ordered parameters. Reports the fetch to the
  // progress sink (Length 1, then Fetched "<base> <type> <params as JSON>") before the
  // consumer key is appended, so the key never reaches the report.
  std::string createUrl(const std::string& dataType, const Params& args) const;

  // GET of an address made by createUrl through the context's fetcher, with the User-Agent, and
  // JSON parsing of the body. Errors never carry the query of the address nor the key.
  boost::json::value request(const std::string& url) const;

  const std::string& baseUrl() const noexcept { return baseUrl_; }
  const Context& context() const noexcept { return context_; }
  // This endpoint's number in its context's cache.
  std::uint64_t serial() const noexcept { return serial_; }

 private:
  std::string baseUrl_;
  std::string consumerKey_;
  Context context_;
  std::uint64_t serial_ = 0;
};

// Throws Error (kind usage) naming `settingName` when `baseUrl` is not https:// and not
// http:// on a loopback host.
void checkBaseUrl(const std::string& baseUrl, const std::string& settingName);

// The rules of open-data requests: a 0.1 s pause before each, up to four attempts (pauses of 60,
// 120 and 180 s before the retries, which only a connection error causes), a 15 s time-out and
// the answer limits below. Requests of several threads do not take turns; failed attempts are
// not reported.
namespace transport {
inline constexpr double kWait = 0.1;
inline constexpr double kTimeout = 15.0;
inline constexpr int kAttempts = 4;
// Limits of one answer: its size, the least rate while it arrives (over kTimeout) and the time
// for the whole request. Past any of them the request fails at once, without a retry.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} * 1024 * 1024;
inline constexpr long kMinBytesPerSecond = 1024;
inline constexpr double kDeadline = 300;

fetch::Policy policy();
}  // namespace transport

}  // namespace kestrune::opendata
