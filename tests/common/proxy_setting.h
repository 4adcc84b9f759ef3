#pragma once
// Sets the system's proxy for the life of the object, as a user would set it, and puts the earlier
// setting back afterwards. Linux: the http_proxy / https_proxy / no_proxy variables. Windows: the
// proxy of the current user's Internet settings (what the system's proxy dialog writes).
#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::testing {

class ProxySetting {
 public:
  // `proxy` as "host:port"; `direct` lists host names reached without the proxy.
  ProxySetting(const std::string& proxy, const std::vector<std::string>& direct);
  // Windows only: automatic detection of a proxy script on, and no proxy set by hand.
  struct AutoDetection {};
  explicit ProxySetting(AutoDetection);
  ~ProxySetting();
  ProxySetting(const ProxySetting&) = delete;
  ProxySetting& operator=(const ProxySetting&) = delete;

 private:
  // Windows: puts `flags`, `proxy` and `bypass` in the Internet settings, keeping the earlier ones.
  void replace(std::uint32_t flags, const std::string& proxy, const std::string& bypass);
  std::vector<std::pair<std::string, std::string>> saved_;  // name → earlier value ("\x01" = none)
};

}  // namespace kestrune::testing
