#pragma once
// Helpers shared by the shell tests: a page that records the calls it receives (installed in the
// test's own App), and a fresh temporary folder per test.
#include "app/app.h"
#include "app/page_functions.h"
#include "platform/paths.h"
#include "support/temp_folder.h"

#include <boost/json.hpp>

#ifdef _WIN32
#include "text/utf16.h"

// winsock2.h before windows.h, which would otherwise bring the old winsock.h that the tests'
// sockets (support/sockets.h) cannot be included after.
#include <winsock2.h>
#include <windows.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrune::shell::testing {

class RecordingPage : public PageFunctions {
 public:
  struct Call {
    std::string name;
    boost::json::value argument;
    std::string operation;  // the page operation that made the call ("" for none)
  };
  struct Pause {
    std::string operation;
    double seconds = 0;
  };
  void call(std::string_view operation, std::string_view name, const boost::json::value& argument) override {
    std::lock_guard l(mutex_);
    calls_.push_back({std::string(name), argument, std::string(operation)});
  }
  void retryPause(std::string_view operation, double seconds) override {
    std::lock_guard l(mutex_);
    pauses_.push_back({std::string(operation), seconds});
  }
  void progress(std::string_view operation, const boost::json::object& view) override {
    std::lock_guard l(mutex_);
    views_.push_back({std::string(operation), view});
  }
  struct View {
    std::string operation;
    boost::json::object view;  // {stage, done, total}
  };
  std::vector<View> views() const {
    std::lock_guard l(mutex_);
    return views_;
  }
  std::vector<Call> calls() const {
    std::lock_guard l(mutex_);
    return calls_;
  }
  std::vector<Pause> pauses() const {
    std::lock_guard l(mutex_);
    return pauses_;
  }
  // The texts passed to one page function, in order.
  std::vector<std::string> texts(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& c : calls())
      if (c.name == name && c.argument.is_string()) out.emplace_back(c.argument.get_string());
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::vector<Pause> pauses_;
  std::vector<View> views_;
};

// Installs a RecordingPage in an App for the lifetime of the object.
struct PageScope {
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  App& app;
  explicit PageScope(App& target) : app(target) { app.setPageFunctions(page); }
  ~PageScope() { app.setPageFunctions(nullptr); }
};

// A folder of the test's own (support/temp_folder.h), removed afterwards.
struct TempDir {
  kestrune::testing::TempFolder folder{"kestrune-shell"};
  const std::filesystem::path path = folder.path();
  // An entry of the folder, by its UTF-8 name.
  std::filesystem::path at(const std::string& name) const { return path / paths::fromUtf8(name); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(paths::toUtf8(e.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }
};

inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The same, for a UTF-8 path such as the driver reports.
inline std::string readBytes(const std::string& path) { return readBytes(paths::fromUtf8(path)); }

// The text of an OuDiaSecond file: its bytes without the leading byte-order mark, CR LF read as
// LF. Empty when the file does not begin with the mark.
inline std::string oud2Text(const std::filesystem::path& p) {
  const std::string bytes = readBytes(p);
  if (bytes.rfind("\xEF\xBB\xBF", 0) != 0) return {};
  std::string text;
  for (char ch : bytes.substr(3))
    if (ch != '\r') text += ch;
  return text;
}
inline std::string oud2Text(const std::string& path) { return oud2Text(paths::fromUtf8(path)); }

inline void writeBytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Sets (or, with nullopt, removes) an environment variable of this process; children inherit it.
inline void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  auto wide = [](const std::string& s) {
    std::u16string u = utf16::fromUtf8(s);
    return std::wstring(u.begin(), u.end());
  };
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
#else
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
#endif
}

inline std::string fixture(const std::string& name) { return std::string(KESTRUNE_FIXTURES) + "/shell/" + name; }

// The built program (the system adds ".exe" on Windows).
inline std::string programPath() { return std::string(KESTRUNE_BINARY_DIR) + "/kestrune"; }

}  // namespace kestrune::shell::testing
