#pragma once
// The page's view of the latest conversion, kept by the program so that a page opened or reloaded
// during a run finds its progress, and afterwards its outcome: its stages so far (the structured
// view of each), the pages fetched, the last message and address, a retry pause in progress, and
// the result or error of the finished run.
#include <boost/json.hpp>

#include <chrono>
#include <mutex>
#include <string_view>

namespace kestrune::shell {

class RunStatus {
 public:
  // A new run begins: the previous one's progress and outcome are dropped.
  void start();
  // A page-function call made by the running conversion (jsSetLength, jsSetFetched,
  // jsSetMessage, jsSetError).
  void record(std::string_view name, const boost::json::value& argument);
  // What the run converts (shown with its progress): {"source", "displayName", "family", "output",
  // "params"}.
  void describe(boost::json::object what);
  // The run pauses `seconds` before trying a connection again.
  void retryPause(double seconds);
  // The run's structured progress ({stage, done, total}: PageFunctions::progress); a view of the
  // stage last seen replaces it, one of another stage is added.
  void progress(const boost::json::object& view);
  // The run has ended: {"ok": true, "path", "summary", "summaryText", "warnings"} or
  // {"ok": false, "error", "cancelled"}.
  void finish(boost::json::object outcome);

  // {"run": {"id", "running", "progress": [{stage, done, total}...], "message", "address",
  //  "elapsed" (seconds), "retryLeft" (seconds, when pausing), "what", "outcome" (when ended)}}, or {} before
  // the first run.
  boost::json::object snapshot() const;

 private:
  using Clock = std::chrono::steady_clock;
  mutable std::mutex mutex_;
  long long id_ = 0;
  bool running_ = false;
  boost::json::array progress_;
  boost::json::value message_, address_, error_;
  Clock::time_point started_, retryUntil_;
  boost::json::value outcome_;
  boost::json::object what_;
};

}  // namespace kestrune::shell
