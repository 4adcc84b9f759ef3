// Reading a record into the model and writing it gives the bytes the record's JSON value gives.
#include "model/json_form.h"
#include "support/expect_error.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::model {
namespace {

std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(KESTRUNE_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The record's text as the program writes it today, from its JSON value.
std::string expectedText(std::string_view record) { return json::writeRecord(json::parse(record)); }

// The text with each LF as CR LF, as a file holds it.
std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(ModelJsonForm, FixtureRecordsWriteBackByteForByte) {
  for (const char* name : {"convert/record.json", "shell/small_record.json", "shell/small_record.expected.json"}) {
    const std::string text = readFixture(name);
    ASSERT_FALSE(text.empty()) << name;
    EXPECT_EQ(write(read(text)), expectedText(text)) << name;
    const boost::json::value header = json::parse(text).at("railwayData");
    EXPECT_EQ(writeHeader(read(text)), json::writeRecord(header)) << name;
  }
}

// Records that hold what the model keeps as it came: keys it does not interpret, values of an
// unexpected kind, the order of keys, repeated keys, escapes and number forms.
const char* const kRecords[] = {
    // Keys the model does not interpret before, between and after the ones it reads, at every
    // level, holding nested, empty and scalar values.
    R"({"x0": {"a": [1, {"b": []}, {}], "c": null}, "railwayData": {"name": "線", "n": {"k": [true, false]}},
        "trainURLList": {"u": ["https://a/b?c=1"]},
        "stations": [{"url": ["s"], "name": "甲", "loopStationIndex": 0, "z": {}}, {}, {"name": "乙"}],
        "stationTimeList": {"甲": [{"time": "05:00", "n": [1, [2, [3]]]}]},
        "types": {"普通": {"class": [], "short": "普", "colorCode": "#000", "extra": [[]]}, "空": {}},
        "trains": {"平日": {"k1": {"url": "u", "number": "1", "origin": "甲", "destination": null, "via": null,
            "type": null, "name": ["", 0], "distance": 0, "direction": null, "owner": null, "fareType": true,
            "note": ["a", "b"], "car": 8, "timetable": [
              {"name": "甲", "direction": "DN", "arr": null, "dep": "05:00:30", "platform": "1番線",
               "number": "1", "type": "普通", "destination": "乙", "note": [], "stopType": 2},
              {}, {"x": {"y": {"z": [null]}}, "name": "乙"}], "after": {"last": 1}},
          "k2": {"timetable": []}}, "空": {}}, "y9": "end"})",
    // The name of a train as a text, a number and a list; times of seconds; values of a kind the
    // model does not expect, kept as they are.
    R"({"railwayData": {"name": 5, "created": [1]}, "stations": [{"name": 1, "loopStationIndex": "x"}],
        "trains": {"d": {"t": {"name": "はやて", "number": 7, "note": "n", "destination": {"a": 1},
          "timetable": [{"name": ["甲"], "direction": 5, "arr": {"h": 5}, "dep": true, "platform": [],
                         "type": 3.5, "stopType": "1"}]},
          "u": {"name": 12, "timetable": [{"name": "甲", "arr": "5:03:10"}]}}}, "types": {"t": {"short": 1, "colorCode": []}}})",
    // Escapes and characters: written as the writer writes them, not as they were read.
    R"({"railwayData": {"name": "\u6771\u4eac \"q\" \\ \/ \n\t\r\b\f \u0001 \u001f \u007f \ud83d\ude00",
        "k\"ey\u00e9": "é"}, "stations": [{"name": "a\u0000b"}]})",
    // Numbers in their written forms.
    R"({"railwayData": {"a": 1.50, "b": 1e2, "c": -0, "d": -0.0, "e": 12345678901234567890,
        "f": -9223372036854775808, "g": 1E-7, "h": 0.1, "i": 1e16, "j": 123456789012345678901234567890,
        "k": [1.0, -2.5e-3, 3]}})",
    // Repeated keys keep their first place and their last value, at every level.
    R"({"railwayData": {"name": "a", "x": 1, "name": "b"}, "railwayData": {"name": "c", "y": 2},
        "stations": [{"name": "甲", "u": 1, "name": "乙", "u": 2}],
        "trains": {"d": {"t": {"number": "1", "o": 1, "number": "2", "o": [3], "timetable": [{"name": "x"}],
                                "timetable": [{"name": "y", "name": "z", "q": 1, "q": 2}]},
                         "s": {"number": "3"}, "t": {"number": "4"}},
                   "e": {}, "d": {"v": {}}},
        "types": {"t": {"short": "a"}, "u": {}, "t": {"colorCode": "#fff", "short": "b"}},
        "x": {"a": 1, "b": {"c": [{"d": 1, "d": [2]}], "c": 3}, "a": {"e": 4, "e": " : , "}}})",
    // Empty parts, and a record whose parts are all missing but the header.
    R"({"railwayData": {}, "stations": [], "trains": {}, "types": {}})",
    R"({"railwayData": {}})",
    // Compact text, as another program writes it.
    R"({"railwayData":{"name":"線"},"stations":[{"name":"甲"}],"trains":{"d":{"t":{"number":"1","timetable":[{"name":"甲","direction":"DN","arr":null,"dep":"05:00","platform":"","type":null}]}}},"types":{}})",
};

TEST(ModelJsonForm, EveryValueAndKeyOrderWritesBackAsTheJsonValueDoes) {
  for (const char* record : kRecords) {
    EXPECT_EQ(write(read(record)), expectedText(record)) << record;
    // Written with CR LF straight away, every line break of the laid-out kept values too.
    EXPECT_EQ(write(read(record), "\r\n"), withCrLf(expectedText(record))) << record;
    EXPECT_EQ(writeHeader(read(record)), json::writeRecord(json::parse(record).at("railwayData"))) << record;
  }
}

// The record read in pieces, which may end anywhere (inside a key, an escape, a number or a
// character), holds what the whole text's reading holds.
TEST(ModelJsonForm, ARecordReadInPiecesIsTheRecordReadWhole) {
  std::vector<std::string> texts(std::begin(kRecords), std::end(kRecords));
  texts.push_back(readFixture("convert/record.json"));
  texts.push_back(readFixture("shell/small_record.json") + " \r\n\t");  // blanks after the record
  for (const std::string& text : texts) {
    const std::string expected = write(read(text));
    for (const std::size_t size : {1, 2, 3, 7, 64, 4096}) {
      SCOPED_TRACE(text.substr(0, 60) + " in pieces of " + std::to_string(size));
      PieceReader reader(size == 7 ? text.size() : 0);
      bool ok = true;
      for (std::size_t at = 0; at < text.size() && ok; at += size)
        ok = reader.write(std::string_view(text).substr(at, size));
      EXPECT_TRUE(ok);
      const std::optional<TrainData> data = reader.finish();
      ASSERT_TRUE(data);
      EXPECT_EQ(write(*data), expected);
      EXPECT_EQ(data->stations.size(), read(text).stations.size());
    }
  }
}

// Text that is no JSON is no record, however it comes in pieces (the caller then reads it whole for
// the message); a record of a wrong shape fails as when it is read whole.
TEST(ModelJsonForm, PiecesThatAreNoRecordFailAsTheWholeText) {
  const std::string deep = R"({"railwayData": {"n": )" + std::string(json::kMaxDepth, '[');
  const std::string noJson[] = {"",
                                "{\"railwayData\":",
                                "{\"railwayData\":{}} x",
                                "{\"railwayData\":{}}{}",
                                "{\"a\":\"\x82\xa0\"}",
                                "{\"a\":\"\xe6\x9d\"}",
                                deep,
                                "{\"a\":tru}"};
  for (const std::string& text : noJson) {
    for (const std::size_t size : {1, 3, 4096}) {
      SCOPED_TRACE(text.substr(0, 40) + " in pieces of " + std::to_string(size));
      PieceReader reader;
      for (std::size_t at = 0; at < text.size(); at += size) reader.write(std::string_view(text).substr(at, size));
      EXPECT_FALSE(reader.finish());
      EXPECT_THROW(read(text), json::ReadFailure);
    }
  }
  const std::string wrongShape[] = {"[1]", R"({"stations":[]})", R"({"railwayData":{},"stations":{}})",
                                    R"({"railwayData":{},"trains":{"d":{"t":{"timetable":5}}}})"};
  for (const std::string& text : wrongShape) {
    SCOPED_TRACE(text);
    std::string message;
    try {
      read(text);
    } catch (const Error& e) {
      message = e.message();
    }
    ASSERT_FALSE(message.empty());
    PieceReader reader;
    for (std::size_t at = 0; at < text.size(); at += 2) EXPECT_TRUE(reader.write(std::string_view(text).substr(at, 2)));
    EXPECT_ERROR(reader.finish(), ErrorKind::input, message);
  }
}

TEST(ModelJsonForm, DeeplyNestedValuesBelowTheBoundAreKept) {
  const auto depth = static_cast<std::size_t>(json::kMaxDepth - 2);  // the record and its header are two levels
  const std::string deep = R"({"railwayData": {"n": )" + std::string(depth, '[') + std::string(depth, ']') + "}}";
  // Built here: a writer that recurses over the nesting cannot be asked for it on every platform.
  std::string expected = "{\n\t\"railwayData\": {\n\t\t\"n\": ";
  for (std::size_t i = 1; i < depth; ++i) expected += "[\n" + std::string(i + 2, '\t');
  expected += "[]";
  for (std::size_t i = depth - 1; i >= 1; --i) expected += "\n" + std::string(i + 1, '\t') + "]";
  expected += "\n\t}\n}";
  EXPECT_EQ(write(read(deep)), expected);
}

TEST(ModelJsonForm, StopsKnowTheirStationOnTheLine) {
  const TrainData d = read(R"({"railwayData": {}, "trains": {"d": {"t": {"timetable": [
      {"name": "乙"}, {"name": "外"}, {"name": "甲"}, {"name": 1}]}}},
      "stations": [{"name": "甲"}, {"name": "乙"}]})");
  const std::vector<Stop>& stops = d.dias.at(0).trains.at(0).timetable;
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0].station, StationIdx(1u));
  EXPECT_EQ(stops[1].station, std::nullopt);
  EXPECT_EQ(stops[2].station, StationIdx(0u));
  EXPECT_EQ(stops[3].station, std::nullopt);
  EXPECT_EQ(d.text(d.station(*stops[0].station).name), "乙");
}

TEST(ModelJsonForm, InterpretedValuesReadAsTheirKinds) {
  const TrainData d = read(R"({"railwayData": {"name": "線"}, "stations": [{"name": "甲", "loopStationIndex": 3}],
      "trains": {"d": {"t": {"number": "101", "name": ["x", 2], "timetable": [
        {"name": "甲", "direction": "UP", "arr": "05:00:30", "dep": null, "stopType": 2, "platform": "2番線"}]}}},
      "types": {"普通": {"short": "普", "colorCode": "#fff"}}})");
  EXPECT_EQ(d.text(d.headerValue("name")), "線");
  EXPECT_EQ(d.integer(d.stations[0].loopStationIndex), 3);
  const Train& t = d.dias[0].trains[0];
  EXPECT_EQ(d.text(t.key), "t");
  EXPECT_EQ(d.text(t.number), "101");
  EXPECT_EQ(t.name.kind(), Kind::list);
  EXPECT_EQ(d.text(t.name), R"(["x",2])");
  EXPECT_FALSE(t.destination.present());
  const Stop& s = t.timetable[0];
  EXPECT_EQ(d.direction(s), Direction::up);
  EXPECT_EQ(d.text(s.arr), "05:00:30");
  EXPECT_EQ(s.dep.kind(), Kind::null);
  EXPECT_EQ(d.integer(s.stopType), 2);
  EXPECT_EQ(d.text(s.platform), "2番線");
  EXPECT_FALSE(s.type.present());
  ASSERT_TRUE(d.findType("普通"));
  EXPECT_EQ(d.text(d.type(*d.findType("普通")).colorCode), "#fff");
}

TEST(ModelJsonForm, HeaderValuesAreSetInTheirPlaceOrAddedAtTheEnd) {
  TrainData d = read(R"({"railwayData": {"name": "線", "created": "20200101"}})");
  d.setHeaderValue("created", d.add("20240401"));
  d.setHeaderValue("入力", d.add("null", Kind::null));
  EXPECT_EQ(writeHeader(d), "{\n\t\"name\": \"線\",\n\t\"created\": \"20240401\",\n\t\"入力\": null\n}");
}

}  // namespace
}  // namespace kestrune::model
