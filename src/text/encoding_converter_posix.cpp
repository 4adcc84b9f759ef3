// The converter over glibc iconv (Linux).
#include "encoding_converter.h"

#include "common/error.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace kestrune::encoding::detail {

namespace {

// An iconv descriptor that closes itself.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is how iconv_open reports failure.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in` in one pass into `out`, growing the output in large steps. Stops at the first
  // byte that cannot be converted and returns its offset in `in` (errno EILSEQ, or EINVAL for a
  // sequence cut off at the end); std::nullopt when everything was converted.
  std::optional<size_t> run(std::string_view in, std::string& out, size_t sizeHint) {
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    size_t used = out.size();
    out.resize(used + sizeHint + 16);
    while (true) {
      char* outPtr = out.data() + used;
      size_t outLeft = out.size() - used;
      const size_t rc = iconv(cd_, inLeft ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
      used = static_cast<size_t>(outPtr - out.data());
      if (rc != static_cast<size_t>(-1)) {
        if (inLeft == 0) break;
        continue;
      }
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      out.resize(used);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
      return static_cast<size_t>(inPtr - in.data());
    }
    // Flush any pending shift sequence.
    while (true) {
      char* outPtr = out.data() + used;
      size_t outLeft = out.size() - used;
      const size_t rc = iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
      used = static_cast<size_t>(outPtr - out.data());
      if (rc == static_cast<size_t>(-1) && errno == E2BIG) {
        out.resize(out.size() * 2 + 16);
        continue;
      }
      break;
    }
    out.resize(used);
    return std::nullopt;
  }

 private:
  iconv_t cd_;
};

class IconvDecoder : public Decoder {
 public:
  explicit IconvDecoder(const std::string& charset) : conv_("UTF-8", charset.c_str()) {}
  bool ok() const { return conv_.ok(); }
  // A page with many unreadable bytes is read in many calls: start each with a modest output
  // buffer (it doubles as needed), so that a call does not cost the size of the whole rest.
  std::optional<size_t> run(std::string_view bytes, std::string& out) override {
    return conv_.run(bytes, out, std::min<size_t>(bytes.size() * 3, 4096));
  }

 private:
  Converter conv_;
};

}  // namespace

std::optional<size_t> toShiftJis(std::string_view utf8, std::string& out) {
  Converter conv("SHIFT_JIS", "UTF-8");
  if (!conv.ok()) throw Error(ErrorKind::internal, "Shift_JIS への変換を用意できません");
  // Shift_JIS needs at most two bytes for a character that takes at least one in UTF-8.
  return conv.run(utf8, out, utf8.size() * 2);
}

std::unique_ptr<Decoder> openDecoder(const std::string& charset) {
  if (charset == "EUC-JP") {
    auto ms = std::make_unique<IconvDecoder>("EUC-JP-MS");
    if (ms->ok()) return ms;
  }
  auto decoder = std::make_unique<IconvDecoder>(charset);
  if (!decoder->ok()) return nullptr;
  return decoder;
}

}  // namespace kestrune::encoding::detail
