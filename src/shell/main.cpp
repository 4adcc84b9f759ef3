// The command line: global options, then one of the commands below (none: the page shell).
#include "common/error.h"
#include "common/json_text.h"
#include "opendata/sink.h"
#include "shell/commands.h"
#include "shell/driver.h"
#include "shell/page_functions.h"
#include "shell/settings.h"
#include "shell/source_calls.h"
#include "sitescrape/sink.h"
#include "sitescrape/waiter.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrune;
using namespace kestrune::shell;

const char* const kHelp = R"(Usage: kestrune [GLOBAL OPTIONS] [COMMAND ...]

Without a command, serves the page on http://127.0.0.1:PORT/main.html and opens it in a browser.
Output files are written into the program's folder unless --dir names another.

Commands:
  convert RECORD.json --output OuDia|OuDiaSecond|json [--options OPTIONS.json] [--open]
      Converts a TrainData JSON record and prints the written file's path.
  fetch ekitan --line-name NAME --line-id ID --date YYYYMMDD
               [--loop-station S --loop-station-pos P] [--wait SECONDS]
               --output OuDia|OuDiaSecond|json [--options OPTIONS.json] [--open]
      Reads a line from the timetable website (pausing SECONDS before every page, at least 1;
      a smaller value means 2) and writes it.
  fetch odpt --endpoint ODPTchallenge|ODPTcenter --railway ID
             --output OuDia|OuDiaSecond|json [--options OPTIONS.json] [--open]
      Builds a railway's timetable from the open-data service and writes it.
  list ekitan-lines AREA              The lines of an area, as JSON.
  list ekitan-sections LINE           The sections and stations of a line, as JSON.
  list odpt-operators ENDPOINT        The operators of an endpoint, as JSON.
  list odpt-railways ENDPOINT OPERATOR
                                      The railways of an operator, as JSON.
  inspect FILE                        Prints the content of an OuDia/OuDiaSecond file.

Global options:
  --settings FILE   settings file (default: $KESTRUNE_SETTINGS, else settings.json beside the program)
  --dir DIR         folder for output files (default: the program's folder)
  --port N          port of the page (default 31518)
  --no-browser      do not open the page in a browser
  --browser CMD     program that opens the page (default: xdg-open)
  --help            this text
  --version         the program's version

Progress reports go to standard error. Exit codes: 0 success, 1 failure, 2 usage error.
)";

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options of the command after the global ones have been taken out.
struct CommandLine {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // --name VALUE
  bool open = false;
};

const char* const kValueOptions[] = {"--output", "--options", "--line-name", "--line-id", "--date",
                                     "--loop-station", "--loop-station-pos", "--wait", "--endpoint",
                                     "--railway"};

bool takesValue(const std::string& name) {
  for (const char* o : kValueOptions)
    if (name == o) return true;
  return false;
}

CommandLine parseCommand(const std::vector<std::string>& args) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (a.rfind("--", 0) != 0 || a == "--") {
      cl.positional.push_back(a);
      continue;
    }
    std::optional<std::string> value;
    if (auto eq = a.find('='); eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    if (a == "--open" && !value) {
      cl.open = true;
    } else if (takesValue(a)) {
      if (!value) {
        if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
        value = args[++i];
      }
      cl.values[a] = *value;
    } else {
      throw UsageError("unknown option " + a);
    }
  }
  return cl;
}

void allowOnly(const CommandLine& cl, std::initializer_list<const char*> names, bool open) {
  for (const auto& [name, value] : cl.values) {
    bool ok = false;
    for (const char* n : names) ok = ok || name == n;
    if (!ok) throw UsageError("option " + name + " does not apply to this command");
  }
  if (cl.open && !open) throw UsageError("option --open does not apply to this command");
}

const std::string& need(const CommandLine& cl, const char* name) {
  auto it = cl.values.find(name);
  if (it == cl.values.end()) throw UsageError(std::string("missing ") + name);
  return it->second;
}

std::optional<std::string> maybe(const CommandLine& cl, const char* name) {
  auto it = cl.values.find(name);
  if (it == cl.values.end()) return std::nullopt;
  return it->second;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(kind::os, "ファイルを読めません: " + path);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

void checkOutput(const std::string& output) {
  if (output != "OuDia" && output != "OuDiaSecond" && output != "json")
    throw UsageError("--output must be OuDia, OuDiaSecond or json");
}

// The converter options of --options FILE (a JSON map), with openFile set from --open.
boost::json::object outputParams(const CommandLine& cl) {
  boost::json::object options;
  if (auto file = maybe(cl, "--options")) {
    boost::json::value v = json::parse(readFile(*file));
    if (!v.is_object()) throw Error(kind::type, "オプションファイルが JSON の map ではありません: " + *file);
    options = std::move(v.get_object());
  }
  options["openFile"] = cl.open;
  return options;
}

void printToStderr(const Args& args) { std::cerr << display::plainText(args) << std::endl; }

// Page-function calls of the driver on the command line: messages go to standard error. Errors
// are left out because every failure is printed once by main.
class StderrPage : public PageFunctions {
 public:
  void call(std::string_view name, const boost::json::value& argument) override {
    if (name == "jsSetError") return;
    if (argument.is_string())
      std::cerr << std::string_view(argument.get_string()) << std::endl;
    else
      std::cerr << json::writeOneLine(argument, false) << std::endl;
  }
};

void reportToStderr() {
  for (display* d : {&sitescrape::sink(), &opendata::sink()}) {
    d->setMessageFunction(printToStderr);
    d->setErrorFunction(printToStderr);
    d->setFetchedFunction(printToStderr);
    d->setLengthFunctionTo(printToStderr);
  }
  setPageFunctions(std::make_shared<StderrPage>());
}

int convertRecord(const std::string& source, const boost::json::object& sourceParams,
                  const std::string& output, const boost::json::object& options) {
  auto path = runConversion(source, sourceParams, output, options);
  if (!path) return 1;
  std::cout << *path << std::endl;
  return 0;
}

int commandConvert(const CommandLine& cl) {
  allowOnly(cl, {"--output", "--options"}, true);
  if (cl.positional.size() != 2) throw UsageError("convert takes one record file");
  const std::string& output = need(cl, "--output");
  checkOutput(output);
  boost::json::object options = outputParams(cl);
  // The record goes to the driver as text, which parses it keeping key order and reports a text
  // that is not a JSON map through its normal error path.
  boost::json::object params{{"jsonData", readFile(cl.positional[1])}};
  return convertRecord("json", params, output, options);
}

double waitSeconds(const std::string& text) {
  double w = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), w);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) throw UsageError("--wait needs a number");
  if (!std::isfinite(w) || w > sitescrape::waiter::kGreatestWaitTime)
    throw UsageError("--wait takes at most " + std::to_string(static_cast<int>(sitescrape::waiter::kGreatestWaitTime)) +
                     " seconds (got " + text + ")");
  return w >= 1 ? w : 2;
}

int commandFetch(const CommandLine& cl) {
  if (cl.positional.size() != 2) throw UsageError("fetch takes ekitan or odpt");
  const std::string& which = cl.positional[1];
  if (which == "ekitan") {
    allowOnly(cl, {"--output", "--options", "--line-name", "--line-id", "--date", "--loop-station",
                   "--loop-station-pos", "--wait"}, true);
    boost::json::object params{{"lineName", need(cl, "--line-name")},
                               {"lineId", need(cl, "--line-id")},
                               {"inputDate", need(cl, "--date")}};
    auto loop = maybe(cl, "--loop-station");
    auto loopPos = maybe(cl, "--loop-station-pos");
    params["loopStation"] = loop ? boost::json::value(*loop) : nullptr;
    params["loopStationPos"] = loopPos ? boost::json::value(*loopPos) : nullptr;
    const std::string& output = need(cl, "--output");
    checkOutput(output);
    if (auto w = maybe(cl, "--wait")) sitescrape::waiter::setWaitTime(waitSeconds(*w));
    return convertRecord("ekitan", params, output, outputParams(cl));
  }
  if (which == "odpt") {
    allowOnly(cl, {"--output", "--options", "--endpoint", "--railway"}, true);
    const std::string& endpoint = need(cl, "--endpoint");
    if (endpoint != "ODPTchallenge" && endpoint != "ODPTcenter")
      throw UsageError("--endpoint must be ODPTchallenge or ODPTcenter");
    boost::json::object params{{"lineId", need(cl, "--railway")}};
    const std::string& output = need(cl, "--output");
    checkOutput(output);
    initEndpoints();
    return convertRecord(endpoint, params, output, outputParams(cl));
  }
  throw UsageError("fetch takes ekitan or odpt, not " + which);
}

int commandList(const CommandLine& cl) {
  allowOnly(cl, {}, false);
  const auto& p = cl.positional;
  if (p.size() < 2) throw UsageError("list needs what to list");
  auto expect = [&](size_t n) {
    if (p.size() != n) throw UsageError("list " + p[1] + " takes " + std::to_string(n - 2) + " argument(s)");
  };
  boost::json::value result;
  if (p[1] == "ekitan-lines") {
    expect(3);
    result = getEkitanLineList(p[2]);
  } else if (p[1] == "ekitan-sections") {
    expect(3);
    result = getEkitanSectionList(p[2]);
  } else if (p[1] == "odpt-operators") {
    expect(3);
    initEndpoints();
    result = getODPTOperatorList(p[2]);
  } else if (p[1] == "odpt-railways") {
    expect(4);
    initEndpoints();
    result = getODPTRailwayList(p[3], p[2]);
  } else {
    throw UsageError("unknown list " + p[1]);
  }
  std::cout << json::writeRecord(result) << std::endl;
  return 0;
}

int run(int argc, char** argv) {
  std::optional<std::string> settingsFile;
  ProgramOptions program;
  std::optional<std::string> dir;
  bool help = false, version = false;
  std::vector<std::string> rest;

  auto valueOf = [&](int& i, std::string& a) -> std::string {
    if (auto eq = a.find('='); eq != std::string::npos) return a.substr(eq + 1);
    if (i + 1 >= argc) throw UsageError(a + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string name = a.substr(0, a.find('='));
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--no-browser") {
      program.openBrowser = false;
    } else if (name == "--settings") {
      settingsFile = valueOf(i, a);
    } else if (name == "--dir") {
      dir = valueOf(i, a);
    } else if (name == "--browser") {
      program.browserCommand = valueOf(i, a);
    } else if (name == "--port") {
      std::string v = valueOf(i, a);
      int port = 0;
      auto r = std::from_chars(v.data(), v.data() + v.size(), port);
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || port < 0 || port > 65535)
        throw UsageError("--port needs a port number");
      program.port = port;
    } else {
      rest.push_back(a);
    }
  }
  if (help) {
    std::cout << kHelp;
    return 0;
  }
  if (version) {
    std::cout << kVersion << std::endl;
    return 0;
  }

  program.programDir = programDirectory();
  // A bad settings file stops only what needs the bad setting, never start-up or the JSON source.
  setSettings(loadSettingsDeferred(settingsPath(settingsFile, program.programDir)));
  if (dir) setOutputDir(*dir);
  program.outputDir = outputDir();

  if (rest.empty()) return runPageShell(program);
  const std::string command = rest.front();
  if (command == "inspect") return runInspect(std::vector<std::string>(rest.begin() + 1, rest.end()));
  CommandLine cl = parseCommand(rest);
  reportToStderr();
  if (command == "convert") return commandConvert(cl);
  if (command == "fetch") return commandFetch(cl);
  if (command == "list") return commandList(cl);
  throw UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "kestrune: " << e.what() << "\nTry 'kestrune --help'." << std::endl;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
