/*
 * Every caller gets the same display, built on the first call.
 */
#include "sitescrape/sink.h"

namespace kestrune::sitescrape {

kestrune::display& sink() {
  static kestrune::display d;
  return d;
}

}  // namespace kestrune::sitescrape
