#pragma once
// The JSON form of a TrainData record: reading its text straight into the model, and writing the
// model in the record layout (one tab per level, LF line breaks, no final line break), byte for
// byte what json::writeRecord (common/json_text.h) writes for the same record's JSON value.
#include "model/train_data.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::model {

// Reads a record. Throws kestrune::Error:
// - kind input, with json::parse's messages, for text that is not JSON or is nested deeper than
//   json::kMaxDepth;
// - kind input "JSON の map (TrainData) ではありません" when the text is not a map;
// - kind input "レコードに railwayData がありません" and kind input "レコードの railwayData が map
//   ではありません";
// - kind input for a part of the record that is not the container it must be (stations a list of
//   maps; trains a map of dias, each a map of train maps; a train's timetable a list of stop maps;
//   types a map of maps), with the message and place (dia, train) the conversion gives it.
// Every other value is kept whatever its kind; model/check.h checks what a conversion needs.
// Stop::station is set for every stop whose name is a station's.
TrainData read(std::string_view text);

// Reads a record whose text comes in pieces, in order, so that the whole text is never held at
// once: the same model, and the same faults of the record's shape, as read() of the whole text.
class PieceReader {
 public:
  // `expectedSize`: the text's size when it is known (else 0), so that the model's store is sized
  // once.
  explicit PieceReader(std::size_t expectedSize = 0);
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  // Reads the next piece; a piece may end anywhere, even inside a character. False once the text
  // is found to be no JSON (or nested deeper than json::kMaxDepth): the pieces after it are not
  // read, and read() of the whole text gives the message with the fault's place.
  bool write(std::string_view piece);
  // The record, once the last piece is written. None when the text is no JSON (write said false,
  // or the text ends early); throws as read() does for a record of a wrong shape.
  std::optional<TrainData> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The record's JSON text, each line break written as `lineEnd` (CR LF for a file).
std::string write(const TrainData& data, std::string_view lineEnd = "\n");
// The header (railwayData) alone as JSON text, at the outermost level (the comment lines).
std::string writeHeader(const TrainData& data);

}  // namespace kestrune::model
