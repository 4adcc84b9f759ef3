// The table of sources, the checks of their parameters, and the JSON-record source's entry.
#include "app/source.h"
#include "app/source_calls.h"
#include "common/error.h"
#include "sources/record/record.h"
#include "text/json_text.h"

#include <optional>
#include <utility>

namespace kestrune::shell {
namespace {

// A TrainData record handed in whole: as a map, or as its JSON text, read into the model keeping
// every key and its order.
struct RecordParams final : Params {
  // The record's JSON text, taken out of sourceParams; let go with the parameters once the record
  // is read.
  boost::json::value text;
  // Or the record file's UTF-8 path (jsonFile), read in pieces as it is read from disk.
  std::optional<std::string> file;
};

class JsonRecordSource final : public SourceOf<RecordParams> {
 public:
  std::string_view name() const override { return "json"; }
  std::string_view displayName() const override { return "json"; }
  std::string_view caution() const override { return ""; }
  std::string_view family() const override { return "json"; }
  std::span<const SourceParameter> parameters() const override { return kParameters; }
  Requests requests() const override { return Requests::none; }

 protected:
  RecordParams readParams(boost::json::object& sourceParams, const SourceSetup& setup) const override {
    RecordParams p;
    if (const auto file = optionalTextParameter(sourceParams, "jsonFile")) {
      if (sourceParams.contains("jsonData"))
        throw Error(ErrorKind::input, "sourceParams には jsonData か jsonFile のどちらか一方を指定してください");
      // Where a page runs, it hands the record's text: no call of it reads a path of its choosing.
      if (setup.upload) throw Error(ErrorKind::input, "ページからは記録ファイルのパスを指定できません");
      p.file = *file;
      return p;
    }
    if (!sourceParams.contains("jsonData")) throw Error(ErrorKind::input, "sourceParams に jsonData がありません");
    auto& data = sourceParams.at("jsonData");
    if (data.is_object())
      p.text = boost::json::string(json::writeRecord(data));
    else if (data.is_string())
      p.text = std::move(data);  // the text can be tens of megabytes: moved, not copied
    else
      throw Error(ErrorKind::input, record::kNotARecord);
    data = nullptr;
    return p;
  }

  model::TrainData build(const RecordParams& params, const LoadContext& context) const override {
    context.progress.report(progress::Stage{progress::StageId::recordReading, std::nullopt});
    if (params.file) return record::readFile(*params.file);
    return record::read(params.text.get_string());
  }

 private:
  static constexpr SourceParameter kParameters[] = {{"jsonData", false}, {"jsonFile", false}};
};

const JsonRecordSource jsonSource;

// In the order the page lists them.
const Source* const kSources[] = {&ekitanSource(), &odptChallengeSource(), &odptCenterSource(), &gtfsSource(),
                                  &jsonSource};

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
