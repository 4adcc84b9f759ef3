// Entities laid out by a source that fills the record in itself.
#include "model/layouts.h"
#include "model/check.h"
#include "model/json_form.h"
#include "support/expect_error.h"

#include <boost/json.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune::model {
namespace {

using ::testing::HasSubstr;

// The record is built by hand, with no reader involved. Both stations share one layout, as do both
// stops, so a layout describes key order and not one entity's values.
TEST(Layouts, KeysComeOutInTheOrderGivenAndOtherMembersInPlace) {
  TrainData data;
  data.layout = makeLayout(data, Entity::record, {"railwayData", "stations", "trains", "types"});
  data.setHeaderValue("name", data.add("線"));
  const Layout stationLayout = makeLayout(data, Entity::station, {"name"});
  for (const char* name : {"A", "B"}) {
    Station s;
    s.name = data.add(name);
    s.layout = stationLayout;
    data.stations.push_back(s);
  }
  Dia dia;
  dia.name = data.add("平日");
  Train train;
  train.key = data.add("1");
  train.number = data.add("1");
  train.destination = data.add("B");
  // A list is stored as its JSON text plus its kind; the kind is what makes it come out as [] and
  // not as a quoted string.
  train.note = data.add("[]", Kind::list);
  train.hasTimetable = true;
  // A train has no field of its own for "type", so its value travels with the layout and is
  // written at that key's place, between destination and note. A stop does have such a field and
  // sets it directly below.
  train.layout = makeLayout(data, Entity::train, {"number", "destination", "type", "note", "timetable"},
                            {Member{data.add("type"), data.add("普通")}});
  const Layout stopLayout = makeLayout(data, Entity::stop, {"name", "direction", "arr", "dep", "type"});
  for (const char* name : {"A", "B"}) {
    Stop stop;
    stop.name = data.add(name);
    stop.direction = data.add("DN");
    // An explicit null needs no text of its own, only the kind. The key is in the stop layout, so
    // it is written as null.
    stop.arr = Field(0, 0, Kind::null);
    stop.dep = data.add("07:00:30");
    stop.type = data.add("普通");
    stop.layout = stopLayout;
    train.timetable.push_back(stop);
  }
  dia.trains.push_back(train);
  data.dias.push_back(dia);
  Type type;
  type.name = data.add("普通");
  type.shortName = data.add("普");
  type.colorCode = data.add("#000000");
  type.layout = makeLayout(data, Entity::type, {"short", "colorCode"});
  data.types.push_back(type);
  data.resolveStations();

  const std::string text = write(data);
  // The train's key and number are both "1" but land apart: the key names the object inside 平日,
  // the number is a value in it.
  EXPECT_EQ(
      text,
      "{\n\t\"railwayData\": {\n\t\t\"name\": \"線\"\n\t},\n\t\"stations\": [\n\t\t{\n\t\t\t\"name\": \"A\"\n\t\t},"
      "\n\t\t{\n\t\t\t\"name\": \"B\"\n\t\t}\n\t],\n\t\"trains\": {\n\t\t\"平日\": {\n\t\t\t\"1\": {\n\t\t\t\t"
      "\"number\": \"1\",\n\t\t\t\t\"destination\": \"B\",\n\t\t\t\t\"type\": \"普通\",\n\t\t\t\t\"note\": [],\n"
      "\t\t\t\t\"timetable\": [\n\t\t\t\t\t{\n\t\t\t\t\t\t\"name\": \"A\",\n\t\t\t\t\t\t\"direction\": \"DN\",\n"
      "\t\t\t\t\t\t\"arr\": null,\n\t\t\t\t\t\t\"dep\": \"07:00:30\",\n\t\t\t\t\t\t\"type\": \"普通\"\n\t\t\t\t\t},\n"
      "\t\t\t\t\t{\n\t\t\t\t\t\t\"name\": \"B\",\n\t\t\t\t\t\t\"direction\": \"DN\",\n\t\t\t\t\t\t\"arr\": null,\n"
      "\t\t\t\t\t\t\"dep\": \"07:00:30\",\n\t\t\t\t\t\t\"type\": \"普通\"\n\t\t\t\t\t}\n\t\t\t\t]\n\t\t\t}\n\t\t}\n"
      "\t},\n\t\"types\": {\n\t\t\"普通\": {\n\t\t\t\"short\": \"普\",\n\t\t\t\"colorCode\": "
      "\"#000000\"\n\t\t}\n\t}\n}");
  EXPECT_EQ(write(read(text)), text);
  EXPECT_NO_THROW(checkForConversion(data));
}

// The match is checked both ways: "type" is listed for a train without a value, then "extra" has a
// value but is not among the stop's keys.
TEST(Layouts, OtherMembersMustMatchTheKeysTheKindDoesNotInterpret) {
  TrainData data;
  EXPECT_ERROR(makeLayout(data, Entity::train, {"number", "type"}), ErrorKind::input, HasSubstr("type"));
  EXPECT_ERROR(makeLayout(data, Entity::stop, {"name"}, {Member{data.add("extra"), data.add("x")}}), ErrorKind::input,
               HasSubstr("レイアウトにない値"));
}

// A value a source adds from JSON is the field the reader makes of the same value's text: the same
// kind and characters, and the same record text written.
TEST(Layouts, AddedValuesAreTheFieldsTheReaderMakes) {
  // addValue gets a parsed value, not its spelling, so 1.0 has to stay a floating number although
  // it is whole. 18446744073709551615 is the largest unsigned 64-bit integer, beyond the signed
  // range.
  const char* const cases[] = {
      R"("東浜方面")",
      R"("quote \" backslash \\ tab \t")",
      "null",
      "true",
      "false",
      "0",
      "-12",
      "18446744073709551615",
      "1.5",
      "1.0",
      "1e+16",
      "[]",
      "{}",
      R"(["中町止まり"])",
      R"([null, 0])",
      R"({"ja": "駅\n名", "en": [1, 2.5, {"k": false}]})",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    // The variable hides the function of the same name even in its own initializer, hence the
    // qualified call.
    const TrainData read = model::read(std::string(R"({"railwayData": {"v": )") + json + "}}");
    TrainData added;
    // Only railwayData is laid out, matching the single top-level key of the text read, so the two
    // written records can be compared whole.
    added.layout = makeLayout(added, Entity::record, {"railwayData"});
    added.setHeaderValue("v", addValue(added, boost::json::parse(json)));
    const Field want = read.headerValue("v"), got = added.headerValue("v");
    EXPECT_EQ(got.kind(), want.kind());
    // Each field is looked up through the record it came from.
    EXPECT_EQ(added.text(got), read.text(want));
    EXPECT_EQ(write(added), write(read));
  }
}

}  // namespace
}  // namespace kestrune::model
