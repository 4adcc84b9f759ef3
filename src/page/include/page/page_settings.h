#pragma once
// The page's operations on the settings and on the files written in this run.
#include "page/page_server.h"
#include "platform/open_file.h"

namespace kestrune::shell {

class App;
class WrittenFiles;

// getSettings (the settings file as the page may see it: settings_store.h's view, with the output
// folder in force and the defaults) and saveSettings (changes, as saveSettings takes them; the
// new view, with "keptBroken" when an unreadable file was moved aside). A save replaces the App's
// settings, and moves the output folder unless --dir named it. `programDir`: the program's folder.
void registerSettingsOperations(PageServer& server, App& app, const std::string& programDir);

// getWrittenFiles (the list of WrittenFiles::list), openWrittenFile and openWrittenFolder (the
// file of that number, or its folder, handed to `open`).
void registerFileOperations(PageServer& server, FileOpener open, const WrittenFiles& files);

}  // namespace kestrune::shell
