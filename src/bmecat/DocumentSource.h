#pragma once
// The document a run reads, for a first look at it ahead of the reading: a
// file by its path, or bytes held in memory.
#include <string>
#include <string_view>

namespace zorvan::bmecat {

struct DocumentSource {
  std::string path;        // the file; empty for a document in memory
  std::string_view bytes;  // the document in memory, when path is empty

  bool empty() const { return path.empty() && bytes.empty(); }
};

// The text of the document's first PRICE_CURRENCY that is not empty and not
// inside USER_DEFINED_EXTENSIONS, found by a streaming scan that stops there.
// Empty when there is none, or when the document cannot be read that far
// (the reading proper reports why). Nothing is logged.
std::string FirstPriceCurrency(const DocumentSource& source);

}  // namespace zorvan::bmecat
