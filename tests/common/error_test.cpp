#include "common/error.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string_view>

namespace {

using kestrune::Error;
using kestrune::ErrorKind;

// The printed names are what users read before each message, on the page and the command line;
// they must not drift, and no two kinds may share one (the page tells the kinds apart by them).
TEST(Error, EveryKindHasItsPrintedName) {
  const std::pair<ErrorKind, const char*> names[] = {
      {ErrorKind::usage, "使い方の誤り"},  {ErrorKind::input, "入力エラー"},       {ErrorKind::file, "ファイルエラー"},
      {ErrorKind::network, "通信エラー"},  {ErrorKind::service, "サービスエラー"}, {ErrorKind::cancelled, "中止"},
      {ErrorKind::internal, "内部エラー"},
  };
  std::set<std::string_view> seen;
  for (const auto& [kind, name] : names) {
    EXPECT_EQ(kestrune::errorKindName(kind), name);
    EXPECT_TRUE(seen.insert(kestrune::errorKindName(kind)).second) << name;
    std::ostringstream shown;
    shown << kind;
    EXPECT_EQ(shown.str(), name);
  }
}

TEST(Error, ReportIsTheKindNameAndTheMessage) {
  EXPECT_EQ(Error(ErrorKind::input, "不正な値です").report(), "入力エラー: 不正な値です");
  const Error plain("想定外の状態です");
  EXPECT_EQ(plain.kind(), ErrorKind::internal);
  EXPECT_EQ(plain.report(), "内部エラー: 想定外の状態です");
  EXPECT_EQ(plain.message(), "想定外の状態です");
}

}  // namespace
