// The shell tests and the programs they start never see the user's own settings or documents
// folder: for the whole test program XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR and APPDATA name folders
// of its own, removed at the end.
#include "shell_test_support.h"

#include <gtest/gtest.h>

namespace kestrune::shell::testing {
namespace {

class OwnUserFolders : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name : {"XDG_CONFIG_HOME", "APPDATA"}) setEnvironment(name, paths::toUtf8(folder_.at("config")));
    std::filesystem::create_directories(folder_.at("documents"));
    setEnvironment("XDG_DOCUMENTS_DIR", paths::toUtf8(folder_.at("documents")));
  }

 private:
  TempDir folder_;
};

[[maybe_unused]] ::testing::Environment* const kOwnUserFolders =
    ::testing::AddGlobalTestEnvironment(new OwnUserFolders);  // NOLINT(cppcoreguidelines-owning-memory): gtest owns it

}  // namespace
}  // namespace kestrune::shell::testing
