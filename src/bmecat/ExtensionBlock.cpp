/*
 * Writes the events of an open extensions block back as escaped XML, one piece per event, into the
 * record's field. Start opens a block only on the block's own tag; from then on the depth alone
 * decides whether Start, Text and End take an event, and false leaves it to the caller. piece_ is
 * rebuilt from empty each time, so only the depth carries over between events.
 */
#include "bmecat/ExtensionBlock.h"

#include "base/BoundedText.h"

namespace zorvan::bmecat {

int ExtensionCapacity(int columnWidth) { return columnWidth > 0 ? columnWidth : kUnboundedExtensionCapacity; }

void AppendEscapedText(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c; break;
    }
  }
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // An XML parser turns a raw tab or line break in an attribute value into a space, so only a
      // character reference brings it through a second reading.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c; break;
    }
  }
}

void ExtensionBlock::Write(BoundedText* content, UploadLog& log) {
  if (content != nullptr && !piece_.empty()) content->Append(piece_, log, kExtensionsElement);
}

bool ExtensionBlock::Start(std::string_view name, const Attributes* attributes, BoundedText* content,
                           UploadLog& log) {
  if (depth_ == 0) {
    if (name != kExtensionsElement) return false;
    depth_ = 1;
    return true;
  }
  ++depth_;
  piece_.clear();
  piece_ += '<';
  piece_ += name;
  if (attributes != nullptr) {
    for (const auto& [attribute, value] : attributes->Items()) {
      piece_ += ' ';
      piece_ += attribute;
      piece_ += "=\"";
      AppendEscapedAttribute(piece_, value);
      piece_ += '"';
    }
  }
  piece_ += '>';
  Write(content, log);
  return true;
}

bool ExtensionBlock::Text(std::string_view text, BoundedText* content, UploadLog& log) {
  if (depth_ == 0) return false;
  piece_.clear();
  AppendEscapedText(piece_, text);
  Write(content, log);
  return true;
}

bool ExtensionBlock::End(std::string_view name, BoundedText* content, UploadLog& log) {
  if (depth_ == 0) return false;
  // The block's own end tag takes the depth from 1 to 0 and is not written; the end of an element
  // directly inside goes from 2 to 1 and is.
  if (--depth_ == 0) return true;
  piece_.clear();
  piece_ += "</";
  piece_ += name;
  piece_ += '>';
  Write(content, log);
  return true;
}

}  // namespace zorvan::bmecat
