#pragma once
// How the process takes memory from the system, for a run that builds large structures at once.

namespace kestrune::heap {

// A conversion makes millions of small allocations within a few tenths of a second: the heap is
// then grown in large steps, and where the system offers it in large pages, so that the memory is
// not asked for and faulted in one small page at a time. Call it once, before the work begins; it
// only changes how fast memory comes, never how much is used. Does nothing where the system has no
// such choice.
void prepareForLargeWork() noexcept;

}  // namespace kestrune::heap
