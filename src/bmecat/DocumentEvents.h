#pragma once
// What a reader of the document is handed: every start tag, end tag and text
// between two tags, in document order. The dispatcher is the reader that
// loads; the read-ahead puts a recorder in its place on the parsing thread.
#include <exception>
#include <string_view>

#include "base/Result.h"
#include "bmecat/Attributes.h"
#include "bmecat/DocumentOutline.h"

namespace zorvan::bmecat {

class DocumentEvents {
 public:
  virtual ~DocumentEvents() = default;
  // Each returns S_OK, or a failure result when the document must stop.
  virtual Result StartElement(std::string_view localName, const Attributes& attributes) = 0;
  virtual Result EndElement(std::string_view localName) = 0;
  virtual Result Characters(std::string_view text) = 0;
  // A fault of the document's outline, just before the start tag it was
  // found at: a reader that loads refuses the document here (a reader that
  // only passes the events on, or looks at them, lets the start tag follow).
  virtual Result Refuse(const DocumentFault& /*fault*/) { return S_OK; }
  // The document line of the start tag handed over next (called before
  // each StartElement), so that records can be named by their line.
  virtual void ElementLine(int /*line*/) {}
  // True for a reader that takes no text trimming to nothing right after an
  // end tag (and leaves such texts out itself): the read-ahead then does not
  // hand them over at all, which spares the loading thread a laid-out
  // document's indentation.
  virtual bool SkipsBlankTextAfterEndTags() const { return false; }
};

// Runs one call of a reader: a failure it raises is kept in `failure` and
// answers E_FAIL, so that the document stops and the failure is raised again
// once the parse has returned.
template <typename Call>
Result CallReader(Call&& call, std::exception_ptr& failure) {
  try {
    return call();
  } catch (...) {
    failure = std::current_exception();
    return E_FAIL;
  }
}

}  // namespace zorvan::bmecat
