// The conversion driver.
//
// One conversion, in this order: refuse when another one of the same App runs (the App's claim,
// released whatever happens); check the output and the converter's
// number-replacement pattern before the possibly long fetch; obtain the record from the source;
// rewrite its header and store the header's JSON lines as the `comment` option; build the output
// text; encode it completely; create a fresh file for it; report the file's path (a Result event); open it when
// `openFile` is true. A failure is reported as a Failure event, printed on `failureOut` (the command line prints it
// itself), and rethrown. No file exists unless its whole text was ready. A run can be cancelled: the run's token (see
// common/cancel.h) is handed to the source, whose pauses and fetches look at it, and it is looked at once more before
// the file is made. A site run
// keeps its pages in the page cache named by the settings: a later run of the same line and date reuses them, so a
// failed, cancelled or closed run resumes; its error says so.
#include "app/driver.h"

#include "app/app.h"
#include "app/file_output.h"
#include "app/page_display.h"
#include "app/record.h"
#include "app/settings.h"
#include "app/source.h"
#include "app/summary.h"
#include "app/usual_forms.h"
#include "common/cancel.h"
#include "common/error.h"
#include "export/oudia/json_to_oudia.h"
#include "oudia/oud_text.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "sources/site/page_cache.h"
#include "text/json_text.h"
#include "text/unicode.h"

#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace kestrune::shell {
namespace {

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
  throw Error(ErrorKind::input, "不正な出力形式です: " + unicode::shownValue(output));
}

const boost::json::object& paramsMap(const boost::json::value& v, const char* what) {
  static const boost::json::object empty;
  if (v.is_null()) return empty;
  if (!v.is_object()) throw Error(ErrorKind::input, std::string(what) + " は map でなければなりません");
  return v.get_object();
}

// The page cache of a site run, from the settings; none when they name no folder. A setting that
// is not right leaves the run without a cache, with one message.
std::unique_ptr<sitescrape::PageCache> pageCacheFor(const Settings& s, double ageHours, progress::Sink& progress) {
  for (const char* key : {"pageCacheFolder", "pageCacheMegabytes"})
    if (auto it = s.problems.find(key); it != s.problems.end()) {
      progress.report(progress::Message{"ページのキャッシュを使わずに続けます: " + it->second});
      return nullptr;
    }
  if (!s.pageCacheFolder) return nullptr;
  sitescrape::PageCache::Limits limits;
  limits.maxAgeSeconds = ageHours * 3600;
  const double bytes = s.pageCacheMegabytes * 1000 * 1000;
  limits.maxBytes = bytes < 1e18 ? static_cast<std::uintmax_t>(bytes) : std::uintmax_t(1e18);
  return std::make_unique<sitescrape::PageCache>(files::fromUtf8(*s.pageCacheFolder), limits, progress);
}

// The option replaceUnencodable (OuDia output): characters that Shift_JIS cannot hold become
// their usual forms instead of failing the run. Checked before anything is fetched.
bool replacesUnencodable(const boost::json::object& options) {
  const auto* v = options.if_contains("replaceUnencodable");
  if (!v || v->is_null()) return false;
  if (!v->is_bool()) throw Error(ErrorKind::input, "不正な値です（オプション replaceUnencodable は真偽値です）");
  return v->get_bool();
}

// `text` with the usual forms in place; the summary lists each replacement and the run's notes
// name them.
std::string withReplacementsNoted(const std::string& text, ConversionResult& result, progress::Sink& progress) {
  std::vector<Replacement> made;
  std::string replaced = withUsualForms(text, made);
  boost::json::array list;
  for (const auto& r : made) list.push_back({{"from", r.from}, {"to", r.to}, {"count", r.count}});
  result.summary["replacements"] = std::move(list);
  if (!made.empty()) {
    result.notes.push_back(replacementNote(made));
    progress.report(progress::Message{result.notes.back()});
  }
  return replaced;
}

void reportFailure(ErrorKind kind, const std::string& message, const ConversionOptions& options,
                   progress::Sink& progress) {
  progress.report(progress::Failure{kind, message});
  if (options.failureOut) *options.failureOut << message << std::endl;
}

ConversionResult convertAndWrite(App& app, const std::string& source, boost::json::value sourceParams,
                                 const std::string& output, const boost::json::value& outputParams,
                                 const ConversionOptions& runOptions, progress::Sink& progress, cancel::Token& token) {
  const Source* info = findSource(source);
  if (!info) throw Error(ErrorKind::input, "不正な取得元です: " + unicode::shownValue(source));
  const OutputKind& out = findOutput(output);
  paramsMap(sourceParams, "sourceParams");  // checks its kind
  if (sourceParams.is_null()) sourceParams = boost::json::object();
  boost::json::object& params = sourceParams.get_object();
  boost::json::object options = paramsMap(outputParams, "outputParams");
  // The driver sets `comment` itself; the converter's options are checked now, before a possibly
  // long fetch, with the same errors the conversion would raise.
  options["comment"] = boost::json::array();
  if (out.version != 0) oudia::checkOptions(options);
  const bool usualForms = replacesUnencodable(options);

  checkParameters(*info, params);

  std::unique_ptr<sitescrape::PageCache> cache;
  if (info->keepsPages()) cache = pageCacheFor(*app.settings(), runOptions.cacheAgeHours, progress);
  // Constructed from what the source returns, not assigned: the record keeps the memory resource
  // the source gave it.
  std::optional<boost::json::object> loaded;
  try {
    LoadContext context{app, progress, token, cache.get()};
    loaded.emplace(info->load(params, context));
  } catch (const Error& e) {
    if (!cache || cache->kept() == 0) throw;
    throw Error(e.kind(), e.message() + "\n" + keptPagesNote(cache->kept()));
  } catch (const std::exception& e) {
    if (!cache || cache->kept() == 0) throw;
    throw Error(ErrorKind::internal, e.what() + ("\n" + keptPagesNote(cache->kept())));
  }
  boost::json::object& record = *loaded;
  std::vector<std::string> notes;
  if (cache && cache->reused() > 0) {
    notes.push_back(reusedPagesNote(cache->reused()));
    progress.report(progress::Message{notes.back()});
  }

  progress.report(progress::Stage{progress::StageId::converting, std::nullopt});
  auto* header = record.if_contains("railwayData");
  if (!header) throw Error(ErrorKind::input, "レコードに railwayData がありません");
  if (!header->is_object()) throw Error(ErrorKind::input, "レコードの railwayData が map ではありません");
  boost::json::object newHeader = rewriteHeader(header->get_object(), *info);
  *header = newHeader;  // keeps its place in the record
  options["comment"] = commentLines(newHeader);

  // The summary reads only the stops' directions, which the document build leaves alone (it
  // writes the filled-in stop types back, in place), so it is counted on a second thread
  // meanwhile.
  std::unique_ptr<oudia::OudBox> document;
  std::string text;
  ConversionResult result;
  if (out.version == 0) {
    text = recordText(record);
    result.summary = summarize(record);
  } else {
    auto summary = std::async(std::launch::async, [&record] { return summarize(record); });
    document = oudia::buildDocument(record, options);
    result.summary = summary.get();
    countWritten(result.summary, *document);  // what the file holds
  }
  result.warnings = summaryWarnings(result.summary);
  result.notes = std::move(notes);
  std::string bytes;
  if (document) {
    // The buffer is reserved before the record goes: taken later, it would first have to merge
    // the record's many freed small blocks.
    bytes.reserve(oudia::BOM_FOR_UTF8.size() + oudia::oudSizeEstimate(*document));
  }
  // The record is freed on a thread of its own while the text is made, encoded and written.
  std::jthread freeRecord(
      [doomed = std::make_unique<boost::json::object>(std::move(record))]() mutable { doomed.reset(); });
  if (out.version == 2) {
    bytes = oudia::BOM_FOR_UTF8;
    oudia::appendOud(bytes, *document, 2, "\r\n");
  } else if (out.version == 1) {
    std::swap(text, bytes);
    oudia::appendOud(text, *document, 1, "\n");
    if (usualForms) text = withReplacementsNoted(text, result, progress);
    bytes = toCrLf(encodeOudiaText(text));
  } else {
    bytes = toCrLf(text);
  }
  // The document goes the same way: freed here, its large blocks would first merge the record's
  // freed small ones.
  std::jthread freeDocument([doomed = std::move(document)]() mutable { doomed.reset(); });
  text = std::string();

  token.checkpoint();  // a run stopped now leaves no file
  progress.report(progress::Stage{progress::StageId::writing, std::nullopt});
  const std::string path = writeNewFile(app.outputDir(), source, newHeader, out.extension, bytes);
  result.path = path;
  progress.report(progress::Result{path});

  if (const auto* open = options.if_contains("openFile"); open && open->is_bool() && open->get_bool()) {
    // The file is written; failing to open it is reported but does not undo the conversion.
    try {
      app.openWithOpener(path);
    } catch (const Error& e) {
      reportFailure(e.kind(), e.message(), runOptions, progress);
      result.warnings.emplace_back(e.message());
    } catch (const std::exception& e) {
      reportFailure(ErrorKind::internal, e.what(), runOptions, progress);
      result.warnings.emplace_back(e.what());
    }
  }
  return result;
}

}  // namespace

ConversionOptions::ConversionOptions() : failureOut(&std::cout) {}

std::optional<ConversionResult> runConversionWithResult(App& app, const std::string& source,
                                                        boost::json::value sourceParams, const std::string& output,
                                                        const boost::json::value& outputParams,
                                                        const ConversionOptions& options) {
  PageProgress page(app);
  progress::Sink& progress = options.progress ? *options.progress : page;
  ConversionClaim ownClaim;
  if (!options.claim) ownClaim = app.claimConversion();
  ConversionClaim& claim = options.claim ? *options.claim : ownClaim;
  if (!claim) {
    progress.report(progress::Failure{std::nullopt, "他の路線を取得中です。"});
    return std::nullopt;
  }
  cancel::Token ownToken;
  cancel::Token& token = options.cancel ? *options.cancel : ownToken;
  claim.setToken(&token);
  struct TokenRelease {
    ConversionClaim& claim;
    ~TokenRelease() { claim.setToken(nullptr); }
  } tokenRelease{claim};
  try {
    return convertAndWrite(app, source, std::move(sourceParams), output, outputParams, options, progress, token);
  } catch (const Error& e) {
    reportFailure(e.kind(), e.message(), options, progress);
    throw;
  } catch (const std::exception& e) {
    reportFailure(ErrorKind::internal, e.what(), options, progress);
    throw;
  }
}

std::optional<std::string> runConversion(App& app, const std::string& source, const boost::json::value& sourceParams,
                                         const std::string& output, const boost::json::value& outputParams) {
  auto result = runConversionWithResult(app, source, sourceParams, output, outputParams);
  if (!result) return std::nullopt;
  return result->path;
}

void getTrainData(App& app, const std::string& source, const boost::json::value& sourceParams,
                  const std::string& output, const boost::json::value& outputParams) {
  runConversion(app, source, sourceParams, output, outputParams);
}

std::string reusedPagesNote(int pages) { return "前回の取得から " + std::to_string(pages) + " ページを再利用しました"; }

std::string keptPagesNote(int pages) {
  return "取得済みの " + std::to_string(pages) + " ページは保存されています。もう一度変換すると続きから取得します";
}

std::vector<std::string> outputNames() {
  std::vector<std::string> names;
  for (const auto& o : kOutputs) names.emplace_back(o.name);
  return names;
}

}  // namespace kestrune::shell
