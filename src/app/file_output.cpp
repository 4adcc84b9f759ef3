#include "app/file_output.h"
#include "app/output_folder.h"

#include "common/error.h"
#include "oudia/oud_file.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/json_text.h"
#include "text/lines.h"
#include "text/unicode.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <vector>

namespace kestrune::shell {
namespace {

constexpr char32_t kWaveDash = 0x301C;        // 〜
constexpr char32_t kFullwidthTilde = 0xFF5E;  // ～
constexpr int kMaxNumber = 100000;
constexpr std::string_view kPartSuffix = ".part";
constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kNumberAndExtensionBytes = 9 + 5;  // " (100000)", ".oud2"

bool forbiddenInFileName(char32_t cp) {
  switch (cp) {
    case U'\\':
    case U'/':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|': return true;
    default: return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
  }
}

std::string cleanPart(const boost::json::value& v) {
  std::string text = v.is_string() ? std::string(v.get_string()) : json::writeOneLine(v, false);
  std::string out;
  for (char32_t cp : unicode::decode(text)) {
    if (cp == kWaveDash) cp = kFullwidthTilde;
    if (forbiddenInFileName(cp)) cp = U'_';
    unicode::append(out, cp);
  }
  return out;
}

std::string fileName(const std::string& base, int number, const std::string& extension) {
  return number == 0 ? base + "." + extension : base + " (" + std::to_string(number) + ")." + extension;
}

std::filesystem::path joinPath(const std::string& dir, const std::string& name) {
  return paths::fromUtf8(dir) / paths::fromUtf8(name);
}

// Attribute names of the OuDia text and what they hold, for error messages.
struct Label {
  std::string_view key, label;
};
constexpr Label kLabels[] = {
    {"Rosenmei", "路線名"},    {"Ekimei", "駅名"},      {"Ressyabangou", "列車番号"},
    {"Ressyamei", "列車名"},   {"Bikou", "備考"},       {"Syubetsumei", "種別名"},
    {"Ryakusyou", "種別略称"}, {"DiaName", "ダイヤ名"}, {"Comment", "コメント"},
};

// The value of `key` among the direct attributes of the node opened at line `open`.
std::optional<std::string_view> nodeAttribute(const std::vector<std::string_view>& lines, size_t open,
                                              std::string_view key) {
  int depth = 0;
  for (size_t i = open + 1; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    if (l == ".") {
      if (depth == 0) break;
      --depth;
    } else if (!l.empty() && l.back() == '.' && l.find('=') == std::string_view::npos) {
      ++depth;
    } else if (depth == 0 && l.size() > key.size() && l.substr(0, key.size()) == key && l[key.size()] == '=') {
      return l.substr(key.size() + 1);
    }
  }
  return std::nullopt;
}

// Where the byte at `offset` stands in OuDia text: the line and, when known, what it holds.
std::string describePlace(std::string_view text, size_t offset) {
  auto lines = lines::split(text);
  size_t lineIndex = 0, pos = 0;
  for (; lineIndex + 1 < lines.size(); ++lineIndex) {
    size_t next = text.find('\n', pos);
    if (next == std::string_view::npos || offset <= next) break;
    pos = next + 1;
  }
  std::string_view line = lines[lineIndex];
  std::string place = std::to_string(lineIndex + 1) + " 行目";

  // Nodes open around that line.
  std::vector<std::pair<std::string_view, size_t>> stack;
  for (size_t i = 0; i < lineIndex; ++i) {
    std::string_view l = lines[i];
    if (l == ".") {
      if (!stack.empty()) stack.pop_back();
    } else if (!l.empty() && l.back() == '.' && l.find('=') == std::string_view::npos) {
      stack.emplace_back(l.substr(0, l.size() - 1), i);
    }
  }
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if (it->first == "Ressya") {
      if (auto number = nodeAttribute(lines, it->second, "Ressyabangou"))
        place += "、列車番号「" + std::string(*number) + "」の列車";
      break;
    }
  }
  size_t eq = line.find('=');
  std::string_view key = eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
  for (const auto& l : kLabels) {
    if (l.key == key) {
      place += "、" + std::string(l.label) + "「" + std::string(line.substr(eq + 1)) + "」";
      return place;
    }
  }
  place += "「" + std::string(line) + "」";
  return place;
}

}  // namespace

std::string toCrLf(std::string_view text, std::string_view prefix) {
  std::string out(prefix);
  out.reserve(prefix.size() + text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
  // Copied a line at a time: the text can be megabytes long.
  size_t from = 0;
  for (size_t lf = text.find('\n'); lf != std::string_view::npos; lf = text.find('\n', lf + 1)) {
    out.append(text, from, lf - from);
    if (lf == 0 || text[lf - 1] != '\r') out += '\r';
    from = lf;
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

std::string encodeOudiaText(std::string_view text) {
  const std::string replaced = unicode::replaceAll(text, "\xEF\xBD\x9E", "\xE3\x80\x9C");  // ～ → 〜
  try {
    return oudia::addEditorBackslashes(encoding::utf8ToShiftJis(replaced));
  } catch (const encoding::EncodeError& e) {
    const std::string code = fmt::format("U+{:04X}", static_cast<unsigned>(e.codePoint()));
    std::string ch;
    unicode::append(ch, e.codePoint());
    throw Error(ErrorKind::input, "OuDia 形式 (Shift_JIS) では書けない文字「" + ch + "」(" + code +
                                      ") があります: " + describePlace(replaced, e.byteOffset()) +
                                      "。この文字を直すか、OuDiaSecond 形式で出力してください。");
  }
}

// `text` cut to at most `bytes` bytes at a character's start, ending in "…" when it was cut.
std::string cutToBytes(const std::string& text, size_t bytes) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (text.size() <= bytes) return text;
  size_t end = bytes > kEllipsis.size() ? bytes - kEllipsis.size() : 0;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return text.substr(0, end) + std::string(kEllipsis);
}

std::string baseFileName(const std::string& source, const boost::json::object& header) {
  const auto* name = header.if_contains("name");
  if (!name) throw Error(ErrorKind::input, "railwayData に name がありません");
  std::string dates;
  if (const auto* v = header.if_contains("created")) dates += "_" + cleanPart(*v) + "改正";
  if (const auto* v = header.if_contains("version")) dates += "_" + cleanPart(*v) + "作成";
  if (const auto* v = header.if_contains("inputDate")) dates += "_" + cleanPart(*v) + "作成";
  // A file name holds at most 255 bytes (Linux) or UTF-16 units (Windows; never more than the
  // bytes of its UTF-8 form): a long line name is shortened, keeping room for the dates, the
  // number and the extension.
  const size_t room = kMaxFileNameBytes - kNumberAndExtensionBytes;
  const size_t fixed = source.size() + dates.size();
  std::string base =
      source + cutToBytes(cleanPart(*name), fixed < room ? std::max<size_t>(room - fixed, 24) : 24) + dates;
  return cutToBytes(base, room);
}

std::string createFilePath(const std::string& dir, const std::string& source, const boost::json::object& header,
                           const std::string& extension) {
  const std::string base = baseFileName(source, header);
  for (int n = 0; n <= kMaxNumber; ++n) {
    const std::string name = fileName(base, n, extension);
    const auto path = joinPath(dir, name);
    if (!paths::entryExists(path)) return paths::toUtf8(path);
  }
  throw Error(ErrorKind::file,
              "空いているファイル名が見つかりません: " + unicode::shortened(fileName(base, 0, extension)));
}

std::string writeNewFile(const std::string& dir, const std::string& source, const boost::json::object& header,
                         const std::string& extension, std::string_view bytes,
                         const std::function<void()>& beforeMove) {
  const std::string base = baseFileName(source, header);
  // The default folder (Documents/Kestrune) is made when the first file goes there.
  createMissingFolder(dir);
  int n = 0;
  auto freeName = [&]() -> std::filesystem::path {
    for (; n <= kMaxNumber; ++n) {
      auto path = joinPath(dir, fileName(base, n, extension));
      if (!paths::entryExists(path)) return path;
    }
    throw Error(ErrorKind::file,
                "空いているファイル名が見つかりません: " + unicode::shortened(fileName(base, 0, extension)));
  };
  std::filesystem::path target = freeName();
  // The temporary file is named after the target; another run writing the same name at the same
  // time takes the next temporary name.
  // A name near the longest a folder entry holds gets a short temporary name instead.
  const bool shortPart = paths::toUtf8(target.filename()).size() > 240;
  std::filesystem::path partial;
  for (int t = 0;; ++t) {
    const std::string number = t == 0 ? std::string() : "." + std::to_string(t);
    partial = shortPart ? joinPath(dir, "kestrune" + number + std::string(kPartSuffix)) : target;
    if (!shortPart) partial += paths::fromUtf8(number + std::string(kPartSuffix));
    std::error_code ec;
    if (paths::createNewFile(partial, bytes, ec)) break;
    if (ec) {
      try {
        paths::failCreate(ec, target);  // named after the file it was to become
      } catch (const Error& e) {
        // A folder that takes no file at all is the user's to change: say so, and where.
        const auto folder = paths::fromUtf8(dir);
        if (e.kind() != ErrorKind::file || !paths::entryExists(folder) || folderIsWritable(folder)) throw;
        throw Error(ErrorKind::file, e.message() + "\n" + unwritableFolderHint(dir));
      }
    }
    if (t == kMaxNumber)
      throw Error(ErrorKind::file, "一時ファイルを作れません: " + unicode::shortened(paths::toUtf8(partial)));
  }
  try {
    if (beforeMove) beforeMove();
    while (!paths::moveWithoutReplacing(partial, target)) target = freeName();
  } catch (...) {
    paths::removeFile(partial);
    throw;
  }
  return paths::toUtf8(target);
}

}  // namespace kestrune::shell
