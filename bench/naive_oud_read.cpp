// The floor of the inspect benchmark: a whole process that reads a diagram file in one piece,
// splits it into lines and builds a tree of nodes that hold each key and value as a std::string
// (no encoding, no value rules, no defaults). It prints the number of nodes and values, so that
// nothing of the work can be left out.
// Usage: bench_naive_oud_read FILE
#include "read_whole.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Node {
  std::string type;
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::unique_ptr<Node>> children;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::string text;
  if (!kestrune::bench::readWhole(argv[1], text)) return 1;

  Node root;
  std::vector<Node*> path{&root};
  std::size_t nodes = 1, values = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line == ".") {
      if (path.size() > 1) path.pop_back();
    } else if (std::size_t eq = line.find('='); eq != std::string_view::npos) {
      path.back()->values.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
      ++values;
    } else if (line.back() == '.') {
      auto child = std::make_unique<Node>();
      child->type = std::string(line.substr(0, line.size() - 1));
      Node* made = child.get();
      path.back()->children.push_back(std::move(child));
      path.push_back(made);
      ++nodes;
    }
  }
  std::printf("%zu nodes, %zu values\n", nodes, values);
  return 0;
}
