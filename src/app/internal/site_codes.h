#pragma once
// The site's codes as a user types them (app/input_codes.h), read into the forms the scraper puts
// into its addresses: the one check of each, with the message that says what is expected.
#include "sources/site/site.h"

#include <string_view>

namespace kestrune::shell {

sitescrape::SiteCode siteAreaCode(std::string_view typed);  // digits
sitescrape::SiteCode siteLineCode(std::string_view typed);  // ASCII letters, digits, "-", "_"
sitescrape::SiteDate siteDate(std::string_view typed);      // YYYYMMDD, a day of the calendar

}  // namespace kestrune::shell
