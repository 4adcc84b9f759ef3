#include "oudia/assembly.h"

#include "common/error.h"
#include "common/unicode.h"
#include "oudia/type_helpers.h"

#include <charconv>

namespace json = boost::json;

namespace kestrune::oudia {

using record::Where;

namespace {

// The value of an option, or nullptr when it is absent or null.
const json::value* option(const json::object& options, std::string_view key) {
  auto it = options.find(key);
  if (it == options.end() || it->value().is_null()) return nullptr;
  return &it->value();
}

std::string optionText(const json::value& v, std::string_view key) {
  if (const json::string* s = v.if_string()) return std::string(*s);
  throw Error(kind::value, "不正な値です（オプション " + std::string(key) + " がテキストではなく" +
                               record::kindName(v) + "です）");
}

}  // namespace

ConvertOptions parseOptions(const json::object& options) {
  ConvertOptions o;
  if (const json::value* v = option(options, "typeChangeSeparate")) {
    if (!v->is_bool())
      throw Error(kind::value, std::string("不正な値です（オプション typeChangeSeparate が真偽値ではなく") +
                                   record::kindName(*v) + "です）");
    o.typeChangeSeparate = v->get_bool();
  }
  if (const json::value* v = option(options, "trainNameFormat")) o.trainNameFormat = optionText(*v, "trainNameFormat");
  if (const json::value* v = option(options, "trainNoReplaceAfter"))
    o.trainNoReplaceAfter = optionText(*v, "trainNoReplaceAfter");
  const json::value* before = option(options, "trainNoReplaceBefore");
  const std::string pattern = before ? optionText(*before, "trainNoReplaceBefore") : std::string("$^");
  try {
    regex::Regex re(pattern);
    re.checkReplacement(o.trainNoReplaceAfter);
    // The default pattern matches nothing in a non-empty number and only the empty text in an
    // empty one, where the replacement is then empty as well: numbers stay unchanged without it.
    if (before || !o.trainNoReplaceAfter.empty()) o.trainNoReplace = std::move(re);
  } catch (const Error& e) {
    throw Error(kind::value, "列車番号の置換（trainNoReplaceBefore「" + pattern + "」、trainNoReplaceAfter「" +
                                 o.trainNoReplaceAfter + "」）が不正です: " + e.message());
  }
  if (const json::value* v = option(options, "comment")) {
    const json::array* lines = v->if_array();
    if (!lines)
      throw Error(kind::value, std::string("不正な値です（オプション comment がリストではなく") + record::kindName(*v) + "です）");
    for (const json::value& line : *lines) o.comment.push_back(optionText(line, "comment の要素"));
  }
  return o;
}

namespace {

class Builder {
 public:
  Builder(const ConvertOptions& options, json::storage_ptr sp) : options_(options), sp_(std::move(sp)) {}

  json::object object() const { return json::object(sp_); }
  json::array array() const { return json::array(sp_); }

  // "@key": [text]
  void attr(json::object& node, std::string_view key, std::string_view text) const {
    json::array values(sp_);
    values.emplace_back(text);
    node.emplace(key, std::move(values));
  }
  // "@key": [map]
  json::object& mapAttr(json::object& node, std::string_view key) const {
    json::array values(sp_);
    values.emplace_back(json::object(sp_));
    return node.emplace(key, std::move(values)).first->value().get_array().back().get_object();
  }

  json::object station(const StationRecord& s) const;
  json::object type(const TypeRecord& t) const;
  json::object train(const OudTrain& t, const TypeList& types, const Where& where) const;
  json::object dispProp() const;

 private:
  const ConvertOptions& options_;
  json::storage_ptr sp_;
};

void appendNumber(std::string& out, int64_t n) {
  char buf[24];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  out.append(buf, end);
}

std::string mainText(int track) { return track == kNoTrack ? "-" : std::to_string(track); }

json::object Builder::station(const StationRecord& s) const {
  json::object eki = object();
  attr(eki, "@Ekimei", s.name);
  attr(eki, "@Ekijikokukeisiki", s.dispType);
  attr(eki, "@Ekikibo", s.scale);
  attr(eki, "@DownMain", mainText(s.downMain));
  attr(eki, "@UpMain", mainText(s.upMain));
  if (s.loopOrigin)
    attr(eki, "@LoopOriginEkiIndex", std::to_string(*s.loopOrigin));
  else
    attr(eki, "@-", "-");
  json::object cont = object();
  json::array tracks = array();
  for (const std::string& track : s.tracks) {
    json::object t = object();
    attr(t, "@TrackName", track);
    attr(t, "@TrackRyakusyou", unicode::replaceAll(track, "番線", ""));
    tracks.emplace_back(std::move(t));
  }
  if (!tracks.empty()) cont.emplace("EkiTrack2", std::move(tracks));
  json::array conts = array();
  conts.emplace_back(std::move(cont));
  eki.emplace("EkiTrack2Cont", std::move(conts));
  json::array outer = array();
  for (const std::string& name : s.outerTerminals) {
    json::object o = object();
    attr(o, "@OuterTerminalEkimei", name);
    outer.emplace_back(std::move(o));
  }
  eki.emplace("OuterTerminal", std::move(outer));
  return eki;
}

json::object Builder::type(const TypeRecord& t) const {
  json::object s = object();
  // The editors refuse a type without a name; the record's unnamed type gets a visible one.
  attr(s, "@Syubetsumei", t.name.empty() ? std::string_view("種別なし") : std::string_view(t.name));
  attr(s, "@DiagramSenStyle", "SenStyle_Jissen");
  attr(s, "@Ryakusyou", t.shortName);
  attr(s, "@JikokuhyouMojiColor", t.color);
  attr(s, "@DiagramSenColor", t.color);
  attr(s, "@DiagramSenIsBold", t.bold);
  attr(s, "@StopMarkDrawType", "EStopMarkDrawType_Nothing");
  return s;
}

json::object Builder::train(const OudTrain& t, const TypeList& types, const Where& where) const {
  const json::object& src = *t.source;
  const bool down = t.direction == Direction::down;
  json::object r = object();
  attr(r, "@Houkou", down ? "Kudari" : "Nobori");
  attr(r, "@Syubetsu", std::to_string(t.typeIndex));

  const json::string& number = src.at("number").get_string();  // checked by the station table
  if (options_.trainNoReplace) {
    try {
      attr(r, "@Ressyabangou", options_.trainNoReplace->replaceAll(number, options_.trainNoReplaceAfter));
    } catch (const Error& e) {
      record::fail(kind::value, where, "列車番号を置換できません: " + e.message());
    }
  } else {
    attr(r, "@Ressyabangou", number);
  }

  // The fields the train-name helpers read, with the part's own type.
  json::object nameFields;
  if (auto it = src.find("name"); it != src.end()) nameFields.emplace("name", it->value());
  nameFields.emplace("type", types.types[t.typeIndex].name);
  nameFields.emplace("destination", src.at("destination"));
  if (auto it = src.find("car"); it != src.end()) nameFields.emplace("car", it->value());
  attr(r, "@Ressyamei", formatTrainName(options_.trainNameFormat, nameFields));
  attr(r, "@Gousuu", formatTrainNameNumber(nameFields));

  // The station times go into the map form as their text ("stop;arr/dep$track" per station,
  // joined by ","), which the train node reads into its station-time value. The times stay the
  // record's texts and are formatted for the file's version when written. One text per train
  // instead of a map per station keeps the map form small for long timetables.
  std::string ekiJikoku;
  const size_t n = t.timetable.size();
  ekiJikoku.reserve(n * 16);
  for (size_t k = 0; k < n; ++k) {
    const Slot& s = t.timetable[down ? k : n - 1 - k];
    if (k) ekiJikoku += ',';
    appendNumber(ekiJikoku, s.stopType);
    if (s.arr || s.dep) {
      ekiJikoku += ';';
      if (s.arr) {
        ekiJikoku += std::string_view(*s.arr);
        ekiJikoku += '/';
      }
      if (s.dep) ekiJikoku += std::string_view(*s.dep);
    }
    ekiJikoku += '$';
    if (s.platformIndex == kNoTrack)
      ekiJikoku += '-';
    else
      appendNumber(ekiJikoku, s.platformIndex);
  }
  attr(r, "@EkiJikoku", ekiJikoku);

  for (const OperationValue* op : {&t.originOperation, &t.destinationOperation}) {
    json::array texts = array();
    texts.emplace_back(op->value);
    json::array values = array();
    values.emplace_back(std::move(texts));
    r.emplace("@" + op->key, std::move(values));
  }

  std::string note;
  if (const json::array* lines = src.at("note").if_array())
    for (size_t i = 0; i < lines->size(); ++i) {
      if (i) note += '/';
      note += (*lines)[i].get_string();  // checked by the station table
    }
  attr(r, "@Bikou", note);
  return r;
}

json::object Builder::dispProp() const {
  json::object d = object();
  auto font = [&](json::object& map, const char* height, const char* face) {
    map.emplace("PointTextHeight", height);
    map.emplace("Facename", face);
  };
  auto fontAttr = [&](const char* key, const char* height = "9", const char* face = "Meiryo UI") {
    font(mapAttr(d, key), height, face);
  };
  {
    json::array fonts = array();
    for (int i = 0; i < 8; ++i) {
      json::object f = object();
      font(f, "9", "Meiryo UI");
      if (i == 1 || i == 3) f.emplace("Bold", "1");
      if (i == 2 || i == 3) f.emplace("Itaric", "1");
      fonts.emplace_back(std::move(f));
    }
    d.emplace("@JikokuhyouFont", std::move(fonts));
  }
  fontAttr("@JikokuhyouVFont", "9", "@Meiryo UI");
  fontAttr("@DiaEkimeiFont");
  fontAttr("@DiaJikokuFont");
  fontAttr("@DiaRessyaFont");
  fontAttr("@OperationTableFont");
  fontAttr("@AllOperationTableJikokuFont", "8");
  fontAttr("@CommentFont");
  auto values = [&](const char* key, std::initializer_list<const char*> texts) {
    json::array a = array();
    for (const char* t : texts) a.emplace_back(t);
    d.emplace(key, std::move(a));
  };
  values("@DiaMojiColor", {"00000000"});
  values("@DiaBackColor", {"00FFFFFF", "00FFFFFF", "00FFFFFF", "00FFFFFF", "00FFFFFF"});
  values("@DiaRessyaColor", {"00000000"});
  values("@DiaJikuColor", {"00C0C0C0"});
  values("@JikokuhyouBackColor", {"00FFFFFF", "00F0F0F0", "00FFFFFF", "00FFFFFF"});
  values("@StdOpeTimeLowerColor", {"00E0E0FF"});
  values("@StdOpeTimeHigherColor", {"00FFFFE0"});
  values("@StdOpeTimeUndefColor", {"0080FFFF"});
  values("@StdOpeTimeIllegalColor", {"00A0A0A0"});
  values("@OperationStringColor", {"00000000"});
  values("@OperationGridColor", {"00000000"});
  values("@EkimeiLength", {"8"});
  values("@JikokuhyouRessyaWidth", {"5"});
  values("@AnySecondIncDec1", {"5"});
  values("@AnySecondIncDec2", {"15"});
  values("@DisplayRessyamei", {"1"});
  values("@DisplayOuterTerminalEkimeiOriginSide", {"1"});
  values("@DisplayOuterTerminalEkimeiTerminalSide", {"1"});
  values("@DiagramDisplayOuterTerminal", {"0"});
  values("@SecondRoundChaku", {"1"});
  values("@SecondRoundHatsu", {"2"});
  values("@Display2400", {"1"});
  return d;
}

std::string headerText(const json::object& railwayData, const char* key, const char* fallback) {
  auto it = railwayData.find(key);
  if (it == railwayData.end()) {
    if (fallback) return fallback;
    record::fail(kind::key, {}, std::string("railwayData にキー「") + key + "」がありません");
  }
  return std::string(record::requireString(it->value(), {}, std::string("railwayData の ") + key));
}

}  // namespace

json::object buildDocumentMap(const json::object& railwayData, const StationTable& table, const TypeList& types,
                              const std::vector<DiaTrains>& dias, const ConvertOptions& options,
                              json::storage_ptr storage) {
  Builder b(options, std::move(storage));

  json::object rosen = b.object();
  b.attr(rosen, "@Rosenmei", headerText(railwayData, "name", nullptr));
  b.attr(rosen, "@KudariDiaAlias", headerText(railwayData, "ascendingDirectionName", "下り"));
  b.attr(rosen, "@NoboriDiaAlias", headerText(railwayData, "descendingDirectionName", "上り"));
  b.attr(rosen, "@KitenJikoku", "400");
  std::string comment;
  for (size_t i = 0; i < options.comment.size(); ++i) {
    if (i) comment += "\\n";
    comment += options.comment[i];
  }
  b.attr(rosen, "@Comment", comment);

  json::array eki = b.array();
  eki.reserve(table.stations.size());
  for (const StationRecord& s : table.stations) eki.emplace_back(b.station(s));
  rosen.emplace("Eki", std::move(eki));

  json::array syubetsu = b.array();
  for (const TypeRecord& t : types.types) syubetsu.emplace_back(b.type(t));
  rosen.emplace("Ressyasyubetsu", std::move(syubetsu));

  json::array diaList = b.array();
  for (const DiaTrains& d : dias) {
    json::object dia = b.object();
    b.attr(dia, "@DiaName", d.name);
    for (const auto& [key, list] : {std::pair{"Kudari", &d.down}, std::pair{"Nobori", &d.up}}) {
      json::array ressya = b.array();
      ressya.reserve(list->size());
      for (const OudTrain& t : *list) {
        Where where{d.name, record::trainLabel(*t.source, {}), {}};
        ressya.emplace_back(b.train(t, types, where));
      }
      json::object dir = b.object();
      dir.emplace("Ressya", std::move(ressya));
      json::array dirs = b.array();
      dirs.emplace_back(std::move(dir));
      dia.emplace(key, std::move(dirs));
    }
    diaList.emplace_back(std::move(dia));
  }
  rosen.emplace("Dia", std::move(diaList));

  json::object root = b.object();
  b.attr(root, "@FileType", "__後から上書き__");
  b.attr(root, "@FileTypeAppComment", "Kestrune");
  json::array rosens = b.array();
  rosens.emplace_back(std::move(rosen));
  root.emplace("Rosen", std::move(rosens));
  json::array props = b.array();
  props.emplace_back(b.dispProp());
  root.emplace("DispProp", std::move(props));
  return root;
}

}  // namespace kestrune::oudia
