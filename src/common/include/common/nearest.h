#pragma once
// Searching a sequence outward from one position.
#include <cstddef>
#include <optional>

namespace kestrune::nearest {

// The position nearest to `from` (never `from` itself) in [0, size) at which `found(position)`
// holds, looking one step before, then one step after, then two steps before, two after, and so
// on: at equal distance the earlier position wins. None when no position qualifies.
template <class Found>
std::optional<std::size_t> outward(std::size_t from, std::size_t size, Found&& found) {
  for (std::size_t d = 1; d <= from || from + d < size; ++d) {
    if (d <= from && found(from - d)) return from - d;
    if (from + d < size && found(from + d)) return from + d;
  }
  return std::nullopt;
}

}  // namespace kestrune::nearest
