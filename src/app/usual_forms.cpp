#include "app/usual_forms.h"

#include <algorithm>
#include <map>

namespace kestrune::shell {

const std::vector<std::pair<std::string_view, std::string_view>>& usualForms() {
  static const std::vector<std::pair<std::string_view, std::string_view>> table = {
      // Variant kanji of names (IBM extensions, compatibility ideographs, others outside JIS X 0208),
      // written by code point: an editor may fold a compatibility ideograph into its usual form.
      {"\u9AD9", "高"},
      {"\uFA11", "崎"},
      {"\u5FB7", "徳"},
      {"\U00020BB7", "吉"},
      {"\u6FF5", "濱"},
      {"\u7028", "瀬"},
      {"\uFA14", "欅"},
      {"\uFA10", "塚"},
      {"\uF9DC", "隆"},
      {"\uFA12", "晴"},
      {"\uFA19", "神"},
      {"\uFA1A", "祥"},
      {"\uFA1B", "福"},
      {"\uFA26", "都"},
      // Circled numbers.
      {"①", "(1)"},
      {"②", "(2)"},
      {"③", "(3)"},
      {"④", "(4)"},
      {"⑤", "(5)"},
      {"⑥", "(6)"},
      {"⑦", "(7)"},
      {"⑧", "(8)"},
      {"⑨", "(9)"},
      {"⑩", "(10)"},
      {"⑪", "(11)"},
      {"⑫", "(12)"},
      {"⑬", "(13)"},
      {"⑭", "(14)"},
      {"⑮", "(15)"},
      {"⑯", "(16)"},
      {"⑰", "(17)"},
      {"⑱", "(18)"},
      {"⑲", "(19)"},
      {"⑳", "(20)"},
      // Roman numerals.
      {"Ⅰ", "I"},
      {"Ⅱ", "II"},
      {"Ⅲ", "III"},
      {"Ⅳ", "IV"},
      {"Ⅴ", "V"},
      {"Ⅵ", "VI"},
      {"Ⅶ", "VII"},
      {"Ⅷ", "VIII"},
      {"Ⅸ", "IX"},
      {"Ⅹ", "X"},
      {"ⅰ", "i"},
      {"ⅱ", "ii"},
      {"ⅲ", "iii"},
      {"ⅳ", "iv"},
      {"ⅴ", "v"},
      // Signs of the Windows code page that JIS X 0208 writes otherwise.
      {"－", "−"},
      {"∥", "‖"},
      {"㈱", "(株)"},
      {"㈲", "(有)"},
      {"№", "No."},
      {"℡", "TEL"},
      {"㎞", "km"},
      {"㎏", "kg"},
      {"㎝", "cm"},
      {"㎜", "mm"},
      {"㍉", "ミリ"},
      {"㌔", "キロ"},
  };
  return table;
}

namespace {

// The length of the UTF-8 sequence that `lead` begins (1 for a byte that begins none).
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string withUsualForms(std::string_view text, std::vector<Replacement>& made) {
  static const std::map<std::string_view, std::string_view> byCharacter(usualForms().begin(), usualForms().end());
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const std::string_view ch =
        text.substr(i, std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i));
    i += ch.size();
    auto it = ch.size() > 1 ? byCharacter.find(ch) : byCharacter.end();
    if (it == byCharacter.end()) {
      out += ch;
      continue;
    }
    out += it->second;
    auto entry = std::find_if(made.begin(), made.end(), [&](const Replacement& r) { return r.from == ch; });
    if (entry == made.end()) entry = made.insert(made.end(), Replacement{std::string(ch), std::string(it->second), 0});
    ++entry->count;
  }
  return out;
}

std::string replacementNote(const std::vector<Replacement>& made) {
  std::string note = "Shift_JIS にない文字を置き換えました: ";
  for (size_t i = 0; i < made.size(); ++i)
    note += (i ? "、" : "") + made[i].from + " → " + made[i].to + " (" + std::to_string(made[i].count) + " か所)";
  return note;
}

}  // namespace kestrune::shell
