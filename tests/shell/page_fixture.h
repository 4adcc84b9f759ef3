#pragma once
// A shell test's page server on a free port of 127.0.0.1, with the page operations of its App
// registered, and calls of them as a page makes them.
#include "page/page_server.h"
#include "page/start_up.h"
#include "page_shell_http.h"
#include "source_fixture.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

namespace kestrune::shell::testing {

class PageTest : public AppTest {
 protected:
  // Starts the server; a test's SetUp calls it once its App is set up.
  void startServer(PageServer::Options o = {}) {
    std::filesystem::create_directories(dir.path / "web");
    o.webDir = paths::toUtf8(dir.path / "web");
    server = std::make_unique<PageServer>(o);
    session = registerPageOperations(*server, app);
    ASSERT_TRUE(server->bind(0));
    port = server->port();
    run = std::async(std::launch::async, [this] { return server->run(); });
  }
  void TearDown() override {
    if (!server) return;
    server->stop();
    run.wait();
  }
  pagetest::Reply call(const std::string& name, const std::string& args) {
    return pagetest::request(
        port, "POST", "/call/" + name,
        pagetest::hostHeader(port) + pagetest::originHeader(port) + pagetest::cookieHeader(port, server->token()),
        args);
  }

  std::unique_ptr<PageServer> server;
  std::shared_ptr<PageSession> session;
  std::future<bool> run;
  int port = 0;
};

}  // namespace kestrune::shell::testing
