#pragma once
// The choice of proxy for one address from the system's proxy settings in the form Windows keeps
// them (the "Internet Settings" proxy list and bypass list). Pure text work, so that it is the
// same, and tested, on every platform; reading the settings is the platform's part
// (http_platform_*.cpp).
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::http {

struct SystemProxySettings {
  // "host:port" for every scheme, or entries "scheme=host:port" separated by ";" or blanks
  // (e.g. "http=p:8080;https=p:8443;socks=s:1080"). Empty: no proxy is set.
  std::string proxy;
  // Hosts reached directly, separated by ";", "," or blanks: patterns with "*" (optionally with
  // "scheme://" before and ":port" after), "<local>" for names without a dot, "<-loopback>" to
  // send loopback addresses (reached directly otherwise) through the proxy too.
  std::string bypass;
};

// The proxy for `url` as libcurl takes it ("http://host:port" or "socks4://host:port"), "" to
// connect directly, or nothing when the settings name no proxy at all (the defaults then hold).
std::optional<std::string> proxyForUrl(const SystemProxySettings& settings, std::string_view url);

}  // namespace kestrune::http
