#pragma once
// A source of TrainData records. Every source the program knows is one entry of the table that
// sources() returns; the driver, the command line, the record header and the page's list of
// sources all read that table.
#include "common/progress.h"

#include <boost/json.hpp>

#include <span>
#include <string>
#include <string_view>

namespace kestrune::cancel {
class Token;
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
};

class Source {
 public:
  virtual ~Source() = default;
  // "ekitan", "ODPTchallenge", "ODPTcenter" or "json": the name in calls, options and file names.
  virtual std::string_view name() const = 0;
  // The header's データ取得元 and 注意事項.
  virtual std::string_view displayName() const = 0;
  virtual std::string_view caution() const = 0;
  virtual std::span<const SourceParameter> parameters() const = 0;
  // The record, or a kestrune::Error.
  virtual boost::json::object load(const boost::json::object& params, LoadContext& context) const = 0;
};

// The table of sources, in the order the page lists them.
std::span<const Source* const> sources();
// The source of that name, or nullptr.
const Source* findSource(std::string_view name);

}  // namespace kestrune::shell
