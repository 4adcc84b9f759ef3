// The record's JSON text read straight into the model with Boost.JSON's event parser: a stack of
// the containers being read, each an entity of the model or a value kept as compact JSON text.
#include "common/error.h"
#include "keys.h"
#include "model/check.h"
#include "model/json_form.h"
#include "text/json_text.h"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrune::model {
namespace {

namespace bj = boost::json;

// What a container being read is.
enum class Ctx : std::uint8_t {
  document,
  record,
  header,
  stations,
  station,
  trains,
  dia,
  train,
  timetable,
  stop,
  types,
  type
};

// What the next value is to become.
enum class Next : std::uint8_t {
  field,      // a value kept in `target`, of any kind
  record,     // the document's value
  header,     // railwayData
  stations,   // the station list
  station,    // an element of it
  trains,     // the map of dias
  dia,        // one dia's map of trains
  train,      // one train
  timetable,  // a train's stop list
  stop,       // an element of it
  types,      // the map of types
  type,       // one type
};

struct Frame {
  Ctx ctx;
  std::string keys;            // the layout being built
  std::vector<Member> others;  // the members the model does not interpret, in order
  void* entity = nullptr;      // the Station, Dia, Train, Stop or Type being read
  void* child = nullptr;       // the Dia, Train or Type that the next value is to fill
  Next next = Next::field;
  Field* target = nullptr;
  // A train's first fault found while it is read: thrown at its end, when its number is known.
  std::optional<std::pair<ErrorKind, std::string>> failure;
  std::unordered_map<std::string, std::uint32_t> seen;  // a dia's train keys, to their places
};

class Handler {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  explicit Handler(TrainData& data) : data_(data) {}

  // The first fault of the record's shape. It is thrown once the whole text has been read, so that
  // text that is no JSON gets the JSON reader's message whatever comes first; after it nothing is
  // kept.
  std::optional<Error> fault;

  bool on_document_begin(bj::error_code&) {
    return guard([&] {
      push(Ctx::document, nullptr);
      top().next = Next::record;
    });
  }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_object_begin(bj::error_code&) {
    return guard([&] {
      if (rawDepth_ > 0 || top().next == Next::field)
        rawOpen('{', Kind::map);
      else
        beginContainer(Kind::map);
    });
  }
  bool on_object_end(std::size_t, bj::error_code&) {
    return guard([&] {
      if (rawDepth_ > 0)
        rawClose('}');
      else
        endFrame();
    });
  }
  bool on_array_begin(bj::error_code&) {
    return guard([&] {
      if (rawDepth_ > 0 || top().next == Next::field)
        rawOpen('[', Kind::list);
      else
        beginContainer(Kind::list);
    });
  }
  bool on_array_end(std::size_t, bj::error_code&) {
    return guard([&] {
      if (rawDepth_ > 0)
        rawClose(']');
      else
        endFrame();
    });
  }

  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    return guard([&] { key_.append(s.data(), s.size()); });
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    return guard([&] {
      key_.append(s.data(), s.size());
      if (rawDepth_ > 0) {
        rawSeparator();
        json::appendString(store(), key_);
        store() += ':';
        // A repeated key (or, rarely, two keys of one hash) sends the value through the JSON reader.
        if (!rawKeys_[rawDepth_ - 1].insert(std::hash<std::string_view>{}(key_)).second) rawRepeats_ = true;
      } else {
        onKey(key_);
      }
      key_.clear();
    });
  }

  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    return guard([&] { stringPart(s); });
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    return guard([&] {
      stringPart(s);
      inString_ = false;
      if (rawDepth_ > 0)
        store() += '"';
      else if (top().next == Next::field)
        setTarget(Field(stringStart_, size(stringStart_), Kind::text));
    });
  }

  bool on_number_part(bj::string_view, bj::error_code&) { return true; }
  bool on_int64(std::int64_t v, bj::string_view, bj::error_code&) {
    return guard([&] { integer(v); });
  }
  bool on_uint64(std::uint64_t v, bj::string_view, bj::error_code&) {
    return guard([&] { integer(v); });
  }
  bool on_double(double v, bj::string_view, bj::error_code&) {
    return guard([&] {
      number_.clear();
      json::appendDouble(number_, v);
      scalar(number_, Kind::number);
    });
  }
  bool on_bool(bool v, bj::error_code&) {
    return guard([&] { scalar(v ? "true" : "false", Kind::boolean); });
  }
  bool on_null(bj::error_code&) {
    return guard([&] { scalar("null", Kind::null); });
  }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  template <class F>
  bool guard(F step) {
    if (fault) return true;
    try {
      step();
    } catch (const Error& e) {
      fault.emplace(e);
    }
    return true;
  }

  template <class Int>
  void integer(Int v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    scalar(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)), Kind::number);
  }

  TrainData& data_;
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;  // frames in use; the others are kept for reuse, with their buffers
  Dia* dia_ = nullptr;     // the dia, train key and type being read, for messages
  Field trainKey_;
  Type* type_ = nullptr;
  std::vector<Stop> stops_;  // the timetable being read
  struct LastLayout {
    std::string keys;
    std::uint32_t id = 0;  // 0, the empty layout, is never cached
  };
  LastLayout lastLayout_[static_cast<std::size_t>(Ctx::type) + 1];
  std::string key_;
  std::string number_;
  // A value kept as compact JSON text: its nesting, start, kind and where it goes.
  std::size_t rawDepth_ = 0;
  std::uint32_t rawStart_ = 0;
  Kind rawKind_ = Kind::null;
  bool inString_ = false;
  std::vector<std::unordered_set<std::size_t>> rawKeys_;  // the key hashes of each open map
  bool rawRepeats_ = false;
  std::uint32_t stringStart_ = 0;

  std::string& store() { return data_.store(); }
  std::uint32_t offset() const {
    if (data_.store().size() > UINT32_MAX) throw json::ReadFailure("記録が大きすぎます");
    return static_cast<std::uint32_t>(data_.store().size());
  }
  std::uint32_t size(std::uint32_t start) const {
    const std::size_t n = data_.store().size() - start;
    if (n > Field::maxSize) throw json::ReadFailure("記録が大きすぎます");
    return static_cast<std::uint32_t>(n);
  }
  Frame& top() { return frames_[depth_ - 1]; }

  void rawSeparator() {
    const char last = store().back();
    if (last != '[' && last != '{' && last != ':') store() += ',';
  }

  bool rawOpen(char c, Kind kind) {
    if (rawDepth_ == 0) {
      rawStart_ = offset();
      rawKind_ = kind;
    } else {
      rawSeparator();
    }
    store() += c;
    if (rawKeys_.size() <= rawDepth_) rawKeys_.resize(rawDepth_ + 1);
    if (c == '{') rawKeys_[rawDepth_].clear();
    ++rawDepth_;
    return true;
  }
  bool rawClose(char c) {
    store() += c;
    if (--rawDepth_ > 0) return true;
    if (rawRepeats_) {
      // A map with a repeated key keeps the key's first place and its last value, as the JSON
      // value of the text does: the kept text is that value's.
      rawRepeats_ = false;
      const boost::json::value value = json::parse(std::string_view(store()).substr(rawStart_));
      store().resize(rawStart_);
      store() += json::writeOneLine(value, false);
    }
    setTarget(Field(rawStart_, size(rawStart_), rawKind_));
    return true;
  }

  void stringPart(bj::string_view s) {
    if (!inString_) {
      inString_ = true;
      if (rawDepth_ > 0) {
        rawSeparator();
        store() += '"';
      } else {
        if (top().next != Next::field) notContainer(Kind::text);
        stringStart_ = offset();
      }
    }
    if (rawDepth_ > 0)
      appendEscaped(s);
    else
      store().append(s.data(), s.size());
  }

  // The characters of a string inside a kept value, escaped as the writer escapes them.
  void appendEscaped(bj::string_view s) {
    number_.clear();
    json::appendString(number_, std::string_view(s.data(), s.size()));
    store().append(number_, 1, number_.size() - 2);
  }

  void scalar(std::string_view text, Kind kind) {
    if (rawDepth_ > 0) {
      rawSeparator();
      store() += text;
      return;
    }
    if (top().next != Next::field) notContainer(kind);
    if (kind == Kind::null) {
      setTarget(Field(offset(), 0, Kind::null));
      return;
    }
    const std::uint32_t start = offset();
    store() += text;
    setTarget(Field(start, size(start), kind));
  }

  void setTarget(Field f) {
    Frame& fr = top();
    if (fr.target) *fr.target = f;
    fr.target = nullptr;
  }

  // ---- the model's containers --------------------------------------------------------------

  // A value of `kind` where the model wants a container: the conversion's error, with its place.
  void notContainer(Kind kind) {
    Frame& fr = top();
    switch (fr.next) {
      case Next::record: throw Error(ErrorKind::input, "JSON の map (TrainData) ではありません");
      case Next::header: throw Error(ErrorKind::input, "レコードの railwayData が map ではありません");
      case Next::stations: partFault("stations", "リスト", kind);
      case Next::trains: partFault("trains", "マップ", kind);
      case Next::types: partFault("types", "マップ", kind);
      case Next::station: fail(ErrorKind::input, {}, wrongKind("駅 (stations の要素)", "マップ", kind));
      case Next::dia: fail(ErrorKind::input, {data_.text(dia_->name), {}, {}}, wrongKind("ダイヤ", "マップ", kind));
      case Next::train:
        fail(ErrorKind::input, {data_.text(dia_->name), data_.text(trainKey_), {}}, wrongKind("列車", "マップ", kind));
      case Next::type: {
        const std::string what = "種別「" + std::string(data_.text(type_->name)) + "」";
        fail(ErrorKind::input, {}, wrongKind(what, "マップ", kind));
      }
      case Next::timetable:
      case Next::stop: {
        // Thrown at the train's end, with the train's number; the value is kept nowhere.
        Frame& train = trainFrame();
        if (!train.failure)
          train.failure.emplace(ErrorKind::input, wrongKind(fr.next == Next::stop ? "停車駅" : "timetable",
                                                            fr.next == Next::stop ? "マップ" : "リスト", kind));
        fr.next = Next::field;
        fr.target = nullptr;
        return;
      }
      case Next::field: return;
    }
  }

  [[noreturn]] static void partFault(const char* key, const char* expected, Kind kind) {
    throw Error(ErrorKind::input,
                std::string("不正な値です（記録の ") + key + " が" + expected + "ではなく" + kindName(kind) + "です）");
  }

  Frame& trainFrame() {
    for (std::size_t i = depth_; i-- > 0;)
      if (frames_[i].ctx == Ctx::train) return frames_[i];
    throw Error(ErrorKind::internal, "記録の読み取りで内部の状態が崩れました");
  }

  void push(Ctx ctx, void* entity) {
    if (depth_ == frames_.size()) frames_.emplace_back();
    Frame& fr = frames_[depth_++];
    fr.ctx = ctx;
    fr.keys.clear();
    fr.others.clear();
    fr.entity = entity;
    fr.next = Next::field;
    fr.target = nullptr;
    fr.failure.reset();
    fr.seen.clear();
  }

  // The container that the next value is to be: its frame, or the fault of a value of another
  // kind.
  void beginContainer(Kind kind) {
    Frame& fr = top();
    switch (fr.next) {
      case Next::stations: beginStations(kind); return;
      case Next::timetable: beginTimetable(fr, kind); return;
      case Next::stop: beginStop(kind); return;
      case Next::record:
      case Next::header:
      case Next::station:
      case Next::trains:
      case Next::dia:
      case Next::train:
      case Next::types:
      case Next::type: beginMap(fr, kind); return;
      case Next::field: return;
    }
  }

  void beginStations(Kind kind) {
    if (kind != Kind::list) notContainer(kind);
    data_.stations.clear();
    push(Ctx::stations, nullptr);
    top().next = Next::station;
  }

  // A timetable that is no list is read and dropped; the train's fault is thrown at its end.
  void beginTimetable(Frame& fr, Kind kind) {
    if (kind == Kind::map) {
      notContainer(kind);
      rawOpen('{', Kind::map);
      return;
    }
    auto* train = static_cast<Train*>(fr.entity);
    train->timetable.clear();
    train->hasTimetable = true;
    stops_.clear();
    push(Ctx::timetable, train);
    top().next = Next::stop;
  }

  // A stop that is no map is read and dropped, as a timetable is.
  void beginStop(Kind kind) {
    if (kind != Kind::map) {
      notContainer(kind);
      rawOpen('[', Kind::list);
      return;
    }
    push(Ctx::stop, &stops_.emplace_back());
  }

  // A map of the model: a value of another kind is the fault that notContainer throws.
  void beginMap(Frame& fr, Kind kind) {
    if (kind != Kind::map) notContainer(kind);
    switch (fr.next) {
      case Next::record: push(Ctx::record, nullptr); return;
      case Next::header:
        data_.header.members.clear();
        push(Ctx::header, nullptr);
        return;
      case Next::station: push(Ctx::station, &data_.stations.emplace_back()); return;
      case Next::trains:
        data_.dias.clear();
        push(Ctx::trains, nullptr);
        return;
      case Next::dia: push(Ctx::dia, fr.child); return;
      case Next::train: push(Ctx::train, fr.child); return;
      case Next::types:
        data_.types.clear();
        push(Ctx::types, nullptr);
        return;
      case Next::type: push(Ctx::type, fr.child); return;
      case Next::field:
      case Next::stations:
      case Next::timetable:
      case Next::stop: return;
    }
  }

  // The entry of `key` in a map the model keeps as a list: `found` when the caller knows where it
  // is, else found by a search (unless the caller knows it is new) or added. A repeated key keeps its first place and
  // takes the new value, as Boost.JSON does.
  template <class T>
  T& keyed(std::vector<T>& list, Field T::*name, std::string_view key, T* found = nullptr, bool search = true) {
    if (!found && search)
      for (T& entry : list)
        if (data_.text(entry.*name) == key) found = &entry;
    if (found) {
      const Field kept = found->*name;
      *found = T{};
      found->*name = kept;
      return *found;
    }
    T& entry = list.emplace_back();
    entry.*name = data_.add(key);
    return entry;
  }

  // A member of the entity being read: interpreted (`id` its number) or kept as it came.
  void member(Frame& fr, int id, std::string_view key, Field* field, Next next = Next::field) {
    if (id >= 0) {
      const char c = static_cast<char>(id);
      if (fr.keys.find(c) == std::string::npos) fr.keys += c;
      fr.target = field;
      fr.next = next;
      return;
    }
    otherMember(fr, key);
  }

  void otherMember(Frame& fr, std::string_view key) {
    for (Member& m : fr.others)
      if (data_.text(m.key) == key) {  // a repeated key keeps its first place and its last value
        fr.target = &m.value;
        fr.next = Next::field;
        return;
      }
    fr.keys += TrainData::otherMember;
    fr.others.push_back({data_.add(key), {}});
    fr.target = &fr.others.back().value;
    fr.next = Next::field;
  }

  // A key of a map of the model: where its value goes.
  void onKey(std::string_view key) {
    Frame& fr = top();
    switch (fr.ctx) {
      case Ctx::record: recordKey(fr, key); return;
      case Ctx::header: headerKey(fr, key); return;
      case Ctx::station: stationKey(fr, key); return;
      case Ctx::trains: dia_ = namedChild(fr, data_.dias, &Dia::name, key, Next::dia); return;
      case Ctx::dia: trainKey(fr, key); return;
      case Ctx::train: trainMemberKey(fr, key); return;
      case Ctx::stop: stopKey(fr, key); return;
      case Ctx::types: type_ = namedChild(fr, data_.types, &Type::name, key, Next::type); return;
      case Ctx::type: typeKey(fr, key); return;
      case Ctx::document:
      case Ctx::stations:
      case Ctx::timetable: return;
    }
  }

  void recordKey(Frame& fr, std::string_view key) {
    const int id = keys::find(keys::recordNames, key);
    static constexpr Next next[] = {Next::header, Next::stations, Next::trains, Next::types};
    member(fr, id, key, nullptr, id >= 0 ? next[id] : Next::field);
  }

  // railwayData keeps every member as it came, in order.
  void headerKey(Frame& fr, std::string_view key) {
    fr.next = Next::field;
    for (Member& m : data_.header.members)
      if (data_.text(m.key) == key) {
        fr.target = &m.value;
        return;
      }
    data_.header.members.push_back({data_.add(key), {}});
    fr.target = &data_.header.members.back().value;
  }

  void stationKey(Frame& fr, std::string_view key) {
    auto* s = static_cast<Station*>(fr.entity);
    const int id = keys::find(keys::stationNames, key);
    member(fr, id, key, id == keys::stationName ? &s->name : &s->loopStationIndex);
  }

  // A key of trains or types: the dia or type that its value fills.
  template <class T>
  T* namedChild(Frame& fr, std::vector<T>& list, Field T::*name, std::string_view key, Next next) {
    T* entry = &keyed(list, name, key);
    fr.child = entry;
    fr.next = next;
    return entry;
  }

  // A key of a dia: the train that its value fills (a dia's keys are found by a map, not a search).
  void trainKey(Frame& fr, std::string_view key) {
    auto* dia = static_cast<Dia*>(fr.entity);
    auto [it, added] = fr.seen.try_emplace(std::string(key), static_cast<std::uint32_t>(dia->trains.size()));
    Train* train = &keyed(dia->trains, &Train::key, key, added ? nullptr : &dia->trains[it->second], false);
    trainKey_ = train->key;
    fr.child = train;
    fr.next = Next::train;
  }

  void trainMemberKey(Frame& fr, std::string_view key) {
    auto* t = static_cast<Train*>(fr.entity);
    const int id = keys::find(keys::trainNames, key);
    Field* fields[] = {&t->number, &t->destination, &t->name, &t->car, &t->note, nullptr};
    member(fr, id, key, id >= 0 ? fields[id] : nullptr, id == keys::timetable ? Next::timetable : Next::field);
  }

  void stopKey(Frame& fr, std::string_view key) {
    auto* s = static_cast<Stop*>(fr.entity);
    const int id = keys::find(keys::stopNames, key);
    Field* fields[] = {&s->name, &s->direction, &s->arr, &s->dep, &s->platform, &s->type, &s->stopType};
    member(fr, id, key, id >= 0 ? fields[id] : nullptr);
  }

  void typeKey(Frame& fr, std::string_view key) {
    auto* t = static_cast<Type*>(fr.entity);
    const int id = keys::find(keys::typeNames, key);
    member(fr, id, key, id == keys::shortName ? &t->shortName : &t->colorCode);
  }

  Layout finishLayout(Frame& fr) {
    Layout l;
    // Entities of one kind nearly always share their layout: the last one is tried first.
    auto& last = lastLayout_[static_cast<std::size_t>(fr.ctx)];
    if (last.id == 0 || last.keys != fr.keys) last = {fr.keys, data_.internLayout(fr.keys)};
    l.id = last.id;
    l.members = static_cast<std::uint32_t>(data_.members.size());
    data_.members.insert(data_.members.end(), fr.others.begin(), fr.others.end());
    return l;
  }

  void endFrame() {
    Frame& fr = top();
    switch (fr.ctx) {
      case Ctx::record: data_.layout = finishLayout(fr); break;
      case Ctx::station: static_cast<Station*>(fr.entity)->layout = finishLayout(fr); break;
      case Ctx::train: {
        auto* t = static_cast<Train*>(fr.entity);
        if (fr.failure) {
          const std::string_view label = t->number.isText() ? data_.text(t->number) : data_.text(t->key);
          fail(fr.failure->first, {data_.text(dia_->name), label, {}}, fr.failure->second);
        }
        t->layout = finishLayout(fr);
        break;
      }
      case Ctx::stop: static_cast<Stop*>(fr.entity)->layout = finishLayout(fr); break;
      case Ctx::type: static_cast<Type*>(fr.entity)->layout = finishLayout(fr); break;
      case Ctx::timetable:
        // Moved in at its size: grown stop by stop, the lists would hold a third more room.
        static_cast<Train*>(fr.entity)->timetable.assign(stops_.begin(), stops_.end());
        break;
      case Ctx::dia:
      case Ctx::document:
      case Ctx::header:
      case Ctx::stations:
      case Ctx::trains:
      case Ctx::types: break;
    }
    --depth_;
    if (depth_ > 0) {
      Frame& parent = top();
      // A list's next element is of the same kind; a map's next value comes with its key.
      if (parent.ctx == Ctx::stations) {
        parent.next = Next::station;
      } else if (parent.ctx == Ctx::timetable) {
        parent.next = Next::stop;
      } else {
        parent.next = Next::field;
        parent.target = nullptr;
      }
    }
  }
};

bj::parse_options parseOptions() {
  bj::parse_options options;
  options.max_depth = json::kMaxDepth;
  return options;
}

// What every record needs once its text is read: the faults of its shape, its header, the stops'
// stations.
void finishRecord(TrainData& data, std::optional<Error>& fault) {
  if (fault) throw *fault;
  if ((data.layoutKeys(data.layout).find(keys::railwayData)) == std::string_view::npos)
    throw Error(ErrorKind::input, "レコードに railwayData がありません");
  data.resolveStations();
}

// The values' characters take at most the text's own room (only fractions can grow, by a few
// characters); pages of the reserve that stay unused are never touched.
void reserveStore(TrainData& data, std::size_t textSize) { data.store().reserve(textSize + 64); }

bool isJsonBlank(std::string_view text) { return text.find_first_not_of(" \t\n\r") == std::string_view::npos; }

}  // namespace

TrainData read(std::string_view text) {
  TrainData data;
  reserveStore(data, text.size());
  bj::basic_parser<Handler> parser(parseOptions(), data);
  bj::error_code ec;
  // In the steps json::parse takes, so that a fault gives the same message.
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (!ec && used < text.size()) ec = bj::error::extra_data;
  if (ec) json::throwReadFailure(text, used, ec);
  finishRecord(data, parser.handler().fault);
  return data;
}

struct PieceReader::State {
  explicit State(std::size_t expectedSize) : parser(parseOptions(), data) { reserveStore(data, expectedSize); }

  TrainData data;
  bj::basic_parser<Handler> parser;
  bool failed = false;
};

PieceReader::PieceReader(std::size_t expectedSize) : state_(std::make_unique<State>(expectedSize)) {}
PieceReader::~PieceReader() = default;

bool PieceReader::write(std::string_view piece) {
  State& s = *state_;
  if (s.failed) return false;
  if (s.parser.done()) {
    // After the document, only blanks may follow.
    s.failed = !isJsonBlank(piece);
    return !s.failed;
  }
  bj::error_code ec;
  const std::size_t used = s.parser.write_some(true, piece.data(), piece.size(), ec);
  s.failed = ec.failed() || (used < piece.size() && !isJsonBlank(piece.substr(used)));
  return !s.failed;
}

std::optional<TrainData> PieceReader::finish() {
  State& s = *state_;
  if (!s.failed && !s.parser.done()) {
    bj::error_code ec;
    s.parser.write_some(false, nullptr, 0, ec);
    s.failed = ec.failed();
  }
  if (s.failed) return std::nullopt;
  finishRecord(s.data, s.parser.handler().fault);
  return std::move(s.data);
}

}  // namespace kestrune::model
