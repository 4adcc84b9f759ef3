// The parts of common/paths.h that are the same on every platform.
#include "platform/paths.h"

namespace kestrune::paths {

bool createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  if (createNewFile(path, bytes, ec)) return true;
  if (!ec) return false;
  failCreate(ec, path);
}

}  // namespace kestrune::paths
