// Placeholder until the open-data source lands.
#include "common/error.h"
#include "shell/source_calls.h"

namespace kestrune::shell {

static const char* kNotYet = "オープンデータからの取得はまだ使えません (not available yet)";

void initEndpoints() {}
boost::json::object getODPTTrainData(const std::string&, const std::string&) { throw Error(kind::runtime, kNotYet); }
boost::json::value getODPTOperatorList(const std::string&) { throw Error(kind::runtime, kNotYet); }
boost::json::value getODPTRailwayList(const std::string&, const std::string&) { throw Error(kind::runtime, kNotYet); }

}  // namespace kestrune::shell
