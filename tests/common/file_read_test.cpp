// Files read whole within a bound: what is read, and what is refused with which message.
#include "common/error.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace kestrune::files {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;

struct Folder {
  fs::path path;
  Folder() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("kestrune-read-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const char* name, const std::string& bytes) const {
    std::ofstream(path / name, std::ios::binary) << bytes;
    return toUtf8(path / name);
  }
};

TEST(ReadFile, ReadsARegularFileUpToItsBoundAndRefusesTheRest) {
  Folder folder;
  const std::string bytes("a\0b\r\n\xEF\xBB\xBF", 8);
  const std::string exact = folder.file("exact", std::string(10, 'x'));
  EXPECT_EQ(readFile(folder.file("bytes", bytes), 100, "記録ファイル"), bytes);
  EXPECT_EQ(readFile(folder.file("empty", ""), 100, "記録ファイル"), "");
  EXPECT_EQ(readFile(exact, 10, "記録ファイル"), std::string(10, 'x'));

  struct Case {
    std::string path;
    std::uintmax_t limit;
    std::string says;
  };
  const Case cases[] = {
      {toUtf8(folder.path / "missing.json"), 100, "記録ファイルが見つかりません"},
      {toUtf8(folder.path), 100, "記録ファイルとして指定されたものはフォルダーです。ファイルを指定してください"},
      {exact, 9, "記録ファイルが大きすぎます (10 バイト、上限は 9 バイト)"},
      {folder.file("big", std::string(1'234'567, 'x')), 1'000'000,
       "記録ファイルが大きすぎます (1,234,567 バイト、上限は 1,000,000 バイト)"},
  };
  for (const auto& c : cases) {
    EXPECT_ERROR(readFile(c.path, c.limit, "記録ファイル"), ErrorKind::file,
                 AllOf(HasSubstr(c.says), HasSubstr(c.path)))
        << c.path;
  }
}

}  // namespace
}  // namespace kestrune::files
