#pragma once
// Independent pieces of one job spread over the processor's cores.
#include <cstddef>
#include <functional>

namespace kestrune::parallel {

// Calls `work(i)` once for every i in [0, count), on up to `threads` threads (the calling thread
// is one of them; 0 means one per core), and returns when all calls are done. The calls must not
// depend on one another. When calls throw, the exception of the lowest index is rethrown, as a
// loop in index order would have: once a call has thrown, calls of higher indices that have not
// started are left out.
void forEach(std::size_t count, const std::function<void(std::size_t)>& work, unsigned threads = 0);

}  // namespace kestrune::parallel
