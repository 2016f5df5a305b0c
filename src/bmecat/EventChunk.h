#pragma once
// The document's events written one after another into a byte buffer, so
// that the parsing thread can hand them to the loading thread in blocks:
// start and end tags, texts, libxml2's errors and warnings, refused external
// entities, the faults of the document's outline and the bytes read so far. Every text is copied into the buffer;
// the reader hands out views into it, valid while the buffer lives.
#include <cstdint>
#include <string>
#include <string_view>

#include "bmecat/Attributes.h"
#include "bmecat/DocumentOutline.h"

namespace zorvan::bmecat {

enum class RecordedKind : std::uint8_t { StartElement, EndElement, Text, XmlError, RefusedEntity, BytesRead, Fault };

// One libxml2 error or warning, with what the log writes of it.
struct RecordedXmlError {
  int level = 0;  // libxml2's xmlErrorLevel
  int line = 0;
  int column = 0;
  int code = 0;
  std::string_view text;
};

class EventChunkWriter {
 public:
  explicit EventChunkWriter(std::string& buffer) : buffer_(buffer) {}

  void StartElement(std::string_view localName, const Attributes& attributes, int line = 0);
  void EndElement(std::string_view localName);
  void Text(std::string_view text);
  void XmlError(const RecordedXmlError& error);
  void RefusedEntity(std::string_view url);
  void BytesRead(std::uint64_t read, std::uint64_t total);
  void Fault(const DocumentFault& fault);

 private:
  void Kind(RecordedKind kind) { buffer_.push_back(static_cast<char>(kind)); }
  void Number(std::uint64_t value);
  void Piece(std::string_view text);

  std::string& buffer_;
};

// One event as read back; which fields hold depends on the kind.
struct RecordedEvent {
  RecordedKind kind = RecordedKind::Text;
  std::string_view name;  // element name, text, or entity URL
  RecordedXmlError error;
  DocumentFault fault;
  std::uint64_t read = 0;
  std::uint64_t total = 0;
  int line = 0;  // a start tag's document line
};

class EventChunkReader {
 public:
  explicit EventChunkReader(std::string_view buffer) : rest_(buffer) {}

  // The next event, or false at the end of the buffer. A start tag's
  // attributes are put into `attributes` (emptied first).
  bool Next(RecordedEvent& event, Attributes& attributes);

 private:
  std::uint64_t Number();
  std::string_view Piece();

  std::string_view rest_;
};

}  // namespace zorvan::bmecat
