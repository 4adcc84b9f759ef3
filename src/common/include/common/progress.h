#pragma once
// Progress of a long piece of work, as typed events. The work reports to the Sink it was handed;
// what the events become (the page's calls, readable lines on the command line, a list in a test)
// is the receiver's business.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"

namespace kestrune::progress {

// A stage of the work begins, e.g. "(2) 駅時刻表生成中".
struct Stage {
  std::string title;
};
// How many fetches the stage now beginning will make.
struct Length {
  long long count = 0;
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

using Event = std::variant<Stage, Length, Fetched, Message, FetchFailed, RetryPause, Failure, Result>;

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
