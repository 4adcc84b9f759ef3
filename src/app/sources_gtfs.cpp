// The GTFS source as the shell calls it: its entry of the source table, and the lines of a feed.
#include "app/input_codes.h"
#include "app/source.h"
#include "app/source_calls.h"
#include "common/error.h"
#include "platform/paths.h"
#include "sources/gtfs/feed.h"
#include "sources/gtfs/gtfs.h"

#include <algorithm>
#include <utility>

namespace kestrune::shell {

namespace {

// One line of a feed on chosen dates.
struct FeedParams final : Params {
  std::filesystem::path feed;
  std::string line;
  std::vector<std::string> dates;  // YYYYMMDD, in the order given
};

// The header texts a feed gives of itself: where the data comes from, whom it is owed to, the
// start of the period its calendars cover (改正日, "created") and the first date asked for (入力,
// "inputDate"), which also name the written file.
void describeIn(model::TrainData& data, const gtfs::FeedInfo& info, const std::string& firstDate) {
  std::string caution;
  if (!info.publisherName.empty()) {
    caution = "発行者: " + info.publisherName;
    if (!info.publisherUrl.empty()) caution += " (" + info.publisherUrl + ")";
  }
  data.header.members.push_back({data.add("データ取得元"), data.add(info.origin())});
  data.header.members.push_back({data.add("注意事項"), data.add(caution)});
  if (!info.firstDate.empty()) data.header.members.push_back({data.add("created"), data.add(info.firstDate)});
  data.header.members.push_back({data.add("inputDate"), data.add(firstDate)});
}

class GtfsSource final : public SourceOf<FeedParams> {
 public:
  std::string_view name() const override { return "gtfs"; }
  // The record's own header names the feed (describeIn); these stand for a feed that names none.
  std::string_view displayName() const override { return "GTFS フィード"; }
  std::string_view caution() const override { return ""; }
  std::string_view family() const override { return "gtfs"; }
  std::span<const SourceParameter> parameters() const override { return kParameters; }
  Requests requests() const override { return Requests::none; }

 protected:
  FeedParams readParams(boost::json::object& sourceParams, const SourceSetup& setup) const override {
    FeedParams p;
    const auto feed = optionalTextParameter(sourceParams, "feed");
    const auto upload = optionalTextParameter(sourceParams, "upload");
    if (feed && upload)
      throw Error(ErrorKind::input, "sourceParams には feed か upload のどちらか一方を指定してください");
    if (upload) {
      if (!setup.upload) throw Error(ErrorKind::input, "ページから受け取ったファイルはありません");
      p.feed = setup.upload(*upload);
    } else if (feed) {
      // Where a page runs, it names only the files it sent: no call of it reads a path of its choosing.
      if (setup.upload)
        throw Error(ErrorKind::input, "ページからはフィードのパスを指定できません。ファイルを選んで送ってください");
      p.feed = paths::fromUtf8(*feed);
      if (!paths::entryExists(p.feed)) throw Error(ErrorKind::file, "フィードがありません: " + *feed);
    } else {
      throw Error(ErrorKind::input, "sourceParams に feed がありません");
    }
    p.line = textParameter(sourceParams, "lineId");
    if (p.line.empty()) throw Error(ErrorKind::input, "sourceParams の lineId が空です");
    const auto& dates = sourceParams.at("dates");
    if (dates.is_string()) {
      p.dates.push_back(dateOf(dates.get_string()));
    } else if (dates.is_array()) {
      for (const auto& d : dates.get_array()) {
        if (!d.is_string()) throw Error(ErrorKind::input, "sourceParams の dates は日付 (YYYYMMDD) のリストです");
        p.dates.push_back(dateOf(d.get_string()));
      }
    } else {
      throw Error(ErrorKind::input, "sourceParams の dates は日付 (YYYYMMDD) のリストです");
    }
    if (p.dates.empty()) throw Error(ErrorKind::input, "sourceParams の dates に日付がありません");
    return p;
  }

  model::TrainData build(const FeedParams& p, const LoadContext& context) const override {
    const gtfs::Feed feed = gtfs::Feed::open(p.feed);
    model::TrainData data = gtfs::load(feed, p.line, p.dates, context.progress, &context.cancel);
    describeIn(data, gtfs::describe(feed, p.line), p.dates.front());
    return data;
  }

 private:
  static constexpr SourceParameter kParameters[] = {{"feed", false}, {"upload", false}, {"lineId"}, {"dates"}};
};

}  // namespace

const Source& gtfsSource() {
  static const GtfsSource source;
  return source;
}

boost::json::value getGtfsLineList(const std::filesystem::path& feedPath) {
  const gtfs::Feed feed = gtfs::Feed::open(feedPath);
  boost::json::array lines;
  for (const gtfs::Line& line : gtfs::listLines(feed)) {
    boost::json::array routes;
    for (const auto& r : line.routeIds) routes.emplace_back(r);
    lines.push_back(boost::json::array{boost::json::value(line.id), boost::json::value(line.name), std::move(routes),
                                       static_cast<std::uint64_t>(line.tripCount)});
  }
  return lines;
}

boost::json::object getGtfsFeed(const std::filesystem::path& feedPath) {
  const gtfs::Feed feed = gtfs::Feed::open(feedPath);
  const gtfs::FeedInfo info = gtfs::describe(feed);
  return {{"origin", info.origin()},
          {"firstDate", info.firstDate},
          {"lastDate", info.lastDate},
          {"lines", getGtfsLineList(feedPath)}};
}

}  // namespace kestrune::shell
