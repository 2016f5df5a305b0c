#pragma once
// The content of a USER_DEFINED_EXTENSIONS block, kept as XML text. A
// block's elements are the supplier's own (UDX.*), and some reuse the names
// of BMEcat elements (ORDER_UNIT, PRICE_QUANTITY, FEATURE, ...): inside a
// block nothing may fill the record's own fields. A section reader hands each
// event to its ExtensionBlock first; while a block is open the block takes
// the event and writes it back as XML into the record's extension field:
//
//   <USER_DEFINED_EXTENSIONS>stock <UDX.A x="1">5 &lt; 6</UDX.A></USER_DEFINED_EXTENSIONS>
//
// stores `stock<UDX.A x="1">5 &lt; 6</UDX.A>`: text trimmed as every text
// of the document is, escaped again, tags by their local names (a prefix is
// not kept), attributes in document order. The field is bounded like every
// text field: what does not fit is cut with the usual warning.
#include <string>
#include <string_view>

#include "bmecat/Attributes.h"

namespace zorvan {
class BoundedText;
class UploadLog;
}  // namespace zorvan

namespace zorvan::bmecat {

inline constexpr std::string_view kExtensionsElement = "USER_DEFINED_EXTENSIONS";

// The capacity of an extension field: the width of its column, or, for a
// text column without a width (nvarchar(max), TEXT), this many UTF-16 units,
// so that one record's memory stays bounded whatever the document holds.
inline constexpr int kUnboundedExtensionCapacity = 1 << 20;
int ExtensionCapacity(int columnWidth);

// `text` with &, < and > escaped, appended to `out`.
void AppendEscapedText(std::string& out, std::string_view text);
// An attribute value with &, <, >, the double quote, tab, line feed and
// carriage return escaped, appended to `out`.
void AppendEscapedAttribute(std::string& out, std::string_view value);

class ExtensionBlock {
 public:
  // Each returns true when the block took the event: the start tag of a
  // block, every event inside it, and its end tag. `content` is the field of
  // the record the block belongs to; nullptr takes the events and keeps
  // nothing (a block outside any record).
  bool Start(std::string_view name, const Attributes* attributes, BoundedText* content, UploadLog& log);
  bool Text(std::string_view text, BoundedText* content, UploadLog& log);
  bool End(std::string_view name, BoundedText* content, UploadLog& log);

  bool Inside() const { return depth_ > 0; }
  // Forgets an open block (a document that stopped inside one).
  void Reset() { depth_ = 0; }

 private:
  void Write(BoundedText* content, UploadLog& log);

  // 1 inside the block itself, one more for every element open inside it.
  int depth_ = 0;
  // The piece being written; kept so that its storage serves every event.
  std::string piece_;
};

}  // namespace zorvan::bmecat
