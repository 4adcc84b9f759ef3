#include "shell/open_file.h"

#include "common/error.h"
#include "common/process.h"

namespace kestrune::shell {

void openFile(const std::string& path) {
  try {
    // The application may outlive this program: it gets none of its open files or sockets.
    process::startDetached("xdg-open", {path});
  } catch (const Error& e) {
    throw Error(kind::os, "ファイルを開けません (" + e.message() + "): " + path);
  }
}

}  // namespace kestrune::shell
