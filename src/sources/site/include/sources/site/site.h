#pragma once
// The timetable website as this scraper reads it: where it is, who asks, and the address of
// every page. The codes and the date from the caller are inserted into addresses as they stand,
// so they come as SiteCode and SiteDate, which are checked when they are made.
#include "common/progress.h"
#include "net/fetch.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::sitescrape {

class PageCache;

// Set once per call by the caller and passed down; nothing about the site is global.
struct SiteConfig {
  std::string baseUrl;      // scheme and host, no trailing "/"
  std::string infoPageUrl;  // the program's information page, named in the User-Agent
  // The paced, retried requests to the site (made with waiter::policy(); its pause is the wait
  // time), shared by every call that reads the site, so that they take turns.
  fetch::Fetcher& fetcher;
  // Where the call reports its stages, lengths, fetched addresses and notes.
  progress::Sink& progress;
  // Where the run's reusable pages (station and train pages, the style sheet) are looked up and
  // kept; none: every page is fetched. Owned by the caller, used by one run at a time.
  PageCache* cache = nullptr;
  // Stops the call before its next page, in a pause or among cached pages, once requested
  // (Error(ErrorKind::cancelled)); none: the call is never stopped. Owned by the caller.
  const cancel::Token* cancel = nullptr;
};

namespace address {
std::string areaLineList(const SiteConfig& site, std::string_view areaCode);
std::string linePage(const SiteConfig& site, std::string_view lineCode);
// stationUrl: the station's full address (base address + the line page's link path).
std::string stationTimetable(std::string_view stationUrl, std::string_view inputDate);
std::string trainPage(const SiteConfig& site, std::string_view dataSf, std::string_view dataTx,
                      std::string_view inputDate);
std::string styleSheet(const SiteConfig& site);
// A link of a site page (`href`) as a full address: resolved against the site's base address, and
// refused (kind service naming `page` and the link, shortened) when it leaves the site's scheme,
// host or port or carries a user name or password.
std::string link(const SiteConfig& site, std::string_view href, std::string_view page);
// Whether `url` is on the site: the scheme, host and port of its base address, no user-info.
bool onSite(const SiteConfig& site, std::string_view url);
}  // namespace address

// Throws kestrune::Error (kind input, "不正な値です: <what>").
[[noreturn]] void invalidValue(std::string_view what);

// A text that passed the check of its kind (Rule::valid), so that it stands in an address as it
// is. Codes and dates reach the site's addresses only in this form, checked once where they come
// in.
template <class Rule>
class CheckedText {
 public:
  // The text, or none when it fails the check.
  static std::optional<CheckedText> of(std::string_view text) {
    if (!Rule::valid(text)) return std::nullopt;
    return CheckedText(std::string(text));
  }
  // The same; throws invalidValue(what) when it fails the check.
  CheckedText(std::string_view text, std::string_view what) : text_(text) {
    if (!Rule::valid(text_)) invalidValue(what);
  }
  const std::string& text() const noexcept { return text_; }

 private:
  explicit CheckedText(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// A site code (area or line code): one or more ASCII letters, digits, "-" or "_".
struct CodeRule {
  static bool valid(std::string_view code);
};
// A date of eight ASCII digits (YYYYMMDD) that names a day of the calendar (20240230 does not).
struct DateRule {
  static bool valid(std::string_view date);
};
using SiteCode = CheckedText<CodeRule>;
using SiteDate = CheckedText<DateRule>;

}  // namespace kestrune::sitescrape
