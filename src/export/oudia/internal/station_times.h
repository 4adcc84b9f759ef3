#pragma once
// The station-time value (EkiJikoku) of a converted train, held compactly: a converted document
// holds one per train part and station, most of them unserved, so each slot keeps a number, its
// track and where its times lie in the part's own text, and renders the OuDia text of either
// format version as oudia::EkiJikoku does for the same entries.
#include "oudia/values.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::oudia {

class StationTimes : public ValueObject {
 public:
  // Adds the next station: its stop type, its arrival and departure (none: no time; a time is the
  // record's text, checked readable) and its track (none: written "-").
  void add(std::int64_t stopType, std::optional<std::string_view> arr, std::optional<std::string_view> dep,
           std::optional<std::uint32_t> track);
  void reserve(std::size_t stations) { slots_.reserve(stations); }

  void appendOudValue(std::string& out, int version) const override;
  boost::json::value displayValue() const override;
  size_t textSizeEstimate() const override;

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  static constexpr std::int32_t kWide = INT32_MIN;  // the stop type is in wideStopTypes_
  struct Slot {
    std::int32_t stopType;  // or kWide
    std::uint32_t arr;      // offset of the time in times_, or kNone
    std::uint32_t dep;      // the same
    std::uint32_t track;    // or kNone
  };
  std::uint32_t keep(std::optional<std::string_view> time);
  std::string_view time(std::uint32_t at) const;
  std::int64_t stopType(std::size_t slot) const;

  std::vector<Slot> slots_;
  std::string times_;  // each time as its length (one byte) and its characters
  // Stop types outside the range of a slot's number (the record may give any whole number), by slot.
  std::vector<std::pair<std::size_t, std::int64_t>> wideStopTypes_;
};

}  // namespace kestrune::oudia
