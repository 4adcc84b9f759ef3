#pragma once
// The source tests' program: the test's own App writing into the test's own folder, with the
// page's calls recorded and no real pauses; and the settings that point a source at a server.
#include "app/app.h"
#include "app/settings.h"
#include "platform/paths.h"
#include "shell_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace kestrune::shell::testing {

// The information page the tests' requests name in their User-Agent.
inline const char* const kInfoPage = "https://kestrune.example/about";

// Settings for the timetable website at `baseUrl`.
inline Settings siteSettings(const std::string& baseUrl) {
  Settings s;
  s.siteBaseUrl = baseUrl;
  s.infoPageUrl = kInfoPage;
  return s;
}

// Settings for the open-data endpoints named, each with its address and key, as if read from a
// file named "test-settings.json".
inline Settings openDataSettings(std::map<std::string, EndpointSettings> endpoints) {
  Settings s;
  s.file = "test-settings.json";
  s.infoPageUrl = kInfoPage;
  s.endpoints = std::move(endpoints);
  return s;
}

// A test of a source through the shell: `app` writes into `dir`, its page's calls are recorded in
// `scope.page`, and neither source's clock really pauses (a test may install its own pause).
class AppTest : public ::testing::Test {
 protected:
  AppTest() : AppTest(App::sourcePolicies()) {}
  // The same, with these rules for the sources' requests.
  explicit AppTest(App::Policies policies) : app(Settings{}, {}, std::move(policies)) {
    app.setOutputDir(paths::toUtf8(dir.path));
    app.siteClock().setSleep([](double, const cancel::Token&) {});
    app.openDataClock().setSleep([](double, const cancel::Token&) {});
  }

  App app;  // the test's own program state
  TempDir dir;
  PageScope scope{app};
};

}  // namespace kestrune::shell::testing
