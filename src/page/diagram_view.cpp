/*
 * Turns a diagram editor's document into a drawing, either as an SVG for the command line or as a
 * JSON object for the page. Both routes take a parsed document, compute one layout for the chosen
 * dia, and derive the SVG and the notes from that same layout, so the two outputs agree. Text and
 * files are parsed first and then tested for their FileType, so a caller only receives a root that
 * passed. Nothing is kept between calls.
 */
#include "page/diagram_view.h"

#include "common/error.h"
#include "diagram/layout.h"
#include "diagram/svg.h"
#include "export/oudia/json_to_oudia.h"
#include "model/json_form.h"
#include "oudia/oud_file.h"
#include "oudia/oud_text.h"
#include "platform/atomic_file.h"
#include "text/json_text.h"
#include "text/unicode.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <ostream>
#include <sstream>

namespace kestrune::shell {
namespace {

// Any text reads as some tree; a file of the editors begins with its FileType line.
std::unique_ptr<oudia::OuDia> checked(std::unique_ptr<oudia::OuDia> root, const std::string& name) {
  if (!root->text("FileType").starts_with("OuDia"))
    throw Error(ErrorKind::input,
                "OuDia / OuDiaSecond のファイルではありません (先頭が FileType=OuDia… ではありません): " + name);
  return root;
}

// What a drawing comes with, in words.
std::vector<std::string> notesOf(const diagram::Layout& layout) {
  std::vector<std::string> notes;
  // An index past the end of diaNames gives an empty name here instead of an out-of-range read.
  const std::string name = layout.dia < layout.diaNames.size() ? layout.diaNames[layout.dia] : std::string();
  if (layout.trains.empty())
    notes.push_back(layout.diaNames.empty()
                        ? "このファイルにはダイヤがありません。駅だけを描きました。"
                        : fmt::format("ダイヤ {} ({}) には列車がありません。駅だけを描きました。", layout.dia, name));
  if (layout.skippedTimes)
    notes.push_back(fmt::format("読めない時刻 {} 個を描かずに飛ばしました (最初は {})。", layout.skippedTimes,
                                layout.firstSkipped));
  return notes;
}

const char* styleName(diagram::LineStyle style) {
  // There is no default case: solid, and any value outside the enumeration, leaves the switch and
  // is named "solid".
  switch (style) {
    case diagram::LineStyle::dashed: return "dashed";
    case diagram::LineStyle::dotted: return "dotted";
    case diagram::LineStyle::dashDot: return "dashDot";
    case diagram::LineStyle::solid: break;
  }
  return "solid";
}

}  // namespace

std::unique_ptr<oudia::OuDia> readEditorFile(const std::string& path) {
  return checked(oudia::readOudFile(path), path);
}

std::unique_ptr<oudia::OuDia> readEditorFile(const std::string& path, oudia::OudReading& reading) {
  return checked(oudia::readOudFile(path, reading), path);
}

std::unique_ptr<oudia::OuDia> readEditorText(std::string_view text, const std::string& name) {
  return checked(oudia::fromOud(std::string(text)), name);
}

std::string writtenFileText(const std::string& path) {
  std::string bytes = files::readFile(path, files::kRecordFileLimit, "ファイル");
  // The length test must come first: for a path shorter than 5 characters, size() - 5 would wrap
  // around and compare would throw. For "a.json" (6 characters) the comparison starts at 1. It is
  // case-sensitive, so "A.JSON" takes the decoding branch.
  const bool record = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
  if (!record) return oudia::decodeOudBytes(std::move(bytes));
  return oudia::toOud(*oudia::buildDocument(model::read(bytes), {}), 2);
}

boost::json::object diagramForPage(const oudia::OudBox& root, size_t dia) {
  const diagram::Layout layout = diagram::makeLayout(root, dia);
  boost::json::array dias, stations, types, notes;
  for (const auto& name : layout.diaNames) dias.emplace_back(name);
  for (const auto& s : layout.stations) stations.push_back({{"name", s.name}, {"y", s.y}, {"major", s.major}});
  for (const auto& t : layout.types)
    types.push_back({{"name", t.name}, {"color", t.color}, {"style", styleName(t.style)}, {"bold", t.bold}});
  for (const auto& n : notesOf(layout)) notes.emplace_back(n);
  return {{"svg", diagram::toSvg(layout)},     {"dia", layout.dia},
          {"dias", std::move(dias)},           {"lineName", layout.lineName},
          {"stations", std::move(stations)},   {"types", std::move(types)},
          {"kiten", layout.kitenSeconds},      {"plotLeft", diagram::kPlotLeft},
          {"plotTop", diagram::kPlotTop},      {"plotWidth", layout.plotWidth()},
          {"plotHeight", layout.plotHeight()}, {"xPerSecond", diagram::kXPerSecond},
          {"width", layout.width()},           {"height", layout.height()},
          {"trains", layout.trains.size()},    {"notes", std::move(notes)}};
}

// Returns 2 for an unusable dia index, before the file is read; a kestrune::Error from any later
// step becomes 1. Other exception types pass through to the caller.
int runDiagram(const std::string& file, const std::string& diaText, const std::string& output, std::ostream& out,
               std::ostream& err) {
  try {
    size_t dia = 0;
    if (!diaText.empty()) {
      auto r = std::from_chars(diaText.data(), diaText.data() + diaText.size(), dia);
      // Both tests are needed: "2x" parses as 2 without an error but stops at the x, while "-1" or
      // a number too large for size_t sets ec.
      if (r.ec != std::errc() || r.ptr != diaText.data() + diaText.size()) {
        err << Error(ErrorKind::usage,
                     "--dia はダイヤの番号 (0 から) です (受け取った値: " + unicode::shownValue(diaText) + ")")
                   .report()
            << "\n'kestrune --help' で使い方を表示します。\n";
        return 2;
      }
    }
    // The document is destroyed at the end of this statement, so the layout has to own whatever
    // toSvg and notesOf read from it afterwards.
    const diagram::Layout layout = diagram::makeLayout(*readEditorFile(file), dia);
    const std::string svg = diagram::toSvg(layout);
    // Notes go to err so that standard output carries nothing but the SVG.
    for (const auto& note : notesOf(layout)) err << "diagram: " << note << '\n';
    if (output.empty()) {
      out << svg;
      // Flushing before the test brings out a failure that buffering would otherwise hide until
      // after the return.
      out.flush();
      if (!out) throw Error(ErrorKind::file, "標準出力に書き出せません");
      return 0;
    }
    std::error_code ec;
    files::writeAtomically(files::fromUtf8(output), svg, ec);
    if (ec) throw Error(ErrorKind::file, "書き出せません: " + output + " (" + ec.message() + ")");
    return 0;
  } catch (const Error& e) {
    err << "diagram: " << e.report() << '\n';
    return 1;
  }
}

}  // namespace kestrune::shell
