#pragma once
// Third phase of the record conversion: the assembly of the whole document tree from the station
// table, the type list and the split trains.
#include "export/oudia/json_to_oudia.h"
#include "oudia/oud_box.h"
#include "station_table.h"
#include "train_split.h"

#include <memory>
#include <vector>

namespace kestrune::oudia {

// Builds the document tree: the root's attributes, Rosen (stations, types, dias with their
// trains) and the fixed DispProp settings. The root's FileType key holds no value: the writer
// writes the file type of the version it is given. The trains are split (splitTrains) dia by dia,
// side by side, and each part becomes its node at once, so that the parts never stand in memory
// all together.
std::unique_ptr<OuDia> assembleDocument(const model::TrainData& data, const StationTable& table, const TypeList& types,
                                        const ConvertOptions& options);

}  // namespace kestrune::oudia
