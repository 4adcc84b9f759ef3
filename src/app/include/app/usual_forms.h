#pragma once
// Characters that the OuDia file's Shift_JIS (JIS X 0208) cannot hold, and their usual forms:
// variant kanji (髙 → 高), circled and Roman numerals (① → (1)), the full-width signs of other
// code pages (－ → −). Replaced only when the user asks; every replacement is counted.
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::shell {

struct Replacement {
  std::string from;  // the character, UTF-8
  std::string to;    // its usual form
  long long count = 0;
};

// The table: each character with its usual form, in the order of the table.
const std::vector<std::pair<std::string_view, std::string_view>>& usualForms();

// `text` with every character of the table replaced by its usual form; `made` gets one entry per
// character replaced, with the number of places, in the order first met.
std::string withUsualForms(std::string_view text, std::vector<Replacement>& made);

// "置き換えた文字: 髙 → 高 (2 か所)、① → (1) (1 か所)".
std::string replacementNote(const std::vector<Replacement>& made);

}  // namespace kestrune::shell
