// Placeholder until the record conversion lands.
#include "oudia/json_to_oudia.h"

#include "common/error.h"

namespace kestrune::oudia {

std::string convertToOudText(boost::json::object&, const boost::json::object&, int) {
  throw Error(kind::runtime, "OuDia 形式への変換はまだ使えません (not available yet)");
}

}  // namespace kestrune::oudia
