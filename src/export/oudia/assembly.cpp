/*
 * Turns the converter's JSON options into a ConvertOptions value and builds the OuDia document
 * tree from the finished station table, the type list and the record. parseOptions comes first, so
 * a faulty option or regular expression is reported before a document is begun. assembleDocument
 * then fills the Rosen node with stations, types and dias and adds the display settings after it.
 * The trains are not collected beforehand: splitTrains hands them over one by one through a
 * callback, which writes each into the node of its own dia. Trains refer to tracks and types by
 * position, so stations' tracks and types have to be written in the order of their lists.
 */
#include "assembly.h"

#include "common/error.h"
#include "model/check.h"
#include "oudia/values.h"
#include "station_times.h"
#include "text/unicode.h"
#include "type_helpers.h"

#include <iterator>

namespace json = boost::json;

namespace kestrune::oudia {

using model::Place;

namespace {

// The options a caller names, in the order of kOptionNames (optionNames()).
enum class Option : std::size_t { typeChangeSeparate, trainNameFormat, trainNoReplaceBefore, trainNoReplaceAfter };
constexpr std::string_view kOptionNames[] = {"typeChangeSeparate", "trainNameFormat", "trainNoReplaceBefore",
                                             "trainNoReplaceAfter"};
// Compares the number of names with the last enumerator, so adding only one of the two stops the
// build. The order is not checked: two swapped names would compile and make nameOf() return the
// wrong key.
static_assert(std::size(kOptionNames) == static_cast<std::size_t>(Option::trainNoReplaceAfter) + 1);

std::string nameOf(Option o) { return std::string(kOptionNames[static_cast<std::size_t>(o)]); }

// The value of an option, or nullptr when it is absent or null.
const json::value* option(const json::object& options, std::string_view key) {
  auto it = options.find(key);
  if (it == options.end() || it->value().is_null()) return nullptr;
  return &it->value();
}
// The name built here lives only for the call, but the returned pointer leads into `options` and
// stays valid as long as that object is unchanged.
const json::value* option(const json::object& options, Option o) { return option(options, nameOf(o)); }

// Accepts JSON strings alone and converts nothing: a number such as 5 is refused with its kind in
// the message. `key` serves only that message.
std::string optionText(const json::value& v, std::string_view key) {
  if (const json::string* s = v.if_string()) return std::string(*s);
  throw Error(ErrorKind::input, "不正な値です（オプション " + std::string(key) + " がテキストではなく" +
                                    model::kindName(jsonKind(v)) + "です）");
}

}  // namespace

std::span<const std::string_view> optionNames() { return kOptionNames; }

// Absent or null options keep the defaults of ConvertOptions, and keys not asked for here are
// ignored without an error.
ConvertOptions parseOptions(const json::object& options) {
  ConvertOptions o;
  if (const json::value* v = option(options, Option::typeChangeSeparate)) {
    if (!v->is_bool())
      throw Error(ErrorKind::input, "不正な値です（オプション " + nameOf(Option::typeChangeSeparate) +
                                        " が真偽値ではなく" + model::kindName(jsonKind(*v)) + "です）");
    o.typeChangeSeparate = v->get_bool();
  }
  if (const json::value* v = option(options, Option::trainNameFormat))
    o.trainNameFormat = optionText(*v, nameOf(Option::trainNameFormat));
  // Read ahead of the pattern because checkReplacement() below needs the replacement text.
  if (const json::value* v = option(options, Option::trainNoReplaceAfter))
    o.trainNoReplaceAfter = optionText(*v, nameOf(Option::trainNoReplaceAfter));
  const json::value* before = option(options, Option::trainNoReplaceBefore);
  const std::string pattern = before ? optionText(*before, nameOf(Option::trainNoReplaceBefore)) : std::string("$^");
  // Compiling the pattern and checking the replacement share one handler, since either can be at
  // fault; the message therefore quotes both texts. The check also runs with the default pattern,
  // so a group reference given without a pattern is caught here and not at the first train.
  try {
    regex::Regex re(pattern);
    re.checkReplacement(o.trainNoReplaceAfter);
    // The default pattern matches nothing in a non-empty number and only the empty text in an
    // empty one, where the replacement is then empty as well: numbers stay unchanged without it.
    if (before || !o.trainNoReplaceAfter.empty()) o.trainNoReplace = std::move(re);
  } catch (const Error& e) {
    throw Error(ErrorKind::input, "列車番号の置換（" + nameOf(Option::trainNoReplaceBefore) + "「" + pattern + "」、" +
                                      nameOf(Option::trainNoReplaceAfter) + "「" + o.trainNoReplaceAfter +
                                      "」）が不正です: " + e.message());
  }
  // This key is spelled out because it is not among kOptionNames. A null in place of the list
  // counts as absent, but a null inside the list is refused by optionText().
  if (const json::value* v = option(options, "comment")) {
    const json::array* lines = v->if_array();
    if (!lines)
      throw Error(ErrorKind::input, std::string("不正な値です（オプション comment がリストではなく") +
                                        model::kindName(jsonKind(*v)) + "です）");
    for (const json::value& line : *lines) o.comment.push_back(optionText(line, "comment の要素"));
  }
  return o;
}

namespace {

using NodePtr = std::unique_ptr<OudBox>;

void setText(OudBox& node, const std::string& key, std::string text) { node.setAttr(key, Value(std::move(text))); }

// The parent owns the new node; the returned pointer only serves to fill it in. It has the node's
// own class, whereas appendNode() makes a plain OudBox known by its type name.
template <class Node>
Node* appendNew(OudBox& parent) {
  return &parent.appendChild(std::make_unique<Node>());
}

OudBox* appendNode(OudBox& parent, const std::string& type) {
  return &parent.appendChild(std::make_unique<OudBox>(type));
}

// Track position 0 is a real track and gives "0"; only a missing one gives "-".
std::string mainText(std::optional<TrackIdx> track) { return track ? std::to_string(track->value()) : "-"; }

void appendStation(OudBox& rosen, const StationRecord& s) {
  const auto eki = appendNew<Eki>(rosen);
  setText(*eki, "Ekimei", std::string(s.name));
  setText(*eki, "Ekijikokukeisiki", s.dispType);
  setText(*eki, "Ekikibo", s.scale);
  setText(*eki, "DownMain", mainText(s.downMain));
  setText(*eki, "UpMain", mainText(s.upMain));
  // Tests whether an index is present, not its value, so a loop origin at station 0 is still
  // written as "0".
  if (s.loopOrigin)
    setText(*eki, "LoopOriginEkiIndex", std::to_string(*s.loopOrigin));
  else
    setText(*eki, "-", "-");
  // DownMain, UpMain and the trains' platforms are positions in this list, so each track needs its
  // node, in the order of `s.tracks`. Skipping or sorting here would shift those references.
  OudBox* const cont = appendNode(*eki, "EkiTrack2Cont");
  for (const std::string& track : s.tracks) {
    OudBox* const t = appendNode(*cont, "EkiTrack2");
    setText(*t, "TrackName", track);
    // "1番線" is shortened to "1"; a name without that suffix is repeated in full.
    setText(*t, "TrackRyakusyou", unicode::replaceAll(track, "番線", ""));
  }
  for (const std::string_view name : s.outerTerminals)
    setText(*appendNode(*eki, "OuterTerminal"), "OuterTerminalEkimei", std::string(name));
}

void appendType(OudBox& rosen, const TypeRecord& t) {
  const auto s = appendNew<Ressyasyubetsu>(rosen);
  // The editors refuse a type without a name; the record's unnamed type gets a visible one.
  setText(*s, "Syubetsumei", t.name.empty() ? std::string("種別なし") : std::string(t.name));
  setText(*s, "DiagramSenStyle", "SenStyle_Jissen");
  setText(*s, "Ryakusyou", std::string(t.shortName));
  // One record colour serves both the timetable text and the diagram line.
  setText(*s, "JikokuhyouMojiColor", t.color);
  setText(*s, "DiagramSenColor", t.color);
  setText(*s, "DiagramSenIsBold", t.bold);
  setText(*s, "StopMarkDrawType", "EStopMarkDrawType_Nothing");
}

// The station-time value of a train: its slots in line order for a down train, in reverse line
// order for an up train. The times stay the record's texts; the writer formats them for the
// file's version.
std::shared_ptr<StationTimes> stationTimes(const model::TrainData& data, const OudTrain& t) {
  const bool down = t.direction == Direction::down;
  const size_t n = t.timetable.size();
  auto times = std::make_shared<StationTimes>();
  times->reserve(n);
  // Keeps a missing time apart from an empty text: an absent field gives nullopt.
  auto text = [&data](model::Field f) -> std::optional<std::string_view> {
    if (!f.present()) return std::nullopt;
    return data.text(f);
  };
  for (size_t k = 0; k < n; ++k) {
    // With three slots an up train reads 2, 1, 0. An empty timetable never enters the loop, so `n
    // - 1` cannot wrap around.
    const Slot& s = t.timetable[down ? k : n - 1 - k];
    std::optional<std::uint32_t> track;
    // Position 0 is passed on as a track; only an unset index leaves `track` empty.
    if (s.platformIndex) track = s.platformIndex->value();
    times->add(s.stopType, text(s.arr), text(s.dep), track);
  }
  return times;
}

// The train's note lines (a list of texts, or null), joined by "/".
std::string noteText(const model::TrainData& data, const model::Train& train) {
  std::string note;
  if (train.note.kind() != model::Kind::list) return note;
  // The record keeps the note as JSON text, which is parsed here. `parsed` must stay alive through
  // the loop because `lines` refers into it. ["A","","B"] gives "A//B", and an empty list gives
  // the empty text.
  const json::value parsed = json::parse(data.text(train.note));
  const json::array& lines = parsed.get_array();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) note += '/';
    note += lines[i].get_string();  // checked: texts only
  }
  return note;
}

// Writes one split part, not a whole record train: parts of the same train share `source`, and
// with it number and note, but have their own type, times and operations. `where` is used only to
// name the place in an error.
void appendTrain(OudBox& direction, const model::TrainData& data, const OudTrain& t, const TypeList& types,
                 const ConvertOptions& options, const Place& where) {
  const model::Train& src = *t.source;
  const auto r = appendNew<Ressya>(direction);
  setText(*r, "Houkou", t.direction == Direction::down ? "Kudari" : "Nobori");
  // The number is the type's position in `types`, which matches the order in which
  // assembleDocument() appends the type nodes.
  setText(*r, "Syubetsu", std::to_string(t.typeIndex.value()));

  const std::string_view number = data.text(src.number);  // checked: a text
  // With the pattern "M" and an empty replacement, "123M" becomes "123".
  if (options.trainNoReplace) {
    try {
      setText(*r, "Ressyabangou", options.trainNoReplace->replaceAll(number, options.trainNoReplaceAfter));
    } catch (const Error& e) {
      // A pattern that parseOptions() accepted can still fail while it runs on a number. The error
      // is raised again with the dia and train, which the regex code does not know.
      model::fail(ErrorKind::input, where, "列車番号を置換できません: " + e.message());
    }
  } else {
    setText(*r, "Ressyabangou", std::string(number));
  }
  // The name with the part's own type.
  setText(*r, "Ressyamei", formatTrainName(options.trainNameFormat, data, src, types.type(t.typeIndex).name));
  setText(*r, "Gousuu", formatTrainNameNumber(data, src));

  r->setAttr("EkiJikoku", Value(stationTimes(data, t)));
  for (const OperationValue* op : {&t.originOperation, &t.destinationOperation})
    r->setAttr(op->key, Value(std::make_shared<Operation>(std::vector<std::string>{op->value})));
  setText(*r, "Bikou", noteText(data, src));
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
    // Font 1 is bold, font 2 italic and font 3 both; fonts 0 and 4 to 7 stay plain.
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
  // A leading "@" in a face name is the Windows convention for the variant used in vertical text.
  fontAttr("JikokuhyouVFont", "9", "@Meiryo UI");
  fontAttr("DiaEkimeiFont");
  fontAttr("DiaJikokuFont");
  fontAttr("DiaRessyaFont");
  fontAttr("OperationTableFont");
  fontAttr("AllOperationTableJikokuFont", "8");
  fontAttr("CommentFont");
  // Stores the texts as a list even when there is just one, as for "EkimeiLength".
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

}  // namespace

std::unique_ptr<OuDia> assembleDocument(const model::TrainData& data, const StationTable& table, const TypeList& types,
                                        const ConvertOptions& options) {
  auto root = std::make_unique<OuDia>();
  // The file type depends on the format version, which the writer is given: the key holds no
  // value and the writer puts the version's file type on its line.
  root->setAttrList("FileType", std::vector<Value>{});
  setText(*root, "FileTypeAppComment", "Kestrune");

  OudBox* const rosen = appendNode(*root, "Rosen");
  setText(*rosen, "Rosenmei", std::string(headerText(data, "name", {})));  // checked: a text
  setText(*rosen, "KudariDiaAlias", std::string(headerText(data, "ascendingDirectionName", "下り")));
  setText(*rosen, "NoboriDiaAlias", std::string(headerText(data, "descendingDirectionName", "上り")));
  setText(*rosen, "KitenJikoku", "400");
  // The lines are joined by two characters, a backslash and the letter n, not by a real line
  // break. No separator follows the last line, and an empty list gives an empty comment.
  std::string comment;
  for (size_t i = 0; i < options.comment.size(); ++i) {
    if (i) comment += "\\n";
    comment += options.comment[i];
  }
  setText(*rosen, "Comment", std::move(comment));

  for (const StationRecord& s : table.stations) appendStation(*rosen, s);
  for (const TypeRecord& t : types.types) appendType(*rosen, t);
  // Each dia's node is built by the thread that splits its trains, and put in its place afterwards.
  struct DiaNodes {
    // Owns the whole dia subtree. `down` and `up` point to nodes inside it and stay valid when the
    // pointer is moved, since the nodes themselves do not move.
    NodePtr dia;
    OudBox* down = nullptr;
    OudBox* up = nullptr;
  };
  // Sized before the split starts and not resized during it, so threads can use different elements
  // at the same time.
  std::vector<DiaNodes> dias(data.dias.size());
  // Preparing the nodes up front gives a dia without trains its name and both direction nodes too.
  for (std::size_t i = 0; i < dias.size(); ++i) {
    DiaNodes& d = dias[i];
    d.dia = std::make_unique<OudBox>("Dia");
    setText(*d.dia, "DiaName", std::string(data.text(data.dias[i].name)));
    d.down = appendNode(*d.dia, "Kudari");
    d.up = appendNode(*d.dia, "Nobori");
  }
  // The callback may run on several threads. It changes only the nodes of dia `i` and merely reads
  // the shared record, types and options, so it takes no lock. This relies on calls for the same
  // dia not overlapping; touching `rosen` or another dia's nodes here would be a data race.
  splitTrains(data, table, types, options.typeChangeSeparate, [&](std::size_t i, OudTrain& t) {
    const DiaNodes& d = dias[i];
    const Place where{data.text(data.dias[i].name), model::trainLabel(data, *t.source), {}};
    appendTrain(t.direction == Direction::down ? *d.down : *d.up, data, t, types, options, where);
  });
  // Attached only after splitTrains() has returned, on the calling thread, so the dias follow the
  // record's order whichever was finished first.
  for (DiaNodes& d : dias) rosen->appendChild(std::move(d.dia));
  appendDispProp(*root);
  return root;
}

}  // namespace kestrune::oudia
