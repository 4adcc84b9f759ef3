// The options file of a conversion (--options): the command line takes every option the program
// lists and refuses any other key before anything is read or written.
#include "app/output_options.h"
#include "shell_test_support.h"

#include "platform/paths.h"
#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace kestrune::shell {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempDir;

process::Outcome run(const std::vector<std::string>& args) { return process::run(testing::programPath(), args); }
std::string utf8(const std::filesystem::path& p) { return paths::toUtf8(p); }

// Each listed option gets past the command line's check of keys and reaches the run that reads
// it: a value of the wrong kind fails the run (exit 1) with an error that names the option. A key
// the list lacks is a usage error (exit 2) that lists every option.
TEST(CommandLineOptionsFile, EveryListedOptionReachesTheRunAndOthersAreRefused) {
  TempDir dir;
  testing::writeBytes(dir.at("settings.json"), "{}");
  std::filesystem::create_directories(dir.path / "out");
  const auto convert = [&](const std::string& options) {
    testing::writeBytes(dir.at("options.json"), options);
    return run({"convert", testing::fixture("small_record.json"), "--output", "OuDia", "--options",
                utf8(dir.at("options.json")), "--dir", utf8(dir.path / "out"), "--settings",
                utf8(dir.at("settings.json"))});
  };

  ASSERT_FALSE(outputOptionNames().empty());
  for (const std::string_view name : outputOptionNames()) {
    SCOPED_TRACE(std::string(name));
    const process::Outcome r = convert("{\"" + std::string(name) + "\": 5}");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.rfind("入力エラー: ", 0), 0u) << r.err;
    EXPECT_THAT(r.err, AllOf(HasSubstr("オプション " + std::string(name)), Not(HasSubstr("不明なキー"))));
  }

  const process::Outcome misspelt = convert(R"({"trainNameFormat": "%種別%", "typeChangeSeprate": false})");
  EXPECT_EQ(misspelt.exitCode, 2) << misspelt.err;
  EXPECT_THAT(misspelt.err, HasSubstr("--options のファイルに不明なキーがあります: typeChangeSeprate (使えるキー: "
                                      "typeChangeSeparate, trainNameFormat, trainNoReplaceBefore, "
                                      "trainNoReplaceAfter, replaceUnencodable)"));
  // openFile is --open's: the file does not name it.
  EXPECT_EQ(convert(R"({"openFile": true})").exitCode, 2);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path / "out"));

  // The same options with values of their kinds make the file.
  const process::Outcome made =
      convert(R"json({"typeChangeSeparate": false, "trainNameFormat": "%種別%", "trainNoReplaceBefore": "^(\\d)",
                 "trainNoReplaceAfter": "A\\1", "replaceUnencodable": true})json");
  EXPECT_EQ(made.exitCode, 0) << made.err;
}

// The help's account of the options file names every option the command line takes.
TEST(CommandLineOptionsFile, TheHelpNamesEveryOption) {
  const process::Outcome help = run({"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.err;
  const std::string text = help.out + help.err;
  for (const std::string_view name : outputOptionNames()) EXPECT_THAT(text, HasSubstr(std::string(name)));
}

}  // namespace
}  // namespace kestrune::shell
