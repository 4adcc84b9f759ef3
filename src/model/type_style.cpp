/*
 * Derives short labels and colours for train types. The generator is seeded from an id and the
 * type names, and makeColours draws from it to place evenly spaced hues and then shuffle them, so
 * the draws must keep their order for a seed to give the same result. Short labels come from a
 * fixed list of replacements and a cut to three characters.
 */
#include "model/type_style.h"

#include "text/unicode.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace kestrune::model {

std::mt19937 colourRandom(const std::string& id, const std::vector<std::string>& typeNames) {
  // seed_seq's mixing is fixed by the standard, so the generator is the same on every platform.
  // Each text is followed by a 0, which no UTF-8 text holds, so the names cannot run together.
  std::vector<std::uint32_t> seed;
  auto add = [&](const std::string& text) {
    // The cast keeps bytes above 127 the same where char is signed: 0xE3 gives 227, not
    // 4294967267.
    for (const char c : text) seed.push_back(static_cast<unsigned char>(c));
    seed.push_back(0);
  };
  add(id);
  for (const auto& name : typeNames) add(name);
  std::seed_seq sequence(seed.begin(), seed.end());
  return std::mt19937(sequence);
}

std::string shortTypeName(const std::string& type) {
  if (unicode::length(type) < 3) return type;
  static const std::pair<const char*, const char*> kReplacements[] = {
      {"・", ""},          {"通勤", "通"},         {"特急", "特"},    {"特別", "特"},    {"急行", "急"},
      {"各駅", "各"},      {"停車", "停"},         {"ライナー", "L"}, {"区間", "区"},    {"トレイン", "T"},
      {"快速", "快"},      {"エアポート", "エア"}, {"快特", "快"},    {"ウィング", "W"}, {"イブニング", "E"},
      {"モーニング", "M"}, {"アクセス", "ア"},     {"準急", "準"},    {"中央", "中"},    {"青梅", "青"},
      {"特快", "特"}};
  std::string text = type;
  // Replacements run in list order, each on the last one's result. A text equal to the whole
  // pattern is left alone: "快速特急" becomes "快速特", then "快特", and stays so although "快特" is itself a
  // pattern.
  for (const auto& [pattern, replacement] : kReplacements)
    if (text != pattern) text = unicode::replaceAll(text, pattern, replacement);
  std::u32string cps = unicode::decode(text);
  // Cut as code points, so no UTF-8 sequence is split: "ライナー" ends as "ライナ".
  if (cps.size() > 3) cps.resize(3);
  return unicode::encode(cps);
}

std::string colourOfHue(double h) {
  const double lightness = 0.4, saturation = 1.0;
  // This form of the HSL formula holds for a lightness up to 0.5. Here m2 is 0.8 and m1 is 0, so
  // hue 0 gives "cc0000".
  const double m2 = lightness * (1.0 + saturation);
  const double m1 = 2.0 * lightness - m2;
  auto channel = [&](double hue) {
    hue = std::fmod(hue, 1.0);
    // fmod keeps the sign, and the blue channel's hue is negative when h is below 1/3.
    if (hue < 0) hue += 1.0;
    if (hue < 1.0 / 6.0) return m1 + (m2 - m1) * hue * 6.0;
    if (hue < 0.5) return m2;
    if (hue < 2.0 / 3.0) return m1 + (m2 - m1) * (2.0 / 3.0 - hue) * 6.0;
    return m1;
  };
  return fmt::format("{:02x}{:02x}{:02x}", static_cast<int>(channel(h + 1.0 / 3.0) * 255),
                     static_cast<int>(channel(h) * 255), static_cast<int>(channel(h - 1.0 / 3.0) * 255));
}

std::vector<std::string> makeColours(std::size_t n, std::mt19937& rng) {
  std::vector<std::string> colours;
  if (n == 0) return colours;
  // The start lies within one step of 1/n, so the hues stay below 1: for n = 4 and a start of 0.1
  // they are 0.1, 0.35, 0.6 and 0.85.
  const double h0 = std::uniform_real_distribution<double>(0.0, 1.0 / static_cast<double>(n))(rng);
  for (std::size_t i = 0; i < n; ++i)
    colours.push_back(colourOfHue(h0 + static_cast<double>(i) / static_cast<double>(n)));
  std::shuffle(colours.begin(), colours.end(), rng);
  return colours;
}

}  // namespace kestrune::model
