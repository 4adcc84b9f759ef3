// What an app window of the page is handed, on both platforms.
#include "platform/browser.h"

#include <gtest/gtest.h>

#include <utility>

namespace kestrune::shell {
namespace {

TEST(Browser, AnAppWindowGetsAFileAsAFileAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:31518/main.html?token=a-b_c", "http://127.0.0.1:31518/main.html?token=a-b_c"},
      {"/run/user/0/kestrune/ページ 1.html", "file:///run/user/0/kestrune/%E3%83%9A%E3%83%BC%E3%82%B8%201.html"},
      {"C:\\Users\\利用者\\page#1.html", "file:///C:/Users/%E5%88%A9%E7%94%A8%E8%80%85/page%231.html"},
  };
  for (const auto& [address, target] : cases) EXPECT_EQ(pageTarget(address), target) << address;
}

}  // namespace
}  // namespace kestrune::shell
