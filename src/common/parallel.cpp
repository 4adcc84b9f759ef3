/*
 * Worker threads and the calling thread draw indices from one shared counter, and the exception of
 * the lowest failed index is handed on after the join.
 */
#include "common/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrune::parallel {

void forEach(std::size_t count, const std::function<void(std::size_t)>& work, unsigned threads) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>(threads, count);
  if (workers <= 1) {
    for (std::size_t i = 0; i < count; ++i) work(i);
    return;
  }

  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> firstFailed{std::numeric_limits<std::size_t>::max()};
  std::vector<std::exception_ptr> errors(count);
  auto run = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      // Indices are drawn in ascending order, so all those below a failed one are already taken
      // and still run: when 7 fails and then 3, 3 wins.
      if (i > firstFailed.load()) continue;
      try {
        work(i);
      } catch (...) {
        errors[i] = std::current_exception();
        std::size_t seen = firstFailed.load();
        while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  {
    // These threads join when the block ends, which completes errors before it is read below.
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t) {
      try {
        helpers.emplace_back(run);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the ones there are do the work
      }
    }
    run();
  }
  if (const std::size_t failed = firstFailed.load(); failed < count) std::rethrow_exception(errors[failed]);
}

}  // namespace kestrune::parallel
