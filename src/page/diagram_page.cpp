/*
 * Provides the page operations that open a diagram file and draw one of its dias. openDiagram gets
 * the text, either from a file written in this run or from bytes sent by the page, draws the
 * requested dia and keeps the text under a new id. getDiagram looks that id up and draws another
 * dia from the kept text. Both share one OpenedDiagrams, which holds a limited number of texts and
 * drops the oldest first.
 */
#include "page/diagram_page.h"

#include "common/error.h"
#include "oudia/oud_file.h"
#include "page/diagram_view.h"
#include "text/unicode.h"

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace kestrune::shell {
namespace {

// The opened files' texts (not their trees, which take several times the room): a dia is drawn
// from the text read again.
struct Opened {
  std::int64_t id;
  std::shared_ptr<const std::string> text;
  std::string name;
};
struct OpenedDiagrams {
  // Guards `files` and `nextId`.
  std::mutex mutex;
  std::deque<Opened> files;  // newest last
  std::int64_t nextId = 1;
};

// A missing argument means dia 0. Only the type and sign are checked here, not whether the file
// has that many dias.
size_t diaArgument(const boost::json::array& args, size_t i, const char* operation) {
  if (i >= args.size()) return 0;
  if (const auto* n = args[i].if_int64(); n && *n >= 0) return static_cast<size_t>(*n);
  if (const auto* n = args[i].if_uint64()) return static_cast<size_t>(*n);
  throw Error(ErrorKind::input, std::string(operation) + ": ダイヤの番号は 0 以上の整数です");
}

std::string member(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return {};
  return std::string(v->get_string());
}

}  // namespace

// Expects each byte as one code point up to U+00FF, encoded as UTF-8: the byte 0x95 arrives as C2
// 95 and comes out as one byte again.
std::string bytesOfByteText(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      ++at;
      continue;
    }
    const unicode::Decoded d = unicode::decodeOne(text, at);
    if (!d.valid || d.cp > 0xFF) throw Error(ErrorKind::input, "ファイルのバイト列として読めない文字があります");
    bytes += static_cast<char>(d.cp);
    at += d.length;
  }
  return bytes;
}

void registerDiagramOperations(PageServer& server, const std::shared_ptr<PageSession>& session) {
  auto opened = std::make_shared<OpenedDiagrams>();
  server.addOperation("openDiagram", [session, opened](const boost::json::array& args) -> boost::json::value {
    if (args.empty() || !args[0].is_object())
      throw Error(ErrorKind::input, "openDiagram: 引数1は {written} か {bytes, name} です");
    const auto& source = args[0].get_object();
    auto text = std::make_shared<std::string>();
    std::string name;
    if (source.contains("written")) {
      name = member(source, "written");
      {
        // The name comes from the page, so it must be in the set of written files before a file is
        // read. The lock covers only this lookup.
        std::lock_guard l(session->mutex);
        if (!session->written.count(name))
          throw Error(ErrorKind::input,
                      "このファイルはこの実行で書き出したものではありません: " + unicode::shownValue(name));
      }
      *text = writtenFileText(name);
    } else {
      const auto* bytes = source.if_contains("bytes");
      if (!bytes || !bytes->is_string()) throw Error(ErrorKind::input, "openDiagram: bytes がありません");
      name = member(source, "name");
      *text = oudia::decodeOudBytes(bytesOfByteText(std::string_view(bytes->get_string())));
    }
    // Drawn before the text is stored, so a failure here leaves no id behind, and without holding
    // the lock.
    boost::json::object answer = diagramForPage(*readEditorText(*text, name), diaArgument(args, 1, "openDiagram"));
    std::lock_guard l(opened->mutex);
    // Ids are not reused, so the id of a dropped file cannot reach a later one.
    const std::int64_t id = opened->nextId++;
    opened->files.push_back({id, std::move(text), std::move(name)});
    if (opened->files.size() > kKeptDiagrams) opened->files.pop_front();
    answer["id"] = id;
    return answer;
  });
  server.addOperation("getDiagram", [opened](const boost::json::array& args) -> boost::json::value {
    if (args.empty() || !args[0].is_int64())
      throw Error(ErrorKind::input, "getDiagram: 引数1は openDiagram の id です");
    std::optional<Opened> file;
    {
      std::lock_guard l(opened->mutex);
      for (const auto& f : opened->files)
        if (f.id == args[0].get_int64()) file = f;
    }
    if (!file) throw Error(ErrorKind::input, "このダイヤグラムはもう閉じられています。ファイルを開き直してください");
    boost::json::object answer =
        diagramForPage(*readEditorText(*file->text, file->name), diaArgument(args, 1, "getDiagram"));
    answer["id"] = args[0];
    return answer;
  });
}

}  // namespace kestrune::shell
