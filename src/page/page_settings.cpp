/*
 * Registers the page operations that read and save the settings and that list and open the files
 * of this run. Both settings operations answer with the same view: the settings file as it stands
 * on disk, plus the folders the App is using now. A save changes the file first, then the output
 * folder, then the App's settings. The operations that open something take a file's number, not a
 * path, and look it up in WrittenFiles.
 */
#include "page/page_settings.h"

#include "app/app.h"
#include "app/output_folder.h"
#include "app/page_display.h"
#include "app/settings_store.h"
#include "common/error.h"
#include "page/written_files.h"
#include "platform/cache_folder.h"
#include "platform/paths.h"

#include <memory>
#include <mutex>

namespace kestrune::shell {
namespace {

boost::json::object view(const App& app, const std::string& programDir) {
  const auto inForce = app.settings();
  // The file as it is now (also after a change made by hand), not the values filled in.
  boost::json::object v = settingsView(loadSettingsDeferred(inForce->file));
  v["outputFolderInForce"] = app.outputDir();
  v["outputFolderFixed"] = app.outputDirFixed();
  v["defaultOutputFolder"] = defaultOutputFolder(programDir);
  v["defaultPageCacheFolder"] = paths::toUtf8(defaultPageCacheFolder());
  return v;
}

// The id argument of a file operation.
long long fileId(const boost::json::array& args, const char* operation) {
  // Only a JSON integer passes: 3 is taken, while 3.0 and "3" are refused. Arguments after the
  // first are ignored.
  if (args.empty() || !args[0].is_int64())
    throw Error(ErrorKind::input, std::string(operation) + ": 引数1はファイルの番号でなければなりません");
  return args[0].get_int64();
}

}  // namespace

void registerSettingsOperations(PageServer& server, App& app, const std::string& programDir) {
  server.addOperation("getSettings", [&app, programDir](const boost::json::array&) -> boost::json::value {
    return view(app, programDir);
  });
  // Saves from two pages at once: one reads the file after the other has written it.
  auto saving = std::make_shared<std::mutex>();
  // The handler keeps a reference to app, which must outlive it, and shares the mutex, which would
  // otherwise end with this function.
  server.addOperation("saveSettings", [&app, programDir, saving](const boost::json::array& args) -> boost::json::value {
    if (args.size() != 1 || !args[0].is_object())
      throw Error(ErrorKind::input, "saveSettings: 引数は変更する設定の map 1 つです");
    std::lock_guard l(*saving);
    SavedSettings saved = saveSettings(app.settings()->file, args[0].get_object());
    Settings next = withDefaultFolders(std::move(saved.settings));
    // Must come before the move below, because the choice reads next. A fixed output folder stays
    // as it is whatever was saved.
    if (!app.outputDirFixed()) app.setOutputDir(chooseOutputFolder(std::nullopt, next, programDir));
    app.setSettings(std::move(next));
    boost::json::object v = view(app, programDir);
    v["keptBroken"] = saved.keptBroken ? boost::json::value(*saved.keptBroken) : nullptr;
    return v;
  });
}

void registerFileOperations(PageServer& server, FileOpener open, const WrittenFiles& files) {
  server.addOperation("getWrittenFiles",
                      [&files](const boost::json::array&) -> boost::json::value { return files.list(); });
  const auto opener = [&open, &files](const char* operation, bool folder) {
    // The returned handler outlives this function, so it copies open, a parameter, but refers to
    // files, which the caller must keep alive.
    return [open, &files, operation, folder](const boost::json::array& args) -> boost::json::value {
      const auto path = files.path(fileId(args, operation));
      if (!path) throw Error(ErrorKind::input, "この番号のファイルはこの実行で書き出したものではありません");
      const std::string target = folder ? paths::toUtf8(paths::fromUtf8(*path).parent_path()) : *path;
      try {
        open(target);
      } catch (const Error& e) {
        throw Error(e.kind(), std::string(folder ? "フォルダーを開けませんでした: " : "ファイルを開けませんでした: ") +
                                  e.message());
      }
      return nullptr;
    };
  };
  server.addOperation("openWrittenFile", opener("openWrittenFile", false));
  server.addOperation("openWrittenFolder", opener("openWrittenFolder", true));
}

}  // namespace kestrune::shell
