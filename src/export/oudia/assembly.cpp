#include "export/oudia/assembly.h"

#include "common/error.h"
#include "common/parallel.h"
#include "export/oudia/type_helpers.h"
#include "oudia/values.h"
#include "text/unicode.h"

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
  throw Error(ErrorKind::input,
              "不正な値です（オプション " + std::string(key) + " がテキストではなく" + record::kindName(v) + "です）");
}

}  // namespace

ConvertOptions parseOptions(const json::object& options) {
  ConvertOptions o;
  if (const json::value* v = option(options, "typeChangeSeparate")) {
    if (!v->is_bool())
      throw Error(ErrorKind::input, std::string("不正な値です（オプション typeChangeSeparate が真偽値ではなく") +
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
    throw Error(ErrorKind::input, "列車番号の置換（trainNoReplaceBefore「" + pattern + "」、trainNoReplaceAfter「" +
                                      o.trainNoReplaceAfter + "」）が不正です: " + e.message());
  }
  if (const json::value* v = option(options, "comment")) {
    const json::array* lines = v->if_array();
    if (!lines)
      throw Error(ErrorKind::input,
                  std::string("不正な値です（オプション comment がリストではなく") + record::kindName(*v) + "です）");
    for (const json::value& line : *lines) o.comment.push_back(optionText(line, "comment の要素"));
  }
  return o;
}

namespace {

using NodePtr = std::unique_ptr<OudBox>;

void setText(OudBox& node, const std::string& key, std::string text) { node.setAttr(key, Value(std::move(text))); }

template <class Node>
Node* appendNew(OudBox& parent) {
  return &parent.appendChild(std::make_unique<Node>());
}

OudBox* appendNode(OudBox& parent, const std::string& type) {
  return &parent.appendChild(std::make_unique<OudBox>(type));
}

std::string mainText(std::optional<TrackIndex> track) { return track ? std::to_string(*track) : "-"; }

void appendStation(OudBox& rosen, const StationRecord& s) {
  const auto eki = appendNew<Eki>(rosen);
  setText(*eki, "Ekimei", s.name);
  setText(*eki, "Ekijikokukeisiki", s.dispType);
  setText(*eki, "Ekikibo", s.scale);
  setText(*eki, "DownMain", mainText(s.downMain));
  setText(*eki, "UpMain", mainText(s.upMain));
  if (s.loopOrigin)
    setText(*eki, "LoopOriginEkiIndex", std::to_string(*s.loopOrigin));
  else
    setText(*eki, "-", "-");
  OudBox* const cont = appendNode(*eki, "EkiTrack2Cont");
  for (const std::string& track : s.tracks) {
    OudBox* const t = appendNode(*cont, "EkiTrack2");
    setText(*t, "TrackName", track);
    setText(*t, "TrackRyakusyou", unicode::replaceAll(track, "番線", ""));
  }
  for (const std::string& name : s.outerTerminals)
    setText(*appendNode(*eki, "OuterTerminal"), "OuterTerminalEkimei", name);
}

void appendType(OudBox& rosen, const TypeRecord& t) {
  const auto s = appendNew<Ressyasyubetsu>(rosen);
  // The editors refuse a type without a name; the record's unnamed type gets a visible one.
  setText(*s, "Syubetsumei", t.name.empty() ? std::string("種別なし") : t.name);
  setText(*s, "DiagramSenStyle", "SenStyle_Jissen");
  setText(*s, "Ryakusyou", t.shortName);
  setText(*s, "JikokuhyouMojiColor", t.color);
  setText(*s, "DiagramSenColor", t.color);
  setText(*s, "DiagramSenIsBold", t.bold);
  setText(*s, "StopMarkDrawType", "EStopMarkDrawType_Nothing");
}

// The station-time value of a train: its slots in line order for a down train, in reverse line
// order for an up train. The times stay the record's texts; the writer formats them for the
// file's version.
std::shared_ptr<EkiJikoku> stationTimes(const OudTrain& t) {
  const bool down = t.direction == Direction::down;
  const size_t n = t.timetable.size();
  std::vector<EkiJikokuEntry> entries(n);
  for (size_t k = 0; k < n; ++k) {
    const Slot& s = t.timetable[down ? k : n - 1 - k];
    EkiJikokuEntry& e = entries[k];
    e.stopType = s.stopType;
    // In place: assigning a string value would build a temporary value and swap it in.
    if (s.arr) e.arr.emplace_string().assign(s.arr->data(), s.arr->size());
    if (s.dep) e.dep.emplace_string().assign(s.dep->data(), s.dep->size());
    if (s.platformIndex)
      e.platformIndex = static_cast<std::int64_t>(*s.platformIndex);
    else
      e.platformIndex = "-";
  }
  return std::make_shared<EkiJikoku>(std::move(entries));
}

void appendTrain(OudBox& direction, const OudTrain& t, const TypeList& types, const ConvertOptions& options,
                 const Where& where) {
  const json::object& src = *t.source;
  const auto r = appendNew<Ressya>(direction);
  setText(*r, "Houkou", t.direction == Direction::down ? "Kudari" : "Nobori");
  setText(*r, "Syubetsu", std::to_string(t.typeIndex));

  const json::string& number = src.at("number").get_string();  // checked by the station table
  if (options.trainNoReplace) {
    try {
      setText(*r, "Ressyabangou", options.trainNoReplace->replaceAll(number, options.trainNoReplaceAfter));
    } catch (const Error& e) {
      record::fail(ErrorKind::input, where, "列車番号を置換できません: " + e.message());
    }
  } else {
    setText(*r, "Ressyabangou", std::string(number));
  }

  // The fields the train-name helpers read, with the part's own type.
  json::object nameFields;
  if (auto it = src.find("name"); it != src.end()) nameFields.emplace("name", it->value());
  nameFields.emplace("type", types.types[t.typeIndex].name);
  nameFields.emplace("destination", src.at("destination"));
  if (auto it = src.find("car"); it != src.end()) nameFields.emplace("car", it->value());
  setText(*r, "Ressyamei", formatTrainName(options.trainNameFormat, nameFields));
  setText(*r, "Gousuu", formatTrainNameNumber(nameFields));

  r->setAttr("EkiJikoku", Value(stationTimes(t)));
  for (const OperationValue* op : {&t.originOperation, &t.destinationOperation})
    r->setAttr(op->key, Value(std::make_shared<Operation>(std::vector<std::string>{op->value})));

  std::string note;
  if (const json::array* lines = src.at("note").if_array())
    for (size_t i = 0; i < lines->size(); ++i) {
      if (i) note += '/';
      note += (*lines)[i].get_string();  // checked by the station table
    }
  setText(*r, "Bikou", std::move(note));
}

MapValue font(const char* height, const char* face) {
  json::object entries;
  entries.emplace("PointTextHeight", height);
  entries.emplace("Facename", face);
  return MapValue(std::move(entries));
}

// The fixed display settings. The node starts with its three font defaults, which the values set
// here replace in place.
void appendDispProp(OudBox& root) {
  const auto d = appendNew<DispProp>(root);
  {
    std::vector<Value> fonts;
    for (int i = 0; i < 8; ++i) {
      MapValue f = font("9", "Meiryo UI");
      if (i == 1 || i == 3) f.entries.emplace("Bold", "1");
      if (i == 2 || i == 3) f.entries.emplace("Itaric", "1");
      fonts.emplace_back(std::move(f));
    }
    d->setAttrList("JikokuhyouFont", std::move(fonts));
  }
  auto fontAttr = [&](const char* key, const char* height = "9", const char* face = "Meiryo UI") {
    d->setAttr(key, Value(font(height, face)));
  };
  fontAttr("JikokuhyouVFont", "9", "@Meiryo UI");
  fontAttr("DiaEkimeiFont");
  fontAttr("DiaJikokuFont");
  fontAttr("DiaRessyaFont");
  fontAttr("OperationTableFont");
  fontAttr("AllOperationTableJikokuFont", "8");
  fontAttr("CommentFont");
  auto values = [&](const char* key, std::initializer_list<const char*> texts) {
    d->setAttrList(key, std::vector<Value>(texts.begin(), texts.end()));
  };
  values("DiaMojiColor", {"00000000"});
  values("DiaBackColor", {"00FFFFFF", "00FFFFFF", "00FFFFFF", "00FFFFFF", "00FFFFFF"});
  values("DiaRessyaColor", {"00000000"});
  values("DiaJikuColor", {"00C0C0C0"});
  values("JikokuhyouBackColor", {"00FFFFFF", "00F0F0F0", "00FFFFFF", "00FFFFFF"});
  values("StdOpeTimeLowerColor", {"00E0E0FF"});
  values("StdOpeTimeHigherColor", {"00FFFFE0"});
  values("StdOpeTimeUndefColor", {"0080FFFF"});
  values("StdOpeTimeIllegalColor", {"00A0A0A0"});
  values("OperationStringColor", {"00000000"});
  values("OperationGridColor", {"00000000"});
  values("EkimeiLength", {"8"});
  values("JikokuhyouRessyaWidth", {"5"});
  values("AnySecondIncDec1", {"5"});
  values("AnySecondIncDec2", {"15"});
  values("DisplayRessyamei", {"1"});
  values("DisplayOuterTerminalEkimeiOriginSide", {"1"});
  values("DisplayOuterTerminalEkimeiTerminalSide", {"1"});
  values("DiagramDisplayOuterTerminal", {"0"});
  values("SecondRoundChaku", {"1"});
  values("SecondRoundHatsu", {"2"});
  values("Display2400", {"1"});
}

std::string headerText(const json::object& railwayData, const char* key, const char* fallback) {
  auto it = railwayData.find(key);
  if (it == railwayData.end()) {
    if (fallback) return fallback;
    record::fail(ErrorKind::input, {}, std::string("railwayData にキー「") + key + "」がありません");
  }
  return std::string(record::requireString(it->value(), {}, std::string("railwayData の ") + key));
}

}  // namespace

std::unique_ptr<OuDia> assembleDocument(const json::object& railwayData, const StationTable& table,
                                        const TypeList& types, std::vector<DiaTrains> dias,
                                        const ConvertOptions& options) {
  auto root = std::make_unique<OuDia>();
  // The file type depends on the format version, which the writer is given: the key holds no
  // value and the writer puts the version's file type on its line.
  root->setAttrList("FileType", std::vector<Value>{});
  setText(*root, "FileTypeAppComment", "Kestrune");

  OudBox* const rosen = appendNode(*root, "Rosen");
  setText(*rosen, "Rosenmei", headerText(railwayData, "name", nullptr));
  setText(*rosen, "KudariDiaAlias", headerText(railwayData, "ascendingDirectionName", "下り"));
  setText(*rosen, "NoboriDiaAlias", headerText(railwayData, "descendingDirectionName", "上り"));
  setText(*rosen, "KitenJikoku", "400");
  std::string comment;
  for (size_t i = 0; i < options.comment.size(); ++i) {
    if (i) comment += "\\n";
    comment += options.comment[i];
  }
  setText(*rosen, "Comment", std::move(comment));

  for (const StationRecord& s : table.stations) appendStation(*rosen, s);
  for (const TypeRecord& t : types.types) appendType(*rosen, t);
  // Each dia's node is built on its own, side by side, and put in its place afterwards.
  std::vector<NodePtr> diaNodes(dias.size());
  parallel::forEach(dias.size(), [&](size_t i) {
    DiaTrains& d = dias[i];
    auto dia = std::make_unique<OudBox>("Dia");
    setText(*dia, "DiaName", d.name);
    for (const auto& [type, list] : {std::pair{"Kudari", &d.down}, std::pair{"Nobori", &d.up}}) {
      OudBox* const direction = appendNode(*dia, type);
      for (OudTrain& t : *list) {
        appendTrain(*direction, t, types, options, Where{d.name, record::trainLabel(*t.source, {}), {}});
        std::vector<Slot>().swap(t.timetable);
      }
    }
    diaNodes[i] = std::move(dia);
  });
  for (NodePtr& dia : diaNodes) rosen->appendChild(std::move(dia));
  appendDispProp(*root);
  return root;
}

}  // namespace kestrune::oudia
