// Files read whole within a bound, against what only POSIX systems offer: a FIFO, devices and
// symbolic links. None of them may block the reader or fill its memory.
#include "common/error.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "support/expect_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>

namespace kestrune::files {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(ReadFile, AFifoOrADeviceIsRefusedWithoutWaitingOrReading) {
  std::random_device rd;
  const fs::path folder = fs::temp_directory_path() / ("kestrune-read-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(folder);
  const fs::path fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer ever opens the FIFO: a reader that waited for one would never return.
  for (const std::string& path : {fifo.string(), std::string("/dev/zero"), std::string("/dev/null")}) {
    EXPECT_ERROR(readFile(path, kSettingsFileLimit, "設定ファイル"), ErrorKind::file,
                 HasSubstr("設定ファイルとして指定されたものは通常のファイルではありません"))
        << path;
  }
  fs::remove_all(folder);
}

TEST(ReadFile, ALinkIsFollowedOnlyWhenAsked) {
  std::random_device rd;
  const fs::path folder = fs::temp_directory_path() / ("kestrune-read-" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(folder);
  std::ofstream(folder / "target") << "content";
  fs::create_symlink(folder / "target", folder / "link");
  EXPECT_EQ(readFile((folder / "link").string(), 100, "記録ファイル"), "content");
  std::string bytes;
  auto into = [&bytes](std::size_t size) {
    bytes.resize(size);
    return bytes.data();
  };
  EXPECT_EQ(paths::readRegularFile(folder / "link", 100, false, into).status, paths::FileRead::Status::link);
  EXPECT_EQ(paths::readRegularFile(folder / "target", 100, false, into).status, paths::FileRead::Status::ok);
  EXPECT_EQ(bytes, "content");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kestrune::files
