#pragma once
// The train timetables of one railway and calendar, however many the service holds. The service
// answers a query with at most its limit of objects (api.h, mayBeCut) and drops the rest; an
// answer that long is asked again in parts: per rail direction, then, for a direction still at
// the limit, per train type.
#include "sources/opendata/odpt.h"

#include <string>
#include <vector>

namespace kestrune::opendata {

// A part that stayed at the limit and could not be split further: its direction and train type
// (ids; empty where the part is not split by it).
struct CutPart {
  std::string direction;
  std::string trainType;
};

struct TimetableList {
  // In the order of the parts: the directions in the order given (the railway's ascending, then
  // descending), then any others the answer named; within a direction the train types in order of
  // first appearance, then the operator's other types; each part in its own order. Trains that no
  // part held (no direction, no type) follow their part's, in the order of the larger answer.
  std::vector<odpt> timetables;
  std::vector<CutPart> cut;  // empty: nothing may be missing
  bool split = false;        // the whole answer was at the limit and was asked for in parts
};

// `railway` and `calendar` are entity ids; `directions` the railway's rail directions (ids, may be
// empty: then those the answer names are used). Requests go through `ep` (reported as usual).
TimetableList listTrainTimetables(const std::string& railway, const std::string& calendar,
                                  const std::vector<std::string>& directions, const endpoint& ep);

}  // namespace kestrune::opendata
