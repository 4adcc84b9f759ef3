#include "shell/open_file.h"

#include <mutex>

namespace kestrune::shell {
namespace {

std::mutex& openerMutex() {
  static std::mutex m;
  return m;
}
FileOpener& opener() {
  static FileOpener f;
  return f;
}

}  // namespace

void setFileOpener(FileOpener f) {
  std::lock_guard l(openerMutex());
  opener() = std::move(f);
}

void openWithOpener(const std::string& path) {
  FileOpener f;
  {
    std::lock_guard l(openerMutex());
    f = opener();
  }
  if (f)
    f(path);
  else
    openFile(path);
}

}  // namespace kestrune::shell
