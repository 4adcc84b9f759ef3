/*
 * Holds the state that conversions share: a settings snapshot, the endpoints built from it, the
 * output folder, uploads and the file opener, guarded by one mutex. Getters copy a value or shared
 * pointer out under the lock, so slow work such as opening a file or sleeping runs without it. A
 * separate flag admits one conversion at a time; its claim object carries the run's cancel token
 * and gives the flag back when destroyed.
 */
#include "app/app.h"

#include "app/source.h"
#include "common/cancel.h"
#include "common/error.h"
#include "platform/paths.h"
#include "sources/opendata/endpoint.h"
#include "sources/site/waiter.h"

#include <cmath>
#include <filesystem>

namespace kestrune::shell {

// One row of the endpoint table: the endpoint, or the settings error that kept it from being made.
struct App::EndpointSlot {
  // Null when the settings lacked something; only then do the two error fields count.
  std::shared_ptr<const opendata::endpoint> ep;
  ErrorKind errorKind = ErrorKind::internal;
  std::string errorMessage;
};

// The source is left empty, so the flag is cleared once, by the last holder.
ConversionClaim::ConversionClaim(ConversionClaim&& other) noexcept : app_(other.app_) { other.app_ = nullptr; }

ConversionClaim& ConversionClaim::operator=(ConversionClaim&& other) noexcept {
  // Without this test a self-move would release the claim it is meant to keep.
  if (this != &other) {
    release();
    app_ = other.app_;
    other.app_ = nullptr;
  }
  return *this;
}

ConversionClaim::~ConversionClaim() { release(); }

void ConversionClaim::setToken(cancel::Token* token) {
  if (!app_) return;
  std::lock_guard l(app_->mutex_);
  app_->runningToken_ = token;
}

// Does nothing on an empty claim, so a second call is harmless.
void ConversionClaim::release() {
  if (!app_) return;
  {
    // The token goes before the flag: in the other order a new run could claim the flag, set its
    // token and have it wiped here.
    std::lock_guard l(app_->mutex_);
    app_->runningToken_ = nullptr;
  }
  app_->conversionFlag_.clear();
  app_ = nullptr;
}

App::App() : App(Settings{}) {}

void SwitchableClock::setSleep(SleepFunction f) {
  std::lock_guard l(mutex_);
  sleep_ = std::move(f);
}

void SwitchableClock::sleep(double seconds, const cancel::Token& token) {
  SleepFunction f;
  {
    // Copied out so that setSleep never waits for a pause to end.
    std::lock_guard l(mutex_);
    f = sleep_;
  }
  if (f)
    f(seconds, token);
  else
    steady_.sleep(seconds, token);
}

App::Policies App::sourcePolicies() { return {sitescrape::waiter::policy(), opendata::transport::policy()}; }

App::App(Settings settings, const std::string& outputDir) : App(std::move(settings), outputDir, sourcePolicies()) {}

App::App(Settings settings, const std::string& outputDir, Policies policies)
    : siteFetcher_(siteClock_, std::move(policies.site)),
      openDataFetcher_(openDataClock_, std::move(policies.openData)) {
  setSettings(std::move(settings));
  setOutputDir(outputDir.empty() ? programDirectory() : outputDir);
}

App::~App() = default;

std::shared_ptr<const Settings> App::settings() const {
  std::lock_guard l(mutex_);
  return settings_;
}

// Replaces the snapshot and the endpoint table under one lock, so no reader meets new settings
// with old endpoints. A run holding the former snapshot keeps it unchanged.
void App::setSettings(Settings settings) {
  auto shared = std::make_shared<const Settings>(std::move(settings));
  std::lock_guard l(mutex_);
  settings_ = shared;
  buildEndpoints(shared);
}

// Expects the caller to hold mutex_ and does not lock it.
void App::buildEndpoints(const std::shared_ptr<const Settings>& shared) {
  const Settings& s = *shared;
  // The open-data requests name the information page; a missing setting fails each request, not
  // start-up.
  const opendata::Context context{openDataFetcher_, quiet_, openDataCache_,
                                  [shared] { return shared->requireInfoPageUrl(); }};
  std::map<std::string, std::shared_ptr<const EndpointSlot>> table;
  // One endpoint per open-data source, under the source's name.
  for (std::string_view sourceName : sourceNames("odpt")) {
    const std::string name(sourceName);
    auto slot = std::make_shared<EndpointSlot>();
    try {
      const std::string& baseUrl = s.requireEndpointBaseUrl(name);
      const std::string& key = s.requireConsumerKey(name);
      // A copy, so one source's answer limit does not reach the others.
      opendata::Context own = context;
      if (auto it = s.endpoints.find(name); it != s.endpoints.end() && it->second.answerLimit)
        own.answerLimit = *it->second.answerLimit;
      slot->ep = std::make_shared<const opendata::endpoint>(baseUrl, key, std::move(own),
                                                            std::string("endpoints.") + name + ".baseUrl");
    } catch (const Error& e) {
      // Kept for endpoint() to raise on use; the other sources still get theirs.
      slot->errorKind = e.kind();
      slot->errorMessage = e.message();
    }
    table.emplace(name, std::move(slot));
  }
  endpoints_ = std::move(table);
}

// An unknown name is an input error; a known one without an endpoint raises the error stored for
// it.
std::shared_ptr<const opendata::endpoint> App::endpoint(const std::string& name) const {
  std::shared_ptr<const EndpointSlot> slot;
  {
    std::lock_guard l(mutex_);
    auto it = endpoints_.find(name);
    if (it == endpoints_.end()) throw Error(ErrorKind::input, "エンドポイント " + name + " はありません");
    slot = it->second;
  }
  if (!slot->ep) throw Error(slot->errorKind, slot->errorMessage);
  return slot->ep;
}

std::string App::outputDir() const {
  std::lock_guard l(mutex_);
  return outputDir_;
}

// A relative folder is fixed against the working directory of this moment, and "out/../x" ends in
// "x". If that fails, the text is kept as given.
void App::setOutputDir(const std::string& dir) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(paths::fromUtf8(dir), ec);
  std::string resolved = ec ? dir : paths::toUtf8(absolute.lexically_normal());
  std::lock_guard l(mutex_);
  outputDir_ = std::move(resolved);
}

void App::setUploads(std::shared_ptr<Uploads> uploads) {
  std::lock_guard l(mutex_);
  uploads_ = std::move(uploads);
}

std::shared_ptr<Uploads> App::uploads() const {
  std::lock_guard l(mutex_);
  return uploads_;
}

void App::setFileOpener(FileOpener opener) {
  std::lock_guard l(mutex_);
  opener_ = std::move(opener);
}

void App::openWithOpener(const std::string& path) const {
  FileOpener opener;
  {
    std::lock_guard l(mutex_);
    opener = opener_;
  }
  if (opener)
    opener(path);
  else
    openFile(path);
}

ConversionClaim App::claimConversion() {
  // A flag already set means another run holds it: the caller gets an empty claim.
  if (conversionFlag_.test_and_set()) return {};
  return ConversionClaim(*this);
}

bool App::conversionRunning() const { return conversionFlag_.test(); }

// True means the request was passed on, not that the run has stopped. False also covers a claimed
// run that has not set its token yet. Holding the lock keeps setToken(nullptr) waiting, so the
// token outlives the request.
bool App::cancelConversion() {
  std::lock_guard l(mutex_);
  if (!runningToken_) return false;
  runningToken_->request();
  return true;
}

double App::siteWait() const { return siteFetcher_.pause(); }

// The scraper checks the bounds; its fetches read the pause as each starts.
void App::setSiteWait(double seconds) { sitescrape::waiter::setWaitTime(siteFetcher_, seconds); }

// Finite values below 1 become 2: 0.5 and -3 give 2, while 1 stays 1. NaN and infinities pass
// through unchanged.
double waitTimeFor(double requested) { return requested >= 1 || !std::isfinite(requested) ? requested : 2; }

std::string programDirectory() { return paths::toUtf8(paths::executableDirectory()); }

}  // namespace kestrune::shell
