// `kestrune` without a command: start-up, the page server, and the end of the run.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/app.h"
#include "app/driver.h"
#include "app/page_display.h"
#include "app/page_functions.h"
#include "common/cancel.h"
#include "common/error.h"
#include "page/page_address.h"
#include "page/page_server.h"
#include "page/page_shell.h"
#include "page/page_uploads.h"
#include "page/start_up.h"
#include "platform/browser.h"
#include "platform/notice.h"
#include "platform/page_private.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sleep_inhibit.h"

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
      if (!server.sleepFor(std::min(left, 0.1)))
        throw Error(ErrorKind::cancelled, "ページが閉じられたため中断しました");
      token.checkpoint();
    }
  };
}

// The files of the program serving `port`, or nothing when the user has no private folder.
std::optional<PageAddressFiles> addressFiles(int port) {
  try {
    return PageAddressFiles(privateRuntimeFolder(), port);
  } catch (const std::exception& e) {
    std::cout << "Kestrune: " << e.what() << '\n' << std::flush;
    return std::nullopt;
  }
}

// Opens the page through the forwarding page (never with the token on a command line).
// `appWindow`: in an Edge or Chrome app window where one is installed (the setting pageWindow).
// Where no console shows the address, a message box does.
void openPage(const ProgramOptions& options, const std::optional<PageAddressFiles>& files, const std::string& address,
              bool appWindow) {
  if (!options.openBrowser) return;
  if (!files) {
    std::cout << "ブラウザーで " << address << " を開いてください。\n" << std::flush;
    showNotice("ブラウザーで " + address + " を開いてください。");
    return;
  }
  if (openInBrowser(options.browserCommand, paths::toUtf8(files->forwardPage()), appWindow)) return;
  const std::string command = options.browserCommand.empty() ? "ブラウザー" : options.browserCommand;
  std::cout << command << " を起動できませんでした。ブラウザーで " << address << " を開いてください。\n" << std::flush;
  showNotice(command + " を起動できませんでした。ブラウザーで " + address + " を開いてください。");
}

// When the program already serves `port` (its address file names a server that takes its token),
// opens that program's page (or prints its address) and returns true.
bool joinRunningProgram(const ProgramOptions& options, const std::optional<PageAddressFiles>& files, bool appWindow) {
  if (!files || options.port == 0) return false;
  // The other program may be starting at this moment: its file may come a little later.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (const auto address = files->readAddress()) {
      if (!answersWithToken(*address, options.port, left)) return false;
      std::cout << "Kestrune: " << *address << '\n'
                << "Kestrune はこのポートで既に動いています。そのページを開きます。\n"
                << std::flush;
      std::error_code ec;
      if (options.openBrowser && !std::filesystem::exists(files->forwardPage(), ec)) files->write(*address);
      openPage(options, files, *address, appWindow);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// While this lives, the App's page functions go to the server's pages and both sources' pauses
// end when the server stops; the App holds nothing of the server afterwards.
class ServerWiring {
 public:
  ServerWiring(App& app, PageServer& server) : app_(app) {
    auto session = registerPageOperations(server, app);
    app.siteClock().setSleep(pageSleep(server));
    app.openDataClock().setSleep(pageSleep(server));
    app.setPageFunctions(pageRelay(server, session));
  }
  ~ServerWiring() {
    app_.setPageFunctions(nullptr);
    app_.siteClock().setSleep(nullptr);
    app_.openDataClock().setSleep(nullptr);
  }
  ServerWiring(const ServerWiring&) = delete;
  ServerWiring& operator=(const ServerWiring&) = delete;

 private:
  App& app_;
};

bool wantsAppWindow(const Settings& settings) { return settings.pageWindow.value_or("app") == "app"; }

// Serves the bound server's pages until they close (true) or the server is stopped (false).
bool servePages(const ProgramOptions& options, App& app, PageServer& server,
                const std::optional<PageAddressFiles>& files) {
  app.setUploads(sessionUploads(server.port()));  // the folder goes with the session
  const std::string address = server.address();
  // A second start on this port finds the address here; a port of 0 is chosen anew each time.
  const auto ownFiles = options.port == 0 ? addressFiles(server.port()) : files;
  bool filesWritten = false;
  if (ownFiles) {
    try {
      ownFiles->write(address);
      filesWritten = true;
    } catch (const std::exception& e) {
      std::cout << "Kestrune: " << e.what() << '\n' << std::flush;
    }
  }
  std::cout << "Kestrune: " << address << '\n'
            << "ブラウザで " << address << " を開いてください。ページを閉じるとこのプログラムは終了します。\n"
            << std::flush;
  openPage(options, filesWritten ? ownFiles : std::nullopt, address, wantsAppWindow(*app.settings()));

  const bool closedByPage = server.run();
  if (filesWritten) ownFiles->remove();
  app.setUploads(nullptr);
  return closedByPage;
}

// The port is taken: joins the program that serves it, if it is Kestrune.
bool joinedRunningProgram(const ProgramOptions& options, const Settings& settings,
                          const std::optional<PageAddressFiles>& files) {
  try {
    return joinRunningProgram(options, files, wantsAppWindow(settings));
  } catch (const std::exception& e) {
    std::cout << "Kestrune: " << e.what() << '\n' << std::flush;
    return false;
  }
}

void printPortInUse(int port) {
  std::cout << "window closed\n"
            << errorKindName(ErrorKind::network) << ": port " << port << " on 127.0.0.1 is already in use (ポート "
            << port << " は使用中です。Kestrune が既に動いていないか確かめるか、--port で別の番号を指定してください)\n"
            << std::flush;
}

}  // namespace

int runPageShell(const ProgramOptions& options, App& app) {
  process::ignoreBrokenPipes();  // a page that goes away mid-write is noticed by the write itself

  winSleep::disallow();

  // The page's files are beside the program, whatever the current folder.
  PageServer::Options serverOptions;
  if (!options.programDir.empty()) serverOptions.webDir = paths::toUtf8(paths::fromUtf8(options.programDir) / "web");
  PageServer server(serverOptions);

  std::optional<bool> closedByPage;  // nothing: the port was taken
  bool joined = false;
  {
    const ServerWiring wiring(app, server);  // undone here, before the server goes
    const auto files = addressFiles(options.port);
    if (server.bind(options.port))
      closedByPage = servePages(options, app, server, files);
    else
      joined = joinedRunningProgram(options, *app.settings(), files);
  }
  if (!closedByPage && !joined) printPortInUse(options.port);
  if (closedByPage.value_or(false)) onClose({boost::json::value("main.html"), boost::json::array()});
  winSleep::allow();
  return closedByPage || joined ? 0 : 1;
}

}  // namespace kestrune::shell
