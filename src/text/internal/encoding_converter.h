#pragma once
// The platform's character converter behind encoding.h: glibc iconv on Linux
// (encoding_converter_posix.cpp), tables taken from glibc on Windows
// (encoding_converter_windows.cpp). Both give the same answers for the charsets below.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::encoding::detail {

// Appends the Shift_JIS (JIS X 0208 form, glibc's "SHIFT_JIS") bytes of `utf8` to `out`, in one
// pass. Stops at the first character that has no code, or at the first byte that is not UTF-8,
// and returns its offset in `utf8`; std::nullopt when everything was converted.
std::optional<size_t> toShiftJis(std::string_view utf8, std::string& out);

// Reads bytes of one charset as UTF-8.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Appends the UTF-8 text of `bytes` to `out`. Stops at the first byte that cannot be read (or a
  // sequence cut off at the end) and returns its offset in `bytes`; std::nullopt when everything
  // was read. The decoder starts afresh (initial shift state) on every call.
  virtual std::optional<size_t> run(std::string_view bytes, std::string& out) = 0;
};

// A decoder for `charset`, already mapped by the caller: "CP932" (every Shift_JIS label), "EUC-JP"
// (every EUC-JP label, read in its Microsoft form where available), or another name as written
// (never UTF-8, which the caller reads itself). nullptr when the platform does not know it.
std::unique_ptr<Decoder> openDecoder(const std::string& charset);

}  // namespace kestrune::encoding::detail
