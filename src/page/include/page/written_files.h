#pragma once
// The files written in one run of the page server, numbered in the order they were written: the
// page names a file by its number, never by a path, to open it or its folder.
#include <boost/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrune::shell {

class WrittenFiles {
 public:
  // Adds a written file (its full path, UTF-8); returns its number, from 1.
  int add(const std::string& path);
  // The path of file `id`; nothing for a number not given out.
  std::optional<std::string> path(long long id) const;
  // [{"id", "name", "folder"}, ...], the latest first.
  boost::json::array list() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
};

}  // namespace kestrune::shell
