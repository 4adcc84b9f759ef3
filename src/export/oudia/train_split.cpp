#include "train_split.h"

#include "common/error.h"
#include "common/parallel.h"
#include "model/check.h"
#include "oudia/values.h"
#include "type_helpers.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>

namespace kestrune::oudia {

using model::Field;
using model::Place;
using model::TrainData;

TypeList buildTypeList(const TrainData& data) {
  struct Keyed {
    std::pair<std::int64_t, std::string> key;
    TypeRecord type;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(data.types.size());
  for (const model::Type& entry : data.types) {
    const std::string_view name = data.text(entry.name);
    TypeRecord t;
    t.name = name;
    t.shortName = data.text(entry.shortName);
    const std::string_view code = data.text(entry.colorCode);
    try {
      t.color = codeToOudColor(code);
    } catch (const Error& e) {
      model::fail(
          ErrorKind::input, {},
          "種別「" + std::string(name) + "」の色「" + std::string(code) + "」を読めません（" + e.message() + "）");
    }
    t.bold = (name == "普通" || name == "各駅停車" || name == "各停") ? "0" : "1";
    keyed.push_back({typeSort(name), std::move(t)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  TypeList list;
  list.types.reserve(keyed.size());
  for (Keyed& k : keyed) {
    list.index.emplace(k.type.name, TypeIdx(static_cast<std::uint32_t>(list.types.size())));
    list.types.push_back(std::move(k.type));
  }
  return list;
}

void fillStopTypes(const TrainData& data, const model::Train& train, std::vector<std::string_view>& types) {
  types.clear();
  types.reserve(train.timetable.size());
  std::optional<std::string_view> fill;  // the type that fills the next gap
  std::size_t leading = 0;               // the gaps before the first type
  for (const model::Stop& stop : train.timetable) {
    if (stop.type.isText()) fill = data.text(stop.type);  // the checks leave null or a text
    if (!fill) ++leading;
    types.push_back(fill.value_or(std::string_view()));
  }
  // Leading gaps take the first type (none at all: the empty text).
  if (fill)
    for (std::size_t i = 0; i < leading; ++i) types[i] = types[leading];
}

namespace {

bool isClockText(std::string_view s) {
  return s.size() == 5 && s[2] == ':' && std::isdigit((unsigned char)s[0]) && std::isdigit((unsigned char)s[1]) &&
         std::isdigit((unsigned char)s[3]) && std::isdigit((unsigned char)s[4]);
}

// A time of the record, checked once so that rendering cannot fail on it later; absent for none.
Field checkedTime(const TrainData& data, Field f, const char* key, const Place& at) {
  if (f.isNothing()) return {};
  if (!f.isText())
    model::fail(ErrorKind::input, at, model::wrongKind(std::string("時刻 (") + key + ")", "テキスト", f.kind()));
  const std::string_view s = data.text(f);
  // The record's own form HH:MM needs no further look.
  if (isClockText(s)) return f;
  // A time is carried into the document inside the station-time text, whose separators it must
  // not hold (no readable time does).
  bool readable = s.find_first_of(",;/$") == std::string_view::npos;
  if (readable) {
    try {
      formatTime(s, 1);
      formatTime(s, 2);
    } catch (const std::exception&) {
      readable = false;
    }
  }
  if (!readable)
    model::fail(ErrorKind::input, at, std::string("時刻 (") + key + ")「" + std::string(s) + "」を読めません");
  return f;
}

std::string operationTime(std::optional<std::string_view> time, const Place& at, const char* what) {
  if (!time) model::fail(ErrorKind::input, at, std::string(what) + "がありません");
  try {
    return formatTime(*time, 1);
  } catch (const std::exception&) {
    model::fail(ErrorKind::input, at, std::string(what) + "「" + std::string(*time) + "」を読めません");
  }
}

class Splitter {
 public:
  Splitter(const TrainData& data, const StationTable& table, const TypeList& types, bool typeChangeSeparate)
      : data_(data), table_(table), types_(types), separate_(typeChangeSeparate), n_(table.stations.size()) {}

  // `tracks`: the track of each stop of the train (StationTable::stopTracks). `types`: the stops'
  // types, filled in.
  void split(const model::Train& train, const std::optional<TrackIdx>* tracks,
             const std::vector<std::string_view>& types, const Place& where, const std::function<void(OudTrain&)>& out);

 private:
  struct Part {
    OudTrain train;
    // The first and last slots written, for keying a part without times.
    std::uint32_t firstWritten = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t lastWritten = 0;
  };

  Part newPart(const model::Train& train, std::string_view type, Direction dir, const Place& at) const;
  void write(Part& part, const model::Stop& stop, std::optional<TrackIdx> track, const Place& at) const;
  void cutIntoParts(const model::Train& train, const std::optional<TrackIdx>* tracks,
                    const std::vector<std::string_view>& types, const Place& where);
  void addOuterOrigin(const model::Train& train, std::size_t firstOn, const Place& where);
  void addOuterTerminal(const model::Train& train, std::size_t lastOn, const Place& where);
  void finishParts(const std::function<void(OudTrain&)>& out);

  // The operation at the station `root` (side 'B' before the part, 'A' after it) that joins the
  // outer terminal `outer` with the times `first` and `second`, in running order.
  OperationValue outerOperation(StationIdx root, Direction dir, char side, const model::Stop& outer,
                                const std::string& first, const std::string& second) const {
    const std::size_t place = table_.station(root).outerIndex(data_.text(outer.name));
    return {"Operation" + std::to_string(keyPosition(root, dir)) + side,
            "4/" + std::to_string(place) + "$" + first + "/" + second};
  }
  // A line position counted in the part's running direction, as operation keys count it.
  std::size_t keyPosition(StationIdx linePos, Direction dir) const {
    return dir == Direction::down ? linePos.value() : n_ - 1 - linePos.value();
  }
  Place at(const Place& where, const model::Stop& stop) const {
    return {where.dia, where.train, data_.text(stop.name)};
  }

  const TrainData& data_;
  const StationTable& table_;
  const TypeList& types_;
  bool separate_;
  std::size_t n_;
  std::vector<Part> parts_;
};

Splitter::Part Splitter::newPart(const model::Train& train, std::string_view type, Direction dir,
                                 const Place& at) const {
  auto it = types_.index.find(type);
  if (it == types_.index.end())
    model::fail(ErrorKind::input, at, "種別「" + std::string(type) + "」が種別一覧 (types) にありません");
  Part p;
  p.train.source = &train;
  p.train.typeIndex = it->second;
  p.train.direction = dir;
  p.train.timetable.resize(n_);
  for (std::size_t i = 0; i < n_; ++i) p.train.timetable[i].platformIndex = table_.stations[i].mainTrack(dir);
  return p;
}

void Splitter::write(Part& part, const model::Stop& stop, std::optional<TrackIdx> track, const Place& at) const {
  const std::uint32_t pos = stop.station->value();
  Slot& slot = part.train.timetable[pos];
  slot.stopType = data_.integer(stop.stopType).value_or(1);  // checked: null or a whole number
  slot.arr = checkedTime(data_, stop.arr, "arr", at);
  slot.dep = checkedTime(data_, stop.dep, "dep", at);
  if (track) slot.platformIndex = track;
  part.firstWritten = std::min(part.firstWritten, pos);
  part.lastWritten = std::max(part.lastWritten, pos);
}

// Cuts the train where its direction (or, when asked, its type) changes, and before a station it
// reaches again after a visit with both times.
void Splitter::cutIntoParts(const model::Train& train, const std::optional<TrackIdx>* tracks,
                            const std::vector<std::string_view>& types, const Place& where) {
  std::optional<Part> current;
  for (std::size_t i = 0; i < train.timetable.size(); ++i) {
    const model::Stop& stop = train.timetable[i];
    if (!stop.station) continue;
    const Place here = at(where, stop);
    const Direction dir = *data_.direction(stop);
    const std::string_view type = types[i];
    if (!current) current = newPart(train, type, dir, here);
    const Slot& seen = current->train.timetable[stop.station->value()];
    const bool servedWithBothTimes = seen.arr.present() && seen.dep.present();
    const bool cutHere =
        dir != current->train.direction || (separate_ && type != types_.type(current->train.typeIndex).name);
    if (cutHere) {
      write(*current, stop, tracks[i], here);
      parts_.push_back(std::move(*current));
      current = newPart(train, type, dir, here);
    } else if (servedWithBothTimes) {
      parts_.push_back(std::move(*current));
      current = newPart(train, type, dir, here);
    }
    write(*current, stop, tracks[i], here);
  }
  if (current) parts_.push_back(std::move(*current));
}

// The first of two times that is neither absent nor empty, else "00:00".
std::string_view firstTime(const TrainData& data, Field a, Field b) {
  if (a.present() && a.size() > 0) return data.text(a);
  if (b.present() && b.size() > 0) return data.text(b);
  return "00:00";
}

std::optional<std::string_view> optionalTime(const TrainData& data, Field f) {
  if (!f.present()) return std::nullopt;
  return data.text(f);
}

// The train comes from an outer terminal before its first stop on the line.
void Splitter::addOuterOrigin(const model::Train& train, std::size_t firstOn, const Place& where) {
  const model::Stop& origin = train.timetable.front();
  const model::Stop& root = train.timetable[firstOn];
  const Place originAt = at(where, origin), rootAt = at(where, root);
  const StationIdx rootPos = *root.station;
  OudTrain& first = parts_.front().train;
  const std::string_view branchTime =
      firstTime(data_, checkedTime(data_, root.arr, "arr", rootAt), checkedTime(data_, root.dep, "dep", rootAt));
  const std::string originTime =
      operationTime(optionalTime(data_, checkedTime(data_, origin.dep, "dep", originAt)), originAt, "始発駅の発時刻");
  first.originOperation = outerOperation(rootPos, first.direction, 'B', origin, originTime,
                                         operationTime(branchTime, rootAt, "分岐駅の時刻"));
}

// The train goes on to an outer terminal after its last stop on the line.
void Splitter::addOuterTerminal(const model::Train& train, std::size_t lastOn, const Place& where) {
  const model::Stop& terminal = train.timetable.back();
  const model::Stop& root = train.timetable[lastOn];
  const Place terminalAt = at(where, terminal), rootAt = at(where, root);
  const StationIdx rootPos = *root.station;
  OudTrain& last = parts_.back().train;
  const Field rootArr = checkedTime(data_, root.arr, "arr", rootAt);
  const Field rootDep = checkedTime(data_, root.dep, "dep", rootAt);
  const std::string_view branchTime = firstTime(data_, rootDep, rootArr);
  last.timetable[rootPos.value()].arr = rootArr.present() ? rootArr : rootDep;
  const std::string terminalTime = operationTime(
      optionalTime(data_, checkedTime(data_, terminal.arr, "arr", terminalAt)), terminalAt, "終着駅の着時刻");
  last.destinationOperation = outerOperation(rootPos, last.direction, 'A', terminal,
                                             operationTime(branchTime, rootAt, "分岐駅の時刻"), terminalTime);
}

// Marks the passed stations between a part's first and last times and gives the parts without
// an outer terminal their plain operations.
void Splitter::finishParts(const std::function<void(OudTrain&)>& out) {
  for (Part& part : parts_) {
    OudTrain& t = part.train;
    std::optional<std::uint32_t> firstTimed;
    std::uint32_t f = 0, l = 0;
    for (std::uint32_t i = 0; i < n_; ++i)
      if (t.timetable[i].arr.present() || t.timetable[i].dep.present()) {
        if (!firstTimed) firstTimed = i;
        l = i;
      }
    if (!firstTimed) {
      // No timed slot: the part is keyed by the slots it was written to.
      f = part.firstWritten;
      l = part.lastWritten;
    } else {
      f = *firstTimed;
      for (std::uint32_t i = f; i <= l; ++i)
        if (!t.timetable[i].arr.present() && !t.timetable[i].dep.present()) t.timetable[i].stopType = 2;
    }
    const bool down = t.direction == Direction::down;
    if (t.originOperation.key.empty())
      t.originOperation = {"Operation" + std::to_string(down ? f : n_ - 1 - l) + "B", "5/$0"};
    if (t.destinationOperation.key.empty())
      t.destinationOperation = {"Operation" + std::to_string(down ? l : n_ - 1 - f) + "A", "5/$0"};
    out(t);
  }
}

void Splitter::split(const model::Train& train, const std::optional<TrackIdx>* tracks,
                     const std::vector<std::string_view>& types, const Place& where,
                     const std::function<void(OudTrain&)>& out) {
  parts_.clear();
  cutIntoParts(train, tracks, types, where);
  if (parts_.empty()) return;
  const std::vector<model::Stop>& timetable = train.timetable;
  auto onLine = [](const model::Stop& s) { return s.station.has_value(); };
  const std::size_t firstOn =
      static_cast<std::size_t>(std::find_if(timetable.begin(), timetable.end(), onLine) - timetable.begin());
  const std::size_t lastOn =
      timetable.size() - 1 -
      static_cast<std::size_t>(std::find_if(timetable.rbegin(), timetable.rend(), onLine) - timetable.rbegin());
  if (firstOn != 0) addOuterOrigin(train, firstOn, where);
  if (lastOn != timetable.size() - 1) addOuterTerminal(train, lastOn, where);
  finishParts(out);
}

}  // namespace

void splitTrains(const TrainData& data, const StationTable& table, const TypeList& typeList, bool typeChangeSeparate,
                 const PartSink& sink) {
  // Where each dia's stops start in table.stopTracks, which follows the same walk.
  std::vector<std::size_t> firstStop;
  firstStop.reserve(data.dias.size() + 1);
  firstStop.push_back(0);
  for (const model::Dia& dia : data.dias) {
    std::size_t stops = firstStop.back();
    for (const model::Train& train : dia.trains) stops += train.timetable.size();
    firstStop.push_back(stops);
  }
  if (firstStop.back() != table.stopTracks.size()) throw Error(ErrorKind::internal, "駅一覧と列車が合いません");

  // The dias share nothing but the read-only tables: they are split side by side.
  parallel::forEach(data.dias.size(), [&](std::size_t d) {
    const model::Dia& dia = data.dias[d];
    Splitter splitter(data, table, typeList, typeChangeSeparate);
    std::vector<std::string_view> types;
    const std::optional<TrackIdx>* tracks = table.stopTracks.data() + firstStop[d];
    const std::function<void(OudTrain&)> out = [&sink, d](OudTrain& part) { sink(d, part); };
    for (const model::Train& train : dia.trains) {
      const Place where{data.text(dia.name), model::trainLabel(data, train), {}};
      fillStopTypes(data, train, types);
      splitter.split(train, tracks, types, where, out);
      tracks += train.timetable.size();
    }
  });
}

}  // namespace kestrune::oudia
