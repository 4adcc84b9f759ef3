// The conversion driver.
//
// One conversion, in this order: refuse when another one of the same App runs (the App's claim,
// released whatever happens); find the output's exporter, read the converter's options and have
// the source prepare its parameters (Source::prepare) before the possibly long fetch; obtain the
// record (model::TrainData) from the source; rewrite its header and take the header's JSON lines
// as the `comment` option; have the exporter make the file's bytes; create a fresh file for them; report the file's
// path (a Result event); open it when `openFile` is true. A failure is reported as a Failure event, printed on
// `failureOut` (the command line prints it itself), and rethrown. No file exists unless its whole text was ready. A run
// can be cancelled: the run's token (see common/cancel.h) is handed to the source, whose pauses and fetches look at it,
// and it is looked at once more before the file is made. A site run keeps its pages in the page cache named by the
// settings: a later run of the same line and date reuses them, so a failed, cancelled or closed run resumes; its error
// says so.
#include "app/driver.h"

#include "app/app.h"
#include "app/file_output.h"
#include "app/page_display.h"
#include "app/record.h"
#include "app/settings.h"
#include "app/source.h"
#include "app/summary.h"
#include "app/uploads.h"
#include "app/usual_forms.h"
#include "common/cancel.h"
#include "common/error.h"
#include "export/oudia/json_to_oudia.h"
#include "exporters.h"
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

const Exporter& findOutput(const std::string& output) {
  if (const Exporter* e = findExporter(output)) return *e;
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

// The summary lists each replacement by a usual form and the run's notes name them.
void noteReplacements(const std::vector<Replacement>& made, ConversionResult& result, progress::Sink& progress) {
  boost::json::array list;
  for (const auto& r : made) list.push_back({{"from", r.from}, {"to", r.to}, {"count", r.count}});
  result.summary["replacements"] = std::move(list);
  if (!made.empty()) {
    result.notes.push_back(replacementNote(made));
    progress.report(progress::Message{result.notes.back()});
  }
}

void reportFailure(ErrorKind kind, const std::string& message, const ConversionOptions& options,
                   progress::Sink& progress) {
  progress.report(progress::Failure{kind, message});
  if (options.failureOut) *options.failureOut << message << std::endl;
}

// The file is written; failing to open it is reported but does not undo the conversion.
void openWritten(App& app, const std::string& path, ConversionResult& result, const ConversionOptions& runOptions,
                 progress::Sink& progress) {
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

fetch::Fetcher* fetcherFor(App& app, Requests requests) {
  switch (requests) {
    case Requests::sitePages: return &app.siteFetcher();
    case Requests::openData: return &app.openDataFetcher();
    case Requests::none: break;
  }
  return nullptr;
}

// The record from the source. A failure of a run that kept pages says that the next run resumes.
model::TrainData loadRecord(App& app, const Source& source, std::unique_ptr<Params> params,
                            sitescrape::PageCache* cache, progress::Sink& progress, cancel::Token& token) {
  try {
    const LoadContext context{fetcherFor(app, source.requests()), progress, token, cache};
    model::TrainData data = source.load(*params, context);
    params.reset();  // a record handed in as text goes before the conversion
    return data;
  } catch (const Error& e) {
    if (!cache || cache->kept() == 0) throw;
    throw Error(e.kind(), e.message() + "\n" + keptPagesNote(cache->kept()));
  } catch (const std::exception& e) {
    if (!cache || cache->kept() == 0) throw;
    throw Error(ErrorKind::internal, e.what() + ("\n" + keptPagesNote(cache->kept())));
  }
}

// The output of the record, with the summary of what the file holds (counted on a second thread
// meanwhile). The record is let go, on a thread of its own, as soon as nothing needs it: once the
// document is made, before its text is written.
struct Made {
  Exported file;
  std::unique_ptr<oudia::OudBox> document;
};

Made makeOutput(const Exporter& out, model::TrainData& data, const oudia::ConvertOptions& options, bool usualForms,
                ConversionResult& result, progress::Sink& progress) {
  const ExportInput input{data, options, usualForms};
  std::unique_ptr<oudia::OudBox> document;
  {
    auto summary = std::async(std::launch::async, [&input] { return summarize(input.data); });
    if (out.document) document = out.document(input);
    result.summary = summary.get();
  }
  std::jthread freeRecord;
  if (document) {
    countWritten(result.summary, *document);  // what the file holds
    freeRecord = std::jthread([doomed = std::move(data)]() mutable { doomed = model::TrainData(); });
  }
  Made made{out.write(input, document.get()), std::move(document)};
  if (made.file.replacements) noteReplacements(*made.file.replacements, result, progress);
  return made;
}

ConversionResult convertAndWrite(App& app, const std::string& source, boost::json::value sourceParams,
                                 const std::string& output, const boost::json::value& outputParams,
                                 const ConversionOptions& runOptions, progress::Sink& progress, cancel::Token& token) {
  const Source* info = findSource(source);
  if (!info) throw Error(ErrorKind::input, "不正な取得元です: " + unicode::shownValue(source));
  const Exporter& out = findOutput(output);
  paramsMap(sourceParams, "sourceParams");  // checks its kind
  if (sourceParams.is_null()) sourceParams = boost::json::object();
  boost::json::object& params = sourceParams.get_object();
  // Read now, before a possibly long fetch, with the same errors the conversion would raise.
  OutputOptions options = readOutputOptions(paramsMap(outputParams, "outputParams"), out);

  checkParameters(*info, params);
  SourceSetup setup{app.settings(), [&app](const std::string& name) { return app.endpoint(name); }};
  if (auto uploads = app.uploads()) setup.upload = [uploads](const std::string& id) { return uploads->path(id); };
  std::unique_ptr<Params> typed = info->prepare(params, setup);

  std::unique_ptr<sitescrape::PageCache> cache;
  if (info->keepsPages()) cache = pageCacheFor(*setup.settings, runOptions.cacheAgeHours, progress);
  model::TrainData data = loadRecord(app, *info, std::move(typed), cache.get(), progress, token);
  ConversionResult result;
  if (cache && cache->reused() > 0) {
    result.notes.push_back(reusedPagesNote(cache->reused()));
    progress.report(progress::Message{result.notes.back()});
  }

  progress.report(progress::Stage{progress::StageId::converting, std::nullopt});
  rewriteHeader(data, *info);
  for (const boost::json::value& line : commentLines(data)) options.convert.comment.emplace_back(line.get_string());
  const boost::json::object header = headerObject(data);
  Made made = makeOutput(out, data, options.convert, options.replaceUnencodable, result, progress);
  result.warnings = summaryWarnings(result.summary);
  // The record (when the output had no document) and the document are freed on threads of their
  // own while the file is written.
  std::jthread freeRecord([doomed = std::move(data)]() mutable { doomed = model::TrainData(); });
  std::jthread freeDocument([doomed = std::move(made.document)]() mutable { doomed.reset(); });
  const std::string bytes = std::move(made.file.bytes);

  token.checkpoint();  // a run stopped now leaves no file
  progress.report(progress::Stage{progress::StageId::writing, std::nullopt});
  const std::string path = writeNewFile(app.outputDir(), source, header, out.extension, bytes);
  result.path = path;
  progress.report(progress::Result{path});

  if (options.openFile) openWritten(app, path, result, runOptions, progress);
  return result;
}

}  // namespace

ConversionOptions::ConversionOptions() : failureOut(&std::cout) {}

std::optional<ConversionResult> runConversionWithResult(App& app, const std::string& source,
                                                        boost::json::value sourceParams, const std::string& output,
                                                        const boost::json::value& outputParams,
                                                        const ConversionOptions& options) {
  PageProgress page(app.page());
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
  for (const Exporter& e : exporters()) names.emplace_back(e.name);
  return names;
}

}  // namespace kestrune::shell
