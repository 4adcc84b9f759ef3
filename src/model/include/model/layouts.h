#pragma once
// Laying out entities that a source fills in itself (rather than reading JSON text): the layout
// that gives an entity its keys, in order, as the record's JSON text will show them.
#include "model/train_data.h"

#include <initializer_list>
#include <string_view>

namespace boost::json {
class value;
}

namespace kestrune::model {

enum class Entity : std::uint8_t { record, station, train, stop, type };

// The layout of an entity of `kind` whose keys are `keys`, in order. A key the model interprets
// for that kind is written from the entity's field; each other key is the next of `others`
// (their keys and values, in the same order), which are appended to data.members. Throws
// kestrune::Error (kind input) when `others` do not match the keys the kind does not interpret.
// An entity without other members may share its layout with others of its kind.
Layout makeLayout(TrainData& data, Entity kind, std::initializer_list<std::string_view> keys,
                  std::initializer_list<Member> others = {});

// Adds a JSON value as the field the reader gives it: a text as its characters, null as an empty
// null field, any other value as its compact JSON text (no blanks, texts escaped as the writer
// escapes them, fractions in json::appendDouble's form).
Field addValue(TrainData& data, const boost::json::value& value);

}  // namespace kestrune::model
