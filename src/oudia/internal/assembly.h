#pragma once
// Third phase of the record conversion: the assembly of the whole document tree from the station
// table, the type list and the split trains.
#include "oudia/internal/station_table.h"
#include "oudia/internal/train_split.h"
#include "oudia/json_to_oudia.h"
#include "oudia/oud_box.h"

#include <memory>
#include <vector>

namespace kestrune::oudia {

// Builds the document tree: the root's attributes, Rosen (stations, types, dias with their
// trains) and the fixed DispProp settings. The root's FileType key holds no value: the writer
// writes the file type of the version it is given. Each train's slots are released once its node
// holds them, so that the trains do not stand in memory twice.
std::shared_ptr<OuDia> assembleDocument(const model::TrainData& data, const StationTable& table, const TypeList& types,
                                        std::vector<DiaTrains> dias, const ConvertOptions& options);

}  // namespace kestrune::oudia
