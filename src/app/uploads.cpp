/*
 * Receives one file at a time into a folder and keeps the latest under a random id. begin claims
 * the single writing slot and hands out a Writer; its bytes go in through write, and keep then
 * makes the file findable by path. A Writer destroyed without keep deletes its file and frees the
 * slot. mutex_ guards the slot and the kept entry, and the Uploads must outlive its Writer, which
 * calls back into it.
 */
#include "app/uploads.h"

#include "common/error.h"
#include "platform/page_private.h"
#include "platform/paths.h"

#include <array>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune::shell {

namespace {

// Deletes the folder with everything in it, so it must hold nothing but uploads. Errors are
// dropped because the destructor uses this too.
void removeAll(const fs::path& folder) noexcept {
  if (folder.empty()) return;
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// 16 random bytes as lowercase hex: an id that names nothing but the upload.
std::string newId() {
  std::array<unsigned char, 16> bytes{};
  systemRandomBytes(bytes.data(), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  for (unsigned char b : bytes) {
    id += kDigits[b >> 4];
    id += kDigits[b & 15];
  }
  return id;
}

}  // namespace

struct Uploads::Writer::File {
  std::ofstream out;
};

Uploads::Uploads(fs::path folder) : folder_(std::move(folder)) { removeAll(folder_); }

Uploads::~Uploads() { removeAll(folder_); }

std::unique_ptr<Uploads::Writer> Uploads::begin(std::string_view extension) {
  {
    std::lock_guard l(mutex_);
    if (writing_) throw Error(ErrorKind::input, "別のファイルを受け取っています。終わってからもう一度送ってください。");
    // Claimed under the lock, while the file work below runs without it. The refusal above is
    // outside the try, so a second caller's failure does not clear the first one's claim.
    writing_ = true;
  }
  try {
    if (folder_.empty()) throw Error(ErrorKind::file, "受け取ったファイルを置くフォルダーがありません");
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) throw Error(ErrorKind::file, "受け取ったファイルを置くフォルダーを作れません: " + paths::errorText(ec));
    std::string id;
    fs::path file;
    for (;;) {  // the name is random: taken only by a file of this session's own making
      id = newId();
      file = folder_ / paths::fromUtf8(id + std::string(extension));
      // False without an error means the name is taken, so the loop draws another id.
      if (paths::createNewFile(file, {}, ec, true)) break;
      if (ec) paths::failCreate(ec, file);
    }
    auto f = std::make_unique<Writer::File>();
    f->out.open(file, std::ios::binary | std::ios::trunc);
    if (!f->out) {
      paths::removeFile(file);
      throw Error(ErrorKind::file, "受け取ったファイルを書けません: " + paths::toUtf8(file));
    }
    return std::unique_ptr<Writer>(new Writer(*this, std::move(id), std::move(file), std::move(f)));
  } catch (...) {
    std::lock_guard l(mutex_);
    writing_ = false;
    throw;
  }
}

// The path holds only until another upload is kept, which deletes this file.
fs::path Uploads::path(const std::string& id) const {
  std::lock_guard l(mutex_);
  const auto it = kept_.find(id);
  if (it == kept_.end())
    throw Error(ErrorKind::input, "受け取ったファイルがありません。ファイルをもう一度選んでください。");
  return it->second;
}

// Takes the mutex itself, so callers must not hold it. The earlier file goes only once a new one
// is kept: an upload that fails leaves it usable.
void Uploads::finished(const Writer& writer, bool kept) {
  std::lock_guard l(mutex_);
  writing_ = false;
  if (!kept) return;
  for (const auto& [_, file] : kept_) paths::removeFile(file);
  kept_.clear();
  kept_.emplace(writer.id_, writer.path_);
}

Uploads::Writer::Writer(Uploads& owner, std::string id, fs::path path, std::unique_ptr<File> file)
    : owner_(owner), id_(std::move(id)), path_(std::move(path)), file_(std::move(file)) {}

Uploads::Writer::~Writer() {
  if (kept_) return;
  // Closed before removal, since Windows does not delete a file that is still open this way.
  if (file_->out.is_open()) file_->out.close();
  paths::removeFile(path_);
  owner_.finished(*this, false);
}

void Uploads::Writer::write(std::string_view bytes) {
  file_->out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file_->out) throw Error(ErrorKind::file, "受け取ったファイルを書けません (ディスクがいっぱいかもしれません)");
  written_ += bytes.size();
}

// Buffered bytes may reach the disk only now, so a full disk can show here after every write
// succeeded. A second call does nothing.
void Uploads::Writer::close() {
  if (!file_->out.is_open()) return;
  file_->out.close();
  if (!file_->out) throw Error(ErrorKind::file, "受け取ったファイルを書けません (ディスクがいっぱいかもしれません)");
}

std::string Uploads::Writer::keep() {
  // Comes before kept_ is set: if closing throws, the destructor still removes the file and frees
  // the slot.
  close();
  kept_ = true;
  owner_.finished(*this, true);
  return id_;
}

}  // namespace kestrune::shell
