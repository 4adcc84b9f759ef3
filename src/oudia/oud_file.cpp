#include "oudia/oud_file.h"

#include "common/error.h"
#include "oudia/oud_text.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "text/encoding.h"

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

std::optional<size_t> firstInvalidUtf8(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = b[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
      len = 2;
    else if (c == 0xE0)
      len = 3, lo = 0xA0;
    else if (c == 0xED)
      len = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF)
      len = 3;
    else if (c == 0xF0)
      len = 4, lo = 0x90;
    else if (c == 0xF4)
      len = 4, hi = 0x8F;  // nothing above U+10FFFF
    else if (c >= 0xF1 && c <= 0xF3)
      len = 4;
    else
      return i;
    if (i + len > n || b[i + 1] < lo || b[i + 1] > hi) return i;
    for (size_t k = 2; k < len; ++k)
      if (b[i + k] < 0x80 || b[i + k] > 0xBF) return i;
    i += len;
  }
  return std::nullopt;
}

std::string decodeOudBytes(std::string_view bytes) {
  if (bytes.substr(0, BOM_FOR_UTF8.size()) == BOM_FOR_UTF8) {
    std::string_view text = bytes.substr(BOM_FOR_UTF8.size());
    if (auto bad = firstInvalidUtf8(text))
      throw Error(ErrorKind::input, "UTF-8 として読めないバイト列です " + position(*bad + BOM_FOR_UTF8.size()));
    return std::string(text);
  }
  std::optional<size_t> badUtf8 = firstInvalidUtf8(bytes);
  if (!badUtf8) {
    bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return std::string(bytes);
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

std::shared_ptr<OudBox> readOudFile(const std::string& path) {
  OudReading reading;
  return readOudFile(path, reading);
}

std::shared_ptr<OudBox> readOudFile(const std::string& path, OudReading& reading) {
  return fromOud(decodeOudBytes(files::readFile(path, files::kRecordFileLimit, "ファイル")), reading);
}

}  // namespace kestrune::oudia
