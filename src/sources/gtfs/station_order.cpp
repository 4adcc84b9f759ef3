#include "station_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace kestrune::gtfs {

namespace {

std::string visitName(const std::string& name, int visit) {
  return visit == 1 ? name : name + "(" + std::to_string(visit) + ")";
}

class Relation {
 public:
  // The nodes of a trip read one way: a name's k-th visit is node "NAME(k)". Unknown nodes are
  // -1 unless `create`.
  std::vector<int> nodesOf(const std::vector<std::string>& trip, bool reversed, bool create) {
    std::vector<int> nodes(trip.size(), -1);
    std::unordered_map<std::string_view, int> visits;
    for (std::size_t k = 0; k < trip.size(); ++k) {
      const std::size_t i = reversed ? trip.size() - 1 - k : k;
      const std::string key = visitName(trip[i], ++visits[trip[i]]);
      if (auto it = index_.find(key); it != index_.end()) {
        nodes[i] = it->second;
      } else if (create) {
        nodes[i] = static_cast<int>(names_.size());
        index_.emplace(key, nodes[i]);
        names_.push_back(key);
        out_.emplace_back();
      }
    }
    return nodes;
  }

  // Joins a trip's nodes (in reading order) to the relation; gives which of them fit.
  std::vector<bool> join(const std::vector<int>& nodes) {
    std::vector<bool> fits(nodes.size(), false);
    int last = -1;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const int v = nodes[k];
      if (last >= 0 && !edges_.count(key(last, v))) {
        if (reaches(v, last)) continue;
        edges_.insert(key(last, v));
        out_[static_cast<std::size_t>(last)].push_back(v);
      }
      fits[k] = true;
      last = v;
    }
    return fits;
  }

  // Topological order, the earliest joined node first where there is a choice.
  std::vector<int> order() const {
    std::vector<int> indegree(names_.size(), 0);
    for (const auto& targets : out_)
      for (int t : targets) ++indegree[static_cast<std::size_t>(t)];
    std::priority_queue<int, std::vector<int>, std::greater<>> ready;
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (indegree[i] == 0) ready.push(static_cast<int>(i));
    std::vector<int> result;
    while (!ready.empty()) {
      const int n = ready.top();
      ready.pop();
      result.push_back(n);
      for (int t : out_[static_cast<std::size_t>(n)])
        if (--indegree[static_cast<std::size_t>(t)] == 0) ready.push(t);
    }
    return result;
  }

  const std::string& name(int node) const { return names_[static_cast<std::size_t>(node)]; }

 private:
  static std::uint64_t key(int a, int b) { return static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b); }

  bool reaches(int from, int to) {
    if (from == to) return true;
    seen_.assign(names_.size(), false);
    std::vector<int> stack{from};
    seen_[static_cast<std::size_t>(from)] = true;
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      for (int t : out_[static_cast<std::size_t>(n)]) {
        if (t == to) return true;
        if (!seen_[static_cast<std::size_t>(t)]) {
          seen_[static_cast<std::size_t>(t)] = true;
          stack.push_back(t);
        }
      }
    }
    return false;
  }

  std::unordered_map<std::string, int> index_;
  std::vector<std::string> names_;
  std::vector<std::vector<int>> out_;
  std::unordered_set<std::uint64_t> edges_;
  std::vector<bool> seen_;
};

// How well a reading agrees with the ranks: rising steps minus falling ones between the nodes that
// have a rank; none when fewer than two have one.
std::optional<int> agreement(const std::vector<int>& nodes, const std::vector<int>& rank, bool reversed) {
  int score = 0, known = 0, previous = -1;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    const int n = nodes[reversed ? nodes.size() - 1 - k : k];
    if (n < 0) continue;
    const int r = rank[static_cast<std::size_t>(n)];
    if (known++ > 0) score += r > previous ? 1 : -1;
    previous = r;
  }
  if (known < 2) return std::nullopt;
  return score;
}

}  // namespace

Placement placeStations(const std::vector<std::vector<std::string>>& trips) {
  Placement placement;
  placement.trips.resize(trips.size());
  std::vector<std::size_t> waiting(trips.size());
  std::iota(waiting.begin(), waiting.end(), 0);
  std::stable_sort(waiting.begin(), waiting.end(),
                   [&](std::size_t a, std::size_t b) { return trips[a].size() > trips[b].size(); });

  Relation relation;
  std::vector<std::vector<bool>> fits(trips.size());
  auto place = [&](std::size_t t, bool reversed) {
    std::vector<int> nodes = relation.nodesOf(trips[t], reversed, true);
    if (reversed) std::reverse(nodes.begin(), nodes.end());
    std::vector<bool> f = relation.join(nodes);
    if (reversed) std::reverse(f.begin(), f.end());
    fits[t] = std::move(f);
    placement.trips[t].up = reversed;
  };

  while (!waiting.empty()) {
    const std::vector<int> sequence = relation.order();
    std::vector<int> rank(sequence.size(), 0);
    for (std::size_t i = 0; i < sequence.size(); ++i) rank[static_cast<std::size_t>(sequence[i])] = static_cast<int>(i);
    std::vector<std::size_t> later;
    for (std::size_t t : waiting) {
      const auto forward = agreement(relation.nodesOf(trips[t], false, false), rank, false);
      const auto backward = agreement(relation.nodesOf(trips[t], true, false), rank, true);
      if (!forward && !backward) {
        later.push_back(t);
        continue;
      }
      place(t, backward.value_or(-1 << 30) > forward.value_or(-1 << 30));
    }
    // A trip that shares too little with the order so far is read as it runs.
    if (later.size() == waiting.size()) {
      place(later.front(), false);
      later.erase(later.begin());
    }
    waiting = std::move(later);
  }

  std::unordered_set<std::string> onLine;
  for (int n : relation.order()) {
    placement.stations.push_back(relation.name(n));
    onLine.insert(relation.name(n));
  }
  std::unordered_map<std::string, std::string> offLineName;
  for (std::size_t t = 0; t < trips.size(); ++t) {
    PlacedTrip& p = placement.trips[t];
    p.onLine = fits[t];
    // The names of the stops as the relation numbered them, in the trip's own order.
    std::vector<int> nodes = relation.nodesOf(trips[t], p.up, false);
    for (std::size_t i = 0; i < trips[t].size(); ++i) {
      if (p.onLine[i]) {
        p.stopNames.push_back(relation.name(nodes[i]));
        continue;
      }
      auto [it, added] = offLineName.try_emplace(trips[t][i]);
      if (added) {
        int n = 2;
        while (onLine.count(visitName(trips[t][i], n))) ++n;
        it->second = visitName(trips[t][i], n);
      }
      p.stopNames.push_back(it->second);
    }
  }
  return placement;
}

}  // namespace kestrune::gtfs
