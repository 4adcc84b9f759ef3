// The open-data source as the shell calls it: the two endpoints' entries of the source table, the
// train data and the page's operator and railway lists.
#include "app/input_codes.h"
#include "app/source.h"
#include "app/source_calls.h"
#include "common/error.h"
#include "sources/opendata/api.h"
#include "sources/opendata/endpoint.h"
#include "sources/opendata/odpt.h"
#include "sources/opendata/train_data.h"

namespace kestrune::shell {

namespace {

boost::json::value pairs(const std::vector<opendata::odpt>& list) {
  boost::json::array out;
  for (const auto& entity : list)
    out.push_back(boost::json::array{boost::json::value(entity.id()), boost::json::value(entity.str())});
  return out;
}

// The typed parameters of one railway's load: the endpoint (its settings were in order) and the
// railway's id.
struct OpenDataParams final : Params {
  std::shared_ptr<const opendata::endpoint> endpoint;
  std::string railway;
};

// One endpoint of the open-data API; its name is also the endpoint's name in the settings.
class OdptSource final : public SourceOf<OpenDataParams> {
 public:
  OdptSource(std::string_view name, std::string_view displayName) : name_(name), displayName_(displayName) {}
  std::string_view name() const override { return name_; }
  std::string_view displayName() const override { return displayName_; }
  std::string_view caution() const override {
    return "このデータを私的利用の範囲を超えて公開すると、著作権法に触れる可能性があります。";
  }
  std::string_view family() const override { return "odpt"; }
  std::span<const SourceParameter> parameters() const override { return kParameters; }
  Requests requests() const override { return Requests::openData; }

 protected:
  OpenDataParams readParams(boost::json::object& sourceParams, const SourceSetup& setup) const override {
    OpenDataParams p;
    p.railway = railwayIdOf(textParameter(sourceParams, "lineId"));  // checked before anything is asked
    p.endpoint = setup.endpoint(std::string(name_));
    return p;
  }

  model::TrainData build(const OpenDataParams& p, const LoadContext& context) const override {
    const opendata::endpoint ep(*p.endpoint, *context.fetcher, context.progress, &context.cancel);
    return opendata::createTrainData(p.railway, ep);
  }

 private:
  static constexpr SourceParameter kParameters[] = {{"lineId"}};
  std::string_view name_, displayName_;
};

}  // namespace

const Source& odptChallengeSource() {
  static const OdptSource source("ODPTchallenge", "公共交通オープンデータチャレンジ");
  return source;
}

const Source& odptCenterSource() {
  static const OdptSource source("ODPTcenter", "公共交通オープンデータセンター");
  return source;
}

boost::json::value getODPTOperatorList(const opendata::endpoint& endpoint, progress::Sink& progress,
                                       const cancel::Token* cancel) {
  const opendata::endpoint ep(endpoint, progress, cancel);
  progress.report(progress::Stage{progress::StageId::odptList, std::nullopt});
  return pairs(opendata::getList("Operator", {}, ep));
}

boost::json::value getODPTRailwayList(const opendata::endpoint& endpoint, progress::Sink& progress,
                                      const std::string& operatorId, const cancel::Token* cancel) {
  const opendata::endpoint ep(endpoint, progress, cancel);
  progress.report(progress::Stage{progress::StageId::odptList, std::nullopt});
  return pairs(opendata::getList("Railway", {{"odpt:operator", operatorId}}, ep));
}

}  // namespace kestrune::shell
