#pragma once
// The page's diagram operations:
// - openDiagram(source, dia): source {"written": path} for a file written in this run, or
//   {"bytes": text, "name": file name} for a file the user picked, its bytes as the characters
//   U+0000–U+00FF (one per byte); nothing is written. Answers diagramForPage of dia `dia` with an
//   "id" for getDiagram.
// - getDiagram(id, dia): another dia of an opened document.
// The texts of the last few opened files are kept for getDiagram.
#include "page/page_server.h"
#include "page/start_up.h"

#include <memory>
#include <string>
#include <string_view>

namespace kestrune::shell {

inline constexpr size_t kKeptDiagrams = 4;

void registerDiagramOperations(PageServer& server, const std::shared_ptr<PageSession>& session);

// The bytes that a text of the characters U+0000–U+00FF stands for; kind input for any other
// character.
std::string bytesOfByteText(std::string_view text);

}  // namespace kestrune::shell
