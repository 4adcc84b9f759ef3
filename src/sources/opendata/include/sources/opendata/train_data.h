#pragma once
// The open-data train data builder: one TrainData record for one railway, with its stations,
// the train timetables of four calendars grouped into dias (through services included), loop
// stations told apart, and the train types with short names and evenly spaced colours.
#include "model/train_data.h"
#include "model/type_style.h"
#include "sources/opendata/odpt.h"

#include <random>
#include <string>
#include <vector>

namespace kestrune::opendata {

// Builds the record of `railway` (an entity id) on `ep`. Reports five progress messages and
// every request on the progress sink. Throws kestrune::Error on any failure, with these
// exceptions for data that the endpoint does not publish (common on through-service lines):
//   - a referenced entity other than a station of the railway itself (another operator's
//     station, a linked railway, a train type or owner) is named by the last part of its id;
//   - a previous or next timetable ends the train's chain of parts there.
// Each is looked up once per build, and one message after the trains names each of them once.
// A station of the railway itself that is not published, or whose title is in no preferred
// language, fails the build naming the station.
// The colours of the types are drawn from colourRandom(railway, the type names in order of first
// occurrence), so the same data gives the same record. The record's keys come in the order
// railwayData, stations, trains, types; Stop::station is set for every stop of a station's name.
model::TrainData createTrainData(const std::string& railway, const endpoint& ep);

// The short names and colours of the types (model/type_style.h).
using model::colourOfHue;
using model::colourRandom;
using model::makeColours;
inline std::string getShortTypeName(const std::string& type) { return model::shortTypeName(type); }

// Gives station names that occur more than once in the record's stations the suffixes "(2)",
// "(3)", ... and renames every stop of such a name in its trains to the occurrence
// nearest to its anchor stop (the nearest stop, looking before before after, whose name is a
// station name that occurs once). A stop without an anchor keeps the plain name (the first
// occurrence).
// Stop::station is left as it was (TrainData::resolveStations finds it again).
void renumberRepeatedStations(model::TrainData& data);

}  // namespace kestrune::opendata
