// `kestrune inspect`: the display text, the summary and the file written back as read.
#include "cli/commands.h"

#include "shell_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;
using testing::TempDir;

// Runs the inspect command in-process through inspect(), which catches both streams in strings and
// returns them with the exit code. The tests compare this output with literal text or with a twin
// fixture. Exit code 0 means the file was shown, 1 that it could not be read or decoded, and 2
// that the arguments were wrong.
const std::string kDir = std::string(KESTRUNE_FIXTURES) + "/oudia/";

struct Outcome {
  int exitCode;
  std::string out, err;
};

Outcome inspect(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = runInspect(args, out, err);
  return {code, out.str(), err.str()};
}

// Drops each CR, wherever it stands, because the command's output is compared with plain LF line
// ends.
std::string withoutCr(std::string s) {
  std::erase(s, '\r');
  return s;
}

TEST(Inspect, SummaryNamesLineStationsTypesAndTrainsPerDia) {
  const std::string expected =
      "路線: 早瀬川線\n"
      "駅: 3\n  北浜\n  中町\n  南台.\n"
      "種別: 2\n"
      "ダイヤ: 1\n  平日: 下り 3 本, 上り 1 本\n";
  for (const char* file : {"notes.oud", "notes-utf8.oud"}) {
    Outcome r = inspect({"--summary", kDir + file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected) << file;
  }
  // A file with several dias and no line name.
  TempDir dir;
  const auto path = dir.path / "two.oud2";
  // The mark is a literal of its own because the F of FileType would otherwise be read as one more
  // hex digit of \xBF. The temporary stream closes at the end of the statement, so the file is
  // complete before inspect reads it.
  std::ofstream(path, std::ios::binary)
      << "\xEF\xBB\xBF"
         "FileType=OuDiaSecond.1.09\r\nRosen.\r\nDia.\r\nDiaName=平日\r\n"
         "Kudari.\r\nRessya.\r\n.\r\nRessya.\r\n.\r\n.\r\n.\r\nDia.\r\nDiaName=休日\r\n"
         "Nobori.\r\nRessya.\r\n.\r\n.\r\n.\r\n.";
  Outcome two = inspect({path.string(), "--summary"});
  EXPECT_EQ(two.out, "路線: \n駅: 0\n種別: 0\nダイヤ: 2\n  平日: 下り 2 本, 上り 0 本\n  休日: 下り 0 本, 上り 1 本\n");
}

TEST(Inspect, RewriteGivesTheFileBackAsUtf8WithoutMark) {
  for (const char* file : {"notes.oud", "hmm-times.oud2"}) {
    Outcome r = inspect({"--rewrite", kDir + file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string utf8Twin = std::string(file) == "notes.oud" ? "notes-utf8.oud" : "hmm-times-nobom.oud2";
    std::string expected = withoutCr(testing::readBytes(kDir + utf8Twin));
    // The output ends with a line feed even where the fixture's last line has none.
    if (expected.back() != '\n') expected += '\n';
    EXPECT_EQ(r.out, expected) << file;
  }
}

TEST(Inspect, DisplayTextAndFailures) {
  Outcome shown = inspect({kDir + "hmm-times.oud2"});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_THAT(shown.out, HasSubstr("\"@Comment\": [\"===まえがき====\"]"));
  EXPECT_THAT(shown.out, HasSubstr("\"dep\": \"607\""));

  TempDir dir;
  const auto bad = dir.path / "bad.oud2";
  // The error counts bytes from 1 and includes the mark: 3 for the mark, 8 for the first line with
  // its CRLF and 9 for "Rosenmei=" make 20, so \x93 is byte 21.
  std::ofstream(bad, std::ios::binary) << "\xEF\xBB\xBFRosen.\r\nRosenmei=\x93\x8C\r\n.";
  for (const char* mode : {"--summary", "--rewrite"}) {
    Outcome r = inspect({mode, bad.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "inspect: 入力エラー: UTF-8 として読めないバイト列です (21 バイト目)\n");
  }
  Outcome missing = inspect({(dir.path / "none.oud").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("ファイルエラー: "));

  // No file, an option alone, a repeated option, an unknown option and two files. "f" need not
  // exist: code 2 instead of 1 shows that the arguments are judged first.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--summary"}, {"--rewrite", "--rewrite", "f"}, {"--all", "f"}, {"f", "g"}}) {
    Outcome r = inspect(args);
    EXPECT_EQ(r.exitCode, 2) << args.size();
    EXPECT_THAT(r.err, HasSubstr("kestrune inspect [--summary | --rewrite] FILE"));
  }
  Outcome both = inspect({"--summary", "--rewrite", "f"});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_THAT(both.err, HasSubstr("--summary と --rewrite は一緒に使えません"));
}

}  // namespace
}  // namespace kestrune::shell
