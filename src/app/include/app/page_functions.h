#pragma once
// The page's functions as the program calls them: by name, with one argument, without waiting.
// The page shell installs the implementation that pushes calls to every open page in its App
// (App::setPageFunctions); tests install one that observes the calls.
//
// Every call names the page operation whose work makes it ("getTrainData", "getEkitanLineList",
// ...; "" for none): reports made while a list is read and while a conversion runs reach the page
// told apart by it. The operation travels with the objects that serve the call (PageDisplay,
// PageProgress).
#include <boost/json.hpp>

#include <string_view>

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

}  // namespace kestrune::shell
