/*
 * Writes a file by filling a temporary one beside it and moving that over the target, and reads
 * regular files up to a size limit. Both ways of reading hand their result to checkRead, which
 * turns any status but ok into one file error made of readProblem's reason and the shortened path.
 */
#include "platform/atomic_file.h"

#include "common/error.h"
#include "text/unicode.h"

#include <chrono>
#include <random>

namespace kestrune::files {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTemporaryMark = ".tmp-";

// Unique with all but certainty, within the process and between processes: the time and 64
// random bits from the system's source.
std::string temporarySuffix() {
  std::random_device source;
  // The cast comes before the shift because the source yields 32-bit values, and shifting one of
  // those by 32 would be undefined.
  const unsigned long long bits = (static_cast<unsigned long long>(source()) << 32) ^ source();
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::string(kTemporaryMark) + std::to_string(now) + "-" + std::to_string(bits);
}

std::string withThousands(std::uintmax_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for 1048577 that is
    // at i = 1 (6 left) and i = 4 (3 left), giving 1,048,577.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

fs::path fromUtf8(std::string_view text) { return paths::fromUtf8(text); }

std::string toUtf8(const fs::path& path) { return paths::toUtf8(path); }

void writeAtomically(const fs::path& target, std::string_view bytes, std::error_code& ec, Access access) {
  ec.clear();
  fs::path temporary = target;
  // Appending to the name, not adding a path component, keeps the temporary file in the target's
  // own folder, so the move does not have to cross file systems.
  temporary += fromUtf8(temporarySuffix());
  if (!paths::createNewFile(temporary, bytes, ec, access == Access::ownerOnly)) {
    // A refusal that left no error is reported as a name already taken; otherwise the caller would
    // read the clear ec as success.
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    return;
  }
  paths::moveReplacing(temporary, target, ec);
  // The removal is not given ec, so the caller still sees why the move failed.
  if (ec) paths::removeFile(temporary);
}

std::string readProblem(const paths::FileRead& read, std::uintmax_t limit, std::string_view what) {
  const std::string name(what);
  switch (read.status) {
    case paths::FileRead::Status::missing: return name + "が見つかりません";
    case paths::FileRead::Status::directory:
      return name + "として指定されたものはフォルダーです。ファイルを指定してください";
    case paths::FileRead::Status::notRegular:
      return name +
             "として指定されたものは通常のファイルではありません (デバイスや名前付きパイプは読めません)。"
             "ファイルを指定してください";
    case paths::FileRead::Status::link: return name + "はシンボリックリンクです。リンク先のファイルを指定してください";
    case paths::FileRead::Status::tooLarge:
      return name + "が大きすぎます (" + withThousands(read.size) + " バイト、上限は " + withThousands(limit) +
             " バイト)";
    case paths::FileRead::Status::failed:
    // checkRead never asks about ok; it is listed with failed only so that the switch names it.
    case paths::FileRead::Status::ok: break;
  }
  return name + "を読めません (" + paths::errorText(read.error) + ")";
}

// Only the last component is searched, so a folder whose name holds the mark does not make the
// files in it count.
bool isTemporaryName(const fs::path& name) { return toUtf8(name.filename()).find(kTemporaryMark) != std::string::npos; }

namespace {

// A refused or failed read as the file error that names the file and its path.
void checkRead(const paths::FileRead& read, std::uintmax_t limit, std::string_view what, const std::string& path) {
  if (read.status != paths::FileRead::Status::ok)
    throw Error(ErrorKind::file, readProblem(read, limit, what) + ": " + unicode::shortened(path));
}

}  // namespace

std::string readFile(const std::string& path, std::uintmax_t limit, std::string_view what) {
  std::string text;
  checkRead(paths::readRegularFile(paths::fromUtf8(path), limit, true,
                                   [&text](std::size_t size) -> char* {
                                     // The content is read into the very string that is returned,
                                     // so text has to be sized before its buffer is handed out.
                                     text.resize(size);
                                     return text.data();
                                   }),
            limit, what, path);
  return text;
}

void readFileInPieces(const std::string& path, std::uintmax_t limit, std::string_view what, std::size_t pieceSize,
                      const paths::PieceSink& piece) {
  // An error can come after some pieces were delivered, so the receiver must not treat them as
  // complete until this returns.
  checkRead(paths::readRegularFileInPieces(paths::fromUtf8(path), limit, true, pieceSize, piece), limit, what, path);
}

}  // namespace kestrune::files
