#pragma once
// Stopping a long piece of work from outside: a token that another thread (or a signal handler)
// sets, and the points where the work looks at it. The work runs under a Scope, which makes the
// token the calling thread's own; code deep inside (a pause before a fetch) asks `checkpoint()`
// without the token being passed down to it. Work on other threads is not affected.
#include <atomic>

namespace kestrune::cancel {

inline constexpr const char* kMessage = "中止しました";

class Token {
 public:
  // Safe from any thread and from a signal handler.
  void request() noexcept { flag_.store(true); }
  bool requested() const noexcept { return flag_.load(); }

 private:
  std::atomic<bool> flag_{false};
};

// Binds `token` to the calling thread for the lifetime of the scope.
class Scope {
 public:
  explicit Scope(Token& token);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  Token* previous_;
};

// Whether the calling thread's work has been asked to stop.
bool requested();
// Throws Error(ErrorKind::cancelled, kMessage) when the calling thread's work has been asked to stop.
void checkpoint();
// Sleeps `seconds` (nothing for 0 or less), looking at the calling thread's token every tenth of
// a second; throws as checkpoint() does, before, during and after the sleep.
void sleep(double seconds);

}  // namespace kestrune::cancel
