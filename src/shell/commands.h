#pragma once
// Commands of the program that live in their own files (main.cpp dispatches to them).
#include <iosfwd>
#include <string>
#include <vector>

namespace kestrune::shell {

struct ProgramOptions {
  std::string programDir;      // folder of the running executable
  int port = 31518;            // --port
  bool openBrowser = true;     // --no-browser clears it
  std::string browserCommand;  // --browser CMD (empty: the system's default browser)
};

// `kestrune inspect [--summary | --rewrite] FILE`: prints the display text of an OuDia/OuDiaSecond
// file, its summary, or the file written back as read. Exit code.
int runInspect(const std::vector<std::string>& args);
int runInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

class App;

// `kestrune` without a command: serves the page and answers its calls, through `app`, until it
// closes.
int runPageShell(const ProgramOptions& options, App& app);

}  // namespace kestrune::shell
