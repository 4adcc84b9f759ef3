/*
 * Registers on a page server the operations a page can call, and ties them to the scraper, the
 * open-data source and the conversion driver. List operations go through one wrapper that shows a
 * failure on the page, while a conversion goes to the driver and has its start and outcome
 * recorded in a session shared by the handlers. That session also keeps the paths of written
 * files, which decide what openFolder accepts. pageRelay has to be given the session that
 * registration returned, or the progress it records would not show in getRunState.
 */
#include "shell/start_up.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <optional>

#include "common/atomic_file.h"
#include "common/cancel.h"
#include "common/error.h"
#include "common/paths.h"
#include "shell/driver.h"
#include "shell/open_file.h"
#include "shell/summary.h"
#include "shell/page_display.h"
#include "shell/settings.h"
#include "shell/source_calls.h"
#include "sitescrape/page_cache.h"
#include "shell/source_wiring.h"
#include "sitescrape/waiter.h"

namespace kestrune::shell {
namespace {

// Gives argument i, counted from 0, as a string; a missing one or one of another type throws a
// type error. The message counts from 1, so i = 1 is reported as 引数2.
std::string text(const boost::json::array& args, std::size_t i, const char* operation) {
  if (i >= args.size() || !args[i].is_string())
    throw Error(kind::type, std::string(operation) + ": 引数" + std::to_string(i + 1) + "は文字列でなければなりません");
  const auto& s = args[i].get_string();
  return std::string(s.data(), s.size());
}

// A list operation: any failure is shown on the page with its message text as the only
// argument, and the page gets no result.
PageServer::Operation listOperation(std::function<boost::json::value(const boost::json::array&)> body) {
  return [body = std::move(body)](const boost::json::array& args) -> boost::json::value {
    std::string message;
    try {
      // The argument checks run inside body, so a wrong argument is shown on the page just like a
      // failed fetch.
      return body(args);
    } catch (const std::exception& e) {
      message = e.what();
    }
    pageDisplay::error({boost::json::value(message)});
    throw ReportedError(message);
  };
}

// Set while a conversion started through this page server runs; mirrors the driver's flag so
// pages can be told when a run starts and ends.
std::atomic<bool> conversionActive{false};

}  // namespace

// For example 0.5, 0 and -3 all become 2, 1.5 stays 1.5, and 5000 passes through for setWaitTime
// to refuse, being above 3600.
double waitTimeFor(double requested) {
  // A value that is not finite passes unchanged, for the scraper to refuse.
  return requested >= 1 || !std::isfinite(requested) ? requested : 2;
}

// The relay shares ownership of the session but holds the server by reference, so the server must
// outlive it.
std::shared_ptr<PageFunctions> pageRelay(PageServer& server, std::shared_ptr<PageSession> session) {
  class Relay : public PageFunctions {
   public:
    Relay(PageServer& server, std::shared_ptr<PageSession> session) : server_(server), session_(std::move(session)) {}
    void call(std::string_view name, const boost::json::value& argument) override {
      // Calls made under other operations, such as a list's error display, are forwarded without
      // being recorded, so they do not mix into the conversion's status.
      if (currentOperation() == "getTrainData") session_->status.record(name, argument);
      server_.call(name, argument);
    }

   private:
    PageServer& server_;
    std::shared_ptr<PageSession> session_;
  };
  return std::make_shared<Relay>(server, std::move(session));
}

std::shared_ptr<PageSession> registerPageOperations(PageServer& server) {
  auto session = std::make_shared<PageSession>();
  // Either answer counts: conversionActive covers runs begun through getTrainData, while
  // conversionRunning asks the driver itself.
  server.setRunningQuery([] { return conversionActive.load() || conversionRunning(); });
  server.setStateQuery([session] { return session->status.snapshot(); });

  server.addOperation("getVersion", [](const boost::json::array&) -> boost::json::value { return kVersion; });

  server.addOperation("setWait", [](const boost::json::array& args) -> boost::json::value {
    if (args.empty() || !(args[0].is_number()) ) {
      std::string shown = args.empty() ? "(なし)" : boost::json::serialize(args[0]);
      std::string message = "setWait: 待ち時間は数値で指定してください (受け取った値: " + shown + ")";
      pageDisplay::error({boost::json::value(message)});
      throw ReportedError(message);
    }
    double requested = args[0].to_number<double>();
    try {
      sitescrape::waiter::setWaitTime(sourceWiring().siteFetcher, waitTimeFor(requested));
    } catch (const Error& e) {
      const std::string message = "setWait: " + e.message();
      pageDisplay::error({boost::json::value(message)});
      throw ReportedError(message);
    }
    return nullptr;
  });

  server.addOperation("getEkitanLineList", listOperation([](const boost::json::array& args) {
    return getEkitanLineList(text(args, 0, "getEkitanLineList"));
  }));
  server.addOperation("getEkitanSectionList", listOperation([](const boost::json::array& args) {
    return getEkitanSectionList(text(args, 0, "getEkitanSectionList"));
  }));
  server.addOperation("getODPTOperatorList", listOperation([](const boost::json::array& args) {
    return getODPTOperatorList(text(args, 0, "getODPTOperatorList"));
  }));
  server.addOperation("getODPTRailwayList", listOperation([](const boost::json::array& args) {
    return getODPTRailwayList(text(args, 0, "getODPTRailwayList"), text(args, 1, "getODPTRailwayList"));
  }));

  server.addOperation("getTrainData", [&server, session](const boost::json::array& args) -> boost::json::value {
    // Argument errors are thrown before conversionActive is set; thrown after it, they would leave
    // the flag set and clearPageCache would keep refusing.
    if (args.size() != 4)
      throw Error(kind::type, "getTrainData: 引数は4つ (source, sourceParams, output, outputParams) です");
    const std::string source = text(args, 0, "getTrainData");
    const std::string output = text(args, 2, "getTrainData");
    // The driver decides whether this call runs (its flag is the one authority); this flag
    // only tells the pages when a run begins and ends.
    const bool first = !conversionActive.exchange(true);
    // exchange gave the earlier value, so of two overlapping calls only the one that found false
    // starts, finishes and clears the run's status; the other still asks the driver.
    if (first) {
      session->status.start();
      server.pushState();
    }
    // A failure is kept here and thrown only at the end, so that the status is finished and the
    // flag cleared first.
    std::optional<std::string> failure;
    boost::json::object outcome;
    std::optional<ConversionResult> result;
    try {
      result = runConversionWithResult(source, args[1], output, args[3]);
    } catch (const Error& e) {
      failure = e.what();
      // A cancelled run arrives as an Error too and is told apart by its kind.
      outcome = {{"ok", false}, {"error", e.kind() + ": " + e.message()}, {"cancelled", e.kind() == cancel::kKind}};
    } catch (const std::exception& e) {
      failure = e.what();
      outcome = {{"ok", false}, {"error", std::string("Error: ") + e.what()}, {"cancelled", false}};
    }
    boost::json::object answer;
    // A lone call with neither result nor failure counts as refused by the driver: the page gets
    // just this field, and the status gets ok false with refused true.
    answer["refused"] = !first || (!failure && !result);
    if (result) {
      {
        std::lock_guard l(session->mutex);
        session->written.insert(result->path);
      }
      boost::json::array warnings;
      for (const auto& w : result->warnings) warnings.push_back(boost::json::string(w));
      outcome = {{"ok", true},
                 {"path", result->path},
                 {"summary", result->summary},
                 {"summaryText", summaryText(result->summary)},
                 {"warnings", std::move(warnings)}};
      boost::json::array notes;
      for (const auto& n : result->notes) notes.push_back(boost::json::string(n));
      outcome["notes"] = std::move(notes);
      // Copied rather than moved, since outcome is still needed for the status below.
      for (const auto& [key, value] : outcome) answer[key] = value;
    }
    if (first) {
      if (outcome.empty()) outcome = {{"ok", false}, {"refused", true}};
      // The order matters: the outcome is stored, then the flag drops, then the state is pushed,
      // so a page told that the run has ended already finds its outcome.
      session->status.finish(std::move(outcome));
      conversionActive = false;
      server.pushState();
    }
    if (failure) throw ReportedError(*failure);
    return answer;
  });

  server.addOperation("cancelConversion", [](const boost::json::array&) -> boost::json::value {
    return cancelConversion();
  });

  // Empties the site's page cache; refused while a conversion runs (it may be writing there).
  server.addOperation("clearPageCache", [](const boost::json::array&) -> boost::json::value {
    // Ends by throwing; the declared return type just lets callers write it as a return statement.
    auto refuse = [](const std::string& message) -> boost::json::value {
      pageDisplay::error({boost::json::value(message)});
      throw ReportedError(message);
    };
    if (conversionActive.load() || conversionRunning()) return refuse("変換中はキャッシュを空にできません。");
    const auto& folder = settings().pageCacheFolder;
    if (!folder) return refuse("ページのキャッシュのフォルダーが決まっていません。");
    try {
      return sitescrape::PageCache::clear(files::fromUtf8(*folder));
    } catch (const std::exception& e) {
      return refuse(e.what());
    }
  });

  server.addOperation("getRunState", [session](const boost::json::array&) -> boost::json::value {
    return session->status.snapshot();
  });

  // Only the folder of a file written in this run can be opened: the page names the file.
  server.addOperation("openFolder", [session](const boost::json::array& args) -> boost::json::value {
    const std::string path = text(args, 0, "openFolder");
    {
      std::lock_guard l(session->mutex);
      // The lookup uses the path as getTrainData returned it; another spelling of the same file is
      // refused.
      if (!session->written.count(path)) {
        const std::string message = "このファイルはこの実行で書き出したものではありません: " + path;
        pageDisplay::error({boost::json::value(message)});
        throw ReportedError(message);
      }
    }
    // The opener starts after the session lock is released, so a slow one does not hold up a
    // conversion that is recording its file.
    try {
      openWithOpener(paths::toUtf8(paths::fromUtf8(path).parent_path()));
    } catch (const std::exception& e) {
      pageDisplay::error({boost::json::value(std::string("フォルダーを開けませんでした: ") + e.what())});
      throw ReportedError(e.what());
    }
    return nullptr;
  });
  return session;
}

}  // namespace kestrune::shell
