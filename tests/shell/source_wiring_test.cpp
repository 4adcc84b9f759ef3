// Typed progress events as the display calls that the page and the command line read.
#include "shell/source_wiring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrune::shell {
namespace {

// Sends typed progress events through a DisplaySink and checks which display function runs and
// with what arguments. Recording functions are set on the display first, then the sink is built
// over it and given the event. Calls are compared as a function name and a JSON array, so order
// and types of the arguments count. The first test wants exactly one call for an event, the second
// wants none for a result.
TEST(DisplaySink, EachEventBecomesTheCallItsReaderExpects) {
  struct Case {
    progress::Event event;
    const char* slot;
    const char* args;  // the arguments as JSON
  } cases[] = {
      {progress::Stage{"(2) 駅時刻表生成中"}, "message", R"(["(2) 駅時刻表生成中"])"},
      {progress::Length{15}, "setLength", "[15]"},
      {progress::Fetched{"https://h/p?dt=1"}, "fetched", R"(["https://h/p?dt=1"])"},
      {progress::Message{"ページのキャッシュを使わずに続けます"}, "message", R"(["ページのキャッシュを使わずに続けます"])"},
      {progress::FetchFailed{404, ""}, "message", R"(["cannot read web page, Error code: ",404])"},
      {progress::FetchFailed{std::nullopt, "Connection refused"}, "message",
       R"(["cannot read web page, Reason: ","Connection refused"])"},
      {progress::Failure{"ValueError", "不正な値です"}, "error", R"(["ValueError","不正な値です"])"},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> calls;
    // The returned function holds slot by value, because recordAs has already returned when the
    // sink makes its call.
    auto recordAs = [&calls](const char* slot) {
      return [&calls, slot](const Args& args) {
        calls.emplace_back(slot, boost::json::serialize(boost::json::array(args.begin(), args.end())));
      };
    };
    display to;
    to.setMessageFunction(recordAs("message"));
    to.setErrorFunction(recordAs("error"));
    to.setFetchedFunction(recordAs("fetched"));
    to.setLengthFunctionTo(recordAs("setLength"));
    DisplaySink sink(to);
    sink.report(c.event);
    // Stops the test here when nothing was recorded, since calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u) << c.args;
    EXPECT_EQ(calls[0].first, c.slot) << c.args;
    EXPECT_EQ(calls[0].second, c.args);
  }
}

TEST(DisplaySink, AResultMakesNoCall) {
  int calls = 0;
  display to;
  auto count = [&calls](const Args&) { ++calls; };
  to.setMessageFunction(count);
  to.setErrorFunction(count);
  to.setFetchedFunction(count);
  to.setLengthFunctionTo(count);
  DisplaySink(to).report(progress::Result{"/out/a.oud2"});
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kestrune::shell
