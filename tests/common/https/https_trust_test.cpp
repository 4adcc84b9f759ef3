// HTTPS against servers on 127.0.0.1 started by https_trust_test.sh:
//   KESTRUNE_TEST_HTTPS_UNTRUSTED  a server whose certificate comes from an authority nobody trusts;
//   KESTRUNE_TEST_HTTPS_TRUSTED    a server whose authority the system's own certificate store
//                                  trusts (set where the script can add it to that store: the
//                                  wine prefix of the Windows build).
// The program itself is told of neither: what it trusts is the system's choice.
#include "net/http.h"
#include "support/expect_error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace http = kestrune::http;
using kestrune::ErrorKind;

namespace {

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

http::Request req(const std::string& url) {
  http::Request r;
  r.url = url;
  r.timeoutSeconds = 10;
  return r;
}

TEST(HttpsTrust, ACertificateFromAnUntrustedAuthorityIsUnreachable) {
  const std::string url = fromEnvironment("KESTRUNE_TEST_HTTPS_UNTRUSTED");
  ASSERT_FALSE(url.empty()) << "run through https_trust_test.sh";
  // A connection error: the request was never sent.
  if (const auto e = THROWN_ERROR(http::UnreachableError, http::get(req(url + "/hello.txt?key=SECRET")))) {
    EXPECT_EQ(e->kind(), ErrorKind::network);
    EXPECT_THAT(e->message(), ::testing::Not(::testing::HasSubstr("SECRET")));
  }
}

TEST(HttpsTrust, ACertificateFromAnAuthorityInTheSystemStoreIsAccepted) {
  const std::string url = fromEnvironment("KESTRUNE_TEST_HTTPS_TRUSTED");
  if (url.empty()) GTEST_SKIP() << "no server whose authority this system's store trusts";
  const http::Response r = http::get(req(url + "/hello.txt"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "hello over TLS\n");
}

}  // namespace
