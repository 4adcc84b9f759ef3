// The output options: their one list of names, and their reading into OutputOptions.
#include "app/output_options.h"

#include "common/error.h"
#include "exporters.h"

#include <vector>

namespace kestrune::shell {
namespace {

constexpr std::string_view kReplaceUnencodable = "replaceUnencodable";

}  // namespace

std::span<const std::string_view> outputOptionNames() {
  static const std::vector<std::string_view> names = [] {
    const auto converter = oudia::optionNames();
    std::vector<std::string_view> all(converter.begin(), converter.end());
    all.push_back(kReplaceUnencodable);
    return all;
  }();
  return names;
}

OutputOptions readOutputOptions(const boost::json::object& outputParams, const Exporter& output) {
  // The program sets `comment` itself (the record's header): whatever the call gave is replaced.
  boost::json::object options = outputParams;
  options["comment"] = boost::json::array();
  OutputOptions read;
  if (output.converts) read.convert = oudia::parseOptions(options);
  if (const auto* v = options.if_contains(kReplaceUnencodable); v && !v->is_null()) {
    if (!v->is_bool())
      throw Error(ErrorKind::input, "不正な値です（オプション " + std::string(kReplaceUnencodable) + " は真偽値です）");
    read.replaceUnencodable = v->get_bool();
  }
  // Anything but true leaves the file unopened.
  if (const auto* v = options.if_contains("openFile")) read.openFile = v->is_bool() && v->get_bool();
  return read;
}

}  // namespace kestrune::shell
