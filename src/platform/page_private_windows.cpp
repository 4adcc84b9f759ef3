// The page server's private files and random bytes on Windows: the user's local application-data
// folder is the user's own (its access list admits the user, the system and administrators).
#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/error.h"
#include "platform/page_private.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace kestrune::shell {

void systemRandomBytes(unsigned char* buffer, std::size_t size) {
  // BCRYPT_USE_SYSTEM_PREFERRED_RNG goes with a null algorithm handle, so no provider has to be
  // opened or closed.
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    throw Error(ErrorKind::internal, "no random bytes from the system (BCryptGenRandom)");
}

fs::path privateRuntimeFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (!local || !*local) throw Error(ErrorKind::internal, "no folder of the user's own: LOCALAPPDATA is not set");
  const fs::path folder = fs::path(local) / L"Kestrune" / L"run";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // The creation error is not looked at; what counts is that a folder is there afterwards, whether
  // new or left from an earlier run.
  if (!fs::is_directory(folder, ec)) throw Error(ErrorKind::file, "cannot create the folder " + paths::toUtf8(folder));
  return folder;
}

void writePrivateFile(const fs::path& file, std::string_view text) {
  fs::path part = file;
  part += L".part-" + std::to_wstring(::GetCurrentProcessId());
  {
    // The inner block closes the stream before the move, as an open file could keep Windows from
    // renaming it.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // One test covers opening, writing and flushing, since a failed open leaves the stream in a
    // failed state.
    if (!out.flush()) throw Error(ErrorKind::file, "cannot write " + paths::toUtf8(part));
  }
  // Without MOVEFILE_REPLACE_EXISTING the move would fail whenever the file is already there.
  if (!::MoveFileExW(part.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(part.c_str());
    throw Error(ErrorKind::file, "cannot write " + paths::toUtf8(file));
  }
}

}  // namespace kestrune::shell
