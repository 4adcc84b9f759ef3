#include "app/driver.h"

#include "app/page_display.h"
#include "app/usual_forms.h"
#include "common/error.h"
#include "export/oudia/json_to_oudia.h"
#include "oudia/oud_file.h"
#include "oudia/oud_text.h"
#include "platform/open_file.h"
#include "shell_test_support.h"
#include "support/expect_error.h"
#include "text/encoding.h"
#include "text/json_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace kestrune::shell {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::TempDir;

// Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". The input must have
// bare line feeds, since an existing CRLF would become "\r\r\n".
std::string crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class DriverTest : public ::testing::Test {
 protected:
  App app;  // the test's own program state
  void SetUp() override {
    app.setOutputDir(dir.path.string());
    record = testing::readBytes(testing::fixture("small_record.json"));
  }
  // An opener set by a test may refer to that test's local variables, which are gone once the body
  // has ended, so it is removed here.
  void TearDown() override { app.setFileOpener(nullptr); }

  boost::json::object jsonParams() const { return {{"jsonData", record}}; }
  std::filesystem::path out(const std::string& name) const { return dir.at(name); }

  TempDir dir;
  // Declared after app because it is initialised from it; members are destroyed in reverse order,
  // so app still exists when this one goes.
  testing::PageScope scope{app};
  std::string record;
};

TEST_F(DriverTest, JsonOutputIsTheRewrittenRecordInANumberedFreshFile) {
  // The written files have CRLF line ends and are compared byte for byte, so the stored text is
  // converted first.
  const std::string expected = crlf(testing::readBytes(testing::fixture("small_record.expected.json")));
  // The record as JSON text (as the page sends it), then as a map, then once more.
  getTrainData(app, "json", jsonParams(), "json", boost::json::object{});
  getTrainData(app, "json", {{"jsonData", json::parse(record)}}, "json", nullptr);
  auto path = runConversion(app, "json", jsonParams(), "json", {{"openFile", false}});
  ASSERT_TRUE(path);
  const std::string base = "jsonテスト線_20201001改正_20201017作成";
  // A taken name is never overwritten: the first run gets the plain name, the second " (1)" and
  // this third one " (2)".
  EXPECT_EQ(*path, paths::toUtf8(out(base + " (2).json")));
  // The numbered names come first because a space sorts before a dot.
  EXPECT_THAT(dir.names(), ElementsAre(base + " (1).json", base + " (2).json", base + ".json"));
  for (const auto& name : dir.names()) EXPECT_EQ(testing::readBytes(out(name)), expected) << name;
  // Each written file is reported on the page with its full path (its backslashes escaped, as in
  // every text the page shows in that form).
  auto messages = scope.page->texts("jsSetMessage");
  ASSERT_EQ(messages.size(), 3u);
  std::string shown;
  for (char c : *path) shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_THAT(messages[2], HasSubstr(shown));
  EXPECT_TRUE(scope.page->texts("jsSetError").empty());
  EXPECT_FALSE(app.conversionRunning());
}

TEST_F(DriverTest, RecordHandedBackKeepsItsHeader) {
  auto first = runConversion(app, "json", jsonParams(), "json", nullptr);
  ASSERT_TRUE(first);
  // A record that went through the driver once: its header has the six keys and keeps them all.
  std::string written = testing::readBytes(*first);
  std::string text;
  // The carriage returns are dropped so that the record goes back in with bare line feeds; the
  // second file must still equal the first byte for byte, CRLF included.
  for (char c : written)
    if (c != '\r') text += c;
  auto second = runConversion(app, "json", {{"jsonData", text}}, "json", nullptr);
  ASSERT_TRUE(second);
  EXPECT_EQ(testing::readBytes(*second), written);
}

// A record's run goes through its stages in order, whatever the output; a record that cannot be
// read ends in its first stage, before anything is converted or written.
TEST_F(DriverTest, ARecordRunReportsItsStagesInOrder) {
  using progress::StageId;
  auto stagesOf = [&](const boost::json::object& params, const char* output) {
    progress::RecordingSink sink;
    ConversionOptions options;
    options.progress = &sink;
    options.failureOut = nullptr;
    try {
      runConversionWithResult(app, "json", params, output, boost::json::object{}, options);
    } catch (const Error&) {  // the failure is the sink's last event
    }
    std::vector<std::string> out;
    for (const auto& e : sink.events) {
      if (const auto* s = std::get_if<progress::Stage>(&e)) out.emplace_back(progress::stageKey(s->id));
      if (std::holds_alternative<progress::Failure>(e)) out.push_back("failure");
      if (std::holds_alternative<progress::Result>(e)) out.push_back("result");
    }
    return out;
  };
  for (const char* output : {"json", "OuDiaSecond", "OuDia"}) {
    EXPECT_THAT(stagesOf(jsonParams(), output), ElementsAre("recordReading", "converting", "writing", "result"))
        << output;
  }
  EXPECT_THAT(stagesOf({{"jsonData", "{\"railwayData\": "}}, "json"), ElementsAre("recordReading", "failure"));
}

// A record that cannot be read names jsonData; one of the wrong shape keeps the record's own
// message, and text that is no map is said so in the page's words.
TEST_F(DriverTest, ARecordThatCannotBeUsedSaysWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\"railwayData\": ", "jsonData: JSON として読めません (1 行 17 列、途中で終わっています)"},
      {"[1, 2]", "jsonData が JSON の map (TrainData) ではありません"},
      {"{\"stations\": []}", "レコードに railwayData がありません"},
  };
  for (const auto& [text, message] : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_ERROR(getTrainData(app, "json", {{"jsonData", text}}, "json", nullptr), ErrorKind::input, message);
    ::testing::internal::GetCapturedStdout();
  }
  EXPECT_TRUE(dir.names().empty());
}

TEST_F(DriverTest, FailuresAreReportedRethrownAndLeaveNoFile) {
  struct Case {
    std::string source;
    boost::json::value sourceParams;
    std::string output;
    boost::json::value outputParams;
    ErrorKind kind;
    std::string message;  // part of it
  } cases[] = {
      {"web", jsonParams(), "json", nullptr, ErrorKind::input, "web"},
      {"json", jsonParams(), "csv", nullptr, ErrorKind::input, "csv"},
      {"json", boost::json::object{}, "json", nullptr, ErrorKind::input, "jsonData"},
      {"json", {{"jsonData", "{\"railwayData\": "}}, "json", nullptr, ErrorKind::input, "JSON"},
      {"json", {{"jsonData", "[1, 2]"}}, "json", nullptr, ErrorKind::input, "map"},
      {"json", {{"jsonData", boost::json::array{}}}, "json", nullptr, ErrorKind::input, "map"},
      {"json", {{"jsonData", "{\"stations\": []}"}}, "json", nullptr, ErrorKind::input, "railwayData"},
      {"json", {{"jsonData", "{\"railwayData\": {\"created\": \"x\"}}"}}, "json", nullptr, ErrorKind::input, "name"},
      {"ekitan",
       {{"lineName", "A"}, {"lineId", 5}, {"inputDate", "20201017"}},
       "json",
       nullptr,
       ErrorKind::input,
       "lineId"},
      {"ODPTcenter", boost::json::object{}, "json", nullptr, ErrorKind::input, "lineId"},
      // Checked before the record is obtained: the missing source parameters are never reached.
      {"ekitan",
       boost::json::object{},
       "OuDia",
       {{"trainNoReplaceBefore", "(unclosed"}},
       ErrorKind::input,
       "(unclosed"},
      {"ekitan", boost::json::object{}, "oud", nullptr, ErrorKind::input, "oud"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json::writeOneLine(c.sourceParams, false) + " " + c.output);
    testing::PageScope page{app};
    ::testing::internal::CaptureStdout();
    const auto e = THROWN_ERROR(Error, getTrainData(app, c.source, c.sourceParams, c.output, c.outputParams));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (!e) continue;
    EXPECT_EQ(e->kind(), c.kind);
    EXPECT_THAT(e->message(), HasSubstr(c.message));
    EXPECT_EQ(printed, e->message() + "\n");
    boost::json::array reported{boost::json::string(e->report() + "\n")};
    EXPECT_THAT(page.page->texts("jsSetError"), ElementsAre("error：" + argumentText({reported})));
    EXPECT_FALSE(app.conversionRunning());
    EXPECT_TRUE(dir.names().empty());
  }
  // The flag was released every time: a good conversion runs now.
  EXPECT_TRUE(runConversion(app, "json", jsonParams(), "json", nullptr));
}

// A page that holds the first "file written" report until the test lets it go, so that the first
// conversion is still running (its flag set) while a second one is attempted.
class HoldingPage : public testing::RecordingPage {
 public:
  // Runs on the thread of the conversion that reports. The call is recorded before it blocks, and
  // exchange returns the previous value, so only the first "jsSetMessage" waits; later calls pass
  // straight through.
  void call(std::string_view operation, std::string_view name, const boost::json::value& argument) override {
    RecordingPage::call(operation, name, argument);
    if (name == "jsSetMessage" && !held_.exchange(true)) {
      reached_.set_value();
      release_.get_future().wait();
    }
  }
  // The page fulfils reached_ when it starts to hold, and the test fulfils release_ to let it go.
  // A promise can be fulfilled only once, so a HoldingPage serves a single hold.
  std::promise<void> reached_, release_;

 private:
  std::atomic<bool> held_{false};
};

TEST_F(DriverTest, SecondConversionIsRefusedWhileOneRuns) {
  auto page = std::make_shared<HoldingPage>();
  app.setPageFunctions(page);
  std::thread first([&] { getTrainData(app, "json", jsonParams(), "json", nullptr); });
  // From here on the first conversion is known to be inside its report, so the attempt below meets
  // the set flag without relying on timing.
  page->reached_.get_future().wait();
  EXPECT_TRUE(app.conversionRunning());

  ::testing::internal::CaptureStdout();
  auto refused = runConversion(app, "json", jsonParams(), "OuDia", nullptr);
  // A refusal is not an exception: nothing is printed, the result is empty, and only the page is
  // told.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(refused);
  EXPECT_THAT(page->texts("jsSetError"), ElementsAre("error：('他の路線を取得中です。',){}"));

  // Must come before join, because the first thread waits for it and would otherwise never end.
  page->release_.set_value();
  first.join();
  EXPECT_FALSE(app.conversionRunning());
  EXPECT_EQ(dir.names().size(), 1u);  // only the first conversion wrote a file
  // Puts the fixture's own page back in place of the holding one.
  app.setPageFunctions(scope.page);
}

TEST_F(DriverTest, OpensTheWrittenFileOnlyWhenAsked) {
  std::vector<std::string> opened;
  app.setFileOpener([&](const std::string& path) { opened.push_back(path); });
  runConversion(app, "json", jsonParams(), "json", nullptr);
  runConversion(app, "json", jsonParams(), "json", {{"openFile", false}});
  auto path = runConversion(app, "json", jsonParams(), "json", {{"openFile", true}});
  ASSERT_TRUE(path);
  // Neither missing output parameters nor "openFile" set to false opens anything, so the single
  // entry belongs to the third run and equals the path it returned.
  EXPECT_THAT(opened, ElementsAre(*path));
}

TEST_F(DriverTest, FailureToOpenIsReportedAndKeepsTheFile) {
  app.setFileOpener([](const std::string&) { throw Error(ErrorKind::file, "no application"); });
  ::testing::internal::CaptureStdout();
  auto path = runConversion(app, "json", jsonParams(), "json", {{"openFile", true}});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "no application\n");
  ASSERT_TRUE(path);
  EXPECT_TRUE(std::filesystem::exists(paths::fromUtf8(*path)));
  EXPECT_THAT(scope.page->texts("jsSetError"), ElementsAre("error：(['ファイルエラー: no application\\n'],){}"));
}

// The OuDia outputs, which go through the document converter.
class OudiaDriverTest : public DriverTest {
 protected:
  std::string recordWithStation(std::string_view name) {
    return replaceAll(record, "\"乙\"", "\"" + std::string(name) + "\"");
  }
  static std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size()) text.replace(p, from.size(), to);
    return text;
  }
};

TEST_F(OudiaDriverTest, EncodingsOfTheTwoOuDiaOutputs) {
  // A comment sent along is replaced by the header's lines.
  auto second =
      runConversion(app, "json", {{"jsonData", recordWithStation("乙\uff5e丙")}}, "OuDiaSecond", {{"comment", "junk"}});
  auto first = runConversion(app, "json", {{"jsonData", recordWithStation("乙\uff5e丙")}}, "OuDia", nullptr);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(paths::fromUtf8(*first).extension() == ".oud");
  EXPECT_TRUE(paths::fromUtf8(*second).extension() == ".oud2");
  const std::string sjis = testing::readBytes(*first), utf8 = testing::readBytes(*second);
  // rfind with position 0 can match only at the start, so this tests for a prefix: the second
  // format begins with the UTF-8 mark, the first must not.
  EXPECT_EQ(utf8.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(sjis.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(utf8.find("乙\uff5e丙"), std::string::npos);
  EXPECT_NE(utf8.find("\"データ取得元\": \"json\""), std::string::npos);
  EXPECT_EQ(utf8.find("junk"), std::string::npos);
  EXPECT_NE(sjis.find("\x89\xb3\x81\x60\x95\xb8"), std::string::npos);  // 乙〜丙 in Shift_JIS
  EXPECT_NE(sjis.find("FileType=OuDia.1.02\r\n"), std::string::npos);
  // A doubled carriage return would mean that line ends were converted twice.
  EXPECT_EQ(sjis.find("\r\r"), std::string::npos);
  for (size_t p = 0; (p = sjis.find('\n', p)) != std::string::npos; ++p) ASSERT_EQ(sjis[p - 1], '\r');
}

// The diagram editors read a backslash after a two-byte character whose second byte is 0x5C as an
// escape, so the OuDia file writes one more after each such character, in every value: station
// names, the line name, a train's note and the header's comment lines. The OuDiaSecond file has none.
TEST_F(OudiaDriverTest, ShiftJisCharactersEndingInABackslashGetTheEditorsEscape) {
  boost::json::object r = json::parse(record).as_object();
  auto& header = r["railwayData"].as_object();
  header["name"] = "十日町線";
  auto& stations = r["stations"].as_array();
  stations[0].as_object()["name"] = "十日町";
  stations[1].as_object()["name"] = "表町";
  stations.push_back(boost::json::object{{"name", "能登"}});
  auto& train = r["trains"].as_object().begin()->value().as_object().begin()->value().as_object();
  train["note"] = boost::json::array{"―は予備"};
  auto& stops = train["timetable"].as_array();
  stops[0].as_object()["name"] = "十日町";
  stops[1].as_object()["name"] = "表町";
  boost::json::object third = stops[1].as_object();
  third["name"] = "能登";
  third["arr"] = "06:20";
  stops.push_back(third);
  stops[1].as_object()["dep"] = "06:11";

  const std::string text = json::writeOneLine(r, false);
  auto oud = runConversion(app, "json", {{"jsonData", text}}, "OuDia", nullptr);
  auto oud2 = runConversion(app, "json", {{"jsonData", text}}, "OuDiaSecond", nullptr);
  ASSERT_TRUE(oud && oud2);
  const std::string sjis = testing::readBytes(*oud);
  // 十 8F5C, 表 955C, 能 945C, ― 815C, 予 975C: each followed by one more backslash.
  for (const char* bytes : {"Ekimei=\x8f\x5c\x5c\x93\xfa\x92\xac", "Ekimei=\x95\x5c\x5c\x92\xac",
                            "Ekimei=\x94\x5c\x5c\x93\x6f", "Rosenmei=\x8f\x5c\x5c\x93\xfa",
                            "\x81\x5c\x5c\x82\xcd\x97\x5c\x5c\x94\xf5", "\"name\": \"\x8f\x5c\x5c\x93\xfa"})
    EXPECT_NE(sjis.find(bytes), std::string::npos) << ::testing::PrintToString(std::string(bytes));
  // No such character anywhere without its escape.
  for (size_t i = 0; i + 1 < sjis.size(); ++i)
    if (oudia::isShiftJisLead(static_cast<unsigned char>(sjis[i]))) {
      if (sjis[i + 1] == '\\') {
        EXPECT_EQ(sjis[i + 2], '\\') << "at byte " << i;
      }
      ++i;
    }
  EXPECT_EQ(testing::readBytes(*oud2).find("十\\"), std::string::npos);

  // Read back, both files hold the plain names.
  for (const auto& path : {*oud, *oud2}) {
    const auto root = oudia::readOudFile(path);
    const oudia::OudBox* rosen = root->child("Rosen");
    ASSERT_TRUE(rosen);
    EXPECT_EQ(rosen->text("Rosenmei"), "十日町線");
    std::vector<std::string> names;
    for (const auto& eki : rosen->children())
      if (eki->type() == "Eki") names.emplace_back(eki->text("Ekimei"));
    EXPECT_THAT(names, ElementsAre("十日町", "表町", "能登")) << path;
    EXPECT_EQ(oudia::toOud(*oudia::readOudFile(path), 2).find("十\\"), std::string::npos);
    EXPECT_NE(oudia::toOud(*oudia::readOudFile(path), 2).find("=―は予備"), std::string::npos);
  }
}

TEST_F(OudiaDriverTest, UnencodableCharacterFailsWithoutAFile) {
  ::testing::internal::CaptureStdout();
  EXPECT_ERROR(runConversion(app, "json", {{"jsonData", recordWithStation("乙\uff0d丙")}}, "OuDia", nullptr),
               ErrorKind::input, AllOf(HasSubstr("U+FF0D"), HasSubstr("乙\uff0d丙"), HasSubstr("OuDiaSecond")));
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(dir.names().empty());
}

// With replaceUnencodable the characters of the usual-forms table become their usual forms in the
// OuDia file, the summary lists each with its count and the notes name them; without it the run
// fails as before, and OuDiaSecond keeps the characters.
TEST_F(OudiaDriverTest, UnencodableCharactersBecomeTheirUsualFormsOnRequest) {
  const std::string station = "\u9AD9\u7530\u2460\u9AD9";  // 髙田①髙
  const auto run = [&](const char* output, bool replace) {
    ConversionOptions options;
    return runConversionWithResult(app, "json", {{"jsonData", recordWithStation(station)}}, output,
                                   {{"replaceUnencodable", replace}}, options);
  };
  auto result = run("OuDia", true);
  ASSERT_TRUE(result);
  EXPECT_NE(testing::readBytes(result->path).find(encoding::utf8ToShiftJis("高田(1)高")), std::string::npos);
  const boost::json::value expected = boost::json::array{{{"from", "\u9AD9"}, {"to", "高"}, {"count", 2}},
                                                         {{"from", "\u2460"}, {"to", "(1)"}, {"count", 1}}};
  EXPECT_EQ(result->summary.at("replacements"), expected);
  EXPECT_THAT(result->notes, Contains(AllOf(HasSubstr("\u9AD9 → 高 (2 か所)"), HasSubstr("\u2460 → (1) (1 か所)"))));

  auto second = run("OuDiaSecond", true);
  ASSERT_TRUE(second);
  EXPECT_NE(testing::readBytes(second->path).find(station), std::string::npos);
  ::testing::internal::CaptureStdout();
  EXPECT_ERROR(run("OuDia", false), ErrorKind::input, HasSubstr("U+9AD9"));
  EXPECT_ERROR(runConversion(app, "json", {{"jsonData", record}}, "OuDia", {{"replaceUnencodable", "yes"}}),
               ErrorKind::input, HasSubstr("replaceUnencodable"));
  ::testing::internal::GetCapturedStdout();
}

// Every character of the table is one that Shift_JIS (JIS X 0208) lacks, and every usual form
// one that it holds.
TEST(UsualForms, TheTableMapsOnlyUnencodableCharactersToEncodableOnes) {
  ASSERT_FALSE(usualForms().empty());
  for (const auto& [from, to] : usualForms()) {
    EXPECT_THROW(encoding::utf8ToShiftJis(from), encoding::EncodeError) << from;
    EXPECT_NO_THROW(encoding::utf8ToShiftJis(to)) << from << " → " << to;
  }
  std::vector<Replacement> made;
  EXPECT_EQ(withUsualForms("A\uFF0D\u2162\u3231\U00020BB7野", made), "A\u2212III(株)吉野");
  EXPECT_EQ(made.size(), 4u);
  made.clear();
  EXPECT_EQ(withUsualForms("高田 ～ 普通", made), "高田 ～ 普通");  // nothing to replace
  EXPECT_TRUE(made.empty());
}

}  // namespace
}  // namespace kestrune::shell
