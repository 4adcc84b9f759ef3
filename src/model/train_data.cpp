/*
 * Keeps the record's values as fields that point into one growing character store, and answers
 * questions about them. Text is added at the store's end and read back through its offset, size
 * and kind. Stops refer to stations by index, which resolveStations fills in from the names once
 * the lists are complete. Layout strings are interned, so entities with the same keys in the same
 * order share an id.
 */
#include "model/train_data.h"

#include "common/error.h"
#include "keys.h"

#include <charconv>
#include <unordered_map>

namespace kestrune::model {

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::absent:
    case Kind::null: return "null";
    case Kind::boolean: return "真偽値";
    case Kind::number: return "数値";
    case Kind::text: return "テキスト";
    case Kind::list: return "リスト";
    case Kind::map: return "マップ";
  }
  return "不明な値";
}

namespace {

bool hasKey(std::string_view layout, char key) { return layout.find(key) != std::string_view::npos; }

}  // namespace

// Presence is judged by the record's layout and not by the list, so an empty station list that was
// given still counts.
bool TrainData::hasStations() const { return hasKey(layoutKeys(layout), keys::stations); }
bool TrainData::hasTrains() const { return hasKey(layoutKeys(layout), keys::trains); }
bool TrainData::hasTypes() const { return hasKey(layoutKeys(layout), keys::types); }

std::optional<std::int64_t> TrainData::integer(Field f) const {
  if (f.kind() != Kind::number) return std::nullopt;
  const std::string_view t = text(f);
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be an integer that fits: for "12.5" the parse stops at the point, so there
  // is no result.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<Direction> TrainData::direction(const Stop& stop) const {
  if (!stop.direction.isText()) return std::nullopt;
  const std::string_view d = text(stop.direction);
  if (d == "DN") return Direction::down;
  if (d == "UP") return Direction::up;
  return std::nullopt;
}

Field TrainData::add(std::string_view t, Kind kind) {
  // Offsets have 32 bits. With 4294967290 characters stored, 5 more still fit and 6 are refused.
  if (t.size() > Field::maxSize || store_.size() > UINT32_MAX - t.size())
    throw Error(ErrorKind::input, "記録が大きすぎます");
  const auto offset = static_cast<std::uint32_t>(store_.size());
  store_ += t;
  return Field(offset, static_cast<std::uint32_t>(t.size()), kind);
}

Field TrainData::headerValue(std::string_view key) const {
  for (const Member& m : header.members)
    if (text(m.key) == key) return m.value;
  return {};
}

void TrainData::setHeaderValue(std::string_view key, Field value) {
  for (Member& m : header.members)
    if (text(m.key) == key) {
      // The member keeps its place in the order; only the field changes, and the old characters
      // stay in the store.
      m.value = value;
      return;
    }
  header.members.push_back({add(key), value});
}

std::optional<StationIdx> TrainData::findStation(std::string_view name) const {
  for (std::size_t i = 0; i < stations.size(); ++i)
    if (stations[i].name.isText() && text(stations[i].name) == name) return StationIdx(static_cast<std::uint32_t>(i));
  return std::nullopt;
}

std::optional<TypeIdx> TrainData::findType(std::string_view name) const {
  for (std::size_t i = 0; i < types.size(); ++i)
    if (text(types[i].name) == name) return TypeIdx(static_cast<std::uint32_t>(i));
  return std::nullopt;
}

// Must run again after stations are moved, removed or renamed, since each stop holds a place in
// the list.
void TrainData::resolveStations() {
  std::unordered_map<std::string_view, std::uint32_t> index;
  index.reserve(stations.size());
  // emplace leaves an existing entry alone, so the first of several stations with one name wins,
  // as in findStation.
  for (std::size_t i = 0; i < stations.size(); ++i)
    if (stations[i].name.isText()) index.emplace(text(stations[i].name), static_cast<std::uint32_t>(i));
  for (Dia& dia : dias)
    for (Train& train : dia.trains)
      for (Stop& stop : train.timetable) {
        // Cleared first, so that a stop whose name matches no station does not keep an index from
        // an earlier run.
        stop.station.reset();
        if (!stop.name.isText()) continue;
        if (auto it = index.find(text(stop.name)); it != index.end()) stop.station = StationIdx(it->second);
      }
}

std::uint32_t TrainData::internLayout(std::string_view keyBytes) {
  // The id is the layout's place in layouts_, so both containers must grow together; for known
  // bytes the proposed id is ignored.
  auto [it, added] = layoutIds_.try_emplace(std::string(keyBytes), static_cast<std::uint32_t>(layouts_.size()));
  if (added) layouts_.emplace_back(keyBytes);
  return it->second;
}

}  // namespace kestrune::model
