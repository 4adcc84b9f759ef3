// A line of a small feed on chosen dates, as a record: every rule of the source, and its failures.
#include "export/oudia/json_to_oudia.h"
#include "feed_files.h"
#include "model/check.h"
#include "model/type_style.h"
#include "oudia/oud_text.h"
#include "sources/gtfs/gtfs.h"
#include "support/expect_error.h"
#include "support/json_keys.h"
#include "support/recorders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kestrune::gtfs {
namespace {

namespace bj = boost::json;
using ::testing::AllOf;
using ::testing::ElementsAre;
using testing::FeedFiles;
using testing::FolderFeed;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::recordValue;
using testing::stationNames;
using testing::stopsOf;

// tests/fixtures/gtfs/basic: the line L1 (routes R1 快速 and R2 各停) and the line R3; weekday
// trips T1 (down), T2 (up, past midnight, stop_times out of order), F1 (every 20 minutes from
// 08:00 to 09:00); the holiday trip T3; 2024-04-29 a holiday by calendar_dates.
FeedFiles basicFeed() {
  // Gives a fresh map from file name to raw bytes, so a test can edit or erase entries without
  // touching the fixture or another test's feed. The files are read in binary mode to keep their
  // line breaks and any byte-order mark as they are. The order in which the directory is walked
  // does not matter, because the map sorts by name.
  FeedFiles files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KESTRUNE_FIXTURES) + "/gtfs/basic")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[entry.path().filename().string()] = text.str();
  }
  return files;
}

// Writes the files to a temporary folder, loads the line from it and returns the JSON form, which
// owns its data and so outlives the folder. Errors from the load pass through to the caller, which
// is what lets EXPECT_ERROR wrap this call.
bj::object loadRecord(const FeedFiles& files, const std::string& line, const std::vector<std::string>& dates) {
  FolderFeed folder(files);
  progress::NullSink sink;
  return recordValue(load(folder.feed(), line, dates, sink));
}

// The record converted, as the OuDia (1) or OuDiaSecond (2) text.
std::string converted(const bj::object& record, int version) {
  // The edited or loaded JSON goes back through text and the typed reader before the conversion,
  // so a record that does not read back fails here too. The empty braces stand for default
  // conversion options.
  return oudia::toOud(*oudia::buildDocument(model::read(bj::serialize(record)), {}), version);
}

// The reference points into the record, so the record must be held in a variable for as long as
// the result is used; a temporary would leave it dangling. A missing dia or train key makes at()
// throw, which fails the test.
const bj::object& train(const bj::object& record, const std::string& dia, const std::string& key) {
  return record.at("trains").at(dia).at(key).as_object();
}

// Binary mode matters here because the caller changes bytes at computed offsets in a zip. A file
// that cannot be opened reads as an empty string.
std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GtfsLoad, AWeekdayOfTheLine) {
  const bj::object record = loadRecord(basicFeed(), "L1", {"20240415"});
  EXPECT_THAT(testing::keys(record), ElementsAre("railwayData", "stations", "trains", "types"));
  // Comparing the serialized text checks the order of the members as well as their values.
  EXPECT_EQ(bj::serialize(record.at("railwayData")),
            R"({"name":"中央線","ascendingDirectionName":"下り","descendingDirectionName":"上り"})");
  // Stops merged by parent station (S1a, S1b) and by equal names (S2, S2b).
  EXPECT_THAT(stationNames(record), ElementsAre("中央駅", "市役所前", "病院", "終点"));
  const auto& dia = record.at("trains").at("2024-04-15(月)").as_object();
  // A trip run by frequency is keyed by its id and departure. The window from 08:00 to 09:00 at
  // 1200 seconds gives 08:00, 08:20 and 08:40; the end time itself gives no train. ElementsAre
  // also fixes the order of the trains.
  EXPECT_THAT(testing::keys(dia), ElementsAre("T1", "T2", "F1@08:00", "F1@08:20", "F1@08:40"));

  const auto& t1 = train(record, "2024-04-15(月)", "T1");
  EXPECT_EQ(t1.at("number"), "101");
  EXPECT_EQ(t1.at("destination"), "終点行き");
  EXPECT_EQ(t1.at("type"), "快速");
  // Unpadded and padded times, equal times given twice, an empty time null, seconds kept.
  EXPECT_THAT(stopsOf(t1), ElementsAre("中央駅 07:00/07:01 DN", "市役所前 07:10/07:10 DN", "病院 -/- DN",
                                       "終点 07:30:30/07:30:30 DN"));
  // The platform comes from the stop called at, so merging S1a and S1b into one station does not
  // lose it: T1 leaves from 1 here and T2 ends at 2 below. A stop without a platform gives null,
  // not an empty text.
  EXPECT_EQ(t1.at("timetable").at(0).at("platform"), "1");
  EXPECT_TRUE(t1.at("timetable").at(1).at("platform").is_null());

  // Sorted by stop_sequence; hours past 24 kept; number and destination from the trip id and the
  // last stop when the trip gives none.
  const auto& t2 = train(record, "2024-04-15(月)", "T2");
  EXPECT_EQ(t2.at("number"), "T2");
  EXPECT_EQ(t2.at("destination"), "中央駅");
  EXPECT_EQ(t2.at("type"), "中央線 各停");
  EXPECT_THAT(stopsOf(t2), ElementsAre("終点 24:50/24:50 UP", "病院 25:00/25:00 UP", "市役所前 25:10/25:10 UP",
                                       "中央駅 25:20/25:20 UP"));
  EXPECT_EQ(t2.at("timetable").at(3).at("platform"), "2");

  // frequencies.txt: one train per departure, the pattern's times moved to each.
  EXPECT_THAT(stopsOf(train(record, "2024-04-15(月)", "F1@08:20")),
              ElementsAre("中央駅 08:20/08:20 DN", "市役所前 08:25/08:26 DN", "病院 08:32/08:32 DN"));
  // The runs of a frequency trip are numbered from 1 after the trip id, so 08:40, the third
  // departure, is F1-3.
  EXPECT_EQ(train(record, "2024-04-15(月)", "F1@08:40").at("number"), "F1-3");

  const auto& types = record.at("types").as_object();
  EXPECT_THAT(testing::keys(types), ElementsAre("快速", "中央線 各停"));
  EXPECT_EQ(types.at("快速").at("colorCode"), "#ff0000");
  // The expected short name is computed by the model's own function, so this checks that the
  // loader uses that rule and does not fix the abbreviation itself.
  EXPECT_EQ(testing::textOr(types.at("快速").at("short")), model::shortTypeName("快速"));
  EXPECT_EQ(testing::textOr(types.at("中央線 各停").at("short")), model::shortTypeName("中央線 各停"));
  // A colour made for the type: "#" and six lower-case hexadecimal digits.
  const std::string made(types.at("中央線 各停").at("colorCode").as_string());
  EXPECT_EQ(made.size(), 7u);
  // The search starts at index 1 because the leading "#" is not among the allowed digits; it is
  // checked on its own below.
  EXPECT_EQ(made.find_first_not_of("0123456789abcdef", 1), std::string::npos) << made;
  EXPECT_EQ(made[0], '#');
}

TEST(GtfsLoad, CalendarDatesRemoveAndAddDatesAndEachDateIsADia) {
  // The dates are out of order and 20240429 is given twice. The record must keep the order asked
  // for and make one dia of the repeated date, so four arguments give three dias.
  const bj::object record = loadRecord(basicFeed(), "L1", {"20240429", "20240420", "20240416", "20240429"});
  const auto& trains = record.at("trains").as_object();
  // 2024-04-29 is a Monday taken off the weekday service and added to the holiday one.
  EXPECT_THAT(testing::keys(trains), ElementsAre("2024-04-29(月)", "2024-04-20(土)", "2024-04-16(火)"));
  EXPECT_THAT(testing::keys(trains.at("2024-04-29(月)").as_object()), ElementsAre("T3"));
  EXPECT_THAT(testing::keys(trains.at("2024-04-20(土)").as_object()), ElementsAre("T3"));
  // An ordinary Tuesday has the five weekday trains: T1, T2 and the three runs of F1.
  EXPECT_EQ(trains.at("2024-04-16(火)").as_object().size(), 5u);
  EXPECT_THAT(stopsOf(train(record, "2024-04-29(月)", "T3")),
              ElementsAre("中央駅 10:00/10:00 DN", "終点 10:20/10:20 DN"));
}

TEST(GtfsLoad, EitherCalendarFileMayBeMissing) {
  FeedFiles onlyDates = basicFeed();
  // Without calendar.txt a service runs just on the dates that calendar_dates.txt adds. 2024-04-29
  // is added to the holiday service, so T3 remains, while 2024-04-15 has no train left and the
  // load must fail.
  onlyDates.erase("calendar.txt");
  EXPECT_THAT(testing::keys(loadRecord(onlyDates, "L1", {"20240429"}).at("trains").at("2024-04-29(月)").as_object()),
              ElementsAre("T3"));
  EXPECT_ERROR(loadRecord(onlyDates, "L1", {"20240415"}), ErrorKind::input,
               "2024-04-15(月) に運行する路線「中央線」の列車がありません");

  FeedFiles onlyCalendar = basicFeed();
  onlyCalendar.erase("calendar_dates.txt");
  // With no exceptions to apply, 2024-04-29 is a plain Monday and has the five weekday trains in
  // place of T3.
  EXPECT_EQ(loadRecord(onlyCalendar, "L1", {"20240429"}).at("trains").at("2024-04-29(月)").as_object().size(), 5u);

  FeedFiles neither = onlyCalendar;
  neither.erase("calendar.txt");
  // With both files gone the expected failure is that nothing runs on the date, not that a service
  // is unknown, although trips.txt still names its services.
  EXPECT_ERROR(loadRecord(neither, "L1", {"20240415"}), ErrorKind::input, HasSubstr("2024-04-15(月) に運行する"));
}

TEST(GtfsLoad, AZipReadsAsTheFolderDoes) {
  const FeedFiles files = basicFeed();
  progress::NullSink sink;
  FolderFeed folder(files);
  // The folder's record, as text, is the reference for both zip layouts: the files at the top of
  // the archive and the files inside one folder.
  const std::string expected = model::write(load(folder.feed(), "L1", {"20240415"}, sink));
  testing::TempFolder temp("kestrune-gtfs-zip");
  for (const std::string prefix : {"", "feed/"}) {
    const auto path = temp.path() / (prefix.empty() ? "top.zip" : "folder.zip");
    testing::writeZip(path, files, prefix);
    EXPECT_EQ(model::write(load(Feed::open(path), "L1", {"20240415"}, sink)), expected) << prefix;
  }
  // The zip library's refusals reach the user in words of the program's, not in the library's.
  std::ofstream(temp.path() / "not.zip", std::ios::binary) << "PK not a zip at all";
  EXPECT_ERROR(Feed::open(temp.path() / "not.zip"), ErrorKind::file,
               AllOf(HasSubstr("を zip として開けません: zip ファイルではありません"), Not(HasSubstr("Not a zip"))));
  std::string damaged = readWhole(temp.path() / "top.zip");
  // The first match is the name in the member's local header, since the archive's central
  // directory comes after the members. The name is 14 bytes long, so member + 14 is where the data
  // starts. The loop leaves 8 bytes of it and alters the next 32; XOR with a non-zero value
  // changes each of them. The headers and the directory stay intact, so the archive still opens
  // and the fault shows up when stop_times.txt is read.
  const std::size_t member = damaged.find("stop_times.txt");
  ASSERT_NE(member, std::string::npos);
  // Past the local header (30 bytes, the name, no extra field) into the member's data.
  for (std::size_t i = member + 14 + 8; i < member + 14 + 40 && i < damaged.size(); ++i) damaged[i] ^= 0x5a;
  std::ofstream(temp.path() / "damaged.zip", std::ios::binary) << damaged;
  EXPECT_ERROR(load(Feed::open(temp.path() / "damaged.zip"), "L1", {"20240415"}, sink), ErrorKind::file,
               AllOf(HasSubstr("stop_times.txt を読めません: "), HasSubstr("壊れています"), Not(HasSubstr("error"))));
  EXPECT_ERROR(Feed::open(temp.path() / "missing.zip"), ErrorKind::file, HasSubstr("がありません"));
}

TEST(GtfsLoad, QuotedFieldsAByteOrderMarkAndCrLfInAFeed) {
  FeedFiles files = basicFeed();
  // The station takes the name of the parent P1, with its comma and doubled quotes resolved, so
  // the child names, such as "x" for S1b, must not appear. The blank after stop_id tests trimming
  // in the header. H1 and H2 belong to the other line but must stay listed, because stop_times.txt
  // is checked against stops.txt for the whole feed.
  files["stops.txt"] =
      "\xEF\xBB\xBFstop_id , stop_name,parent_station,platform_code\r\n"
      "P1,\"中央駅, \"\"北口\"\"\",,\r\n"
      "S1a, 中央駅 1番のりば ,P1,1\r\nS1b,x,P1,2\r\nS2,市役所前,,\r\nS2b,市役所前,,\r\nS3,病院,,\r\nS4,終点,,\r\n"
      "H1,港,,\r\nH2,灯台,,\r\n";
  EXPECT_THAT(stationNames(loadRecord(files, "L1", {"20240415"})),
              ElementsAre("中央駅, \"北口\"", "市役所前", "病院", "終点"));
}

TEST(GtfsLoad, TheRoutesNamesCanNameTheDirections) {
  const FeedFiles base = {
      {"stops.txt", "stop_id,stop_name\nA,A\nB,B\n"},
      {"routes.txt", "route_id,route_long_name\nU,本線 上り\nD,本線 下り\n"},
      {"calendar.txt",
       "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
       "S,1,1,1,1,1,1,1,20240101,20241231\n"},
      {"trips.txt", "route_id,service_id,trip_id\nU,S,1\nD,S,2\n"},
      {"stop_times.txt",
       "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
       "1,8:00:00,8:00:00,A,1\n1,8:10:00,8:10:00,B,2\n2,9:00:00,9:00:00,B,1\n2,9:10:00,9:10:00,A,2\n"},
  };
  // The expected names are the reverse of the basic feed's, where ascending is 下り and descending
  // is 上り, so names taken from the routes can be told from the usual ones. Route U runs from A to
  // B and route D from B to A.
  const bj::object record = loadRecord(base, "U", {"20240415"});
  EXPECT_EQ(record.at("railwayData").at("ascendingDirectionName"), "上り");
  EXPECT_EQ(record.at("railwayData").at("descendingDirectionName"), "下り");
}

TEST(GtfsLoad, StopsInARowAtOneStationAreOneStopAndTripsWithoutTimesAreLeftOut) {
  // P1 and P2 are separate stops under the parent P, so the first two rows of trip 1 are one call
  // at 駅. The trip "empty" is listed in trips.txt but has no rows in stop_times.txt, and must not
  // become a train.
  const FeedFiles files = {
      {"stops.txt", "stop_id,stop_name,parent_station,platform_code\nP,駅,,\nP1,駅 1,P,1\nP2,駅 2,P,2\nB,B,,\n"},
      {"routes.txt", "route_id,route_short_name\nR,普通\n"},
      {"calendar_dates.txt", "service_id,date,exception_type\nS,20240415,1\n"},
      {"trips.txt", "route_id,service_id,trip_id\nR,S,1\nR,S,empty\n"},
      {"stop_times.txt",
       "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
       "1,8:00:00,8:01:00,P1,1\n1,8:04:00,8:05:00,P2,2\n1,8:10:00,8:10:00,B,3\n"},
  };
  const bj::object record = loadRecord(files, "R", {"20240415"});
  EXPECT_THAT(testing::keys(record.at("trains").at("2024-04-15(月)").as_object()), ElementsAre("1"));
  const auto& t = train(record, "2024-04-15(月)", "1");
  // One stop: the first row's arrival and platform, the last row's departure.
  EXPECT_THAT(stopsOf(t), ElementsAre("駅 08:00/08:05 DN", "B 08:10/08:10 DN"));
  EXPECT_EQ(t.at("timetable").at(0).at("platform"), "1");
  EXPECT_EQ(record.at("types").at("普通").at("short"), "普通");
}

TEST(GtfsLoad, ReportsItsStagesAndWhatItFound) {
  FolderFeed folder(basicFeed());
  testing::SinkRecorder sink;
  load(folder.feed(), "L1", {"20240415"}, sink);
  EXPECT_THAT(sink.stages(), ElementsAre(::testing::Pair(progress::StageId::feedReading, std::nullopt),
                                         ::testing::Pair(progress::StageId::feedTrips, std::nullopt)));
  const auto messages = sink.all<progress::Message>();
  ASSERT_EQ(messages.size(), 1u);
  // The message counts trips before frequencies are expanded: T1, T2 and F1 make 3, with 4 + 4 + 3
  // = 11 stops, although the record for this date holds five trains.
  EXPECT_EQ(messages[0].text, "路線「中央線」: 列車 3 本、停車 11 件");

  cancel::Token token;
  // The request is made before the load starts, so the load has to check the token itself and end
  // with an error of the cancelled kind, not return a partial record.
  token.request();
  EXPECT_ERROR(load(folder.feed(), "L1", {"20240415"}, sink, &token), ErrorKind::cancelled, cancel::kMessage);
}

TEST(GtfsLoad, TheRecordReadsBackAsWrittenAndPassesTheConversionChecks) {
  FolderFeed folder(basicFeed());
  progress::NullSink sink;
  // The two dates bring in both the weekday and the holiday service, so the checks below cover
  // ordinary, past-midnight, frequency and shortened trips.
  const model::TrainData data = load(folder.feed(), "L1", {"20240415", "20240429"}, sink);
  const std::string text = model::write(data);
  EXPECT_EQ(model::write(model::read(text)), text);
  EXPECT_NO_THROW(model::checkForConversion(data));
  // Every stop on the line knows its station.
  for (const auto& dia : data.dias)
    for (const auto& train : dia.trains)
      for (const auto& stop : train.timetable) EXPECT_EQ(stop.station.has_value(), data.direction(stop).has_value());
}

TEST(GtfsLoad, TheRecordConvertsToBothDiagramFormats) {
  const bj::object record = loadRecord(basicFeed(), "L1", {"20240415", "20240429"});
  // In the converted text a time is bare digits with no leading zero on the hour. 25:20 loses 24
  // hours and becomes 1:20:00, hence 12000 below.
  const std::string second = converted(record, 2);
  EXPECT_THAT(second, HasSubstr("Ekimei=市役所前"));
  EXPECT_THAT(second, HasSubstr("73030"));  // 07:30:30 with its seconds
  EXPECT_THAT(second, HasSubstr("12000"));  // 25:20 on the next day's clock
  EXPECT_NO_THROW(oudia::fromOud(second));
  EXPECT_THAT(converted(record, 1), HasSubstr("Ekimei=終点"));
}

// A variant out of order and a circular trip: their stops that do not fit are off the line, and
// the converter takes the record as it is.
TEST(GtfsLoad, AVariantOutOfOrderAndALoopConvert) {
  const FeedFiles files = {
      {"stops.txt", "stop_id,stop_name\nA,A\nB,B\nC,C\nD,D\n"},
      {"routes.txt", "route_id,route_long_name\nR,環状\n"},
      {"calendar_dates.txt", "service_id,date,exception_type\nS,20240415,1\n"},
      {"trips.txt", "route_id,service_id,trip_id\nR,S,loop\nR,S,variant\n"},
      {"stop_times.txt",
       "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n"
       "loop,8:00:00,8:00:00,A,1\nloop,8:05:00,8:05:00,B,2\nloop,8:10:00,8:10:00,C,3\n"
       "loop,8:15:00,8:15:00,D,4\nloop,8:20:00,8:20:00,A,5\n"
       "variant,9:00:00,9:00:00,A,1\nvariant,9:05:00,9:05:00,C,2\nvariant,9:10:00,9:10:00,B,3\n"
       "variant,9:15:00,9:15:00,D,4\n"},
  };
  bj::object record = loadRecord(files, "R", {"20240415"});
  // The loop's return to A needs a second station, named A(2) to keep the names distinct. The
  // variant's C comes before B, against the order of the line, and is taken off it: its stop is
  // named C(2), has no direction and adds no station to this list.
  EXPECT_THAT(stationNames(record), ElementsAre("A", "B", "C", "D", "A(2)"));
  EXPECT_THAT(stopsOf(train(record, "2024-04-15(月)", "variant")),
              ElementsAre("A 09:00/09:00 DN", "C(2) 09:05/09:05 -", "B 09:10/09:10 DN", "D 09:15/09:15 DN"));
  // Unlike the variant's C(2), the loop's last stop is on the line, so it has a direction.
  EXPECT_EQ(stopsOf(train(record, "2024-04-15(月)", "loop")).back(), "A(2) 08:20/08:20 DN");
  EXPECT_THAT(converted(record, 2), HasSubstr("Ekimei=A(2)"));
}

TEST(GtfsLines, GroupsRoutesByParentRouteAndCountsTrips) {
  FolderFeed folder(basicFeed());
  const std::vector<Line> lines = listLines(folder.feed());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].id, "L1");
  EXPECT_EQ(lines[0].name, "中央線");
  EXPECT_THAT(lines[0].routeIds, ElementsAre("R1", "R2"));
  // The count covers the trips of both routes on any date, with a frequency trip counted once: T1,
  // T2, F1 and T3.
  EXPECT_EQ(lines[0].tripCount, 4u);
  // R3 is not grouped with other routes, so the line's id is the route's own.
  EXPECT_EQ(lines[1].id, "R3");
  EXPECT_EQ(lines[1].name, "港線");
  EXPECT_EQ(lines[1].tripCount, 1u);

  const FeedInfo info = describe(folder.feed());
  // When feed_info.txt is present the origin names its publisher; the agency's name is kept apart
  // in agencyNames. The next test removes the file and gets the agency in the origin instead.
  EXPECT_EQ(info.origin(), "GTFS: テスト交通株式会社");
  EXPECT_EQ(info.version, "2024.04");
  EXPECT_EQ(info.firstDate, "20240401");
  EXPECT_EQ(info.lastDate, "20240630");
  EXPECT_THAT(info.agencyNames, ElementsAre("テスト交通"));
}

TEST(GtfsLines, WithoutFeedInfoTheAgenciesAndCalendarsDescribeTheFeed) {
  FeedFiles files = basicFeed();
  files.erase("feed_info.txt");
  // Both dates lie outside the calendar's range of 20240401 to 20240630. The added one moves the
  // last date to 20240801; the removed one must not move the first date back to 20240301.
  files["calendar_dates.txt"] += "HO,20240801,1\nWD,20240301,2\n";
  FolderFeed folder(files);
  const FeedInfo info = describe(folder.feed());
  EXPECT_EQ(info.origin(), "GTFS: テスト交通");
  EXPECT_EQ(info.firstDate, "20240401");  // a date taken off adds nothing
  EXPECT_EQ(info.lastDate, "20240801");

  // A line's record names the agencies that run it, the feed's description all of them.
  FeedFiles twoAgencies = files;
  twoAgencies["agency.txt"] += "A2,港湾バス,https://example.invalid/,Asia/Tokyo\n";
  // This relies on the fixture giving R3 the agency A1. If that text were missing, find would
  // return npos and replace would throw.
  twoAgencies["routes.txt"].replace(twoAgencies["routes.txt"].find("R3,A1"), 5, "R3,A2");
  FolderFeed two(twoAgencies);
  EXPECT_EQ(describe(two.feed()).origin(), "GTFS: テスト交通・港湾バス");
  EXPECT_EQ(describe(two.feed(), "L1").origin(), "GTFS: テスト交通");
  EXPECT_EQ(describe(two.feed(), "R3").origin(), "GTFS: 港湾バス");
  // A route that names no agency (a feed of one agency may leave it out) keeps them all.
  twoAgencies["routes.txt"].replace(twoAgencies["routes.txt"].find("R3,A2"), 5, "R3,");
  // A feed's files are written when FolderFeed is constructed, so a changed map needs a new one;
  // the folder behind "two" still holds the earlier text.
  FolderFeed unnamed(twoAgencies);
  EXPECT_EQ(describe(unnamed.feed(), "R3").origin(), "GTFS: テスト交通・港湾バス");

  // A file that only describes the feed never fails it.
  files["feed_info.txt"] = "feed_publisher_name\n\"broken\n";
  // The quote is never closed, which fails the load when it happens in trips.txt. Here the
  // description falls back to the agency's name.
  FolderFeed broken(files);
  EXPECT_EQ(describe(broken.feed()).origin(), "GTFS: テスト交通");
}

// Each failure names the file, the line and the field; the feed is checked whole, also the rows of
// other lines' trips.
TEST(GtfsLoad, FailuresNameTheFileTheLineAndTheField) {
  // Each case edits its own copy of the basic feed through "change", and the resulting error must
  // have this kind and exactly this message.
  struct Case {
    const char* what;
    std::function<void(FeedFiles&)> change;
    ErrorKind kind;
    std::string message;
  };
  // The returned function captures by value, because it is called after this one has returned.
  auto append = [](const char* file, const char* rows) { return [=](FeedFiles& f) { f[file] += rows; }; };
  // Changes just the first match, so the text searched for decides which row, and so which line
  // number, the error names. The ASSERT guards against a fixture that no longer holds the text; it
  // leaves this function alone, and the case's load still runs afterwards.
  auto replace = [](const char* file, std::string from, std::string to) {
    return [=](FeedFiles& f) {
      const auto at = f[file].find(from);
      ASSERT_NE(at, std::string::npos) << from;
      f[file].replace(at, from.size(), to);
    };
  };
  const std::vector<Case> cases = {
      {"no stops", [](FeedFiles& f) { f.erase("stops.txt"); }, ErrorKind::input, "フィードに stops.txt がありません"},
      {"no routes", [](FeedFiles& f) { f.erase("routes.txt"); }, ErrorKind::input,
       "フィードに routes.txt がありません"},
      {"no trips", [](FeedFiles& f) { f.erase("trips.txt"); }, ErrorKind::input, "フィードに trips.txt がありません"},
      {"no stop times", [](FeedFiles& f) { f.erase("stop_times.txt"); }, ErrorKind::input,
       "フィードに stop_times.txt がありません"},
      {"no column", replace("stop_times.txt", "stop_sequence", "seq"), ErrorKind::input,
       "stop_times.txt の 1 行目 (stop_sequence): 列 stop_sequence がありません"},
      {"unknown route", append("trips.txt", "R9,WD,T9,,,0\n"), ErrorKind::input,
       "trips.txt の 7 行目 (route_id): 「R9」は routes.txt にありません"},
      {"unknown service", append("trips.txt", "R3,XX,T9,,,0\n"), ErrorKind::input,
       "trips.txt の 7 行目 (service_id): 「XX」は calendar.txt にも calendar_dates.txt にもありません"},
      {"repeated trip", append("trips.txt", "R3,WD,T4,,,0\n"), ErrorKind::input,
       "trips.txt の 7 行目 (trip_id): 「T4」が重複しています"},
      {"unknown parent", replace("stops.txt", ",P1,2", ",P9,2"), ErrorKind::input,
       "stops.txt の 4 行目 (parent_station): 「P9」は stops.txt にありません"},
      {"unknown stop of another line's trip", replace("stop_times.txt", "H2,2", "H9,2"), ErrorKind::input,
       "stop_times.txt の 13 行目 (stop_id): 「H9」は stops.txt にありません"},
      {"unknown trip", append("stop_times.txt", "T9,09:00:00,09:00:00,H1,1\n"), ErrorKind::input,
       "stop_times.txt の 17 行目 (trip_id): 「T9」は trips.txt にありません"},
      {"time not a time", replace("stop_times.txt", "7:30:30,7:30:30", "7:30:30,7:3:30"), ErrorKind::input,
       "stop_times.txt の 5 行目 (departure_time): 「7:3:30」は時刻 (H:MM:SS) ではありません"},
      {"sequence not a number", replace("stop_times.txt", "S3,3", "S3,third"), ErrorKind::input,
       "stop_times.txt の 4 行目 (stop_sequence): 「third」は 0 以上の整数ではありません"},
      {"sequence repeated", replace("stop_times.txt", "S3,3", "S3,2"), ErrorKind::input,
       "stop_times.txt の 4 行目 (stop_sequence): 「2」が列車「T1」で重複しています"},
      {"calendar date", replace("calendar.txt", "20240630", "20240631"), ErrorKind::input,
       "calendar.txt の 2 行目 (end_date): 「20240631」は日付 (YYYYMMDD) ではありません"},
      {"calendar day", replace("calendar.txt", "WD,1", "WD,yes"), ErrorKind::input,
       "calendar.txt の 2 行目 (monday): 「yes」は 0 でも 1 でもありません"},
      {"exception type", append("calendar_dates.txt", "WD,20240501,3\n"), ErrorKind::input,
       "calendar_dates.txt の 4 行目 (exception_type): 「3」は 1 でも 2 でもありません"},
      {"frequency of no trip", append("frequencies.txt", "T9,08:00:00,09:00:00,600,0\n"), ErrorKind::input,
       "frequencies.txt の 3 行目 (trip_id): 「T9」は trips.txt にありません"},
      {"frequency headway", replace("frequencies.txt", ",1200,", ",0,"), ErrorKind::input,
       "frequencies.txt の 2 行目 (headway_secs): 「0」は 1 以上の整数ではありません"},
      {"frequency time", replace("frequencies.txt", "09:00:00", "9h"), ErrorKind::input,
       "frequencies.txt の 2 行目 (end_time): 「9h」は時刻 (H:MM:SS) ではありません"},
      {"broken quote", append("trips.txt", "R3,WD,\"T9,,,0\n"), ErrorKind::input,
       "trips.txt の 7 行目: 引用符が閉じていません"},
  };
  for (const auto& c : cases) {
    // The feed is read anew for each case so that one case's fault does not carry over into the
    // next.
    FeedFiles files = basicFeed();
    c.change(files);
    EXPECT_ERROR(loadRecord(files, "L1", {"20240415"}), c.kind, c.message) << c.what;
  }
}

TEST(GtfsLoad, RefusesAnUnknownLineAndDatesThatAreNoDates) {
  EXPECT_ERROR(loadRecord(basicFeed(), "L9", {"20240415"}), ErrorKind::input, "フィードに路線「L9」がありません");
  // The dashed form is refused as input even though the dia names and messages show dates that
  // way.
  EXPECT_ERROR(loadRecord(basicFeed(), "L1", {"2024-04-15"}), ErrorKind::input,
               "日付「2024-04-15」は YYYYMMDD の日付ではありません");
  EXPECT_ERROR(loadRecord(basicFeed(), "L1", {}), ErrorKind::input, "日付がありません");
  // One date without trains fails the whole load, although 20240415 has some. 20240701 is the day
  // after the weekday calendar ends.
  EXPECT_ERROR(loadRecord(basicFeed(), "L1", {"20240415", "20240701"}), ErrorKind::input,
               "2024-07-01(月) に運行する路線「中央線」の列車がありません");
}

}  // namespace
}  // namespace kestrune::gtfs
