/*
 * Splits a typed browser command into words in one pass, carrying the open quote and the word so
 * far.
 */
#include "platform/browser.h"

#include "platform/paths.h"

namespace kestrune::shell {

std::vector<std::string> browserCommandWords(const std::string& command) {
  // A program's path with blanks in it, given without quotes ("C:\Program Files\...\app.exe").
  std::error_code ec;
  if (!command.empty() && std::filesystem::is_regular_file(paths::fromUtf8(command), ec)) return {command};
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : command) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      // Set even before any character follows, so that "" still gives an (empty) word; quotes
      // inside a word join it: a"b c"d is the one word ab cd.
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is cleared before reuse.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace kestrune::shell
