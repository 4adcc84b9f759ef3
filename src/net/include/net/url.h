#pragma once
// Addresses read and built through libcurl's URL parser, so that the program and curl agree on
// what the scheme, the host and the query of an address are.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune::url {

// The parts of an absolute address: scheme and host lower-cased (an IPv6 host without its
// brackets), the port as written or the scheme's default.
struct Parts {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Parts&) const = default;
};

// Nothing when `address` is not an absolute address curl can read.
std::optional<Parts> parse(std::string_view address);

// Whether curl reads a user name or a password in `address` ("https://user:pass@host/"), which it
// would send as an Authorization header. False for an address it cannot read.
bool hasUserInfo(std::string_view address);

// `address` without its user name and password; unchanged when curl cannot read it.
std::string withoutUserInfo(std::string_view address);

// `reference` (a link: absolute, "/path", "path", "?query", "//host/path") resolved against the
// absolute address `base`, in curl's reading; nothing when either cannot be read.
std::optional<std::string> resolve(std::string_view base, std::string_view reference);

// Whether `host` (as parse gives it) names this machine: 127.0.0.1, ::1 or localhost.
bool isLoopbackHost(std::string_view host);

// `address` with the parameters appended to its query, each "name=value" form-encoded by curl
// (letters, digits and "_.-~" stay, a blank becomes "+", every other byte "%xx"). Throws
// kestrune::Error (kind input) when the address cannot be read. A name must not hold "=".
std::string withQuery(std::string_view address, const std::vector<std::pair<std::string, std::string>>& params);

// `text` with every address in it ("scheme://..." up to a blank, quote or ">") cut before its
// "?" or "#": the form in which addresses may appear in messages (keys travel in queries).
std::string withoutQuery(std::string_view text);

}  // namespace kestrune::url
