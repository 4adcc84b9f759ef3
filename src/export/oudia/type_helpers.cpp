#include "export/oudia/type_helpers.h"

#include "common/error.h"
#include "text/json_text.h"
#include "text/unicode.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace kestrune::oudia {
namespace {

int hexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

struct Keyword {
  std::string_view text;
  std::int64_t weight;
};

constexpr Keyword kKeywords[] = {
    {"準", -1},
    {"区間", -1},
    {"通勤", -1},
    {"特別", 3},
    {"直通", 3},
    {"ホリデー", 3},
    {"おはよう", 4},
    {"モーニング", 4},
    {"おやすみ", 4},
    {"イブニング", 4},
    {"ホーム", 4},
    {"エアポート", 4},
    {"空港", 4},
    {"アクセス", 5},
    {"スカイ", 5},
    {"新", 7},
    {"みやこ路", 7},
    {"大和路", 7},
    {"関空", 7},
    {"紀州路", 7},
    {"丹波路", 7},
    {"スーパー", 9},
    {"超", 9},
    {"停車", -1},
    {"通過", 1},
    {"線内", -10},
    {"普通", 10},
    {"各駅停車", 10},
    {"各停", 10},
    {"快速", 100},
    {"特快", 1000},
    {"準急", 10000},
    {"急行", 100000},
    {"特急", 1000000},
    {"快特", 1100000},
    {"トレイン", 10000000},
    {"ライナー", 100000000},
    {"ウィング", 100000000},
};

// Text form of a field value: absent, null and false give the empty text.
std::string fieldText(const boost::json::value* v) {
  if (!v || v->is_null()) return {};
  switch (v->kind()) {
    case boost::json::kind::string: return std::string(v->get_string());
    case boost::json::kind::bool_: return v->get_bool() ? "True" : "";
    default: return json::writeOneLine(*v, false);
  }
}

// "Falsy" values: absent, null, false, zero, the empty text or list or map.
bool isEmptyValue(const boost::json::value* v) {
  if (!v) return true;
  switch (v->kind()) {
    case boost::json::kind::null: return true;
    case boost::json::kind::bool_: return !v->get_bool();
    case boost::json::kind::int64: return v->get_int64() == 0;
    case boost::json::kind::uint64: return v->get_uint64() == 0;
    case boost::json::kind::double_: return v->get_double() == 0.0;
    case boost::json::kind::string: return v->get_string().empty();
    case boost::json::kind::array: return v->get_array().empty();
    case boost::json::kind::object: return v->get_object().empty();
  }
  return true;
}

}  // namespace

std::string codeToOudColor(std::string_view colorCode, bool brighter) {
  std::u32string code = unicode::decode(colorCode);
  std::u32string pairs[3];  // red, green, blue
  if (code.size() == 7) {
    for (size_t i = 0; i < 3; ++i) pairs[i] = code.substr(1 + 2 * i, 2);
  } else if (code.size() == 4) {
    for (size_t i = 0; i < 3; ++i) pairs[i] = std::u32string(2, code[1 + i]);
  } else {
    return "00000000";
  }
  std::string red = unicode::encode(pairs[0]), green = unicode::encode(pairs[1]), blue = unicode::encode(pairs[2]);
  if (!brighter) return "00" + blue + green + red;

  int value[3];  // blue, green, red
  const std::u32string* order[3] = {&pairs[2], &pairs[1], &pairs[0]};
  for (int i = 0; i < 3; ++i) {
    int hi = hexDigit((*order[i])[0]), lo = hexDigit((*order[i])[1]);
    if (hi < 0 || lo < 0) throw Error(ErrorKind::input, "色コードを読めません: '" + std::string(colorCode) + "'");
    value[i] = hi * 16 + lo;
  }
  int ref = 0;
  for (int i = 1; i < 3; ++i)
    if (value[i] > value[ref]) ref = i;
  std::string out = "00";
  for (int i = 0; i < 3; ++i) {
    if (i == ref) {
      out += unicode::encode(*order[i]);
      continue;
    }
    double m = value[ref];
    double c = m - (m - value[i]) * 1.3;
    int stretched = static_cast<int>(std::trunc(std::clamp(c, 0.0, 255.0)));
    fmt::format_to(std::back_inserter(out), "{:02x}", stretched);
  }
  return out;
}

std::pair<std::int64_t, std::string> typeSort(std::string_view typeName) {
  std::int64_t rank = 0;
  for (const auto& k : kKeywords)
    if (typeName.find(k.text) != std::string_view::npos) rank += k.weight;
  if (rank == 0) rank = 10000000000LL;
  return {rank, std::string(typeName)};
}

std::string formatTrainName(std::string_view format, const boost::json::object& train) {
  const boost::json::value* name = train.if_contains("name");
  const boost::json::value* namePart = name;
  if (name && name->is_array()) namePart = name->get_array().empty() ? nullptr : &name->get_array()[0];
  std::string nameText = isEmptyValue(namePart) ? std::string() : fieldText(namePart);

  auto field = [&](std::string_view key) {
    const boost::json::value* v = train.if_contains(key);
    if (v && v->is_bool() && !v->get_bool()) return std::string();
    return fieldText(v);
  };
  std::string replaced = unicode::replaceAll(format, "%種別%", field("type"));
  replaced = unicode::replaceAll(replaced, "%行先%", field("destination"));
  replaced = unicode::replaceAll(replaced, "%両数%", field("car"));
  return unicode::strip(nameText + " " + replaced);
}

std::string formatTrainNameNumber(const boost::json::object& train) {
  const boost::json::value* name = train.if_contains("name");
  if (!name || !name->is_array() || name->get_array().size() < 2) return {};
  const boost::json::value& number = name->get_array()[1];
  if (number.is_null() || (number.is_bool() && !number.get_bool()) || (number.is_int64() && number.get_int64() == 0) ||
      (number.is_uint64() && number.get_uint64() == 0) || (number.is_double() && number.get_double() == 0.0) ||
      (number.is_string() && number.get_string().empty()))
    return {};
  return fieldText(&number);
}

}  // namespace kestrune::oudia
