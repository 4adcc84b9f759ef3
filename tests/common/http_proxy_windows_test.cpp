// Windows' automatic proxy detection: once it has found no script, a fetcher does not try it again
// (it can take seconds, and a scraper makes hundreds of requests). The fetcher keeps that itself.
#include "net/fetch.h"
#include "proxy_setting.h"
#include "rogue_server.h"

#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::testing::RogueServer;

namespace {

TEST(HttpProxy, DetectionThatFindsNoScriptIsNotTriedAgainBySameFetcher) {
  RogueServer server(RogueServer::answer("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\ndirect"));
  // No script can be found on this machine's network: detection fails, and the request goes out
  // directly.
  const kestrune::testing::ProxySetting detect{kestrune::testing::ProxySetting::AutoDetection{}};
  fetch::SteadyClock clock;
  fetch::Policy policy;
  policy.pause = 0;
  policy.retryPauses = {};
  fetch::Fetcher fetcher(clock, policy);
  progress::NullSink quiet;

  EXPECT_FALSE(fetcher.proxyMemo().detectionFoundNothing());
  EXPECT_EQ(fetcher.get(server.url("/"), "test", quiet).body, "direct");
  EXPECT_TRUE(fetcher.proxyMemo().detectionFoundNothing());
  EXPECT_EQ(fetcher.get(server.url("/"), "test", quiet).body, "direct");
}

}  // namespace
