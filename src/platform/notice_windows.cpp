// Windows: a message box for the program that has no console and no output to write to.
#include "platform/notice.h"

#include "text/utf16.h"

#include <windows.h>

namespace kestrune::shell {
namespace {

// Whether standard output reaches anything: a console, a pipe or a file.
bool outputIsRead() {
  if (GetConsoleWindow()) return true;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void showNotice(const std::string& text) {
  if (outputIsRead()) return;
  const std::u16string u = utf16::fromUtf8(text);
  const std::wstring wide(u.begin(), u.end());
  MessageBoxW(nullptr, wide.c_str(), L"Kestrune", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace kestrune::shell
