#pragma once
// The schema validation of an upload done in the load's own pass: the
// validator sees the events the readers see. The first error stops the
// writing (the readers see nothing more and the run rolls back), while the
// parse goes on and every error is listed as a validation alone lists it.
// Its lines go to the log at once, ahead of the load's, which the log holds
// until the verdict: a document that fails leaves the validation's lines
// only, a valid one the validation's and then the load's.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/UploadLog.h"
#include "bmecat/RunValues.h"
#include "bmecat/SchemaPlug.h"
#include "run/SchemaValidation.h"

namespace zorvan {

class ValidationInLoad {
 public:
  ValidationInLoad(UploadLog& log, bmecat::RunValues& values);
  ValidationInLoad(const ValidationInLoad&) = delete;
  ValidationInLoad& operator=(const ValidationInLoad&) = delete;

  // Names the schema in the log, loads it and makes its validator; false
  // (the reason logged) when it cannot be used.
  bool Prepare(const std::string& schemaPath);

  // For the load's parse.
  bmecat::StreamValidation& Stream() { return stream_; }

  enum class Verdict { Valid, Invalid, Unknown };
  // After the pass: Valid or Invalid with the validation's closing lines;
  // Unknown (nothing more written) when the validator did not see the whole
  // document, because the load stopped the parse or never started it.
  Verdict Conclude();
  // The whole document validated on its own, for a pass that left the
  // verdict unknown.
  Verdict ValidateAlone(const std::string& documentPath);

 private:
  bool OnValidity(const bmecat::RecordedXmlError& error);
  void OnXmlError(const bmecat::RecordedXmlError& error);
  void OnRefusedEntity(std::string_view url);
  // An error: the document is not valid, and the readers see nothing more.
  void CountError();
  // Writes now once the verdict is sure to be Invalid; until then the
  // warnings wait, since a pass that ends with an unknown verdict is
  // validated again from the start.
  void WriteLine(std::function<void()> write);
  void WritePending();

  UploadLog& log_;
  bmecat::RunValues& values_;
  SchemaHandle schema_;
  ValidatorHandle validator_;
  bmecat::StreamValidation stream_;
  int errors_ = 0;
  bool parserFailed_ = false;
  std::vector<std::function<void()>> pending_;
};

}  // namespace zorvan
