#include "http_platform.h"

namespace kestrune::http {

void applyPlatformOptions(CURL*, const std::string&, ProxyMemo*) {}

}  // namespace kestrune::http
