/*
 * Replaces a file by writing the bytes to a uniquely named sibling and renaming that onto the
 * target once the writing has succeeded. Failures come back through `ec`, which the writer and the
 * reader both clear first, so an old error never survives a call. One name mark serves both the
 * suffix of new temporaries and the test that recognises them.
 */
#include "common/atomic_file.h"

#include "common/paths.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace kestrune::files {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTemporaryMark = ".tmp-";

// Unique with all but certainty, within the process and between processes: the time and 64
// random bits from the system's source.
std::string temporarySuffix() {
  std::random_device source;
  // The cast comes before the shift, since moving a 32-bit draw left by 32 would be undefined.
  const unsigned long long bits = (static_cast<unsigned long long>(source()) << 32) ^ source();
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::string(kTemporaryMark) + std::to_string(now) + "-" + std::to_string(bits);
}
}  // namespace

fs::path fromUtf8(std::string_view text) { return paths::fromUtf8(text); }

std::string toUtf8(const fs::path& path) { return paths::toUtf8(path); }

void writeAtomically(const fs::path& target, std::string_view bytes, std::error_code& ec, Access access) {
  ec.clear();
  fs::path temporary = target;
  // `+=` joins without a separator: "a.json" becomes "a.json.tmp-<time>-<bits>", beside the target
  // and not below it.
  temporary += fromUtf8(temporarySuffix());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out && access == Access::ownerOnly) {
      std::error_code modeError;
      fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, modeError);
      // A mode that cannot be set counts as a failed write: no byte follows, and the clean-up
      // below runs.
      if (modeError) out.setstate(std::ios::failbit);
    }
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Pushes the buffered bytes out now, so that a full disk shows in the next check, before the
    // rename.
    if (out) out.flush();
    if (!out) {
      ec = std::make_error_code(std::errc::io_error);
      // Windows does not delete a file that is still open.
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return;
    }
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    // Some file systems refuse to rename over an existing file: the target goes first. A reader
    // in between finds no file, never a partial one.
    std::error_code removed;
    fs::remove(target, removed);
    fs::rename(temporary, target, ec);
  }
  if (ec) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
}

std::optional<std::string> readWhole(const fs::path& file, std::error_code& ec) {
  ec.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::error_code statError;
    const bool exists = fs::exists(file, statError);
    // A missing file leaves `ec` clear, which is how a caller tells it from one that exists but
    // does not open.
    if (statError || exists) ec = statError ? statError : std::make_error_code(std::errc::permission_denied);
    return std::nullopt;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    ec = std::make_error_code(std::errc::io_error);
    return std::nullopt;
  }
  return std::move(content).str();
}

bool isTemporaryName(const fs::path& name) { return toUtf8(name.filename()).find(kTemporaryMark) != std::string::npos; }

}  // namespace kestrune::files
