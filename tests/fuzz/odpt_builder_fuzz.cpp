// The open-data record builder on mutated answers. The input is the whole data of a stand-in
// service (a JSON map from data type to its entities, answered filtered by the query's
// parameters); the record of the first railway in it is built.
#include "common/error.h"
#include "common/progress.h"
#include "net/fetch.h"
#include "sources/opendata/api.h"
#include "sources/opendata/endpoint.h"
#include "sources/opendata/train_data.h"
#include "text/json_text.h"

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace {

const std::string kKey(64, 'a');

struct Service {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  boost::json::object data;
  double clock = 0;

  Service() {
    server.Get(R"(/api/v4/odpt:(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      boost::json::array out;
      std::lock_guard l(mutex);
      if (const auto* list = data.if_contains(std::string(req.matches[1])); list && list->is_array()) {
        for (const auto& e : list->get_array()) {
          bool keep = true;
          for (const auto& [k, v] : req.params) {
            if (k == "acl:consumerKey") continue;
            const auto* f = e.is_object() ? e.get_object().if_contains(k) : nullptr;
            bool any = false;
            if (f && f->is_string()) {
              size_t start = 0;
              for (size_t p;; start = p + 1) {
                p = v.find(',', start);
                any = any || f->get_string() == v.substr(start, p - start);
                if (p == std::string::npos) break;
              }
            }
            keep = keep && any;
          }
          if (keep) out.push_back(e);
        }
      } else if (list) {
        res.set_content(boost::json::serialize(*list), "application/json");
        return;
      }
      res.set_content(boost::json::serialize(out), "application/json");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
  }
};

// No pauses; the time is the service's, which every run moves on past the cache's lifetime, so
// that every run starts with an empty cache.
class ServiceClock final : public kestrune::fetch::Clock {
 public:
  explicit ServiceClock(Service& service) : service_(service) {}
  void sleep(double, const kestrune::cancel::Token&) override {}
  double now() override {
    std::lock_guard l(service_.mutex);
    return service_.clock;
  }

 private:
  Service& service_;
};

// What every run is handed, made once for the harness's life.
struct Harness {
  Service service;
  ServiceClock clock{service};
  kestrune::fetch::Fetcher fetcher{clock, kestrune::opendata::transport::policy()};
  kestrune::progress::NullSink quiet;
  kestrune::opendata::Cache cache;
  kestrune::opendata::endpoint ep{
      "http://127.0.0.1:" + std::to_string(service.port) + "/api/v4/", kKey,
      kestrune::opendata::Context{fetcher, quiet, cache, [] { return std::string("https://kestrune.test/about"); }}};
};

Harness& harness() {
  static auto* h = new Harness();
  return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrune;
  Harness& h = harness();
  Service& s = h.service;
  boost::json::object parsed;
  try {
    auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v.is_object()) return 0;
    parsed = std::move(v.get_object());
  } catch (const Error&) {
    return 0;
  }
  std::string railway = "odpt.Railway:TestRail.Main";
  if (const auto* list = parsed.if_contains("Railway"); list && list->is_array() && !list->get_array().empty()) {
    const auto& first = list->get_array()[0];
    if (first.is_object())
      if (const auto* id = first.get_object().if_contains("owl:sameAs"); id && id->is_string())
        railway = std::string(id->get_string());
  }
  {
    std::lock_guard l(s.mutex);
    s.data = std::move(parsed);
    s.clock += 1000;
  }
  try {
    (void)opendata::createTrainData(railway, h.ep);
  } catch (const Error&) {
  }
  return 0;
}
