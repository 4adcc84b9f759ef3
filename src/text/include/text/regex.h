#pragma once
// Regular expressions over UTF-8 text (PCRE2 with UTF and UCP: look-behind and look-ahead work;
// note that \d also matches full-width digits, so write [0-9] where ASCII digits are meant).
// A Regex is immutable after construction and may be used from several threads at once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::regex {

struct Match {
  // Byte ranges of the whole match (index 0) and of each group; std::nullopt for a group that
  // did not take part.
  std::vector<std::optional<std::pair<size_t, size_t>>> groups;
  std::string_view subject;

  size_t begin() const { return groups[0]->first; }
  size_t end() const { return groups[0]->second; }
  std::string str(size_t group = 0) const;  // empty for a group that did not take part
};

class Regex {
 public:
  // Throws kestrune::Error (kind input) naming the pattern and the position (in characters,
  // counted from 0) on a bad pattern.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  size_t groupCount() const;
  // The first match at or after byte offset `start` (text before `start` is still seen by a
  // look-behind). Subjects must be valid UTF-8: other bytes throw kestrune::Error (kind input).
  std::optional<Match> search(std::string_view subject, size_t start = 0) const;
  // Every non-overlapping match from left to right. After an empty match, a non-empty match at the
  // same place is tried next; failing that the search moves on by one whole character. So "x*" in
  // "axb" matches "" at 0, "x" at 1, "" at 2 and "" at 3.
  std::vector<Match> findAll(std::string_view subject) const;
  // Replaces every non-overlapping match; in `replacement` a backslash followed by digits stands
  // for that group (\0 the whole match), "\\\\" for a backslash; a group that did not take part
  // gives the empty text. All digits after the backslash form the number ("\\10" is group 10).
  // Any other backslash is kept as written. A reference to a group the pattern lacks throws
  // kestrune::Error (kind input).
  std::string replaceAll(std::string_view subject, std::string_view replacement) const;
  // Checks a replacement text against this pattern without applying it (same errors as above).
  void checkReplacement(std::string_view replacement) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune::regex
