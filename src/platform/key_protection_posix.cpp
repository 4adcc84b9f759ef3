// POSIX: keys stay as they are, in a settings file of mode 0600.
#include "platform/key_protection.h"

#include "common/error.h"

namespace kestrune::shell {

std::optional<std::string> protectKey(std::string_view) { return std::nullopt; }

std::string unprotectKey(std::string_view) {
  throw Error(ErrorKind::usage,
              "Windows で保護して保存されたキーはこの環境では読めません。ページの「設定」でキーを入れ直してください");
}

bool keysInPrivateFile() { return true; }

}  // namespace kestrune::shell
