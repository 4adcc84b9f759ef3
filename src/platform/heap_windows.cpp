// Windows grows its heaps itself; large pages would need a privilege an ordinary user lacks.
#include "platform/heap.h"

namespace kestrune::heap {

void prepareForLargeWork() noexcept {}

}  // namespace kestrune::heap
