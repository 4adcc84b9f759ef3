// Placeholder until the timetable-site source lands.
#include "common/error.h"
#include "shell/source_calls.h"

namespace kestrune::shell {

static const char* kNotYet = "駅探からの取得はまだ使えません (not available yet)";

boost::json::object getEkitanTrainData(const std::string&, const std::string&, const std::string&,
                                       const std::optional<std::string>&, const std::optional<std::string>&) {
  throw Error(kind::runtime, kNotYet);
}
boost::json::value getEkitanLineList(const std::string&) { throw Error(kind::runtime, kNotYet); }
boost::json::value getEkitanSectionList(const std::string&) { throw Error(kind::runtime, kNotYet); }

}  // namespace kestrune::shell
