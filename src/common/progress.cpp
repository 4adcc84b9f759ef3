/*
 * Finds a stage's key and title in one constant table, using the number of the StageId as the row
 * index; the views returned point at string literals and stay valid for the whole run.
 */
#include "common/progress.h"

namespace kestrune::progress {
namespace {

struct StageNames {
  std::string_view key;
  // Empty for a stage without a title, such as siteList.
  std::string_view title;
};

// The one table of the stages' names, in the order of StageId.
constexpr StageNames kStages[] = {
    {"siteList", ""},
    {"siteLine", "(1) 駅リスト生成中"},
    {"siteStations", "(2) 駅時刻表生成中"},
    {"siteTrains", "(3) 列車時刻表生成中"},
    {"siteLoop", "(4-1) 環状線設定中"},
    {"siteDirections", "(4) 運転方向指定中"},
    {"odptList", ""},
    {"odptRailway", "(1) 路線情報生成中"},
    {"odptStations", "(2) 駅情報生成中"},
    {"odptTrains", "(3) 列車情報生成中"},
    {"odptLoop", "(4) 環状線設定中"},
    {"odptTypes", "(5) 種別取得中"},
    {"recordReading", ""},
    {"feedList", "フィード読み込み中"},
    {"feedReading", "(1) フィード読み込み中"},
    {"feedTrips", "(2) 駅と列車の組み立て中"},
    {"converting", ""},
    {"writing", ""},
};
// This compares the row count only; two swapped rows would still compile, so a new stage needs its
// row at the same place as in StageId.
static_assert(std::size(kStages) == static_cast<size_t>(StageId::writing) + 1, "a name for every stage");

const StageNames& names(StageId id) noexcept { return kStages[static_cast<size_t>(id)]; }

}  // namespace

std::string_view stageKey(StageId id) noexcept { return names(id).key; }
std::string_view stageTitle(StageId id) noexcept { return names(id).title; }

}  // namespace kestrune::progress
