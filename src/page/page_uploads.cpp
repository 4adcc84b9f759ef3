/*
 * Receives GTFS feeds sent by the page and keeps them in a folder named after the session's port.
 * For each upload the registered handler returns either a refusal or a FeedReceiver, which writes
 * the pieces to disk and keeps the file only if it opens as a feed. Setting up a session's folder
 * also clears away those left by sessions that no longer answer.
 */
#include "page/page_uploads.h"

#include "app/app.h"
#include "app/settings.h"
#include "app/uploads.h"
#include "common/error.h"
#include "page/page_address.h"
#include "page/page_gate.h"
#include "page/page_server.h"
#include "platform/page_private.h"
#include "platform/paths.h"
#include "sources/gtfs/feed.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <charconv>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune::shell {

namespace {

constexpr std::string_view kFolderPrefix = "uploads-";

std::string errorJson(const std::string& text) {
  return boost::json::serialize(boost::json::object{{"error", text}, {"reported", false}});
}

// A feed's .zip on its way to the disk; kept only when it opens as a zip.
class FeedReceiver final : public BodyReceiver {
 public:
  FeedReceiver(std::shared_ptr<Uploads> uploads, std::unique_ptr<Uploads::Writer> writer)
      : uploads_(std::move(uploads)), writer_(std::move(writer)) {}

  std::optional<GateAnswer> take(std::string_view bytes) override {
    try {
      // No answer means that more bytes may follow; a failed write ends the upload with 507.
      writer_->write(bytes);
    } catch (const Error& e) {
      return GateAnswer{507, "Insufficient Storage", errorJson(e.message())};
    }
    return std::nullopt;
  }

  GateAnswer finish() override {
    try {
      // Closed before it is opened for reading, so that the check sees the complete file.
      writer_->close();
      gtfs::Feed::open(writer_->path());  // reads the zip's directory: a file that is none is refused
    } catch (const Error& e) {
      // The reason, without the name the program gave the file.
      std::string reason = e.message();
      const std::string name = "「" + paths::toUtf8(writer_->path()) + "」";
      // Only the name in its 「」 brackets is cut out; a message that does not contain it is passed
      // on unchanged.
      if (const auto at = reason.find(name); at != std::string::npos) reason.erase(at, name.size());
      return {422, "Unprocessable Entity", errorJson("GTFS フィードの ZIP ファイルとして読めません: " + reason)};
    }
    const std::size_t bytes = writer_->written();
    // Reached only after the feed has opened; on the error path above keep is never called.
    const std::string id = writer_->keep();
    return {200, "OK", boost::json::serialize(boost::json::object{{"upload", id}, {"bytes", bytes}})};
  }

 private:
  std::shared_ptr<Uploads> uploads_;  // outlives the writer
  // Members are destroyed in reverse order, so this must stay declared after uploads_.
  std::unique_ptr<Uploads::Writer> writer_;
};

// The g format drops trailing zeros: 200.0 becomes "200" and 0.5 stays "0.5".
std::string mebibytes(double value) { return fmt::format("{:g}", value); }

}  // namespace

void registerUploadOperations(PageServer& server, App& app) {
  server.addUpload("feed", [&app](std::size_t bytes) {
    StreamStart start;
    // This shared pointer is handed on to the receiver, so the Uploads survives an upload in
    // progress even when the App's own pointer is set to null.
    const auto uploads = app.uploads();
    if (!uploads) {
      start.refusal = {503, "Service Unavailable", "受け取ったファイルを置くフォルダーがありません"};
      return start;
    }
    const auto settings = app.settings();
    std::uint64_t limit = 0;
    try {
      limit = settings->requireUploadLimitBytes();
    } catch (const Error& e) {
      start.refusal = {500, "Internal Server Error", e.message()};
      return start;
    }
    // A file of exactly the limit is accepted.
    if (bytes > limit) {
      start.refusal = {413, "Payload Too Large",
                       "ファイルが大きすぎます (" + mebibytes(settings->uploadMebibytes) +
                           " MiB まで。設定の「送れる GTFS フィードの大きさ」で変えられます)"};
      return start;
    }
    try {
      start.receiver = std::make_unique<FeedReceiver>(uploads, uploads->begin(".zip"));
    } catch (const Error& e) {
      // An input error from begin is reported as a conflict, any other as a server failure.
      if (e.kind() == ErrorKind::input)
        start.refusal = {409, "Conflict", e.message()};
      else
        start.refusal = {500, "Internal Server Error", e.message()};
    }
    return start;
  });
}

std::shared_ptr<Uploads> sessionUploads(int port) {
  fs::path runtime;
  try {
    runtime = privateRuntimeFolder();
  } catch (const std::exception&) {
    return std::make_shared<Uploads>(fs::path());  // it refuses every upload
  }
  // Folders of sessions that ended without removing theirs (a crash): gone once no program serves
  // their port with the address it left.
  std::error_code ec;
  // An error while listing, or a folder that cannot be read, just ends the clearing; the session
  // still gets its Uploads.
  for (fs::directory_iterator it(runtime, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = paths::toUtf8(it->path().filename());
    if (name.rfind(kFolderPrefix, 0) != 0) continue;
    int other = 0;
    const char* digits = name.data() + kFolderPrefix.size();
    const auto [rest, error] = std::from_chars(digits, name.data() + name.size(), other);
    // The rest of the name must be a number: "uploads-8080" gives 8080, while "uploads-80x" stops
    // at the x and is left alone. This session's own port is skipped too.
    if (error != std::errc() || rest != name.data() + name.size() || other == port) continue;
    const auto address = PageAddressFiles(runtime, other).readAddress();
    if (address && answersWithToken(*address, other, std::chrono::milliseconds(300))) continue;
    std::error_code removal;
    // Has its own error code, since a failure stored in ec would end the loop at the first folder
    // that cannot be removed.
    fs::remove_all(it->path(), removal);
  }
  return std::make_shared<Uploads>(runtime / paths::fromUtf8(std::string(kFolderPrefix) + std::to_string(port)));
}

}  // namespace kestrune::shell
