#pragma once
// The files the page sends to the program (a feed's .zip), kept for the page's session in a
// folder of the user's private runtime folder. Every file gets a name of the program's choosing:
// the page refers to an upload by the id it was answered, never by a path.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrune::shell {

class Uploads {
 public:
  // The session's folder is `folder` (none: every upload is refused), made when the first upload
  // begins. Whatever is there now was
  // left by a session that ended without removing it (the folder is the one page server's, which
  // holds its port alone) and is removed.
  explicit Uploads(std::filesystem::path folder);
  // Removes the folder with every upload in it.
  ~Uploads();
  Uploads(const Uploads&) = delete;
  Uploads& operator=(const Uploads&) = delete;

  // One upload on its way: a new file, written as the bytes arrive. Destroyed before keep(), it
  // removes its file.
  class Writer {
   public:
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    // Appends `bytes`; throws kestrune::Error (kind file) when the disk takes them not.
    void write(std::string_view bytes);
    std::size_t written() const { return written_; }
    const std::filesystem::path& path() const { return path_; }
    // Closes the file (so that it can be read whole); throws kestrune::Error (kind file) when the
    // last bytes cannot be written.
    void close();
    // The file is whole: it becomes the session's upload (the one before it is removed), and its
    // id is returned. Throws kestrune::Error (kind file) when it cannot be closed.
    std::string keep();

   private:
    friend class Uploads;
    struct File;
    Writer(Uploads& owner, std::string id, std::filesystem::path path, std::unique_ptr<File> file);
    Uploads& owner_;
    std::string id_;
    std::filesystem::path path_;
    std::unique_ptr<File> file_;
    std::size_t written_ = 0;
    bool kept_ = false;
  };

  // Begins an upload whose file ends in `extension` (".zip"). Throws kestrune::Error: kind file when
  // the folder or the file cannot be made, kind input while another upload is on its way (one at
  // a time, so that the disk holds at most the kept upload and one more).
  std::unique_ptr<Writer> begin(std::string_view extension);

  // The file of the upload `id`; an input error when the session holds no such upload (an older one is
  // gone once a newer one is kept).
  std::filesystem::path path(const std::string& id) const;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  void finished(const Writer& writer, bool kept);

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  bool writing_ = false;
  std::map<std::string, std::filesystem::path> kept_;  // at most one
};

}  // namespace kestrune::shell
