/*
 * Turns a stop flag into an exception at chosen points, and builds an interruptible sleep from
 * short slices with a checkpoint after each.
 */
#include "common/cancel.h"

#include "common/error.h"
#include "common/pause.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrune::cancel {

void Token::checkpoint() const {
  if (requested()) throw Error(ErrorKind::cancelled, kMessage);
}

void sleep(double seconds, const Token& token) {
  using clock = std::chrono::steady_clock;
  token.checkpoint();
  const auto duration = pauseDuration(seconds);
  if (duration.count() <= 0) return;
  const auto end = clock::now() + std::chrono::duration_cast<clock::duration>(duration);
  for (auto now = clock::now(); now < end; now = clock::now()) {
    // The remainder caps the last slice: 0.25 s sleeps about 100, 100 and 50 ms.
    std::this_thread::sleep_for(std::min<clock::duration>(end - now, std::chrono::milliseconds(100)));
    token.checkpoint();
  }
}

}  // namespace kestrune::cancel
