/*
 * Holds the state of the latest run for pages to ask about. A run begins with start, which clears
 * what the previous one left, is updated by the calls that report messages, progress and pauses,
 * and ends with finish. One mutex guards it all, so a snapshot never shows a half-made change.
 */
#include "page/run_status.h"

namespace kestrune::shell {

void RunStatus::start() {
  std::lock_guard l(mutex_);
  ++id_;
  running_ = true;
  progress_.clear();
  message_ = address_ = error_ = outcome_ = nullptr;
  started_ = Clock::now();
  retryUntil_ = {};
  what_.clear();
}

void RunStatus::describe(boost::json::object what) {
  std::lock_guard l(mutex_);
  what_ = std::move(what);
}

void RunStatus::record(std::string_view name, const boost::json::value& argument) {
  std::lock_guard l(mutex_);
  if (name == "jsSetFetched") {
    address_ = argument;
    // A fetched address ends the countdown of a retry pause.
    retryUntil_ = {};
  } else if (name == "jsSetMessage") {
    message_ = argument;
  } else if (name == "jsSetError") {
    error_ = argument;
  }
}

void RunStatus::retryPause(double seconds) {
  std::lock_guard l(mutex_);
  retryUntil_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void RunStatus::progress(const boost::json::object& view) {
  std::lock_guard l(mutex_);
  // Successive views of one stage replace each other: stages A, A, B leave two entries, and a
  // later A adds a third. Each view must have a "stage", or at throws.
  if (!progress_.empty() && progress_.back().as_object().at("stage") == view.at("stage"))
    progress_.back() = view;
  else
    progress_.push_back(view);
}

void RunStatus::finish(boost::json::object outcome) {
  std::lock_guard l(mutex_);
  running_ = false;
  retryUntil_ = {};
  outcome_ = std::move(outcome);
}

boost::json::object RunStatus::snapshot() const {
  std::lock_guard l(mutex_);
  // No run has started yet, so the answer has no "run" at all.
  if (id_ == 0) return {};
  boost::json::object run;
  run["id"] = id_;
  run["running"] = running_;
  run["progress"] = progress_;
  run["message"] = message_;
  run["address"] = address_;
  run["error"] = error_;
  run["elapsed"] = std::chrono::duration<double>(Clock::now() - started_).count();
  const auto now = Clock::now();
  if (running_ && retryUntil_ > now) run["retryLeft"] = std::chrono::duration<double>(retryUntil_ - now).count();
  if (!what_.empty()) run["what"] = what_;
  if (!outcome_.is_null()) run["outcome"] = outcome_;
  return {{"run", std::move(run)}};
}

}  // namespace kestrune::shell
