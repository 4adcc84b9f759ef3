#pragma once
// The display text of a document tree: the tree as indented JSON (two spaces per level), each node
// a map whose "@Key" entries hold the key's values and whose other entries hold the lists of its
// children of one type (in the order each key first appears), with every list of one line folded
// onto the line of its key ("@Ekimei": ["北浜"]).
#include "oudia/oud_box.h"

#include <ostream>

namespace kestrune::oudia {

// A value as the display text shows it: a text, the element list of station times or of an
// operation (valueForm), a font's entries, a map value's entries.
boost::json::value displayValue(const OudBox& node, std::string_view key, const Value& value);

// Writes the display text of `node` to `out` as it goes (no line break after the last line): the
// memory it takes is that of one value at a time, whatever the size of the text.
void writeDisplayText(std::ostream& out, const OudBox& node);

}  // namespace kestrune::oudia
