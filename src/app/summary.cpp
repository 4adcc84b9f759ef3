/*
 * Counts the stations, train types and trains of a timetable into a JSON object and turns that
 * object into text for the user. summarize builds it from the loaded data; once the output
 * document exists, countWritten replaces the train counts with those of the document and adds
 * "split". summaryText and summaryWarnings read whichever counts the object then holds.
 * countWritten relies on the layout summarize makes: dias in document order, each with down first
 * and up second.
 */
#include "app/summary.h"

#include <map>

namespace kestrune::shell {
namespace {

namespace json = boost::json;

// Any header value that is not text gives the fallback.
std::string headerText(const model::TrainData& data, std::string_view key, const char* fallback) {
  const model::Field f = data.headerValue(key);
  return f.isText() ? std::string(data.text(f)) : fallback;
}

}  // namespace

json::object summarize(const model::TrainData& data) {
  // The ascending name labels the down trains and the descending name the up trains.
  const std::string down = headerText(data, "ascendingDirectionName", "下り");
  const std::string up = headerText(data, "descendingDirectionName", "上り");
  json::object out;
  out["stations"] = data.stations.size();
  out["types"] = data.types.size();
  std::size_t total = 0;
  json::array dias;
  for (const model::Dia& dia : data.dias) {
    std::size_t dn = 0, upCount = 0, none = 0;
    for (const model::Train& train : dia.trains) {
      // A train counts once per direction it has a stop in, however many stops that is. With one
      // train only down, one both ways and one without direction, dn is 2, upCount 1 and none 1,
      // while the total below grows by 3: the directions can add up to more than the trains.
      bool hasDn = false, hasUp = false;
      for (const model::Stop& stop : train.timetable) {
        const auto d = data.direction(stop);
        hasDn = hasDn || d == model::Direction::down;
        hasUp = hasUp || d == model::Direction::up;
      }
      dn += hasDn;
      upCount += hasUp;
      none += !hasDn && !hasUp;
    }
    total += dia.trains.size();
    json::array directions{json::object{{"name", down}, {"trains", dn}},
                           json::object{{"name", up}, {"trains", upCount}}};
    // Appended last, and only when needed, because countWritten addresses down and up as entries 0
    // and 1.
    if (none) directions.push_back(json::object{{"name", "方向なし"}, {"trains", none}});
    dias.push_back(json::object{{"name", data.text(dia.name)}, {"directions", std::move(directions)}});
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
  // given adds up the directions, not the trains, so a train running both ways counts as two and
  // its two written halves are not taken for a split. index runs on across all Rosen nodes and
  // pairs each Dia with the summary's entry by position; a Dia beyond the list still counts in
  // written.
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
  // With 3 given and 5 written this is 2. The test keeps the unsigned subtraction from wrapping
  // when fewer were written.
  summary["split"] = written > given ? written - given : 0;
}

// Gives for example "駅 12・ダイヤ 1・種別 3・列車 40 本 (平日: 下り 20 本、上り 20 本)". "split" may be absent, as
// before countWritten, or 0; either way its sentence is left out.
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

// Empty when there is at least one train. Call it after countWritten if the warning is to speak of
// the trains written.
std::vector<std::string> summaryWarnings(const json::object& summary) {
  std::vector<std::string> out;
  if (summary.at("trains").to_number<std::uint64_t>() == 0)
    out.emplace_back(
        "列車が 1 本もありません。書き出したファイルにはダイヤも列車も入っていません。"
        "路線・日付・取得元を確かめてください。");
  return out;
}

}  // namespace kestrune::shell
