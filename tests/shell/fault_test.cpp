// Faults of the two fetching sources, through the driver: whatever the server does, the exact
// error reaches the page, no file is left, and the next conversion starts and succeeds.
#include "../common/rogue_server.h"
#include "../opendata/fake_service.h"
#include "../sitescrape/fake_site.h"
#include "app/driver.h"
#include "app/page_display.h"
#include "app/settings.h"
#include "app/source_calls.h"
#include "common/error.h"
#include "platform/paths.h"
#include "source_fixture.h"
#include "sources/opendata/endpoint.h"
#include "sources/site/fetch.h"
#include "sources/site/waiter.h"
#include "text/unicode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace kestrune::shell {
namespace {

namespace json = boost::json;
using kestrune::testing::FakeOdptService;
using kestrune::testing::FakeSite;
using kestrune::testing::RogueServer;
using ::testing::ElementsAre;
using ::testing::SizeIs;
using namespace std::chrono_literals;

// A source as the tests drive it: where it is pointed, what it converts, and the path of its
// first request (which the faulty server answers).
struct Source {
  // The driver's name for the source. The tests also compare it with "ekitan" to choose between
  // the two kinds of server and expected text.
  const char* name;
  // Installs settings that send the source to the given server; called again whenever a test
  // changes servers.
  std::function<void(App& app, const std::string& baseUrl)> pointAt;
  json::object params;
  // Must match the path really requested first, because the expected error texts are built from
  // it. It carries no query.
  const char* firstPath;
};

// The sources' own rules with a short time-out, so that a silent or dripping server fails within
// seconds: the limits, and the error text they give, are the sources' own.
constexpr double kShortTimeout = 2;
// Changes a copy of the real policies in the time-outs alone. The value also stands as a literal 2
// in the texts of slowText, so the two must change together.
App::Policies shortTimeOuts() {
  App::Policies p = App::sourcePolicies();
  p.site.timeoutSeconds = kShortTimeout;
  p.openData.timeoutSeconds = kShortTimeout;
  return p;
}

// Holds one App through all the cases of a test, so a failure that left the conversion flag or a
// connection in a bad state would show in the next run. No settings are installed at the start:
// pointAt must be called before the first conversion.
class DriverFaults : public testing::AppTest {
 protected:
  DriverFaults() : AppTest(shortTimeOuts()) {}
  static void pointSiteAt(App& app, const std::string& baseUrl) { app.setSettings(testing::siteSettings(baseUrl)); }
  // The entry's key equals the source's name in sources(), and "/api/v4/" is the first part of
  // that source's firstPath.
  static void pointOpenDataAt(App& app, const std::string& baseUrl) {
    app.setSettings(
        testing::openDataSettings({{"ODPTchallenge", {baseUrl + "/api/v4/", kestrune::testing::kTestKey}}}));
  }

  // Returns new objects on each call, so a test may change a copy's parameters without touching
  // other tests.
  std::vector<Source> sources() const {
    return {
        {"ekitan",
         pointSiteAt,
         {{"lineName", "テスト線"}, {"lineId", "L1"}, {"inputDate", "20201017"}},
         "/timetable/railway/line/L1"},
        {"ODPTchallenge", pointOpenDataAt, {{"lineId", "odpt.Railway:TestRail.Main"}}, "/api/v4/odpt:Railway"},
    };
  }

  // Runs a conversion that must fail; returns what the page was shown.
  std::vector<std::string> failedRun(const Source& source) {
    // A new page for each run, so the returned list holds this run's errors only and callers can
    // demand exactly one.
    scope.page = std::make_shared<testing::RecordingPage>();
    app.setPageFunctions(scope.page);
    EXPECT_THROW(runConversion(app, source.name, source.params, "OuDiaSecond", json::object{}), std::exception)
        << source.name;
    return scope.page->texts("jsSetError");
  }

  // After a failure: nothing was written, and the same source on a sound server converts.
  void expectCleanAndReusable(const Source& source) {
    // Callers must have removed their own files from the output folder before this point.
    EXPECT_TRUE(dir.names().empty()) << source.name;
    // Both sound servers are started, and the source's name decides which one is used.
    FakeSite site;
    FakeOdptService service;
    source.pointAt(app, std::string(source.name) == "ekitan" ? site.baseUrl()
                                                             : "http://127.0.0.1:" + std::to_string(service.port()));
    auto path = runConversion(app, source.name, source.params, "OuDiaSecond", json::object{});
    ASSERT_TRUE(path) << source.name;
    EXPECT_THAT(dir.names(), SizeIs(1)) << source.name;
    // Leaves the folder empty again, which the next call's first check relies on.
    std::filesystem::remove(paths::fromUtf8(*path));
  }

  // Builds the page's form of an error: a list holding one string that ends in a line feed. For
  // "X" the page shows error：(['X\n'],){} with the line feed written as backslash and n.
  static std::string shown(const std::string& kindAndMessage) {
    return "error：" + argumentText({json::array{json::string(kindAndMessage + "\n")}});
  }

  // Cases whose error text is known: the faulty server's behaviour and the text for a source.
  struct Case {
    // The expected text is a function because the server's address is known only once it has
    // started, and the text often contains that address.
    const char* what;
    RogueServer::Behaviour behaviour;
    std::function<std::string(const RogueServer&, const Source&)> error;
  };
  void runCases(const std::vector<Case>& cases) {
    for (const auto& source : sources()) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(source.name) + ": " + c.what);
        // A new faulty server for each pair of source and case. It stays up while the same source
        // is tried on a sound one.
        RogueServer server(c.behaviour);
        source.pointAt(app, server.url(""));
        EXPECT_THAT(failedRun(source), ElementsAre(shown(c.error(server, source))));
        expectCleanAndReusable(source);
      }
    }
  }
};

// Builds a response's head, including the blank line that ends it. Each header passed in extra
// must bring its own CRLF.
std::string head(const std::string& status, const std::string& extra = "") {
  return "HTTP/1.1 " + status + "\r\n" + extra + "Connection: close\r\n\r\n";
}

TEST_F(DriverFaults, BrokenAnswers) {
  auto at = [](const RogueServer& s, const Source& src) { return s.url(src.firstPath); };
  runCases({
      {"connection closed mid-body",
       RogueServer::answer(head("200 OK", "Content-Length: 1000\r\n") + std::string(100, '[')),
       [](const RogueServer&, const Source&) {
         // 1000 bytes are announced and 100 sent, which leaves 900.
         return std::string("通信エラー: transfer closed with 900 bytes remaining to read");
       }},
      {"status 500", RogueServer::answer(head("500 Internal Server Error", "Content-Length: 0\r\n")),
       [at](const RogueServer& s, const Source& src) {
         // The address that failed, and what to do.
         return "サービスエラー: " + at(s, src) +
                " を取得できません: HTTP 500 Internal Server "
                "Error。サーバー側の障害です。しばらくしてからもう一度試してください。";
       }},
      {"redirect loop",
       [](RogueServer&, int fd, const std::string& request) {
         // Takes the target out of the request line: for "GET /a HTTP/1.1" it skips the four
         // characters of "GET " and stops at the next space, giving "/a". Sending the client back
         // there closes the loop after one step.
         const std::string target = request.substr(4, request.find(' ', 4) - 4);
         RogueServer::send(fd, head("302 Found", "Location: " + target + "\r\nContent-Length: 0\r\n"));
       },
       [at](const RogueServer& s, const Source& src) {
         return "サービスエラー: リダイレクトが循環しています: " + at(s, src) + " -> " + at(s, src);
       }},
      {"redirect to another host",
       RogueServer::answer(
           head("302 Found", "Location: http://localhost:9/elsewhere?acl:consumerKey=x\r\nContent-Length: 0\r\n")),
       [at](const RogueServer& s, const Source& src) {
         // The redirect's query is missing from the expected text, so a key passed in it does not
         // reach the page. Nothing has to listen on the target port, because the redirect is not
         // followed.
         return "サービスエラー: 別のホストへのリダイレクトを拒否しました: " + at(s, src) +
                " -> http://localhost:9/elsewhere";
       }},
      {"answer that is not HTTP", RogueServer::answer("garbage\r\n\r\n"),
       [at](const RogueServer& s, const Source& src) {
         return "サービスエラー: 応答が HTTP ではありません: " + at(s, src) + " (Received HTTP/0.9 when not allowed)";
       }},
      {"oversized answer",
       [](RogueServer& server, int fd, const std::string&) {
         // No Content-Length is sent, so the size cannot be refused from the head; the limit must
         // act on the bytes as they arrive.
         if (!RogueServer::send(fd, head("200 OK", "Content-Type: application/json\r\n"))) return;
         const std::string chunk(1 << 20, ' ');
         // 80 chunks of 1 MiB exceed both limits, 8 MB and 64 MB. The loop ends early once the
         // client hangs up and a send fails, or when the server is stopping.
         for (int i = 0; i < 80 && !server.stopping(); ++i)
           if (!RogueServer::send(fd, chunk)) return;
       },
       [at](const RogueServer& s, const Source& src) {
         const bool site = std::string(src.name) == "ekitan";
         return "サービスエラー: 応答が大きすぎます (上限 " + std::string(site ? "8" : "64") + " MB): " + at(s, src);
       }},
  });
}

TEST_F(DriverFaults, ContentThatIsNotWhatTheSourceReads) {
  // Invalid JSON for the open data; for the site, a line page cut short inside its first station.
  for (const auto& source : sources()) {
    SCOPED_TRACE(source.name);
    const bool site = std::string(source.name) == "ekitan";
    // The text is 30 characters long and breaks off inside a string, so the parser reports column
    // 31, just past the end.
    std::string body = site ? FakeSite::fixture("line-L1.html") : std::string(R"([{"owl:sameAs": "odpt.Railway:)");
    // Keeps the eight characters of the two opening tags and drops the rest, so the first
    // station's item has no link.
    if (site) body.resize(body.find("<dl><dt>") + 8);
    RogueServer server(RogueServer::answer(RogueServer::ok(body, site ? "text/html" : "application/json")));
    source.pointAt(app, server.url(""));
    // Nothing follows the colon in the site's text, since the cut page has no content left in that
    // item.
    const std::string expected = site ? "サービスエラー: 路線ページの駅の項目にリンクがありません: "
                                      : "サービスエラー: " + server.url(source.firstPath) +
                                            ": JSON として読めません (1 行 31 列、途中で終わっています)";
    EXPECT_THAT(failedRun(source), ElementsAre(shown(expected)));
    expectCleanAndReusable(source);
  }
}

// Shared by the late and the dripping answer: both count as too slow, whether no byte arrives or
// too few. The part in brackets is the transfer library's own wording.
std::string slowText(const RogueServer& s, const Source& src) {
  return "通信エラー: 応答が遅すぎます (2 秒間に毎秒 1024 バイト未満): " + s.url(src.firstPath) +
         " (Operation too slow. Less than 1024 bytes/sec transferred the last 2 seconds)";
}

TEST_F(DriverFaults, AnAnswerAfterTheTimeOut) {
  runCases({{"answer a second after the time-out",
             [](RogueServer& server, int fd, const std::string&) {
               // Three seconds against a limit of two: the client has given up before the answer
               // is sent.
               if (server.pause(3s)) RogueServer::send(fd, RogueServer::ok("[]", "application/json"));
             },
             slowText}});
}

TEST_F(DriverFaults, ADrippingAnswer) {
  runCases({{"100 bytes a second",
             [](RogueServer& server, int fd, const std::string&) {
               // Ten bytes every 100 ms is about 100 bytes a second, well under the 1024 required.
               // The connection is never silent for long, so only a rule on speed can end it; the
               // announced 100000 bytes would take over a quarter of an hour.
               if (!RogueServer::send(fd, head("200 OK", "Content-Length: 100000\r\n"))) return;
               while (server.pause(100ms))
                 if (!RogueServer::send(fd, std::string(10, ' '))) return;
             },
             slowText}});
}

TEST_F(DriverFaults, OutputFolderThatCannotBeWritten) {
  // A plain file stands where a folder is needed, so "plain/out" cannot be created on any system
  // and regardless of the user's rights.
  testing::writeBytes(dir.path / "plain", "x");
  const std::string folder = paths::toUtf8(dir.path / "plain" / "out");
  // The folder as the page's text shows it (backslashes escaped), followed by the separator.
  const std::string shownFolder = unicode::replaceAll(paths::toUtf8(dir.path / "plain" / "out" / ""), "\\", "\\\\");
  FakeSite site;
  FakeOdptService service;
  for (const auto& source : sources()) {
    SCOPED_TRACE(source.name);
    const bool isSite = std::string(source.name) == "ekitan";
    source.pointAt(app, isSite ? site.baseUrl() : "http://127.0.0.1:" + std::to_string(service.port()));
    // Set on each pass, because the previous one ended with the usable folder.
    app.setOutputDir(folder);
    const auto errors = failedRun(source);
    ASSERT_THAT(errors, SizeIs(1));
    EXPECT_EQ(errors[0].rfind("error：(['ファイルエラー: ファイルを作成できません: " + shownFolder, 0), 0u)
        << errors[0];
    // The system's reason follows the file's name.
    const size_t named = errors[0].find(".oud2: ");
    ASSERT_NE(named, std::string::npos) << errors[0];
    // The reason's text depends on the system, so only its presence is checked. 7 is the length of
    // ".oud2: ", and the closing characters of the page's form are added; anything longer has at
    // least one character of reason.
    EXPECT_GT(errors[0].size(), named + 7 + std::string("\\n'],){}").size()) << errors[0];
    EXPECT_THAT(dir.names(), ElementsAre("plain"));
    // The blocking file has to go before the reuse check, which demands an empty folder, and it is
    // put back afterwards for the next source.
    std::filesystem::remove(dir.path / "plain");
    app.setOutputDir(paths::toUtf8(dir.path));
    expectCleanAndReusable(source);
    testing::writeBytes(dir.path / "plain", "x");
  }
}

TEST_F(DriverFaults, LineNameMadeOnlyOfForbiddenCharacters) {
  // Ten characters, each of which must become an underscore in the file name.
  const std::string forbidden = "\\/:*?\"<>|\t";
  // The open-data line name is made of the operator's and the railway's titles: a service whose
  // operators and railways are named so.
  json::object data = json::parse(testing::readBytes(kestrune::testing::fixturePath("service.json"))).as_object();
  for (const char* type : {"Operator", "Railway"}) {
    for (auto& entity : data.at(type).as_array()) {
      entity.as_object()["dc:title"] = forbidden;
      // The titles are replaced in both places, the plain title and the one by language, so the
      // name is forbidden text whichever of them is read.
      entity.as_object()[std::string("odpt:") + (type[0] == 'O' ? "operatorTitle" : "railwayTitle")] =
          json::object{{"ja", forbidden}, {"en", forbidden}};
    }
  }
  testing::TempDir serviceDir;  // apart from the output folder, whose names are counted
  const auto serviceFile = serviceDir.path / "service.json";
  testing::writeBytes(serviceFile, json::serialize(data));
  FakeSite site;
  // Serves the altered data, with the same key that pointOpenDataAt puts in the settings.
  FakeOdptService service{paths::toUtf8(serviceFile), kestrune::testing::kTestKey};

  // Taken by value, because the site's line name is changed below.
  for (auto source : sources()) {
    SCOPED_TRACE(source.name);
    const bool isSite = std::string(source.name) == "ekitan";
    source.pointAt(app, isSite ? site.baseUrl() : "http://127.0.0.1:" + std::to_string(service.port()));
    if (isSite) source.params["lineName"] = forbidden;
    auto path = runConversion(app, source.name, source.params, "OuDiaSecond", json::object{});
    ASSERT_TRUE(path);
    // The slash and backslash in the name must not be taken as separators, which would put the
    // file in another folder.
    EXPECT_EQ(paths::fromUtf8(*path).parent_path(), dir.path);
    const auto names = dir.names();
    ASSERT_THAT(names, SizeIs(1));
    // Compares the start only: the source's name and ten underscores. The open-data name joins two
    // such titles and may go on with more.
    EXPECT_EQ(names[0].rfind(std::string(source.name) + "__________", 0), 0u) << names[0];
    // Removed so that the next source again finds exactly one name.
    std::filesystem::remove(paths::fromUtf8(*path));
  }
}

}  // namespace
}  // namespace kestrune::shell
