// Windows: the arguments arrive as UTF-16 and are turned into UTF-8 here, once; text for a
// console window is written as UTF-16, and as UTF-8 bytes when the output goes to a pipe or file.
// The same entry serves kestrune-cli.exe (a console program) and kestrune.exe (a GUI-subsystem
// program: started from Explorer it has no console and its output goes nowhere, so what it
// writes is kept, and a run that fails shows it in a message box).
#include "cli/console_stream.h"
#include "entry.h"
#include "platform/notice.h"
#include "text/utf16.h"

#include <windows.h>
#include <shellapi.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using kestrune::shell::Utf8StreamBuffer;

Utf8StreamBuffer::Writer writerFor(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    return [handle](std::string_view text) {
      std::u16string wide = kestrune::utf16::fromUtf8(text);
      std::size_t done = 0;
      while (done < wide.size()) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
        if (!WriteConsoleW(handle, wide.data() + done, chunk, &written, nullptr) || written == 0) return;
        done += written;
      }
    };
  }
  return [handle](std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      DWORD written = 0;
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
      if (!WriteFile(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return;
      done += written;
    }
  };
}

// Whether a standard handle leads anywhere (a console, a pipe, a file).
bool handleIsUsable(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// What the program wrote while its output went nowhere, up to a bound.
std::string* kept = nullptr;

void setUpOutput() {
  // The buffers live to the end of the process: the streams are flushed after static objects go.
  std::cout.flush();
  std::cerr.flush();
  // Each stream writes to its handle, or is kept when the handle leads nowhere; standard error
  // goes through the escaping of control characters either way.
  const auto writer = [](DWORD which) -> Utf8StreamBuffer::Writer {
    if (handleIsUsable(which)) return writerFor(which);
    if (!kept) kept = new std::string;
    return [](std::string_view text) {
      if (kept->size() < 16384) kept->append(text.substr(0, 16384 - kept->size()));
    };
  };
  std::cout.rdbuf(new Utf8StreamBuffer(writer(STD_OUTPUT_HANDLE)));
  kestrune::shell::escapeStandardError(writer(STD_ERROR_HANDLE));
}

std::vector<std::string> utf8Arguments() {
  std::vector<std::string> out;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return out;
  for (int i = 0; i < count; ++i) out.push_back(kestrune::utf16::toUtf8(reinterpret_cast<const char16_t*>(wide[i])));
  LocalFree(wide);
  return out;
}

}  // namespace

int main() {
  setUpOutput();
  std::vector<std::string> arguments = utf8Arguments();
  if (arguments.empty()) arguments.push_back("kestrune");
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int code = kestruneMain(static_cast<int>(arguments.size()), argv.data());
  std::cout.flush();
  std::cerr.flush();
  if (code != 0 && kept && !kept->empty()) kestrune::shell::showNotice(*kept);
  return code;
}
