#include "common/cancel.h"

#include "common/error.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrune::cancel {
namespace {

thread_local Token* current = nullptr;

}  // namespace

Scope::Scope(Token& token) : previous_(current) { current = &token; }
Scope::~Scope() { current = previous_; }

bool requested() { return current && current->requested(); }

void checkpoint() {
  if (requested()) throw Error(ErrorKind::cancelled, kMessage);
}

void sleep(double seconds) {
  using clock = std::chrono::steady_clock;
  checkpoint();
  if (!(seconds > 0)) return;
  const auto end = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
  for (auto now = clock::now(); now < end; now = clock::now()) {
    std::this_thread::sleep_for(std::min<clock::duration>(end - now, std::chrono::milliseconds(100)));
    checkpoint();
  }
}

}  // namespace kestrune::cancel
