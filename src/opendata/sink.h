#pragma once
#include "common/display.h"

namespace kestrune::opendata {

// The progress sink of this source (messages, fetched addresses, stage lengths).
kestrune::display& sink();

}  // namespace kestrune::opendata
