#include "net/system_proxy.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kestrune::http {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::vector<std::string> split(std::string_view text, std::string_view separators) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (separators.find(c) != std::string_view::npos) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

struct Address {
  std::string scheme;  // lower case
  std::string host;    // lower case, without the brackets of an IPv6 literal
  std::string port;    // as written, or the scheme's default
};

Address parseAddress(std::string_view url) {
  Address a;
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return a;
  a.scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    a.host = lower(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
      a.port = std::string(rest.substr(close + 2));
    }
  } else if (const auto c = rest.rfind(':'); c != std::string_view::npos) {
    a.host = lower(rest.substr(0, c));
    a.port = std::string(rest.substr(c + 1));
  } else {
    a.host = lower(rest);
  }
  if (a.port.empty()) a.port = a.scheme == "https" ? "443" : "80";
  return a;
}

// "*" matches any run of characters (also none); everything else matches itself.
bool globMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool isLoopback(const std::string& host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

bool bypassed(const std::string& bypassList, const Address& a) {
  bool loopbackDirect = true;
  bool matched = false;
  for (std::string entry : split(lower(bypassList), "; ,\t\r\n")) {
    if (entry == "<-loopback>") {
      loopbackDirect = false;
      continue;
    }
    if (entry == "<local>") {
      if (a.host.find('.') == std::string::npos && a.host.find(':') == std::string::npos) matched = true;
      continue;
    }
    std::string scheme;
    if (const auto sep = entry.find("://"); sep != std::string::npos) {
      scheme = entry.substr(0, sep);
      entry = entry.substr(sep + 3);
    }
    if (entry.empty()) continue;
    std::string port;
    if (entry.front() == '[') {  // [v6]:port
      const auto close = entry.find(']');
      if (close != std::string::npos && close + 1 < entry.size() && entry[close + 1] == ':')
        port = entry.substr(close + 2);
      entry = entry.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (const auto c = entry.rfind(':'); c != std::string::npos && entry.find(':') == c) {
      port = entry.substr(c + 1);
      entry = entry.substr(0, c);
    }
    if (!scheme.empty() && scheme != a.scheme) continue;
    if (!port.empty() && port != "*" && port != a.port) continue;
    if (globMatch(entry, a.host)) matched = true;
  }
  return matched || (loopbackDirect && isLoopback(a.host));
}

std::string asProxyUrl(const std::string& value, std::string_view defaultScheme) {
  if (value.find("://") != std::string::npos) return value;
  return std::string(defaultScheme) + "://" + value;
}

}  // namespace

std::optional<std::string> proxyForUrl(const SystemProxySettings& settings, std::string_view url) {
  const std::vector<std::string> entries = split(settings.proxy, "; \t\r\n");
  if (entries.empty()) return std::nullopt;
  const Address a = parseAddress(url);
  if (a.host.empty()) return std::nullopt;
  if (bypassed(settings.bypass, a)) return std::string();

  std::string forScheme, forAll, socks;
  for (const std::string& entry : entries) {
    const auto eq = entry.find('=');
    if (eq == std::string::npos) {
      if (forAll.empty()) forAll = entry;
      continue;
    }
    const std::string scheme = lower(entry.substr(0, eq));
    const std::string value = entry.substr(eq + 1);
    if (value.empty()) continue;
    if (scheme == a.scheme && forScheme.empty()) forScheme = value;
    if (scheme == "socks" && socks.empty()) socks = value;
  }
  if (!forScheme.empty()) return asProxyUrl(forScheme, "http");
  if (!forAll.empty()) return asProxyUrl(forAll, "http");
  if (!socks.empty()) return asProxyUrl(socks, "socks4");
  return std::string();  // a proxy is set, but for other schemes only
}

}  // namespace kestrune::http
