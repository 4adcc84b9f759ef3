// The record source: a TrainData record's JSON text read into the typed model.
#include "sources/record/record.h"

#include "common/error.h"
#include "model/json_form.h"
#include "text/json_text.h"

namespace kestrune::record {

model::TrainData read(std::string_view text) {
  try {
    return model::read(text);
  } catch (const json::ReadFailure& e) {
    throw Error(ErrorKind::input, "jsonData: " + e.message());
  } catch (const Error& e) {
    if (e.message() == "JSON の map (TrainData) ではありません") throw Error(ErrorKind::input, kNotARecord);
    throw;
  }
}

}  // namespace kestrune::record
