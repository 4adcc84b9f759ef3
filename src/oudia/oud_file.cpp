#include "oudia/oud_file.h"

#include "common/error.h"
#include "oudia/oud_text.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kestrune::oudia {
namespace {

std::string position(size_t offset) { return "(" + std::to_string(offset + 1) + " バイト目)"; }

// The offset of the first character that CP932 cannot read, or none. The decoder says only
// whether a text can be read, so on failure the bad character is found by halving: the
// characters are cut at their CP932 lengths, and the shortest failing prefix ends at it.
std::optional<size_t> firstInvalidCp932(std::string_view bytes) {
  auto readable = [](std::string_view b) {
    try {
      encoding::toUtf8(b, "cp932");
      return true;
    } catch (const Error&) {
      return false;
    }
  };
  if (readable(bytes)) return std::nullopt;
  std::vector<size_t> starts;
  for (size_t i = 0; i < bytes.size(); i += isShiftJisLead(static_cast<unsigned char>(bytes[i])) ? 2 : 1)
    starts.push_back(i);
  // The prefix of the first `lo` characters reads, the one of the first `hi` characters does not.
  size_t lo = 0, hi = starts.size();
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (readable(bytes.substr(0, mid < starts.size() ? starts[mid] : bytes.size())))
      lo = mid;
    else
      hi = mid;
  }
  return starts.empty() ? 0 : starts[lo];
}

}  // namespace

std::string decodeOudBytes(std::string bytes) {
  if (std::string_view(bytes).starts_with(BOM_FOR_UTF8)) {
    const size_t valid = unicode::validUtf8Prefix(std::string_view(bytes).substr(BOM_FOR_UTF8.size()));
    if (valid + BOM_FOR_UTF8.size() < bytes.size())
      throw Error(ErrorKind::input, "UTF-8 として読めないバイト列です " + position(valid + BOM_FOR_UTF8.size()));
    bytes.erase(0, BOM_FOR_UTF8.size());
    return bytes;
  }
  const size_t validUtf8 = unicode::validUtf8Prefix(bytes);
  std::optional<size_t> badUtf8;
  if (validUtf8 < bytes.size()) badUtf8 = validUtf8;
  if (!badUtf8) {
    bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return bytes;
  }
  try {
    // The editors' backslashes are ASCII: dropping them leaves every other byte as readable as it
    // was, so a failure's position is found in the file's own bytes.
    return encoding::toUtf8(dropEditorBackslashes(bytes), "cp932");
  } catch (const Error&) {
    std::string message = "CP932 として読めないバイト列です " + position(firstInvalidCp932(bytes).value_or(0));
    if (badUtf8) message += "。UTF-8 としても読めません " + position(*badUtf8);
    throw Error(ErrorKind::input, message);
  }
}

std::unique_ptr<OuDia> readOudFile(const std::string& path) {
  OudReading reading;
  return readOudFile(path, reading);
}

std::unique_ptr<OuDia> readOudFile(const std::string& path, OudReading& reading) {
  return fromOud(decodeOudBytes(files::readFile(path, files::kRecordFileLimit, "ファイル")), reading);
}

}  // namespace kestrune::oudia
