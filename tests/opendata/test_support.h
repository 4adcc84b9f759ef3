#pragma once
// Shared set-up of the open-data tests: what their endpoints are handed (a clock that records its
// pauses and moves by hand, a progress sink that records its reports, a fetcher, a cache and the
// information page).
#include "common/error.h"
#include "common/fetch.h"
#include "common/json_text.h"
#include "common/progress.h"
#include "fake_service.h"
#include "opendata/api.h"
#include "opendata/endpoint.h"
#include "opendata/odpt.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrune::testing {

struct Report {
  std::string slot;  // message, fetched, setLength, error
  std::string text;  // the arguments as one-line JSON
};

class OdptTest : public ::testing::Test {
 protected:
  // What this test's endpoints are handed: its recording clock and sink, its fetcher (the
  // open-data policy), its cache and the information page (`infoPage`, taken when an endpoint is
  // made).
  opendata::Context context() { return {fetcher, sink_, cache, infoPage}; }

  void advance(double seconds) {
    std::lock_guard l(mutex_);
    clock += seconds;
  }

  std::vector<Report> reportsOf(const std::string& slot) {
    std::lock_guard l(mutex_);
    std::vector<Report> out;
    for (const auto& r : reports)
      if (r.slot == slot) out.push_back(r);
    return out;
  }

  // A service on the main fixture and a fresh endpoint on it (a fresh endpoint has an empty cache).
  std::unique_ptr<FakeOdptService> startService() {
    return std::make_unique<FakeOdptService>(fixturePath("service.json"), kTestKey);
  }

  std::mutex mutex_;
  std::vector<double> sleeps;
  std::vector<Report> reports;
  double clock = 1000.0;
  std::function<std::string()> infoPage = [] { return std::string("https://kestrune.test/about"); };

 private:
  // Records every pause instead of sleeping; its time moves only by advance().
  class RecordingClock final : public fetch::Clock {
   public:
    explicit RecordingClock(OdptTest& test) : test_(test) {}
    void sleep(double seconds, const cancel::Token&) override {
      std::lock_guard l(test_.mutex_);
      test_.sleeps.push_back(seconds);
    }
    double now() override {
      std::lock_guard l(test_.mutex_);
      return test_.clock;
    }

   private:
    OdptTest& test_;
  };
  // Keeps every event as the slot it fills and its content as one-line JSON: a stage or a note as
  // message ["text"], a length as setLength [n], an address as fetched ["address"].
  class RecordingSink final : public progress::Sink {
   public:
    explicit RecordingSink(OdptTest& test) : test_(test) {}
    void report(const progress::Event& event) override {
      Report r;
      boost::json::array args;
      if (const auto* s = std::get_if<progress::Stage>(&event)) {
        r.slot = "message";
        args.emplace_back(s->title);
      } else if (const auto* m = std::get_if<progress::Message>(&event)) {
        r.slot = "message";
        args.emplace_back(m->text);
      } else if (const auto* n = std::get_if<progress::Length>(&event)) {
        r.slot = "setLength";
        args.emplace_back(n->count);
      } else if (const auto* f = std::get_if<progress::Fetched>(&event)) {
        r.slot = "fetched";
        args.emplace_back(f->address);
      } else {
        r.slot = "other";
      }
      r.text = json::writeOneLine(args, false);
      std::lock_guard l(test_.mutex_);
      test_.reports.push_back(std::move(r));
    }

   private:
    OdptTest& test_;
  };

  RecordingClock clock_{*this};
  RecordingSink sink_{*this};

 protected:
  fetch::Fetcher fetcher{clock_, opendata::transport::policy()};
  opendata::Cache cache;
};

}  // namespace kestrune::testing
