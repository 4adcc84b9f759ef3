#pragma once
// The TrainData record as typed structures: header, stations, dias of trains, their stops, and
// types. The values the program interprets are fields of the structures; every other key keeps its
// value, and every entity keeps its keys' order, so that writing a record read from JSON gives the
// same text the record's JSON value gives (model/json_form.h).
//
// A value is a Field: where its characters are in the record's one text store, and its kind. A
// text holds its characters (unescaped); any other kind holds its JSON text in a compact form
// (null, true, 12, 1.5, [...], {...}), so a value of an unexpected kind travels on unchanged and
// the checks (model/check.h) can name its kind.
#include "model/index.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrune::model {

enum class Kind : std::uint8_t { absent, null, boolean, number, text, list, map };

// "null", "真偽値", "数値", "テキスト", "リスト", "マップ" (the words of the error messages).
const char* kindName(Kind kind);

class Field {
 public:
  constexpr Field() = default;
  Field(std::uint32_t offset, std::uint32_t size, Kind kind)
      : offset_(offset), sizeKind_(size << 3 | static_cast<std::uint32_t>(kind)) {}

  Kind kind() const { return static_cast<Kind>(sizeKind_ & 7); }
  bool present() const { return kind() != Kind::absent; }
  bool isText() const { return kind() == Kind::text; }
  // Absent or null.
  bool isNothing() const { return kind() == Kind::absent || kind() == Kind::null; }
  std::uint32_t offset() const { return offset_; }
  std::uint32_t size() const { return sizeKind_ >> 3; }

  // The longest text (or JSON text of a value) one field holds.
  static constexpr std::uint32_t maxSize = (1u << 29) - 1;

 private:
  std::uint32_t offset_ = 0;
  std::uint32_t sizeKind_ = 0;
};

// A key the model does not interpret, with its value.
struct Member {
  Field key;
  Field value;
};

// The order of an entity's keys: an entry of TrainData's layout table, and where the entity's
// other members begin in TrainData::members.
struct Layout {
  std::uint32_t id = 0;
  std::uint32_t members = 0;
};

// railwayData: every member as it came, in order (the driver's rewrite puts keys before them).
struct Header {
  std::vector<Member> members;
};

struct Station {
  Field name;
  Field loopStationIndex;
  Layout layout;
};

enum class Direction : std::uint8_t { down, up };  // "DN" (line order) and "UP" (reverse)

// One element of a train's timetable.
struct Stop {
  Field name;
  Field direction;
  Field arr;
  Field dep;
  Field platform;
  Field type;
  Field stopType;
  Layout layout;
  // The station of that name in line order; none for a stop off the line.
  std::optional<StationIdx> station;
};

struct Train {
  Field key;  // the train's key in its dia
  Field number;
  Field destination;
  Field name;  // a text, or a list [name, number of the named train]
  Field car;
  Field note;  // null or a list of texts
  bool hasTimetable = false;
  std::vector<Stop> timetable;
  Layout layout;
};

struct Dia {
  Field name;
  std::vector<Train> trains;
};

struct Type {
  Field name;  // the type's key in `types`
  Field shortName;
  Field colorCode;
  Layout layout;
};

class TrainData {
 public:
  TrainData() { internLayout({}); }

  Header header;
  std::vector<Station> stations;
  std::vector<Dia> dias;
  std::vector<Type> types;
  Layout layout;  // the record's own keys

  // Which of the record's parts were there (railwayData always is).
  bool hasStations() const;
  bool hasTrains() const;
  bool hasTypes() const;

  // A field's characters: a text's own, or the JSON text of any other kind.
  std::string_view text(Field f) const { return std::string_view(store_).substr(f.offset(), f.size()); }
  // A whole number (a field of kind number written without fraction or exponent), else none.
  std::optional<std::int64_t> integer(Field f) const;
  // A stop's direction: "DN" or "UP"; none for anything else.
  std::optional<Direction> direction(const Stop& stop) const;

  // Adds a text (or, with another kind, JSON text in the compact form) to the store.
  Field add(std::string_view text, Kind kind = Kind::text);

  // The header's value of `key`, or an absent field.
  Field headerValue(std::string_view key) const;
  // Sets the header's `key`: in its place when the header has it, else at the end.
  void setHeaderValue(std::string_view key, Field value);

  const Station& station(StationIdx i) const { return stations[i.value()]; }
  const Type& type(TypeIdx i) const { return types[i.value()]; }
  // The station of that name, and the type of that name, by a search of the lists.
  std::optional<StationIdx> findStation(std::string_view name) const;
  std::optional<TypeIdx> findType(std::string_view name) const;
  // Finds each stop's station by its name (Stop::station); the reader does this once.
  void resolveStations();

  // ---- what the reader and writer keep of the key order --------------------------------------
  // A layout holds one byte per key: the number of an interpreted key of the entity (see
  // model/internal/keys.h), or otherMember for the next of its other members.
  static constexpr char otherMember = '\xff';
  std::string_view layoutKeys(Layout l) const { return layouts_[l.id]; }
  std::uint32_t internLayout(std::string_view keys);
  std::vector<Member> members;  // the other members of every entity, each entity's together

  std::string& store() { return store_; }
  const std::string& store() const { return store_; }

 private:
  std::string store_;
  std::vector<std::string> layouts_;
  std::unordered_map<std::string, std::uint32_t> layoutIds_;
};

}  // namespace kestrune::model
