#pragma once
// The page's functions as the program calls them: by name, with one argument, without waiting.
// The page shell installs the implementation that pushes calls to every open page in its App
// (App::setPageFunctions); tests install one that observes the calls.
#include <boost/json.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace kestrune::shell {

class PageFunctions {
 public:
  virtual ~PageFunctions() = default;
  // name: "jsSetMessage", "jsSetError", "jsSetFetched" or "jsSetLength".
  virtual void call(std::string_view name, const boost::json::value& argument) = 0;
};

// The page operation that the calling thread is answering, "" outside one. Reports made while a
// list is read and while a conversion runs reach the page told apart by it.
std::string_view currentOperation();
class OperationScope {
 public:
  explicit OperationScope(std::string name);
  ~OperationScope();
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace kestrune::shell
