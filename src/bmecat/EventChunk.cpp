/*
 * Packs events into a byte buffer and reads them back in the same order. An event is one kind byte
 * followed by its fields, with nothing to mark which field is which, so each case of
 * EventChunkReader::Next must read exactly what the matching EventChunkWriter method wrote, in
 * that order. The writer appends to a string it does not own; the reader moves a view forward over
 * the bytes and throws logic_error where they do not make a whole event.
 */
#include "bmecat/EventChunk.h"

#include <stdexcept>

namespace zorvan::bmecat {

// Numbers are written seven bits to a byte, low bits first: names, texts and
// counts are short, so most take one byte.
void EventChunkWriter::Number(std::uint64_t value) {
  // The high bit says that another byte follows: 300 is written as 0xAC, 0x02, and 127 still fits
  // in one byte.
  while (value >= 0x80) {
    buffer_.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  buffer_.push_back(static_cast<char>(value));
}

void EventChunkWriter::Piece(std::string_view text) {
  // The length goes first, so a text may hold any bytes, zeros included, without escaping.
  Number(text.size());
  buffer_.append(text);
}

void EventChunkWriter::StartElement(std::string_view localName, const Attributes& attributes, int line) {
  Kind(RecordedKind::StartElement);
  // A negative line is written as 0, since this field does not go through Signed.
  Number(static_cast<std::uint64_t>(line < 0 ? 0 : line));
  Piece(localName);
  // The count tells the reader how many name and value pairs follow.
  Number(attributes.Items().size());
  for (const auto& [name, value] : attributes.Items()) {
    Piece(name);
    Piece(value);
  }
}

void EventChunkWriter::EndElement(std::string_view localName) {
  Kind(RecordedKind::EndElement);
  Piece(localName);
}

void EventChunkWriter::Text(std::string_view text) {
  Kind(RecordedKind::Text);
  Piece(text);
}

namespace {
// libxml2's numbers are ints; they are kept with their sign.
std::uint64_t Signed(int value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }
// Undoes Signed, which widens the sign to 64 bits: -1 is written with all bits set, takes ten
// bytes and comes back as -1.
int FromSigned(std::uint64_t value) { return static_cast<int>(static_cast<std::int64_t>(value)); }
}  // namespace

void EventChunkWriter::XmlError(const RecordedXmlError& error) {
  Kind(RecordedKind::XmlError);
  Number(Signed(error.level));
  Number(Signed(error.line));
  Number(Signed(error.column));
  Number(Signed(error.code));
  Piece(error.text);
}

void EventChunkWriter::RefusedEntity(std::string_view url) {
  Kind(RecordedKind::RefusedEntity);
  Piece(url);
}

void EventChunkWriter::BytesRead(std::uint64_t read, std::uint64_t total) {
  Kind(RecordedKind::BytesRead);
  Number(read);
  Number(total);
}

void EventChunkWriter::Fault(const DocumentFault& fault) {
  Kind(RecordedKind::Fault);
  Number(static_cast<std::uint64_t>(fault.kind));
  Number(Signed(fault.line));
  Number(Signed(fault.earlierLine));
  Piece(fault.name);
  Piece(fault.namespaceUri);
  Piece(fault.version);
  Piece(fault.otherVersion);
}

std::uint64_t EventChunkReader::Number() {
  std::uint64_t value = 0;
  // Ten bytes at most, with shifts 0 to 63, hold a 64-bit value. A number that still continues
  // after the tenth byte, or a buffer that ends inside one, reaches the throw below.
  for (int shift = 0; shift < 64; shift += 7) {
    if (rest_.empty()) break;
    const auto byte = static_cast<unsigned char>(rest_.front());
    rest_.remove_prefix(1);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  throw std::logic_error("event buffer: number cut off");
}

std::string_view EventChunkReader::Piece() {
  const std::uint64_t size = Number();
  // Checked first because substr would quietly shorten the text, and remove_prefix past the end is
  // undefined.
  if (size > rest_.size()) throw std::logic_error("event buffer: text cut off");
  const std::string_view piece = rest_.substr(0, size);
  rest_.remove_prefix(size);
  return piece;
}

bool EventChunkReader::Next(RecordedEvent& event, Attributes& attributes) {
  // Only a buffer that ends between two events ends normally; one that ends inside an event
  // throws. Fields that the new event's kind does not use keep their values from an earlier event,
  // and `attributes` changes only at a start tag.
  if (rest_.empty()) return false;
  event.kind = static_cast<RecordedKind>(rest_.front());
  rest_.remove_prefix(1);
  switch (event.kind) {
    case RecordedKind::StartElement: {
      event.line = static_cast<int>(Number());
      event.name = Piece();
      attributes.Clear();
      for (std::uint64_t count = Number(); count > 0; --count) {
        const std::string_view name = Piece();
        const std::string_view value = Piece();
        // Names and values are copied into strings here, whereas event.name stays a view into the
        // buffer.
        attributes.Add(std::string(name), std::string(value));
      }
      break;
    }
    case RecordedKind::EndElement:
    case RecordedKind::Text:
    case RecordedKind::RefusedEntity: event.name = Piece(); break;
    case RecordedKind::XmlError:
      event.error.level = FromSigned(Number());
      event.error.line = FromSigned(Number());
      event.error.column = FromSigned(Number());
      event.error.code = FromSigned(Number());
      event.error.text = Piece();
      break;
    case RecordedKind::Fault:
      event.fault.kind = static_cast<FaultKind>(Number());
      event.fault.line = FromSigned(Number());
      event.fault.earlierLine = FromSigned(Number());
      event.fault.name = Piece();
      event.fault.namespaceUri = Piece();
      event.fault.version = Piece();
      event.fault.otherVersion = Piece();
      break;
    case RecordedKind::BytesRead:
      event.read = Number();
      event.total = Number();
      break;
    // The length of an unknown event cannot be told, so there is no way to skip it and go on with
    // the next.
    default: throw std::logic_error("event buffer: unknown event");
  }
  return true;
}

}  // namespace zorvan::bmecat
