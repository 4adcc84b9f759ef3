/*
 * Keeps the paths of written files in memory, numbered from 1 in the order they were added. Each
 * method takes the same mutex, and paths are only appended here, so an id goes on naming the same
 * path.
 */
#include "page/written_files.h"

#include "platform/paths.h"

namespace kestrune::shell {

int WrittenFiles::add(const std::string& path) {
  std::lock_guard l(mutex_);
  paths_.push_back(path);
  return static_cast<int>(paths_.size());
}

std::optional<std::string> WrittenFiles::path(long long id) const {
  std::lock_guard l(mutex_);
  if (id < 1 || id > static_cast<long long>(paths_.size())) return std::nullopt;
  return paths_[static_cast<size_t>(id - 1)];
}

boost::json::array WrittenFiles::list() const {
  std::lock_guard l(mutex_);
  boost::json::array out;
  // Newest first; testing before the decrement ends the loop at zero, and on an empty list, though
  // i is unsigned.
  for (size_t i = paths_.size(); i-- > 0;) {
    const auto p = paths::fromUtf8(paths_[i]);
    out.push_back(boost::json::object{{"id", static_cast<long long>(i + 1)},
                                      {"name", paths::toUtf8(p.filename())},
                                      {"folder", paths::toUtf8(p.parent_path())}});
  }
  return out;
}

}  // namespace kestrune::shell
