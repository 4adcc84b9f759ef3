/*
 * Turns the JSON settings file into a Settings value and hands out single settings on demand.
 * Reading is deferred: a bad setting is dropped and its message stored under its dotted path, so a
 * fault in one setting does not stop a caller that needs another. The require methods raise the
 * stored problem when the setting, or a parent of it, is asked for, while loadSettings raises the
 * first one at once. Both parse paths end in parseSettingsDeferred, which also accepts text that
 * is not on disk yet.
 */
#include "app/settings.h"

#include "common/error.h"
#include "net/url.h"
#include "platform/atomic_file.h"
#include "platform/key_protection.h"
#include "platform/paths.h"
#include "platform/user_folders.h"
#include "text/json_text.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace kestrune::shell {
namespace {

std::string where(const Settings& s) {
  if (s.file.empty()) return "設定ファイルが指定されていません";
  if (!s.fileFound) return "設定ファイル " + s.file + " は見つかりません";
  return "設定ファイル: " + s.file;
}

[[noreturn]] void fail(const Settings& s, const std::string& text) {
  throw Error(ErrorKind::usage, text + " (" + where(s) + ")");
}

// Raises the first stored problem that concerns `path` or one of its parents.
void raiseProblems(const Settings& s, const std::vector<std::string>& paths) {
  // A problem of the file as a whole comes first, because no setting was read from it and each
  // would otherwise be reported as missing.
  if (s.fileProblem) fail(s, *s.fileProblem);
  // The paths are tried in the order given, so callers list parents first: "endpoints", then
  // "endpoints.x", then "endpoints.x.baseUrl".
  for (const auto& p : paths)
    if (auto it = s.problems.find(p); it != s.problems.end()) fail(s, it->second);
}

// Returns a reference into `value`, which must outlive the use of the result. `paths` must not be
// empty, as its last entry names the missing setting.
const std::string& require(const Settings& s, const std::optional<std::string>& value,
                           const std::vector<std::string>& paths) {
  raiseProblems(s, paths);
  if (!value) fail(s, "設定 " + paths.back() + " がありません");
  return *value;
}

// Reads an optional text setting; an empty text counts as absent.
std::optional<std::string> readText(Settings& s, const boost::json::object& o, std::string_view key,
                                    const std::string& path) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return std::nullopt;
  if (!it->value().is_string()) {
    // A value of the wrong type is returned as absent too, but the stored problem lets require
    // tell the two cases apart.
    s.problems[path] = "設定 " + path + " はテキストでなければなりません";
    return std::nullopt;
  }
  std::string v(it->value().get_string());
  if (v.empty()) return std::nullopt;
  return v;
}

bool hasControl(std::string_view text) {
  // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be negative
  // and pass for control characters.
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

// An address setting that would put a line break into a request (a header) or credentials into
// every request, message, cache entry and output: refused, without echoing it.
void checkAddress(Settings& s, std::optional<std::string>& value, const std::string& path) {
  if (!value) return;
  std::string problem;
  const size_t scheme = value->find("://");
  const std::string_view authority =
      scheme == std::string::npos ? std::string_view{}
                                  : std::string_view(*value)
                                        .substr(scheme + 3)
                                        .substr(0, std::string_view(*value).substr(scheme + 3).find_first_of("/?#"));
  if (hasControl(*value))
    problem = "設定 " + path + " に改行などの制御文字があります";
  else if (authority.find('@') != std::string_view::npos || url::hasUserInfo(*value))
    problem = "設定 " + path + " に利用者名やパスワード (user:password@) を書くことはできません";
  else if (const auto parts = url::parse(*value);
           !parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty())
    // Not an address a request could use.
    problem = "設定 " + path + " は http:// か https:// で始まるアドレスでなければなりません (例: https://example.jp)";
  if (problem.empty()) return;
  // Storing the problem and dropping the value belong together: later code sees no address, and
  // require reports this message instead of a missing setting.
  s.problems[path] = problem;
  value.reset();
}

}  // namespace

// Exactly 64 characters from 0-9 and a-f; capital letters are refused. The saving code uses the
// same test to decide whether a key may be protected.
bool isConsumerKey(std::string_view key) {
  if (key.size() != 64) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::uint64_t Settings::requireUploadLimitBytes() const {
  raiseProblems(*this, {"uploadMebibytes"});
  // Fractions are allowed and the product is cut to whole bytes: 0.5 gives 524288. The parser's
  // upper bound of 1e9 keeps the product near 1.05e15, well inside 64 bits.
  return static_cast<std::uint64_t>(uploadMebibytes * 1024 * 1024);
}

const std::string& Settings::requireSiteBaseUrl() const { return require(*this, siteBaseUrl, {"siteBaseUrl"}); }
const std::string& Settings::requireInfoPageUrl() const { return require(*this, infoPageUrl, {"infoPageUrl"}); }

namespace {

// The setting `key` of `endpoint`, after the problems of the endpoints, the endpoint and the setting.
const std::string& requireEndpointSetting(const Settings& s, const std::string& endpoint, const std::string& key,
                                          std::optional<std::string> EndpointSettings::*member) {
  const std::string base = "endpoints." + endpoint;
  std::vector<std::string> paths{"endpoints", base, base + "." + key};
  raiseProblems(s, paths);
  auto it = s.endpoints.find(endpoint);
  // Static because require returns a reference to what it is given; a local empty value would be
  // gone by the time the caller used the result.
  static const std::optional<std::string> none;
  return require(s, it == s.endpoints.end() ? none : it->second.*member, paths);
}

}  // namespace

const std::string& Settings::requireEndpointBaseUrl(const std::string& endpoint) const {
  return requireEndpointSetting(*this, endpoint, "baseUrl", &EndpointSettings::baseUrl);
}

const std::string& Settings::requireConsumerKey(const std::string& endpoint) const {
  return requireEndpointSetting(*this, endpoint, "consumerKey", &EndpointSettings::consumerKey);
}

SettingsFileText readSettingsFile(const std::string& file) {
  SettingsFileText out;
  // The reader reports the size through the callback, which sizes out.text and hands over its
  // storage, so the content lands there without a second buffer.
  const paths::FileRead read =
      paths::readRegularFile(paths::fromUtf8(file), files::kSettingsFileLimit, true, [&out](std::size_t size) {
        out.text.resize(size);
        return out.text.data();
      });
  if (read.status == paths::FileRead::Status::missing) return out;
  out.found = true;
  // The file exists but could not be read, for instance because it is over the limit. `found`
  // stays true, so callers can tell this from a missing file, and partly filled text is thrown
  // away.
  if (read.status != paths::FileRead::Status::ok) {
    out.problem = files::readProblem(read, files::kSettingsFileLimit, "設定ファイル");
    out.text.clear();
  } else if (out.text.starts_with("\xEF\xBB\xBF")) {
    // Drops the three bytes of a UTF-8 byte order mark, which is not part of the JSON text.
    out.text.erase(0, 3);
  }
  return out;
}

// An empty name or a missing file is no problem here: the result holds the defaults with fileFound
// unset, which later messages mention.
Settings loadSettingsDeferred(const std::string& file) {
  Settings s;
  s.file = file;
  if (file.empty()) return s;
  SettingsFileText read = readSettingsFile(file);
  if (!read.found) return s;
  if (!read.problem.empty()) {
    // Parsing is skipped on this path, so the flag is set here; without it the message would say
    // that the file was not found.
    s.fileFound = true;
    s.fileProblem = std::move(read.problem);
    return s;
  }
  return parseSettingsDeferred(file, read.text);
}

namespace {

// The settings of the program as a whole (addresses, folders, the page window, the page cache).
void readProgramSettings(Settings& s, const boost::json::object& o) {
  s.siteBaseUrl = readText(s, o, "siteBaseUrl", "siteBaseUrl");
  if (s.siteBaseUrl) {
    while (!s.siteBaseUrl->empty() && s.siteBaseUrl->back() == '/') s.siteBaseUrl->pop_back();
    if (s.siteBaseUrl->empty()) s.siteBaseUrl.reset();
  }
  checkAddress(s, s.siteBaseUrl, "siteBaseUrl");
  s.infoPageUrl = readText(s, o, "infoPageUrl", "infoPageUrl");
  checkAddress(s, s.infoPageUrl, "infoPageUrl");
  s.outputFolder = readText(s, o, "outputFolder", "outputFolder");
  // A relative path would depend on the directory the program was started in.
  if (s.outputFolder && !paths::fromUtf8(*s.outputFolder).is_absolute()) {
    s.problems["outputFolder"] = "設定 outputFolder はフォルダーの絶対パスでなければなりません";
    s.outputFolder.reset();
  }
  s.pageWindow = readText(s, o, "pageWindow", "pageWindow");
  if (s.pageWindow && *s.pageWindow != "app" && *s.pageWindow != "browser") {
    s.problems["pageWindow"] = "設定 pageWindow は app か browser です";
    s.pageWindow.reset();
  }
  s.pageCacheFolder = readText(s, o, "pageCacheFolder", "pageCacheFolder");
  // Zero is accepted. After a wrong value the default stays in place beside the stored problem, as
  // this setting has no absent state.
  if (auto it = o.find("pageCacheMegabytes"); it != o.end() && !it->value().is_null()) {
    if (it->value().is_number() && it->value().to_number<double>() >= 0)
      s.pageCacheMegabytes = it->value().to_number<double>();
    else
      s.problems["pageCacheMegabytes"] = "設定 pageCacheMegabytes は 0 以上の数でなければなりません";
  }
  if (auto it = o.find("uploadMebibytes"); it != o.end() && !it->value().is_null()) {
    if (it->value().is_number() && it->value().to_number<double>() >= 0 && it->value().to_number<double>() <= 1e9)
      s.uploadMebibytes = it->value().to_number<double>();
    else
      s.problems["uploadMebibytes"] = "設定 uploadMebibytes は 0 以上 1000000000 以下の数でなければなりません";
  }
}

// The consumer key of an endpoint: the protected form wins over a plain key beside it. A key that
// cannot be right is a problem, and is not kept; the key itself never goes into a message.
void readConsumerKey(Settings& s, const boost::json::object& e, const std::string& path, EndpointSettings& es) {
  // The plain key is read first so that the protected one can overwrite it. If the protected one
  // cannot be opened, the plain key is dropped as well and the problem is stored, so the failure
  // is not hidden by falling back to it.
  es.consumerKey = readText(s, e, "consumerKey", path + ".consumerKey");
  if (auto stored = readText(s, e, "consumerKeyProtected", path + ".consumerKeyProtected")) {
    try {
      es.consumerKey = unprotectKey(*stored);
      es.keyProtected = true;
    } catch (const Error& failure) {
      s.problems[path + ".consumerKey"] = "設定 " + path + ".consumerKeyProtected: " + failure.message();
      es.consumerKey.reset();
    }
  }
  // Applies to both forms. After a failed unprotectKey there is no key left here, so the message
  // stored above is not overwritten.
  if (es.consumerKey && !isConsumerKey(*es.consumerKey)) {
    s.problems[path + ".consumerKey"] = "設定 " + path + ".consumerKey は 64 文字の小文字 16 進数でなければなりません";
    es.consumerKey.reset();
  }
}

// The endpoint `path` ("endpoints.NAME"), a map.
EndpointSettings readEndpoint(Settings& s, const boost::json::object& e, const std::string& path) {
  EndpointSettings es;
  es.baseUrl = readText(s, e, "baseUrl", path + ".baseUrl");
  checkAddress(s, es.baseUrl, path + ".baseUrl");
  // Data types are appended to the address ("…/api/v4/" + "odpt:Operator").
  if (es.baseUrl && !es.baseUrl->empty() && es.baseUrl->back() != '/') *es.baseUrl += '/';
  readConsumerKey(s, e, path, es);
  if (auto limit = e.find("answerLimit"); limit != e.end() && !limit->value().is_null()) {
    const auto& v = limit->value();
    // The JSON parser yields int64 for integers that fit and uint64 for larger ones, so both are
    // taken. Zero, negative numbers and fractions such as 1.5 are problems.
    if (v.is_int64() && v.get_int64() > 0)
      es.answerLimit = static_cast<std::size_t>(v.get_int64());
    else if (v.is_uint64() && v.get_uint64() > 0)
      es.answerLimit = static_cast<std::size_t>(v.get_uint64());
    else
      s.problems[path + ".answerLimit"] = "設定 " + path + ".answerLimit は 1 以上の整数でなければなりません";
  }
  return es;
}

void readEndpoints(Settings& s, const boost::json::object& o) {
  auto it = o.find("endpoints");
  if (it == o.end() || it->value().is_null()) return;
  if (!it->value().is_object()) {
    s.problems["endpoints"] = "設定 endpoints は map でなければなりません";
    return;
  }
  for (const auto& m : it->value().get_object()) {
    const std::string name(m.key());
    const std::string path = "endpoints." + name;
    // One malformed endpoint is noted and skipped; the others are still read.
    if (!m.value().is_object()) {
      s.problems[path] = "設定 " + path + " は map でなければなりません";
      continue;
    }
    s.endpoints[name] = readEndpoint(s, m.value().get_object(), path);
  }
}

}  // namespace

Settings parseSettingsDeferred(const std::string& file, const std::string& text) {
  Settings s;
  s.file = file;
  // Set for any text handed in, even text that saveSettings has not written yet, so that messages
  // name the file.
  s.fileFound = true;
  boost::json::value root;
  try {
    root = json::parse(text);
  } catch (const Error& e) {
    s.fileProblem = "設定ファイルが正しい JSON ではありません: " + e.message();
    return s;
  }
  if (!root.is_object()) {
    s.fileProblem = "設定ファイルの中身が JSON の map ではありません";
    return s;
  }
  readProgramSettings(s, root.get_object());
  readEndpoints(s, root.get_object());
  return s;
}

// The strict form for callers that want every setting right: a single stored problem is enough to
// throw, whether or not that setting would be used.
Settings loadSettings(const std::string& file) {
  Settings s = loadSettingsDeferred(file);
  if (s.fileProblem) fail(s, *s.fileProblem);
  if (!s.problems.empty()) fail(s, s.problems.begin()->second);
  return s;
}

std::string settingsPath(const std::optional<std::string>& explicitFile, const std::string& programDir) {
  if (explicitFile && !explicitFile->empty()) return *explicitFile;
  if (auto env = paths::environment("KESTRUNE_SETTINGS"); env && !env->empty()) return *env;
  const auto beside = paths::fromUtf8(programDir) / "settings.json";
  std::error_code ec;
  // With the error code the call does not throw; a failed lookup counts as no file there.
  if (std::filesystem::exists(beside, ec)) return paths::toUtf8(beside);
  const auto user = userSettingsFile();
  // Without a user location the path beside the program is returned although nothing was found
  // there, so a later save has a target.
  return user.empty() ? paths::toUtf8(beside) : paths::toUtf8(user);
}

}  // namespace kestrune::shell
