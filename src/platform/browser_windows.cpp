/*
 * Opens the address with the given command, or else in an app window of a browser registered under
 * App Paths, falling back to the system's default browser.
 */
#include "platform/browser.h"

#include "platform/process.h"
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
    // In bytes, and set anew for each root because the call overwrites it.
    DWORD size = sizeof value;
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) continue;
    std::wstring path(value);
    // A registered path may be in quotes, which the file check below would take as part of the
    // name.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
    // An entry whose file is gone is passed over, so the machine's registration can still answer
    // for the user's.
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    // wchar_t is 16 bits wide on Windows, so the units can be copied one by one.
    return utf16::toUtf8(std::u16string(path.begin(), path.end()));
  }
  return std::nullopt;
}

bool start(const std::string& program, const std::string& argument) {
  try {
    process::startDetached(program, {argument});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool openInBrowser(const std::string& command, const std::string& address, bool appWindow) {
  if (!command.empty()) return startBrowserCommand(command, address);
  // A browser that is registered but does not start leads on to the next, then to the default.
  if (appWindow)
    for (const wchar_t* exe : {L"msedge.exe", L"chrome.exe"})
      if (auto program = registeredProgram(exe); program && start(*program, "--app=" + pageTarget(address)))
        return true;
  return !shellOpen(address);  // the default browser
}

}  // namespace kestrune::shell
