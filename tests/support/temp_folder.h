#pragma once
// A folder of the test's own under the system's temporary folder, removed with what it holds when
// the object goes. The folder is claimed by creating it: a name that already exists (another test
// process's, or one left by a crashed run) is never taken over, so two tests never share a folder
// and a test removes only the folder it made, even where the names drawn happen to repeat.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace kestrune::testing {

// Creates and returns a new, empty folder `prefix`-XXXXXXXX-N in the temporary folder.
inline std::filesystem::path makeTempFolder(std::string_view prefix) {
  static std::atomic<unsigned> counter{0};
  // The name only has to be likely to be free; creating the folder is what makes it ours.
  static const unsigned long long salt = [] {
    std::random_device rd;
    return (static_cast<unsigned long long>(rd()) << 32) ^ rd() ^
           static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::error_code ec;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const auto name =
        std::string(prefix) + "-" + std::to_string(salt % 100'000'000) + "-" + std::to_string(counter.fetch_add(1) + 1);
    if (std::filesystem::create_directory(base / name, ec)) return base / name;
    // A name already taken is passed over; a temporary folder that is gone ends the search.
    if (!std::filesystem::is_directory(base)) break;
  }
  throw std::runtime_error("cannot create a temporary folder in " + base.string() +
                           (ec ? ": " + ec.message() : std::string(": every name tried is taken")));
}

class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "kestrune-test") : path_(makeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kestrune::testing
