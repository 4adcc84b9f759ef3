#include "station_order.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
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
  explicit Relation(const std::vector<std::string>& names) : names_(names) {}

  // The longest run of a reading's stops that the order visits in turn, by station name: the
  // node of the order each stop is matched to, or -1.
  std::vector<int> match(const std::vector<int>& reading, const std::vector<int>& order) const {
    const std::size_t m = reading.size(), n = order.size();
    std::vector<std::uint32_t> dp((m + 1) * (n + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return dp[i * (n + 1) + j]; };
    for (std::size_t i = 1; i <= m; ++i)
      for (std::size_t j = 1; j <= n; ++j)
        at(i, j) = reading[i - 1] == nodeName_[static_cast<std::size_t>(order[j - 1])]
                       ? at(i - 1, j - 1) + 1
                       : std::max(at(i - 1, j), at(i, j - 1));
    std::vector<int> matched(m, -1);
    for (std::size_t i = m, j = n; i > 0 && j > 0;) {
      if (reading[i - 1] == nodeName_[static_cast<std::size_t>(order[j - 1])] && at(i, j) == at(i - 1, j - 1) + 1) {
        matched[i - 1] = order[j - 1];
        --i, --j;
      } else if (at(i, j - 1) >= at(i - 1, j)) {
        --j;  // where both keep as many, the station of the order is passed over first
      } else {
        --i;
      }
    }
    return matched;
  }

  // Joins a reading's stops to the relation: each matched stop at its node; any other at its
  // visit's node when that node is new to the order (made when it does not exist). A stop fits
  // unless its edge from the last stop kept would close a cycle. Gives the node of each stop, -1
  // for a stop that does not fit.
  std::vector<int> join(const std::vector<int>& reading, const std::vector<int>& matched, std::size_t ranked) {
    std::vector<int> nodes(reading.size(), -1);
    std::unordered_map<int, int> visits;
    int last = -1;
    for (std::size_t k = 0; k < reading.size(); ++k) {
      const int visit = ++visits[reading[k]];
      int v = matched[k];
      if (v < 0) {
        v = node(reading[k], visit);
        if (v >= 0 && static_cast<std::size_t>(v) < ranked) continue;  // the order has it elsewhere
        if (v < 0) v = addNode(reading[k], visit);
      }
      if (last >= 0 && !edges_.count(key(last, v))) {
        if (reaches(v, last)) continue;
        edges_.insert(key(last, v));
        out_[static_cast<std::size_t>(last)].push_back(v);
      }
      nodes[k] = v;
      last = v;
    }
    return nodes;
  }

  // Topological order, the earliest made node first where there is a choice.
  std::vector<int> order() const {
    std::vector<int> indegree(out_.size(), 0);
    for (const auto& targets : out_)
      for (int t : targets) ++indegree[static_cast<std::size_t>(t)];
    std::priority_queue<int, std::vector<int>, std::greater<>> ready;
    for (std::size_t i = 0; i < out_.size(); ++i)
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

  std::size_t size() const { return out_.size(); }
  const std::string& label(int node) const { return labels_[static_cast<std::size_t>(node)]; }

 private:
  static std::uint64_t key(int a, int b) { return static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b); }

  int node(int name, int visit) const {
    const auto it = nodes_.find(key(name, visit));
    return it == nodes_.end() ? -1 : it->second;
  }

  int addNode(int name, int visit) {
    const int id = static_cast<int>(out_.size());
    nodes_.emplace(key(name, visit), id);
    labels_.push_back(visitName(names_[static_cast<std::size_t>(name)], visit));
    nodeName_.push_back(name);
    out_.emplace_back();
    return id;
  }

  bool reaches(int from, int to) {
    if (from == to) return true;
    seen_.assign(out_.size(), false);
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

  const std::vector<std::string>& names_;
  std::unordered_map<std::uint64_t, int> nodes_;  // (name, visit) -> node
  std::vector<std::string> labels_;
  std::vector<int> nodeName_;
  std::vector<std::vector<int>> out_;
  std::unordered_set<std::uint64_t> edges_;
  std::vector<bool> seen_;
};

std::size_t matches(const std::vector<int>& matched) {
  return static_cast<std::size_t>(std::count_if(matched.begin(), matched.end(), [](int n) { return n >= 0; }));
}

// The trips read in waves into the relation, then every stop given its label.
class Placer {
 public:
  Placer(const std::vector<std::vector<int>>& trips, const std::vector<std::string>& names)
      : trips_(trips), names_(names), relation_(names), nodes_(trips.size()) {
    placement_.trips.resize(trips.size());
  }

  Placement place() && {
    std::vector<std::size_t> waiting(trips_.size());
    std::iota(waiting.begin(), waiting.end(), 0);
    std::stable_sort(waiting.begin(), waiting.end(),
                     [&](std::size_t a, std::size_t b) { return trips_[a].size() > trips_[b].size(); });
    while (!waiting.empty()) waiting = wave(waiting);
    label();
    return std::move(placement_);
  }

 private:
  // Reads the waiting trips against the order found so far, each the way that matches more of
  // it; a trip that matches fewer than two stops either way waits for the next wave, whose trips
  // this gives.
  std::vector<std::size_t> wave(const std::vector<std::size_t>& waiting) {
    order_ = relation_.order();
    ranked_ = relation_.size();
    matchOf_.clear();
    std::vector<std::size_t> later;
    for (std::size_t t : waiting) {
      std::vector<int> forward = match(trips_[t]);
      std::vector<int> backward = match(std::vector<int>(trips_[t].rbegin(), trips_[t].rend()));
      const std::size_t f = matches(forward), b = matches(backward);
      if (std::max(f, b) < 2) {
        later.push_back(t);
        continue;
      }
      if (b > f)
        join(t, true, backward);
      else
        join(t, false, forward);
    }
    // A trip that shares too little with the order so far is read as it runs.
    if (later.size() == waiting.size()) {
      const std::size_t t = later.front();
      later.erase(later.begin());
      join(t, false, match(trips_[t]));
    }
    return later;
  }

  // Trips of one pattern are many: each reading is matched once a wave.
  std::vector<int> match(const std::vector<int>& reading) {
    auto it = matchOf_.find(reading);
    if (it == matchOf_.end()) it = matchOf_.emplace(reading, relation_.match(reading, order_)).first;
    return it->second;
  }

  void join(std::size_t t, bool reversed, const std::vector<int>& matched) {
    std::vector<int> reading = trips_[t];
    if (reversed) std::reverse(reading.begin(), reading.end());
    std::vector<int> n = relation_.join(reading, matched, ranked_);
    if (reversed) std::reverse(n.begin(), n.end());
    nodes_[t] = std::move(n);
    placement_.trips[t].up = reversed;
  }

  // Labels: the relation's nodes first, then the names of stops off the line.
  void label() {
    for (std::size_t n = 0; n < relation_.size(); ++n)
      placement_.labels.push_back(relation_.label(static_cast<int>(n)));
    for (int n : relation_.order()) {
      placement_.stations.push_back(n);
      onLine_.insert(relation_.label(n));
    }
    for (std::size_t t = 0; t < trips_.size(); ++t) {
      PlacedTrip& p = placement_.trips[t];
      for (std::size_t i = 0; i < trips_[t].size(); ++i) {
        const int n = nodes_[t][i];
        p.onLine.push_back(n >= 0);
        p.stops.push_back(n >= 0 ? n : offLineLabel(trips_[t][i]));
      }
    }
  }

  // A station off the line is "NAME(n)", with the lowest n >= 2 that no station of the line
  // carries: one label for all its stops.
  int offLineLabel(int name) {
    auto [it, added] = offLine_.try_emplace(name);
    if (added) {
      const std::string& text = names_[static_cast<std::size_t>(name)];
      int k = 2;
      while (onLine_.count(visitName(text, k))) ++k;
      it->second = static_cast<int>(placement_.labels.size());
      placement_.labels.push_back(visitName(text, k));
    }
    return it->second;
  }

  const std::vector<std::vector<int>>& trips_;
  const std::vector<std::string>& names_;
  Relation relation_;
  Placement placement_;
  std::vector<std::vector<int>> nodes_;  // each trip's stops' nodes, -1 off the line
  // The wave being read: the order so far, its number of nodes and the readings matched to it.
  std::vector<int> order_;
  std::size_t ranked_ = 0;
  std::map<std::vector<int>, std::vector<int>> matchOf_;
  std::unordered_set<std::string> onLine_;  // the line's labels
  std::unordered_map<int, int> offLine_;    // station name -> label
};

}  // namespace

Placement placeStations(const std::vector<std::vector<int>>& trips, const std::vector<std::string>& names) {
  return Placer(trips, names).place();
}

}  // namespace kestrune::gtfs
