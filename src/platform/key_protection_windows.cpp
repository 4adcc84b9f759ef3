// Windows: keys are encrypted for the user's login with CryptProtectData and kept as base64.
#include "platform/key_protection.h"

#include "common/error.h"

#include <windows.h>
#include <dpapi.h>
#include <wincrypt.h>

#include <vector>

namespace kestrune::shell {
namespace {

// Wipes and frees a buffer that the system allocated for a DPAPI answer.
void release(DATA_BLOB& blob) {
  if (!blob.pbData) return;
  // SecureZeroMemory is used because a plain memset just before the free could be optimised away,
  // and after unprotectKey this buffer holds the key in clear.
  SecureZeroMemory(blob.pbData, blob.cbData);
  LocalFree(blob.pbData);
  blob.pbData = nullptr;
}

}  // namespace

std::optional<std::string> protectKey(std::string_view key) {
  DATA_BLOB in{static_cast<DWORD>(key.size()), reinterpret_cast<BYTE*>(const_cast<char*>(key.data()))};
  DATA_BLOB out{};
  // With UI forbidden the call fails instead of prompting. Without the local-machine flag the
  // result is bound to the current user.
  if (!CryptProtectData(&in, L"Kestrune consumer key", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    throw Error(ErrorKind::internal,
                "キーを保護できませんでした (CryptProtectData: エラー " + std::to_string(GetLastError()) + ")");
  DWORD size = 0;
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  std::string text;
  // The first call only measures, and its size counts the closing NUL; the second sets the size
  // without it. Three bytes give 5, then 4.
  if (CryptBinaryToStringA(out.pbData, out.cbData, flags, nullptr, &size)) {
    text.resize(size);
    if (!CryptBinaryToStringA(out.pbData, out.cbData, flags, text.data(), &size)) text.clear();
    // After a failed conversion the cleared text is refilled with NULs only, which the loop below
    // strips, so the empty check still throws.
    text.resize(size);
  }
  release(out);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (text.empty()) throw Error(ErrorKind::internal, "キーを保護できませんでした (base64)");
  return text;
}

std::string unprotectKey(std::string_view stored) {
  // Bad base64 and a refused decryption end in this same error.
  const auto fail = [] {
    return Error(ErrorKind::usage,
                 "保護して保存されたキーを読めません (別のユーザーか別の PC で保存されたものです)。"
                 "ページの「設定」でキーを入れ直してください");
  };
  DWORD size = 0;
  const std::string text(stored);
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                            nullptr))
    throw fail();
  std::vector<BYTE> bytes(size);
  if (!CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, bytes.data(), &size,
                            nullptr, nullptr))
    throw fail();
  DATA_BLOB in{size, bytes.data()};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) throw fail();
  // Copied out first, since release() wipes the buffer.
  std::string key(reinterpret_cast<const char*>(out.pbData), out.cbData);
  release(out);
  return key;
}

bool keysInPrivateFile() { return false; }

}  // namespace kestrune::shell
