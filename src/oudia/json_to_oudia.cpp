#include "oudia/json_to_oudia.h"

#include "common/error.h"
#include "oudia/internal/assembly.h"
#include "oudia/internal/station_table.h"
#include "oudia/internal/train_split.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

namespace json = boost::json;

namespace kestrune::oudia {

namespace {

std::shared_ptr<OudBox> convert(const json::object& railwayData, const json::array& stations, json::object& trains,
                                const json::object& types, const ConvertOptions& options) {
  StationTable table = buildStationTable(stations, trains);
  const TypeList typeList = buildTypeList(types);
  std::vector<DiaTrains> dias = splitTrains(trains, table, typeList, options.typeChangeSeparate);
  applyDirectionNames(table, railwayData);
  return assembleDocument(railwayData, table, typeList, std::move(dias), options);
}

template <class T>
T& part(json::object& record, const char* key, T* (json::value::*as)() noexcept, const char* expected) {
  auto it = record.find(key);
  if (it == record.end()) throw Error(ErrorKind::key, std::string("記録にキー「") + key + "」がありません");
  if (T* p = (it->value().*as)()) return *p;
  throw Error(ErrorKind::type, std::string("不正な値です（記録の ") + key + " が" + expected + "ではなく" +
                                   record::kindName(it->value()) + "です）");
}

}  // namespace

std::shared_ptr<OudBox> jsonToOudia(const json::object& railwayData, const json::array& stations, json::object& trains,
                                    const json::object& types, const json::object& option) {
  return convert(railwayData, stations, trains, types, parseOptions(option));
}

std::shared_ptr<OudBox> buildDocument(json::object& record, const json::object& options) {
  const ConvertOptions parsed = parseOptions(options);
  const json::object& railwayData = part(record, "railwayData", &json::value::if_object, "マップ");
  const json::array& stations = part(record, "stations", &json::value::if_array, "リスト");
  json::object& trains = part(record, "trains", &json::value::if_object, "マップ");
  const json::object& types = part(record, "types", &json::value::if_object, "マップ");
  return convert(railwayData, stations, trains, types, parsed);
}

std::string convertToOudText(json::object& record, const json::object& options, int version) {
  return toOud(*buildDocument(record, options), version);
}

void checkOptions(const json::object& options) { parseOptions(options); }

}  // namespace kestrune::oudia
