#pragma once
// Observers of a source's side effects, handed to it as its progress sink and its fetcher's clock:
// every progress event it reports and every pause it asks for.
#include "common/progress.h"
#include "net/fetch.h"

#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kestrune::progress {
// Stages in test messages by their keys.
inline void PrintTo(StageId id, std::ostream* out) { *out << stageKey(id); }
}  // namespace kestrune::progress

namespace kestrune::testing {

class SinkRecorder final : public progress::Sink {
 public:
  void report(const progress::Event& event) override {
    std::lock_guard l(mutex_);
    events_.push_back(event);
  }
  std::vector<progress::Event> events() const {
    std::lock_guard l(mutex_);
    return events_;
  }
  void clear() {
    std::lock_guard l(mutex_);
    events_.clear();
  }
  // The events of one type, in order.
  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const auto& e : events())
      if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
    return out;
  }
  // Each stage begun, with the fetches it announced.
  using StageSeen = std::pair<progress::StageId, std::optional<long long>>;
  std::vector<StageSeen> stages() const {
    std::vector<StageSeen> out;
    for (const auto& s : all<progress::Stage>()) out.emplace_back(s.id, s.total);
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& m : all<progress::Message>()) out.push_back(m.text);
    return out;
  }
  std::vector<std::string> fetched() const {
    std::vector<std::string> out;
    for (const auto& f : all<progress::Fetched>()) out.push_back(f.address);
    return out;
  }
  std::vector<progress::FetchFailed> failures() const { return all<progress::FetchFailed>(); }

 private:
  mutable std::mutex mutex_;
  std::vector<progress::Event> events_;
};

// Records every pause instead of sleeping; `onSleep` may act on one (e.g. open a port). Its time
// moves only when a test moves it.
class SleepRecorder final : public fetch::Clock {
 public:
  explicit SleepRecorder(std::function<void(double)> onSleep = nullptr) : onSleep_(std::move(onSleep)) {}
  void sleep(double seconds, const cancel::Token& token) override {
    {
      std::lock_guard l(mutex_);
      pauses_.push_back(seconds);
      lastToken_ = &token;
    }
    if (onSleep_) onSleep_(seconds);
  }
  double now() override {
    std::lock_guard l(mutex_);
    return time_;
  }
  void advance(double seconds) {
    std::lock_guard l(mutex_);
    time_ += seconds;
  }
  std::vector<double> pauses() const {
    std::lock_guard l(mutex_);
    return pauses_;
  }
  // The cancel token of the work that asked for the last pause.
  const cancel::Token* lastToken() const {
    std::lock_guard l(mutex_);
    return lastToken_;
  }

 private:
  std::function<void(double)> onSleep_;
  const cancel::Token* lastToken_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<double> pauses_;
  double time_ = 1000;
};

}  // namespace kestrune::testing
