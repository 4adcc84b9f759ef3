/*
 * Runs the phases in order: the check comes first because the table is built from a checked
 * record, the renaming after tracks are sorted by "UP" and "DN".
 */
#include "export/oudia/json_to_oudia.h"

#include "assembly.h"
#include "model/check.h"
#include "oudia/oud_box.h"
#include "station_table.h"
#include "train_split.h"

namespace kestrune::oudia {

std::unique_ptr<OudBox> buildDocument(const model::TrainData& data, const ConvertOptions& options) {
  model::checkForConversion(data);
  StationTable table = buildStationTable(data);
  const TypeList typeList = buildTypeList(data);
  applyDirectionNames(table, data);
  return assembleDocument(data, table, typeList, options);
}

}  // namespace kestrune::oudia
