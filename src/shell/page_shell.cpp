// Placeholder until the page shell lands.
#include <iostream>

#include "shell/commands.h"

namespace kestrune::shell {

int runPageShell(const ProgramOptions&) {
  std::cerr << "the page shell is not available yet\n";
  return 2;
}

}  // namespace kestrune::shell
