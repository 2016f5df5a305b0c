#pragma once
#include <string_view>

#include "base/Result.h"
#include "bmecat/Attributes.h"

namespace zorvan::bmecat {

enum class EventKind : int { StartElement = 1, EndElement = 2, Characters = 3 };

// The entry every section reader offers the dispatcher:
//  - StartElement: `text` is the local name, `attributes` the start tag's list;
//  - EndElement: `text` is the trimmed local name, `attributes` is nullptr;
//  - Characters: `text` is the trimmed character data, `attributes` nullptr.
// The result is not looked at; a reader stops the document only by raising.
class SectionReader {
 public:
  virtual ~SectionReader() = default;
  virtual Result OnEvent(std::string_view text, const Attributes* attributes, EventKind kind) = 0;
};

}  // namespace zorvan::bmecat
