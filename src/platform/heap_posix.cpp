// The C library's allocator, told to grow its main heap in large steps; the room grown ahead is
// asked for in large pages where the kernel gives them on request.
#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kestrune::heap {
namespace {

constexpr std::size_t kStep = std::size_t{32} << 20;  // the heap grows by this much beyond each request
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

}  // namespace

void prepareForLargeWork() noexcept {
  if (mallopt(M_TOP_PAD, static_cast<int>(kStep)) != 1) return;
  // Small blocks come from the heap's free end; taken until the heap grows (by the step), they show
  // where its new room begins. Freed, they go back to that room.
  constexpr std::size_t kProbe = std::size_t{32} * 1024;  // well below the size the allocator maps on its own
  void* probes[64];
  int taken = 0;
  const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
  auto end = start;
  while (taken < 64 && end == start) {
    probes[taken] = std::malloc(kProbe);
    if (probes[taken] == nullptr) break;
    ++taken;
    end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  }
  // The room from the last probe to the heap's end is untouched yet and can take large pages
  // (a kernel without them on request says no, and nothing changes).
  if (end != start && end - start >= kStep) {
    const auto from = (start + kLargePage - 1) & ~(kLargePage - 1);
    const auto to = end & ~(kLargePage - 1);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): madvise takes the page-aligned address as a pointer
    if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
  while (taken > 0) std::free(probes[--taken]);
}

}  // namespace kestrune::heap
