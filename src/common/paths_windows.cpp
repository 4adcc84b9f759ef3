/*
 * Converts between UTF-8 and the system's UTF-16 at the edge of each call, and turns system error
 * codes into Error exceptions. The existence check and the file creation both refuse an overlong
 * name before they ask the system. An error code is read right after the call that failed, since
 * later calls may replace it.
 */
#include "common/paths.h"

#include "common/error.h"
#include "common/unicode.h"
#include "common/utf16.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace kestrune::paths {
namespace {

// wchar_t has 16 bits here, so the units are copied one to one, surrogate pairs included.
std::wstring wide(std::string_view text) {
  std::u16string u = utf16::fromUtf8(text);
  return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view text) {
  return utf16::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The system's text for an error code, without its line break.
std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast of a pointer to the pointer; LocalFree releases it.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return narrow(text);
}

[[noreturn]] void fail(DWORD code, const std::filesystem::path& path) {
  if (code == ERROR_FILENAME_EXCED_RANGE) {
    const std::string name = toUtf8(path.filename());
    throw Error(ErrorKind::os, "ファイル名が長すぎて作れません (" + std::to_string(name.size()) +
                                   " バイト): " + unicode::shortened(name));
  }
  throw Error(ErrorKind::os,
              "ファイルを作成できません: " + unicode::shortened(toUtf8(path)) + ": " + systemMessage(code));
}

// A name longer than a folder entry can hold (255 UTF-16 units): the system's answers to it vary
// (not found, invalid name), so it is refused by its length.
void checkNameLength(const std::filesystem::path& path) {
  // Only the last part of the path is measured: 255 units pass, 256 fail.
  if (path.filename().native().size() > 255) fail(ERROR_FILENAME_EXCED_RANGE, path);
}

}  // namespace

std::filesystem::path fromUtf8(std::string_view text) { return std::filesystem::path(wide(text)); }

std::string toUtf8(const std::filesystem::path& path) { return narrow(path.native()); }

std::filesystem::path executableDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      std::error_code ec;
      return std::filesystem::current_path(ec);
    }
    // A cut-off name fills the whole buffer, so only a smaller count proves that it fitted. The
    // buffer grows from 260 to 520, 1040 and so on until it does.
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> environment(const char* name) {
  const std::wstring key = wide(name);
  DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  // The first call counted the closing null and this one does not: for "abc" they give 4 and 3,
  // and the resize drops the null.
  n = GetEnvironmentVariableW(key.c_str(), value.data(), n);
  value.resize(n);
  return narrow(value);
}

bool entryExists(const std::filesystem::path& path) {
  checkNameLength(path);
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD code = GetLastError();
  // A missing parent folder also means that there is no such entry.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
  fail(code, path);
}

bool createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  checkNameLength(path);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Saved before the attribute query below, which may replace the last error, so that fail
    // reports the one from the creation.
    DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
    // A folder of that name is refused as access denied: the name is taken all the same.
    if (code == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    fail(code, path);
  }
  DWORD err = 0;
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile counts in 32 bits, so one call gets at most 1 GiB: 2.5 GiB go out as 1, 1 and 0.5.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
      err = GetLastError();
      break;
    }
    done += written;
  }
  if (!CloseHandle(file) && err == 0) err = GetLastError();
  if (err != 0) {
    // The handle was opened without sharing, so the file can be deleted only after the close
    // above.
    DeleteFileW(path.c_str());
    throw Error(ErrorKind::os,
                "ファイルを書き込めません: " + unicode::shortened(toUtf8(path)) + ": " + systemMessage(err));
  }
  return true;
}

}  // namespace kestrune::paths
