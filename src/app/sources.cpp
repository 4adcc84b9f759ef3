// The table of sources, the checks of their parameters, and the JSON-record source.
#include "app/source.h"
#include "app/source_calls.h"
#include "common/error.h"
#include "text/json_text.h"

#include <optional>

namespace kestrune::shell {
namespace {

// A TrainData record handed in whole: as a map, or as its JSON text (parsed keeping key order).
class JsonRecordSource final : public Source {
 public:
  std::string_view name() const override { return "json"; }
  std::string_view displayName() const override { return "json"; }
  std::string_view caution() const override { return ""; }
  std::string_view family() const override { return "json"; }
  std::span<const SourceParameter> parameters() const override { return kParameters; }
  boost::json::object load(boost::json::object& params, LoadContext& context) const override {
    context.progress.report(progress::Stage{progress::StageId::recordReading, std::nullopt});
    auto& data = params.at("jsonData");
    if (data.is_object()) return std::move(data.get_object());
    if (data.is_string()) {
      // The record is read, converted and dropped as a whole: its values are taken from the large
      // blocks of one arena, given back at once when the record goes, instead of one allocation
      // each. It is passed on by construction, never assigned: an assignment would copy it into
      // the target's memory resource.
      std::optional<boost::json::value> parsed;
      try {
        parsed.emplace(
            json::parse(data.get_string(), boost::json::make_shared_resource<boost::json::monotonic_resource>()));
      } catch (const Error& e) {
        throw Error(ErrorKind::input, "jsonData: " + e.message());
      }
      data = nullptr;  // the text can be tens of megabytes: not kept beside the record
      if (parsed->is_object()) return std::move(parsed->get_object());
    }
    throw Error(ErrorKind::input, "jsonData が JSON の map (TrainData) ではありません");
  }

 private:
  static constexpr SourceParameter kParameters[] = {{"jsonData"}};
};

const JsonRecordSource jsonSource;

// In the order the page lists them.
const Source* const kSources[] = {&ekitanSource(), &odptChallengeSource(), &odptCenterSource(), &jsonSource};

}  // namespace

std::span<const Source* const> sources() { return kSources; }

const Source* findSource(std::string_view name) {
  for (const Source* s : kSources)
    if (s->name() == name) return s;
  return nullptr;
}

std::vector<std::string_view> sourceNames(std::string_view family) {
  std::vector<std::string_view> names;
  for (const Source* s : kSources)
    if (s->family() == family) names.push_back(s->name());
  return names;
}

void checkParameters(const Source& source, const boost::json::object& params) {
  for (const auto& p : source.parameters())
    if (p.required && !params.contains(p.key))
      throw Error(ErrorKind::input, "sourceParams に " + std::string(p.key) + " がありません");
}

std::string textParameter(const boost::json::object& params, std::string_view key) {
  const auto* v = params.if_contains(key);
  if (!v) throw Error(ErrorKind::input, "sourceParams に " + std::string(key) + " がありません");
  if (!v->is_string())
    throw Error(ErrorKind::input, "sourceParams の " + std::string(key) + " はテキストでなければなりません");
  return std::string(v->get_string());
}

std::optional<std::string> optionalTextParameter(const boost::json::object& params, std::string_view key) {
  const auto* v = params.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string())
    throw Error(ErrorKind::input, "sourceParams の " + std::string(key) + " はテキストでなければなりません");
  return std::string(v->get_string());
}

}  // namespace kestrune::shell
