#pragma once
// A GTFS feed: the CSV files of a folder, or of a .zip (at its top, or in its one top folder).
// Files are read in pieces, so a file of any size is read in bounded memory.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kestrune::gtfs {

class Feed {
 public:
  // Opens a folder, or a file as a zip. Throws kestrune::Error (kind file) when the path is neither
  // a folder nor a readable zip, with the reason.
  static Feed open(const std::filesystem::path& path);

  // Whether the feed has a file of that name ("stops.txt").
  bool has(std::string_view name) const;
  // Hands the bytes of the file `name` to `piece`, in order, in pieces of up to a few hundred
  // kilobytes. Throws kestrune::Error (kind file) when the file cannot be read.
  void read(std::string_view name, const std::function<void(std::string_view piece)>& piece) const;

  class Storage;  // a folder's or a zip's

 private:
  explicit Feed(std::shared_ptr<const Storage> storage) : storage_(std::move(storage)) {}
  std::shared_ptr<const Storage> storage_;
};

}  // namespace kestrune::gtfs
