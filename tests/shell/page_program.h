#pragma once
// The user's folders, pointed at a temporary folder of the test for the programs it starts (they
// inherit the environment): the page server leaves its address file there, never in the user's
// real runtime or cache folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "page/page_address.h"
#include "platform/page_private.h"
#include "platform/paths.h"
#include "shell_test_support.h"
#include "support/temp_folder.h"

namespace pagetest {

class PrivateFolders {
 public:
  PrivateFolders() {
    for (const char* name : kNames) saved_.push_back(kestrune::paths::environment(name));
    set("XDG_RUNTIME_DIR", root_ / "run");
    set("XDG_CACHE_HOME", root_ / "cache");
    set("HOME", root_ / "home");
    set("LOCALAPPDATA", root_ / "local");
  }
  ~PrivateFolders() {
    for (std::size_t i = 0; i < std::size(kNames); ++i) kestrune::shell::testing::setEnvironment(kNames[i], saved_[i]);
  }
  PrivateFolders(const PrivateFolders&) = delete;
  PrivateFolders& operator=(const PrivateFolders&) = delete;

  const std::filesystem::path& root() const { return root_; }
  kestrune::shell::PageAddressFiles files(int port) const { return {kestrune::shell::privateRuntimeFolder(), port}; }
  // The address file of the program on `port`, or "" when there is none.
  std::string addressFileText(int port) const {
    std::ifstream in(files(port).addressFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void writeAddressFile(int port, const std::string& address) const { files(port).write(address); }

 private:
  static constexpr const char* kNames[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "LOCALAPPDATA"};
  void set(const char* name, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    kestrune::shell::testing::setEnvironment(name, kestrune::paths::toUtf8(folder));
  }
  kestrune::testing::TempFolder folder_{"kestrune-run"};
  const std::filesystem::path root_ = folder_.path();
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace pagetest
