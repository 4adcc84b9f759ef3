// The command line: global options, then one of the commands below (none: the page shell).
#include "common/atomic_file.h"
#include "common/cancel.h"
#include "common/error.h"
#include "common/json_text.h"
#include "common/paths.h"
#include "opendata/endpoint.h"
#include "opendata/sink.h"
#include "shell/cache_folder.h"
#include "shell/commands.h"
#include "shell/driver.h"
#include "shell/entry.h"
#include "shell/interrupt.h"
#include "shell/page_functions.h"
#include "shell/settings.h"
#include "shell/source_calls.h"
#include "shell/summary.h"
#include "sitescrape/page_cache.h"
#include "sitescrape/sink.h"
#include "sitescrape/waiter.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrune;
using namespace kestrune::shell;

// Printed by run() for --help, before settings are loaded. The options and keys named in this text
// are spelled out again in kValueOptions, kOptionKeys, the allowOnly() calls and run(), so a new
// option has to be added in those places too.
const char* const kHelp = R"(使い方: kestrune [全体のオプション] [コマンド ...]

コマンドなしで起動すると、http://127.0.0.1:PORT/main.html でページを開き、ブラウザーで表示します。
書き出すファイルは、--dir で指定しない限りプログラムのフォルダーに置かれます。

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
  list ekitan-lines AREA              エリアの路線一覧 (JSON)。
  list ekitan-sections LINE           路線の区間と駅 (JSON)。
  list odpt-operators ENDPOINT        エンドポイントの事業者一覧 (JSON)。
  list odpt-railways ENDPOINT OPERATOR
                                      事業者の路線一覧 (JSON)。
  inspect [--summary | --rewrite] FILE
      OuDia / OuDiaSecond ファイルの中身を表示します (--summary は概要、--rewrite は
      書き戻した文書)。
  cache clear                         駅探のページのキャッシュを空にします。

オプションファイル (--options) は JSON の map で、使えるキーは typeChangeSeparate、
trainNameFormat、trainNoReplaceBefore、trainNoReplaceAfter です。

全体のオプション:
  --settings FILE   設定ファイル (既定: $KESTRUNE_SETTINGS、なければプログラムの隣の settings.json)
  --dir DIR         書き出し先のフォルダー (既定: プログラムのフォルダー)
  --port N          ページのポート番号 (既定 31518)
  --no-browser      ブラウザーでページを開きません
  --browser CMD     ページを開くプログラム (既定: xdg-open)
  --help            この説明
  --version         バージョン

標準出力には結果 (書き出したパス、一覧の JSON、inspect の内容) だけが出ます。進行状況、概要、
警告、エラーは標準エラー出力に出ます。Ctrl-C で実行中の取得を中止します。
終了コード: 0 成功、1 失敗、2 使い方の誤り、130 中止。
)";

// A mistake in the command line itself. It is not an Error, so kestruneMain can tell the two
// apart: this one ends with exit code 2 and a pointer to --help, an Error with 1.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Options of the command after the global ones have been taken out.
struct CommandLine {
  // The command word stays in front as positional[0], so the commands find their own arguments
  // from index 1 and their size checks count it.
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // --name VALUE
  bool open = false;
};

// Names that take a value in some command. parseCommand() accepts them for whichever command is
// given; allowOnly() then refuses those the command has no use for.
const char* const kValueOptions[] = {"--output", "--options", "--line-name", "--line-id", "--date",
                                     "--loop-station", "--loop-station-pos", "--wait", "--endpoint",
                                     "--railway", "--cache-age"};

bool takesValue(const std::string& name) {
  for (const char* o : kValueOptions)
    if (name == o) return true;
  return false;
}

// Splits the arguments left over by run() into positional texts and options. What it doesn't know
// is a UsageError, so an unknown option written before the command ends up here as well.
CommandLine parseCommand(const std::vector<std::string>& args) {
  CommandLine cl;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    // A lone "--" is kept as a positional text; it does not end the options.
    if (a.rfind("--", 0) != 0 || a == "--") {
      cl.positional.push_back(a);
      continue;
    }
    std::optional<std::string> value;
    // Split at the first "=", so a value may hold more of them: --line-name=A=B gives the value
    // "A=B".
    if (auto eq = a.find('='); eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    // --open is a bare flag. With a value, as in --open=1, it falls through both tests and is
    // refused as unknown.
    if (a == "--open" && !value) {
      cl.open = true;
    } else if (takesValue(a)) {
      if (!value) {
        if (i + 1 >= args.size()) throw UsageError(a + " には値が必要です");
        // The next argument is taken whatever it looks like, even when it begins with "--"; the
        // raised index keeps the loop from reading it again.
        value = args[++i];
      }
      // A repeated option overwrites the earlier value, so the last one counts.
      cl.values[a] = *value;
    } else {
      throw UsageError("不明なオプションです: " + a);
    }
  }
  return cl;
}

// Refuses options that parseCommand() knows but this command does not use, so that they are not
// silently ignored. `names` holds the value options allowed, `open` tells whether --open is.
void allowOnly(const CommandLine& cl, std::initializer_list<const char*> names, bool open) {
  for (const auto& [name, value] : cl.values) {
    bool ok = false;
    for (const char* n : names) ok = ok || name == n;
    if (!ok) throw UsageError(name + " はこのコマンドでは使えません");
  }
  if (cl.open && !open) throw UsageError("--open はこのコマンドでは使えません");
}

// The date of a site run: eight digits, checked before anything is fetched.
const std::string& checkedDate(const std::string& date) {
  // The length alone is not enough: "2024-1-5" also has eight characters and fails on its hyphens.
  bool ok = date.size() == 8;
  for (char c : date) ok = ok && c >= '0' && c <= '9';
  if (!ok) throw UsageError("--date は YYYYMMDD の 8 桁です (受け取った値: " + date + ")");
  return date;
}

// The reference points into cl.values, so `cl` must outlive it. An option given with an empty
// value, as in --line-id=, counts as given.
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

// Binary mode keeps the bytes and line ends as they are in the file. An empty file gives an empty
// text, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(paths::fromUtf8(path), std::ios::binary);
  if (!in) throw Error(kind::os, "ファイルを読めません: " + path);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

const char* const kOptionKeys[] = {"typeChangeSeparate", "trainNameFormat", "trainNoReplaceBefore",
                                   "trainNoReplaceAfter"};

// The same three names as the driver's output table. Testing them here makes a wrong name a usage
// error (exit code 2) before a record is read or fetched; a new format has to be added in both
// places.
void checkOutput(const std::string& output) {
  if (output != "OuDia" && output != "OuDiaSecond" && output != "json")
    throw UsageError("--output は OuDia、OuDiaSecond、json のどれかです");
}

// The converter options of --options FILE (a JSON map), with openFile set from --open.
boost::json::object outputParams(const CommandLine& cl) {
  boost::json::object options;
  if (auto file = maybe(cl, "--options")) {
    // A file that can't be read or parsed is an Error (exit code 1), while valid JSON that is not
    // a map is a usage error (exit code 2).
    boost::json::value v = json::parse(readFile(*file));
    if (!v.is_object()) throw UsageError("--options のファイルが JSON の map ではありません: " + *file);
    options = std::move(v.get_object());
    // A misspelt key would otherwise be dropped without a word and the run made without it.
    for (const auto& [key, value] : options) {
      bool known = false;
      for (const char* k : kOptionKeys) known = known || key == k;
      if (!known)
        throw UsageError("--options のファイルに不明なキーがあります: " + std::string(key) +
                         " (使えるキー: typeChangeSeparate, trainNameFormat, trainNoReplaceBefore, trainNoReplaceAfter)");
    }
  }
  // Set after the key check, which does not list openFile: the options file can't supply it, and
  // --open alone decides.
  options["openFile"] = cl.open;
  return options;
}

// Progress of a source on standard error, as readable lines: a stage with its number of pages
// ("駅の時刻表: 15 ページ"), each fetch ("取得 3/15 <address>"), failed connections and the
// pause before the next try, and the source's other messages as plain text.
class ConsoleProgress {
 public:
  // With `countPages` the object expects a length before the fetches of a stage and prints "3/15";
  // without it, stage reports and page numbers are left out and the address alone is printed.
  explicit ConsoleProgress(bool countPages) : countPages_(countPages) {}

  void setLength(const Args& args) {
    std::lock_guard l(mutex_);
    // A missing or non-integer argument counts as 0 pages. The page count starts again because a
    // new length means a new stage.
    length_ = args.empty() ? 0 : args[0].is_int64() ? args[0].get_int64() : 0;
    fetched_ = 0;
  }
  void message(const Args& args) {
    const std::string text = display::plainText(args);
    std::lock_guard l(mutex_);
    static const std::pair<const char*, const char*> stages[] = {
        {"(1) 駅リスト生成中", "駅の一覧"},
        {"(2) 駅時刻表生成中", "駅の時刻表"},
        {"(3) 列車時刻表生成中", "列車の時刻表"},
    };
    // Stage reports are matched as whole texts, so a changed wording at the source would fall
    // through and be printed as it stands. The length must have been set before, since the line
    // shows it.
    for (const auto& [report, label] : stages)
      if (countPages_ && text == report) {
        std::string line = std::string(label) + ": " + std::to_string(length_) + " ページ";
        // The estimate covers the pauses alone: 15 pages at 2 seconds give 30 seconds. For a
        // single page it is left out.
        if (length_ > 1)
          line += " (約 " + duration(length_ * sitescrape::waiter::waitTime()) + ")";
        std::cerr << line << std::endl;
        return;
      }
    // Failed connections are recognised by how their text begins; the rest is kept, so "...Error
    // code: 404" is shown as HTTP 404.
    const std::string refused = "cannot read web page, Error code: ";
    const std::string failed = "cannot read web page, Reason: ";
    if (text.rfind(refused, 0) == 0)
      std::cerr << "ページを読めません (HTTP " << text.substr(refused.size()) << ")" << std::endl;
    else if (text.rfind(failed, 0) == 0)
      std::cerr << "接続できません: " << text.substr(failed.size()) << std::endl;
    else
      std::cerr << text << std::endl;
  }
  void fetched(const Args& args) {
    const std::string address = args.empty() ? "" : display::plainText({args[0]});
    std::lock_guard l(mutex_);
    // Counted before printing, so the first page of a stage reads 1, not 0.
    ++fetched_;
    if (countPages_)
      std::cerr << "取得 " << fetched_ << "/" << length_ << " " << address << std::endl;
    else
      std::cerr << "取得: " << address << std::endl;
  }

  // The sink keeps functions that point at this object, so it must stay alive for as long as the
  // source may report. Errors go the same way as messages, since both end up on standard error.
  void attachTo(display& sink) {
    sink.setMessageFunction([this](const Args& a) { message(a); });
    sink.setErrorFunction([this](const Args& a) { message(a); });
    sink.setFetchedFunction([this](const Args& a) { fetched(a); });
    sink.setLengthFunctionTo([this](const Args& a) { setLength(a); });
  }

  // Rounds to whole seconds first, then drops the smaller unit from an hour up: 59.6 gives 1
  // minute 0 seconds, and 3725 gives 1 hour 2 minutes.
  static std::string duration(double seconds) {
    const long long s = std::llround(seconds);
    if (s < 60) return std::to_string(s) + " 秒";
    if (s < 3600) return std::to_string(s / 60) + " 分 " + std::to_string(s % 60) + " 秒";
    return std::to_string(s / 3600) + " 時間 " + std::to_string(s / 60 % 60) + " 分";
  }

 private:
  const bool countPages_;
  // Guards the two counters and keeps a printed line in one piece when reports come from several
  // threads.
  std::mutex mutex_;
  long long length_ = 0, fetched_ = 0;
};

// The pauses of the sources on the command line: Ctrl-C ends them; a pause before another try
// of a connection is announced.
std::function<void(double)> consoleSleep(std::function<double()> usualPause) {
  // The usual pause is asked for at each call, not stored: these functions are installed before
  // commandFetch() applies --wait, and a stored number would miss the change.
  return [usualPause = std::move(usualPause)](double seconds) {
    // A pause longer than the usual one is taken for the wait before another try. With a usual
    // pause of 2 seconds, 2 passes silently and 60 is announced.
    if (seconds > usualPause())
      std::cerr << ConsoleProgress::duration(seconds) << "待ってから接続をやり直します (Ctrl-C で中止)" << std::endl;
    cancel::sleep(seconds);
  };
}

// Connects both sources to standard error for the length of one command. run() creates it before
// the command starts, and the sinks point into it, so it has to outlive the command's work.
struct ConsoleReports {
  ConsoleProgress site{true};
  ConsoleProgress openData{false};
  ConsoleReports() {
    site.attachTo(sitescrape::sink());
    openData.attachTo(opendata::sink());
    sitescrape::waiter::setFunction(consoleSleep([] { return sitescrape::waiter::waitTime(); }));
    opendata::transport::setSleepFunction(consoleSleep([] { return opendata::transport::kWait; }));
    // The driver's own page reports (the written path, failures) are printed by the commands.
    setPageFunctions(nullptr);
  }
};

// The shells' usual code for a program ended by SIGINT: 128 + 2.
constexpr int kCancelledExit = 130;

// The common end of convert and fetch: runs the driver with Ctrl-C tied to the run's token, then
// turns the outcome into output and an exit code. The default age matters little to the other
// sources, as the driver opens the page cache for "ekitan" alone.
int convertRecord(const std::string& source, const boost::json::object& sourceParams,
                  const std::string& output, const boost::json::object& options, double cacheAgeHours = 24) {
  cancel::Token token;
  routeInterruptsTo(token);
  ConversionOptions run;
  run.failureOut = nullptr;  // printed once, on standard error, by main
  run.cancel = &token;
  run.cacheAgeHours = cacheAgeHours;
  std::optional<ConversionResult> result;
  try {
    result = runConversionWithResult(source, sourceParams, output, options, run);
  } catch (const Error& e) {
    stopInterrupts();
    // A cancelled run becomes an exit code here; another Error goes on to kestruneMain, which
    // prints it and returns 1.
    if (e.kind() != cancel::kKind) throw;
    std::cerr << e.message() << std::endl;  // "中止しました", and the pages kept when there are some
    return kCancelledExit;
  }
  stopInterrupts();
  // No result means that the driver refused because a conversion was already running, so there is
  // no path to print.
  if (!result) return 1;
  for (const auto& note : result->notes) std::cerr << note << std::endl;
  std::cerr << "概要: " << summaryText(result->summary) << std::endl;
  for (const auto& warning : result->warnings) std::cerr << "警告: " << warning << std::endl;
  // The path is the one thing written to standard output here, so a script can capture it while
  // notes, summary and warnings remain visible.
  std::cout << result->path << std::endl;
  return 0;
}

int commandConvert(const CommandLine& cl) {
  allowOnly(cl, {"--output", "--options"}, true);
  // Two, because the command word is counted: "convert" and the record's file.
  if (cl.positional.size() != 2) throw UsageError("convert には記録ファイルを 1 つ指定してください");
  const std::string& output = need(cl, "--output");
  checkOutput(output);
  boost::json::object options = outputParams(cl);
  // The record goes to the driver as text, which parses it keeping key order and reports a text
  // that is not a JSON map through its normal error path.
  boost::json::object params{{"jsonData", readFile(cl.positional[1])}};
  return convertRecord("json", params, output, options);
}

// Reads the whole text as a number: "3s" stops at the "s" and is refused, and so is an empty text.
double waitSeconds(const std::string& text) {
  double w = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), w);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size())
    throw UsageError("--wait は秒数です (受け取った値: " + text + ")");
  // from_chars also accepts "inf" and "nan"; NaN would pass a plain comparison with the limit,
  // hence the test for a finite number.
  if (!std::isfinite(w) || w > sitescrape::waiter::kGreatestWaitTime)
    throw UsageError("--wait は " + std::to_string(static_cast<int>(sitescrape::waiter::kGreatestWaitTime)) +
                     " 秒までです (受け取った値: " + text + ")");
  // Values below 1, zero and negative ones included, become 2 instead of an error: 0.5 gives 2,
  // while 1 and 1.5 stay as they are.
  return w >= 1 ? w : 2;
}

// Fractions are allowed, so 1.5 means 90 minutes, and 0 turns reuse off. Unlike --wait, a negative
// number is an error and is not replaced.
double cacheAgeHours(const std::string& text) {
  double h = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), h);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(h) || h < 0)
    throw UsageError("--cache-age は 0 以上の時間数です (受け取った値: " + text + ")");
  return h;
}

int commandFetch(const CommandLine& cl) {
  if (cl.positional.size() != 2) throw UsageError("fetch の後には ekitan か odpt を指定してください");
  const std::string& which = cl.positional[1];
  // Each source has its own list of allowed options, so --railway with ekitan or --wait with odpt
  // is refused before anything is fetched.
  if (which == "ekitan") {
    allowOnly(cl, {"--output", "--options", "--line-name", "--line-id", "--date", "--loop-station",
                   "--loop-station-pos", "--wait", "--cache-age"}, true);
    boost::json::object params{{"lineName", need(cl, "--line-name")},
                               {"lineId", need(cl, "--line-id")},
                               {"inputDate", checkedDate(need(cl, "--date"))}};
    auto loop = maybe(cl, "--loop-station");
    auto loopPos = maybe(cl, "--loop-station-pos");
    // The loop station and its position describe one thing together; half of the pair is refused
    // in either direction.
    if (loop && !loopPos) throw UsageError("--loop-station には --loop-station-pos も指定してください");
    if (loopPos && !loop) throw UsageError("--loop-station-pos には --loop-station も指定してください");
    // An absent option is stored as JSON null, which the driver reads the same way as a missing
    // key.
    params["loopStation"] = loop ? boost::json::value(*loop) : nullptr;
    params["loopStationPos"] = loopPos ? boost::json::value(*loopPos) : nullptr;
    const std::string& output = need(cl, "--output");
    checkOutput(output);
    // Parsed before the run starts, so a bad number can't surface after a long fetch. Without
    // --wait the waiter keeps its own time.
    const double age = cacheAgeHours(maybe(cl, "--cache-age").value_or("24"));
    if (auto w = maybe(cl, "--wait")) sitescrape::waiter::setWaitTime(waitSeconds(*w));
    return convertRecord("ekitan", params, output, outputParams(cl), age);
  }
  if (which == "odpt") {
    allowOnly(cl, {"--output", "--options", "--endpoint", "--railway"}, true);
    const std::string& endpoint = need(cl, "--endpoint");
    if (endpoint != "ODPTchallenge" && endpoint != "ODPTcenter")
      throw UsageError("--endpoint は ODPTchallenge か ODPTcenter です");
    boost::json::object params{{"lineId", need(cl, "--railway")}};
    const std::string& output = need(cl, "--output");
    checkOutput(output);
    initEndpoints();
    // The endpoint's name doubles as the driver's source name, which is why the two accepted
    // spellings must match those the driver compares with.
    return convertRecord(endpoint, params, output, outputParams(cl));
  }
  throw UsageError("fetch の後には ekitan か odpt を指定してください (受け取った値: " + which + ")");
}

int commandList(const CommandLine& cl) {
  allowOnly(cl, {}, false);
  const auto& p = cl.positional;
  if (p.size() < 2) throw UsageError("list の後には一覧の種類を指定してください");
  // `n` counts the command and the kind of list as well, so the message subtracts two: expect(4)
  // asks for 2 arguments.
  auto expect = [&](size_t n) {
    if (p.size() != n) throw UsageError("list " + p[1] + " の引数は " + std::to_string(n - 2) + " 個です");
  };
  boost::json::value result;
  if (p[1] == "ekitan-lines") {
    expect(3);
    result = getEkitanLineList(p[2]);
  } else if (p[1] == "ekitan-sections") {
    expect(3);
    result = getEkitanSectionList(p[2]);
  } else if (p[1] == "odpt-operators") {
    expect(3);
    initEndpoints();
    result = getODPTOperatorList(p[2]);
  } else if (p[1] == "odpt-railways") {
    expect(4);
    initEndpoints();
    // The order differs from the command line: the user gives the endpoint first, the function
    // takes the operator first.
    result = getODPTRailwayList(p[3], p[2]);
    // No railway: tell an operator that the endpoint does not know from one without railways.
    if (result.as_array().empty()) {
      // Costs a second request, made for an empty list alone. The first element of an operator's
      // entry is compared with what the user typed; a match means that the empty list is a true
      // answer and is printed.
      bool known = false;
      const boost::json::value operators = getODPTOperatorList(p[2]);
      for (const auto& op : operators.as_array())
        known = known || op.as_array().at(0) == boost::json::value(p[3]);
      if (!known) throw Error(kind::key, "事業者 " + p[3] + " は " + p[2] + " にありません (list odpt-operators " + p[2] + " で一覧を見られます)");
    }
  } else {
    throw UsageError("不明な一覧です: " + p[1]);
  }
  // Written once the whole result is there, so a failed list leaves standard output empty.
  std::cout << json::writeRecord(result) << std::endl;
  return 0;
}

// `cache clear`: removes every page kept by site runs.
int commandCache(const CommandLine& cl) {
  allowOnly(cl, {}, false);
  if (cl.positional.size() != 2 || cl.positional[1] != "clear") throw UsageError("cache の後には clear を指定してください");
  const Settings& s = settings();
  // A bad folder setting was put aside at start-up; it is raised here, where the folder is needed,
  // with the name of the settings file to correct.
  if (auto problem = s.problems.find("pageCacheFolder"); problem != s.problems.end())
    throw Error(kind::settings, problem->second + " (設定ファイル: " + s.file + ")");
  const auto& folder = s.pageCacheFolder;
  if (!folder) throw Error(kind::os, "ページのキャッシュのフォルダーが決まりません (設定 pageCacheFolder で指定できます)");
  const int removed = sitescrape::PageCache::clear(files::fromUtf8(*folder));
  std::cerr << "ページのキャッシュを空にしました (" << removed << " ページ): " << *folder << std::endl;
  return 0;
}

// The whole command line, given as UTF-8 texts without the program's name.
int run(const std::vector<std::string>& args) {
  // Works in two passes: the loop takes out the global options wherever they stand, before or
  // after the command, and what is left in `rest` is the command with its own arguments in their
  // order. Settings and output folder are fixed before a command or the page shell starts.
  std::optional<std::string> settingsFile;
  ProgramOptions program;
  std::optional<std::string> dir;
  bool help = false, version = false;
  std::vector<std::string> rest;

  const size_t argc = args.size();
  // Gives the value after "=" or else the next argument; `i` is a reference so that the loop skips
  // an argument used up this way.
  auto valueOf = [&](size_t& i, std::string& a) -> std::string {
    if (auto eq = a.find('='); eq != std::string::npos) return a.substr(eq + 1);
    if (i + 1 >= argc) throw UsageError(a + " には値が必要です");
    return args[++i];
  };
  for (size_t i = 0; i < argc; ++i) {
    std::string a = args[i];
    // Without "=", find() gives npos and the name is the whole argument. The flags are compared
    // with the full text instead, so --version=1 is not taken for --version and goes to `rest`.
    std::string name = a.substr(0, a.find('='));
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--no-browser") {
      program.openBrowser = false;
    } else if (name == "--settings") {
      settingsFile = valueOf(i, a);
    } else if (name == "--dir") {
      dir = valueOf(i, a);
    } else if (name == "--browser") {
      program.browserCommand = valueOf(i, a);
    } else if (name == "--port") {
      std::string v = valueOf(i, a);
      int port = 0;
      auto r = std::from_chars(v.data(), v.data() + v.size(), port);
      // Trailing characters ("80x"), numbers too large for int and values outside the range are
      // all refused; 0 is let through.
      if (r.ec != std::errc() || r.ptr != v.data() + v.size() || port < 0 || port > 65535)
        throw UsageError("--port は 0 から 65535 までのポート番号です (受け取った値: " + v + ")");
      program.port = port;
    } else {
      rest.push_back(a);
    }
  }
  // Looked at after the loop, so a wrong --port is reported even beside --help. With both flags
  // given, the help is printed and not the version.
  if (help) {
    std::cout << kHelp;
    return 0;
  }
  if (version) {
    std::cout << kVersion << std::endl;
    return 0;
  }

  program.programDir = programDirectory();
  // A bad settings file stops only what needs the bad setting, never start-up or the JSON source.
  Settings loaded = loadSettingsDeferred(settingsPath(settingsFile, program.programDir));
  // A folder setting that is not right is reported where the cache is used, never replaced.
  if (!loaded.pageCacheFolder && !loaded.problems.count("pageCacheFolder") && !defaultPageCacheFolder().empty())
    loaded.pageCacheFolder = files::toUtf8(defaultPageCacheFolder());
  setSettings(std::move(loaded));
  // Must come before outputDir() is asked, which settles on the program's folder when none has
  // been set.
  if (dir) setOutputDir(*dir);
  program.outputDir = outputDir();

  // The page shell starts without ConsoleReports, so the sinks are not tied to the console in that
  // case.
  if (rest.empty()) return runPageShell(program);
  const std::string command = rest.front();
  // Gets its arguments unparsed and prints its own errors, so neither parseCommand() nor the
  // console reports are involved.
  if (command == "inspect") return runInspect(std::vector<std::string>(rest.begin() + 1, rest.end()));
  // Parsed before the reports are connected: a usage error found here leaves the sinks as they
  // were.
  CommandLine cl = parseCommand(rest);
  ConsoleReports reports;
  if (command == "convert") return commandConvert(cl);
  if (command == "fetch") return commandFetch(cl);
  if (command == "list") return commandList(cl);
  if (command == "cache") return commandCache(cl);
  throw UsageError("不明なコマンドです: " + command);
}

}  // namespace

int kestruneMain(int argc, char** argv) {
  try {
    // Drops the program's name. argc must be at least 1, or the range would run backwards; the
    // Windows entry puts a name in when it has no arguments for this reason.
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << "kestrune: " << e.what() << "\n'kestrune --help' で使い方を表示します。" << std::endl;
    return 2;
  } catch (const Error& e) {
    std::cerr << e.kind() << ": " << e.what() << std::endl;
    return 1;
  } catch (const std::exception& e) {
    // Comes last because UsageError is a std::exception too and would otherwise be caught here and
    // lose its exit code 2.
    std::cerr << e.what() << std::endl;
    return 1;
  }
}
