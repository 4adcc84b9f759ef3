#pragma once
// Progress of a long piece of work, as typed events. The work reports to the Sink it was handed;
// what the events become (the page's calls, readable lines on the command line, a list in a test)
// is the receiver's business.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace kestrune::progress {

// The stages of the work. A stage says what is being done, not how it is shown: stageKey() is
// its name in the page's structured progress, stageTitle() the title the user reads (empty for a
// stage that has none of its own).
enum class StageId {
  // The timetable site.
  siteList,        // a list of lines or of a line's sections: one page
  siteLine,        // "(1) 駅リスト生成中": the line page
  siteStations,    // "(2) 駅時刻表生成中": a page per station timetable
  siteTrains,      // "(3) 列車時刻表生成中": a page per train
  siteLoop,        // "(4-1) 環状線設定中": closing a loop line
  siteDirections,  // "(4) 運転方向指定中": the stops' directions
  // The open data; each request adds one fetch to the stage it is made in (MoreFetches).
  odptList,      // a list of operators or railways
  odptRailway,   // "(1) 路線情報生成中"
  odptStations,  // "(2) 駅情報生成中"
  odptTrains,    // "(3) 列車情報生成中"
  odptLoop,      // "(4) 環状線設定中"
  odptTypes,     // "(5) 種別取得中"
  // A record handed in.
  recordReading,
  // A timetable feed read from files (GTFS).
  feedList,     // "フィード読み込み中": the lines of a feed, for the page's choosers
  feedReading,  // "(1) フィード読み込み中": its files
  feedTrips,    // "(2) 駅と列車の組み立て中": its stations and trips, into the record
  // Every conversion, after its source.
  converting,  // the record into the output's document
  writing,     // the output file
};

// The stage's name in the page's structured progress, e.g. "siteStations".
std::string_view stageKey(StageId id) noexcept;
// The title of the stage as the user reads it, e.g. "(2) 駅時刻表生成中"; empty when it has none.
std::string_view stageTitle(StageId id) noexcept;

// A stage of the work begins. `total`: the fetches (or other steps) it will make, when that is
// known as it begins.
struct Stage {
  StageId id{};
  std::optional<long long> total;
};
// The stage now running will make `count` fetches more than it announced (the open data learns
// each request only as it makes it).
struct MoreFetches {
  long long count = 1;
};
// An address was read (after the fetch, or from a cache).
struct Fetched {
  std::string address;
};
// A note in words for the user.
struct Message {
  std::string text;
};
// One attempt of a fetch failed and will be tried again: the status of a refused answer, or the
// reason a connection could not be made.
struct FetchFailed {
  std::optional<long> status;
  std::string reason;
};
// A fetch that could not be made is tried again after a pause of `seconds`, which begins now.
struct RetryPause {
  double seconds = 0;
};
// The work failed: the kind and the message. A refusal that is no error of the work (another
// conversion holds the program) has no kind.
struct Failure {
  std::optional<ErrorKind> kind;
  std::string message;
};
// The work wrote its file.
struct Result {
  std::string path;
};

using Event = std::variant<Stage, MoreFetches, Fetched, Message, FetchFailed, RetryPause, Failure, Result>;

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void report(const Event& event) = 0;
};

// Drops every event.
class NullSink final : public Sink {
 public:
  void report(const Event&) override {}
};

// Keeps every event in order (for tests and for replaying a run's progress).
class RecordingSink final : public Sink {
 public:
  void report(const Event& event) override { events.push_back(event); }
  std::vector<Event> events;
};

}  // namespace kestrune::progress
