#pragma once
// The running program's shared parts, built once in main and handed to what needs them: the
// settings, the output folder, the page the reports go to, the opener of written files, the one
// conversion that may run at a time, the fetchers of both sources with their clocks (the site's
// pause lives in its fetcher), and the open-data endpoint table and entity cache.
#include "app/page_functions.h"
#include "app/settings.h"
#include "common/cancel.h"
#include "net/fetch.h"
#include "platform/open_file.h"
#include "sources/opendata/api.h"

#include <boost/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrune::opendata {
class endpoint;
}

namespace kestrune::shell {

class App;
class Uploads;

// The steady clock, whose sleep its owner may replace: the page shell makes a pause that also ends
// when the page goes away, a test one that records the pauses. A sleep function is handed the
// cancel token of the work that pauses.
class SwitchableClock final : public fetch::Clock {
 public:
  using SleepFunction = std::function<void(double seconds, const cancel::Token& cancel)>;
  // nullptr: the steady clock's sleep, which ends when the work is cancelled.
  void setSleep(SleepFunction f);
  void sleep(double seconds, const cancel::Token& cancel) override;
  double now() override { return steady_.now(); }

 private:
  std::mutex mutex_;
  SleepFunction sleep_;
  fetch::SteadyClock steady_;
};

// The right to run the one conversion of an App, held while it runs. An empty claim was refused
// because another conversion holds it. Released when destroyed.
class ConversionClaim {
 public:
  ConversionClaim() = default;
  ConversionClaim(ConversionClaim&& other) noexcept;
  ConversionClaim& operator=(ConversionClaim&& other) noexcept;
  ConversionClaim(const ConversionClaim&) = delete;
  ConversionClaim& operator=(const ConversionClaim&) = delete;
  ~ConversionClaim();

  explicit operator bool() const { return app_ != nullptr; }
  // The token that App::cancelConversion() requests while this claim is held (nullptr: none).
  void setToken(cancel::Token* token);

 private:
  friend class App;
  explicit ConversionClaim(App& app) : app_(&app) {}
  void release();
  App* app_ = nullptr;
};

class App {
 public:
  // Empty settings; files are written into the program's folder.
  App();
  // The given settings; files are written into `outputDir` (empty: the program's folder).
  explicit App(Settings settings, const std::string& outputDir = {});
  // The rules of each source's requests: the sources' own (sourcePolicies()) unless the caller
  // needs other limits, as a test of time-outs does.
  struct Policies {
    fetch::Policy site;
    fetch::Policy openData;
  };
  static Policies sourcePolicies();
  App(Settings settings, const std::string& outputDir, Policies policies);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  // The settings as they are now: the snapshot stays valid while it is held, whatever replaces it.
  std::shared_ptr<const Settings> settings() const;
  // Replaces the settings and rebuilds the open-data endpoint table from them.
  void setSettings(Settings settings);

  // The folder output files are written into: an absolute path. A relative `dir` is taken from
  // the current folder now.
  std::string outputDir() const;
  void setOutputDir(const std::string& dir);
  // Whether the output folder was named on the command line (--dir): the output-folder setting
  // then does not move it.
  bool outputDirFixed() const { return outputDirFixed_; }
  void setOutputDirFixed(bool fixed) { outputDirFixed_ = fixed; }

  // The receiver of the page's function calls (nullptr: the calls are dropped), and the slot that
  // holds it for what reports to the page (PageDisplay, PageProgress).
  void setPageFunctions(std::shared_ptr<PageFunctions> functions) { page_.set(std::move(functions)); }
  std::shared_ptr<PageFunctions> pageFunctions() const { return page_.get(); }
  const PageSlot& page() const { return page_; }

  // The files the page sends, for the page's session (nullptr: no page runs).
  void setUploads(std::shared_ptr<Uploads> uploads);
  std::shared_ptr<Uploads> uploads() const;

  // The opener of written files (nullptr: openFile, the system's association).
  void setFileOpener(FileOpener opener);
  void openWithOpener(const std::string& path) const;

  // The one conversion at a time: an empty claim when another runs.
  ConversionClaim claimConversion();
  bool conversionRunning() const;
  // Asks the running conversion to stop at its next pause or fetch; false when none runs.
  bool cancelConversion();

  // The open-data endpoint of that name, built from the settings; an endpoint whose settings are
  // missing or wrong throws the settings error, an unknown name an input error. It reports to no sink:
  // a call makes its own view of it (opendata::endpoint(base, progress)), which shares its cache
  // entries.
  std::shared_ptr<const opendata::endpoint> endpoint(const std::string& name) const;

  // The pause before each site page, in seconds (see waitTimeFor for the rule applied to what a
  // user asks). Throws kestrune::Error (kind input) for a value the scraper refuses; the pause in
  // force then stays.
  double siteWait() const;
  void setSiteWait(double seconds);

  // The paced, retried requests of each source, shared by every call of that source (the site's
  // take turns between threads), and the clocks they sleep and read the time through.
  fetch::Fetcher& siteFetcher() { return siteFetcher_; }
  fetch::Fetcher& openDataFetcher() { return openDataFetcher_; }
  SwitchableClock& siteClock() { return siteClock_; }
  SwitchableClock& openDataClock() { return openDataClock_; }

 private:
  friend class ConversionClaim;
  struct EndpointSlot;
  void buildEndpoints(const std::shared_ptr<const Settings>& settings);

  mutable std::mutex mutex_;
  std::shared_ptr<const Settings> settings_;
  std::string outputDir_;
  std::atomic<bool> outputDirFixed_ = false;
  PageSlot page_;
  std::shared_ptr<Uploads> uploads_;
  FileOpener opener_;
  std::map<std::string, std::shared_ptr<const EndpointSlot>> endpoints_;

  SwitchableClock siteClock_;
  SwitchableClock openDataClock_;
  fetch::Fetcher siteFetcher_;
  fetch::Fetcher openDataFetcher_;
  opendata::Cache openDataCache_;
  progress::NullSink quiet_;  // the table's endpoints report nowhere

  std::atomic_flag conversionFlag_ = ATOMIC_FLAG_INIT;
  cancel::Token* runningToken_ = nullptr;  // under mutex_
};

// The pause rule of a pause the user asks for (the page's field, --wait): at least 1 is taken as
// it is, any other finite number gives 2; a value that is not finite is passed on unchanged for
// App::setSiteWait to refuse.
double waitTimeFor(double requested);

// The folder that holds the running executable (asked of the system, not taken from argv[0]).
std::string programDirectory();

}  // namespace kestrune::shell
