#pragma once
// Commands of the program that live in their own files (main.cpp dispatches to them).
#include <iosfwd>
#include <string>
#include <vector>

namespace kestrune::shell {

// `kestrune inspect [--summary | --rewrite] FILE`: prints the display text of an OuDia/OuDiaSecond
// file, its summary, or the file written back as read. Exit code.
int runInspect(const std::vector<std::string>& args);
int runInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrune::shell
