#pragma once
// Progress sink of a data source: four operations that forward their arguments to replaceable
// function slots. Until the slots are rebound, each report is printed to standard output as the
// plain text of its arguments separated by blanks.
#include <boost/json.hpp>

#include <functional>
#include <mutex>
#include <vector>

namespace kestrune {

// The positional arguments of one report: texts, whole numbers and lists (as JSON values).
using Args = std::vector<boost::json::value>;

class display {
 public:
  using Slot = std::function<void(const Args&)>;

  display();

  void message(const Args& args) const { call(messageFunction_, args); }
  void error(const Args& args) const { call(errorFunction_, args); }
  void fetched(const Args& args) const { call(fetchedFunction_, args); }
  void setLength(const Args& args) const { call(setLengthFunction_, args); }

  void setMessageFunction(Slot f);
  void setErrorFunction(Slot f);
  void setFetchedFunction(Slot f);
  void setLengthFunctionTo(Slot f);  // the slot `setLengthFunction`

  // Writes the plain text of each argument (a text unchanged, a number in decimal, a list as its
  // JSON text) separated by single blanks, then a line break, to standard output.
  static void consolePrinter(const Args& args);
  // The same text as consolePrinter writes, without the line break.
  static std::string plainText(const Args& args);

 private:
  void call(const Slot& slot, const Args& args) const;

  mutable std::mutex mutex_;
  Slot messageFunction_, errorFunction_, fetchedFunction_, setLengthFunction_;
};

}  // namespace kestrune
