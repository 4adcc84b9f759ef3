/*
 * Packs each station's entry into a fixed-size slot, with the time texts in one shared string and
 * rare large stop types in a side list. add fills all three together, so slots must be added in
 * line order; the rendering methods read them back through time and stopType.
 */
#include "station_times.h"

#include "common/error.h"

#include <charconv>
#include <climits>

namespace kestrune::oudia {

// Returns the offset of the length byte: into an empty times_, "08:05" goes at 0 and the next time
// at 6. The size limits make the length fit its byte and keep an offset from ever equalling kNone.
std::uint32_t StationTimes::keep(std::optional<std::string_view> t) {
  if (!t) return kNone;
  // Readable times are a few characters long; a longer text is no time a file could hold.
  if (t->size() > 255 || times_.size() > kNone - 256) throw Error(ErrorKind::input, "時刻が長すぎます");
  const auto at = static_cast<std::uint32_t>(times_.size());
  times_ += static_cast<char>(static_cast<unsigned char>(t->size()));
  times_ += *t;
  return at;
}

std::string_view StationTimes::time(std::uint32_t at) const {
  const auto size = static_cast<unsigned char>(times_[at]);
  return std::string_view(times_).substr(at + 1, size);
}

void StationTimes::add(std::int64_t stopType, std::optional<std::string_view> arr, std::optional<std::string_view> dep,
                       std::optional<std::uint32_t> track) {
  const std::uint32_t a = keep(arr);
  const std::uint32_t d = keep(dep);
  std::int32_t narrow = kWide;
  // INT32_MIN itself goes to the side list, as it is the marker. The list records slots_.size()
  // before the push, which is the new slot's index.
  if (stopType > kWide && stopType <= INT32_MAX)
    narrow = static_cast<std::int32_t>(stopType);
  else
    wideStopTypes_.emplace_back(slots_.size(), stopType);
  slots_.push_back({narrow, a, d, track.value_or(kNone)});
}

std::int64_t StationTimes::stopType(std::size_t slot) const {
  if (slots_[slot].stopType != kWide) return slots_[slot].stopType;
  for (const auto& [at, value] : wideStopTypes_)
    if (at == slot) return value;
  return 0;
}

void StationTimes::appendOudValue(std::string& out, int version) const {
  // Enough for any 64-bit number with its sign, so the to_chars results need no error check.
  char buf[24];
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (i) out += ',';
    const std::int64_t type = stopType(i);
    if (version == 2 && type == 3) {
      out += '0';
    } else {
      auto r = std::to_chars(buf, buf + sizeof buf, type);
      out.append(buf, r.ptr);
    }
    const size_t mark = out.size();
    out += ';';
    if (s.arr != kNone) {
      out += formatTime(time(s.arr), version);
      out += '/';
    }
    if (s.dep != kNone) out += formatTime(time(s.dep), version);
    if (version == 2) {
      out += '$';
      if (s.track == kNone) {
        out += '-';
      } else {
        auto r = std::to_chars(buf, buf + sizeof buf, s.track);
        out.append(buf, r.ptr);
      }
    }
    // Applies outside version 2 only, where "$" always follows: stop type 1 without times or track
    // gives "1" in version 1 and "1;$-" in version 2.
    if (out.size() == mark + 1) out.resize(mark);  // no time text: the stop type stands alone
  }
}

boost::json::value StationTimes::displayValue() const {
  boost::json::array a;
  a.reserve(slots_.size());
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    boost::json::object o;
    o["stopType"] = stopType(i);
    // Times are shown as the record wrote them, without formatTime.
    o["dep"] = s.dep == kNone ? boost::json::value(nullptr) : boost::json::value(time(s.dep));
    o["arr"] = s.arr == kNone ? boost::json::value(nullptr) : boost::json::value(time(s.arr));
    o["platformIndex"] = s.track == kNone ? boost::json::value("-") : boost::json::value(std::int64_t(s.track));
    a.push_back(std::move(o));
  }
  return a;
}

size_t StationTimes::textSizeEstimate() const {
  // Stop type, ";", arrival HMMSS and "/", departure, "$" and platform, ",".
  size_t size = 0;
  // A slot with both times counts 20 characters, one without times 7, whatever the version.
  for (const Slot& s : slots_) size += 3 + (s.arr == kNone ? 0 : 7) + (s.dep == kNone ? 0 : 6) + 4;
  return size;
}

}  // namespace kestrune::oudia
