#pragma once
// Shared set-up of the open-data tests: what their endpoints are handed (a clock that records its
// pauses and moves by hand, a progress sink that records its reports, a fetcher, a cache and the
// information page), and the fake service with an endpoint on it.
#include "common/error.h"
#include "common/progress.h"
#include "fake_service.h"
#include "model/json_form.h"
#include "net/fetch.h"
#include "sources/opendata/api.h"
#include "sources/opendata/endpoint.h"
#include "sources/opendata/odpt.h"
#include "support/recorders.h"
#include "text/json_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrune::testing {

// A built record as the JSON value its text (the model's writer) holds.
inline boost::json::object recordOf(const model::TrainData& data) {
  return json::parse(model::write(data)).as_object();
}

struct Report {
  std::string slot;  // message, fetched, setLength, error
  std::string text;  // the arguments as one-line JSON
};

class OdptTest : public ::testing::Test {
 protected:
  // What this test's endpoints are handed: its recording clock and sink, its fetcher (the
  // open-data policy), its cache and the information page (`infoPage`, taken when an endpoint is
  // made).
  opendata::Context context() { return {fetcher, sink, cache, infoPage}; }

  void advance(double seconds) { clock.advance(seconds); }

  // The reports of one slot, in order: each event as the slot it fills and its content as
  // one-line JSON (a stage or a note as message ["text"], a length as setLength [n], an address
  // as fetched ["address"]).
  std::vector<Report> reportsOf(const std::string& slot) const {
    std::vector<Report> out;
    for (const auto& event : sink.events()) {
      Report r = reportOf(event);
      if (r.slot == slot) out.push_back(std::move(r));
    }
    return out;
  }

  // `service` on a fixture (the main one when none is named) and `ep`, a fresh endpoint on it (a
  // fresh endpoint has an empty cache).
  void serve(const std::string& fixture = fixturePath("service.json")) {
    service = std::make_unique<FakeOdptService>(fixture, kTestKey);
    ep = std::make_unique<opendata::endpoint>(service->baseUrl(), kTestKey, context());
  }

  SleepRecorder clock;  // its time starts at 1000 and moves only by advance()
  SinkRecorder sink;
  std::function<std::string()> infoPage = [] { return std::string("https://kestrune.test/about"); };
  fetch::Fetcher fetcher{clock, opendata::transport::policy()};
  opendata::Cache cache;
  std::unique_ptr<FakeOdptService> service;
  std::unique_ptr<opendata::endpoint> ep;

 private:
  static Report reportOf(const progress::Event& event) {
    Report r;
    boost::json::array args;
    if (const auto* s = std::get_if<progress::Stage>(&event)) {
      r.slot = "message";  // the open data's stages announce no fetches ahead
      args.emplace_back(progress::stageTitle(s->id));
    } else if (const auto* m = std::get_if<progress::Message>(&event)) {
      r.slot = "message";
      args.emplace_back(m->text);
    } else if (const auto* n = std::get_if<progress::MoreFetches>(&event)) {
      r.slot = "setLength";
      args.emplace_back(n->count);
    } else if (const auto* f = std::get_if<progress::Fetched>(&event)) {
      r.slot = "fetched";
      args.emplace_back(f->address);
    } else {
      r.slot = "other";
    }
    r.text = json::writeOneLine(args, false);
    return r;
  }
};

}  // namespace kestrune::testing
