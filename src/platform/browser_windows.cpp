// The browsers of Windows: an app mode's registered under App Paths, the shell's default one.
#include "browser_platform.h"
#include "platform/shell_execute.h"
#include "text/utf16.h"

#include <windows.h>

#include <optional>

namespace kestrune::shell {
namespace {

// The program registered under App Paths for `exe` (the user's registration first).
std::optional<std::string> registeredProgram(const wchar_t* exe) {
  const std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + exe;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    wchar_t value[MAX_PATH * 2];
    DWORD size = sizeof value;
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) continue;
    std::wstring path(value);
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    return utf16::toUtf8(std::u16string(path.begin(), path.end()));
  }
  return std::nullopt;
}

}  // namespace

namespace detail {

std::vector<std::string> appModeBrowsers() {
  std::vector<std::string> found;
  for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"})
    if (auto program = registeredProgram(exe)) found.push_back(std::move(*program));
  return found;
}

bool openInDefaultBrowser(const std::string& address) { return !shellOpen(address); }

}  // namespace detail
}  // namespace kestrune::shell
