// The shell's calls into the timetable-site scraper: the site's addresses come from the
// settings, fixed for the whole call, so concurrent calls share nothing.
#include "app/app.h"
#include "app/input_codes.h"
#include "app/source.h"
#include "app/source_calls.h"
#include "sources/site/scraper.h"

namespace kestrune::shell {
namespace {

sitescrape::SiteConfig siteConfig(App& app, progress::Sink& progress) {
  const auto s = app.settings();
  return {s->requireSiteBaseUrl(), s->requireInfoPageUrl(), app.siteFetcher(), progress};
}

class EkitanSource final : public Source {
 public:
  std::string_view name() const override { return "ekitan"; }
  std::string_view displayName() const override { return "駅探"; }
  std::string_view caution() const override {
    return "このデータを私的利用の範囲を超えて公開すると、著作権法に触れる可能性があります。";
  }
  std::string_view family() const override { return "ekitan"; }
  std::span<const SourceParameter> parameters() const override { return kParameters; }
  bool keepsPages() const override { return true; }
  boost::json::object load(boost::json::object& params, LoadContext& context) const override {
    return getEkitanTrainData(context.app, context.progress, textParameter(params, "lineName"),
                              textParameter(params, "lineId"), textParameter(params, "inputDate"),
                              optionalTextParameter(params, "loopStation"),
                              optionalTextParameter(params, "loopStationPos"), context.pageCache, &context.cancel);
  }

 private:
  static constexpr SourceParameter kParameters[] = {
      {"lineName"}, {"lineId"}, {"inputDate"}, {"loopStation", false}, {"loopStationPos", false}};
};

}  // namespace

const Source& ekitanSource() {
  static const EkitanSource source;
  return source;
}

boost::json::object getEkitanTrainData(App& app, progress::Sink& progress, const std::string& lineName,
                                       const std::string& lineId, const std::string& inputDate,
                                       const std::optional<std::string>& loopStation,
                                       const std::optional<std::string>& loopStationPos, sitescrape::PageCache* cache,
                                       const cancel::Token* cancel) {
  // The codes and the date go into the site's addresses: checked before anything is fetched.
  const std::string line = lineCodeOf(lineId), date = dateOf(inputDate);
  sitescrape::SiteConfig site = siteConfig(app, progress);
  site.cache = cache;
  site.cancel = cancel;
  return sitescrape::load(site, lineName, line, date, loopStation, loopStationPos);
}

boost::json::value getEkitanLineList(App& app, progress::Sink& progress, const std::string& areaCode,
                                     const cancel::Token* cancel) {
  sitescrape::SiteConfig site = siteConfig(app, progress);
  site.cancel = cancel;
  return sitescrape::getLineList(site, areaCodeOf(areaCode));
}

boost::json::value getEkitanSectionList(App& app, progress::Sink& progress, const std::string& lineCode,
                                        const cancel::Token* cancel) {
  sitescrape::SiteConfig site = siteConfig(app, progress);
  site.cancel = cancel;
  return sitescrape::getSectionList(site, lineCodeOf(lineCode));
}

}  // namespace kestrune::shell
