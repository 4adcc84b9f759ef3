/*
 * Builds layouts and fields from values already in hand, in the same form the JSON reader gives
 * them. An entity's layout is a string with one entry per key, in key order, interned in
 * TrainData. Keys the model does not interpret all get the same mark there, and their keys and
 * values go to data.members in the same order.
 */
#include "model/layouts.h"

#include "common/error.h"
#include "keys.h"
#include "text/json_text.h"

#include <boost/json.hpp>

namespace kestrune::model {

namespace {

int keyNumber(Entity kind, std::string_view key) {
  switch (kind) {
    case Entity::record: return keys::find(keys::recordNames, key);
    case Entity::station: return keys::find(keys::stationNames, key);
    case Entity::train: return keys::find(keys::trainNames, key);
    case Entity::stop: return keys::find(keys::stopNames, key);
    case Entity::type: return keys::find(keys::typeNames, key);
  }
  return -1;
}

Kind kindOf(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null: return Kind::null;
    case boost::json::kind::bool_: return Kind::boolean;
    case boost::json::kind::string: return Kind::text;
    case boost::json::kind::array: return Kind::list;
    case boost::json::kind::object: return Kind::map;
    default: return Kind::number;
  }
}

}  // namespace

Layout makeLayout(TrainData& data, Entity kind, std::initializer_list<std::string_view> keys,
                  std::initializer_list<Member> others) {
  std::string bytes;
  auto other = others.begin();
  for (const std::string_view key : keys) {
    const int n = keyNumber(kind, key);
    if (n >= 0) {
      bytes += static_cast<char>(n);
      continue;
    }
    // The others must come in the order of their keys here, because a mark says only that some
    // other member stands in that place. For a known, an unknown and a known key, the bytes are
    // number, mark, number, and one Member is used up.
    if (other == others.end() || data.text(other->key) != key)
      throw Error(ErrorKind::input, "レイアウトの鍵「" + std::string(key) + "」に値がありません");
    bytes += TrainData::otherMember;
    ++other;
  }
  if (other != others.end()) throw Error(ErrorKind::input, "レイアウトにない値があります");
  Layout layout;
  layout.id = data.internLayout(bytes);
  // Taken before the insert, so it is the place of this entity's first member.
  layout.members = static_cast<std::uint32_t>(data.members.size());
  data.members.insert(data.members.end(), others.begin(), others.end());
  return layout;
}

Field addValue(TrainData& data, const boost::json::value& value) {
  const Kind kind = kindOf(value);
  // Text is stored bare and null has no characters, so the field's kind is needed to tell null
  // from an empty string.
  if (kind == Kind::text) return data.add(value.get_string());
  if (kind == Kind::null) return data.add({}, Kind::null);
  return data.add(json::write(value, {"", false, true}), kind);
}

}  // namespace kestrune::model
