// The command line: global options, then one of the commands below (none: the page shell).
#include "app/app.h"
#include "app/driver.h"
#include "app/input_codes.h"
#include "app/output_folder.h"
#include "app/output_options.h"
#include "app/settings.h"
#include "app/settings_store.h"
#include "app/source.h"
#include "app/source_calls.h"
#include "app/summary.h"
#include "app/version.h"
#include "cli/commands.h"
#include "common/cancel.h"
#include "common/error.h"
#include "entry.h"
#include "page/diagram_view.h"
#include "page/page_shell.h"
#include "platform/atomic_file.h"
#include "platform/heap.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "sources/opendata/endpoint.h"
#include "sources/site/page_cache.h"
#include "sources/site/waiter.h"
#include "text/json_text.h"
#include "text/unicode.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace kestrune;
using namespace kestrune::shell;

const char* const kHelp = R"(使い方: kestrune [全体のオプション] [コマンド ...]

コマンドなしで起動すると、http://127.0.0.1:PORT/main.html でページを開き、ブラウザーで表示します。
書き出すファイルの置き場所は --dir、ページの「設定」の出力先フォルダーの順に決まります (下の --dir)。

コマンド:
  convert RECORD.json --output OuDia|OuDiaSecond|json [--options OPTIONS.json] [--open]
      TrainData の JSON レコードを変換し、書き出したファイルのパスを表示します。
  fetch ekitan --line-name NAME --line-id ID --date YYYYMMDD
               [--loop-station S --loop-station-pos P] [--wait SECONDS] [--cache-age HOURS]
               --output OuDia|OuDiaSecond|json [--options OPTIONS.json] [--open]
      駅探の時刻表から路線を読み込んで書き出します (各ページの前に SECONDS 秒待ちます。
      1 以上、1 未満の値は 2 になります)。取得したページはキャッシュに残り、HOURS 時間
      (既定 24、0 で再利用しない) より新しいものは次の実行で再利用します。失敗や中止の後に
      もう一度実行すると続きから取得します。
  fetch odpt --endpoint ODPTchallenge|ODPTcenter --railway ID
             --output OuDia|OuDiaSecond|json [--options OPTIONS.json] [--open]
      オープンデータから路線の時刻表を作って書き出します。
  fetch gtfs --feed FEED --line ID --date YYYYMMDD [--date YYYYMMDD ...]
             --output OuDia|OuDiaSecond|json [--options OPTIONS.json] [--open]
      GTFS / GTFS-JP フィード (.zip かフォルダー) の路線 ID を、日付ごとに 1 つのダイヤにして
      書き出します。
  list ekitan-lines AREA              エリアの路線一覧 (JSON)。
  list ekitan-sections LINE           路線の区間と駅 (JSON)。
  list odpt-operators ENDPOINT        エンドポイントの事業者一覧 (JSON)。
  list odpt-railways ENDPOINT OPERATOR
                                      事業者の路線一覧 (JSON)。
  list gtfs-lines FEED                フィードの路線一覧 (JSON: ID、名前、route_id の一覧、便数)。
  inspect [--summary | --rewrite] FILE
      OuDia / OuDiaSecond ファイルの中身を表示します (--summary は概要、--rewrite は
      書き戻した文書)。
  diagram FILE [--dia INDEX] [--output OUT.svg]
      OuDia / OuDiaSecond ファイルのダイヤ INDEX (0 から、既定 0) のダイヤグラムを SVG で
      書き出します (--output がなければ標準出力へ。OUT.svg があれば置き換えます)。
  cache clear                         駅探のページのキャッシュを空にします。

オプションファイル (--options) は JSON の map で、使えるキーは typeChangeSeparate、
trainNameFormat、trainNoReplaceBefore、trainNoReplaceAfter、replaceUnencodable (true で、OuDia
形式の Shift_JIS にない文字 (髙、① など) をよく使う形 (高、(1)) に置き換えます) です。

全体のオプション:
  --settings FILE   設定ファイル (既定: $KESTRUNE_SETTINGS、なければプログラムの隣の settings.json、
                    それもなければ ~/.config/kestrune/settings.json)
  --dir DIR         書き出し先のフォルダー (なければ作ります。既定: 設定 outputFolder、なければ
                    プログラムのフォルダー。そこがビルドのフォルダーか書き込めないときは
                    ドキュメントのフォルダーの Kestrune)
  --port N          ページのポート番号 (既定 31518)
  --no-browser      ブラウザーでページを開きません
  --browser CMD     ページを開くプログラム (既定: xdg-open)
  --help            この説明
  --version         バージョン

標準出力には結果 (書き出したパス、一覧の JSON、inspect の内容) だけが出ます。進行状況、概要、
警告、エラーは標準エラー出力に出ます。Ctrl-C で実行中の取得を中止します。
終了コード: 0 成功、1 失敗、2 使い方の誤り、130 中止。
)";

// A command line that cannot be run as given: printed with the hint to --help, exit code 2.
struct UsageError : Error {
  explicit UsageError(const std::string& message) : Error(ErrorKind::usage, message) {}
};

// One command as the parser found it: its words (the command's own first, e.g. "fetch",
// "ekitan"; then its positional arguments), the values of its options by name, and --open.
struct CommandLine {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // --name VALUE
  std::vector<std::string> dates;             // each --date of a command that takes several
  bool open = false;
};

// A typed value read by one of the checks of input_codes.h; a value that cannot be right is a
// usage error naming the option.
template <class Check>
std::string checkedValue(const std::string& option, const std::string& typed, Check check) {
  try {
    return check(typed);
  } catch (const Error& e) {
    throw UsageError(option + ": " + e.message());
  }
}

// The date of a site run: eight digits of a day of the calendar, checked before anything is fetched.
std::string checkedDate(const std::string& date) { return checkedValue("--date", date, dateOf); }

const std::string& need(const CommandLine& cl, const char* name) {
  auto it = cl.values.find(name);
  if (it == cl.values.end()) throw UsageError(std::string(name) + " を指定してください");
  return it->second;
}

std::optional<std::string> maybe(const CommandLine& cl, const char* name) {
  auto it = cl.values.find(name);
  if (it == cl.values.end()) return std::nullopt;
  return it->second;
}

void checkOutput(const std::string& output) {
  const auto names = outputNames();
  if (std::find(names.begin(), names.end(), output) == names.end())
    throw UsageError("--output は OuDia、OuDiaSecond、json のどれかです");
}

// The converter options of --options FILE (a JSON map), with openFile set from --open.
boost::json::object outputParams(const CommandLine& cl) {
  boost::json::object options;
  if (auto file = maybe(cl, "--options")) {
    boost::json::value v = json::parse(files::readFile(*file, files::kSettingsFileLimit, "オプションのファイル"));
    if (!v.is_object()) throw UsageError("--options のファイルが JSON の map ではありません: " + *file);
    options = std::move(v.get_object());
    // A misspelt key would otherwise be dropped without a word and the run made without it.
    const auto known = outputOptionNames();
    for (const auto& [key, value] : options) {
      if (std::find(known.begin(), known.end(), std::string_view(key)) != known.end()) continue;
      std::string names;
      for (const std::string_view name : known) names += (names.empty() ? "" : ", ") + std::string(name);
      throw UsageError("--options のファイルに不明なキーがあります: " + std::string(key) + " (使えるキー: " + names +
                       ")");
    }
  }
  options["openFile"] = cl.open;
  return options;
}

// Progress of a run on standard error, as readable lines: a stage with its number of pages
// ("駅の時刻表: 15 ページ"), each fetch ("取得 3/15 <address>"), failed connections and the
// pause before the next try, and the other messages as plain text. The written file and a
// failure are printed by the commands themselves. `countedPages`: the fetcher of the pages it
// counts, whose pause gives the time a stage will take; none: each request is named alone.
class ConsoleProgress final : public progress::Sink {
 public:
  explicit ConsoleProgress(const fetch::Fetcher* countedPages) : countedPages_(countedPages) {}

  void report(const progress::Event& event) override {
    std::visit([this](const auto& e) { show(e); }, event);
  }

  static std::string duration(double seconds) {
    const long long s = std::llround(seconds);
    if (s < 60) return std::to_string(s) + " 秒";
    if (s < 3600) return std::to_string(s / 60) + " 分 " + std::to_string(s % 60) + " 秒";
    return std::to_string(s / 3600) + " 時間 " + std::to_string(s / 60 % 60) + " 分";
  }

 private:
  // What a stage of the site reads, for a line that counts its pages; null for the others.
  static const char* pagesRead(progress::StageId id) {
    switch (id) {
      case progress::StageId::siteLine: return "駅の一覧";
      case progress::StageId::siteStations: return "駅の時刻表";
      case progress::StageId::siteTrains: return "列車の時刻表";
      default: return nullptr;
    }
  }
  void show(const progress::Stage& e) {
    std::lock_guard l(mutex_);
    length_ = e.total.value_or(0);
    fetched_ = 0;
    if (const char* label = pagesRead(e.id); countedPages_ && label) {
      std::string line = std::string(label) + ": " + std::to_string(length_) + " ページ";
      if (length_ > 1) line += " (約 " + duration(static_cast<double>(length_) * countedPages_->pause()) + ")";
      std::cerr << line << std::endl;
    } else if (const auto title = progress::stageTitle(e.id); !title.empty()) {
      std::cerr << title << std::endl;
    }
  }
  void show(const progress::MoreFetches& e) {
    std::lock_guard l(mutex_);
    length_ += e.count;
  }
  void show(const progress::Fetched& e) {
    std::lock_guard l(mutex_);
    ++fetched_;
    if (countedPages_)
      std::cerr << "取得 " << fetched_ << "/" << length_ << " " << e.address << std::endl;
    else
      std::cerr << "取得: " << e.address << std::endl;
  }
  void show(const progress::Message& e) {
    std::lock_guard l(mutex_);
    std::cerr << e.text << std::endl;
  }
  void show(const progress::FetchFailed& e) {
    std::lock_guard l(mutex_);
    if (e.status)
      std::cerr << "ページを読めません (HTTP " << *e.status << ")" << std::endl;
    else
      std::cerr << e.reason << std::endl;  // where and what failed, in words
  }
  void show(const progress::RetryPause& e) {
    std::lock_guard l(mutex_);
    std::cerr << duration(e.seconds) << "待ってから接続をやり直します (Ctrl-C で中止)" << std::endl;
  }
  void show(const progress::Failure&) {}
  void show(const progress::Result&) {}

  const fetch::Fetcher* const countedPages_;
  std::mutex mutex_;
  long long length_ = 0, fetched_ = 0;
};

// The command line's receivers of the sources' progress for the life of one command: the site's
// progress counts its pages, the open data's names each request. (The sources' pauses are the
// App's clocks' own, which end when a run's token is requested: Ctrl-C.)
struct ConsoleReports {
  ConsoleProgress site;
  ConsoleProgress openData;
  explicit ConsoleReports(App& app) : site(&app.siteFetcher()), openData(nullptr) {}
  // The receiver of a run of `source`.
  ConsoleProgress& of(const std::string& source) {
    const Source* s = findSource(source);
    return s && s->family() == ekitanSource().family() ? site : openData;
  }
  ConsoleReports(const ConsoleReports&) = delete;
  ConsoleReports& operator=(const ConsoleReports&) = delete;
};

constexpr int kCancelledExit = 130;

int convertRecord(App& app, ConsoleReports& reports, const std::string& source, boost::json::value sourceParams,
                  const std::string& output, const boost::json::object& options, double cacheAgeHours = 24) {
  heap::prepareForLargeWork();
  cancel::Token token;
  const InterruptRoute route(token);
  ConversionOptions run;
  run.progress = &reports.of(source);  // the run's progress; the path and a failure are printed below
  run.failureOut = nullptr;            // printed once, on standard error, by main
  run.cancel = &token;
  run.cacheAgeHours = cacheAgeHours;
  std::optional<ConversionResult> result;
  try {
    result = runConversionWithResult(app, source, std::move(sourceParams), output, options, run);
  } catch (const Error& e) {
    if (e.kind() != ErrorKind::cancelled) throw;
    std::cerr << e.message() << std::endl;  // "中止しました", and the pages kept when there are some
    return kCancelledExit;
  }
  if (!result) return 1;  // the notes were printed as the run made them
  std::cerr << "概要: " << summaryText(result->summary) << std::endl;
  for (const auto& warning : result->warnings) std::cerr << "警告: " << warning << std::endl;
  std::cout << result->path << std::endl;
  return 0;
}

int commandConvert(App& app, ConsoleReports& reports, const CommandLine& cl) {
  if (cl.positional.size() != 2) throw UsageError("convert には記録ファイルを 1 つ指定してください");
  const std::string& output = need(cl, "--output");
  checkOutput(output);
  boost::json::object options = outputParams(cl);
  // The record goes to the driver as its file's path: the record source reads the file in pieces
  // straight into the model, and reports a text that is not a JSON map through its normal error path.
  boost::json::value params{{"jsonFile", cl.positional[1]}};
  return convertRecord(app, reports, "json", std::move(params), output, options);
}

double waitSeconds(const std::string& text) {
  double w = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), w);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size())
    throw UsageError("--wait は秒数です (受け取った値: " + unicode::shownValue(text) + ")");
  if (!std::isfinite(w) || w > sitescrape::waiter::kGreatestWaitTime)
    throw UsageError("--wait は " + std::to_string(static_cast<int>(sitescrape::waiter::kGreatestWaitTime)) +
                     " 秒までです (受け取った値: " + unicode::shownValue(text) + ")");
  return waitTimeFor(w);
}

double cacheAgeHours(const std::string& text) {
  double h = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), h);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(h) || h < 0)
    throw UsageError("--cache-age は 0 以上の時間数です (受け取った値: " + unicode::shownValue(text) + ")");
  return h;
}

// An open-data endpoint's name as the source table lists them; another is a usage error.
void checkEndpoint(const std::string& what, const std::string& endpoint) {
  const auto endpoints = sourceNames(odptChallengeSource().family());
  if (std::find(endpoints.begin(), endpoints.end(), endpoint) != endpoints.end()) return;
  std::string names;
  for (size_t i = 0; i < endpoints.size(); ++i)
    names += (i == 0 ? "" : i + 1 == endpoints.size() ? " か " : "、") + std::string(endpoints[i]);
  throw UsageError(what + " は " + names + " です (受け取った値: " + unicode::shortened(endpoint, 40, 10) + ")");
}

int commandFetch(App& app, ConsoleReports& reports, const CommandLine& cl) {
  if (cl.positional.size() != 2) throw UsageError("fetch の後には ekitan、odpt か gtfs を指定してください");
  const std::string& which = cl.positional[1];
  if (which == ekitanSource().family()) {
    const std::string& lineName = need(cl, "--line-name");
    if (unicode::strip(lineName).empty())
      throw UsageError("--line-name が空です (ファイル名とダイヤの路線名になります)");
    boost::json::object params{{"lineName", lineName},
                               {"lineId", checkedValue("--line-id", need(cl, "--line-id"), lineCodeOf)},
                               {"inputDate", checkedDate(need(cl, "--date"))}};
    auto loop = maybe(cl, "--loop-station");
    auto loopPos = maybe(cl, "--loop-station-pos");
    if (loop && !loopPos) throw UsageError("--loop-station には --loop-station-pos も指定してください");
    if (loopPos && !loop) throw UsageError("--loop-station-pos には --loop-station も指定してください");
    params["loopStation"] = loop ? boost::json::value(*loop) : nullptr;
    params["loopStationPos"] = loopPos ? boost::json::value(*loopPos) : nullptr;
    const std::string& output = need(cl, "--output");
    checkOutput(output);
    const double age = cacheAgeHours(maybe(cl, "--cache-age").value_or("24"));
    if (auto w = maybe(cl, "--wait")) app.setSiteWait(waitSeconds(*w));
    return convertRecord(app, reports, std::string(ekitanSource().name()), params, output, outputParams(cl), age);
  }
  if (which == gtfsSource().family()) {
    const std::string& feed = need(cl, "--feed");
    const std::string& line = need(cl, "--line");
    boost::json::array dates;
    for (const std::string& d : cl.dates) dates.emplace_back(checkedDate(d));
    if (dates.empty()) throw UsageError("--date を指定してください");
    boost::json::object params{{"feed", feed}, {"lineId", line}, {"dates", std::move(dates)}};
    const std::string& output = need(cl, "--output");
    checkOutput(output);
    return convertRecord(app, reports, std::string(gtfsSource().name()), params, output, outputParams(cl));
  }
  if (which == odptChallengeSource().family()) {
    const std::string& endpoint = need(cl, "--endpoint");
    checkEndpoint("--endpoint", endpoint);
    boost::json::object params{{"lineId", checkedValue("--railway", need(cl, "--railway"), railwayIdOf)}};
    const std::string& output = need(cl, "--output");
    checkOutput(output);
    return convertRecord(app, reports, endpoint, params, output, outputParams(cl));
  }
  throw UsageError(
      "fetch の後には ekitan、odpt か gtfs を指定してください (受け取った値: " + unicode::shownValue(which) + ")");
}

int commandList(App& app, ConsoleReports& reports, const CommandLine& cl) {
  const auto& p = cl.positional;
  if (p.size() < 2) throw UsageError("list の後には一覧の種類を指定してください");
  auto expect = [&](size_t n) {
    if (p.size() != n) throw UsageError("list " + p[1] + " の引数は " + std::to_string(n - 2) + " 個です");
  };
  boost::json::value result;
  // Ctrl-C stops a list at its next pause or fetch (a retry's pause too), as it stops a run.
  cancel::Token token;
  const InterruptRoute route(token);
  if (p[1] == "ekitan-lines") {
    expect(3);
    result = getEkitanLineList(*app.settings(), app.siteFetcher(), reports.site, checkedValue("AREA", p[2], areaCodeOf),
                               &token);
  } else if (p[1] == "ekitan-sections") {
    expect(3);
    result = getEkitanSectionList(*app.settings(), app.siteFetcher(), reports.site,
                                  checkedValue("LINE", p[2], lineCodeOf), &token);
  } else if (p[1] == "odpt-operators") {
    expect(3);
    checkEndpoint("ENDPOINT", p[2]);
    result = getODPTOperatorList(*app.endpoint(p[2]), reports.openData, &token);
  } else if (p[1] == "odpt-railways") {
    expect(4);
    checkEndpoint("ENDPOINT", p[2]);
    const auto endpoint = app.endpoint(p[2]);
    result = getODPTRailwayList(*endpoint, reports.openData, p[3], &token);
    // No railway: tell an operator that the endpoint does not know from one without railways.
    if (result.as_array().empty()) {
      bool known = false;
      const boost::json::value operators = getODPTOperatorList(*endpoint, reports.openData, &token);
      for (const auto& op : operators.as_array()) known = known || op.as_array().at(0) == boost::json::value(p[3]);
      if (!known)
        throw Error(ErrorKind::input, "事業者 " + p[3] + " は " + p[2] + " にありません (list odpt-operators " + p[2] +
                                          " で一覧を見られます)");
    }
  } else if (p[1] == "gtfs-lines") {
    expect(3);
    result = getGtfsLineList(paths::fromUtf8(p[2]));
  } else {
    throw UsageError("不明な一覧です: " + unicode::shownValue(p[1]));
  }
  std::cout << json::writeRecord(result) << std::endl;
  return 0;
}

// `cache clear`: removes every page kept by site runs.
int commandCache(const Settings& s, const CommandLine& cl) {
  if (cl.positional.size() < 2 || cl.positional[1] != "clear")
    throw UsageError("cache の後には clear を指定してください");
  if (cl.positional.size() > 2)
    throw UsageError("余分な引数です: " + cl.positional[2] + " (cache clear は引数を取りません)");
  if (auto problem = s.problems.find("pageCacheFolder"); problem != s.problems.end())
    throw Error(ErrorKind::usage, problem->second + " (設定ファイル: " + s.file + ")");
  const auto& folder = s.pageCacheFolder;
  if (!folder)
    throw Error(ErrorKind::usage, "ページのキャッシュのフォルダーが決まりません (設定 pageCacheFolder で指定できます)");
  const int removed = sitescrape::PageCache::clear(files::fromUtf8(*folder));
  std::cerr << "ページのキャッシュを空にしました (" << removed << " ページ): " << *folder << std::endl;
  return 0;
}

// The option of a command whose value goes to cl.values under its name.
void valueOption(CLI::App& command, CommandLine& cl, const std::string& name, const std::string& description) {
  command.add_option_function<std::string>(
      name, [&cl, name](const std::string& value) { cl.values[name] = value; }, description);
}

// The converter's options, common to every command that writes a file.
void outputOptions(CLI::App& command, CommandLine& cl) {
  valueOption(command, cl, "--output", "OuDia|OuDiaSecond|json");
  valueOption(command, cl, "--options", "変換のオプションファイル (JSON の map)");
  command.add_flag_callback(
      "--open", [&cl] { cl.open = true; }, "書き出したファイルを開きます");
}

// A parse error of the parser in the program's words. The parser names the option first in its
// own messages ("--output: 1 required TEXT missing").
UsageError usageErrorOf(const CLI::ParseError& e) {
  const std::string what = e.what();
  const std::string name = what.substr(0, what.find(':'));
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    if (what.find("At Most") != std::string::npos) return UsageError(name + " は 1 回だけ指定してください");
    return UsageError(name + " には値が必要です");
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e)) return UsageError(name + " の値が正しくありません");
  return UsageError(what);
}

// The global options, which may stand anywhere, also after the command.
struct GlobalOptions {
  std::optional<std::string> settingsFile, dir, port;
  ProgramOptions program;
  bool help = false, version = false;
};

void addGlobalOptions(CLI::App& cli, GlobalOptions& g) {
  cli.add_flag("-h,--help", g.help, "この説明");
  cli.add_flag("--version", g.version, "バージョン");
  cli.add_flag_callback(
      "--no-browser", [&g] { g.program.openBrowser = false; }, "ブラウザーでページを開きません");
  cli.add_option("--settings", g.settingsFile, "設定ファイル");
  cli.add_option("--dir", g.dir, "書き出し先のフォルダー");
  cli.add_option("--port", g.port, "ページのポート番号");
  cli.add_option("--browser", g.program.browserCommand, "ページを開くプログラム");
}

// The commands, and what the parser fills in for each. The parser holds references into it, so it
// stays where it was made.
struct Commands {
  Commands(CLI::App& cli, CommandLine& cl);
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  CLI::App* convert = nullptr;
  std::vector<std::string> records;
  CLI::App* fetch = nullptr;
  CLI::App* fetchSite = nullptr;
  CLI::App* fetchOpenData = nullptr;
  CLI::App* fetchFeed = nullptr;
  CLI::App* list = nullptr;
  CLI::App* cache = nullptr;
  std::vector<std::string> words;  // of list or cache
  CLI::App* inspect = nullptr;
  std::vector<std::string> inspectArgs, inspectFiles;
  CLI::App* diagram = nullptr;
  std::string diagramDia, diagramOutput;
  std::vector<std::string> diagramFiles;
};

Commands::Commands(CLI::App& cli, CommandLine& cl) {
  convert = cli.add_subcommand("convert", "TrainData の JSON レコードを変換します");
  convert->add_option("RECORD", records, "TrainData の JSON ファイル");
  outputOptions(*convert, cl);

  fetch = cli.add_subcommand("fetch", "取得元から路線を読み込んで書き出します");
  fetchSite = fetch->add_subcommand(std::string(ekitanSource().family()), "駅探の時刻表");
  for (const char* name :
       {"--line-name", "--line-id", "--date", "--loop-station", "--loop-station-pos", "--wait", "--cache-age"})
    valueOption(*fetchSite, cl, name, "");
  outputOptions(*fetchSite, cl);
  fetchOpenData = fetch->add_subcommand(std::string(odptChallengeSource().family()), "オープンデータ");
  for (const char* name : {"--endpoint", "--railway"}) valueOption(*fetchOpenData, cl, name, "");
  outputOptions(*fetchOpenData, cl);
  fetchFeed = fetch->add_subcommand(std::string(gtfsSource().family()), "GTFS フィード");
  for (const char* name : {"--feed", "--line"}) valueOption(*fetchFeed, cl, name, "");
  fetchFeed->add_option_function<std::vector<std::string>>(
      "--date", [&cl](const std::vector<std::string>& values) { cl.dates = values; }, "YYYYMMDD (何度でも)");
  outputOptions(*fetchFeed, cl);

  list = cli.add_subcommand("list", "一覧 (JSON)");
  list->add_option("WORDS", words);
  cache = cli.add_subcommand("cache", "駅探のページのキャッシュ");
  cache->add_option("WORDS", words);

  inspect = cli.add_subcommand("inspect", "OuDia / OuDiaSecond ファイルの中身を表示します");
  inspect->add_flag_callback("--summary", [this] { inspectArgs.insert(inspectArgs.begin(), "--summary"); });
  inspect->add_flag_callback("--rewrite", [this] { inspectArgs.insert(inspectArgs.begin(), "--rewrite"); });
  inspect->add_option("FILE", inspectFiles);

  diagram = cli.add_subcommand("diagram", "ダイヤグラムを SVG で書き出します");
  diagram->add_option("--dia", diagramDia);
  diagram->add_option("--output", diagramOutput);
  diagram->add_option("FILE", diagramFiles);
}

// What no command takes, in the program's words.
void refuseExtras(CLI::App& cli, const Commands& commands) {
  const auto extras = cli.remaining(true);
  if (extras.empty()) return;
  const std::string& first = extras.front();
  if (first.rfind('-', 0) == 0) throw UsageError(unicode::shownValue(first) + " はこのコマンドでは使えません");
  if (cli.get_subcommands().empty()) throw UsageError("不明なコマンドです: " + unicode::shownValue(first));
  if (commands.fetch->parsed() && commands.fetch->get_subcommands().empty())
    throw UsageError(
        "fetch の後には ekitan、odpt か gtfs を指定してください (受け取った値: " + unicode::shownValue(first) + ")");
  throw UsageError("余分な引数です: " + unicode::shownValue(first));
}

int portNumber(const std::string& v) {
  int number = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), number);
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || number < 0 || number > 65535)
    throw UsageError("--port は 0 から 65535 までのポート番号です (受け取った値: " + unicode::shownValue(v) + ")");
  return number;
}

// A folder whose parent exists is made; one whose parent is missing too is a mistyped name.
void prepareDirOption(const std::string& dir) {
  std::error_code ec;
  const auto folder = paths::fromUtf8(dir);
  if (!std::filesystem::is_directory(folder, ec) && ec == std::errc::filename_too_long)
    throw UsageError("--dir のフォルダーのパスが長すぎて使えません (" + std::to_string(dir.size()) +
                     " バイト)。短いパスのフォルダーを指定してください: " + unicode::shortened(dir));
  if (!std::filesystem::is_directory(folder, ec) &&
      !std::filesystem::is_directory(std::filesystem::absolute(folder, ec).parent_path(), ec))
    throw UsageError("--dir のフォルダーがありません: " + dir +
                     " (その親のフォルダーもありません。フォルダーを作ってから、もう一度実行してください)");
  prepareOutputFolder(dir, "--dir のフォルダー");
}

// The command the parser found (not the page shell).
int runCommand(App& app, Commands& c, CommandLine& cl) {
  if (c.inspect->parsed()) {
    c.inspectArgs.insert(c.inspectArgs.end(), c.inspectFiles.begin(), c.inspectFiles.end());
    return runInspect(c.inspectArgs);
  }
  if (c.diagram->parsed()) {
    if (c.diagramFiles.size() != 1)
      throw UsageError(
          "diagram にはファイルを 1 つ指定してください: kestrune diagram FILE [--dia INDEX] [--output OUT.svg]");
    return runDiagram(c.diagramFiles[0], c.diagramDia, c.diagramOutput, std::cout, std::cerr);
  }
  ConsoleReports reports(app);
  if (c.convert->parsed()) {
    cl.positional = {"convert"};
    cl.positional.insert(cl.positional.end(), c.records.begin(), c.records.end());
    return commandConvert(app, reports, cl);
  }
  if (c.fetch->parsed()) {
    cl.positional = {"fetch"};
    if (c.fetchSite->parsed()) cl.positional.push_back(c.fetchSite->get_name());
    if (c.fetchOpenData->parsed()) cl.positional.push_back(c.fetchOpenData->get_name());
    if (c.fetchFeed->parsed()) cl.positional.push_back(c.fetchFeed->get_name());
    return commandFetch(app, reports, cl);
  }
  cl.positional = {c.list->parsed() ? "list" : "cache"};
  cl.positional.insert(cl.positional.end(), c.words.begin(), c.words.end());
  if (c.list->parsed()) {
    try {
      return commandList(app, reports, cl);
    } catch (const Error& e) {
      if (e.kind() != ErrorKind::cancelled) throw;
      std::cerr << e.message() << std::endl;
      return kCancelledExit;
    }
  }
  return commandCache(*app.settings(), cl);
}

// The whole command line, given as UTF-8 texts without the program's name. Global options may
// stand anywhere, also after the command.
int run(const std::vector<std::string>& args) {
  CLI::App cli("Kestrune", "kestrune");
  cli.set_help_flag();  // the help text is the program's own (kHelp), in Japanese
  cli.allow_extras();   // what no command takes is reported below, in the program's words
  cli.fallthrough();    // global options after a command reach the top
  // CLI11 on Windows would take "/path" arguments for "/option"s; the commands inherit this.
  cli.allow_windows_style_options(false);
  GlobalOptions g;
  addGlobalOptions(cli, g);
  CommandLine cl;
  Commands commands(cli, cl);

  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // the parser takes them last first
    cli.parse(reversed);
  } catch (const CLI::ParseError& e) {
    if (!g.help) throw usageErrorOf(e);
  }
  if (g.help) {
    std::cout << kHelp;
    return 0;
  }
  if (g.version) {
    std::cout << kVersion << std::endl;
    return 0;
  }
  refuseExtras(cli, commands);
  if (g.port) g.program.port = portNumber(*g.port);

  // Files named on the command line are checked now, not after a fetch of many minutes.
  if (g.settingsFile && !g.settingsFile->empty() && !paths::entryExists(paths::fromUtf8(*g.settingsFile)))
    throw UsageError("--settings のファイルがありません: " + *g.settingsFile);
  const bool writes = cli.get_subcommands().empty() || commands.convert->parsed() || commands.fetch->parsed();
  if (g.dir && writes) prepareDirOption(*g.dir);

  g.program.programDir = programDirectory();
  // A bad settings file stops only what needs the bad setting, never start-up or the JSON source.
  Settings loaded = withDefaultFolders(loadSettingsDeferred(settingsPath(g.settingsFile, g.program.programDir)));
  // A relative --dir is taken from the current folder, now.
  const std::string outputFolder = chooseOutputFolder(g.dir, loaded, g.program.programDir);
  App app(std::move(loaded), outputFolder);
  app.setOutputDirFixed(g.dir.has_value());

  if (cli.get_subcommands().empty()) return runPageShell(g.program, app);
  return runCommand(app, commands, cl);
}

}  // namespace

int kestruneMain(int argc, char** argv) {
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << e.report() << "\n'kestrune --help' で使い方を表示します。" << std::endl;
    return 2;
  } catch (const Error& e) {
    std::cerr << e.report() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    std::cerr << Error(ErrorKind::internal, e.what()).report() << std::endl;
    return 1;
  }
}
