#include "common/display.h"

#include <iostream>

namespace kestrune {

display::display()
    : messageFunction_(consolePrinter),
      errorFunction_(consolePrinter),
      fetchedFunction_(consolePrinter),
      setLengthFunction_(consolePrinter) {}

void display::setMessageFunction(Slot f) { std::lock_guard l(mutex_); messageFunction_ = std::move(f); }
void display::setErrorFunction(Slot f) { std::lock_guard l(mutex_); errorFunction_ = std::move(f); }
void display::setFetchedFunction(Slot f) { std::lock_guard l(mutex_); fetchedFunction_ = std::move(f); }
void display::setLengthFunctionTo(Slot f) { std::lock_guard l(mutex_); setLengthFunction_ = std::move(f); }

void display::call(const Slot& slot, const Args& args) const {
  Slot copy;
  {
    std::lock_guard l(mutex_);
    copy = slot;
  }
  if (copy) copy(args);
}

std::string display::plainText(const Args& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ' ';
    const auto& a = args[i];
    if (a.is_string())
      out.append(a.get_string().data(), a.get_string().size());
    else
      out += boost::json::serialize(a);
  }
  return out;
}

void display::consolePrinter(const Args& args) {
  // One insertion of the whole line: the standard streams, synchronised with C's, pass it on in
  // one write, so that lines of several threads never mix.
  std::cout << (plainText(args) + '\n') << std::flush;
}

}  // namespace kestrune
