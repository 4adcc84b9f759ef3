#pragma once
// A source of TrainData records. Every source the program knows is one entry of the table that
// sources() returns; the driver, the command line, the record header and the page's list of
// sources all read that table.
#include "common/progress.h"

#include <boost/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::cancel {
class Token;
}
namespace kestrune::sitescrape {
class PageCache;
}

namespace kestrune::shell {

class App;

// One parameter a source reads from sourceParams.
struct SourceParameter {
  std::string_view key;
  bool required = true;
};

// What one load is handed besides its parameters.
struct LoadContext {
  App& app;
  progress::Sink& progress;
  cancel::Token& cancel;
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
  // Whether a load reads site pages that a page cache can keep between runs.
  virtual bool keepsPages() const { return false; }
  // The record, or a kestrune::Error. The parameters are the load's own: it may take a large value
  // out of them (a record handed in as text is let go once it is parsed).
  virtual boost::json::object load(boost::json::object& params, LoadContext& context) const = 0;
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
