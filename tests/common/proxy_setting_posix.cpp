/*
 * Replaces the process's proxy variables in the constructor and restores them in the destructor.
 * They are shared by the whole process, so nested objects must end in reverse order of creation.
 */
#include "proxy_setting.h"

#include <cstdlib>

namespace kestrune::testing {

namespace {
const char* const kNames[] = {"http_proxy", "https_proxy", "no_proxy", "HTTPS_PROXY",
                              "NO_PROXY",   "ALL_PROXY",   "all_proxy"};
// Marks a variable that did not exist, as distinct from one set to an empty string.
const std::string kUnset = "\x01";
}  // namespace

ProxySetting::ProxySetting(const std::string& proxy, const std::vector<std::string>& direct) {
  for (const char* name : kNames) {
    const char* value = std::getenv(name);
    // The value is copied before unsetenv, which may invalidate the pointer from getenv.
    saved_.emplace_back(name, value ? value : kUnset);
    ::unsetenv(name);
  }
  std::string noProxy;
  // Hosts "a" and "b" become "a,b".
  for (const auto& host : direct) noProxy += (noProxy.empty() ? "" : ",") + host;
  ::setenv("http_proxy", ("http://" + proxy).c_str(), 1);
  ::setenv("https_proxy", ("http://" + proxy).c_str(), 1);
  if (!noProxy.empty()) ::setenv("no_proxy", noProxy.c_str(), 1);
}

ProxySetting::~ProxySetting() {
  for (const auto& [name, value] : saved_) {
    if (value == kUnset) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

}  // namespace kestrune::testing
