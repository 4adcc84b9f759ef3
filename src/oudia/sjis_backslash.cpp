/*
 * Adds or removes a backslash behind each two-byte Shift_JIS character that ends in 0x5C (95 5C
 * becomes 95 5C 5C, and back), copying the runs between such characters unchanged.
 */
#include "oudia/oud_file.h"

namespace kestrune::oudia {

bool isShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

namespace {

// Calls `found(end)` with the offset just past every two-byte character whose second byte is 0x5C,
// in order.
template <typename Found>
void forEachBackslashTrail(std::string_view bytes, Found found) {
  for (size_t i = 0; i < bytes.size();) {
    // Stepping over both bytes keeps a second byte from being taken for a lead; a lead that ends
    // the text counts as one byte.
    if (isShiftJisLead(static_cast<unsigned char>(bytes[i])) && i + 1 < bytes.size()) {
      i += 2;
      if (bytes[i - 1] == '\\') found(i);
    } else {
      ++i;
    }
  }
}

}  // namespace

std::string addEditorBackslashes(std::string_view shiftJis) {
  std::string out;
  out.reserve(shiftJis.size());
  size_t from = 0;
  forEachBackslashTrail(shiftJis, [&](size_t end) {
    out.append(shiftJis, from, end - from);
    out += '\\';
    from = end;
  });
  out.append(shiftJis, from, std::string_view::npos);
  return out;
}

std::string dropEditorBackslashes(std::string_view shiftJis) {
  std::string out;
  out.reserve(shiftJis.size());
  size_t from = 0;
  forEachBackslashTrail(shiftJis, [&](size_t end) {
    // With no backslash behind it the character stays in the pending run, as `from` does not move.
    if (end >= shiftJis.size() || shiftJis[end] != '\\') return;
    out.append(shiftJis, from, end - from);
    from = end + 1;
  });
  out.append(shiftJis, from, std::string_view::npos);
  return out;
}

}  // namespace kestrune::oudia
