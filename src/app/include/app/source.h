#pragma once
// A source of TrainData records. Every source the program knows is one entry of the table that
// sources() returns; the driver, the command line, the record header and the page's list of
// sources all read that table.
//
// A load has two steps. `prepare` reads the call's sourceParams (and the settings the source
// needs) into the source's own typed parameters, checking every one of them: it runs before
// anything is fetched, so a wrong code or a missing setting fails the run at once. `load` then
// builds the record from those parameters, with what the run hands it (LoadContext).
#include "common/progress.h"
#include "model/train_data.h"

#include <boost/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::cancel {
class Token;
}
namespace kestrune::fetch {
class Fetcher;
}
namespace kestrune::opendata {
class endpoint;
}
namespace kestrune::sitescrape {
class PageCache;
}

namespace kestrune::shell {

struct Settings;

// One parameter a source reads from sourceParams.
struct SourceParameter {
  std::string_view key;
  bool required = true;
};

// The requests a source makes; the program keeps one paced fetcher for each kind, shared by every
// call of the sources of that kind.
enum class Requests { sitePages, openData, none };

// What a source may read from the running program while it prepares a load: the settings in
// force, and the open-data endpoints built from them (an endpoint whose settings are missing or
// wrong throws the settings error).
struct SourceSetup {
  std::shared_ptr<const Settings> settings;
  std::function<std::shared_ptr<const opendata::endpoint>(const std::string& name)> endpoint;
  // The file the page sent under that id (uploads.h); an input error when there is none. Empty where no
  // page runs.
  std::function<std::filesystem::path(const std::string& id)> upload = {};
};

// A source's typed parameters of one load, as its prepare made them. Each source derives its own.
struct Params {
  Params() = default;
  Params(Params&&) = default;
  Params& operator=(Params&&) = default;
  virtual ~Params() = default;
};

// What one load is handed besides its parameters.
struct LoadContext {
  // The fetcher of the source's kind of requests (requests()); nullptr for Requests::none.
  fetch::Fetcher* fetcher = nullptr;
  progress::Sink& progress;
  // Looked at before every fetch and during every pause.
  const cancel::Token& cancel;
  // Where a source that keeps its pages (keepsPages()) looks them up and keeps them; none: no
  // pages are kept.
  sitescrape::PageCache* pageCache = nullptr;
};

class Source {
 public:
  virtual ~Source() = default;
  // "ekitan", "ODPTchallenge", "ODPTcenter" or "json": the name in calls, options and file names.
  virtual std::string_view name() const = 0;
  // The header's データ取得元 and 注意事項.
  virtual std::string_view displayName() const = 0;
  virtual std::string_view caution() const = 0;
  // The command line's word for the source's kind: "ekitan", "odpt" or "json" (the endpoints of
  // one kind share it).
  virtual std::string_view family() const = 0;
  virtual std::span<const SourceParameter> parameters() const = 0;
  virtual Requests requests() const = 0;
  // Whether a load reads site pages that a page cache can keep between runs.
  virtual bool keepsPages() const { return false; }
  // The typed parameters of one load, or a kestrune::Error naming what is wrong. Every required
  // parameter is there (checkParameters ran). It may take a large value out of `sourceParams` (a
  // record handed in as text moves into the parameters rather than being copied).
  virtual std::unique_ptr<Params> prepare(boost::json::object& sourceParams, const SourceSetup& setup) const = 0;
  // The record, or a kestrune::Error. `params` is what this source's prepare returned.
  virtual model::TrainData load(const Params& params, const LoadContext& context) const = 0;
};

// A Source whose parameters are the struct P: prepare and load get them typed.
template <class P>
class SourceOf : public Source {
 public:
  std::unique_ptr<Params> prepare(boost::json::object& sourceParams, const SourceSetup& setup) const final {
    return std::make_unique<P>(readParams(sourceParams, setup));
  }
  model::TrainData load(const Params& params, const LoadContext& context) const final {
    return build(dynamic_cast<const P&>(params), context);  // another source's parameters throw std::bad_cast
  }

 protected:
  virtual P readParams(boost::json::object& sourceParams, const SourceSetup& setup) const = 0;
  virtual model::TrainData build(const P& params, const LoadContext& context) const = 0;
};

// The table of sources, in the order the page lists them.
std::span<const Source* const> sources();
// The source of that name, or nullptr.
const Source* findSource(std::string_view name);
// The names of the sources of one family, in table order ("ODPTchallenge", "ODPTcenter").
std::vector<std::string_view> sourceNames(std::string_view family);

// Every required parameter of `source` is in `params`, else kind input "sourceParams に KEY が
// ありません", checked before anything is fetched.
void checkParameters(const Source& source, const boost::json::object& params);
// A parameter that must be a text (kind input otherwise; kind input when missing), and one that may
// be missing or null.
std::string textParameter(const boost::json::object& params, std::string_view key);
std::optional<std::string> optionalTextParameter(const boost::json::object& params, std::string_view key);

}  // namespace kestrune::shell
