// The shell's calls into the timetable-site scraper: the site's addresses come from the
// settings, fixed for the whole call, so concurrent calls share nothing.
#include "app/input_codes.h"
#include "app/settings.h"
#include "app/source.h"
#include "app/source_calls.h"
#include "site_codes.h"
#include "sources/site/scraper.h"

namespace kestrune::shell {
namespace {

// A list of the site as the page takes it: [[code, text], ...].
boost::json::array codeAndTextPairs(const std::vector<sitescrape::CodeAndText>& list) {
  boost::json::array out;
  for (const auto& item : list)
    out.push_back(boost::json::array{boost::json::string(item.code), boost::json::string(item.text)});
  return out;
}

// Serves the two list calls only: build fills its own SiteConfig from the typed parameters and
// also sets the page cache, which stays at its default here.
sitescrape::SiteConfig siteConfig(const Settings& settings, fetch::Fetcher& fetcher, progress::Sink& progress,
                                  const cancel::Token* cancel) {
  sitescrape::SiteConfig site{settings.requireSiteBaseUrl(), settings.requireInfoPageUrl(), fetcher, progress};
  site.cancel = cancel;
  return site;
}

// The typed parameters of one line's load: where the site is, then the line and its day.
struct SiteParams final : Params {
  // The code and the day have no later setter step: with this constructor declared there is no
  // default one, so a SiteParams cannot exist before both have been converted. The other members
  // are filled in by readParams.
  SiteParams(sitescrape::SiteCode line, sitescrape::SiteDate day) : lineCode(std::move(line)), date(std::move(day)) {}
  std::string baseUrl, infoPageUrl;
  std::string lineName;
  sitescrape::SiteCode lineCode;
  sitescrape::SiteDate date;
  std::optional<std::string> loopStation, loopStationPos;
};

// readParams turns the JSON parameters and the settings into a SiteParams, and build works from
// that and the load's context alone, so raw request text does not reach the scraper unconverted
// where a code or date is meant.
class EkitanSource final : public SourceOf<SiteParams> {
 public:
  std::string_view name() const override { return "ekitan"; }
  std::string_view displayName() const override { return "駅探"; }
  std::string_view caution() const override {
    return "このデータを私的利用の範囲を超えて公開すると、著作権法に触れる可能性があります。";
  }
  std::string_view family() const override { return "ekitan"; }
  std::span<const SourceParameter> parameters() const override { return kParameters; }
  Requests requests() const override { return Requests::sitePages; }
  bool keepsPages() const override { return true; }

 protected:
  SiteParams readParams(boost::json::object& sourceParams, const SourceSetup& setup) const override {
    // Read into a local because p cannot be made yet. lineName is therefore asked for before the
    // other two; lineId and inputDate are constructor arguments in parentheses, so which of those
    // is read first is unspecified.
    std::string lineName = textParameter(sourceParams, "lineName");
    // The code and the date go into the site's addresses: checked here, before anything is
    // fetched, and nowhere else.
    SiteParams p(siteLineCode(textParameter(sourceParams, "lineId")),
                 siteDate(textParameter(sourceParams, "inputDate")));
    p.lineName = std::move(lineName);
    p.loopStation = optionalTextParameter(sourceParams, "loopStation");
    p.loopStationPos = optionalTextParameter(sourceParams, "loopStationPos");
    // Copied into p, so build uses the addresses as they stood when the parameters were read.
    // setup.settings is dereferenced unchecked and must be set.
    p.baseUrl = setup.settings->requireSiteBaseUrl();
    p.infoPageUrl = setup.settings->requireInfoPageUrl();
    return p;
  }

  model::TrainData build(const SiteParams& p, const LoadContext& context) const override {
    // The context must carry a fetcher, since it is dereferenced here; the page cache is handed on
    // just as the context has it.
    sitescrape::SiteConfig site{p.baseUrl, p.infoPageUrl, *context.fetcher, context.progress};
    site.cache = context.pageCache;
    site.cancel = &context.cancel;
    return sitescrape::load(site, p.lineName, p.lineCode, p.date, p.loopStation, p.loopStationPos);
  }

 private:
  // A second value of false marks a parameter that may be left out. Keep this in step with
  // readParams, which reads the first three with textParameter and the last two with
  // optionalTextParameter.
  static constexpr SourceParameter kParameters[] = {
      {"lineName"}, {"lineId"}, {"inputDate"}, {"loopStation", false}, {"loopStationPos", false}};
};

}  // namespace

const Source& ekitanSource() {
  // Made on the first call, which is thread-safe for a local static, and the same object ever
  // after, so callers may hold on to the reference.
  static const EkitanSource source;
  return source;
}

boost::json::value getEkitanLineList(const Settings& settings, fetch::Fetcher& fetcher, progress::Sink& progress,
                                     const std::string& areaCode, const cancel::Token* cancel) {
  const sitescrape::SiteConfig site = siteConfig(settings, fetcher, progress, cancel);
  return codeAndTextPairs(sitescrape::getLineList(site, siteAreaCode(areaCode)));
}

// Gives {"sectionList": [[code, text], ...], "mainSection": ..., "stationList": [name, ...]}, with
// sections and stations in the order the scraper returned them.
boost::json::value getEkitanSectionList(const Settings& settings, fetch::Fetcher& fetcher, progress::Sink& progress,
                                        const std::string& lineCode, const cancel::Token* cancel) {
  const sitescrape::SiteConfig site = siteConfig(settings, fetcher, progress, cancel);
  const sitescrape::SectionList sections = sitescrape::getSectionList(site, siteLineCode(lineCode));
  boost::json::array stations;
  for (const auto& name : sections.stations) stations.push_back(boost::json::string(name));
  boost::json::object out;
  out["sectionList"] = codeAndTextPairs(sections.sections);
  out["mainSection"] = sections.mainSection;
  out["stationList"] = std::move(stations);
  return out;
}

}  // namespace kestrune::shell
