#pragma once
// What the page is shown, as calls of its functions with the argument text form of the reports:
//   message(args...)   -> jsSetMessage(argument text form of args)
//   error(args...)     -> jsSetError("error：" + argument text form of args)
//   fetched(url, ...)  -> jsSetFetched(url)      (further arguments dropped)
//   setLength(n, ...)  -> jsSetLength(n)         (further arguments dropped)
// The typed progress events of a run become these calls here, and only here.
#include "common/progress.h"

#include <boost/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::shell {

class PageSlot;

// The positional arguments of one call of a page function: texts, whole numbers and lists (as
// JSON values).
using Args = std::vector<boost::json::value>;

// The page functions in `page` (App::page()), as one page operation calls them (`operation`, e.g.
// "getTrainData"; "" for work that is no page operation's). The slot is read at each call.
class PageDisplay {
 public:
  explicit PageDisplay(const PageSlot& page, std::string operation = {});
  void message(const Args& args) const;
  void error(const Args& args) const;
  void fetched(const Args& args) const;
  void setLength(const Args& args) const;
  // The work waits `seconds` before it tries a connection again.
  void retryPause(double seconds) const;
  // The work's structured progress (PageFunctions::progress).
  void progress(const boost::json::object& view) const;

 private:
  void call(std::string_view name, const boost::json::value& argument) const;
  const PageSlot& page_;
  std::string operation_;
};

// A run's progress events shown on the page in `page`: a stage's title or a message as jsSetMessage,
// the stage's expected fetches (given as it begins, or added one request at a time) as
// jsSetLength, each address read as jsSetFetched, a failed attempt of a fetch
// as ('cannot read web page, Error code: ', 404) or ('cannot read web page, Reason: ', '...'),
// a failure as jsSetError with its "<kind>: <message>\n" in a list, the written file as
// ('ファイルを書き出しました: <path>',), the pause before a connection is tried again as a retry
// pause. Every call names `operation`, the page operation whose work reports. Each stage, added
// fetch and fetch also goes to the page as the structured view (stage, done, total), built from
// the events themselves.
class PageProgress final : public progress::Sink {
 public:
  explicit PageProgress(const PageSlot& page, std::string operation = {}) : page_(page, std::move(operation)) {}
  void report(const progress::Event& event) override;

 private:
  void showView() const;
  PageDisplay page_;
  std::mutex mutex_;  // reports may come from several threads of the work; the page sees them in turn
  std::optional<progress::StageId> stage_;
  long long done_ = 0;
  std::optional<long long> total_;
};

// The argument text form of positional arguments, followed by "{}" (no keyword arguments):
// ('(1) 駅リスト生成中',){}   ('cannot read web page, Error code: ', 404){}
std::string argumentText(const Args& args);

}  // namespace kestrune::shell
