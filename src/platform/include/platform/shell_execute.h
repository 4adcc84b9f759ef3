#pragma once
// Windows: opening a document or an address with the application the system associates with it.
#include <optional>
#include <string>

namespace kestrune::shell {

// Opens `target` (a UTF-8 path or URL) through the shell's "open" verb. Returns nothing on
// success, otherwise the reason it failed.
std::optional<std::string> shellOpen(const std::string& target);

}  // namespace kestrune::shell
