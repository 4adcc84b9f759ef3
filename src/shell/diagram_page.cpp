#include "shell/diagram_page.h"

#include "common/error.h"
#include "common/unicode.h"
#include "shell/diagram_view.h"

#include <deque>
#include <mutex>
#include <utility>

namespace kestrune::shell {
namespace {

struct OpenedDiagrams {
  std::mutex mutex;
  std::deque<std::pair<std::int64_t, std::shared_ptr<oudia::OudBox>>> documents;  // newest last
  std::int64_t nextId = 1;
};

size_t diaArgument(const boost::json::array& args, size_t i, const char* operation) {
  if (i >= args.size()) return 0;
  if (const auto* n = args[i].if_int64(); n && *n >= 0) return static_cast<size_t>(*n);
  if (const auto* n = args[i].if_uint64()) return static_cast<size_t>(*n);
  throw Error(ErrorKind::type, std::string(operation) + ": ダイヤの番号は 0 以上の整数です");
}

std::string member(const boost::json::object& o, std::string_view key) {
  const auto* v = o.if_contains(key);
  if (!v || !v->is_string()) return {};
  return std::string(v->get_string());
}

}  // namespace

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
    if (!d.valid || d.cp > 0xFF) throw Error(ErrorKind::value, "ファイルのバイト列として読めない文字があります");
    bytes += static_cast<char>(d.cp);
    at += d.length;
  }
  return bytes;
}

void registerDiagramOperations(PageServer& server, std::shared_ptr<PageSession> session) {
  auto opened = std::make_shared<OpenedDiagrams>();
  server.addOperation("openDiagram", [session, opened](const boost::json::array& args) -> boost::json::value {
    if (args.empty() || !args[0].is_object())
      throw Error(ErrorKind::type, "openDiagram: 引数1は {written} か {bytes, name} です");
    const auto& source = args[0].get_object();
    std::shared_ptr<oudia::OudBox> root;
    if (source.contains("written")) {
      const std::string path = member(source, "written");
      {
        std::lock_guard l(session->mutex);
        if (!session->written.count(path))
          throw Error(ErrorKind::value, "このファイルはこの実行で書き出したものではありません: " + path);
      }
      root = documentOfWrittenFile(path);
    } else {
      const auto* bytes = source.if_contains("bytes");
      if (!bytes || !bytes->is_string()) throw Error(ErrorKind::type, "openDiagram: bytes がありません");
      const std::string name = member(source, "name");
      root = readEditorBytes(bytesOfByteText(std::string_view(bytes->get_string())), name);
    }
    boost::json::object answer = diagramForPage(*root, diaArgument(args, 1, "openDiagram"));
    std::lock_guard l(opened->mutex);
    const std::int64_t id = opened->nextId++;
    opened->documents.emplace_back(id, std::move(root));
    if (opened->documents.size() > kKeptDiagrams) opened->documents.pop_front();
    answer["id"] = id;
    return answer;
  });
  server.addOperation("getDiagram", [opened](const boost::json::array& args) -> boost::json::value {
    if (args.empty() || !args[0].is_int64()) throw Error(ErrorKind::type, "getDiagram: 引数1は openDiagram の id です");
    std::shared_ptr<oudia::OudBox> root;
    {
      std::lock_guard l(opened->mutex);
      for (const auto& [id, doc] : opened->documents)
        if (id == args[0].get_int64()) root = doc;
    }
    if (!root) throw Error(ErrorKind::value, "このダイヤグラムはもう閉じられています。ファイルを開き直してください");
    boost::json::object answer = diagramForPage(*root, diaArgument(args, 1, "getDiagram"));
    answer["id"] = args[0];
    return answer;
  });
}

}  // namespace kestrune::shell
