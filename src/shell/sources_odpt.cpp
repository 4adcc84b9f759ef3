// The open-data source as the shell calls it: the endpoint table, the train data and the page's
// operator and railway lists.
#include "common/error.h"
#include "opendata/api.h"
#include "opendata/endpoint.h"
#include "opendata/odpt.h"
#include "opendata/train_data.h"
#include "shell/settings.h"
#include "shell/source_calls.h"
#include "shell/source_wiring.h"

#include <map>
#include <memory>
#include <mutex>
#include <random>

namespace kestrune::shell {

namespace {

// One row of `endpointList`: the endpoint, or the settings error that kept it from being made.
struct EndpointSlot {
  // Null when making the endpoint failed; errorKind and errorMessage then hold the reason.
  std::shared_ptr<const opendata::endpoint> ep;
  std::string errorKind;
  std::string errorMessage;
};

constexpr const char* kEndpointNames[] = {"ODPTchallenge", "ODPTcenter"};

// Guards endpointList and initialised together; hold it for every access to either.
std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, EndpointSlot>& endpointList() {
  static std::map<std::string, EndpointSlot> table;
  return table;
}
bool& initialised() {
  static bool done = false;
  return done;
}

// The caller must hold tableMutex. The table is built aside and moved in at the end, so an
// exception other than Error leaves the old table and the flag as they were.
void buildTable() {
  SourceWiring& wiring = sourceWiring();
  // The requests name the information page; a missing setting fails each request, not start-up.
  const opendata::Context context{wiring.openDataFetcher, wiring.openDataSink, wiring.openDataCache,
                                  [] { return settings().requireInfoPageUrl(); }};
  std::map<std::string, EndpointSlot> table;
  const Settings& s = settings();
  for (const char* name : kEndpointNames) {
    EndpointSlot slot;
    try {
      const std::string& baseUrl = s.requireEndpointBaseUrl(name);
      const std::string& key = s.requireConsumerKey(name);
      slot.ep = std::make_shared<const opendata::endpoint>(baseUrl, key, context,
                                                            std::string("endpoints.") + name + ".baseUrl");
    } catch (const Error& e) {
      // A settings error costs only its own endpoint: the loop goes on, and the reason waits in
      // the slot for endpointNamed.
      slot.errorKind = e.kind();
      slot.errorMessage = e.message();
    }
    table.emplace(name, std::move(slot));
  }
  endpointList() = std::move(table);
  initialised() = true;
}

// Builds the table on first use if initEndpoints has not run. The shared pointer returned lets a
// request finish on its endpoint, outside the lock, even when initEndpoints replaces the table
// meanwhile.
std::shared_ptr<const opendata::endpoint> endpointNamed(const std::string& name) {
  std::lock_guard l(tableMutex());
  if (!initialised()) buildTable();
  auto it = endpointList().find(name);
  if (it == endpointList().end()) throw Error(kind::key, "エンドポイント " + name + " はありません");
  // The stored settings error is thrown anew for each request, until initEndpoints rebuilds the
  // table.
  if (!it->second.ep) throw Error(it->second.errorKind, it->second.errorMessage);
  return it->second.ep;
}

// Turns each entity into a two-element array, its id and then its text, keeping the order of the
// list.
boost::json::value pairs(const std::vector<opendata::odpt>& list) {
  boost::json::array out;
  for (const auto& entity : list) out.push_back(boost::json::array{boost::json::value(entity.id()), boost::json::value(entity.str())});
  return out;
}

}  // namespace

// Rebuilds even when a table exists, reading the settings again.
void initEndpoints() {
  std::lock_guard l(tableMutex());
  buildTable();
}

boost::json::object getODPTTrainData(const std::string& railway, const std::string& endpointType) {
  auto ep = endpointNamed(endpointType);
  // A generator for each call, so concurrent calls share no random state.
  std::mt19937 rng{std::random_device{}()};
  return opendata::createTrainJson(railway, *ep, rng);
}

boost::json::value getODPTOperatorList(const std::string& endpointName) {
  auto ep = endpointNamed(endpointName);
  return pairs(opendata::get("Operator", {}, *ep));
}

boost::json::value getODPTRailwayList(const std::string& operatorId, const std::string& endpointName) {
  auto ep = endpointNamed(endpointName);
  return pairs(opendata::get("Railway", {{"odpt:operator", operatorId}}, *ep));
}

}  // namespace kestrune::shell
