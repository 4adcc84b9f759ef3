// `kestrune inspect FILE`: the display text of an OuDia / OuDiaSecond file.
#include <fstream>
#include <iostream>

#include "common/error.h"
#include "oudia/oud_box.h"
#include "oudia/oud_file.h"
#include "shell/commands.h"

namespace kestrune::shell {
namespace {

// Any text would read as some tree; a file of the editors begins with its FileType line.
void requireOudiaFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;  // the reader names the failure
  std::string head(64, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  if (head.rfind("\xEF\xBB\xBF", 0) == 0) head.erase(0, 3);
  if (head.rfind("FileType=OuDia", 0) != 0)
    throw Error(kind::value, "OuDia / OuDiaSecond のファイルではありません (先頭が FileType=OuDia… ではありません): " + path);
}

}  // namespace

int runInspect(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "kestrune: inspect にはファイルを 1 つ指定してください\n'kestrune --help' で使い方を表示します。\n";
    return 2;
  }
  try {
    requireOudiaFile(args[0]);
    auto root = oudia::readOudFile(args[0]);
    std::cout << oudia::toDisplayText(*root) << '\n';
    return 0;
  } catch (const Error& e) {
    std::cerr << "inspect: " << e.kind() << ": " << e.what() << '\n';
    return 1;
  }
}

}  // namespace kestrune::shell
