/*
 * One display, made on the first call and shared by all callers.
 */
#include "opendata/sink.h"

namespace kestrune::opendata {

kestrune::display& sink() {
  static kestrune::display d;
  return d;
}

}  // namespace kestrune::opendata
