// The tests' own temporary folders (support/temp_folder.h): each is new and empty, and removing
// one leaves every other folder alone.
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using kestrune::testing::TempFolder;

namespace {

TEST(TempFolder, EachIsANewFolderAndRemovesOnlyItself) {
  const TempFolder kept("kestrune-temp-folder-test");
  std::ofstream(kept.path() / "kept.txt") << "x";
  fs::path gone;
  {
    const TempFolder other("kestrune-temp-folder-test");
    gone = other.path();
    EXPECT_NE(other.path(), kept.path());
    EXPECT_EQ(other.path().string().rfind(fs::temp_directory_path().string(), 0), 0u) << other.path();
    ASSERT_TRUE(fs::is_directory(other.path()));
    EXPECT_TRUE(fs::is_empty(other.path()));
    std::ofstream(other.path() / "inside.txt") << "y";
  }
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(kept.path() / "kept.txt"));
}

}  // namespace
