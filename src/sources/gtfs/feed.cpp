/*
 * Gives one reading interface over two kinds of feed. Feed::open looks at what the path is and
 * picks a backend: a directory becomes a FolderStorage, a regular file a ZipStorage, and anything
 * else is an error. Feed then forwards its calls to that backend through a shared_ptr, so copies
 * of a Feed use the same open archive. Both backends read into one buffer and hand out views of
 * it, so a piece must be used or copied before its callback returns.
 */
#include "sources/gtfs/feed.h"

#include "common/error.h"
#include "platform/paths.h"

#include <fmt/format.h>
#include <zip.h>

#include <array>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace kestrune::gtfs {

namespace {

// The buffer size of both backends. A file of 600 KiB in a folder arrives as pieces of 256, 256
// and 88 KiB.
constexpr std::size_t kPiece = std::size_t{256} * 1024;

[[noreturn]] void failRead(std::string_view name, const std::string& reason) {
  throw Error(ErrorKind::file, fmt::format("{} を読めません: {}", name, reason));
}

}  // namespace

class Feed::Storage {
 public:
  virtual ~Storage() = default;
  virtual bool has(std::string_view name) const = 0;
  virtual void read(std::string_view name, const std::function<void(std::string_view)>& piece) const = 0;
};

namespace {

class FolderStorage final : public Feed::Storage {
 public:
  explicit FolderStorage(std::filesystem::path folder) : folder_(std::move(folder)) {}

  bool has(std::string_view name) const override {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception.
    return std::filesystem::is_regular_file(folder_ / paths::fromUtf8(name), ec);
  }

  void read(std::string_view name, const std::function<void(std::string_view)>& piece) const override {
    std::ifstream in(folder_ / paths::fromUtf8(name), std::ios::binary);
    if (!in) failRead(name, "開けません");
    std::vector<char> buffer(kPiece);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      // The last read usually comes up short and sets the fail bit, yet gcount still counts its
      // bytes, so they are handed on before the loop tests the stream. After the loop, only bad()
      // tells a real error from the end of the file.
      const auto got = static_cast<std::size_t>(in.gcount());
      if (got > 0) piece(std::string_view(buffer.data(), got));
    }
    if (in.bad()) failRead(name, "読み込みに失敗しました");
  }

 private:
  std::filesystem::path folder_;
};

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Why the zip library refused, in the user's words; a reason it has no words for here keeps the
// library's own text.
std::string zipReason(const zip_error_t& error) {
  switch (zip_error_code_zip(&error)) {
    case ZIP_ER_NOZIP: return "zip ファイルではありません";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF: return "zip ファイルが壊れているか途中で切れています";
    case ZIP_ER_CRC: return "データが壊れています (CRC が合いません)";
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "圧縮データが壊れています";
    case ZIP_ER_COMPNOTSUPP: return "対応していない圧縮方式です";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return "暗号化された zip ファイルは読めません";
    case ZIP_ER_MULTIDISK: return "複数に分割された zip ファイルは読めません";
    case ZIP_ER_MEMORY: return "メモリが足りません";
    case ZIP_ER_NOENT: return "ファイルがありません";
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return "ファイルを読めません";
    default: return zip_error_strerror(const_cast<zip_error_t*>(&error));
  }
}

class ZipStorage final : public Feed::Storage {
 public:
  explicit ZipStorage(const std::filesystem::path& path) {
    int code = 0;
    zip_.reset(zip_open(paths::toUtf8(path).c_str(), ZIP_RDONLY, &code));
    if (!zip_) {
      zip_error_t error;
      zip_error_init_with_code(&error, code);
      // The reason is copied into a string first, because zip_error_fini releases the text that
      // zip_error_strerror may have returned.
      const std::string reason = zipReason(error);
      zip_error_fini(&error);
      throw Error(ErrorKind::file,
                  fmt::format("フィード「{}」を zip として開けません: {}", paths::toUtf8(path), reason));
    }
    // The files lie at the top of the archive, or all in its one top folder.
    if (zip_name_locate(zip_.get(), "stops.txt", 0) < 0) {
      std::optional<std::string> folder;
      const zip_int64_t n = zip_get_num_entries(zip_.get(), 0);
      for (zip_int64_t i = 0; i < n; ++i) {
        const char* entry = zip_get_name(zip_.get(), static_cast<zip_uint64_t>(i), 0);
        if (!entry) continue;
        const std::string_view e(entry);
        const auto slash = e.find('/');
        // "feed/stops.txt" qualifies and gives the prefix "feed/"; "a/b/stops.txt" does not, since
        // "b/stops.txt" remains after its first slash. With two candidates prefix_ stays empty, so
        // has("stops.txt") is false.
        if (slash == std::string_view::npos || e.substr(slash + 1) != "stops.txt") continue;
        if (folder) return;  // two candidates: neither is taken
        folder = std::string(e.substr(0, slash + 1));
      }
      if (folder) prefix_ = *folder;
    }
  }

  bool has(std::string_view name) const override { return locate(name).has_value(); }

  void read(std::string_view name, const std::function<void(std::string_view)>& piece) const override {
    const auto index = locate(name);
    if (!index) failRead(name, "zip にありません");
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip_.get(), *index, 0));
    // A failure to open an entry is recorded on the archive, a failure to read it on the file
    // handle, so each is asked of its own object.
    if (!file) failRead(name, zipReason(*zip_get_error(zip_.get())));
    std::vector<char> buffer(kPiece);
    for (;;) {
      const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
      if (got < 0) failRead(name, zipReason(*zip_file_get_error(file.get())));
      if (got == 0) break;
      piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
  }

 private:
  std::optional<zip_uint64_t> locate(std::string_view name) const {
    // With the prefix "feed/", "trips.txt" is looked up as "feed/trips.txt". The copy also
    // supplies the terminating null that a view may lack.
    const std::string full = prefix_ + std::string(name);
    const zip_int64_t i = zip_name_locate(zip_.get(), full.c_str(), 0);
    if (i < 0) return std::nullopt;
    return static_cast<zip_uint64_t>(i);
  }

  std::unique_ptr<zip_t, ZipCloser> zip_;
  std::string prefix_;
};

}  // namespace

Feed Feed::open(const std::filesystem::path& path) {
  std::error_code ec;
  // A missing path does not throw here: its status is neither a directory nor a regular file, so
  // it reaches the error below.
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) return Feed(std::make_shared<FolderStorage>(path));
  if (!std::filesystem::is_regular_file(status))
    throw Error(ErrorKind::file, fmt::format("フィード「{}」がありません (zip ファイルかフォルダを指定してください)",
                                             paths::toUtf8(path)));
  return Feed(std::make_shared<ZipStorage>(path));
}

bool Feed::has(std::string_view name) const { return storage_->has(name); }

void Feed::read(std::string_view name, const std::function<void(std::string_view)>& piece) const {
  storage_->read(name, piece);
}

}  // namespace kestrune::gtfs
