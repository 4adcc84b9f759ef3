// Linux: arguments and output are UTF-8 bytes already; standard error gets its control
// characters escaped.
#include "cli/console_stream.h"
#include "entry.h"

#include <unistd.h>

#include <cerrno>

int main(int argc, char** argv) {
  kestrune::shell::escapeStandardError([](std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  });
  return kestruneMain(argc, argv);
}
