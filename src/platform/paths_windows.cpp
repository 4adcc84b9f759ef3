/*
 * Wraps Windows file calls behind UTF-8 text and portable paths, converting to UTF-16 on the way
 * in and back on the way out. A taken name is reported as false, while failures become error codes
 * or exceptions with Japanese messages. New files are created exclusively, flushed and deleted
 * again if writing fails, and names over the length limit are refused before the system is asked.
 * Reading opens the path once, judges the open handle, and gives the caller's reader a function
 * bound to that handle.
 */
#include "platform/paths.h"

#include "common/error.h"
#include "read_all.h"
#include "text/unicode.h"
#include "text/utf16.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace kestrune::paths {
namespace {

std::wstring wide(std::string_view text) {
  std::u16string u = utf16::fromUtf8(text);
  // On Windows wchar_t has 16 bits like char16_t, so the units are copied one for one.
  return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view text) {
  return utf16::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// The system's text for an error code, without its line break.
std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // buffer, which is why a pointer to the pointer is passed. IGNORE_INSERTS leaves placeholders
  // such as %1 alone, as there are no arguments for them.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
  // The system allocated this buffer, so LocalFree has to release it; the text has been copied by
  // now.
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  // A code the system has no text for still shows its number: 99999 gives "error 99999".
  if (text.empty()) return "error " + std::to_string(code);
  return narrow(text);
}

// Windows codes go with the system category; errorText reads the number as a Windows code only
// there.
std::error_code systemError(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

[[noreturn]] void fail(DWORD code, const std::filesystem::path& path) {
  if (code == ERROR_FILENAME_EXCED_RANGE) {
    const std::string name = toUtf8(path.filename());
    // The limit counts UTF-16 units, but the message shows UTF-8 bytes: a name of 256 hiragana
    // letters is one unit too long and is reported as 768 bytes. A shorter name means that the
    // whole path is at fault.
    if (path.filename().native().size() > 255)
      throw Error(ErrorKind::file, "ファイル名が長すぎて作れません (" + std::to_string(name.size()) +
                                       " バイト): " + unicode::shortened(name));
    const std::string folder = toUtf8(path.parent_path());
    throw Error(ErrorKind::file, "フォルダーのパスが長すぎて使えません (" + std::to_string(folder.size()) +
                                     " バイト)。短いパスのフォルダーを指定してください: " + unicode::shortened(folder));
  }
  throw Error(ErrorKind::file,
              "ファイルを作成できません: " + unicode::shortened(toUtf8(path)) + ": " + errorText(systemError(code)));
}

// A name longer than a folder entry can hold (255 UTF-16 units): the system's answers to it vary
// (not found, invalid name), so it is refused by its length.
void checkNameLength(const std::filesystem::path& path) {
  if (path.filename().native().size() > 255) fail(ERROR_FILENAME_EXCED_RANGE, path);
}

// Owns the handle and closes it at the end of the scope. A copy would close it a second time.
struct Handle {
  HANDLE h;
  ~Handle() { CloseHandle(h); }
};

}  // namespace

std::filesystem::path fromUtf8(std::string_view text) { return std::filesystem::path(wide(text)); }

std::string toUtf8(const std::filesystem::path& path) { return narrow(path.native()); }

std::filesystem::path executableDirectory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      // The error code overload keeps this fallback to the current folder from throwing.
      std::error_code ec;
      return std::filesystem::current_path(ec);
    }
    // A result that fills the buffer means the path was cut off. The buffer then doubles, from 260
    // units to 520 and 1040, until the path fits with room to spare.
    if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> environment(const char* name) {
  const std::wstring key = wide(name);
  DWORD n = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (n == 0) {
    // Only this code means unset; any other zero answer is taken as an empty value.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  // The first call counts the closing null and the second does not: for "abc" they return 4 and 3,
  // and the resize drops the extra unit.
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(key.c_str(), value.data(), n);
  value.resize(n);
  return narrow(value);
}

bool entryExists(const std::filesystem::path& path) {
  checkNameLength(path);
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD code = GetLastError();
  // If the folder is missing, there is no entry in it either, so both codes mean a free name.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
  fail(code, path);
}

// False with ec clear means the name is taken; false with ec set means a failure.
bool createNewFile(const std::filesystem::path& path, std::string_view bytes, std::error_code& ec,
                   bool /*ownerOnly: the user's own folders keep others out*/) noexcept {
  ec.clear();
  // checkNameLength would throw, which this noexcept function must not do, so the same limit is
  // tested here and returned as a code.
  if (path.filename().native().size() > 255) {
    ec = systemError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // CREATE_NEW checks and takes the name in one step. Share mode 0 keeps others from opening the
  // file until it is complete.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // The code is saved at once because the attribute query below may change it.
    DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return false;
    // A folder of that name is refused as access denied: the name is taken all the same.
    if (code == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    ec = systemError(code);
    return false;
  }
  DWORD err = 0;
  size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes pieces of 1, 1 and 0.5.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
      err = GetLastError();
      break;
    }
    done += written;
  }
  // Data still in the system's cache is forced to disk before success is reported.
  if (err == 0 && !FlushFileBuffers(file)) err = GetLastError();
  if (!CloseHandle(file) && err == 0) err = GetLastError();
  // The handle is already closed here; while it was open with share mode 0, the delete would be
  // refused.
  if (err != 0) {
    DeleteFileW(path.c_str());
    ec = systemError(err);
    return false;
  }
  return true;
}

void failCreate(const std::error_code& ec, const std::filesystem::path& shown) {
  const auto code = static_cast<DWORD>(ec.value());
  // When creating a file, this code means that a folder on the way to it is missing, so the
  // message says that instead of the general text.
  if (code == ERROR_PATH_NOT_FOUND)
    throw Error(ErrorKind::file, "ファイルを作成できません: " + unicode::shortened(toUtf8(shown)) +
                                     ": 書き込み先のフォルダーがありません。あるフォルダーを指定してください");
  fail(code, shown);
}

bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Only the target's name is checked; the source already exists under its own.
  checkNameLength(to);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
  // Windows may answer access denied when the target is a folder. If something has that name, it
  // counts as taken; otherwise the denial is reported below.
  if (code == ERROR_ACCESS_DENIED && GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  if (code == ERROR_FILENAME_EXCED_RANGE) fail(code, to);
  throw Error(ErrorKind::file, "ファイルを " + unicode::shortened(toUtf8(to)) + " に置けません: " +
                                   unicode::shortened(toUtf8(from)) + ": " + errorText(systemError(code)));
}

void moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
  ec.clear();
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ec = systemError(GetLastError());
}

// Failure is ignored, so a file already gone is no problem.
void removeFile(const std::filesystem::path& path) noexcept { DeleteFileW(path.c_str()); }

std::string errorText(const std::error_code& ec) {
  // Only this category carries Windows codes. A generic one holds errno values, whose numbers mean
  // other things, so it uses its own message.
  if (ec.category() == std::system_category()) {
    switch (ec.value()) {
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL: return "ディスクがいっぱいです。空きを作ってからやり直してください";
      case ERROR_ACCESS_DENIED: return "アクセスが許可されていません";
      case ERROR_WRITE_PROTECT: return "書き込みが禁止されたディスクです";
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND: return "ファイルまたはフォルダーがありません";
      case ERROR_FILENAME_EXCED_RANGE: return "名前が長すぎます";
      default: return systemMessage(static_cast<DWORD>(ec.value()));
    }
  }
  return ec.message();
}

FileRead detail::readOpenFile(const std::filesystem::path& path, std::uintmax_t limit, bool followLinks,
                              const OpenFileReader& read) {
  FileRead result;
  // FILE_FLAG_BACKUP_SEMANTICS opens a folder too, so that it is told apart.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // All three share flags let other programs go on reading, writing, renaming or deleting the file
  // while it is open here.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      result.status = FileRead::Status::missing;
    } else {
      result.status = FileRead::Status::failed;
      result.error = systemError(code);
    }
    return result;
  }
  // Made only after the handle proved valid; from here on every return closes it.
  const Handle closer{file};
  // A console, a pipe or a device is no file on disk.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    result.status = FileRead::Status::notRegular;
    return result;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    result.status = FileRead::Status::failed;
    result.error = systemError(GetLastError());
    return result;
  }
  // This comes before the link test, so a link to a folder that is opened without following counts
  // as a directory.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    result.status = FileRead::Status::directory;
    return result;
  }
  // FILE_FLAG_OPEN_REPARSE_POINT opened the link itself rather than its target, so the attribute
  // shows up here.
  if (!followLinks && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    result.status = FileRead::Status::link;
    return result;
  }
  // Windows gives the size in two 32-bit halves: high 1 and low 5 make 4294967301 bytes.
  result.size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // The limit itself is allowed; only a larger file is turned away, before anything is read.
  if (result.size > limit) {
    result.status = FileRead::Status::tooLarge;
    return result;
  }
  // Returns the bytes read, 0 at the end of the file, or -1 with ec set. The handle closes when
  // this function returns, so the reader must not keep the lambda.
  return read(result.size, [file](char* to, std::size_t size, std::error_code& ec) {
    DWORD n = 0;
    // ReadFile also takes a 32-bit count, so one call asks for at most 1 GiB and the reader has to
    // expect less than it wanted.
    if (!ReadFile(file, to, static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30)), &n, nullptr)) {
      ec = systemError(GetLastError());
      return -1LL;
    }
    return static_cast<long long>(n);
  });
}

}  // namespace kestrune::paths
