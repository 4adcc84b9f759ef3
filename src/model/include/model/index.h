#pragma once
// Positions that must not be mixed up: a station in line order, a track in its station's track
// list, a type in the record's type list. Each is its own type; one converts to another only
// through its number, written out.
#include <compare>
#include <cstddef>
#include <cstdint>

namespace kestrune::model {

template <class Tag>
class Index {
 public:
  constexpr Index() = default;
  constexpr explicit Index(std::uint32_t value) : value_(value) {}

  constexpr std::uint32_t value() const { return value_; }
  constexpr auto operator<=>(const Index&) const = default;

 private:
  std::uint32_t value_ = 0;
};

using StationIdx = Index<struct StationTag>;  // into TrainData::stations
using TrackIdx = Index<struct TrackTag>;      // into one station's sorted track list
using TypeIdx = Index<struct TypeTag>;        // into TrainData::types

}  // namespace kestrune::model
