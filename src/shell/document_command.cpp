// `kestrune inspect FILE`: the display text of an OuDia / OuDiaSecond file.
#include <iostream>

#include "common/error.h"
#include "oudia/oud_box.h"
#include "oudia/oud_file.h"
#include "shell/commands.h"

namespace kestrune::shell {

int runInspect(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: kestrune inspect FILE\n";
    return 2;
  }
  try {
    auto root = oudia::readOudFile(args[0]);
    std::cout << oudia::toDisplayText(*root) << '\n';
    return 0;
  } catch (const Error& e) {
    std::cerr << "inspect: " << e.kind() << ": " << e.what() << '\n';
    return 1;
  }
}

}  // namespace kestrune::shell
