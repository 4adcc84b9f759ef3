/*
 * Asks the shell to open a path and throws a file error when it reports failure.
 */
#include "platform/open_file.h"

#include "common/error.h"
#include "platform/shell_execute.h"

namespace kestrune::shell {

void openFile(const std::string& path) {
  if (auto failure = shellOpen(path)) throw Error(ErrorKind::file, "ファイルを開けません (" + *failure + "): " + path);
}

}  // namespace kestrune::shell
