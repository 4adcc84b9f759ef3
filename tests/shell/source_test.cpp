#include "app/source.h"

#include "app/driver.h"
#include "app/record.h"
#include "common/error.h"
#include "shell_test_support.h"

#include "support/expect_error.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(SourceTable, NamesAreUniqueAndFoundInTableOrder) {
  std::vector<std::string_view> names;
  for (const Source* s : sources()) {
    names.push_back(s->name());
    EXPECT_EQ(findSource(s->name()), s);
  }
  EXPECT_THAT(names, ElementsAre("ekitan", "ODPTchallenge", "ODPTcenter", "json"));
  EXPECT_EQ(findSource("odpt"), nullptr);
  EXPECT_EQ(findSource(""), nullptr);
  EXPECT_THAT(sourceNames("odpt"), ElementsAre("ODPTchallenge", "ODPTcenter"));
  EXPECT_THAT(sourceNames("ekitan"), ElementsAre("ekitan"));
}

// The header's データ取得元 and 注意事項 come from the source's entry.
TEST(SourceTable, TheEntryWritesTheHeader) {
  for (const Source* s : sources()) {
    const auto header = rewriteHeader(boost::json::object{{"name", "A線"}}, *s);
    EXPECT_EQ(header.at("データ取得元"), boost::json::value(boost::json::string(s->displayName()))) << s->name();
    EXPECT_EQ(header.at("注意事項"), boost::json::value(boost::json::string(s->caution()))) << s->name();
  }
}

// Each required parameter of each source is checked before anything is fetched or any setting
// read: the App has no settings at all, and the error names the missing parameter.
TEST(SourceTable, EveryRequiredParameterIsCheckedFirst) {
  testing::TempDir dir;
  App app(Settings{}, dir.path.string());
  ConversionOptions options;
  options.failureOut = nullptr;
  int checked = 0;
  for (const Source* s : sources()) {
    for (const auto& missing : s->parameters()) {
      if (!missing.required) continue;
      boost::json::object params;
      for (const auto& p : s->parameters())
        if (p.key != missing.key) params[p.key] = "x";
      SCOPED_TRACE(std::string(s->name()) + " without " + std::string(missing.key));
      EXPECT_ERROR(runConversionWithResult(app, std::string(s->name()), params, "json", nullptr, options),
                   ErrorKind::input, "sourceParams に " + std::string(missing.key) + " がありません");
      ++checked;
    }
  }
  EXPECT_EQ(checked, 6);  // ekitan: 3, each endpoint: 1, json: 1
  EXPECT_TRUE(dir.names().empty());
}

TEST(SourceTable, TextParametersRefuseOtherValues) {
  const boost::json::object params{{"a", 1}, {"b", nullptr}, {"c", "text"}};
  EXPECT_THROW(textParameter(params, "a"), Error);
  EXPECT_THROW(textParameter(params, "missing"), Error);
  EXPECT_EQ(textParameter(params, "c"), "text");
  EXPECT_EQ(optionalTextParameter(params, "b"), std::nullopt);
  EXPECT_EQ(optionalTextParameter(params, "missing"), std::nullopt);
  EXPECT_THROW(optionalTextParameter(params, "a"), Error);
}

}  // namespace
}  // namespace kestrune::shell
