#pragma once
// The codes a user types or picks (an area code, a line code, a date, an open-data railway id),
// read as typed: full-width characters from an input method become ASCII ("４１" is 41) and blanks
// at the ends go. Each is checked before it goes into an address; a code that cannot be right
// throws kestrune::Error (ValueError) with a message that says what is expected.
#include "sitescrape/site.h"

#include <string>
#include <string_view>

namespace kestrune::shell {

sitescrape::SiteCode siteAreaCode(std::string_view typed);  // digits
sitescrape::SiteCode siteLineCode(std::string_view typed);  // ASCII letters, digits, "-", "_"
sitescrape::SiteDate siteDate(std::string_view typed);      // YYYYMMDD, a day of the calendar
std::string railwayIdOf(std::string_view typed);            // odpt.Railway:Operator.Line

// The texts of the site's codes, as the command line checks its options.
inline std::string areaCodeOf(std::string_view typed) { return siteAreaCode(typed).text(); }
inline std::string lineCodeOf(std::string_view typed) { return siteLineCode(typed).text(); }
inline std::string dateOf(std::string_view typed) { return siteDate(typed).text(); }

}  // namespace kestrune::shell
