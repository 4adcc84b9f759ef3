#include "net/system_proxy.h"

#include <gtest/gtest.h>

namespace http = kestrune::http;

namespace {

struct Case {
  const char* proxy;
  const char* bypass;
  const char* url;
  const char* expected;  // nullptr: the settings name no proxy
};

TEST(SystemProxy, ChoosesTheProxyOfTheSchemeOrConnectsDirectly) {
  const Case cases[] = {
      // No proxy set: the defaults hold.
      {"", "", "http://a.example/", nullptr},
      {"  ;  ", "*", "http://a.example/", nullptr},
      // One proxy for every scheme.
      {"proxy.lan:8080", "", "http://a.example/x?k=1", "http://proxy.lan:8080"},
      {"proxy.lan:8080", "", "https://a.example/", "http://proxy.lan:8080"},
      {"http://proxy.lan:3128", "", "https://a.example/", "http://proxy.lan:3128"},
      // Per scheme; the scheme's entry wins over an entry for all; socks when nothing else fits.
      {"http=h:1;https=s:2", "", "http://a.example/", "http://h:1"},
      {"http=h:1;https=s:2", "", "HTTPS://a.example/", "http://s:2"},
      {"HTTPS=s:2 all:3", "", "https://a.example/", "http://s:2"},
      {"https=s:2 all:3", "", "http://a.example/", "http://all:3"},
      {"ftp=f:21;socks=k:1080", "", "https://a.example/", "socks4://k:1080"},
      {"ftp=f:21", "", "https://a.example/", ""},
      {"https=;http=h:1", "", "https://a.example/", ""},
      // Bypass list: wildcards, case, scheme and port qualifiers, several separators.
      {"p:1", "*.example.org", "https://API.Example.ORG/v4", ""},
      {"p:1", "*.example.org", "https://example.org/", "http://p:1"},
      {"p:1", "a.example; b.example,c.example d.example", "http://c.example/", ""},
      {"p:1", "a.example; b.example,c.example d.example", "http://e.example/", "http://p:1"},
      {"p:1", "10.*", "http://10.1.2.3:8080/", ""},
      {"p:1", "https://a.example", "http://a.example/", "http://p:1"},
      {"p:1", "https://a.example", "https://a.example/", ""},
      {"p:1", "a.example:8443", "https://a.example/", "http://p:1"},
      {"p:1", "a.example:8443", "https://a.example:8443/", ""},
      {"p:1", "a*e", "http://axe/", ""},
      {"p:1", "a*e", "http://axes/", "http://p:1"},
      // <local>: names without a dot.
      {"p:1", "<local>", "http://intranet/", ""},
      {"p:1", "<local>", "http://intranet.example/", "http://p:1"},
      // Loopback addresses are reached directly unless <-loopback> is given.
      {"p:1", "", "http://127.0.0.1:31518/main.html", ""},
      {"p:1", "", "http://localhost/", ""},
      {"p:1", "", "http://[::1]:80/", ""},
      {"p:1", "<-loopback>", "http://127.0.0.1/", "http://p:1"},
      // User name and password in the address do not hide the host.
      {"p:1", "a.example", "http://user:pw@a.example/", ""},
      // Not an address with a host.
      {"p:1", "", "no-scheme", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("proxy=") + c.proxy + " bypass=" + c.bypass + " url=" + c.url);
    const auto chosen = http::proxyForUrl({c.proxy, c.bypass}, c.url);
    if (!c.expected) {
      EXPECT_FALSE(chosen.has_value()) << *chosen;
    } else {
      ASSERT_TRUE(chosen.has_value());
      EXPECT_EQ(*chosen, c.expected);
    }
  }
}

}  // namespace
