/*
 * Checks how a record is laid out as text and how its header is rewritten for the source it came
 * from. Each header case wraps a bare header in a minimal record, parses it, rewrites it in place,
 * then looks at the result as a map, as header text or as comment lines. Together the cases pin
 * the key order, which incoming values fill the added keys, and that a second rewrite changes
 * nothing.
 */
#include "app/record.h"

#include "app/driver.h"
#include "app/version.h"
#include "model/json_form.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

namespace kestrune::shell {
namespace {

// A record of that header, rewritten for `source`; its header as a JSON map.
model::TrainData rewritten(std::string_view header, const Source& source) {
  model::TrainData data = model::read(R"({"railwayData":)" + std::string(header) + "}");
  rewriteHeader(data, source);
  return data;
}
boost::json::object rewrittenHeader(std::string_view header, const Source& source) {
  return headerObject(rewritten(header, source));
}

TEST(RecordText, LayoutByteForByte) {
  // Nested lists, empty containers, escapes, Japanese, and keys whose order is not sorted.
  const std::string record(R"({"railwayData":{"name":"A線\"引用\"\\\n\t\u0001","z":1,"a":null},)"
                           R"("stations":[{"name":"東京","url":["https://x/1"]}],)"
                           R"("trains":{},"types":{"普通":{"class":[],"short":"普","colorCode":"#000"}},)"
                           R"("nested":[[1,[]],[true,false,-7,18446744073709551615]]})");
  // Empty containers stay on one line while filled ones put each element on its own. The last
  // number is the largest unsigned 64-bit value, which a signed integer could not hold and a
  // double would round.
  const std::string expected =
      "{\n"
      "\t\"railwayData\": {\n"
      "\t\t\"name\": \"A線\\\"引用\\\"\\\\\\n\\t\\u0001\",\n"
      "\t\t\"z\": 1,\n"
      "\t\t\"a\": null\n"
      "\t},\n"
      "\t\"stations\": [\n"
      "\t\t{\n"
      "\t\t\t\"name\": \"東京\",\n"
      "\t\t\t\"url\": [\n"
      "\t\t\t\t\"https://x/1\"\n"
      "\t\t\t]\n"
      "\t\t}\n"
      "\t],\n"
      "\t\"trains\": {},\n"
      "\t\"types\": {\n"
      "\t\t\"普通\": {\n"
      "\t\t\t\"class\": [],\n"
      "\t\t\t\"short\": \"普\",\n"
      "\t\t\t\"colorCode\": \"#000\"\n"
      "\t\t}\n"
      "\t},\n"
      "\t\"nested\": [\n"
      "\t\t[\n"
      "\t\t\t1,\n"
      "\t\t\t[]\n"
      "\t\t],\n"
      "\t\t[\n"
      "\t\t\ttrue,\n"
      "\t\t\tfalse,\n"
      "\t\t\t-7,\n"
      "\t\t\t18446744073709551615\n"
      "\t\t]\n"
      "\t]\n"
      "}";
  EXPECT_EQ(model::write(model::read(record)), expected);
  // The text reads back to the same record, key order included.
  EXPECT_EQ(model::write(model::read(expected)), expected);
}

TEST(HeaderRewrite, FreshSiteHeader) {
  auto out =
      rewrittenHeader(R"({"name":"A線","lineId":"L1","inputDate":"20201017",)"
                      R"("ascendingDirectionName":"下り","descendingDirectionName":"上り","created":"20201001"})",
                      *findSource("ekitan"));
  std::vector<std::string> keys;
  for (const auto& m : out) keys.emplace_back(m.key());
  // Order is compared through a list because equality of JSON objects ignores it. The six header
  // keys come first, then the remaining incoming keys in their own order.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"改正日", "データ作成日", "入力", "データ取得元", "注意事項", "created", "name",
                                      "lineId", "inputDate", "ascendingDirectionName", "descendingDirectionName"}));
  // The index operator adds a null for an absent key, so it is the key list above that proves the
  // null entry below is really present.
  EXPECT_EQ(out["改正日"], "20201001");
  EXPECT_TRUE(out["データ作成日"].is_null());
  EXPECT_EQ(out["入力"], "20201017");
  EXPECT_EQ(out["データ取得元"], "駅探");
  EXPECT_EQ(out["注意事項"], "このデータを私的利用の範囲を超えて公開すると、著作権法に触れる可能性があります。");
  EXPECT_EQ(out["created"], "20201001");  // the incoming value wins, in the sixth place
}

TEST(HeaderRewrite, HeaderWithoutCreatedGetsTheVersion) {
  // With no incoming created, the program's version fills that key only; the revision date stays
  // null rather than taking the default.
  auto out = rewrittenHeader(R"({"name":"B線","version":"20200301"})", *findSource("json"));
  EXPECT_TRUE(out["改正日"].is_null());
  EXPECT_EQ(out["データ作成日"], "20200301");
  EXPECT_EQ(out["データ取得元"], "json");
  EXPECT_EQ(out["注意事項"], "");
  EXPECT_EQ(out["created"], kVersion);
}

TEST(HeaderRewrite, AlreadyRewrittenHeaderKeepsEveryValueAndOrder) {
  const std::string first =
      model::writeHeader(rewritten(R"({"name":"A線","created":"20201001","extra":[1]})", *findSource("ODPTcenter")));
  // A different source is passed on purpose: the name written by the first rewrite must survive
  // it.
  auto again = rewritten(first, *findSource("json"));
  EXPECT_EQ(model::writeHeader(again), first);
  EXPECT_EQ(headerObject(again)["データ取得元"], "公共交通オープンデータセンター");
}

TEST(HeaderRewrite, CommentLinesAreTheHeaderTextLines) {
  auto lines = commentLines(rewritten(R"({"name":"A線\r\n改行"})", *findSource("json")));
  // Nine lines: two braces, the six header keys and the name, which is therefore at index 7 and
  // has no trailing comma. Its line break stays escaped, so one value cannot spill onto a second
  // comment line.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines.front(), "{");
  EXPECT_EQ(lines[1], "\t\"改正日\": null,");
  EXPECT_EQ(lines[7], "\t\"name\": \"A線\\r\\n改行\"");
  EXPECT_EQ(lines.back(), "}");
  for (const auto& l : lines) EXPECT_EQ(l.as_string().find_first_of("\r\n"), boost::json::string::npos);
}

}  // namespace
}  // namespace kestrune::shell
