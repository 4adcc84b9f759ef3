// Ctrl-C on Windows: the console's control handler. The console calls it on a thread of its own
// and hands it nothing but the kind of event, so the handler finds the route by a name: the route
// creates an event named from a constant and the process id, the handler opens that event and
// sets it, and a thread of the route's own, waiting on it, asks the token. No variable of the
// program carries the route; when there is none, the event cannot be opened and the handler
// leaves Ctrl-C to its usual action.
#include "platform/interrupt.h"

#include <windows.h>

#include <string>
#include <thread>

namespace kestrune::shell {
namespace {

std::wstring eventName(DWORD processId) { return L"Local\\kestrune-interrupt-" + std::to_wstring(processId); }

BOOL WINAPI onControl(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, eventName(GetCurrentProcessId()).c_str());
  if (!event) return FALSE;  // no route: the usual ending
  // The event stays set after the first Ctrl-C; the second one finds it set and lets the usual
  // handler end the program.
  const bool first = WaitForSingleObject(event, 0) == WAIT_TIMEOUT;
  if (first) SetEvent(event);
  CloseHandle(event);
  return first ? TRUE : FALSE;
}

}  // namespace

struct InterruptRoute::System {
  HANDLE interrupted = nullptr;  // set by the handler at the first Ctrl-C (manual reset)
  HANDLE ending = nullptr;       // set by the destructor
  std::thread watcher;
};

InterruptRoute::InterruptRoute(cancel::Token& token) : system_(std::make_unique<System>()) {
  system_->interrupted = CreateEventW(nullptr, TRUE, FALSE, eventName(GetCurrentProcessId()).c_str());
  system_->ending = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!system_->interrupted || !system_->ending) {
    // Without its events the route cannot hear Ctrl-C, which then keeps its usual action.
    for (HANDLE h : {system_->interrupted, system_->ending})
      if (h) CloseHandle(h);
    system_->interrupted = system_->ending = nullptr;
    return;
  }
  ResetEvent(system_->interrupted);  // should an event of that name have been left set
  system_->watcher = std::thread([&token, system = system_.get()] {
    const HANDLE events[] = {system->ending, system->interrupted};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) token.request();
  });
  SetConsoleCtrlHandler(onControl, TRUE);
}

InterruptRoute::~InterruptRoute() {
  if (!system_->ending) return;
  SetConsoleCtrlHandler(onControl, FALSE);
  SetEvent(system_->ending);
  system_->watcher.join();
  CloseHandle(system_->interrupted);
  CloseHandle(system_->ending);
}

}  // namespace kestrune::shell
