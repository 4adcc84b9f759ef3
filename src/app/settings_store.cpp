/*
 * Merges changes into the settings file, and shows settings without giving out a key. saveSettings
 * reads the old file, applies the changes to its JSON, and runs the checks of a run on the new
 * text before it renames or writes the settings file, so a refused change leaves that file as it
 * was. It then reads the file back, so the caller gets what a later load would see. Unknown keys
 * already in the file survive, because the merge works on the JSON object and not on Settings.
 */
#include "app/settings_store.h"

#include "app/output_folder.h"
#include "app/source.h"
#include "common/error.h"
#include "platform/atomic_file.h"
#include "platform/cache_folder.h"
#include "platform/key_protection.h"
#include "platform/paths.h"
#include "sources/opendata/endpoint.h"
#include "text/json_text.h"

#include <fmt/chrono.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace kestrune::shell {
namespace fs = std::filesystem;
namespace {

// Serves twice in applyChanges: to recognise a key and to apply it. A new text setting that is
// missing here is refused as unknown.
const char* const kTextKeys[] = {"siteBaseUrl", "infoPageUrl", "outputFolder", "pageCacheFolder", "pageWindow"};

[[noreturn]] void wrongForm(const std::string& what) { throw Error(ErrorKind::input, "設定の保存: " + what); }

// `o` without `key`, the order of the others kept (object::erase moves the last member).
void removeKey(boost::json::object& o, std::string_view key) {
  if (!o.contains(key)) return;
  boost::json::object kept;
  for (const auto& m : o)
    if (m.key() != key) kept.emplace(m.key(), m.value());
  o = std::move(kept);
}

void applyText(boost::json::object& target, const boost::json::object& changes, std::string_view key,
               const std::string& path) {
  // A key absent from the changes leaves the stored value alone, while null or an empty text
  // deletes it. Any other type than text is refused.
  const auto* v = changes.if_contains(key);
  if (!v) return;
  if (v->is_null() || (v->is_string() && v->get_string().empty())) {
    removeKey(target, key);
  } else if (v->is_string()) {
    target[key] = v->get_string();
  } else {
    wrongForm(path + " はテキストで指定してください");
  }
}

void applyEndpoint(boost::json::object& target, const std::string& name, const boost::json::value& change) {
  const std::string path = "endpoints." + name;
  if (!change.is_object()) wrongForm(path + " は map で指定してください");
  const auto& c = change.get_object();
  // Checked before anything is applied, so a misspelt key is reported and not silently ignored. A
  // ready-made consumerKeyProtected is refused too.
  for (const auto& m : c)
    if (m.key() != "baseUrl" && m.key() != "consumerKey" && m.key() != "removeConsumerKey")
      wrongForm(path + " に不明なキーがあります: " + std::string(m.key()));
  applyText(target, c, "baseUrl", path + ".baseUrl");
  // Removal comes before the new key is looked at, so a change that holds both ends with the new
  // key stored.
  if (const auto* remove = c.if_contains("removeConsumerKey"); remove && remove->is_bool() && remove->get_bool()) {
    removeKey(target, "consumerKey");
    removeKey(target, "consumerKeyProtected");
  }
  const auto* key = c.if_contains("consumerKey");
  // Unlike the text settings, a null or empty key means no change. settingsView tells only whether
  // a key is set, so a caller can send the field back blank without losing the stored key;
  // deleting needs removeConsumerKey.
  if (!key || key->is_null() || (key->is_string() && key->get_string().empty())) return;
  if (!key->is_string()) wrongForm(path + ".consumerKey はテキストで指定してください");
  const std::string text(key->get_string());
  // A key of the wrong form is left for the check of the whole file, which refuses it with the
  // message of a run (never holding the key).
  if (auto stored = isConsumerKey(text) ? protectKey(text) : std::nullopt) {
    // Each branch removes the other form, so a single one is left. A stale protected key beside a
    // new plain one would win when the file is read.
    removeKey(target, "consumerKey");
    target["consumerKeyProtected"] = *stored;
  } else {
    removeKey(target, "consumerKeyProtected");
    target["consumerKey"] = text;
  }
}

// Works on its own copy of the settings, so an exception halfway through leaves nothing partly
// changed for the caller.
boost::json::object applyChanges(boost::json::object current, const boost::json::object& changes) {
  for (const auto& m : changes) {
    const bool known =
        m.key() == "endpoints" || m.key() == "pageCacheMegabytes" || m.key() == "uploadMebibytes" ||
        std::any_of(std::begin(kTextKeys), std::end(kTextKeys), [&](const char* k) { return m.key() == k; });
    if (!known) wrongForm("不明な設定です: " + std::string(m.key()));
  }
  for (const char* key : kTextKeys) applyText(current, changes, key, key);
  for (const char* key : {"pageCacheMegabytes", "uploadMebibytes"})
    if (const auto* mb = changes.if_contains(key)) {
      if (mb->is_null())
        removeKey(current, key);
      else
        current[key] = *mb;  // checked with the file below
    }
  if (const auto* eps = changes.if_contains("endpoints")) {
    if (!eps->is_object()) wrongForm("endpoints は map で指定してください");
    const auto known = sourceNames("odpt");
    // operator[] adds a null when the key is missing. That null, like any stored value that is not
    // a map, is replaced by an empty map, so the changes have somewhere to go.
    boost::json::value& slot = current["endpoints"];
    if (!slot.is_object()) slot = boost::json::object();
    for (const auto& m : eps->get_object()) {
      const std::string name(m.key());
      // Only names from the source table are accepted; endpoints of other names already in the
      // file are kept untouched.
      if (std::find(known.begin(), known.end(), name) == known.end())
        wrongForm("エンドポイント " + name + " はありません");
      boost::json::value& entry = slot.get_object()[name];
      if (!entry.is_object()) entry = boost::json::object();
      applyEndpoint(entry.get_object(), name, m.value());
    }
  }
  return current;
}

// Every check a run would make of the settings, with its message.
void checkAsARun(const Settings& s) {
  const auto fail = [&s](const std::string& text) {
    throw Error(ErrorKind::usage, text + " (設定ファイル: " + s.file + ")");
  };
  if (s.fileProblem) fail(*s.fileProblem);
  if (!s.problems.empty()) fail(s.problems.begin()->second);
  // The endpoint's own check, as the App makes it when it builds the endpoint.
  for (const auto& [name, e] : s.endpoints)
    if (e.baseUrl) opendata::checkBaseUrl(*e.baseUrl, "endpoints." + name + ".baseUrl");
  if (s.outputFolder) prepareOutputFolder(*s.outputFolder, "出力先フォルダー");
}

std::string brokenName(const fs::path& file) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::string stamp = fmt::format("{:%Y%m%d-%H%M%S}", fmt::localtime(now));
  fs::path target = file;
  target += paths::fromUtf8(std::string(".broken-") + stamp);
  // The stamp has a resolution of one second, so a name may be taken: settings.json.broken-STAMP
  // is tried first, then the same with -1, -2 and so on.
  for (int n = 1; fs::exists(target); ++n) {
    target = file;
    target += paths::fromUtf8(std::string(".broken-") + stamp + "-" + std::to_string(n));
  }
  return paths::toUtf8(target);
}

}  // namespace

Settings withDefaultFolders(Settings s) {
  // A folder setting that is not right is reported where the cache is used, never replaced.
  if (!s.pageCacheFolder && !s.problems.count("pageCacheFolder") && !defaultPageCacheFolder().empty())
    s.pageCacheFolder = paths::toUtf8(defaultPageCacheFolder());
  return s;
}

// Missing values appear as null, so the set of top-level members is the same for every Settings.
boost::json::object settingsView(const Settings& s) {
  const auto text = [](const std::optional<std::string>& v) -> boost::json::value {
    return v ? boost::json::value(*v) : boost::json::value(nullptr);
  };
  boost::json::object endpoints;
  // Goes through the known sources and not the stored endpoints: a source without settings is
  // listed with a null address and no key, and a stored endpoint of an unknown name is left out.
  for (std::string_view name : sourceNames("odpt")) {
    auto it = s.endpoints.find(std::string(name));
    const bool found = it != s.endpoints.end();
    endpoints[name] = {{"baseUrl", found ? text(it->second.baseUrl) : nullptr},
                       {"keySet", found && it->second.consumerKey.has_value()},
                       {"keyProtected", found && it->second.keyProtected}};
  }
  boost::json::object problems;
  for (const auto& [path, message] : s.problems) problems[path] = message;
  return {{"file", s.file},
          {"fileFound", s.fileFound},
          {"fileProblem", text(s.fileProblem)},
          {"siteBaseUrl", text(s.siteBaseUrl)},
          {"infoPageUrl", text(s.infoPageUrl)},
          {"outputFolder", text(s.outputFolder)},
          {"pageCacheFolder", text(s.pageCacheFolder)},
          {"pageCacheMegabytes", s.pageCacheMegabytes},
          {"uploadMebibytes", s.uploadMebibytes},
          {"pageWindow", text(s.pageWindow)},
          {"endpoints", std::move(endpoints)},
          {"problems", std::move(problems)}};
}

SavedSettings saveSettings(const std::string& file, const boost::json::object& changes) {
  if (file.empty()) throw Error(ErrorKind::usage, "設定ファイルが決まっていないため保存できません");
  const fs::path path = paths::fromUtf8(file);
  std::error_code ec;
  const SettingsFileText old = readSettingsFile(file);
  // A file that exists but cannot be read stops the save, as writing would replace content that
  // was not seen. A missing file is fine and starts from an empty object.
  if (!old.problem.empty()) throw Error(ErrorKind::file, old.problem + ": " + file);
  boost::json::object current;
  // Set for text that is not JSON or not a map. The changes are then applied to an empty object,
  // and the old file is kept under another name.
  bool broken = false;
  if (old.found) {
    try {
      boost::json::value root = json::parse(old.text);
      if (root.is_object())
        current = std::move(root.get_object());
      else
        broken = true;
    } catch (const Error&) {
      broken = true;
    }
  }
  const std::string text = json::writeRecord(applyChanges(std::move(current), changes)) + "\n";
  // Has to stay ahead of the rename and the write below: it throws for the first problem in the
  // merged text, old settings included.
  checkAsARun(parseSettingsDeferred(file, text));

  SavedSettings saved;
  if (broken) {
    const std::string aside = brokenName(path);
    // The rename must come before the write, which would otherwise replace the unreadable content.
    // If it fails, nothing is written.
    fs::rename(path, paths::fromUtf8(aside), ec);
    if (ec)
      throw Error(ErrorKind::file, "読めない設定ファイルを " + aside + " として残せませんでした: " + ec.message());
    saved.keptBroken = aside;
  }
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  // Access is narrowed to the owner when keysInPrivateFile() says so, since the text can then hold
  // a key.
  files::writeAtomically(path, text, ec, keysInPrivateFile() ? files::Access::ownerOnly : files::Access::usual);
  if (ec) throw Error(ErrorKind::file, "設定ファイルを書き込めません: " + file + ": " + ec.message());
  saved.settings = loadSettingsDeferred(file);
  return saved;
}

}  // namespace kestrune::shell
