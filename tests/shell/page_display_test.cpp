#include "shell/page_display.h"

#include "shell_test_support.h"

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
  testing::PageScope scope;
  pageDisplay::message({"(1) 駅リスト生成中"});
  pageDisplay::error({"他の路線を取得中です。"});
  pageDisplay::fetched({"https://x/a?b=1", "extra", 3});
  pageDisplay::setLength({12, "extra"});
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
}

TEST(PageSink, RebindingPointsASourceSinkAtThePage) {
  testing::PageScope scope;
  display sink;
  rebindToPage(sink);
  sink.message({"(2) 時刻表取得中"});
  sink.fetched({"https://x/b"});
  sink.setLength({3});
  sink.error({"x"});
  auto calls = scope.page->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].argument, "('(2) 時刻表取得中',){}");
  EXPECT_EQ(calls[1].argument, "https://x/b");
  EXPECT_EQ(calls[2].argument, 3);
  EXPECT_EQ(calls[3].argument, "error：('x',){}");
}

}  // namespace
}  // namespace kestrune::shell
