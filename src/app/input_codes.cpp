/*
 * Turns what a user typed or pasted into checked codes for the timetable site and the open-data
 * service. Each check first normalises the text and then either returns the checked form or throws
 * an input error quoting the text as typed. The functions ending in Of are the plain-text side of
 * the same checks, so both forms accept exactly the same input.
 */
#include "app/input_codes.h"

#include "site_codes.h"

#include "common/error.h"
#include "text/unicode.h"

#include <algorithm>

namespace kestrune::shell {
namespace {

// Width is narrowed before the ends are stripped. The checks and the returned codes use this
// result, while the error messages quote the raw text.
std::string normalised(std::string_view typed) { return unicode::strip(unicode::narrowWidth(typed)); }

// The value as the message shows it (a pasted page of text stays a line).
std::string shown(std::string_view typed) { return unicode::shortened(typed, 40, 10); }

}  // namespace

sitescrape::SiteCode siteAreaCode(std::string_view typed) {
  const std::string code = normalised(typed);
  auto checked = sitescrape::SiteCode::of(code);
  // SiteCode alone also lets letters, "-" and "_" through, so "123-0" passes as a line code but is
  // refused here.
  if (!checked || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw Error(ErrorKind::input,
                "エリアコードは数字です (受け取った値: " + shown(typed) +
                    ")。駅探の路線一覧のアドレス …/timetable/railway/area/10 の 10 の部分を入れてください。");
  return *checked;
}

sitescrape::SiteCode siteLineCode(std::string_view typed) {
  auto checked = sitescrape::SiteCode::of(normalised(typed));
  if (!checked)
    throw Error(ErrorKind::input, "路線コードは英数字と - _ です (受け取った値: " + shown(typed) +
                                      ")。駅探の路線のアドレス …/timetable/railway/line/123-0 の 123-0 の部分です。");
  return *checked;
}

sitescrape::SiteDate siteDate(std::string_view typed) {
  auto checked = sitescrape::SiteDate::of(normalised(typed));
  if (!checked)
    throw Error(ErrorKind::input,
                "日付は YYYYMMDD の 8 桁で、暦にある日です (受け取った値: " + shown(typed) + "。例: 20240415)");
  return *checked;
}

std::string areaCodeOf(std::string_view typed) { return siteAreaCode(typed).text(); }
std::string lineCodeOf(std::string_view typed) { return siteLineCode(typed).text(); }
std::string dateOf(std::string_view typed) { return siteDate(typed).text(); }

std::string railwayIdOf(std::string_view typed) {
  static constexpr std::string_view kPrefix = "odpt.Railway:";
  std::string id = normalised(typed);
  // The prefix has 13 characters, so an id needs at least 14. Bytes of non-ASCII characters fail
  // whether char is signed or not, and "&" and "#" would end a value inside a web address.
  const bool ok = id.size() > kPrefix.size() && id.compare(0, kPrefix.size(), kPrefix) == 0 &&
                  std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7F && c != '&' && c != '#'; });
  if (!ok)
    throw Error(ErrorKind::input, "路線の ID は odpt.Railway:事業者.路線 の形です (受け取った値: " + shown(typed) +
                                      ")。事業者の路線の一覧 (list odpt-railways) から選んでください。");
  return id;
}

}  // namespace kestrune::shell
