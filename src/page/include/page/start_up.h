#pragma once
// The seven operations the page calls, registered on a page server.
#include "common/cancel.h"
#include "page/page_server.h"
#include "page/run_status.h"
#include "page/written_files.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace kestrune::shell {

class App;

// What the page operations share for one run of the page server: the latest conversion's
// progress and outcome, and the files written (the only ones whose folder the page may open).
struct PageSession {
  RunStatus status;
  std::mutex mutex;
  std::set<std::string> written;
  std::set<cancel::Token*> lists;  // the tokens of the list operations running now (under mutex)
  WrittenFiles files;              // the same files, numbered for the page's list
};

// Registers on `server`, answering through `app` (which must outlive the server's run):
// getVersion, setWait (answers the pause in force, after the rule of waitTimeFor), getSources, getEkitanLineList,
// getEkitanSectionList, getODPTOperatorList, getODPTRailwayList and getTrainData on `server`, and four more for the
// page: cancelConversion (stops the running conversion), openFolder (opens the folder of a file written in this run),
// clearPageCache (empties the site's page cache; the number of pages removed), cancelLists (stops the
// lists being fetched; the number stopped) and getRunState. Makes the server tell
// pages whether a conversion runs, with its progress.
std::shared_ptr<PageSession> registerPageOperations(PageServer& server, App& app);

// The page functions as the page shell installs them in its App: every call goes to the server's
// pages, and the running conversion's calls are also kept in the session's status.
std::shared_ptr<PageFunctions> pageRelay(PageServer& server, std::shared_ptr<PageSession> session);

}  // namespace kestrune::shell
