#pragma once
// The page sink: every report of the program reaches the page as a call of one page function.
//   message(args...)   -> jsSetMessage(argument text form of args)
//   error(args...)     -> jsSetError("error：" + argument text form of args)
//   fetched(url, ...)  -> jsSetFetched(url)      (further arguments dropped)
//   setLength(n, ...)  -> jsSetLength(n)         (further arguments dropped)
#include "common/display.h"

#include <string>

namespace kestrune::shell {

struct pageDisplay {
  static void message(const Args& args);
  static void error(const Args& args);
  static void fetched(const Args& args);
  static void setLength(const Args& args);
};

// The argument text form of positional arguments, followed by "{}" (no keyword arguments):
// ('(1) 駅リスト生成中',){}   ('cannot read web page, Error code: ', 404){}
std::string argumentText(const Args& args);

// Points the four slots of a source's sink at the page sink.
void rebindToPage(display& sourceSink);

}  // namespace kestrune::shell
