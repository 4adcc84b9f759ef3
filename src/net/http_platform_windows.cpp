#include "http_platform.h"

#include "net/system_proxy.h"

#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

namespace kestrune::http {

namespace {

std::string toUtf8(const wchar_t* text) {
  if (!text || !*text) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

std::wstring toWide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// Takes over a string that WinHTTP allocated with GlobalAlloc.
std::string takeGlobal(LPWSTR text) {
  std::string out = toUtf8(text);
  if (text) GlobalFree(text);
  return out;
}

// The proxy that a proxy auto-config script (given, or found on the network) names for `url`:
// the first entry of its answer, nothing when there is none or the script cannot be had.
std::optional<SystemProxySettings> autoConfigured(const std::string& url, const std::wstring& scriptUrl,
                                                  bool autoDetect) {
  HINTERNET session =
      WinHttpOpen(L"Kestrune", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!session) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (!scriptUrl.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl.c_str();
  }
  if (autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  const std::wstring wideUrl = toWide(url);
  std::optional<SystemProxySettings> result;
  if (WinHttpGetProxyForUrl(session, wideUrl.c_str(), &options, &info)) {
    SystemProxySettings s;
    s.proxy = takeGlobal(info.lpszProxy);
    takeGlobal(info.lpszProxyBypass);
    if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) s.proxy.clear();
    // The script may list fall-backs ("a:1;b:2"); the first is used.
    s.proxy = s.proxy.substr(0, s.proxy.find_first_of("; "));
    s.bypass = "<-loopback>";  // the script has already decided for this address
    result = s;
  }
  WinHttpCloseHandle(session);
  return result;
}

// Windows' proxy settings for the current user (those of the system's Internet options), or the
// machine-wide WinHTTP setting when the user has none. Automatic detection that found no script
// once is not tried again for the owner of `memo`.
std::optional<std::string> systemProxyFor(const std::string& url, ProxyMemo* memo) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (WinHttpGetIEProxyConfigForCurrentUser(&ie)) {
    const bool autoDetect = ie.fAutoDetect;
    const std::wstring scriptUrl = ie.lpszAutoConfigUrl ? ie.lpszAutoConfigUrl : L"";
    if (ie.lpszAutoConfigUrl) GlobalFree(ie.lpszAutoConfigUrl);
    SystemProxySettings manual;
    manual.proxy = takeGlobal(ie.lpszProxy);
    manual.bypass = takeGlobal(ie.lpszProxyBypass);
    // A script named outright is asked first; network discovery only when no proxy is set by
    // hand (as browsers do, and so that a failed discovery does not delay a set proxy).
    const bool detect = autoDetect && manual.proxy.empty() && !(memo && memo->detectionFoundNothing());
    if (!scriptUrl.empty() || detect) {
      if (auto fromScript = autoConfigured(url, scriptUrl, detect)) {
        if (auto chosen = proxyForUrl(*fromScript, url)) return chosen;
        return std::string();
      }
      if (scriptUrl.empty() && memo) memo->noteDetectionFoundNothing();
    }
    return proxyForUrl(manual, url);
  }
  WINHTTP_PROXY_INFO machine{};
  if (WinHttpGetDefaultProxyConfiguration(&machine)) {
    SystemProxySettings s;
    s.proxy = takeGlobal(machine.lpszProxy);
    s.bypass = takeGlobal(machine.lpszProxyBypass);
    if (machine.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) return proxyForUrl(s, url);
  }
  return std::nullopt;
}

}  // namespace

void applyPlatformOptions(CURL* handle, const std::string& url, ProxyMemo* memo) {
  // Windows' settings come first; without any, libcurl's defaults (the proxy variables) hold.
  if (const auto proxy = systemProxyFor(url, memo)) curl_easy_setopt(handle, CURLOPT_PROXY, proxy->c_str());
  curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
}

}  // namespace kestrune::http
