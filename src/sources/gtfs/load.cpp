// One line's trips on chosen dates as a TrainData record.
#include "common/error.h"
#include "csv_table.h"
#include "model/layouts.h"
#include "model/type_style.h"
#include "sources/gtfs/gtfs.h"
#include "station_order.h"
#include "tables.h"
#include "times.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace kestrune::gtfs {

namespace {

// One row of stop_times.txt for a chosen trip. The sequence only orders the rows and may have
// gaps. The line is kept because duplicates are looked for after the whole file is read, when the
// Row is gone. `stop` points into Loader::stops_, which must stay unchanged from then on.
struct StopTime {
  std::uint32_t sequence = 0;
  std::size_t line = 0;  // in stop_times.txt
  const StopInfo* stop = nullptr;
  std::optional<std::int32_t> arr, dep;
};

// A period in seconds of the service day: trains leave at start, start + headway and so on while
// the time is before end.
struct Frequency {
  std::int32_t start = 0, end = 0, headway = 0;
};

// `route` is an index into Routes::list and `service` points into Loader::services_. readTrips
// leaves the two vectors empty; readFrequencies and readStopTimes fill them. A trip without
// frequencies runs once, at its own times.
struct Trip {
  std::string id;
  std::size_t route = 0;
  const Service* service = nullptr;
  std::string headsign, shortName;
  std::vector<StopTime> stops;
  std::vector<Frequency> frequencies;
};

// One stop of a trip at one station (a trip's consecutive stops at one station are one visit).
struct Visit {
  const StopInfo* stop = nullptr;
  // The station's name rather than its id: stops are joined into visits and numbered as stations
  // by this text, so two stations of one name count as one.
  const std::string* station = nullptr;
  std::optional<std::int32_t> arr, dep;
};

std::optional<std::uint32_t> wholeNumber(std::string_view t) {
  std::uint32_t v = 0;
  // The whole text must be digits that fit 32 bits: "007" gives 7, while "12a" stops early, "-1"
  // has no digits for an unsigned type and "4294967296" is out of range, so those give none.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// An empty field is no error here, since a stop may lack a time; a caller that needs one checks
// for none itself. Text that is present but malformed fails with its place in the file.
std::optional<std::int32_t> timeField(const Row& row, std::size_t column, std::string_view name) {
  const std::string_view t = row[column];
  if (t.empty()) return std::nullopt;
  const auto seconds = parseTime(t);
  if (!seconds) row.fail(name, fmt::format("「{}」は時刻 (H:MM:SS) ではありません", t));
  return seconds;
}

// Three or six hex digits without a leading "#", which writeTypes adds. The cast matters because
// isxdigit is undefined for negative char values, which bytes of UTF-8 text can be.
bool isColour(std::string_view c) {
  return (c.size() == 6 || c.size() == 3) &&
         std::all_of(c.begin(), c.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; });
}

bool mentions(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// The record's texts, each written once into its store however many fields hold it.
class Texts {
 public:
  explicit Texts(model::TrainData& data) : data_(data) {}
  model::Field text(const std::string& t) {
    auto [it, added] = texts_.try_emplace(t);
    if (added) it->second = data_.add(t);
    return it->second;
  }
  // Times are remembered by their seconds, so a repeated time is neither formatted nor stored
  // again.
  model::Field time(std::int32_t seconds) {
    auto [it, added] = times_.try_emplace(seconds);
    if (added) it->second = data_.add(timeText(seconds));
    return it->second;
  }
  static model::Field null() { return model::Field(0, 0, model::Kind::null); }

 private:
  model::TrainData& data_;
  std::unordered_map<std::string, model::Field> texts_;
  std::unordered_map<std::int32_t, model::Field> times_;
};

// The chosen trips that have stop times, each with its visits and its stations as numbers.
struct UsedTrips {
  // trips, visits and sequences run in parallel: index t means the same trip in each, and also in
  // Placement::trips, which keeps the order it is given. Trips left out for lack of stop times
  // have no index here.
  std::vector<const Trip*> trips;
  std::vector<std::vector<Visit>> visits;
  std::vector<std::vector<int>> sequences;  // each visit's station, an index into stationNames
  std::vector<std::string> stationNames;
};

// 「下り」 for the line's order and 「上り」 for the reverse, unless the routes' names say the
// line's order is 上り (or the reverse 下り) and nothing says otherwise.
std::pair<std::string, std::string> directionNames(const Routes& routes, const std::vector<const Trip*>& used,
                                                   const Placement& placement) {
  std::string down, up;
  std::unordered_set<std::size_t> seenDown, seenUp;
  for (std::size_t t = 0; t < used.size(); ++t) {
    const std::size_t r = used[t]->route;
    // Each route's names are taken once per direction, however many trips it has. A route with
    // trips both ways lands in both texts.
    auto& seen = placement.trips[t].up ? seenUp : seenDown;
    if (!seen.insert(r).second) continue;
    (placement.trips[t].up ? up : down) += routes.list[r].shortName + " " + routes.list[r].longName + "\n";
  }
  // If the routes read in the line's order mention only 「上り」, the pair is swapped. If those same
  // routes mention 「下り」 as well, the evidence conflicts and the usual pair stands, as it does when
  // no name mentions either.
  const bool swapped =
      (mentions(down, "上り") || mentions(up, "下り")) && !mentions(down, "下り") && !mentions(up, "上り");
  if (swapped) return {"上り", "下り"};
  return {"下り", "上り"};
}

// The record of the used trips on the chosen days, written in the order of its parts: the header,
// the stations, a dia for each day (a route's name is a type), then the types.
class RecordBuilder {
 public:
  RecordBuilder(const Routes& routes, const Line& line, const UsedTrips& used, const Placement& placement)
      : routes_(routes),
        line_(line),
        used_(used),
        placement_(placement),
        lineName_(line.name.empty() ? line.id : line.name) {}

  model::TrainData build(const std::vector<std::int32_t>& days) {
    writeHeader();
    writeStations();
    // These shared fields must exist before the first dia, because makeTrain copies them into its
    // trains and stops. labels_, filled by writeStations, is needed there too. The types come
    // after the dias, since addTrains collects their names.
    stopLayout_ =
        model::makeLayout(data_, model::Entity::stop, {"name", "direction", "arr", "dep", "platform", "type"});
    noNote_ = data_.add("[]", model::Kind::list);
    typeKey_ = data_.add("type");
    for (const std::int32_t day : days) data_.dias.push_back(makeDia(day));
    writeTypes();
    data_.resolveStations();
    // A member is not moved by a plain return, so the move is spelled out. It empties data_, which
    // makes the builder good for one build only.
    return std::move(data_);
  }

 private:
  void writeHeader() {
    data_.layout = model::makeLayout(data_, model::Entity::record, {"railwayData", "stations", "trains", "types"});
    const auto [ascending, descending] = directionNames(routes_, used_.trips, placement_);
    data_.setHeaderValue("name", data_.add(lineName_));
    data_.setHeaderValue("ascendingDirectionName", data_.add(ascending));
    data_.setHeaderValue("descendingDirectionName", data_.add(descending));
  }

  void writeStations() {
    // All labels are stored, including those of stops off the line, because makeTrain looks up
    // every stop here. Only the labels listed in placement_.stations become stations of the
    // record.
    for (const auto& label : placement_.labels) labels_.push_back(texts_.text(label));
    const model::Layout stationLayout = model::makeLayout(data_, model::Entity::station, {"name"});
    for (const int label : placement_.stations) {
      model::Station station;
      station.name = labels_[static_cast<std::size_t>(label)];
      station.layout = stationLayout;
      data_.stations.push_back(station);
    }
  }

  model::Dia makeDia(std::int32_t day) {
    model::Dia dia;
    dia.name = data_.add(diaName(day));
    // Keys need to be unique only within a dia, so a trip that runs on two of the days has the
    // same key in both.
    keys_.clear();
    for (std::size_t t = 0; t < used_.trips.size(); ++t)
      if (used_.trips[t]->service->runsOn(day)) addTrains(dia, t);
    // Trips were chosen for running on at least one of the dates, so a single date can still be
    // empty. It also counts as empty when its trips have no stop times, or have only periods that
    // yield no departure.
    if (dia.trains.empty())
      throw Error(ErrorKind::input, fmt::format("{} に運行する路線「{}」の列車がありません", diaName(day), lineName_));
    return dia;
  }

  // What the trains of one trip share.
  struct TrainText {
    const std::string& type;
    const std::string& destination;
  };

  // The trains of used trip `t`: the trip itself, or one for each departure of its frequencies.
  void addTrains(model::Dia& dia, std::size_t t) {
    const Trip& trip = *used_.trips[t];
    const Route& route = routes_.list[trip.route];
    const std::string type = route.shortName.empty() ? route.longName : route.shortName;
    // The first route to use a type name decides its colour; later routes with that name share the
    // type. typeNames_ keeps the order of first use, which the unordered map would lose.
    if (typeRoute_.emplace(type, trip.route).second) typeNames_.push_back(type);
    const std::string number = trip.shortName.empty() ? trip.id : trip.shortName;
    // TrainText holds references. `type` is a local that outlives the makeTrain calls, and both
    // sides of the choice are existing strings, so no temporary is bound. Without a headsign the
    // last station visited is the destination.
    const TrainText text{type, trip.headsign.empty() ? *used_.visits[t].back().station : trip.headsign};
    if (trip.frequencies.empty()) {
      dia.trains.push_back(makeTrain(t, trip.id, number, 0, text));
      return;
    }
    // A trip of frequencies.txt is a pattern: one train for each departure of its periods.
    const std::vector<Visit>& visits = used_.visits[t];
    // The time from which the pattern is shifted: the first departure, else the first arrival,
    // else zero. If the pattern leaves at 08:00 (28800) and a period starts at 09:00 (32400), the
    // first train's times all move by 3600.
    const std::int32_t origin = visits.front().dep.value_or(visits.front().arr.value_or(0));
    // A period from 32400 to 36000 with a headway of 1200 gives 32400, 33600 and 34800; 36000 is
    // left out because the end is exclusive. Two periods that meet at 10:00 therefore do not both
    // produce a train at that time.
    std::vector<std::int32_t> starts;
    for (const Frequency& f : trip.frequencies)
      for (std::int32_t s = f.start; s < f.end; s += f.headway) starts.push_back(s);
    // Periods may be listed in any order, so the starts are sorted before numbering: "-1", "-2"
    // and so on then follow the time of day across all periods of the trip.
    std::sort(starts.begin(), starts.end());
    for (std::size_t k = 0; k < starts.size(); ++k)
      dia.trains.push_back(makeTrain(t, trip.id + "@" + timeText(starts[k]), number + "-" + std::to_string(k + 1),
                                     starts[k] - origin, text));
  }

  // A train of used trip `t` under `key` (made unique in its dia), its times moved by `shift`.
  model::Train makeTrain(std::size_t t, const std::string& key, const std::string& number, std::int32_t shift,
                         const TrainText& text) {
    std::string unique = key;
    // A key already taken gets the lowest free suffix from "#2" up. This happens, for instance,
    // when overlapping periods of one trip give the same departure: "T@09:00" is followed by
    // "T@09:00#2".
    for (int n = 2; !keys_.insert(unique).second; ++n) unique = key + "#" + std::to_string(n);
    model::Train train;
    train.key = data_.add(unique);
    train.number = data_.add(number);
    train.destination = texts_.text(text.destination);
    train.note = noNote_;
    train.hasTimetable = true;
    const model::Field typeField = texts_.text(text.type);
    train.layout =
        model::makeLayout(data_, model::Entity::train, {"number", "destination", "type", "note", "timetable"},
                          {model::Member{typeKey_, typeField}});
    const PlacedTrip& placed = placement_.trips[t];
    const std::vector<Visit>& visits = used_.visits[t];
    train.timetable.reserve(visits.size());
    for (std::size_t i = 0; i < visits.size(); ++i) {
      const Visit& v = visits[i];
      model::Stop stop;
      // placed.stops and placed.onLine have one entry for each visit, in the trip's own order even
      // when it is read as "UP", so i serves all three.
      stop.name = labels_[static_cast<std::size_t>(placed.stops[i])];
      // A stop off the line has no place in the station order, hence no direction. A missing time
      // likewise stays null, rather than becoming the shift itself.
      stop.direction = placed.onLine[i] ? texts_.text(placed.up ? "UP" : "DN") : Texts::null();
      stop.arr = v.arr ? texts_.time(*v.arr + shift) : Texts::null();
      stop.dep = v.dep ? texts_.time(*v.dep + shift) : Texts::null();
      stop.platform = v.stop->platform.empty() ? Texts::null() : texts_.text(v.stop->platform);
      stop.type = typeField;
      stop.layout = stopLayout_;
      train.timetable.push_back(stop);
    }
    return train;
  }

  // The types in the order the trains name them: a route's colour, or one made for the line.
  void writeTypes() {
    // Counted first, so that exactly as many colours are made as are needed. The loop below
    // applies the same isColour test in the same order, which keeps `next` within `colours`.
    std::vector<std::string> unnamed;  // types whose route gives no colour
    for (const auto& name : typeNames_)
      if (!isColour(routes_.list[typeRoute_[name]].color)) unnamed.push_back(name);
    std::mt19937 rng = model::colourRandom(line_.id, unnamed);
    const std::vector<std::string> colours = model::makeColours(unnamed.size(), rng);
    const model::Layout typeLayout = model::makeLayout(data_, model::Entity::type, {"short", "colorCode"});
    std::size_t next = 0;
    for (const auto& name : typeNames_) {
      const std::string& given = routes_.list[typeRoute_[name]].color;
      // Given and made colours both pass through the lowercasing, so a route's "FF8800" is written
      // as "#ff8800".
      std::string colour = isColour(given) ? given : colours[next++];
      std::transform(colour.begin(), colour.end(), colour.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      model::Type type;
      type.name = texts_.text(name);
      type.shortName = data_.add(model::shortTypeName(name));
      type.colorCode = data_.add("#" + colour);
      type.layout = typeLayout;
      data_.types.push_back(type);
    }
  }

  const Routes& routes_;
  const Line& line_;
  const UsedTrips& used_;
  const Placement& placement_;
  const std::string lineName_;
  model::TrainData data_;
  // Must be declared after data_, to which it keeps a reference. A copied or moved builder would
  // still write into the old one's record.
  Texts texts_{data_};
  std::vector<model::Field> labels_;  // placement_.labels as the record's texts
  model::Layout stopLayout_;
  model::Field noNote_, typeKey_;
  std::unordered_set<std::string> keys_;  // the train keys of the dia being written
  std::vector<std::string> typeNames_;
  std::unordered_map<std::string, std::size_t> typeRoute_;  // type name -> the route that named it first
};

// Reads the feed in dependent steps: stops, routes and services first, then the trips that refer
// to them, then frequencies and stop times, which refer to trips. The row callbacks change members
// without a lock although readTable may run them on another thread; this rests on its promise of
// one call at a time.
class Loader {
 public:
  Loader(const Feed& feed, progress::Sink& progress, const cancel::Token* cancel)
      : feed_(feed), progress_(progress), cancel_(cancel) {}

  model::TrainData load(const std::string& lineId, const std::vector<std::string>& dateTexts) {
    for (const auto& text : dateTexts) {
      const auto day = parseDate(text);
      if (!day) throw Error(ErrorKind::input, fmt::format("日付「{}」は YYYYMMDD の日付ではありません", text));
      // Dates are compared as day numbers and the first occurrence keeps its place, which fixes
      // the order of the dias. All dates are checked before any file is read, so a mistyped one
      // fails at once.
      if (std::find(days_.begin(), days_.end(), *day) == days_.end()) days_.push_back(*day);
    }
    if (days_.empty()) throw Error(ErrorKind::input, "日付がありません");

    progress_.report(progress::Stage{progress::StageId::feedReading, std::nullopt});
    stops_ = readStops(feed_);
    routes_ = readRoutes(feed_);
    const auto grouped = groupLines(routes_);
    const std::vector<Line>& lines = grouped.first;
    const std::vector<std::size_t>& lineOf = grouped.second;
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.id == lineId; });
    if (line == lines.end()) throw Error(ErrorKind::input, fmt::format("フィードに路線「{}」がありません", lineId));
    line_ = *line;
    const auto lineIndex = static_cast<std::size_t>(line - lines.begin());
    // Must come before readTrips, which asks each service whether it runs on a chosen date and
    // keeps pointers to the entries. Elements of an unordered_map do not move, but reading the
    // services again would leave those pointers dangling.
    services_ = readServices(feed_);
    readTrips([&](std::size_t route) { return lineOf[route] == lineIndex; });
    checkpoint();
    readFrequencies();
    readStopTimes();

    std::size_t stopRows = 0;
    for (const Trip& t : trips_) stopRows += t.stops.size();
    progress_.report(
        progress::Message{fmt::format("路線「{}」: 列車 {} 本、停車 {} 件", line_.name, trips_.size(), stopRows)});
    progress_.report(progress::Stage{progress::StageId::feedTrips, std::nullopt});
    return build();
  }

 private:
  void checkpoint() const {
    if (cancel_) cancel_->checkpoint();
  }

  void readTrips(const std::function<bool(std::size_t)>& onLine) {
    requireFile(feed_, "trips.txt");
    // When the feed has neither calendar file, an unknown service is not reported row by row. Its
    // trips are merely not chosen, and the request ends in makeDia's error that no train runs on
    // the date.
    const bool calendars = feed_.has("calendar.txt") || feed_.has("calendar_dates.txt");
    std::size_t routeCol = 0, serviceCol = 0, idCol = 0;
    std::optional<std::size_t> headsignCol, shortCol;
    readTable(
        feed_, "trips.txt",
        [&](const Header& h) {
          routeCol = h.column("route_id");
          serviceCol = h.column("service_id");
          idCol = h.column("trip_id");
          headsignCol = h.optional("trip_headsign");
          shortCol = h.optional("trip_short_name");
        },
        [&](const Row& row) {
          const std::string_view id = row.required(idCol, "trip_id");
          const std::string_view route = row.required(routeCol, "route_id");
          const auto r = routes_.index.find(route);
          if (r == routes_.index.end()) row.fail("route_id", fmt::format("「{}」は routes.txt にありません", route));
          const std::string_view serviceId = row.required(serviceCol, "service_id");
          const auto s = services_.find(serviceId);
          if (s == services_.end() && calendars)
            row.fail("service_id",
                     fmt::format("「{}」は calendar.txt にも calendar_dates.txt にもありません", serviceId));
          const Service* service = s == services_.end() ? nullptr : &s->second;
          // Only the line's trips that run on a chosen date are kept.
          const bool chosen =
              onLine(r->second) && service &&
              std::any_of(days_.begin(), days_.end(), [&](std::int32_t d) { return service->runsOn(d); });
          // Every trip id is recorded, with -1 for those not chosen, so that later files can tell
          // a trip of another line from one that does not exist. Duplicates are caught across all
          // lines too. The index is taken before the push_back below, so it is the position the
          // new trip will get.
          auto [it, added] =
              tripIndex_.try_emplace(std::string(id), chosen ? static_cast<std::int32_t>(trips_.size()) : -1);
          if (!added) row.fail("trip_id", fmt::format("「{}」が重複しています", id));
          if (chosen)
            trips_.push_back({std::string(id),
                              r->second,
                              service,
                              std::string(row[headsignCol]),
                              std::string(row[shortCol]),
                              {},
                              {}});
        });
  }

  // The trip a row names (none when it is not one of the chosen ones); fails when trips.txt lacks it.
  Trip* tripOf(const Row& row, std::size_t column) {
    const std::string_view id = row.required(column, "trip_id");
    // A row names the same trip as the row before it most of the time.
    if (lastTrip_ && lastTripId_ == id) return lastTrip_ == &noTrip_ ? nullptr : lastTrip_;
    const auto it = tripIndex_.find(id);
    if (it == tripIndex_.end()) row.fail("trip_id", fmt::format("「{}」は trips.txt にありません", id));
    // The id is copied because the row's views end with the call. Where the answer is "not
    // chosen", lastTrip_ points to noTrip_, since a null lastTrip_ means that nothing is
    // remembered yet.
    lastTripId_.assign(id);
    // An address in trips_ may be kept here because readTrips has finished and the vector no
    // longer grows.
    lastTrip_ = it->second < 0 ? &noTrip_ : &trips_[static_cast<std::size_t>(it->second)];
    return lastTrip_ == &noTrip_ ? nullptr : lastTrip_;
  }

  void readFrequencies() {
    if (!feed_.has("frequencies.txt")) return;
    std::size_t tripCol = 0, startCol = 0, endCol = 0, headwayCol = 0;
    lastTrip_ = nullptr;
    readTable(
        feed_, "frequencies.txt",
        [&](const Header& h) {
          tripCol = h.column("trip_id");
          startCol = h.column("start_time");
          endCol = h.column("end_time");
          headwayCol = h.column("headway_secs");
        },
        [&](const Row& row) {
          // A null trip does not end the row: its fields are still checked, so a malformed row
          // fails even when it belongs to another line. readStopTimes does the same.
          Trip* trip = tripOf(row, tripCol);
          const auto start = timeField(row, startCol, "start_time");
          const auto end = timeField(row, endCol, "end_time");
          if (!start) row.fail("start_time", "空です");
          if (!end) row.fail("end_time", "空です");
          const auto headway = wholeNumber(row[headwayCol]);
          // Zero is refused because addTrains steps by the headway and would never reach the end
          // of the period.
          if (!headway || *headway == 0)
            row.fail("headway_secs", fmt::format("「{}」は 1 以上の整数ではありません", row[headwayCol]));
          if (trip) trip->frequencies.push_back({*start, *end, static_cast<std::int32_t>(*headway)});
        });
  }

  void readStopTimes() {
    requireFile(feed_, "stop_times.txt");
    std::size_t tripCol = 0, arrCol = 0, depCol = 0, stopCol = 0, seqCol = 0;
    lastTrip_ = nullptr;
    // The index holds views of the keys and pointers to the values of stops_, so stops_ must not
    // change while it is in use.
    const FlatIndex<StopInfo> stops(stops_);
    std::size_t rows = 0;
    readTable(
        feed_, "stop_times.txt",
        [&](const Header& h) {
          tripCol = h.column("trip_id");
          arrCol = h.column("arrival_time");
          depCol = h.column("departure_time");
          stopCol = h.column("stop_id");
          seqCol = h.column("stop_sequence");
        },
        [&](const Row& row) {
          // Cancellation is looked at once in 65536 rows to keep the cost per row low. A shorter
          // file never gets there, so the checkpoint after the table covers it.
          if (++rows % 65536 == 0) checkpoint();
          Trip* trip = tripOf(row, tripCol);
          const std::string_view stopId = row.required(stopCol, "stop_id");
          const StopInfo* stop = stops.find(stopId);
          if (!stop) row.fail("stop_id", fmt::format("「{}」は stops.txt にありません", stopId));
          const auto sequence = wholeNumber(row[seqCol]);
          if (!sequence) row.fail("stop_sequence", fmt::format("「{}」は 0 以上の整数ではありません", row[seqCol]));
          const auto arr = timeField(row, arrCol, "arrival_time");
          const auto dep = timeField(row, depCol, "departure_time");
          if (trip) trip->stops.push_back({*sequence, row.line, stop, arr, dep});
        });
    checkpoint();
    for (Trip& trip : trips_) {
      // Rows of a trip may be scattered through the file in any order, so sorting waits until all
      // are read. Equal sequences then stand side by side, and comparing neighbours finds every
      // duplicate.
      std::stable_sort(trip.stops.begin(), trip.stops.end(),
                       [](const StopTime& a, const StopTime& b) { return a.sequence < b.sequence; });
      for (std::size_t i = 1; i < trip.stops.size(); ++i)
        if (trip.stops[i].sequence == trip.stops[i - 1].sequence)
          failAt("stop_times.txt", std::max(trip.stops[i].line, trip.stops[i - 1].line), "stop_sequence",
                 fmt::format("「{}」が列車「{}」で重複しています", trip.stops[i].sequence, trip.id));
    }
  }

  std::vector<Visit> visitsOf(const Trip& trip) const {
    std::vector<Visit> visits;
    for (const StopTime& st : trip.stops) {
      const std::string* station = &stationName(stops_, *st.stop);
      if (!visits.empty() && *visits.back().station == *station) {
        // Two stops in a row at one station (platforms of one station): one visit.
        if (st.dep) visits.back().dep = st.dep;
        // The visit keeps its first arrival and takes the last departure given: 08:00/08:01
        // followed by 08:03/08:05 becomes 08:00/08:05. The platform stays that of the first stop,
        // because `stop` is not replaced.
        if (!visits.back().arr) visits.back().arr = st.arr;
        continue;
      }
      visits.push_back({st.stop, station, st.arr, st.dep});
    }
    return visits;
  }

  // The chosen trips with stop times, with their stations placed in the line's order.
  model::TrainData build() const {
    UsedTrips used;
    // The keys view the names that Visit::station points to, not the copies in used.stationNames,
    // whose characters may move when that vector grows.
    std::unordered_map<std::string_view, int> stationIds;
    for (const Trip& trip : trips_) {
      if (trip.stops.empty()) continue;  // a trip without stop times has no timetable
      used.trips.push_back(&trip);
      used.visits.push_back(visitsOf(trip));
      std::vector<int> ids;
      for (const Visit& v : used.visits.back()) {
        // Numbers are given in order of first appearance, so the size before the insertion is both
        // the new id and the name's index in stationNames.
        auto [it, added] = stationIds.try_emplace(*v.station, static_cast<int>(used.stationNames.size()));
        if (added) used.stationNames.push_back(*v.station);
        ids.push_back(it->second);
      }
      used.sequences.push_back(std::move(ids));
    }
    // placeStations requires that no station comes twice in a row, which holds because visitsOf
    // has already joined such stops.
    const Placement placement = placeStations(used.sequences, used.stationNames);
    // The builder keeps references to used, placement and this loader's members; all of them
    // outlive it, since it is a temporary that has finished when the record is returned.
    return RecordBuilder(routes_, line_, used, placement).build(days_);
  }

  const Feed& feed_;
  progress::Sink& progress_;
  const cancel::Token* cancel_;
  std::vector<std::int32_t> days_;
  Stops stops_;
  Routes routes_;
  Services services_;
  Line line_;
  std::vector<Trip> trips_;
  TextMap<std::int32_t> tripIndex_;
  // Only its address is used, as the mark in lastTrip_ for a trip that exists but was not chosen;
  // tripOf turns it into null before a caller sees it.
  Trip noTrip_;
  Trip* lastTrip_ = nullptr;
  std::string lastTripId_;
};

}  // namespace

model::TrainData load(const Feed& feed, const std::string& lineId, const std::vector<std::string>& dates,
                      progress::Sink& progress, const cancel::Token* cancel) {
  return Loader(feed, progress, cancel).load(lineId, dates);
}

}  // namespace kestrune::gtfs
