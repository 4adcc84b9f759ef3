// Ctrl-C on Windows: the console's control handler (it runs on a thread of its own).
#include "shell/interrupt.h"

#include <windows.h>

#include <atomic>

namespace kestrune::shell {
namespace {

std::atomic<cancel::Token*> target{nullptr};

BOOL WINAPI onControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  cancel::Token* token = target.load();
  if (token && !token->requested()) {
    token->request();
    return TRUE;
  }
  return FALSE;  // the second Ctrl-C ends the program as usual
}

}  // namespace

void routeInterruptsTo(cancel::Token& token) {
  target.store(&token);
  SetConsoleCtrlHandler(onControl, TRUE);
}

void stopInterrupts() {
  SetConsoleCtrlHandler(onControl, FALSE);
  target.store(nullptr);
}

}  // namespace kestrune::shell
