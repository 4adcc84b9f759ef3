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
  // Throws kestrune::Error (kind ValueError) naming the pattern and the position on a bad pattern.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  size_t groupCount() const;
  std::optional<Match> search(std::string_view subject, size_t start = 0) const;
  // Every non-overlapping match from left to right (an empty match advances by one character).
  std::vector<Match> findAll(std::string_view subject) const;
  // Replaces every non-overlapping match; in `replacement` a backslash followed by digits stands
  // for that group (\0 the whole match), "\\\\" for a backslash; a group that did not take part
  // gives the empty text. A reference to a group the pattern lacks throws kestrune::Error.
  std::string replaceAll(std::string_view subject, std::string_view replacement) const;
  // Checks a replacement text against this pattern without applying it (same errors as above).
  void checkReplacement(std::string_view replacement) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kestrune::regex
