/*
 * Builds the addresses of the site's pages, refuses links that lead off the site, and tests
 * whether codes and dates have a usable form. The address builders paste their arguments in
 * without escaping, so these must hold nothing that has a meaning of its own in a URL. CodeRule
 * and DateRule accept only characters for which that is so.
 */
#include "sources/site/site.h"

#include "common/error.h"
#include "net/url.h"
#include "text/unicode.h"

namespace kestrune::sitescrape {

namespace address {
std::string areaLineList(const SiteConfig& site, std::string_view areaCode) {
  return site.baseUrl + "/timetable/railway/area/" + std::string(areaCode);
}
std::string linePage(const SiteConfig& site, std::string_view lineCode) {
  return site.baseUrl + "/timetable/railway/line/" + std::string(lineCode);
}
// Starts the query itself, so `stationUrl` must not have one yet.
std::string stationTimetable(std::string_view stationUrl, std::string_view inputDate) {
  return std::string(stationUrl) + "?dt=" + std::string(inputDate);
}
std::string trainPage(const SiteConfig& site, std::string_view dataSf, std::string_view dataTx,
                      std::string_view inputDate) {
  return site.baseUrl + "/timetable/railway/train?sf=" + std::string(dataSf) + "&tx=" + std::string(dataTx) +
         "&dt=" + std::string(inputDate) + "&departure=";
}
std::string styleSheet(const SiteConfig& site) { return site.baseUrl + "/timetable/pc/css/common/common-blessed1.css"; }

// False as well when either address cannot be parsed. User information is tested apart from the
// comparison of the parts, so an address that carries it is refused even on the right host.
bool onSite(const SiteConfig& site, std::string_view url) {
  const std::optional<url::Parts> base = url::parse(site.baseUrl), target = url::parse(url);
  return base && target && *base == *target && !url::hasUserInfo(url);
}

// Resolves `href` first, so relative links are judged by where they lead. The error message shows
// the link without its user information, which keeps a password out of it.
std::string link(const SiteConfig& site, std::string_view href, std::string_view page) {
  const std::optional<std::string> full = url::resolve(site.baseUrl + "/", href);
  if (!full || !onSite(site, *full))
    throw Error(ErrorKind::service, std::string(page) + "のリンクがサイトの外を指しています: " +
                                        unicode::shownValue(url::withoutUserInfo(std::string(href))));
  return *full;
}
}  // namespace address

void invalidValue(std::string_view what) { throw Error(ErrorKind::input, "不正な値です: " + std::string(what)); }

namespace {
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }
bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

bool CodeRule::valid(std::string_view code) {
  if (code.empty()) return false;
  for (char c : code)
    if (!asciiDigit(c) && !asciiLetter(c) && c != '-' && c != '_') return false;
  return true;
}

// 20240229 passes, as 2024 is a leap year and February gets 28 + 1 days; 19000229 fails, as 1900
// divides by 100 but not by 400.
bool DateRule::valid(std::string_view date) {
  if (date.size() != 8) return false;
  for (char c : date)
    if (!asciiDigit(c)) return false;
  auto number = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (date[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Must come before the table is read: month 0 or 13 would index outside kDays.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace kestrune::sitescrape
