// Addresses read and built through curl's URL parser.
#include "net/url.h"
#include "common/error.h"

#include <gtest/gtest.h>

#include <optional>

namespace url = kestrune::url;

namespace {

TEST(UrlParse, SchemeHostAndPortAsTheConnectionSeesThem) {
  struct Case {
    const char* address;
    // Empty when parse must refuse the address. The port is text and is filled in from the scheme
    // when the address names none, so https gives "443".
    std::optional<url::Parts> expected;
  } cases[] = {
      {"https://Api.Example.jp/api/v4/", url::Parts{"https", "api.example.jp", "443"}},
      {"HTTP://127.0.0.1:8080/x?q=1", url::Parts{"http", "127.0.0.1", "8080"}},
      {"http://[::1]:9/", url::Parts{"http", "::1", "9"}},
      // The host is what follows the user part, not what precedes "@".
      {"http://localhost@evil.example/", url::Parts{"http", "evil.example", "80"}},
      {"http://127.0.0.1.example.jp/", url::Parts{"http", "127.0.0.1.example.jp", "80"}},
      {"api.example.jp/api/v4/", std::nullopt},
      {"", std::nullopt},
      {"http://exa mple/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto parts = url::parse(c.address);
    // Ends the test on a mismatch, so below this line a parsed result guarantees that c.expected
    // holds a value to dereference.
    ASSERT_EQ(parts.has_value(), c.expected.has_value());
    if (parts) {
      EXPECT_EQ(*parts, *c.expected);
    }
  }
  EXPECT_TRUE(url::isLoopbackHost("::1"));
  // A host name that merely begins with a loopback address is an ordinary name, so matching by
  // prefix would fail here.
  EXPECT_FALSE(url::isLoopbackHost("127.0.0.1.example.jp"));
}

TEST(UrlWithQuery, ParametersAreEncodedAndAppendedInOrder) {
  // The colon in the path stays, while those in names and values become %3a; a space becomes "+",
  // and é its two UTF-8 bytes, %c3%a9.
  EXPECT_EQ(
      url::withQuery("https://h/api/v4/odpt:Railway", {{"odpt:operator", "odpt.Operator:X"}, {"k", "a b&c=d,é~"}}),
      "https://h/api/v4/odpt:Railway?odpt%3aoperator=odpt.Operator%3aX&k=a+b%26c%3dd%2c%c3%a9~");
  // An address that already has a query is extended with "&", not a second "?".
  EXPECT_EQ(url::withQuery("https://h/p?x=1", {{"y", "2"}}), "https://h/p?x=1&y=2");
  EXPECT_EQ(url::withQuery("https://h/p", {}), "https://h/p");
  EXPECT_THROW(url::withQuery("not an address", {{"k", "SECRET"}}), kestrune::Error);
}

TEST(UrlWithoutQuery, EveryAddressInATextLosesItsQueryAndFragment) {
  // The closing quote ends the address and survives; "c?d" has no scheme, so its "?" stays.
  EXPECT_EQ(url::withoutQuery("a https://h/p?k=1#f b 'http://x/y?z' c?d"), "a https://h/p b 'http://x/y' c?d");
  EXPECT_EQ(url::withoutQuery("<http://h/p?key=SECRET>"), "<http://h/p>");
  EXPECT_EQ(url::withoutQuery("no address?here"), "no address?here");
}

}  // namespace
