#pragma once
// The settings file as the page edits it: the values the page may see (never a consumer key), and
// a save that checks every value as a run would, keeps a key only in the settings file (protected
// on Windows, in a file of mode 0600 elsewhere), writes atomically and keeps a file it could not
// read beside as "<name>.broken-<time>".
#include "app/settings.h"

#include <boost/json.hpp>

#include <optional>
#include <string>

namespace kestrune::shell {

// What the page shows of `settings`: the file, the texts and numbers, and per endpoint its
// address and whether a key is set ("keySet"), never the key. `problems` lists the settings that
// are wrong, with their messages.
boost::json::object settingsView(const Settings& settings);

// `settings` with the page-cache folder a run uses when the file names none.
Settings withDefaultFolders(Settings settings);

struct SavedSettings {
  Settings settings;                      // the file as read back after the save
  std::optional<std::string> keptBroken;  // where a file that could not be read was moved
};

// Applies `changes` to the settings file `file` and writes it. `changes` is a map of the keys
// siteBaseUrl, infoPageUrl, outputFolder, pageCacheFolder, pageWindow (a text; "" or null removes
// the setting), pageCacheMegabytes and uploadMebibytes (numbers; null removes one) and endpoints, a map from endpoint
// name to a map of baseUrl (as the texts), consumerKey (a new key; absent or "" keeps the one set)
// and removeConsumerKey (true: no key). Every other key of the file stays as it is. Throws
// kestrune::Error (kind usage, or kind input for a change of the wrong form) with the message a
// run using the setting would give, and then writes nothing.
SavedSettings saveSettings(const std::string& file, const boost::json::object& changes);

}  // namespace kestrune::shell
