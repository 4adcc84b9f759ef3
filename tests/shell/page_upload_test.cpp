// The page's upload of a GTFS feed: the gate's checks before any byte is kept, the upload's own
// size bound (apart from the operations' body bound), the file of the program's naming in the
// session's folder, what is left on disk when an upload fails, and the feed read by its id.
#include "../gtfs/feed_files.h"
#include "app/uploads.h"
#include "page/page_address.h"
#include "page/page_uploads.h"
#include "page_fixture.h"
#include "page_program.h"
#include "platform/page_private.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Every file under `folder` (none when it is missing).
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(paths::toUtf8(it->path().lexically_relative(folder)));
  return out;
}

std::string zipOf(const fs::path& folder) {
  testing::TempDir scratch;
  kestrune::testing::FeedFiles files;
  for (const auto& e : fs::directory_iterator(folder))
    files[paths::toUtf8(e.path().filename())] = testing::readBytes(e.path());
  kestrune::testing::writeZip(scratch.at("feed.zip"), files);
  return testing::readBytes(scratch.at("feed.zip"));
}

const fs::path kFeedFolder = fs::path(KESTRUNE_FIXTURES) / "gtfs" / "basic";

class PageUploadTest : public testing::PageTest {
 protected:
  void SetUp() override {
    app.setUploads(uploads);
    startServer(options);
  }
  std::string gate() const {
    return pagetest::hostHeader(port) + pagetest::originHeader(port) + pagetest::cookieHeader(port, server->token());
  }
  pagetest::Reply send(const std::string& body, const std::string& headers,
                       const std::string& target = "/upload/feed") {
    return pagetest::request(port, "POST", target, headers, body);
  }
  boost::json::object answer(const pagetest::Reply& r) const { return boost::json::parse(r.body).as_object(); }
  // Waits until the session's folder holds no file, as the gate removes one it stopped taking.
  bool emptiedSoon() const {
    for (int i = 0; i < 200 && !filesIn(uploadsFolder).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return filesIn(uploadsFolder).empty();
  }

  testing::TempDir runtime;
  const fs::path uploadsFolder = runtime.path / "uploads-1";
  std::shared_ptr<Uploads> uploads = std::make_shared<Uploads>(uploadsFolder);
  PageServer::Options options = [] {
    PageServer::Options o;
    o.maxBodyBytes = 256;                     // far below the feed: the upload is bounded apart from the operations
    o.requestTime = std::chrono::seconds(2);  // an upload that stops sending is refused after it
    return o;
  }();
  const std::string zip = zipOf(kFeedFolder);
};

// A feed sent whole is kept under a name of the program's choosing (whatever the target says),
// its lines are read by its id, and a run converts it (a path named by the page is refused); the
// next upload takes its place.
TEST_F(PageUploadTest, AFeedSentIsKeptUnderTheProgramsNameAndConvertedByItsId) {
  ASSERT_GT(zip.size(), options.maxBodyBytes);
  const auto sent = send(zip, gate(), "/upload/feed?name=../../escaped.zip");
  ASSERT_EQ(sent.status, 200) << sent.body;
  const std::string id(answer(sent).at("upload").as_string());
  EXPECT_EQ(answer(sent).at("bytes").as_int64(), static_cast<std::int64_t>(zip.size()));
  EXPECT_THAT(filesIn(uploadsFolder), ::testing::ElementsAre(id + ".zip"));
  EXPECT_EQ(testing::readBytes(uploadsFolder / (id + ".zip")), zip);
  EXPECT_FALSE(fs::exists(runtime.path / "escaped.zip"));

  const auto feed = call("getGtfsFeed", "[\"" + id + "\"]");
  ASSERT_EQ(feed.status, 200) << feed.body;
  const auto info = boost::json::parse(feed.body).as_object();
  EXPECT_EQ(info.at("origin"), "GTFS: テスト交通株式会社");
  EXPECT_EQ(info.at("firstDate"), "20240401");
  EXPECT_EQ(info.at("lastDate"), "20240630");
  EXPECT_EQ(info.at("lines").as_array().at(0), boost::json::parse(R"(["L1","中央線",["R1","R2"],4])"));

  const auto converted = call(
      "getTrainData", R"(["gtfs", {"upload": ")" + id + R"(", "lineId": "L1", "dates": ["20240415"]}, "json", {}])");
  ASSERT_EQ(converted.status, 200) << converted.body;
  const auto written = boost::json::parse(converted.body).as_object();
  ASSERT_TRUE(written.at("ok").as_bool()) << converted.body;
  const auto record = boost::json::parse(testing::readBytes(paths::fromUtf8(written.at("path").as_string())));
  EXPECT_EQ(record.at("railwayData").at("データ取得元"), "GTFS: テスト交通株式会社");
  EXPECT_EQ(record.at("railwayData").at("注意事項"), "発行者: テスト交通株式会社 (https://example.invalid/)");

  // A path named by the page is not read.
  boost::json::object byPath{{"feed", paths::toUtf8(kFeedFolder)}, {"lineId", "L1"}, {"dates", "20240415"}};
  const auto refused = call("getTrainData", R"(["gtfs", )" + boost::json::serialize(byPath) + R"(, "json", {}])");
  EXPECT_EQ(refused.status, 500);
  EXPECT_THAT(refused.body, HasSubstr("ページからはフィードのパスを指定できません"));

  const auto next = send(zip, gate());
  ASSERT_EQ(next.status, 200) << next.body;
  const std::string nextId(answer(next).at("upload").as_string());
  EXPECT_NE(nextId, id);
  EXPECT_THAT(filesIn(uploadsFolder), ::testing::ElementsAre(nextId + ".zip"));
  const auto gone = call("getGtfsFeed", "[\"" + id + "\"]");
  EXPECT_EQ(gone.status, 500);
  EXPECT_THAT(gone.body, HasSubstr("ファイルをもう一度選んでください"));
}

// An upload past the size setting is refused with its error before a byte is written; one at
// the bound is taken; a wrong setting refuses uploads.
TEST_F(PageUploadTest, AnUploadPastItsSizeSettingIsRefusedAndLeavesNothing) {
  Settings s;
  s.uploadMebibytes = static_cast<double>(zip.size()) / (1024 * 1024);
  app.setSettings(s);
  const auto refused = send(zip + "x", gate());
  EXPECT_EQ(refused.status, 413);
  EXPECT_THAT(answer(refused).at("error").as_string().c_str(), HasSubstr("ファイルが大きすぎます"));
  EXPECT_TRUE(filesIn(uploadsFolder).empty());
  EXPECT_EQ(send(zip, gate()).status, 200);

  // A wrong setting refuses every upload with its message, rather than a bound of its own.
  s.problems["uploadMebibytes"] = "設定 uploadMebibytes は 0 以上 1000000000 以下の数でなければなりません";
  app.setSettings(s);
  const auto wrong = send(zip, gate());
  EXPECT_EQ(wrong.status, 500);
  EXPECT_THAT(answer(wrong).at("error").as_string().c_str(), HasSubstr("設定 uploadMebibytes は"));
  EXPECT_EQ(filesIn(uploadsFolder).size(), 1u);  // the upload before stays
}

// Without the page's token, from another origin or host, to an unknown upload, or framed other
// than by its length, an upload is refused and nothing is kept.
TEST_F(PageUploadTest, TheGateRefusesAnUploadBeforeKeepingAnyOfIt) {
  const std::string host = pagetest::hostHeader(port), origin = pagetest::originHeader(port),
                    cookie = pagetest::cookieHeader(port, server->token());
  struct Case {
    const char* what;
    std::string headers;
    std::string target;
    int status;
  } cases[] = {
      {"no token", host + origin, "/upload/feed", 403},
      {"another token", host + origin + pagetest::cookieHeader(port, std::string(43, 'A')), "/upload/feed", 403},
      {"another site", host + "Origin: http://example.invalid\r\n" + cookie, "/upload/feed", 403},
      {"no origin", host + cookie, "/upload/feed", 403},
      {"another host", "Host: example.invalid\r\n" + origin + cookie, "/upload/feed", 403},
      {"an unknown upload", gate(), "/upload/settings", 404},
      {"the token in the query but another site", host + "Origin: http://example.invalid\r\n",
       "/upload/feed?token=" + server->token(), 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(send(zip, c.headers, c.target).status, c.status);
    EXPECT_TRUE(filesIn(uploadsFolder).empty());
  }
  // The token may come in the query, as for every call.
  EXPECT_EQ(send(zip, host + origin, "/upload/feed?token=" + server->token()).status, 200);

  // Framed by chunks: refused unread.
  const int fd = pagetest::connectTo(port);
  pagetest::sendAll(
      fd, "POST /upload/feed HTTP/1.1\r\n" + gate() + "Transfer-Encoding: chunked\r\n\r\n5\r\nPK..\r\n0\r\n\r\n");
  EXPECT_EQ(pagetest::readUntil(fd, [](const std::string&) { return false; }).rfind("HTTP/1.1 411", 0), 0u);
  testsupport::closeSocket(fd);
}

// A body that is no zip is refused and removed; one whose client goes away before its end, or
// stops sending, is removed; while one is on its way a second is refused.
TEST_F(PageUploadTest, AnUploadThatFailsLeavesNothingOnDisk) {
  const auto notZip = send("stop_id,stop_name\n1,A\n", gate());
  EXPECT_EQ(notZip.status, 422);
  EXPECT_THAT(answer(notZip).at("error").as_string().c_str(), HasSubstr("ZIP"));
  EXPECT_THAT(answer(notZip).at("error").as_string().c_str(), ::testing::Not(HasSubstr(paths::toUtf8(uploadsFolder))));
  EXPECT_TRUE(filesIn(uploadsFolder).empty());

  const int fd = pagetest::connectTo(port);
  pagetest::sendAll(fd, "POST /upload/feed HTTP/1.1\r\n" + gate() + "Content-Length: " + std::to_string(zip.size()) +
                            "\r\n\r\n" + zip.substr(0, zip.size() / 2));
  for (int i = 0; i < 200 && filesIn(uploadsFolder).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(filesIn(uploadsFolder).size(), 1u);  // the half that came is on disk
  const auto second = send(zip, gate());
  EXPECT_EQ(second.status, 409);
  EXPECT_THAT(answer(second).at("error").as_string().c_str(), HasSubstr("別のファイルを受け取っています"));
  testsupport::closeSocket(fd);
  EXPECT_TRUE(emptiedSoon());

  // One that stops sending is refused once the request time passes without a byte.
  const int stalled = pagetest::connectTo(port);
  pagetest::sendAll(stalled, "POST /upload/feed HTTP/1.1\r\n" + gate() +
                                 "Content-Length: " + std::to_string(zip.size()) + "\r\n\r\n" + zip.substr(0, 10));
  const std::string answered = pagetest::readUntil(stalled, [](const std::string&) { return false; });
  EXPECT_EQ(answered.rfind("HTTP/1.1 408", 0), 0u) << answered;
  testsupport::closeSocket(stalled);
  EXPECT_TRUE(filesIn(uploadsFolder).empty());
}

// The session's folder goes with its Uploads; what a session that crashed left there is removed
// when the next one starts; without a folder nothing is taken.
TEST(Uploads, TheSessionsFolderGoesWithItAndALeftoverIsClearedAtStart) {
  testing::TempDir runtime;
  const fs::path folder = runtime.path / "uploads-7";
  fs::create_directories(folder / "old");
  testing::writeBytes(folder / "old" / "feed.zip", "left by a crash");
  {
    Uploads uploads(folder);
    EXPECT_FALSE(fs::exists(folder));
    auto writer = uploads.begin(".zip");
    writer->write("PK");
    const std::string id = writer->keep();
    EXPECT_EQ(uploads.path(id), writer->path());
    EXPECT_EQ(testing::readBytes(uploads.path(id)), "PK");
    EXPECT_ERROR(uploads.path("../" + id), ErrorKind::input, HasSubstr("もう一度選んでください"));
  }
  EXPECT_FALSE(fs::exists(folder));

  // Without a folder (the user has no private one) every upload is refused.
  Uploads none{fs::path()};
  EXPECT_ERROR(none.begin(".zip"), ErrorKind::file, HasSubstr("フォルダーがありません"));
}

}  // namespace
}  // namespace kestrune::shell

namespace kestrune::shell {
namespace {

// At start, the upload folders of sessions that are gone (no address left, or none that answers
// with its token) are removed, and so is the port's own; a running program's folder stays.
TEST(SessionUploads, FoldersOfSessionsThatAreGoneAreRemovedAtStart) {
  const pagetest::PrivateFolders folders;
  const fs::path runtime = privateRuntimeFolder();
  testing::TempDir web;
  PageServer::Options o;
  o.webDir = paths::toUtf8(web.path);
  PageServer live(o);
  ASSERT_TRUE(live.bind(0));
  auto serving = std::async(std::launch::async, [&live] { return live.run(); });
  PageAddressFiles(runtime, live.port()).write(live.address());
  PageAddressFiles(runtime, 2).write("http://127.0.0.1:2/main.html?token=" + std::string(43, 'A'));
  const std::string liveFolder = "uploads-" + std::to_string(live.port());
  for (const std::string name : {"uploads-1", "uploads-2", "uploads-5", liveFolder.c_str(), "uploads-x"}) {
    fs::create_directories(runtime / name);
    testing::writeBytes(runtime / name / "feed.zip", "PK");
  }
  const auto uploads = sessionUploads(5);
  live.stop();
  serving.wait();
  ASSERT_NE(uploads, nullptr);
  EXPECT_EQ(uploads->folder(), runtime / "uploads-5");
  for (const char* gone : {"uploads-1", "uploads-2", "uploads-5"}) EXPECT_FALSE(fs::exists(runtime / gone)) << gone;
  for (const std::string& kept : {liveFolder, std::string("uploads-x")})
    EXPECT_TRUE(fs::exists(runtime / kept / "feed.zip")) << kept;
}

}  // namespace
}  // namespace kestrune::shell
