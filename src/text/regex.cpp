#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/regex.h"

#include "common/error.h"
#include "text/unicode.h"

#include <pcre2.h>

#include <variant>

namespace kestrune::regex {

namespace {

std::string pcre2Message(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

// One piece of a parsed replacement text: literal text or a group number.
using Piece = std::variant<std::string, size_t>;

std::vector<Piece> parseReplacement(std::string_view replacement, size_t groupCount) {
  std::vector<Piece> pieces;
  std::string literal;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '\\' || i + 1 >= replacement.size()) {
      literal.push_back(c);
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '\\') {
      literal.push_back('\\');
      ++i;
      continue;
    }
    if (next < '0' || next > '9') {
      literal.push_back(c);  // any other backslash stays as written
      continue;
    }
    size_t j = i + 1;
    std::string digits;
    while (j < replacement.size() && replacement[j] >= '0' && replacement[j] <= '9') {
      digits.push_back(replacement[j]);
      ++j;
    }
    size_t group = 0;
    bool tooLarge = digits.size() > 6;
    if (!tooLarge) group = std::stoul(digits);
    if (tooLarge || group > groupCount) {
      throw Error(ErrorKind::input, "置換文字列が存在しないグループ \\" + digits + " を参照しています");
    }
    if (!literal.empty()) pieces.emplace_back(std::move(literal));
    literal.clear();
    pieces.emplace_back(group);
    i = j - 1;
  }
  if (!literal.empty()) pieces.emplace_back(std::move(literal));
  return pieces;
}

}  // namespace

std::string Match::str(size_t group) const {
  if (group >= groups.size() || !groups[group]) return {};
  const auto [b, e] = *groups[group];
  if (e < b) return {};
  return std::string(subject.substr(b, e - b));
}

struct Regex::Impl {
  pcre2_code* code = nullptr;
  size_t groupCount = 0;

  ~Impl() { pcre2_code_free(code); }

  // Match data that frees itself; one per call (or per findAll loop), never shared.
  struct Data {
    explicit Data(const pcre2_code* code) : p(pcre2_match_data_create_from_pattern(code, nullptr)) {
      if (!p) throw Error(ErrorKind::internal, "正規表現の照合用メモリを確保できません");
    }
    ~Data() { pcre2_match_data_free(p); }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    pcre2_match_data* p;
  };

  // Runs one match at `start` with `options`; nullopt when nothing matches.
  std::optional<Match> match(Data& data, std::string_view subject, size_t start, uint32_t options) const {
    const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = pcre2_match(code, s, subject.size(), start, options, data.p, nullptr);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code, s, subject.size(), start, options | PCRE2_NO_JIT, data.p, nullptr);
    }
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) throw Error(ErrorKind::input, "正規表現の照合に失敗しました: " + pcre2Message(rc));
    Match m;
    m.subject = subject;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.p);
    m.groups.resize(groupCount + 1);
    for (size_t g = 0; g <= groupCount; ++g) {
      if (ov[2 * g] == PCRE2_UNSET) continue;
      m.groups[g] = std::make_pair(static_cast<size_t>(ov[2 * g]), static_cast<size_t>(ov[2 * g + 1]));
    }
    return m;
  }

  // Visits the non-overlapping matches from left to right. After an empty match the next try is
  // a non-empty match at the same place; failing that, the search moves on by one character.
  //
  // PCRE2 checks the whole subject for valid UTF-8 on every match call; the scan checks it on the
  // first call only, or a text with many matches would cost time quadratic in its length. Every
  // later start is a match end or a whole character further, so it stays on a character boundary.
  template <class F>
  void forEach(std::string_view subject, F&& visit) const {
    Data data(code);
    size_t pos = 0;
    bool lastEmpty = false;
    uint32_t checked = 0;
    while (pos <= subject.size()) {
      std::optional<Match> m;
      if (lastEmpty) {
        m = match(data, subject, pos, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED | checked);
        if (!m) {
          if (pos >= subject.size()) break;
          pos += unicode::decodeOne(subject, pos).length;
          lastEmpty = false;
          continue;
        }
      } else {
        m = match(data, subject, pos, checked);
        if (!m) break;
      }
      checked = PCRE2_NO_UTF_CHECK;
      // \K in a look-ahead can put the start after the end; treat it as empty at the end.
      const size_t end = std::max(m->end(), m->begin());
      lastEmpty = m->end() <= m->begin();
      visit(*m);
      pos = end;
    }
  }
};

Regex::Regex(std::string_view pattern) : impl_(std::make_unique<Impl>()) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                              &errorCode, &errorOffset, nullptr);
  if (!impl_->code) {
    const size_t charPos = unicode::length(pattern.substr(0, std::min<size_t>(errorOffset, pattern.size())));
    throw Error(ErrorKind::input, "正規表現 \"" + std::string(pattern) + "\" が不正です (" + std::to_string(charPos) +
                                      " 文字目): " + pcre2Message(errorCode));
  }
  uint32_t captures = 0;
  pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  impl_->groupCount = captures;
  // JIT is an optimisation only: without it (e.g. no JIT support) matching still works.
  pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

size_t Regex::groupCount() const { return impl_->groupCount; }

std::optional<Match> Regex::search(std::string_view subject, size_t start) const {
  if (start > subject.size()) return std::nullopt;
  Impl::Data data(impl_->code);
  return impl_->match(data, subject, start, 0);
}

std::vector<Match> Regex::findAll(std::string_view subject) const {
  std::vector<Match> out;
  impl_->forEach(subject, [&](const Match& m) { out.push_back(m); });
  return out;
}

void Regex::checkReplacement(std::string_view replacement) const { parseReplacement(replacement, impl_->groupCount); }

std::string Regex::replaceAll(std::string_view subject, std::string_view replacement) const {
  const std::vector<Piece> pieces = parseReplacement(replacement, impl_->groupCount);
  std::string out;
  out.reserve(subject.size());
  size_t copied = 0;
  impl_->forEach(subject, [&](const Match& m) {
    const size_t begin = std::min(m.begin(), m.end());
    out.append(subject.substr(copied, begin - copied));
    for (const Piece& p : pieces) {
      if (const auto* text = std::get_if<std::string>(&p))
        out.append(*text);
      else
        out.append(m.str(std::get<size_t>(p)));
    }
    copied = std::max(m.begin(), m.end());
  });
  out.append(subject.substr(copied));
  return out;
}

}  // namespace kestrune::regex
