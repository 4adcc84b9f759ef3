#include "export/oudia/json_to_oudia.h"

#include "common/error.h"
#include "export/oudia/assembly.h"
#include "export/oudia/station_table.h"
#include "export/oudia/train_split.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

namespace json = boost::json;

namespace kestrune::oudia {

namespace {

std::unique_ptr<OudBox> convert(const json::object& railwayData, const json::array& stations,
                                const json::object& trains, const json::object& types, const ConvertOptions& options) {
  StationTable table = buildStationTable(stations, trains);
  const TypeList typeList = buildTypeList(types);
  std::vector<DiaTrains> dias = splitTrains(trains, table, typeList, options.typeChangeSeparate);
  applyDirectionNames(table, railwayData);
  return assembleDocument(railwayData, table, typeList, std::move(dias), options);
}

// Writes the filled-in stop types into the stop entries, once the dias have been converted (side
// by side, only reading the record).
void writeStopTypes(json::object& trains) {
  std::vector<const json::string*> types;
  for (auto& [diaName, dia] : trains)
    for (auto& [key, train] : dia.as_object()) {
      json::array& timetable = train.as_object().at("timetable").as_array();
      fillStopTypes(timetable, {}, types);
      // Only null types are written over, so the filled-in ones still point at texts.
      for (std::size_t i = 0; i < timetable.size(); ++i) {
        json::value& type = timetable[i].as_object().at("type");
        if (type.is_null()) type = *types[i];
      }
    }
}

template <class T>
const T& part(const json::object& record, const char* key, const T* (json::value::*as)() const noexcept,
              const char* expected) {
  auto it = record.find(key);
  if (it == record.end()) throw Error(ErrorKind::input, std::string("記録にキー「") + key + "」がありません");
  if (const T* p = (it->value().*as)()) return *p;
  throw Error(ErrorKind::input, std::string("不正な値です（記録の ") + key + " が" + expected + "ではなく" +
                                    record::kindName(it->value()) + "です）");
}

}  // namespace

std::unique_ptr<OudBox> jsonToOudia(const json::object& railwayData, const json::array& stations, json::object& trains,
                                    const json::object& types, const json::object& option) {
  std::unique_ptr<OudBox> document = convert(railwayData, stations, trains, types, parseOptions(option));
  writeStopTypes(trains);
  return document;
}

std::unique_ptr<OudBox> buildDocument(json::object& record, const json::object& options) {
  const ConvertOptions parsed = parseOptions(options);
  const json::object& railwayData = part(record, "railwayData", &json::value::if_object, "マップ");
  const json::array& stations = part(record, "stations", &json::value::if_array, "リスト");
  const json::object& trains = part(record, "trains", &json::value::if_object, "マップ");
  const json::object& types = part(record, "types", &json::value::if_object, "マップ");
  std::unique_ptr<OudBox> document = convert(railwayData, stations, trains, types, parsed);
  writeStopTypes(record.at("trains").as_object());
  return document;
}

std::string convertToOudText(json::object& record, const json::object& options, int version) {
  return toOud(*buildDocument(record, options), version);
}

void checkOptions(const json::object& options) { parseOptions(options); }

}  // namespace kestrune::oudia
