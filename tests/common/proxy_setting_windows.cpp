/*
 * Swaps the current user's proxy setting in the registry for the life of the object. Both
 * constructors go through replace(), which saves the old binary value before writing a new one,
 * and the destructor writes the saved bytes back or deletes the value if there was none.
 */
#include "proxy_setting.h"

#include <windows.h>

#include <cstdint>

namespace kestrune::testing {

namespace {

const wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t kValue[] = L"DefaultConnectionSettings";
const std::string kUnset = "\x01";

// Writes the low byte first, so 0x46 becomes 46 00 00 00.
void appendDword(std::string& blob, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) blob += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A length in bytes precedes the text and no terminator follows it; an empty text is just four
// zero bytes.
void appendText(std::string& blob, const std::string& text) {
  appendDword(blob, static_cast<std::uint32_t>(text.size()));
  blob += text;
}

void writeBlob(const std::string& blob) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, kValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                 static_cast<DWORD>(blob.size()));
  RegCloseKey(key);
}

}  // namespace

// Keeps the earlier setting, then writes the layout the system's proxy dialog writes: version
// 0x46, a change counter, flags (1 direct, 2 proxy, 8 automatic detection), the proxy text, the
// bypass text, the script address, then reserved words.
void ProxySetting::replace(std::uint32_t flags, const std::string& proxy, const std::string& bypass) {
  // Stays at this mark if the key or value is absent or is not binary.
  std::string earlier = kUnset;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    DWORD type = 0, size = 0;
    // The first query asks only for the size, so that the buffer can be made large enough for the
    // second.
    if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_BINARY) {
      earlier.assign(size, '\0');
      RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(earlier.data()), &size);
    }
    RegCloseKey(key);
  }
  saved_.emplace_back("DefaultConnectionSettings", earlier);

  // With a four-byte proxy text and no bypass this comes to 12 + 8 + 4 + 4 + 32 = 60 bytes.
  std::string blob;
  appendDword(blob, 0x46);
  appendDword(blob, 1);
  appendDword(blob, flags);
  appendText(blob, proxy);
  appendText(blob, bypass);
  appendText(blob, "");
  blob.append(32, '\0');
  writeBlob(blob);
}

ProxySetting::ProxySetting(const std::string& proxy, const std::vector<std::string>& direct) {
  std::string bypass;
  // Hosts are separated by semicolons here: "a" and "b" become "a;b".
  for (const auto& host : direct) bypass += (bypass.empty() ? "" : ";") + host;
  replace(0x1 | 0x2, proxy, bypass);
}

ProxySetting::ProxySetting(AutoDetection) { replace(0x1 | 0x8, "", ""); }

ProxySetting::~ProxySetting() {
  for (const auto& [name, value] : saved_) {
    // There was no value before, so it is removed rather than written back as the one-byte mark.
    if (value == kUnset) {
      HKEY key;
      if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, kValue);
        RegCloseKey(key);
      }
    } else {
      writeBlob(value);
    }
  }
}

}  // namespace kestrune::testing
