#pragma once
// The document's events written one after another into a byte buffer, so
// that the parsing thread can hand them to the loading thread in blocks:
// start and end tags, texts, libxml2's errors and warnings (the parser's and
// the schema validator's), refused external entities, the faults of the
// document's outline and the bytes read so far. Every text is copied into the
// buffer; the reader hands out views into it, valid while the buffer lives.
#include <cstdint>
#include <string>
#include <string_view>

#include "bmecat/Attributes.h"
#include "bmecat/DocumentOutline.h"

namespace zorvan::bmecat {

enum class RecordedKind : std::uint8_t {
  StartElement,
  EndElement,
  Text,
  XmlError,
  RefusedEntity,
  BytesRead,
  Fault,
  ValidityError,  // the schema validator's, at the parser's position
};

// One libxml2 error or warning, with what the log writes of it.
struct RecordedXmlError {
  int level = 0;  // libxml2's xmlErrorLevel
  int line = 0;
  int column = 0;
  int code = 0;
  std::string_view text;
};

// Writes events into a buffer of its own until it is taken. A start tag's
// line is kept as the step from the start tag before it in the same buffer,
// so that it takes one byte where tags follow line by line.
class EventChunkWriter {
 public:
  void StartElement(std::string_view localName, const Attributes& attributes, int line = 0);
  void EndElement(std::string_view localName);
  void Text(std::string_view text);
  void XmlError(const RecordedXmlError& error) { Error(RecordedKind::XmlError, error); }
  void ValidityError(const RecordedXmlError& error) { Error(RecordedKind::ValidityError, error); }
  void RefusedEntity(std::string_view url);
  void BytesRead(std::uint64_t read, std::uint64_t total);
  void Fault(const DocumentFault& fault);

  // The bytes written since the buffer was last taken.
  std::size_t Size() const { return used_; }
  bool Empty() const { return used_ == 0; }
  // Hands out the events written so far as one buffer; the writer starts
  // the next one.
  std::string Take();
  // Memory for the next buffer (what it holds is dropped), so that buffers
  // are used again instead of allocated anew. Only before the next event.
  void Reuse(std::string storage);

 private:
  void Error(RecordedKind kind, const RecordedXmlError& error);
  // Room for `bytes` more bytes after those written; the buffer grows as
  // needed.
  char* Room(std::size_t bytes) {
    if (buffer_.size() - used_ < bytes) Grow(bytes);
    return buffer_.data() + used_;
  }
  void Grow(std::size_t bytes);
  void Written(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  // A kind, a length and the text, as one write.
  void KindAndPiece(RecordedKind kind, std::string_view text);

  // Sized beyond used_ as room to write into; used_ bytes are events.
  std::string buffer_;
  std::size_t used_ = 0;
  // The line of the last start tag written into this buffer.
  std::int64_t lastLine_ = 0;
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
  explicit EventChunkReader(std::string_view buffer) : at_(buffer.data()), end_(buffer.data() + buffer.size()) {}

  // The next event, or false at the end of the buffer. A start tag's
  // attributes are put into `attributes` (emptied first).
  bool Next(RecordedEvent& event, Attributes& attributes);

 private:
  std::uint64_t Number();
  std::uint64_t LongNumber();
  std::string_view Piece();

  const char* at_;
  const char* end_;
  // The line of the last start tag read from this buffer.
  std::int64_t lastLine_ = 0;
};

}  // namespace zorvan::bmecat
