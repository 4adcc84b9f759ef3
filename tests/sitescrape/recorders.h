#pragma once
// Observers for the scraper's side effects, handed to it as its sink and its fetcher's clock:
// every progress event it reports and every pause it asks for.
#include "common/fetch.h"
#include "common/progress.h"

#include <boost/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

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
  // The events of one type, in order.
  template <class T>
  std::vector<T> all() const {
    std::vector<T> out;
    for (const auto& e : events())
      if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
    return out;
  }
  std::vector<std::string> stages() const {
    std::vector<std::string> out;
    for (const auto& s : all<progress::Stage>()) out.push_back(s.title);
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
  std::vector<long long> lengths() const {
    std::vector<long long> out;
    for (const auto& n : all<progress::Length>()) out.push_back(n.count);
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
  void sleep(double seconds, const cancel::Token&) override {
    {
      std::lock_guard l(mutex_);
      pauses_.push_back(seconds);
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

 private:
  std::function<void(double)> onSleep_;
  mutable std::mutex mutex_;
  std::vector<double> pauses_;
  double time_ = 1000;
};

// The keys of a map, in order.
inline std::vector<std::string> keys(const boost::json::object& o) {
  std::vector<std::string> out;
  for (auto& kv : o) out.emplace_back(kv.key());
  return out;
}

// One field of every stop of a train, texts as they are and other values as JSON text.
inline std::vector<std::string> column(const boost::json::value& train, const char* key) {
  std::vector<std::string> out;
  for (auto& stop : train.at("timetable").as_array()) {
    const boost::json::value& v = stop.at(key);
    out.push_back(v.is_string() ? std::string(v.get_string()) : boost::json::serialize(v));
  }
  return out;
}

}  // namespace kestrune::testing
