// `kestrune inspect [--summary | --rewrite] FILE`: an OuDia / OuDiaSecond file as the program
// reads it.
#include <iostream>
#include <ostream>

#include "cli/commands.h"
#include "common/error.h"
#include "oudia/display_text.h"
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"
#include "page/diagram_view.h"

namespace kestrune::shell {
namespace {

// A usage error as the command line prints every one: the kind, the message, the hint to --help.
void usageError(std::ostream& err, const std::string& message) {
  err << Error(ErrorKind::usage, message).report() << "\n'kestrune --help' で使い方を表示します。\n";
}

size_t countChildren(const oudia::OudBox& node, std::string_view type) {
  size_t n = 0;
  for (const auto& c : node.children()) n += c->type() == type;
  return n;
}

// The line name, the stations in order, the number of train types and each dia's trains per
// direction, for every line ("Rosen") in the file.
void writeSummary(std::ostream& out, const oudia::OudBox& root) {
  for (const auto& rosen : root.children()) {
    if (rosen->type() != "Rosen") continue;
    out << "路線: " << rosen->text("Rosenmei") << '\n';
    out << "駅: " << countChildren(*rosen, "Eki") << '\n';
    for (const auto& eki : rosen->children())
      if (eki->type() == "Eki") out << "  " << eki->text("Ekimei") << '\n';
    out << "種別: " << countChildren(*rosen, "Ressyasyubetsu") << '\n';
    out << "ダイヤ: " << countChildren(*rosen, "Dia") << '\n';
    for (const auto& dia : rosen->children()) {
      if (dia->type() != "Dia") continue;
      size_t down = 0, up = 0;
      for (const auto& part : dia->children()) {
        if (part->type() == "Kudari") down += countChildren(*part, "Ressya");
        if (part->type() == "Nobori") up += countChildren(*part, "Ressya");
      }
      out << "  " << dia->text("DiaName") << ": 下り " << down << " 本, 上り " << up << " 本\n";
    }
  }
}

// A file cut short (a copy or a save that did not finish) reads as far as it goes; the warning says
// so.
void warnCutShort(std::ostream& err, const oudia::OudReading& reading, const std::string& file) {
  std::string open;
  for (const auto& type : reading.unclosed) open += (open.empty() ? "" : " > ") + type;
  err << "inspect: 警告: ファイルが途中で終わっています (" << reading.lines << " 行目の後に " << open
      << " の終わりの行 \".\" がありません)。表示したのは読めたところまでです。ファイルを保存し直すか、"
         "元のファイルから写し直してください: "
      << file << '\n';
}

}  // namespace

int runInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  enum class Mode { display, summary, rewrite } mode = Mode::display;
  std::vector<std::string> files;
  bool wrongUsage = false, bothModes = false;
  for (const auto& a : args) {
    if (a == "--summary" || a == "--rewrite") {
      const Mode m = a == "--summary" ? Mode::summary : Mode::rewrite;
      bothModes = bothModes || (mode != Mode::display && mode != m);
      wrongUsage = wrongUsage || mode == m;  // the same option twice
      mode = m;
    } else if (a.size() > 1 && a[0] == '-') {
      wrongUsage = true;  // an unknown option
    } else {
      files.push_back(a);
    }
  }
  if (bothModes) {
    usageError(err, "inspect の --summary と --rewrite は一緒に使えません (どちらか 1 つを指定してください)");
    return 2;
  }
  if (wrongUsage || files.size() != 1) {
    usageError(err, "inspect にはファイルを 1 つ指定してください: kestrune inspect [--summary | --rewrite] FILE");
    return 2;
  }
  try {
    oudia::OudReading reading;
    reading.keepValueEnds = mode == Mode::rewrite;  // every line comes back as it was
    auto root = readEditorFile(files[0], reading);
    switch (mode) {
      case Mode::display:
        // Written as it is made: the text of a large file is many times its size.
        oudia::writeDisplayText(out, *root);
        out << '\n';
        break;
      case Mode::summary: writeSummary(out, *root); break;
      case Mode::rewrite:
        // The file's own format version and FileType line; UTF-8 without a byte-order mark.
        out << oudia::toOud(*root, oudia::formatVersionOf(*root), oudia::FileTypeLine::asStored) << '\n';
        break;
    }
    out.flush();
    if (reading.unclosed.empty()) return 0;
    warnCutShort(err, reading, files[0]);
    return 1;
  } catch (const Error& e) {
    err << "inspect: " << e.report() << '\n';
    return 1;
  }
}

int runInspect(const std::vector<std::string>& args) { return runInspect(args, std::cout, std::cerr); }

}  // namespace kestrune::shell
