#include "text/regex.h"

#include "common/error.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <thread>

using kestrune::Error;
using kestrune::ErrorKind;
using kestrune::regex::Regex;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> allText(const Regex& re, std::string_view subject) {
  std::vector<std::string> out;
  for (const auto& m : re.findAll(subject)) out.push_back(m.str());
  return out;
}

TEST(Regex, LookAroundOverJapaneseText) {
  const std::string s = "東京 12発 08:15着 09:40発 345";
  const Regex behind("(?<=発)[0-9]+");
  EXPECT_TRUE(allText(behind, s).empty());  // a blank follows every 発
  EXPECT_EQ(allText(behind, "発12 着34 発56"), (std::vector<std::string>{"12", "56"}));

  const Regex ahead("[0-9]{2}:[0-9]{2}(?=着)");
  const auto m = ahead.search(s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(), "08:15");
  EXPECT_EQ(s.substr(m->begin(), m->end() - m->begin()), "08:15");
  EXPECT_FALSE(ahead.search(s, m->end()));

  // A search from an offset still sees the text before it.
  const auto fromOffset = behind.search("発12", std::string("発").size());
  ASSERT_TRUE(fromOffset);
  EXPECT_EQ(fromOffset->str(), "12");
}

TEST(Regex, GroupsThatDidNotTakePart) {
  const Regex re("(a)|(b)");
  EXPECT_EQ(re.groupCount(), 2u);
  const auto m = re.search("xb");
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->groups[1]);
  ASSERT_TRUE(m->groups[2]);
  EXPECT_EQ(*m->groups[2], std::make_pair(size_t{1}, size_t{2}));
  EXPECT_EQ(m->str(1), "");
  EXPECT_EQ(m->str(2), "b");
}

TEST(Regex, EmptyMatchesAdvanceByWholeCharacters) {
  // Each of these would split a multi-byte character if the search stepped by bytes.
  EXPECT_EQ(Regex("").replaceAll("東京", "|"), "|東|京|");
  EXPECT_EQ(Regex("x*").replaceAll("東x京", "-"), "-東--京-");
  EXPECT_EQ(allText(Regex("x*"), "axb"), (std::vector<std::string>{"", "x", "", ""}));
  // After an empty match, a non-empty match at the same place is still found.
  EXPECT_EQ(allText(Regex("\\b|\\w+"), "駅名"), (std::vector<std::string>{"", "駅名", ""}));
  const auto matches = Regex("").findAll("🚃");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[1].begin(), 4u);
}

TEST(Regex, ReplaceAllWithGroupReferences) {
  const struct {
    const char* pattern;
    const char* subject;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"^([A-Z])([0-9]+)$", "M123", "\\2\\1", "123M"},
      {"^[A-Z]", "K1234", "", "1234"},  // drop a leading letter
      {"$^", "1234M", "", "1234M"},     // matches nothing
      {"([0-9]+)", "快速12号 34", "<\\1>", "快速<12>号 <34>"},
      {"(a)|(b)", "ab", "[\\1\\2]", "[a][b]"},  // a group that did not take part is empty
      {"(東)", "東京", "\\0\\0", "東東京"},
      {"a", "a", "\\\\", "\\"},  // escaped backslash
      {"a", "a", "\\n", "\\n"},  // other backslashes stay
      {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "\\10\\1", "ja"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex(c.pattern).replaceAll(c.subject, c.replacement), c.expected) << c.pattern;
  }
}

TEST(Regex, ErrorsNameTheFault) {
  EXPECT_ERROR(Regex("([0-9]+)").replaceAll("12", "\\1-\\3"), ErrorKind::input,
               "置換文字列が存在しないグループ \\3 を参照しています");
  EXPECT_THROW(Regex("a").checkReplacement("\\1"), Error);
  EXPECT_NO_THROW(Regex("(a)").checkReplacement("\\1\\0"));
  // The check happens even when nothing matches.
  EXPECT_THROW(Regex("$^").replaceAll("x", "\\1"), Error);

  // The message names the pattern and the place: here its end.
  EXPECT_ERROR(Regex("東京(駅"), ErrorKind::input, AllOf(HasSubstr("東京(駅"), HasSubstr("4 文字目")));
  EXPECT_THROW(Regex("[z-a]"), Error);
  EXPECT_THROW(Regex("a").search("\xFF"), Error);
  // A scan checks the subject once, up front: bad bytes after many matches are still refused.
  EXPECT_THROW(Regex("a").findAll("a a a a \xFF"), Error);
  EXPECT_THROW(Regex("a").replaceAll("a a a a \xE3\x81", "b"), Error);
}

TEST(Regex, SharedBetweenThreads) {
  const Regex re("(?<=発)([0-9]{2}):([0-9]{2})");
  std::string subject;
  for (int i = 0; i < 200; ++i) subject += "発12:34 着56:78 ";
  std::vector<size_t> counts(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < 20; ++k) counts[t] += re.findAll(subject).size();
    });
  }
  for (auto& th : threads) th.join();
  for (size_t c : counts) EXPECT_EQ(c, 200u * 20u);
}

}  // namespace
