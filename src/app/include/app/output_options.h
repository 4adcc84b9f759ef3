#pragma once
// The options of a conversion's output that a user names: in the page's form or in the command
// line's options file (--options), as outputParams.
#include <span>
#include <string_view>

namespace kestrune::shell {

// Every name an options file may give, in the order they are listed to a user: the converter's
// (oudia::optionNames()), then replaceUnencodable. `openFile` is the run's (the page's check box,
// --open) and `comment` the program's own; neither is listed.
std::span<const std::string_view> outputOptionNames();

}  // namespace kestrune::shell
