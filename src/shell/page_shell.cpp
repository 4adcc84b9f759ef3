// `kestrune` without a command: start-up, the page server, and the end of the run.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

#include "common/cancel.h"
#include "common/error.h"
#include "common/paths.h"
#include "common/process.h"
#include "shell/app.h"
#include "shell/browser.h"
#include "shell/commands.h"
#include "shell/driver.h"
#include "shell/notice.h"
#include "shell/page_display.h"
#include "shell/page_functions.h"
#include "shell/page_server.h"
#include "shell/sleep_inhibit.h"
#include "shell/start_up.h"

namespace kestrune::shell {
namespace {

// Called when the page window has closed: prints its positional arguments, then its keyword
// arguments, one line each.
void onClose(const Args& args) {
  std::string text = argumentText(args);  // "(...){}"; no keyword arguments are passed
  const std::string keywords = "{}";
  if (text.size() >= keywords.size() && text.compare(text.size() - keywords.size(), keywords.size(), keywords) == 0)
    text.resize(text.size() - keywords.size());
  std::cout << text << '\n' << keywords << '\n' << std::flush;
}

// The pauses of both sources as the page shell makes them: they end early when the page has gone
// (an error that ends the operation) or when the work that pauses is cancelled. (The pages hear of
// a pause before another try of a connection from the work's progress: PageProgress.)
SwitchableClock::SleepFunction pageSleep(PageServer& server) {
  return [&server](double seconds, const cancel::Token& token) {
    token.checkpoint();
    for (double left = seconds; left > 0; left -= 0.1) {
      if (!server.sleepFor(std::min(left, 0.1))) throw Error(ErrorKind::runtime, "ページが閉じられたため中断しました");
      token.checkpoint();
    }
  };
}

}  // namespace

int runPageShell(const ProgramOptions& options, App& app) {
  process::ignoreBrokenPipes();  // a page that goes away mid-write is noticed by the write itself

  winSleep::disallow();

  // The page's files are beside the program, whatever the current folder.
  PageServer::Options serverOptions;
  if (!options.programDir.empty()) serverOptions.webDir = paths::toUtf8(paths::fromUtf8(options.programDir) / "web");
  PageServer server(serverOptions);

  auto session = registerPageOperations(server, app);
  app.siteClock().setSleep(pageSleep(server));
  app.openDataClock().setSleep(pageSleep(server));

  // Page functions go to every open page; the server lives until the end of this function.
  app.setPageFunctions(pageRelay(server, session));

  if (!server.bind(options.port)) {
    app.setPageFunctions(nullptr);
    app.siteClock().setSleep(nullptr);
    app.openDataClock().setSleep(nullptr);
    std::cout << "window closed\n"
              << errorKindName(ErrorKind::os) << ": port " << options.port << " on 127.0.0.1 is already in use (ポート "
              << options.port
              << " は使用中です。Kestrune が既に動いていないか確かめるか、--port で別の番号を指定してください)\n"
              << std::flush;
    winSleep::allow();
    return 1;
  }

  const std::string address = server.address();
  std::cout << "Kestrune: " << address << '\n'
            << "ブラウザで " << address << " を開いてください。ページを閉じるとこのプログラムは終了します。\n"
            << std::flush;
  const bool appWindow = app.settings()->pageWindow.value_or("app") == "app";
  if (options.openBrowser && !openInBrowser(options.browserCommand, address, appWindow)) {
    const std::string command = options.browserCommand.empty() ? "the browser" : options.browserCommand;
    std::cout << "could not start " << command << "; open " << address << " in a browser\n" << std::flush;
    showNotice("ブラウザーを開けませんでした。ブラウザーで " + address + " を開いてください。");
  }

  const bool closedByPage = server.run();

  app.setPageFunctions(nullptr);
  app.siteClock().setSleep(nullptr);
  app.openDataClock().setSleep(nullptr);
  if (closedByPage) onClose({boost::json::value("main.html"), boost::json::array()});
  winSleep::allow();
  return 0;
}

}  // namespace kestrune::shell
