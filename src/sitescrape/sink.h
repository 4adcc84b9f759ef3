#pragma once
#include "common/display.h"

namespace kestrune::sitescrape {

// The progress sink of this source (messages, fetched addresses, stage lengths).
kestrune::display& sink();

}  // namespace kestrune::sitescrape
