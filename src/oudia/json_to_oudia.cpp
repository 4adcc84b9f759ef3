/*
 * Turns a train record into a document tree: the record is checked before anything is built from
 * it, and the station table goes through applyDirectionNames before the assembly reads it.
 */
#include "oudia/json_to_oudia.h"

#include "model/check.h"
#include "oudia/internal/assembly.h"
#include "oudia/internal/station_table.h"
#include "oudia/internal/train_split.h"
#include "oudia/oud_box.h"

namespace kestrune::oudia {

std::shared_ptr<OudBox> buildDocument(const model::TrainData& data, const ConvertOptions& options) {
  model::checkForConversion(data);
  StationTable table = buildStationTable(data);
  const TypeList typeList = buildTypeList(data);
  applyDirectionNames(table, data);
  return assembleDocument(data, table, typeList, options);
}

}  // namespace kestrune::oudia
