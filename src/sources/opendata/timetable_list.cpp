/*
 * Lists train timetables by asking for the whole first and for ever narrower parts only where an
 * answer reaches the limit. The answers overlap, so they pass through one Merge, which keeps the
 * first entity of each id; the order of the add() calls therefore decides the order of the result.
 * A part still at the limit with nothing left to split by is recorded in `cut`, and its trains are
 * kept all the same.
 */
#include "sources/opendata/timetable_list.h"

#include <unordered_set>

namespace kestrune::opendata {
namespace {

std::string textField(const Entity& e, std::string_view key) {
  const auto* v = e->if_contains(key);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// The distinct texts of a field over the answer, in order of first appearance, after `first`.
std::vector<std::string> distinctValues(const std::vector<Entity>& answer, std::string_view key,
                                        std::vector<std::string> first) {
  std::unordered_set<std::string> seen(first.begin(), first.end());
  for (const auto& e : answer)
    if (std::string v = textField(e, key); !v.empty() && seen.insert(v).second) first.push_back(std::move(v));
  return first;
}

class Merge {
 public:
  explicit Merge(const endpoint& ep) : ep_(ep) {}
  void add(const std::vector<Entity>& part) {
    // An entity without an id gets as far as fromDict, which throws.
    for (const auto& e : part)
      if (ids_.insert(textField(e, "owl:sameAs")).second) list_.push_back(odpt::fromDict(e, ep_));
  }
  std::vector<odpt> take() { return std::move(list_); }

 private:
  const endpoint& ep_;
  std::unordered_set<std::string> ids_;
  std::vector<odpt> list_;
};

}  // namespace

TimetableList listTrainTimetables(const std::string& railway, const std::string& calendar,
                                  const std::vector<std::string>& directions, const endpoint& ep) {
  const Params whole{{"odpt:railway", railway}, {"odpt:calendar", calendar}};
  auto query = [&](const Params& params) { return api::getDataList("TrainTimetable", params, ep); };

  const std::vector<Entity> answer = query(whole);
  TimetableList result;
  Merge merged(ep);
  if (!mayBeCut(answer.size(), ep)) {
    merged.add(answer);
    result.timetables = merged.take();
    return result;
  }

  result.split = true;
  const std::vector<std::string> split = distinctValues(answer, "odpt:railDirection", directions);
  // With no direction to split by, the answer itself is the cut part, so both its ids stay empty.
  if (split.empty()) result.cut.push_back({});
  for (const auto& direction : split) {
    Params byDirection = whole;
    byDirection.emplace_back("odpt:railDirection", direction);
    const std::vector<Entity> part = query(byDirection);
    if (mayBeCut(part.size(), ep)) {
      // The types the part names first, then the other types of the railway's operator (the
      // part may have been cut before their first train).
      std::vector<std::string> operatorTypes;
      // The closing dot keeps out operators whose name only begins with this one's.
      const std::string prefix = "odpt.TrainType:" + namePartsOf(railway).front() + ".";
      for (const auto& type : api::getDataListCached("TrainType", {}, ep))
        if (std::string id = textField(type, "owl:sameAs"); id.rfind(prefix, 0) == 0) operatorTypes.push_back(id);
      std::vector<std::string> types = distinctValues(part, "odpt:trainType", {});
      std::unordered_set<std::string> listed(types.begin(), types.end());
      for (auto& id : operatorTypes)
        if (listed.insert(id).second) types.push_back(std::move(id));
      if (types.empty()) result.cut.push_back({direction, ""});
      for (const auto& type : types) {
        Params byType = byDirection;
        byType.emplace_back("odpt:trainType", type);
        const std::vector<Entity> typed = query(byType);
        if (mayBeCut(typed.size(), ep)) result.cut.push_back({direction, type});
        merged.add(typed);
      }
    }
    // Added after its typed answers, this part contributes just the trains they did not hold, such
    // as those without a type.
    merged.add(part);
  }
  // The whole answer comes last for the same reason. If direction A is at the limit and B is not,
  // the order is A by type, the rest of A, B, then trains found only here.
  merged.add(answer);
  result.timetables = merged.take();
  return result;
}

}  // namespace kestrune::opendata
