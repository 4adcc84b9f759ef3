#pragma once
// The page's functions as the program calls them: by name, with one argument, without waiting.
// The page shell installs the implementation that pushes calls to every open page in its App
// (App::setPageFunctions, into the App's PageSlot); tests install one that observes the calls.
//
// Every call names the page operation whose work makes it ("getTrainData", "getEkitanLineList",
// ...; "" for none): reports made while a list is read and while a conversion runs reach the page
// told apart by it. The operation travels with the objects that serve the call (PageDisplay,
// PageProgress).
#include <boost/json.hpp>

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace kestrune::shell {

class PageFunctions {
 public:
  virtual ~PageFunctions() = default;
  // name: "jsSetMessage", "jsSetError", "jsSetFetched" or "jsSetLength".
  virtual void call(std::string_view operation, std::string_view name, const boost::json::value& argument) = 0;
  // The work of `operation` waits `seconds` before it tries a connection again.
  virtual void retryPause(std::string_view operation, double seconds) = 0;
  // Where the work of `operation` stands, as the page's structured progress reads it:
  // {"stage": the stage's key (progress::stageKey) or null before the first, "done": fetches made
  // in the stage, "total": the fetches it expects, or null when it does not know}.
  virtual void progress(std::string_view operation, const boost::json::object& view) = 0;
};

// The page functions in force. The page shell puts its relay in while it serves a page and takes
// it out when it stops, so what reports to the page reads the slot at each call, not once. Safe to
// set and read from several threads.
class PageSlot {
 public:
  void set(std::shared_ptr<PageFunctions> functions) {
    const std::lock_guard lock(mutex_);
    functions_ = std::move(functions);
  }
  // nullptr: no page is served, and calls are dropped.
  std::shared_ptr<PageFunctions> get() const {
    const std::lock_guard lock(mutex_);
    return functions_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<PageFunctions> functions_;
};

}  // namespace kestrune::shell
