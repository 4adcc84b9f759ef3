#pragma once
// The codes a user types or picks (an area code, a line code, a date, an open-data railway id),
// read as typed: full-width characters from an input method become ASCII ("４１" is 41) and blanks
// at the ends go. Each is checked before it goes into an address; a code that cannot be right
// throws kestrune::Error (kind input) with a message that says what is expected. The site's codes
// are also read into the scraper's checked forms (internal/site_codes.h).
#include <string>
#include <string_view>

namespace kestrune::shell {

std::string areaCodeOf(std::string_view typed);   // digits
std::string lineCodeOf(std::string_view typed);   // ASCII letters, digits, "-", "_"
std::string dateOf(std::string_view typed);       // YYYYMMDD, a day of the calendar
std::string railwayIdOf(std::string_view typed);  // odpt.Railway:Operator.Line

}  // namespace kestrune::shell
