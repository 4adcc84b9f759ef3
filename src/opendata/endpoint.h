#pragma once
// Request layer of the open-data client: one endpoint (base address and consumer key), the
// request address with its progress report, and the paced, retried JSON transport.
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

class odpt;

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
ParamValue paramFromProxy(const odpt& proxy);

// The parameters as sent, in order: an absent value is dropped, an entity id is its text and a
// list is its texts joined by ",".
std::vector<std::pair<std::string, std::string>> filterParams(const Params& args);

// One open-data endpoint. Identity only: not copyable; the cache is keyed by the endpoint object.
class endpoint {
 public:
  // `settingName` names the base-address setting in errors. The base address must be an
  // https:// address, or an http:// one whose host is a loopback address (127.0.0.1, ::1,
  // localhost): the consumer key travels in the query. Throws Error (kind SettingsError).
  endpoint(std::string baseUrl, std::string consumerKey, const std::string& settingName = "baseUrl");
  endpoint(const endpoint&) = delete;
  endpoint& operator=(const endpoint&) = delete;

  // The request address for a data type and ordered parameters. Reports the fetch to the
  // progress sink (setLength 1, then fetched "<base> <type> <params as JSON>") before the
  // consumer key is appended, so the key never reaches the report.
  std::string createUrl(const std::string& dataType, const Params& args) const;

  // A number unique to this endpoint object for the run (the cache's key).
  uint64_t serial() const noexcept { return serial_; }

 private:
  std::string baseUrl_;
  std::string consumerKey_;
  uint64_t serial_;
};

// Throws Error (kind SettingsError) naming `settingName` when `baseUrl` is not https:// and not
// http:// on a loopback host.
void checkBaseUrl(const std::string& baseUrl, const std::string& settingName);

// Form encoding of one key or value: letters, digits and "_.-~" stay, a blank becomes "+",
// every other byte "%XX" (upper-case hexadecimal).
std::string formEncode(std::string_view text);

// The address with its query removed (for messages).
std::string withoutQuery(std::string_view url);

// GET with the 0.1 s pause, the User-Agent header, up to four attempts (pauses of 60, 120 and
// 180 s before the retries, which only a connection error causes), a 15 s time-out, the answer
// limits of `transport`, and JSON parsing of the body. A redirect is followed only to the same
// scheme, host and port. Errors never carry the query of the address.
boost::json::value http(const std::string& url);

// Program-wide transport settings. Each is safe to change from any thread.
namespace transport {
using SleepFunction = std::function<void(double seconds)>;
using ClockFunction = std::function<double()>;  // seconds, fractional
using InfoPageFunction = std::function<std::string()>;

void setSleepFunction(SleepFunction f);  // default: a blocking sleep
void resetSleepFunction();
void sleep(double seconds);

void setClock(ClockFunction f);  // default: the steady clock
void resetClock();
double now();

// The information-page address named in the User-Agent header; the provider may throw (a
// missing setting), which fails the request before anything is sent.
void setInfoPageFunction(InfoPageFunction f);
std::string userAgent();

inline constexpr double kWait = 0.1;
inline constexpr double kTimeout = 15.0;
inline constexpr int kAttempts = 4;
// Limits of one answer: its size, the least rate while it arrives (over kTimeout) and the time
// for the whole request. Past any of them the request fails at once, without a retry.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} * 1024 * 1024;
inline constexpr long kMinBytesPerSecond = 1024;
inline constexpr double kDeadline = 300;
}  // namespace transport

}  // namespace kestrune::opendata
