#include "app/summary.h"

#include <map>

namespace kestrune::shell {
namespace {

namespace json = boost::json;

std::size_t sizeOf(const json::object& record, std::string_view key) {
  const auto* v = record.if_contains(key);
  if (!v) return 0;
  if (v->is_array()) return v->get_array().size();
  if (v->is_object()) return v->get_object().size();
  return 0;
}

std::string headerText(const json::object& record, std::string_view key, const char* fallback) {
  if (const auto* header = record.if_contains("railwayData"); header && header->is_object())
    if (const auto* v = header->get_object().if_contains(key); v && v->is_string()) return std::string(v->get_string());
  return fallback;
}

}  // namespace

json::object summarize(const json::object& record) {
  const std::string down = headerText(record, "ascendingDirectionName", "下り");
  const std::string up = headerText(record, "descendingDirectionName", "上り");
  json::object out;
  out["stations"] = sizeOf(record, "stations");
  out["types"] = sizeOf(record, "types");
  std::size_t total = 0;
  json::array dias;
  if (const auto* trains = record.if_contains("trains"); trains && trains->is_object()) {
    for (const auto& [diaName, dia] : trains->get_object()) {
      std::size_t dn = 0, upCount = 0, none = 0;
      if (dia.is_object()) {
        for (const auto& [key, train] : dia.get_object()) {
          ++total;
          bool hasDn = false, hasUp = false;
          if (const auto* t = train.is_object() ? train.get_object().if_contains("timetable") : nullptr;
              t && t->is_array())
            for (const auto& stop : t->get_array()) {
              const auto* d = stop.is_object() ? stop.get_object().if_contains("direction") : nullptr;
              if (!d || !d->is_string()) continue;
              hasDn = hasDn || d->get_string() == "DN";
              hasUp = hasUp || d->get_string() == "UP";
            }
          dn += hasDn;
          upCount += hasUp;
          none += !hasDn && !hasUp;
        }
      }
      json::array directions{json::object{{"name", down}, {"trains", dn}},
                             json::object{{"name", up}, {"trains", upCount}}};
      if (none) directions.push_back(json::object{{"name", "方向なし"}, {"trains", none}});
      dias.push_back(json::object{{"name", diaName}, {"directions", std::move(directions)}});
    }
  }
  out["trains"] = total;
  out["dias"] = std::move(dias);
  return out;
}

void countWritten(json::object& summary, const oudia::OudBox& document) {
  auto count = [](const oudia::OudBox& node, std::string_view type) {
    std::size_t n = 0;
    for (const auto& c : node.children()) n += c->type() == type;
    return n;
  };
  json::array& dias = summary.at("dias").as_array();
  std::size_t given = 0, written = 0, index = 0;
  for (const auto& d : dias)
    for (const auto& direction : d.at("directions").as_array())
      if (direction.at("name") != "方向なし") given += direction.at("trains").to_number<std::uint64_t>();
  for (const auto& rosen : document.children()) {
    if (rosen->type() != "Rosen") continue;
    for (const auto& dia : rosen->children()) {
      if (dia->type() != "Dia") continue;
      std::size_t down = 0, up = 0;
      for (const auto& part : dia->children()) {
        if (part->type() == "Kudari") down += count(*part, "Ressya");
        if (part->type() == "Nobori") up += count(*part, "Ressya");
      }
      written += down + up;
      if (index < dias.size()) {
        json::array& directions = dias[index].at("directions").as_array();
        directions[0].as_object()["trains"] = down;
        directions[1].as_object()["trains"] = up;
      }
      ++index;
    }
  }
  summary["trains"] = written;
  summary["split"] = written > given ? written - given : 0;
}

std::string summaryText(const json::object& summary) {
  auto number = [&](const json::value& v) { return std::to_string(v.to_number<std::uint64_t>()); };
  std::string text = "駅 " + number(summary.at("stations")) + "・ダイヤ " +
                     std::to_string(summary.at("dias").as_array().size()) + "・種別 " + number(summary.at("types")) +
                     "・列車 " + number(summary.at("trains")) + " 本";
  for (const auto& dia : summary.at("dias").as_array()) {
    text += " (";
    text += dia.at("name").as_string();
    text += ": ";
    bool first = true;
    for (const auto& d : dia.at("directions").as_array()) {
      if (!first) text += "、";
      first = false;
      text += std::string(d.at("name").as_string()) + " " + number(d.at("trains")) + " 本";
    }
    text += ")";
  }
  if (const auto* split = summary.if_contains("split"); split && split->to_number<std::uint64_t>() > 0)
    text += "。種別が変わる駅などで列車を分けたため、元の列車より " + number(*split) + " 本多くなっています";
  return text;
}

std::vector<std::string> summaryWarnings(const json::object& summary) {
  std::vector<std::string> out;
  if (summary.at("trains").to_number<std::uint64_t>() == 0)
    out.emplace_back(
        "列車が 1 本もありません。書き出したファイルにはダイヤも列車も入っていません。"
        "路線・日付・取得元を確かめてください。");
  return out;
}

}  // namespace kestrune::shell
