// POSIX: the program always runs where its output can be read.
#include "platform/notice.h"

namespace kestrune::shell {

void showNotice(const std::string&) {}

}  // namespace kestrune::shell
