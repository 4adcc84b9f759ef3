#include "oudia/oud_file.h"

#include "common/encoding.h"
#include "common/error.h"
#include "common/paths.h"
#include "oudia/oud_text.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kestrune::oudia {

std::string decodeOudBytes(std::string_view bytes) {
  if (bytes.substr(0, BOM_FOR_UTF8.size()) == BOM_FOR_UTF8) return std::string(bytes.substr(BOM_FOR_UTF8.size()));
  return encoding::toUtf8(bytes, "cp932");
}

std::shared_ptr<OudBox> readOudFile(const std::string& path) {
  std::ifstream in(paths::fromUtf8(path), std::ios::binary);
  if (!in) throw Error(kind::os, "ファイルを開けません: " + path + " (" + std::strerror(errno) + ")");
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw Error(kind::os, "ファイルを読めません: " + path);
  return fromOud(decodeOudBytes(bytes.str()));
}

}  // namespace kestrune::oudia
