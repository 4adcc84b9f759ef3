#include "page/start_up.h"

#include <filesystem>
#include <optional>

#include "app/app.h"
#include "app/driver.h"
#include "app/page_display.h"
#include "app/settings.h"
#include "app/source.h"
#include "app/source_calls.h"
#include "app/summary.h"
#include "app/uploads.h"
#include "app/version.h"
#include "common/error.h"
#include "page/diagram_page.h"
#include "page/page_settings.h"
#include "page/page_uploads.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "sources/site/page_cache.h"
#include "text/json_text.h"

namespace kestrune::shell {
namespace {

// The page operation that runs a conversion; the run's status keeps what its work shows the page.
constexpr const char* kRunOperation = "getTrainData";

std::string text(const boost::json::array& args, std::size_t i, const char* operation) {
  if (i >= args.size() || !args[i].is_string())
    throw Error(ErrorKind::input,
                std::string(operation) + ": 引数" + std::to_string(i + 1) + "は文字列でなければなりません");
  const auto& s = args[i].get_string();
  return std::string(s.data(), s.size());
}

using ListBody = std::function<boost::json::value(const boost::json::array&, progress::Sink&, const cancel::Token*)>;

// The list operation `name`: its progress is shown on the page, and cancelLists stops it at its next
// pause or fetch; any failure is shown there with its message text as the only argument, and the
// page gets no result.
void addListOperation(PageServer& server, const PageSlot& page, const std::shared_ptr<PageSession>& session,
                      const std::string& name, ListBody body) {
  server.addOperation(
      name, [&page, session, name, body = std::move(body)](const boost::json::array& args) -> boost::json::value {
        std::string message;
        cancel::Token token;
        {
          std::lock_guard l(session->mutex);
          session->lists.insert(&token);
        }
        struct Unregister {
          PageSession& session;
          cancel::Token* token;
          ~Unregister() {
            std::lock_guard l(session.mutex);
            session.lists.erase(token);
          }
        } unregister{*session, &token};
        try {
          PageProgress progress(page, name);
          return body(args, progress, &token);
        } catch (const std::exception& e) {
          message = e.what();
        }
        PageDisplay(page, name).error({boost::json::value(message)});
        throw ReportedError(message);
      });
}

// What a run converts, as a page that connects during the run shows it: the source, its short
// text parameters (a handed-over record's text is left out) and the output.
boost::json::object runDescription(const std::string& source, const boost::json::value& params,
                                   const std::string& output) {
  boost::json::object what{{"source", source}, {"output", output}};
  if (const Source* s = findSource(source)) {
    what["displayName"] = boost::json::string(s->displayName());
    what["family"] = boost::json::string(s->family());
  }
  boost::json::object shown;
  if (params.is_object())
    for (const auto& [key, value] : params.get_object())
      if (value.is_string() && value.get_string().size() <= 400 && key != "jsonData") shown[key] = value;
  what["params"] = std::move(shown);
  return what;
}

// The outcome of a run that wrote its file, which joins the session's files.
boost::json::object successOutcome(const ConversionResult& result, PageSession& session) {
  {
    std::lock_guard l(session.mutex);
    session.written.insert(result.path);
    session.files.add(result.path);
  }
  boost::json::array warnings;
  for (const auto& w : result.warnings) warnings.push_back(boost::json::string(w));
  boost::json::object outcome{{"ok", true},
                              {"path", result.path},
                              {"summary", result.summary},
                              {"summaryText", summaryText(result.summary)},
                              {"warnings", std::move(warnings)}};
  boost::json::array notes;
  for (const auto& n : result.notes) notes.push_back(boost::json::string(n));
  outcome["notes"] = std::move(notes);
  return outcome;
}

// getTrainData: one conversion, which the session's run status follows.
boost::json::value runForPage(PageServer& server, App& app, const std::shared_ptr<PageSession>& session,
                              const PageDisplay& page, const boost::json::array& args) {
  if (args.size() != 4)
    throw Error(ErrorKind::input, "getTrainData: 引数は4つ (source, sourceParams, output, outputParams) です");
  const std::string source = text(args, 0, "getTrainData");
  const std::string output = text(args, 2, "getTrainData");
  // The App's claim is the one authority on whether this call runs; it is taken here so that
  // the pages are told the run has begun before it reports anything.
  ConversionClaim claim = app.claimConversion();
  if (!claim) {
    page.error({boost::json::string("他の路線を取得中です。")});
    return boost::json::object{{"refused", true}};
  }
  session->status.start();
  session->status.describe(runDescription(source, args[1], output));
  server.pushState();
  std::optional<std::string> failure;
  boost::json::object outcome;
  std::optional<ConversionResult> result;
  try {
    PageProgress progress(app.page(), kRunOperation);
    ConversionOptions options;
    options.progress = &progress;
    options.claim = &claim;
    result = runConversionWithResult(app, source, args[1], output, args[3], options);
  } catch (const Error& e) {
    failure = e.what();
    outcome = {{"ok", false}, {"error", e.report()}, {"cancelled", e.kind() == ErrorKind::cancelled}};
  } catch (const std::exception& e) {
    failure = e.what();
    outcome = {{"ok", false}, {"error", Error(e.what()).report()}, {"cancelled", false}};
  }
  boost::json::object answer;
  answer["refused"] = !failure && !result;
  if (result) {
    outcome = successOutcome(*result, *session);
    for (const auto& [key, value] : outcome) answer[key] = value;
  }
  if (outcome.empty()) outcome = {{"ok", false}, {"refused", true}};
  session->status.finish(std::move(outcome));
  claim = ConversionClaim();  // released before the pages hear that the run has ended
  server.pushState();
  if (failure) throw ReportedError(*failure);
  return answer;
}

// The lists of the page's choosers, each cancellable, and their cancel.
void addListOperations(PageServer& server, App& app, const std::shared_ptr<PageSession>& session) {
  addListOperation(server, app.page(), session, "getEkitanLineList",
                   [&app](const boost::json::array& args, progress::Sink& progress, const cancel::Token* stop) {
                     return getEkitanLineList(*app.settings(), app.siteFetcher(), progress,
                                              text(args, 0, "getEkitanLineList"), stop);
                   });
  addListOperation(server, app.page(), session, "getEkitanSectionList",
                   [&app](const boost::json::array& args, progress::Sink& progress, const cancel::Token* stop) {
                     return getEkitanSectionList(*app.settings(), app.siteFetcher(), progress,
                                                 text(args, 0, "getEkitanSectionList"), stop);
                   });
  addListOperation(server, app.page(), session, "getODPTOperatorList",
                   [&app](const boost::json::array& args, progress::Sink& progress, const cancel::Token* stop) {
                     const auto endpoint = app.endpoint(text(args, 0, "getODPTOperatorList"));
                     return getODPTOperatorList(*endpoint, progress, stop);
                   });
  addListOperation(server, app.page(), session, "getODPTRailwayList",
                   [&app](const boost::json::array& args, progress::Sink& progress, const cancel::Token* stop) {
                     const std::string operatorId = text(args, 0, "getODPTRailwayList");
                     const auto endpoint = app.endpoint(text(args, 1, "getODPTRailwayList"));
                     return getODPTRailwayList(*endpoint, progress, operatorId, stop);
                   });
  // A feed the page sent (registerUploadOperations), by the id it was answered.
  addListOperation(server, app.page(), session, "getGtfsFeed",
                   [&app](const boost::json::array& args, progress::Sink& progress, const cancel::Token*) {
                     const auto uploads = app.uploads();
                     if (!uploads) throw Error(ErrorKind::input, "ページから受け取ったファイルはありません");
                     const auto feed = uploads->path(text(args, 0, "getGtfsFeed"));
                     progress.report(progress::Stage{progress::StageId::feedList, std::nullopt});
                     return getGtfsFeed(feed);
                   });

  // Stops every list being fetched now, at its next pause or fetch.
  server.addOperation("cancelLists", [session](const boost::json::array&) -> boost::json::value {
    std::lock_guard l(session->mutex);
    for (cancel::Token* token : session->lists) token->request();
    return static_cast<std::int64_t>(session->lists.size());
  });
}

// The page cache's clearing and the folder of a written file.
void addFolderOperations(PageServer& server, App& app, const std::shared_ptr<PageSession>& session,
                         const PageDisplay& cachePage, const PageDisplay& folderPage) {
  // Empties the site's page cache; refused while a conversion runs (it may be writing there).
  server.addOperation("clearPageCache", [&app, page = cachePage](const boost::json::array&) -> boost::json::value {
    auto refuse = [&page](const std::string& message) -> boost::json::value {
      page.error({boost::json::value(message)});
      throw ReportedError(message);
    };
    if (app.conversionRunning()) return refuse("変換中はキャッシュを空にできません。");
    const auto settings = app.settings();
    const auto& folder = settings->pageCacheFolder;
    if (!folder) return refuse("ページのキャッシュのフォルダーが決まっていません。");
    try {
      return sitescrape::PageCache::clear(files::fromUtf8(*folder));
    } catch (const std::exception& e) {
      return refuse(e.what());
    }
  });

  // Only the folder of a file written in this run can be opened: the page names the file.
  server.addOperation("openFolder", [&app, session, folderPage](const boost::json::array& args) -> boost::json::value {
    const std::string path = text(args, 0, "openFolder");
    {
      std::lock_guard l(session->mutex);
      if (!session->written.count(path)) {
        const std::string message = "このファイルはこの実行で書き出したものではありません: " + path;
        folderPage.error({boost::json::value(message)});
        throw ReportedError(message);
      }
    }
    try {
      app.openWithOpener(paths::toUtf8(paths::fromUtf8(path).parent_path()));
    } catch (const std::exception& e) {
      folderPage.error({boost::json::value(std::string("フォルダーを開けませんでした: ") + e.what())});
      throw ReportedError(e.what());
    }
    return nullptr;
  });
}

}  // namespace

std::shared_ptr<PageFunctions> pageRelay(PageServer& server, std::shared_ptr<PageSession> session) {
  class Relay : public PageFunctions {
   public:
    Relay(PageServer& server, std::shared_ptr<PageSession> session) : server_(server), session_(std::move(session)) {}
    void call(std::string_view operation, std::string_view name, const boost::json::value& argument) override {
      if (operation == kRunOperation) session_->status.record(name, argument);
      server_.call(operation, name, argument);
    }
    void retryPause(std::string_view operation, double seconds) override {
      if (operation == kRunOperation) session_->status.retryPause(seconds);
      server_.retryPause(operation, seconds);
    }
    void progress(std::string_view operation, const boost::json::object& view) override {
      if (operation == kRunOperation) session_->status.progress(view);
      server_.progress(operation, view);
    }

   private:
    PageServer& server_;
    std::shared_ptr<PageSession> session_;
  };
  return std::make_shared<Relay>(server, std::move(session));
}

std::shared_ptr<PageSession> registerPageOperations(PageServer& server, App& app) {
  auto session = std::make_shared<PageSession>();
  // Each operation's failures are shown on the page as that operation's.
  const PageSlot& page = app.page();
  const PageDisplay setWaitPage(page, "setWait"), cachePage(page, "clearPageCache"), folderPage(page, "openFolder"),
      runPage(page, kRunOperation);
  server.setRunningQuery([&app] { return app.conversionRunning(); });
  server.setStateQuery([session] { return session->status.snapshot(); });

  server.addOperation("getVersion", [](const boost::json::array&) -> boost::json::value { return kVersion; });

  // Answers the pause in force, which the page shows: the rule of waitTimeFor is applied here only.
  server.addOperation("setWait", [&app, page = setWaitPage](const boost::json::array& args) -> boost::json::value {
    if (args.empty() || !(args[0].is_number())) {
      std::string shown = args.empty() ? "(なし)" : json::shownValue(args[0]);
      std::string message = "setWait: 待ち時間は数値で指定してください (受け取った値: " + shown + ")";
      page.error({boost::json::value(message)});
      throw ReportedError(message);
    }
    double requested = args[0].to_number<double>();
    try {
      app.setSiteWait(waitTimeFor(requested));
    } catch (const Error& e) {
      const std::string message = "setWait: " + e.message();
      page.error({boost::json::value(message)});
      throw ReportedError(message);
    }
    return app.siteWait();
  });

  // The sources as the page lists them: [[name, displayName, family], ...] in table order.
  server.addOperation("getSources", [](const boost::json::array&) -> boost::json::value {
    boost::json::array list;
    for (const Source* s : sources())
      list.push_back(boost::json::array{boost::json::string(s->name()), boost::json::string(s->displayName()),
                                        boost::json::string(s->family())});
    return list;
  });

  addListOperations(server, app, session);
  server.addOperation(kRunOperation, [&server, &app, session, page = runPage](const boost::json::array& args) {
    return runForPage(server, app, session, page, args);
  });
  server.addOperation("cancelConversion",
                      [&app](const boost::json::array&) -> boost::json::value { return app.cancelConversion(); });
  server.addOperation(
      "getRunState", [session](const boost::json::array&) -> boost::json::value { return session->status.snapshot(); });
  addFolderOperations(server, app, session, cachePage, folderPage);
  registerUploadOperations(server, app);
  registerDiagramOperations(server, session);
  registerSettingsOperations(server, app, programDirectory());
  // The App's opener, as it is when a file is opened (a test puts in its own).
  registerFileOperations(
      server, [&app](const std::string& path) { app.openWithOpener(path); }, session->files);
  return session;
}

}  // namespace kestrune::shell
