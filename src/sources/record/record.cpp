// The record source: a TrainData record's JSON text read into the typed model.
#include "sources/record/record.h"

#include "common/error.h"
#include "model/json_form.h"
#include "platform/atomic_file.h"
#include "text/json_text.h"

#include <optional>

namespace kestrune::record {
namespace {

// The reader's faults in the words of the jsonData parameter the text came in.
template <class Read>
auto inRecordWords(const Read& readRecord) {
  try {
    return readRecord();
  } catch (const json::ReadFailure& e) {
    throw Error(ErrorKind::input, "jsonData: " + e.message());
  } catch (const Error& e) {
    if (e.message() == "JSON の map (TrainData) ではありません") throw Error(ErrorKind::input, kNotARecord);
    throw;
  }
}

// Small enough to stay in the processor's cache between the disk's copy and the reader.
constexpr std::size_t kPieceSize = std::size_t{256} * 1024;
constexpr const char* kWhat = "記録ファイル";

}  // namespace

model::TrainData read(std::string_view text) {
  return inRecordWords([text] { return model::read(text); });
}

model::TrainData readFile(const std::string& path) {
  std::optional<model::TrainData> data = inRecordWords([&path]() -> std::optional<model::TrainData> {
    std::optional<model::PieceReader> reader;
    files::readFileInPieces(path, files::kRecordFileLimit, kWhat, kPieceSize,
                            [&reader](std::string_view piece, std::uintmax_t expected) {
                              if (!reader) reader.emplace(static_cast<std::size_t>(expected));
                              return reader->write(piece);
                            });
    if (!reader) reader.emplace(0);  // an empty file
    return reader->finish();
  });
  if (data) return std::move(*data);
  // No JSON: the whole text's reading names the fault and its place.
  return read(files::readFile(path, files::kRecordFileLimit, kWhat));
}

}  // namespace kestrune::record
