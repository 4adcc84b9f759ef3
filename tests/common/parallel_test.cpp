// Work spread over threads: every piece done once, the first fault in index order reported, and
// the pieces really in progress at the same time.
#include "common/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrune::parallel {
namespace {

TEST(ParallelForEach, EveryIndexOnce) {
  for (std::size_t count : {0, 1, 2, 5, 100})
    for (unsigned threads : {0u, 1u, 2u, 8u}) {
      SCOPED_TRACE(std::to_string(count) + " on " + std::to_string(threads));
      std::vector<std::atomic<int>> calls(count);
      forEach(
          count, [&](std::size_t i) { ++calls[i]; }, threads);
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    }
}

TEST(ParallelForEach, TheLowestFailingIndexIsRethrown) {
  for (unsigned threads : {1u, 2u, 4u})
    for (int round = 0; round < 20; ++round) {
      std::atomic<int> calls{0};
      try {
        forEach(
            40,
            [&](std::size_t i) {
              ++calls;
              if (i == 7 || i == 3 || i == 30) throw std::runtime_error(std::to_string(i));
            },
            threads);
        ADD_FAILURE() << "nothing thrown";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "3") << threads << " threads";
      }
      // Alone, the work stops at the fault, as a loop would.
      if (threads == 1) {
        EXPECT_EQ(calls.load(), 4);
      }
    }
}

TEST(ParallelForEach, PiecesRunAtTheSameTime) {
  std::mutex m;
  std::condition_variable cv;
  int started = 0;
  std::vector<int> seen(2);
  forEach(
      2,
      [&](std::size_t i) {
        std::unique_lock lock(m);
        ++started;
        cv.notify_all();
        // Run one after the other, the first piece would wait here in vain.
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == 2; });
        seen[i] = started;
      },
      2);
  EXPECT_EQ(seen, (std::vector<int>{2, 2}));
}

}  // namespace
}  // namespace kestrune::parallel
