#pragma once
// Observers for the scraper's side effects: every report of its sink and every pause it asks
// for. Each restores the defaults when it goes out of scope.
#include "sitescrape/sink.h"
#include "sitescrape/waiter.h"

#include <boost/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kestrune::testing {

class SinkRecorder {
 public:
  struct Report {
    std::string slot;  // "message", "fetched", "setLength", "error"
    Args args;
  };

  SinkRecorder() {
    auto& s = sitescrape::sink();
    s.setMessageFunction(recordAs("message"));
    s.setErrorFunction(recordAs("error"));
    s.setFetchedFunction(recordAs("fetched"));
    s.setLengthFunctionTo(recordAs("setLength"));
  }
  ~SinkRecorder() {
    auto& s = sitescrape::sink();
    s.setMessageFunction(display::consolePrinter);
    s.setErrorFunction(display::consolePrinter);
    s.setFetchedFunction(display::consolePrinter);
    s.setLengthFunctionTo(display::consolePrinter);
  }

  std::vector<Report> reports() const {
    std::lock_guard l(mutex_);
    return reports_;
  }
  std::vector<Args> of(const std::string& slot) const {
    std::vector<Args> out;
    for (auto& r : reports())
      if (r.slot == slot) out.push_back(r.args);
    return out;
  }
  // The first argument of every report of a slot, as text (numbers in decimal).
  std::vector<std::string> firstArgs(const std::string& slot) const {
    std::vector<std::string> out;
    for (auto& a : of(slot)) out.push_back(a.empty() ? "" : a[0].is_string() ? std::string(a[0].get_string()) : boost::json::serialize(a[0]));
    return out;
  }

 private:
  display::Slot recordAs(std::string slot) {
    return [this, slot](const Args& args) {
      std::lock_guard l(mutex_);
      reports_.push_back({slot, args});
    };
  }
  mutable std::mutex mutex_;
  std::vector<Report> reports_;
};

// Records every pause instead of sleeping; `onSleep` may act on one (e.g. open a port).
class SleepRecorder {
 public:
  explicit SleepRecorder(std::function<void(double)> onSleep = nullptr) : onSleep_(std::move(onSleep)) {
    sitescrape::waiter::setFunction([this](double s) {
      {
        std::lock_guard l(mutex_);
        pauses_.push_back(s);
      }
      if (onSleep_) onSleep_(s);
    });
  }
  ~SleepRecorder() {
    sitescrape::waiter::resetFunction();
    sitescrape::waiter::setWaitTime(1);
  }
  std::vector<double> pauses() const {
    std::lock_guard l(mutex_);
    return pauses_;
  }

 private:
  std::function<void(double)> onSleep_;
  mutable std::mutex mutex_;
  std::vector<double> pauses_;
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
