#pragma once
// Settings: the site base address, the information-page address and, per open-data endpoint
// ("ODPTchallenge", "ODPTcenter"), a base address and a consumer key; the output folder, the
// page-cache folder and its size, and how the page's window is opened. None of the addresses or
// keys has a built-in value. Read from `--settings FILE`, else $KESTRUNE_SETTINGS, else
// settings.json beside the program when it exists, else the user's settings file
// (user_folders.h). A missing file is fine; a source whose settings are missing fails when it is
// used. The page edits the file through settings_store.h.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kestrune::shell {

struct EndpointSettings {
  std::optional<std::string> baseUrl;
  std::optional<std::string> consumerKey;  // never logged, printed or shown
  // The most objects the service answers one query with (none: the endpoint's default, 1000).
  std::optional<std::size_t> answerLimit = std::nullopt;
  // The key was stored protected (consumerKeyProtected, key_protection.h) rather than as text.
  bool keyProtected = false;
};

struct Settings {
  std::string file;  // the file looked in (shown in errors)
  bool fileFound = false;
  std::optional<std::string> siteBaseUrl;  // trailing "/" removed
  std::optional<std::string> infoPageUrl;
  std::map<std::string, EndpointSettings> endpoints;  // by endpoint name
  // The folder where site pages are kept between runs (UTF-8); none: no pages are kept. The
  // program fills in its default folder when the file names none.
  std::optional<std::string> pageCacheFolder;
  double pageCacheMegabytes = 500;  // the folder's size bound
  // The largest file the page may send (a feed's .zip), in MiB: 1 GiB unless set.
  double uploadMebibytes = 1024;
  // The bound in bytes, or the usage error of a wrong value (as require* below).
  std::uint64_t requireUploadLimitBytes() const;
  // The folder written files go to (an absolute path); none: the program's default
  // (output_folder.h). --dir wins over it.
  std::optional<std::string> outputFolder;
  // How the page is shown: "app" (a window of its own from Edge or Chrome, where one is
  // installed), "browser" (the default browser); none: "app".
  std::optional<std::string> pageWindow;

  // Problems found while loading, kept so that only what needs a bad setting fails (the JSON
  // source and start-up never do). `fileProblem` spoils every setting (a file that cannot be read,
  // is not JSON or not a map); `problems` holds one message per setting path ("siteBaseUrl",
  // "endpoints", "endpoints.ODPTcenter", "endpoints.ODPTcenter.consumerKey", ...).
  std::optional<std::string> fileProblem;
  std::map<std::string, std::string> problems;

  // Each returns the value or throws kestrune::Error (kind usage) naming the missing key
  // (e.g. "endpoints.ODPTcenter.consumerKey") and the file looked in.
  const std::string& requireSiteBaseUrl() const;
  const std::string& requireInfoPageUrl() const;
  const std::string& requireEndpointBaseUrl(const std::string& endpoint) const;
  const std::string& requireConsumerKey(const std::string& endpoint) const;
};

// Loads and validates settings from `file` (throws kestrune::Error, kind usage, on a
// malformed file or a consumer key that is not 64 lowercase hex characters, naming the setting
// and never echoing the key). A file that does not exist gives empty settings.
Settings loadSettings(const std::string& file);
// The same without throwing: every problem is stored in the result and raised by the require*
// call of the setting it concerns.
// The settings file as every reader of it takes it: a regular file of at most
// files::kSettingsFileLimit bytes, its UTF-8 byte-order mark (which Windows editors write) dropped.
// `found` is false when there is no such file; `problem` says why a file that is there cannot be
// read ("" when it was read).
struct SettingsFileText {
  bool found = false;
  std::string problem;
  std::string text;
};
SettingsFileText readSettingsFile(const std::string& file);

Settings loadSettingsDeferred(const std::string& file);
// The same for the text of a settings file said to be `file` (nothing is read from disk).
Settings parseSettingsDeferred(const std::string& file, const std::string& text);

// Whether `key` has the form of a consumer key: 64 lowercase hexadecimal characters.
bool isConsumerKey(std::string_view key);

// The settings file by precedence: `explicitFile` when given, else $KESTRUNE_SETTINGS, else
// settings.json in `programDir` when it exists, else the user's settings file.
std::string settingsPath(const std::optional<std::string>& explicitFile, const std::string& programDir);

}  // namespace kestrune::shell
