#include "app/page_display.h"

#include "app/app.h"

#include "shell_test_support.h"

#include "text/json_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using boost::json::array;
using boost::json::value;

struct TextCase {
  Args args;
  std::string expected;
};

TEST(ArgumentText, Forms) {
  const TextCase cases[] = {
      {{}, "(){}"},
      {{"(1) 駅リスト生成中"}, "('(1) 駅リスト生成中',){}"},
      {{"cannot read web page, Error code: ", 404}, "('cannot read web page, Error code: ', 404){}"},
      {{array{"他の路線を取得中です。\n"}}, "(['他の路線を取得中です。\\n'],){}"},
      {{array{}, array{1, "a"}}, "([], [1, 'a']){}"},
      // Quotes: double quotes when the text holds a single quote only; else single quotes, escaped.
      {{"it's"}, "(\"it's\",){}"},
      {{"say \"hi\""}, "('say \"hi\"',){}"},
      {{"it's \"x\""}, "('it\\'s \"x\"',){}"},
      {{"\"'\\"}, "('\"\\'\\\\',){}"},
      {{"a\\b"}, "('a\\\\b',){}"},
      {{"\r\t"}, "('\\r\\t',){}"},
      // Not printable: controls, U+3000 and other spaces, format characters, private use, unassigned.
      {{"全角\u3000空白"}, "('全角\\u3000空白',){}"},
      {{"\x01\x7f\u00a0\u00ad"}, "('\\x01\\x7f\\xa0\\xad',){}"},
      {{"\u200b\u2028\ue000"}, "('\\u200b\\u2028\\ue000',){}"},
      {{"\U000F0000\U0001F600"}, "('\\U000f0000\U0001F600',){}"},
      {{"-5", -5, true}, "('-5', -5, True){}"},
  };
  for (const auto& c : cases) EXPECT_EQ(argumentText(c.args), c.expected);
}

TEST(PageSink, CallsThePageFunctions) {
  App app;
  testing::PageScope scope{app};
  const PageDisplay page(app.page());
  page.message({"(1) 駅リスト生成中"});
  page.error({"他の路線を取得中です。"});
  page.fetched({"https://x/a?b=1", "extra", 3});
  page.setLength({12, "extra"});
  auto calls = scope.page->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, "jsSetMessage");
  EXPECT_EQ(calls[0].argument, "('(1) 駅リスト生成中',){}");
  EXPECT_EQ(calls[1].name, "jsSetError");
  EXPECT_EQ(calls[1].argument, "error：('他の路線を取得中です。',){}");
  EXPECT_EQ(calls[2].name, "jsSetFetched");
  EXPECT_EQ(calls[2].argument, "https://x/a?b=1");
  EXPECT_EQ(calls[3].name, "jsSetLength");
  EXPECT_EQ(calls[3].argument, 12);
  for (const auto& call : calls) EXPECT_EQ(call.operation, "") << call.name;  // no page operation's
}

// The page operations are registered before the page shell puts its page functions in, and keep
// running after it takes them out: a display reads the App's slot at each call, so its reports
// reach the page in at that time, and none while there is none.
TEST(PageSink, ReportsGoToThePageInForceAtEachCall) {
  App app;
  const PageDisplay page(app.page(), "setWait");
  PageProgress progress(app.page(), "getEkitanLineList");
  page.message({"before"});
  const auto first = std::make_shared<testing::RecordingPage>();
  const auto second = std::make_shared<testing::RecordingPage>();
  app.setPageFunctions(first);
  page.message({"first"});
  progress.report(progress::Message{"first list"});
  app.setPageFunctions(second);
  page.error({"second"});
  app.setPageFunctions(nullptr);
  page.message({"after"});
  progress.report(progress::Message{"after list"});

  const auto texts = [](const testing::RecordingPage& p) {
    std::vector<std::string> out;
    for (const auto& c : p.calls())
      out.push_back(c.operation + " " + c.name + " " + json::writeOneLine(c.argument, false));
    return out;
  };
  EXPECT_THAT(texts(*first), ::testing::ElementsAre(R"(setWait jsSetMessage "('first',){}")",
                                                    R"(getEkitanLineList jsSetMessage "('first list',){}")"));
  EXPECT_THAT(texts(*second), ::testing::ElementsAre(R"(setWait jsSetError "error：('second',){}")"));
}

// Every typed event reaches the page as the calls and the texts the page has always been given.
TEST(PageSink, ProgressEventsBecomeThePageCalls) {
  using progress::StageId;
  struct Case {
    progress::Event event;
    std::vector<std::pair<std::string, value>> calls;  // name, argument
  };
  const Case cases[] = {
      // A stage that knows its fetches: the length first, then the title.
      {progress::Stage{StageId::siteStations, 15},
       {{"jsSetLength", 15}, {"jsSetMessage", "('(2) 駅時刻表生成中',){}"}}},
      {progress::Stage{StageId::siteLine, 1}, {{"jsSetLength", 1}, {"jsSetMessage", "('(1) 駅リスト生成中',){}"}}},
      {progress::Stage{StageId::siteTrains, 0}, {{"jsSetLength", 0}, {"jsSetMessage", "('(3) 列車時刻表生成中',){}"}}},
      {progress::Stage{StageId::siteLoop, std::nullopt}, {{"jsSetMessage", "('(4-1) 環状線設定中',){}"}}},
      {progress::Stage{StageId::siteDirections, std::nullopt}, {{"jsSetMessage", "('(4) 運転方向指定中',){}"}}},
      {progress::Stage{StageId::odptRailway, std::nullopt}, {{"jsSetMessage", "('(1) 路線情報生成中',){}"}}},
      {progress::Stage{StageId::odptStations, std::nullopt}, {{"jsSetMessage", "('(2) 駅情報生成中',){}"}}},
      {progress::Stage{StageId::odptTrains, std::nullopt}, {{"jsSetMessage", "('(3) 列車情報生成中',){}"}}},
      {progress::Stage{StageId::odptLoop, std::nullopt}, {{"jsSetMessage", "('(4) 環状線設定中',){}"}}},
      {progress::Stage{StageId::odptTypes, std::nullopt}, {{"jsSetMessage", "('(5) 種別取得中',){}"}}},
      {progress::Stage{StageId::feedList, std::nullopt}, {{"jsSetMessage", "('フィード読み込み中',){}"}}},
      {progress::Stage{StageId::feedReading, std::nullopt}, {{"jsSetMessage", "('(1) フィード読み込み中',){}"}}},
      {progress::Stage{StageId::feedTrips, std::nullopt}, {{"jsSetMessage", "('(2) 駅と列車の組み立て中',){}"}}},
      // A list's page: its length only. Stages of no title of their own give the page no text.
      {progress::Stage{StageId::siteList, 1}, {{"jsSetLength", 1}}},
      {progress::Stage{StageId::odptList, std::nullopt}, {}},
      {progress::Stage{StageId::recordReading, std::nullopt}, {}},
      {progress::Stage{StageId::converting, std::nullopt}, {}},
      {progress::Stage{StageId::writing, std::nullopt}, {}},
      {progress::MoreFetches{1}, {{"jsSetLength", 1}}},
      {progress::Fetched{"https://x/b?c=1"}, {{"jsSetFetched", "https://x/b?c=1"}}},
      {progress::Message{"前回の取得から 7 ページを再利用しました"},
       {{"jsSetMessage", "('前回の取得から 7 ページを再利用しました',){}"}}},
      {progress::FetchFailed{404, ""}, {{"jsSetMessage", "('cannot read web page, Error code: ', 404){}"}}},
      {progress::FetchFailed{std::nullopt, "timed out"},
       {{"jsSetMessage", "('cannot read web page, Reason: ', 'timed out'){}"}}},
      {progress::Failure{ErrorKind::input, "sourceParams に lineId がありません"},
       {{"jsSetError", "error：(['入力エラー: sourceParams に lineId がありません\\n'],){}"}}},
      {progress::Failure{std::nullopt, "他の路線を取得中です。"},
       {{"jsSetError", "error：('他の路線を取得中です。',){}"}}},
      {progress::Result{"/out/a'b.oud2"}, {{"jsSetMessage", "(\"ファイルを書き出しました: /out/a'b.oud2\",){}"}}},
  };
  for (const auto& c : cases) {
    App app;
    testing::PageScope scope{app};
    PageProgress(app.page(), "getTrainData").report(c.event);
    std::vector<std::pair<std::string, value>> made;
    for (const auto& call : scope.page->calls()) {
      made.emplace_back(call.name, call.argument);
      EXPECT_EQ(call.operation, "getTrainData") << call.name;  // the operation the progress serves
    }
    EXPECT_EQ(made, c.calls) << c.event.index();
    EXPECT_TRUE(scope.page->pauses().empty());
  }
}

// The page's structured view follows the events: a stage begins with nothing done and the
// fetches it announced (or none known); each fetch counts in its stage; the open data's requests
// add to the stage they are made in. Events that move nothing (messages, failures) send none.
TEST(PageSink, TheStructuredViewIsBuiltFromTheEvents) {
  using progress::StageId;
  auto views = [](const std::vector<progress::Event>& events) {
    App app;
    testing::PageScope scope{app};
    PageProgress sink(app.page(), "getTrainData");
    for (const auto& e : events) sink.report(e);
    std::vector<std::string> out;
    for (const auto& v : scope.page->views()) {
      EXPECT_EQ(v.operation, "getTrainData");
      out.push_back(boost::json::serialize(v.view));
    }
    return out;
  };
  const progress::Fetched page{"https://x/p"};
  EXPECT_EQ(views({progress::Fetched{"https://x/early"}, progress::Stage{StageId::siteLine, 1}, page,
                   progress::Stage{StageId::siteStations, 2}, page, progress::FetchFailed{500, ""},
                   progress::Message{"note"}, page, progress::Stage{StageId::siteDirections, std::nullopt}}),
            (std::vector<std::string>{
                R"({"stage":null,"done":1,"total":null})",
                R"({"stage":"siteLine","done":0,"total":1})",
                R"({"stage":"siteLine","done":1,"total":1})",
                R"({"stage":"siteStations","done":0,"total":2})",
                R"({"stage":"siteStations","done":1,"total":2})",
                R"({"stage":"siteStations","done":2,"total":2})",
                R"({"stage":"siteDirections","done":0,"total":null})",
            }));
  EXPECT_EQ(views({progress::Stage{StageId::odptRailway, std::nullopt}, progress::MoreFetches{1}, page,
                   progress::MoreFetches{1}, page, progress::Stage{StageId::odptStations, std::nullopt}}),
            (std::vector<std::string>{
                R"({"stage":"odptRailway","done":0,"total":null})",
                R"({"stage":"odptRailway","done":0,"total":1})",
                R"({"stage":"odptRailway","done":1,"total":1})",
                R"({"stage":"odptRailway","done":1,"total":2})",
                R"({"stage":"odptRailway","done":2,"total":2})",
                R"({"stage":"odptStations","done":0,"total":null})",
            }));
}

// The pause before another try of a connection is no page-function call: the page is told of it
// apart, as a pause of the operation whose work waits.
TEST(PageSink, ARetryPauseIsToldAsAPauseOfItsOperation) {
  App app;
  testing::PageScope scope{app};
  PageProgress(app.page(), "getODPTOperatorList").report(progress::RetryPause{120});
  EXPECT_TRUE(scope.page->calls().empty());
  const auto pauses = scope.page->pauses();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].operation, "getODPTOperatorList");
  EXPECT_EQ(pauses[0].seconds, 120);
}

}  // namespace
}  // namespace kestrune::shell
