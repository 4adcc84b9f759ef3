#pragma once
// Shared set-up of the open-data tests: a recording sleep provider, a manual clock, the
// information page, and a progress sink that records its reports.
#include "common/error.h"
#include "common/json_text.h"
#include "fake_service.h"
#include "opendata/endpoint.h"
#include "opendata/odpt.h"
#include "opendata/sink.h"

#include <gtest/gtest.h>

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
  void SetUp() override {
    opendata::transport::setSleepFunction([this](double s) {
      std::lock_guard l(mutex_);
      sleeps.push_back(s);
    });
    opendata::transport::setClock([this] {
      std::lock_guard l(mutex_);
      return clock;
    });
    opendata::transport::setInfoPageFunction([] { return std::string("https://kestrune.test/about"); });
    auto record = [this](const char* slot) {
      return [this, slot](const Args& args) {
        std::lock_guard l(mutex_);
        reports.push_back({slot, json::writeOneLine(boost::json::array(args.begin(), args.end()), false)});
      };
    };
    opendata::sink().setMessageFunction(record("message"));
    opendata::sink().setErrorFunction(record("error"));
    opendata::sink().setFetchedFunction(record("fetched"));
    opendata::sink().setLengthFunctionTo(record("setLength"));
    opendata::langage::set(std::vector<std::string>{});
  }

  void TearDown() override {
    opendata::transport::resetSleepFunction();
    opendata::transport::resetClock();
    opendata::sink().setMessageFunction(display::consolePrinter);
    opendata::sink().setErrorFunction(display::consolePrinter);
    opendata::sink().setFetchedFunction(display::consolePrinter);
    opendata::sink().setLengthFunctionTo(display::consolePrinter);
    opendata::langage::set(std::vector<std::string>{});
  }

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
};

}  // namespace kestrune::testing
