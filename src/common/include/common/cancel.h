#pragma once
// Stopping a long piece of work from outside: a token that another thread (or a signal handler)
// sets, and the points where the work looks at it. The token is handed down to what looks at it
// (the fetches' pauses, the cached pages, the driver before it writes); work that is handed none
// is never stopped.
#include <atomic>

namespace kestrune::cancel {

inline constexpr const char* kMessage = "中止しました";

class Token {
 public:
  // Safe from any thread and from a signal handler.
  void request() noexcept { flag_.store(true); }
  bool requested() const noexcept { return flag_.load(); }
  // Throws Error(ErrorKind::cancelled, kMessage) when the work has been asked to stop.
  void checkpoint() const;

 private:
  std::atomic<bool> flag_{false};
};

// Sleeps `seconds` (nothing for 0, less or NaN), looking at `token` every tenth of a second;
// throws as Token::checkpoint() does, before, during and after the sleep.
void sleep(double seconds, const Token& token);

}  // namespace kestrune::cancel
