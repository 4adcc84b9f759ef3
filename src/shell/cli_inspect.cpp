// Placeholder until the document reader lands.
#include <iostream>

#include "shell/commands.h"

namespace kestrune::shell {

int runInspect(const std::vector<std::string>&) {
  std::cerr << "inspect: not available yet\n";
  return 2;
}

}  // namespace kestrune::shell
