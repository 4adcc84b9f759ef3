/*
 * Turns one dia of a document tree into the stations, types and trains of a chart. makeLayout
 * works in a fixed order: stations and types come first because readTrains checks against their
 * counts, and placeStations comes last because it takes the station heights from the trains'
 * running times. Clock times become seconds that never decrease along a train. A missing line or a
 * wrong dia index throws, while a time that cannot be read is counted and left out.
 */
#include "diagram/layout.h"

#include "common/error.h"
#include "oudia/values.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace kestrune::diagram {
namespace {

using oudia::OudBox;

std::string firstText(const OudBox& node, std::string_view key) { return std::string(node.text(key)); }

// The whole text must be a decimal number: "3" gives 3, while "", "3a", "-1" and a number too
// large for size_t give nullopt.
std::optional<size_t> readIndex(std::string_view text) {
  size_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An OuDia colour, "00BBGGRR" (or "BBGGRR"), as #rrggbb; black when it cannot be read.
std::string webColor(std::string_view oudia) {
  if (oudia.size() == 8) oudia.remove_prefix(2);
  if (oudia.size() != 6 || !std::all_of(oudia.begin(), oudia.end(), [](char c) { return hexDigit(c) >= 0; }))
    return "#000000";
  std::string out = "#";
  // The file puts blue first, so the pairs are taken from the back: "000000FF" loses its first two
  // digits and becomes "#ff0000".
  for (size_t pair : {4u, 2u, 0u}) {
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(oudia[pair])));
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(oudia[pair + 1])));
  }
  return out;
}

// An unknown or empty style name is drawn solid.
LineStyle lineStyle(std::string_view text) {
  if (text == "SenStyle_Hasen") return LineStyle::dashed;
  if (text == "SenStyle_Tensen") return LineStyle::dotted;
  if (text == "SenStyle_Ittensasen") return LineStyle::dashDot;
  return LineStyle::solid;
}

// The remainder in C++ takes the sign of the dividend, so `b` is added once more: -300 with 86400
// gives 86100. `b` must be positive.
int floorMod(int a, int b) { return ((a % b) + b) % b; }

const OudBox* rosenOf(const OudBox& root) {
  const OudBox* rosen = root.child("Rosen");
  if (!rosen) throw Error(ErrorKind::input, "路線 (Rosen) がないため、ダイヤグラムを描けません");
  return rosen;
}

// The result may point into `parsedHere`, so the caller must keep that object alive as long as it
// uses the pointer. Null means that the train has no station times.
const oudia::EkiJikoku* stationTimes(const OudBox& ressya, std::optional<oudia::EkiJikoku>& parsedHere) {
  // A file's station times are its text, read here; a document the program built holds them.
  const oudia::Value* value = ressya.first("EkiJikoku");
  if (!value) return nullptr;
  if (value->isText()) {
    parsedHere = oudia::EkiJikoku::parse(value->text());
    return &*parsedHere;
  }
  if (const auto* times = dynamic_cast<const oudia::EkiJikoku*>(value->object())) return times;
  // A station-time value of another form (the converter's compact one) is read from its text.
  if (const oudia::ValueObject* object = value->object()) {
    parsedHere = oudia::EkiJikoku::parse(object->toOudValue(2));
    return &*parsedHere;
  }
  return nullptr;
}

// `values` must not be empty. It is taken by copy because sorting must not disturb the caller's
// station order. An even count gives the mean of the middle two: 60 and 120 give 90.
double median(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The trains of one direction node, read into `layout`.
void readTrains(Layout& layout, const OudBox& direction, bool down, size_t fallbackType) {
  const size_t stationCount = layout.stations.size();
  size_t index = 0;
  for (const auto& ressya : direction.children()) {
    if (ressya->type() != "Ressya") continue;
    Train train;
    train.down = down;
    train.index = index++;
    train.number = firstText(*ressya, "Ressyabangou");
    train.name = firstText(*ressya, "Ressyamei");
    auto type = readIndex(firstText(*ressya, "Syubetsu"));
    // `fallbackType` is the number of types in the file, one past the last. With three types "2"
    // stays 2, while "3" or an unreadable text becomes 3, the place where makeLayout later adds
    // the nameless type.
    train.type = type && *type < fallbackType ? *type : fallbackType;
    std::optional<oudia::EkiJikoku> parsed;
    const oudia::EkiJikoku* times = stationTimes(*ressya, parsed);
    int previous = 0;  // the previous event's time of day
    auto add = [&](size_t station, const boost::json::value& time) {
      if (time.is_null()) return;
      std::optional<int> seconds;
      if (const auto* text = time.if_string()) seconds = oudia::readFileTime(std::string_view(*text));
      // A null time was passed over silently above; a value that is not text, or text that is no
      // time, is counted here. `previous` stays unchanged, so the next good time counts on from
      // the last good one.
      if (!seconds) {
        if (layout.skippedTimes++ == 0)
          layout.firstSkipped = fmt::format("{} {} 本目 駅 {}: {}", down ? "下り" : "上り", train.index + 1,
                                            station + 1, time.is_string() ? std::string(time.get_string()) : "?");
        return;
      }
      // Only the time of day is known, so a smaller time means the next day. With KitenJikoku
      // 4:00, a first event at 23:50 lies at 71400; 0:10 after it adds 1200 and gives 72600.
      const int at = train.events.empty() ? floorMod(*seconds - layout.kitenSeconds, kDaySeconds)
                                          : train.events.back().seconds + floorMod(*seconds - previous, kDaySeconds);
      previous = *seconds;
      train.events.push_back({station, at});
    };
    if (times) {
      const auto& entries = times->entries();
      for (size_t k = 0; k < entries.size() && k < stationCount; ++k) {
        const auto& e = entries[k];
        if (e.stopType != 1 && e.stopType != 2) continue;  // no service, or not via this station
        // Up trains list their stations from the other end: with five stations, entry 0 is station
        // 4.
        const size_t station = down ? k : stationCount - 1 - k;
        add(station, e.arr);  // the arrival before the departure
        add(station, e.dep);
      }
    }
    layout.trains.push_back(std::move(train));
  }
}

// The y of every station after the editors' rule (see layout.h).
void placeStations(Layout& layout) {
  const size_t n = layout.stations.size();
  if (n == 0) return;
  constexpr int kUnset = std::numeric_limits<int>::max();
  // Entry i is the gap between stations i and i + 1; a single station leaves the list empty.
  std::vector<int> shortest(n > 1 ? n - 1 : 0, kUnset);
  for (const auto& train : layout.trains)
    for (size_t k = 1; k < train.events.size(); ++k) {
      const Event& a = train.events[k - 1];
      const Event& b = train.events[k];
      // Only two successive events at neighbouring stations count. An arrival and departure at one
      // station drop out here, so stopping time does not lengthen a gap.
      if (a.station + 1 != b.station && b.station + 1 != a.station) continue;
      const int running = b.seconds - a.seconds;
      if (running <= 0) continue;
      // The smaller station index names the gap, so both directions feed the same entry.
      int& gap = shortest[std::min(a.station, b.station)];
      gap = std::min(gap, running);
    }
  std::vector<int> timed;
  // The raised value is also written back into `shortest`, which the loop below reads.
  for (int& gap : shortest)
    if (gap != kUnset) timed.push_back(gap = std::max(gap, 60));
  const double fallback = timed.empty() ? kDefaultGapSeconds : median(timed);
  std::vector<int> all;
  all.reserve(shortest.size());
  for (int& gap : shortest) all.push_back(gap == kUnset ? static_cast<int>(fallback) : gap);
  // For gaps of 120, 180 and 300 seconds the median is 180, so the 300-second gap becomes 300 × 28
  // / 180, about 46.67 units. The empty case must be kept from median().
  const double perSecond = all.empty() ? 0 : kGapUnits / median(all);
  double y = kPlotTop + kPlotPad;
  layout.stations[0].y = y;
  for (size_t i = 0; i + 1 < n; ++i) layout.stations[i + 1].y = y += all[i] * perSecond;
}

}  // namespace

std::vector<std::string> diaNames(const OudBox& root) {
  std::vector<std::string> names;
  for (const auto& dia : rosenOf(root)->childList("Dia")) names.push_back(firstText(*dia, "DiaName"));
  return names;
}

Layout makeLayout(const OudBox& root, size_t dia) {
  const auto rosen = rosenOf(root);
  Layout layout;
  layout.lineName = firstText(*rosen, "Rosenmei");
  layout.diaNames = diaNames(root);
  layout.dia = dia;
  const auto dias = rosen->childList("Dia");
  // Index 0 is accepted for a document without dias and gives a chart with stations but no trains.
  if (dia >= dias.size() && !(dias.empty() && dia == 0)) {
    std::string there = "このファイルのダイヤは ";
    for (size_t i = 0; i < dias.size(); ++i)
      there +=
          fmt::format("{}{}: {}", i ? "、" : "", i, layout.diaNames[i].empty() ? "(名前なし)" : layout.diaNames[i]);
    if (dias.empty()) there = "このファイルにはダイヤがありません";
    throw Error(ErrorKind::input,
                fmt::format("ダイヤ {} はありません ({})", dia, there + (dias.empty() ? "" : " です")));
  }
  // A missing or unreadable KitenJikoku counts as 0:00.
  layout.kitenSeconds = oudia::readFileTime(firstText(*rosen, "KitenJikoku")).value_or(0);
  for (const auto& eki : rosen->childList("Eki"))
    layout.stations.push_back({firstText(*eki, "Ekimei"), firstText(*eki, "Ekikibo") == "Ekikibo_Syuyou", 0});
  for (const auto& type : rosen->childList("Ressyasyubetsu"))
    layout.types.push_back({firstText(*type, "Syubetsumei"), webColor(firstText(*type, "DiagramSenColor")),
                            lineStyle(firstText(*type, "DiagramSenStyle")),
                            firstText(*type, "DiagramSenIsBold") == "1"});
  const size_t fallbackType = layout.types.size();
  if (!dias.empty()) {
    const auto& node = *dias[dia];
    if (auto down = node.child("Kudari")) readTrains(layout, *down, true, fallbackType);
    if (auto up = node.child("Nobori")) readTrains(layout, *up, false, fallbackType);
  }
  // Trains whose type the file does not name are drawn in black under a type of their own.
  if (std::any_of(layout.trains.begin(), layout.trains.end(), [&](const Train& t) { return t.type == fallbackType; }))
    layout.types.push_back({"(種別なし)", "#000000", LineStyle::solid, false});
  placeStations(layout);
  return layout;
}

// Times never decrease along a train, so the last event decides. An end at 86400 gives one piece
// and 86401 gives two; 200000 would give three and is cut to two.
size_t dayPieces(const Train& train) {
  if (train.events.empty() || train.events.back().seconds <= kDaySeconds) return 1;
  return std::min(kMaxPieces, static_cast<size_t>((train.events.back().seconds - 1) / kDaySeconds) + 1);
}

}  // namespace kestrune::diagram
