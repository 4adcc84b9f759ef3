#pragma once
// The page shell: the program without a command (main.cpp hands it the options of its command line).
#include <string>

namespace kestrune::shell {

struct ProgramOptions {
  std::string programDir;      // folder of the running executable
  int port = 31518;            // --port
  bool openBrowser = true;     // --no-browser clears it
  std::string browserCommand;  // --browser CMD (empty: the system's default browser)
};

class App;

// `kestrune` without a command: serves the page and answers its calls, through `app`, until it
// closes.
int runPageShell(const ProgramOptions& options, App& app);

}  // namespace kestrune::shell
