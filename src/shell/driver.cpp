// The conversion driver.
//
// One conversion, in this order: refuse when another one runs (the flag is an atomic
// test-and-set, released by a guard whatever happens); check the output and the converter's
// number-replacement pattern before the possibly long fetch; obtain the record from the source;
// rewrite its header and store the header's JSON lines as the `comment` option; build the output
// text; encode it completely; create a fresh file for it; report the file's path; open it when
// `openFile` is true. A failure is reported on the page sink as "<kind>: <message>\n" inside a
// list, printed on standard output (the command line prints it itself), and rethrown. No file
// exists unless its whole text was ready. A run can be cancelled: its pauses and fetches look at
// the run's token (see common/cancel.h), and it is looked at once more before the file is made.
// A site run keeps its pages in the page cache named by the settings: a later run of the same
// line and date reuses them, so a failed, cancelled or closed run resumes; its error says so.
#include "shell/driver.h"

#include "common/atomic_file.h"
#include "common/cancel.h"
#include "common/error.h"
#include "common/json_text.h"
#include "common/paths.h"
#include "oudia/json_to_oudia.h"
#include "shell/file_output.h"
#include "shell/open_file.h"
#include "shell/page_display.h"
#include "shell/record.h"
#include "shell/settings.h"
#include "shell/source_calls.h"
#include "shell/summary.h"
#include "sitescrape/page_cache.h"
#include "sitescrape/sink.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>

namespace kestrune::shell {
namespace {

std::atomic_flag conversionFlag = ATOMIC_FLAG_INIT;

// The token of the running conversion, for cancelConversion().
std::mutex tokenMutex;
cancel::Token* runningToken = nullptr;

struct FlagRelease {
  ~FlagRelease() {
    {
      std::lock_guard l(tokenMutex);
      runningToken = nullptr;
    }
    conversionFlag.clear();
  }
};

struct OutputKind {
  const char* name;
  const char* extension;
  int version;  // OuDia format version; 0 for the JSON record
};
constexpr OutputKind kOutputs[] = {
    {"OuDiaSecond", "oud2", 2},
    {"OuDia", "oud", 1},
    {"json", "json", 0},
};

const OutputKind& findOutput(const std::string& output) {
  for (const auto& o : kOutputs)
    if (output == o.name) return o;
  throw Error(kind::value, "不正な出力形式です: " + output);
}

const boost::json::object& paramsMap(const boost::json::value& v, const char* what) {
  static const boost::json::object empty;
  if (v.is_null()) return empty;
  if (!v.is_object()) throw Error(kind::type, std::string(what) + " は map でなければなりません");
  return v.get_object();
}

std::string requiredText(const boost::json::object& params, std::string_view key) {
  const auto* v = params.if_contains(key);
  if (!v) throw Error(kind::key, "sourceParams に " + std::string(key) + " がありません");
  if (!v->is_string()) throw Error(kind::type, "sourceParams の " + std::string(key) + " はテキストでなければなりません");
  return std::string(v->get_string());
}

std::optional<std::string> optionalText(const boost::json::object& params, std::string_view key) {
  const auto* v = params.if_contains(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) throw Error(kind::type, "sourceParams の " + std::string(key) + " はテキストでなければなりません");
  return std::string(v->get_string());
}

boost::json::object jsonRecord(const boost::json::object& params) {
  const auto* data = params.if_contains("jsonData");
  if (!data) throw Error(kind::key, "sourceParams に jsonData がありません");
  if (data->is_object()) return data->get_object();
  if (data->is_string()) {
    boost::json::value parsed;
    try {
      parsed = json::parse(data->get_string());
    } catch (const Error& e) {
      throw Error(kind::value, "jsonData: " + e.message());
    }
    if (parsed.is_object()) return std::move(parsed.get_object());
  }
  throw Error(kind::type, "jsonData が JSON の map (TrainData) ではありません");
}

boost::json::object obtainRecord(const std::string& source, const boost::json::object& params,
                                 sitescrape::PageCache* cache) {
  if (source == "ekitan")
    return getEkitanTrainData(requiredText(params, "lineName"), requiredText(params, "lineId"),
                              requiredText(params, "inputDate"), optionalText(params, "loopStation"),
                              optionalText(params, "loopStationPos"), cache);
  if (source == "ODPTchallenge" || source == "ODPTcenter")
    return getODPTTrainData(requiredText(params, "lineId"), source);
  return jsonRecord(params);  // findSource has ruled out every other source
}

// The page cache of a site run, from the settings; none when they name no folder. A setting that
// is not right leaves the run without a cache, with one message.
std::unique_ptr<sitescrape::PageCache> pageCacheFor(double ageHours) {
  const Settings& s = settings();
  for (const char* key : {"pageCacheFolder", "pageCacheMegabytes"})
    if (auto it = s.problems.find(key); it != s.problems.end()) {
      sitescrape::sink().message({boost::json::string("ページのキャッシュを使わずに続けます: " + it->second)});
      return nullptr;
    }
  if (!s.pageCacheFolder) return nullptr;
  sitescrape::PageCache::Limits limits;
  limits.maxAgeSeconds = ageHours * 3600;
  const double bytes = s.pageCacheMegabytes * 1000 * 1000;
  limits.maxBytes = bytes < 1e18 ? static_cast<std::uintmax_t>(bytes) : std::uintmax_t(1e18);
  return std::make_unique<sitescrape::PageCache>(files::fromUtf8(*s.pageCacheFolder), limits);
}

void reportFailure(const std::string& kindName, const std::string& message, std::ostream* out) {
  pageDisplay::error({boost::json::array{boost::json::string(kindName + ": " + message + "\n")}});
  if (out) *out << message << std::endl;
}

std::mutex& dirMutex() {
  static std::mutex m;
  return m;
}
std::string& dirRef() {
  static std::string d;
  return d;
}

ConversionResult convertAndWrite(const std::string& source, const boost::json::value& sourceParams,
                                 const std::string& output, const boost::json::value& outputParams,
                                 std::ostream* failureOut, double cacheAgeHours) {
  const SourceInfo* info = findSource(source);
  if (!info) throw Error(kind::value, "不正な取得元です: " + source);
  const OutputKind& out = findOutput(output);
  const auto& params = paramsMap(sourceParams, "sourceParams");
  boost::json::object options = paramsMap(outputParams, "outputParams");
  // The driver sets `comment` itself; the converter's options are checked now, before a possibly
  // long fetch, with the same errors the conversion would raise.
  options["comment"] = boost::json::array();
  if (out.version != 0) oudia::checkOptions(options);

  std::unique_ptr<sitescrape::PageCache> cache;
  if (source == "ekitan") cache = pageCacheFor(cacheAgeHours);
  boost::json::object record;
  try {
    record = obtainRecord(source, params, cache.get());
  } catch (const Error& e) {
    if (!cache || cache->kept() == 0) throw;
    throw Error(e.kind(), e.message() + "\n" + keptPagesNote(cache->kept()));
  } catch (const std::exception& e) {
    if (!cache || cache->kept() == 0) throw;
    throw Error("Error", e.what() + ("\n" + keptPagesNote(cache->kept())));
  }
  std::vector<std::string> notes;
  if (cache && cache->reused() > 0) {
    notes.push_back(reusedPagesNote(cache->reused()));
    pageDisplay::message({boost::json::string(notes.back())});
  }

  auto* header = record.if_contains("railwayData");
  if (!header) throw Error(kind::key, "レコードに railwayData がありません");
  if (!header->is_object()) throw Error(kind::type, "レコードの railwayData が map ではありません");
  boost::json::object newHeader = rewriteHeader(header->get_object(), *info);
  *header = newHeader;  // keeps its place in the record
  options["comment"] = commentLines(newHeader);

  std::string bytes;
  if (out.version == 0) {
    bytes = toCrLf(recordText(record));
  } else {
    std::string text = oudia::convertToOudText(record, options, out.version);
    if (out.version == 2)
      bytes = "\xEF\xBB\xBF" + toCrLf(text);
    else
      bytes = toCrLf(encodeOudiaText(text));
  }

  ConversionResult result;
  result.summary = summarize(record);
  result.warnings = summaryWarnings(result.summary);
  result.notes = std::move(notes);
  record = {};

  cancel::checkpoint();  // a run stopped now leaves no file
  const std::string path = writeNewFile(outputDir(), source, newHeader, out.extension, bytes);
  result.path = path;
  pageDisplay::message({boost::json::string("ファイルを書き出しました: " + path)});

  if (const auto* open = options.if_contains("openFile"); open && open->is_bool() && open->get_bool()) {
    // The file is written; failing to open it is reported but does not undo the conversion.
    try {
      openWithOpener(path);
    } catch (const Error& e) {
      reportFailure(e.kind(), e.message(), failureOut);
      result.warnings.push_back(e.message());
    } catch (const std::exception& e) {
      reportFailure("Error", e.what(), failureOut);
      result.warnings.emplace_back(e.what());
    }
  }
  return result;
}

}  // namespace

ConversionOptions::ConversionOptions() : failureOut(&std::cout) {}

std::optional<ConversionResult> runConversionWithResult(const std::string& source,
                                                        const boost::json::value& sourceParams,
                                                        const std::string& output,
                                                        const boost::json::value& outputParams,
                                                        const ConversionOptions& options) {
  if (conversionFlag.test_and_set()) {
    pageDisplay::error({boost::json::string("他の路線を取得中です。")});
    return std::nullopt;
  }
  FlagRelease release;
  cancel::Token ownToken;
  cancel::Token& token = options.cancel ? *options.cancel : ownToken;
  {
    std::lock_guard l(tokenMutex);
    runningToken = &token;
  }
  cancel::Scope scope(token);
  try {
    return convertAndWrite(source, sourceParams, output, outputParams, options.failureOut, options.cacheAgeHours);
  } catch (const Error& e) {
    reportFailure(e.kind(), e.message(), options.failureOut);
    throw;
  } catch (const std::exception& e) {
    reportFailure("Error", e.what(), options.failureOut);
    throw;
  }
}

std::optional<std::string> runConversion(const std::string& source, const boost::json::value& sourceParams,
                                         const std::string& output, const boost::json::value& outputParams) {
  auto result = runConversionWithResult(source, sourceParams, output, outputParams);
  if (!result) return std::nullopt;
  return result->path;
}

std::string reusedPagesNote(int pages) {
  return "前回の取得から " + std::to_string(pages) + " ページを再利用しました";
}

std::string keptPagesNote(int pages) {
  return "取得済みの " + std::to_string(pages) + " ページは保存されています。もう一度変換すると続きから取得します";
}

bool cancelConversion() {
  std::lock_guard l(tokenMutex);
  if (!runningToken) return false;
  runningToken->request();
  return true;
}

void getTrainData(const std::string& source, const boost::json::value& sourceParams,
                  const std::string& output, const boost::json::value& outputParams) {
  runConversion(source, sourceParams, output, outputParams);
}

bool conversionRunning() { return conversionFlag.test(); }

void setOutputDir(const std::string& dir) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(paths::fromUtf8(dir), ec);
  std::lock_guard l(dirMutex());
  dirRef() = ec ? dir : paths::toUtf8(absolute.lexically_normal());
}

const std::string& outputDir() {
  std::lock_guard l(dirMutex());
  if (dirRef().empty()) dirRef() = programDirectory();
  return dirRef();
}

std::string programDirectory() { return paths::toUtf8(paths::executableDirectory()); }

}  // namespace kestrune::shell
