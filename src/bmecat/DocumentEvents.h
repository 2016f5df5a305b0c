#pragma once
// What a reader of the document is handed: every start tag, end tag and text
// between two tags, in document order. The dispatcher is the reader that
// loads; the read-ahead puts a recorder in its place on the parsing thread.
#include <exception>
#include <string_view>

#include "base/Result.h"
#include "bmecat/Attributes.h"

namespace zorvan::bmecat {

class DocumentEvents {
 public:
  virtual ~DocumentEvents() = default;
  // Each returns S_OK, or a failure result when the document must stop.
  virtual Result StartElement(std::string_view localName, const Attributes& attributes) = 0;
  virtual Result EndElement(std::string_view localName) = 0;
  virtual Result Characters(std::string_view text) = 0;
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
