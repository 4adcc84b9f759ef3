#pragma once
// Consumer keys at rest. On Windows a key is kept encrypted for the user's login (DPAPI); elsewhere
// it is kept as it is, in a settings file that only the user can read.
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::shell {

// The protected form of `key` (base64 text) to store instead of the key, or nothing where the
// platform keeps keys in a private file instead. Throws kestrune::Error (kind internal) when the system
// refuses; the message never holds the key.
std::optional<std::string> protectKey(std::string_view key);

// The key of a protected form made by protectKey for this user. Throws kestrune::Error
// (kind usage) when it cannot be read here (another user, another machine, another platform).
std::string unprotectKey(std::string_view stored);

// Whether files holding keys are written readable by their owner only (POSIX mode 0600).
bool keysInPrivateFile();

}  // namespace kestrune::shell
