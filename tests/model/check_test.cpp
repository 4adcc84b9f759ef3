// The record's faults, found by the reader (containers of the wrong kind) or by the conversion's
// check, with their kinds, messages and places; each the same as the converter of boost::json
// records gives for the same text.
#include "model/check.h"
#include "export/oudia/json_to_oudia.h"
#include "model/index.h"
#include "model/json_form.h"
#include "support/expect_error.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <concepts>
#include <string>
#include <type_traits>

namespace kestrune::model {
namespace {

// The index types do not mix: none converts to another, none is made from a bare number without
// saying so, and two of different kinds cannot be compared.
static_assert(!std::is_convertible_v<StationIdx, TrackIdx>);
// is_constructible also covers the explicit form, so not even TrackIdx(station) compiles;
// is_convertible rules out only the implicit one.
static_assert(!std::is_constructible_v<TrackIdx, StationIdx>);
static_assert(!std::is_constructible_v<TypeIdx, TrackIdx>);
static_assert(!std::is_convertible_v<std::uint32_t, StationIdx>);
// The way back to the number has to be spelled out too: passing a station index where a
// std::uint32_t is expected does not compile.
static_assert(!std::is_convertible_v<StationIdx, std::uint32_t>);
static_assert(!std::equality_comparable_with<StationIdx, TypeIdx>);
// Within one kind, equality and ordering still work, so indexes of the same kind can be compared
// and sorted.
static_assert(std::totally_ordered<TrackIdx>);

// A record with one fault: `part` goes in place of the marked piece of a valid record.
std::string recordWith(std::string_view stations, std::string_view trains, std::string_view types,
                       std::string_view header = R"({"name": "線"})") {
  // The pieces are pasted in as raw JSON, neither quoted nor escaped, so a caller can put any kind
  // of value in a slot: "{}" for stations gives a map where a list belongs.
  return R"({"railwayData": )" + std::string(header) + R"(, "stations": )" + std::string(stations) + R"(, "trains": )" +
         std::string(trains) + R"(, "types": )" + std::string(types) + "}";
}

// These two names make up the line. A stop under another name, such as 外 in the cases below, is
// off the line and is checked less strictly.
constexpr std::string_view kStations = R"([{"name": "甲"}, {"name": "乙"}])";
// Holds both keys that a type must have; the type cases below leave out one of them or give it a
// value of the wrong kind.
constexpr std::string_view kTypes = R"({"普通": {"short": "普", "colorCode": "#000000"}})";

// Makes the train the only entry of the diagram 平日, under the key k1. Messages name a train by its
// number if that is a text and otherwise by this key, which is why some expect 列車「k1」 and others
// 列車「101」.
std::string oneTrain(std::string_view train) { return R"({"平日": {"k1": )" + std::string(train) + "}}"; }
// Supplies the number, destination and note that a train must have, so that a fault in the stops
// is not hidden by one in the train itself, and its message names train 101.
std::string trainWithStops(std::string_view stops) {
  return oneTrain(R"({"number": "101", "destination": "乙", "note": [], "timetable": )" + std::string(stops) + "}");
}
// The run starts without an arrival and ends without a departure and platform: null is a valid
// value for all three.
constexpr std::string_view kGoodStops =
    R"([{"name": "甲", "direction": "DN", "arr": null, "dep": "05:00", "platform": "1", "type": "普通"},
        {"name": "乙", "direction": "DN", "arr": "05:10", "dep": null, "platform": null, "type": "普通"}])";

// One row of a table: the JSON text of a record and the error that it must raise.
struct Fault {
  std::string record;
  ErrorKind kind;
  // The place comes first, as far as it is known, then the fault: ダイヤ「平日」、列車「101」、駅「乙」 is the
  // prefix for a stop whose name could be read.
  std::string message;
};

// Containers of the wrong kind throw in read(), before the check starts; the remaining faults need
// a record that was read whole.
void readAndCheck(const std::string& text) { checkForConversion(read(text)); }

// The stop 外 has a number as direction, a list as arr and a text as stopType, and still passes
// because it is not among the stations. Its type key is needed all the same, here as null: a later
// table refuses an off-line stop without one.
TEST(ModelCheck, AGoodRecordPasses) {
  // The fault tables below reuse these pieces, so a fault in them would be mixed up with the one
  // that a row means to show.
  EXPECT_NO_THROW(readAndCheck(recordWith(kStations, trainWithStops(kGoodStops), kTypes)));
  // Off the line, a stop's direction, platform and times are not looked at.
  EXPECT_NO_THROW(readAndCheck(recordWith(kStations, trainWithStops(R"([
      {"name": "外", "direction": 5, "arr": [], "dep": "05:00", "platform": 3, "type": null, "stopType": "x"},
      {"name": "甲", "direction": "DN", "arr": "05:10", "dep": "05:11", "platform": "", "type": "普通"},
      {"name": "乙", "direction": "DN", "arr": "05:20", "dep": null, "platform": null, "type": null, "stopType": 2}])"),
                                          kTypes)));
}

// Only read() is called, so these faults must come out of the reader itself, without
// checkForConversion. A record with no railwayData at all is among them.
TEST(ModelCheck, ContainersOfTheWrongKindAreRefusedWhileReading) {
  // The place in the message grows with the depth of the fault. Stations and types have no prefix,
  // a diagram of the wrong kind is placed by 平日, and a train or its timetable by the train as
  // well. A stop that is not a map has no name to give, so its message ends at the train.
  const Fault faults[] = {
      {"[1]", ErrorKind::input, "JSON の map (TrainData) ではありません"},
      {R"({"stations": []})", ErrorKind::input, "レコードに railwayData がありません"},
      {R"({"railwayData": []})", ErrorKind::input, "レコードの railwayData が map ではありません"},
      {recordWith("{}", "{}", "{}"), ErrorKind::input, "不正な値です（記録の stations がリストではなくマップです）"},
      {recordWith("[]", "[]", "{}"), ErrorKind::input, "不正な値です（記録の trains がマップではなくリストです）"},
      {recordWith("[]", "{}", R"("x")"), ErrorKind::input, "不正な値です（記録の types がマップではなくテキストです）"},
      {recordWith(R"([{"name": "甲"}, 1])", "{}", "{}"), ErrorKind::input,
       "不正な値です（駅 (stations の要素)がマップではなく数値です）"},
      {recordWith(kStations, R"({"平日": []})", kTypes), ErrorKind::input,
       "ダイヤ「平日」: 不正な値です（ダイヤがマップではなくリストです）"},
      {recordWith(kStations, oneTrain("null"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「k1」: 不正な値です（列車がマップではなくnullです）"},
      // The train's number, found after the fault, names the train.
      {recordWith(kStations, oneTrain(R"({"timetable": {"a": 1}, "number": "101"})"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「101」: 不正な値です（timetableがリストではなくマップです）"},
      {recordWith(kStations, oneTrain(R"({"timetable": "x"})"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「k1」: 不正な値です（timetableがリストではなくテキストです）"},
      {recordWith(kStations, trainWithStops(R"([{"name": "外"}, [1, 2]])"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「101」: 不正な値です（停車駅がマップではなくリストです）"},
      {recordWith(kStations, trainWithStops(R"([true, {"name": "甲"}])"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「101」: 不正な値です（停車駅がマップではなく真偽値です）"},
      {recordWith(kStations, "{}", R"({"快速": 3})"), ErrorKind::input,
       "不正な値です（種別「快速」がマップではなく数値です）"},
  };
  for (const Fault& f : faults) {
    // All rows share this assertion, so the record's text is what tells a failing row from the
    // others.
    EXPECT_ERROR(read(f.record), f.kind, f.message) << f.record;
  }
}

// An absent key and a null value are not the same. The destination may be null but must be there,
// whereas descendingDirectionName may be left out, as in the default header, but must not be null.
// A number of the right JSON kind can still be refused: loopStationIndex 1.5 is no integer.
TEST(ModelCheck, ConversionFaultsHaveTheConvertersMessagesAndPlaces) {
  // For the rows whose fault lies in types or railwayData: with sound trains, nothing else in the
  // record can be reported instead.
  const std::string good = trainWithStops(kGoodStops);
  // Some rows hold several faults and so fix the order of the check. A missing or empty timetable
  // is reported before the missing destination and note, and a number of the wrong kind before
  // them too. A missing note comes before the stops: the row with the timetable [{}] reports the
  // note, not the stop's missing name.
  const Fault faults[] = {
      {R"({"railwayData": {"name": "線"}, "trains": {}, "types": {}})", ErrorKind::input,
       "記録にキー「stations」がありません"},
      {R"({"railwayData": {"name": "線"}, "stations": [{"name": "甲"}], "types": {}})", ErrorKind::input,
       "記録にキー「trains」がありません"},
      {recordWith("[]", "{}", kTypes), ErrorKind::input, "駅リスト (stations) が空です"},
      {recordWith(R"([{"url": []}])", "{}", kTypes), ErrorKind::input, "駅にキー「name」がありません"},
      {recordWith(R"([{"name": 3}])", "{}", kTypes), ErrorKind::input,
       "不正な値です（駅名がテキストではなく数値です）"},
      {recordWith(R"([{"name": "甲", "loopStationIndex": 1.5}])", "{}", kTypes), ErrorKind::input,
       "駅「甲」: loopStationIndex が整数ではありません（数値）"},
      {recordWith(R"([{"name": "甲", "loopStationIndex": "0"}])", "{}", kTypes), ErrorKind::input,
       "駅「甲」: loopStationIndex が整数ではありません（テキスト）"},
      {recordWith(R"([{"name": "甲"}, {"name": "甲"}])", "{}", kTypes), ErrorKind::input,
       "駅「甲」: 駅名が重複しています"},
      {recordWith(kStations, oneTrain(R"({"number": "101"})"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「101」: 列車にキー「timetable」がありません"},
      {recordWith(kStations, oneTrain(R"({"number": "101", "timetable": []})"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「101」: 時刻表 (timetable) が空です"},
      {recordWith(kStations, oneTrain(R"({"number": 101, "timetable": [{"name": "甲"}]})"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「k1」: 不正な値です（列車番号 (number)がテキストではなく数値です）"},
      {recordWith(kStations, oneTrain(R"({"number": "101", "note": [], "timetable": [{"name": "甲"}]})"), kTypes),
       ErrorKind::input, "ダイヤ「平日」、列車「101」: 列車にキー「destination」がありません"},
      {recordWith(kStations, oneTrain(R"({"number": "101", "destination": null, "timetable": [{}]})"), kTypes),
       ErrorKind::input, "ダイヤ「平日」、列車「101」: 列車にキー「note」がありません"},
      {recordWith(kStations, oneTrain(R"({"number": "1", "destination": null, "note": "x", "timetable": [{}]})"),
                  kTypes),
       ErrorKind::input, "ダイヤ「平日」、列車「1」: 不正な値です（備考 (note)がリストではなくテキストです）"},
      {recordWith(kStations, oneTrain(R"({"number": "1", "destination": null, "note": ["a", "b\"]", [1]],
                                          "timetable": [{}]})"),
                  kTypes),
       ErrorKind::input, "ダイヤ「平日」、列車「1」: 不正な値です（備考 (note) の要素がテキストではなくリストです）"},
      {recordWith(kStations, oneTrain(R"({"number": "1", "destination": null, "note": [null],
                                          "timetable": [{}]})"),
                  kTypes),
       ErrorKind::input, "ダイヤ「平日」、列車「1」: 不正な値です（備考 (note) の要素がテキストではなくnullです）"},
      {recordWith(kStations, trainWithStops(R"([{"direction": "DN"}])"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「101」: 停車駅にキー「name」がありません"},
      {recordWith(kStations, trainWithStops(R"([{"name": ["甲"]}])"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「101」: 不正な値です（停車駅名がテキストではなくリストです）"},
      {recordWith(kStations, trainWithStops(R"([{"name": "乙", "type": null}])"), kTypes), ErrorKind::input,
       "ダイヤ「平日」、列車「101」、駅「乙」: 停車駅にキー「direction」がありません"},
      {recordWith(kStations, trainWithStops(R"([{"name": "乙", "direction": null, "type": null}])"), kTypes),
       ErrorKind::input,
       "ダイヤ「平日」、列車「101」、駅「乙」: 路線上の停車駅の方向が \"DN\" でも \"UP\" でもありません（null）"},
      {recordWith(kStations, trainWithStops(R"([{"name": "乙", "direction": "dn", "type": null}])"), kTypes),
       ErrorKind::input,
       "ダイヤ「平日」、列車「101」、駅「乙」: 路線上の停車駅の方向が \"DN\" でも \"UP\" でもありません（\"dn\"）"},
      {recordWith(kStations, trainWithStops(R"([{"name": "乙", "direction": "UP", "platform": 2, "type": null}])"),
                  kTypes),
       ErrorKind::input,
       "ダイヤ「平日」、列車「101」、駅「乙」: 不正な値です（番線 (platform)がテキストではなく数値です）"},
      {recordWith(kStations, good, R"({"普通": {"colorCode": "#000000"}})"), ErrorKind::input,
       "種別「普通」にキー「short」がありません"},
      {recordWith(kStations, good, R"({"普通": {"short": ["普"], "colorCode": "#000000"}})"), ErrorKind::input,
       "不正な値です（種別「普通」の shortがテキストではなくリストです）"},
      {recordWith(kStations, good, R"({"普通": {"short": "普"}})"), ErrorKind::input,
       "種別「普通」にキー「colorCode」がありません"},
      {recordWith(kStations, good, R"({"普通": {"short": "普", "colorCode": 0}})"), ErrorKind::input,
       "不正な値です（種別「普通」の colorCodeがテキストではなく数値です）"},
      {recordWith(kStations, trainWithStops(R"([{"name": "外"}, {"name": "甲", "direction": "DN", "type": "普通"}])"),
                  kTypes),
       ErrorKind::input, "ダイヤ「平日」、列車「101」、駅「外」: 停車駅にキー「type」がありません"},
      {recordWith(kStations, trainWithStops(R"([{"name": "甲", "direction": "DN", "type": 1}])"), kTypes),
       ErrorKind::input,
       "ダイヤ「平日」、列車「101」、駅「甲」: 不正な値です（種別 (type)がテキストではなく数値です）"},
      {recordWith(kStations, trainWithStops(R"([{"name": "甲", "direction": "DN", "type": "普通", "stopType": "1"}])"),
                  kTypes),
       ErrorKind::input, "ダイヤ「平日」、列車「101」、駅「甲」: 停車種別 (stopType) が整数ではありません（テキスト）"},
      {recordWith(kStations, trainWithStops(R"([{"name": "甲", "direction": "DN", "type": "普通", "arr": 500}])"),
                  kTypes),
       ErrorKind::input, "ダイヤ「平日」、列車「101」、駅「甲」: 不正な値です（時刻 (arr)がテキストではなく数値です）"},
      {recordWith(kStations, trainWithStops(R"([{"name": "甲", "direction": "DN", "type": "普通", "dep": false}])"),
                  kTypes),
       ErrorKind::input,
       "ダイヤ「平日」、列車「101」、駅「甲」: 不正な値です（時刻 (dep)がテキストではなく真偽値です）"},
      {recordWith(kStations, good, kTypes, R"({"name": "線", "descendingDirectionName": null})"), ErrorKind::input,
       "不正な値です（railwayData の descendingDirectionNameがテキストではなくnullです）"},
      {recordWith(kStations, good, kTypes, R"({"ascendingDirectionName": "下り"})"), ErrorKind::input,
       "railwayData にキー「name」がありません"},
      {recordWith(kStations, good, kTypes, R"({"name": {"a": "線"}})"), ErrorKind::input,
       "不正な値です（railwayData の nameがテキストではなくマップです）"},
  };
  for (const Fault& f : faults) {
    // The assertion after this one passes the record from read() straight to buildDocument, with
    // no call of checkForConversion here, so it shows that the converter refuses these records by
    // itself. Each assertion reads the text anew.
    EXPECT_ERROR(readAndCheck(f.record), f.kind, f.message) << f.record;
    // The converter refuses the record with the same fault, before anything of its own.
    EXPECT_ERROR(oudia::buildDocument(read(f.record), {}), f.kind, f.message) << f.record;
  }
}

TEST(ModelCheck, JsonFaultsAndTheNestingBoundGiveTheJsonReadersMessages) {
  // The kMaxDepth lists sit inside two maps, so the text nests kMaxDepth + 2 levels, two past the
  // bound. Each bracket is closed again, which leaves the depth as the only fault.
  const std::string tooDeep = R"({"railwayData": {"n": )" +
                              std::string(static_cast<std::size_t>(json::kMaxDepth), '[') +
                              std::string(static_cast<std::size_t>(json::kMaxDepth), ']') + "}}";
  // The last three texts have two faults each, and the JSON one must win: "[1, }" is a list where
  // a map belongs, but the value missing after the comma is what is reported. A reader that threw
  // at the first wrong container would fail here. The literals are wrapped in std::string because
  // the elements of a braced list must share one type, here that of tooDeep.
  for (const std::string& text : {std::string("{"), std::string(R"({"railwayData": {}} x)"),
                                  std::string("{\"railwayData\": {\"n\": \"\xff\"}}"), std::string(""), tooDeep,
                                  // A fault of the record's shape before the text's own.
                                  std::string("[1, }"), std::string(R"({"railwayData": 5, "x": })"),
                                  std::string(R"({"trains": {"d": {"t": {"timetable": 1}}}, "x")")}) {
    // Taken from json::parse at run time instead of being written out, so a change of its wording
    // needs no change here, but a difference between the two readers fails the test.
    std::string expected;
    try {
      json::parse(text);
    } catch (const Error& e) {
      expected = e.message();
    }
    // Still empty means that json::parse accepted the text, so there would be no message to
    // compare with. The ASSERT then ends the whole test, and the texts after this one are not
    // tried.
    ASSERT_FALSE(expected.empty()) << text.substr(0, 40);
    // The text is cut to 40 bytes for the output because tooDeep holds 2 * kMaxDepth brackets;
    // substr(0, 40) is also valid on the empty text.
    EXPECT_ERROR(read(text), ErrorKind::input, expected) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace kestrune::model
