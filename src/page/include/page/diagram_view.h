#pragma once
// Diagrams of OuDia / OuDiaSecond files, for the command `kestrune diagram` and for the page.
#include "oudia/oud_box.h"
#include "oudia/oud_text.h"

#include <boost/json.hpp>

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::shell {

// A document of the diagram editors read from a file, or from its text as UTF-8 (`name` names it
// in messages). Throws kestrune::Error with the reader's message (the line, or the encoding and
// the byte position), and kind input for text that does not begin with a FileType=OuDia… line.
std::unique_ptr<oudia::OuDia> readEditorFile(const std::string& path);
// The same, read as `reading` says, which learns what the reading found (oudia/oud_text.h).
std::unique_ptr<oudia::OuDia> readEditorFile(const std::string& path, oudia::OudReading& reading);
std::unique_ptr<oudia::OuDia> readEditorText(std::string_view text, const std::string& name);

// The text, as UTF-8, of a file this program wrote: the file itself for .oud / .oud2, and for a
// .json record the text of its OuDiaSecond conversion (default options).
std::string writtenFileText(const std::string& path);

// What the page draws for dia `dia`: {"svg": the SVG of `kestrune diagram`, "dia": index,
// "dias": [names], "stations": [{"name", "y", "major"}], "types": [{"name", "color", "style",
// "bold"}], "kiten": seconds, "plotLeft", "plotTop", "plotWidth", "plotHeight", "xPerSecond",
// "width", "height", "trains": count, "notes": [sentences]}.
boost::json::object diagramForPage(const oudia::OudBox& root, size_t dia);

// `kestrune diagram FILE [--dia INDEX] [--output OUT.svg]`: exit code 0, or 1 with the message on
// `err` and nothing written.
int runDiagram(const std::string& file, const std::string& diaText, const std::string& output, std::ostream& out,
               std::ostream& err);

}  // namespace kestrune::shell
