// Windows: the arguments arrive as UTF-16 and are turned into UTF-8 here, once; text for a
// console window is written as UTF-16, and as UTF-8 bytes when the output goes to a pipe or file.
#include "common/utf16.h"
#include "shell/console_stream.h"
#include "shell/entry.h"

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

void setUpOutput() {
  // The buffers live to the end of the process: the streams are flushed after static objects go.
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(new Utf8StreamBuffer(writerFor(STD_OUTPUT_HANDLE)));
  kestrune::shell::escapeStandardError(writerFor(STD_ERROR_HANDLE));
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
  return kestruneMain(static_cast<int>(arguments.size()), argv.data());
}
