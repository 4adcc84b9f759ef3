// The CSV reading every file of a feed goes through.
#include "csv_table.h"
#include "feed_files.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace kestrune::gtfs {
namespace {

using ::testing::ElementsAre;
using testing::FolderFeed;
using ::testing::HasSubstr;

struct Read {
  std::vector<std::string> values;  // "line:a|b" per record, with the columns a and b
};

// Reads x.txt's columns a and b (b optional) from a one-file feed.
Read readAB(const std::string& text) {
  FolderFeed folder(testing::FeedFiles{{"x.txt", text}});
  Read read;
  std::size_t a = 0;
  std::optional<std::size_t> b;
  readTable(
      folder.feed(), "x.txt",
      [&](const Header& h) {
        a = h.column("a");
        b = h.optional("b");
      },
      [&](const Row& row) {
        read.values.push_back(std::to_string(row.line) + ":" + std::string(row[a]) + "|" + std::string(row[b]));
      });
  return read;
}

TEST(CsvTable, ReadsFieldsAsRfc4180WritesThem) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      {"LF", "a,b\n1,2\n3,4\n", {"2:1|2", "3:3|4"}},
      {"CR LF, no final break", "a,b\r\n1,2\r\n3,4", {"2:1|2", "3:3|4"}},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "a,b\n1,2\n",
       {"2:1|2"}},
      {"columns by name, unknown ones ignored", "z,b,y,a\n9,2,8,1\n", {"2:1|2"}},
      {"no column b", "a\n1\n", {"2:1|"}},
      {"blanks around fields trimmed", "a , b\n 1 ,\t2 \n", {"2:1|2"}},
      {"quoted comma, quote and blanks", "a,b\n\"x,y\",\"say \"\"hi\"\" \"\n", {"2:x,y|say \"hi\" "}},
      {"quoted line break: the next record's line counts it",
       "a,b\n\"one\r\ntwo\",2\n3,4\n",
       {"2:one\r\ntwo|2", "4:3|4"}},
      {"blank lines skipped, lines still counted", "a,b\n\n1,2\n\r\n3,4\n", {"3:1|2", "5:3|4"}},
      {"a short record reads empty fields", "a,b,c\n1\n", {"2:1|"}},
      {"header only", "a,b\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(readAB(c.text).values, c.values) << c.what;
}

TEST(CsvTable, ReadsARecordThatSpansThePiecesOfALargeFile) {
  // Past the feed's piece size, with a quoted field across the boundaries.
  std::string text = "a,b\n";
  for (int i = 0; i < 40000; ++i) text += std::to_string(i) + ",\"x\ny\"\n";
  const Read read = readAB(text);
  ASSERT_EQ(read.values.size(), 40000u);
  EXPECT_EQ(read.values.back(), std::to_string(2 + 2 * 39999) + ":39999|x\ny");
}

TEST(CsvTable, FailsOnWhatIsNoCsvWithTheFileAndLine) {
  EXPECT_ERROR(readAB("a,b\n1,2\n\"open,3\n4,5\n"), ErrorKind::input, "x.txt の 3 行目: 引用符が閉じていません");
  EXPECT_ERROR(readAB("a,b\n1,2\n\"x\"y,3\n"), ErrorKind::input, HasSubstr("x.txt の 3 行目: CSV として読めません"));
  EXPECT_ERROR(readAB(""), ErrorKind::input, "x.txt の 1 行目: 見出しの行がありません");
  EXPECT_ERROR(readAB("b,c\n1,2\n"), ErrorKind::input, "x.txt の 1 行目 (a): 列 a がありません");
}

TEST(CsvTable, RefusesARecordPastTheBound) {
  const std::string open = "a,b\n1,2\n\"" + std::string(kMaxRecordBytes, 'x') + "\",3\n";
  EXPECT_ERROR(readAB(open), ErrorKind::input, HasSubstr("x.txt の 3 行目: 1 件の記録が"));
}

TEST(CsvTable, AHandlersFailureEndsTheReadWithItsOwnError) {
  FolderFeed folder(testing::FeedFiles{{"x.txt", "a\n1\n2\n3\n"}});
  std::vector<std::size_t> lines;
  EXPECT_ERROR(readTable(
                   folder.feed(), "x.txt", [](const Header& h) { h.column("a"); },
                   [&](const Row& row) {
                     lines.push_back(row.line);
                     if (row[0] == "2") row.fail("a", "だめです");
                   }),
               ErrorKind::input, "x.txt の 3 行目 (a): だめです");
  EXPECT_THAT(lines, ElementsAre(2u, 3u));
}

// A large file's records reach the handler on a second thread, batch by batch: still one call at a
// time in the file's order, and the first failure in that order is the one thrown.
TEST(CsvTable, ALargeFileKeepsItsOrderAndItsFirstFailure) {
  std::string text = "a\n";
  for (int i = 1; i <= 20000; ++i) text += std::to_string(i) + "\n";
  const std::string broken = text + "\"x\"y\n";  // no CSV, on line 20002
  FolderFeed folder(testing::FeedFiles{{"x.txt", text}, {"broken.txt", broken}});
  auto read = [&](const char* file, int failAt, std::vector<int>& seen) {
    readTable(
        folder.feed(), file, [](const Header& h) { h.column("a"); },
        [&](const Row& row) {
          const int v = std::stoi(std::string(row[0]));
          seen.push_back(v);
          if (v == failAt) row.fail("a", "だめです");
        });
  };
  std::vector<int> seen;
  read("x.txt", 0, seen);
  std::vector<int> all(20000);
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(seen, all);

  // The handler's failure at line 9002 comes before the file's fault at its end.
  seen.clear();
  EXPECT_ERROR(read("broken.txt", 9001, seen), ErrorKind::input, "broken.txt の 9002 行目 (a): だめです");
  EXPECT_EQ(seen.size(), 9001u);
  EXPECT_EQ(seen.back(), 9001);

  // Every record before the fault reaches the handler, then the fault is thrown.
  seen.clear();
  EXPECT_ERROR(read("broken.txt", 0, seen), ErrorKind::input,
               HasSubstr("broken.txt の 20002 行目: CSV として読めません"));
  EXPECT_EQ(seen, all);
}

}  // namespace
}  // namespace kestrune::gtfs
