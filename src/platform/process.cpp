#include "platform/process.h"

namespace kestrune::process {

Outcome run(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
            std::chrono::milliseconds timeout) {
  Child child(program, arguments, folder);
  Outcome o;
  if (auto code = child.wait(timeout))
    o.exitCode = *code;
  else
    child.kill();
  o.out = child.out();
  o.err = child.err();
  return o;
}

std::string windowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const auto& a : arguments) {
    if (!line.empty()) line += ' ';
    if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += a;
      continue;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : a) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // Backslashes before a quote are doubled, and the quote is escaped; elsewhere they stand.
      line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, '\\');  // before the closing quote
    line += '"';
  }
  return line;
}

}  // namespace kestrune::process
