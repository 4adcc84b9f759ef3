#pragma once
// A message for the user where the page cannot show it (it is not open yet, or could not be
// opened) and no console may be there to read it.
#include <string>

namespace kestrune::shell {

// Also written to standard output by the caller. Windows: a message box when the program has no
// console and its output goes nowhere (kestrune.exe started from Explorer); elsewhere nothing more.
void showNotice(const std::string& text);

}  // namespace kestrune::shell
