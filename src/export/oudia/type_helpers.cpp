#include "type_helpers.h"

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

// A value of the record: its kind and its characters (a text's own, else its JSON text).
struct Piece {
  model::Kind kind = model::Kind::absent;
  std::string_view text;
};

// Text form of a value: absent, null and false give the empty text, true "True", a text itself,
// anything else its one-line JSON text.
std::string fieldText(Piece v) {
  switch (v.kind) {
    case model::Kind::absent:
    case model::Kind::null: return {};
    case model::Kind::text: return std::string(v.text);
    case model::Kind::boolean: return v.text == "true" ? "True" : "";
    default: return json::writeOneLine(json::parse(v.text), false);
  }
}

// "Falsy" values: absent, null, false, zero, the empty text or list or map.
bool isEmptyValue(Piece v) {
  switch (v.kind) {
    case model::Kind::absent:
    case model::Kind::null: return true;
    case model::Kind::boolean: return v.text == "false";
    case model::Kind::text: return v.text.empty();
    case model::Kind::list: return v.text == "[]";
    case model::Kind::map: return v.text == "{}";
    case model::Kind::number: {
      const boost::json::value n = json::parse(v.text);
      return n.is_int64() ? n.get_int64() == 0 : n.is_uint64() ? n.get_uint64() == 0 : n.get_double() == 0.0;
    }
  }
  return true;
}

// Element `i` of a list name [name, number] (absent when the list is shorter). `storage` holds
// the element's JSON text when it is no text.
Piece listElement(const boost::json::array& list, std::size_t i, std::string& storage) {
  if (i >= list.size()) return {};
  const boost::json::value& e = list[i];
  if (const boost::json::string* s = e.if_string()) return {model::Kind::text, *s};
  storage = boost::json::serialize(e);
  return {jsonKind(e), storage};
}

}  // namespace

model::Kind jsonKind(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null: return model::Kind::null;
    case boost::json::kind::bool_: return model::Kind::boolean;
    case boost::json::kind::string: return model::Kind::text;
    case boost::json::kind::array: return model::Kind::list;
    case boost::json::kind::object: return model::Kind::map;
    default: return model::Kind::number;
  }
}

std::string codeToOudColor(std::string_view colorCode) {
  std::u32string code = unicode::decode(colorCode);
  std::u32string pairs[3];  // red, green, blue
  if (code.size() == 7) {
    for (size_t i = 0; i < 3; ++i) pairs[i] = code.substr(1 + 2 * i, 2);
  } else if (code.size() == 4) {
    for (size_t i = 0; i < 3; ++i) pairs[i] = std::u32string(2, code[1 + i]);
  } else {
    return "00000000";
  }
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

std::string formatTrainName(std::string_view format, const model::TrainData& data, const model::Train& train,
                            std::string_view type) {
  auto piece = [&data](model::Field f) { return Piece{f.kind(), data.text(f)}; };
  std::string storage;
  Piece namePart = piece(train.name);
  boost::json::value list;
  if (train.name.kind() == model::Kind::list) {
    list = json::parse(namePart.text);
    namePart = listElement(list.get_array(), 0, storage);
  }
  const std::string nameText = isEmptyValue(namePart) ? std::string() : fieldText(namePart);
  std::string replaced = unicode::replaceAll(format, "%種別%", type);
  replaced = unicode::replaceAll(replaced, "%行先%", fieldText(piece(train.destination)));
  replaced = unicode::replaceAll(replaced, "%両数%", fieldText(piece(train.car)));
  return unicode::strip(nameText + " " + replaced);
}

std::string formatTrainNameNumber(const model::TrainData& data, const model::Train& train) {
  if (train.name.kind() != model::Kind::list) return {};
  const boost::json::value list = json::parse(data.text(train.name));
  std::string storage;
  const Piece number = listElement(list.get_array(), 1, storage);
  // An empty list or map still counts as a number here.
  if (number.kind != model::Kind::list && number.kind != model::Kind::map && isEmptyValue(number)) return {};
  return fieldText(number);
}

}  // namespace kestrune::oudia
