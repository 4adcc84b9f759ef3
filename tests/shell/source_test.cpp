#include "app/source.h"

#include "app/driver.h"
#include "app/record.h"
#include "app/uploads.h"
#include "common/error.h"
#include "model/json_form.h"
#include "shell_test_support.h"
#include "text/json_text.h"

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
  EXPECT_THAT(names, ElementsAre("ekitan", "ODPTchallenge", "ODPTcenter", "gtfs", "json"));
  EXPECT_EQ(findSource("odpt"), nullptr);
  EXPECT_EQ(findSource(""), nullptr);
  EXPECT_THAT(sourceNames("odpt"), ElementsAre("ODPTchallenge", "ODPTcenter"));
  EXPECT_THAT(sourceNames("ekitan"), ElementsAre("ekitan"));
}

// The header's データ取得元 and 注意事項 come from the source's entry.
TEST(SourceTable, TheEntryWritesTheHeader) {
  for (const Source* s : sources()) {
    model::TrainData data = model::read(R"({"railwayData":{"name":"A線"}})");
    rewriteHeader(data, *s);
    const auto header = headerObject(data);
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
  // ekitan: 3, each endpoint: 1, gtfs: 2 (the feed is a path or an upload); the record is jsonData
  // or jsonFile (TheRecordSourceReadsAFileInPieces).
  EXPECT_EQ(checked, 7);
  EXPECT_TRUE(dir.names().empty());
}

// A record handed in as a map or as its text is read whole; what is not a record fails before any
// file is made, with the error that names jsonData.
TEST(SourceTable, TheRecordSourceReadsAMapOrItsText) {
  testing::TempDir dir;
  App app(Settings{}, dir.path.string());
  ConversionOptions options;
  options.failureOut = nullptr;
  const std::string record = R"({"railwayData":{"name":"A線","z":[1, 2.50]},"extra":{"b":1,"a":2}})";
  for (const boost::json::value& jsonData : {boost::json::value(record), kestrune::json::parse(record)}) {
    const auto result =
        runConversionWithResult(app, "json", boost::json::object{{"jsonData", jsonData}}, "json", nullptr, options);
    ASSERT_TRUE(result);
    const std::string text = testing::readBytes(result->path);
    EXPECT_THAT(text, HasSubstr("\t\"extra\": {\r\n\t\t\"b\": 1,\r\n\t\t\"a\": 2\r\n\t}\r\n}"));
    EXPECT_THAT(text, HasSubstr("\t\t\"name\": \"A線\",\r\n\t\t\"z\": [\r\n\t\t\t1,\r\n\t\t\t2.5\r\n\t\t]"));
  }
  const std::size_t written = dir.names().size();
  struct Case {
    boost::json::value jsonData;
    ErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {"{\"railwayData\":", ErrorKind::input, "jsonData: JSON として読めません"},
      {5, ErrorKind::input, "jsonData が JSON の map (TrainData) ではありません"},
      {"[1]", ErrorKind::input, "jsonData が JSON の map (TrainData) ではありません"},
      {R"({"stations":[]})", ErrorKind::input, "レコードに railwayData がありません"},
      {R"({"railwayData":{},"stations":{}})", ErrorKind::input, "stations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(boost::json::serialize(c.jsonData));
    EXPECT_ERROR(
        runConversionWithResult(app, "json", boost::json::object{{"jsonData", c.jsonData}}, "json", nullptr, options),
        c.kind, HasSubstr(c.message));
  }
  EXPECT_EQ(dir.names().size(), written);
}

// A record named by its file's path (the command line's convert) is read from the file in pieces:
// the same output and the same errors as its text handed in whole, whatever the pieces' size.
TEST(SourceTable, TheRecordSourceReadsAFileInPieces) {
  testing::TempDir dir;
  const std::filesystem::path out = dir.path / "out";
  std::filesystem::create_directory(out);
  App app(Settings{}, out.string());
  ConversionOptions options;
  options.failureOut = nullptr;
  auto convert = [&](const boost::json::object& params) {
    return runConversionWithResult(app, "json", params, "json", nullptr, options);
  };
  // Longer than one piece read from the disk, with a station name cut by the pieces' ends.
  std::string record = R"({"railwayData":{"name":"A線"},"stations":[)";
  for (int i = 0; i < 30000; ++i) record += (i ? "," : "") + std::string(R"({"name":"駅)") + std::to_string(i) + "\"}";
  record += "]}";
  const auto file = dir.path / "record.json";
  testing::writeBytes(file, record);
  const auto fromText = convert({{"jsonData", record}});
  ASSERT_TRUE(fromText);
  const std::string expected = testing::readBytes(fromText->path);
  const auto fromFile = convert({{"jsonFile", file.string()}});
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(testing::readBytes(fromFile->path), expected);

  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"{\"railwayData\":", "jsonData: JSON として読めません (1 行 16 列、途中で終わっています)"},
      {"{\"railwayData\":{}} x", "jsonData: JSON として読めません (1 行 20 列"},
      {"", "jsonData: JSON として読めません (1 行 1 列"},
      {"[1]", "jsonData が JSON の map (TrainData) ではありません"},
      {R"({"stations":[]})", "レコードに railwayData がありません"},
      {"{\"railwayData\":{\"name\":\"\x82\xa0\"}}", "UTF-8 ではない文字があります"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    testing::writeBytes(file, c.text);
    EXPECT_ERROR(convert({{"jsonFile", file.string()}}), ErrorKind::input, HasSubstr(c.message));
    EXPECT_ERROR(convert({{"jsonData", c.text}}), ErrorKind::input, HasSubstr(c.message));
  }
  EXPECT_ERROR(convert({{"jsonFile", (dir.path / "none.json").string()}}), ErrorKind::file,
               HasSubstr("記録ファイルが見つかりません"));
  EXPECT_ERROR(convert({}), ErrorKind::input, "sourceParams に jsonData がありません");
  EXPECT_ERROR(convert({{"jsonFile", file.string()}, {"jsonData", "{}"}}), ErrorKind::input, HasSubstr("どちらか一方"));
  // Where a page runs, a call of it cannot make the program read a path.
  app.setUploads(std::make_shared<Uploads>(dir.path / "uploads"));
  EXPECT_ERROR(convert({{"jsonFile", file.string()}}), ErrorKind::input, HasSubstr("パスを指定できません"));
}

TEST(SourceTable, TextParametersRefuseOtherValues) {
  // A number is refused by both functions. For the optional one, null counts the same as an absent
  // key and gives nullopt.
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
