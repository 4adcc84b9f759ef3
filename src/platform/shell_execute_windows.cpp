#include "platform/shell_execute.h"

#include "text/utf16.h"

#include <windows.h>
#include <shellapi.h>

namespace kestrune::shell {

std::optional<std::string> shellOpen(const std::string& target) {
  std::u16string u = utf16::fromUtf8(target);
  std::wstring wide(u.begin(), u.end());
  auto r = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (r > 32) return std::nullopt;
  switch (r) {
    case 0:
    case SE_ERR_OOM: return "メモリが足りません";
    case ERROR_FILE_NOT_FOUND: return "ファイルがありません";
    case ERROR_PATH_NOT_FOUND: return "フォルダがありません";
    case SE_ERR_ACCESSDENIED: return "アクセスが拒否されました";
    case SE_ERR_NOASSOC: return "この種類のファイルに関連付けられたアプリケーションがありません";
    case SE_ERR_SHARE: return "ファイルが使用中です";
    default: return "エラー " + std::to_string(r);
  }
}

}  // namespace kestrune::shell
