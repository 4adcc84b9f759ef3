#include "shell/start_up.h"

#include <atomic>
#include <cmath>
#include <optional>

#include "common/error.h"
#include "shell/driver.h"
#include "shell/page_display.h"
#include "shell/source_calls.h"
#include "sitescrape/waiter.h"

namespace kestrune::shell {
namespace {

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

double waitTimeFor(double requested) {
  // A value that is not finite passes unchanged, for the scraper to refuse.
  return requested >= 1 || !std::isfinite(requested) ? requested : 2;
}

void registerPageOperations(PageServer& server) {
  server.setRunningQuery([] { return conversionActive.load() || conversionRunning(); });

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
      sitescrape::waiter::setWaitTime(waitTimeFor(requested));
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

  server.addOperation("getTrainData", [&server](const boost::json::array& args) -> boost::json::value {
    if (args.size() != 4)
      throw Error(kind::type, "getTrainData: 引数は4つ (source, sourceParams, output, outputParams) です");
    const std::string source = text(args, 0, "getTrainData");
    const std::string output = text(args, 2, "getTrainData");
    // The driver decides whether this call runs (its flag is the one authority); this flag
    // only tells the pages when a run begins and ends.
    const bool first = !conversionActive.exchange(true);
    if (first) server.pushState();
    std::optional<std::string> failure;
    try {
      getTrainData(source, args[1], output, args[3]);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (first) {
      conversionActive = false;
      server.pushState();
    }
    if (failure) throw ReportedError(*failure);
    boost::json::object result;
    result["refused"] = !first;
    return result;
  });
}

}  // namespace kestrune::shell
