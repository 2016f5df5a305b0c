/*
 * Turns parse events into one flat byte sequence and reads them back in the same order. Each event
 * is a kind byte followed by numbers and length-prefixed texts, with no separators or field tags,
 * so the write and read sides must list the same fields in the same order. The writer reserves
 * room for a whole event, fills it through a raw pointer and then records the new end. The line of
 * the last start tag is tracked on both sides, starting at 0 for each buffer, so a buffer decodes
 * without the one before it.
 */
#include "bmecat/EventChunk.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zorvan::bmecat {

namespace {

// Numbers are written seven bits to a byte, low bits first: names, texts,
// counts and line steps are short, so most take one byte.
constexpr std::size_t kMaxNumberBytes = 10;

// The buffer grows by small steps (the string doubles its memory itself
// where it needs more), so that no more of it is filled ahead than a few
// events take.
constexpr std::size_t kGrowthStep = 1024;

// The high bit of a byte says that another follows. 300 is written as AC 02: its low seven bits 2C
// with the high bit set, then 300 >> 7 = 2. A full 64-bit value takes ten bytes, which is what
// kMaxNumberBytes reserves.
char* PutNumber(char* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

char* PutPiece(char* out, std::string_view text) {
  out = PutNumber(out, text.size());
  if (!text.empty()) std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// libxml2's numbers are ints; they are kept with their sign.
std::uint64_t Signed(int value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }
// Undoes the sign extension: -1 was written as 64 set bits, hence in ten bytes, and comes back as
// -1.
int FromSigned(std::uint64_t value) { return static_cast<int>(static_cast<std::int64_t>(value)); }

// A line step may go back (a line counted anew inside an entity): its sign
// goes into the lowest bit, so that small steps either way stay small.
std::uint64_t ZigZag(std::int64_t step) {
  return (static_cast<std::uint64_t>(step) << 1) ^ static_cast<std::uint64_t>(step >> 63);
}
// The steps 0, -1, 1, -2 are stored as 0, 1, 2, 3; here 3 gives 1 ^ -1 = -2.
std::int64_t FromZigZag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

}  // namespace

// May move the buffer, so a pointer from an earlier Room call no longer holds. This is why every
// event asks for its room once, for all its fields.
void EventChunkWriter::Grow(std::size_t bytes) { buffer_.resize(used_ + std::max(bytes, kGrowthStep)); }

std::string EventChunkWriter::Take() {
  // Cuts off the room beyond the last event, which the reader would otherwise take for events.
  buffer_.resize(used_);
  std::string events = std::move(buffer_);
  buffer_ = std::string();
  used_ = 0;
  // The next buffer's reader counts from 0 again, so its first start tag must carry its full line
  // as the step.
  lastLine_ = 0;
  return events;
}

void EventChunkWriter::Reuse(std::string storage) {
  if (used_ != 0) throw std::logic_error("event buffer: memory given while events are written");
  buffer_ = std::move(storage);
  buffer_.clear();
}

void EventChunkWriter::KindAndPiece(RecordedKind kind, std::string_view text) {
  char* out = Room(1 + kMaxNumberBytes + text.size());
  *out++ = static_cast<char>(kind);
  Written(PutPiece(out, text));
}

void EventChunkWriter::StartElement(std::string_view localName, const Attributes& attributes, int line) {
  // An upper bound: three numbers (line step, name length, attribute count) at their longest, then
  // two lengths for each attribute.
  std::size_t bytes = 1 + 3 * kMaxNumberBytes + localName.size();
  for (const auto& [name, value] : attributes.Items()) bytes += 2 * kMaxNumberBytes + name.size() + value.size();
  char* out = Room(bytes);
  *out++ = static_cast<char>(RecordedKind::StartElement);
  const std::int64_t at = line < 0 ? 0 : line;
  out = PutNumber(out, ZigZag(at - lastLine_));
  lastLine_ = at;
  out = PutPiece(out, localName);
  out = PutNumber(out, attributes.Items().size());
  for (const auto& [name, value] : attributes.Items()) {
    out = PutPiece(out, name);
    out = PutPiece(out, value);
  }
  Written(out);
}

void EventChunkWriter::EndElement(std::string_view localName) { KindAndPiece(RecordedKind::EndElement, localName); }

void EventChunkWriter::Text(std::string_view text) { KindAndPiece(RecordedKind::Text, text); }

void EventChunkWriter::Error(RecordedKind kind, const RecordedXmlError& error) {
  // Five numbers: the four fields and the length of the text.
  char* out = Room(1 + 5 * kMaxNumberBytes + error.text.size());
  *out++ = static_cast<char>(kind);
  out = PutNumber(out, Signed(error.level));
  out = PutNumber(out, Signed(error.line));
  out = PutNumber(out, Signed(error.column));
  out = PutNumber(out, Signed(error.code));
  Written(PutPiece(out, error.text));
}

void EventChunkWriter::RefusedEntity(std::string_view url) { KindAndPiece(RecordedKind::RefusedEntity, url); }

void EventChunkWriter::BytesRead(std::uint64_t read, std::uint64_t total) {
  char* out = Room(1 + 2 * kMaxNumberBytes);
  *out++ = static_cast<char>(RecordedKind::BytesRead);
  out = PutNumber(out, read);
  Written(PutNumber(out, total));
}

void EventChunkWriter::Fault(const DocumentFault& fault) {
  // Seven numbers: the kind, two lines and four text lengths.
  char* out = Room(1 + 7 * kMaxNumberBytes + fault.name.size() + fault.namespaceUri.size() + fault.version.size() +
                   fault.otherVersion.size());
  *out++ = static_cast<char>(RecordedKind::Fault);
  out = PutNumber(out, static_cast<std::uint64_t>(fault.kind));
  out = PutNumber(out, Signed(fault.line));
  out = PutNumber(out, Signed(fault.earlierLine));
  out = PutPiece(out, fault.name);
  out = PutPiece(out, fault.namespaceUri);
  out = PutPiece(out, fault.version);
  Written(PutPiece(out, fault.otherVersion));
}

// Most numbers take one byte: that case is read in place.
inline std::uint64_t EventChunkReader::Number() {
  // At the end of the buffer this falls through to LongNumber, which throws.
  if (at_ != end_ && static_cast<unsigned char>(*at_) < 0x80) return static_cast<unsigned char>(*at_++);
  return LongNumber();
}

std::uint64_t EventChunkReader::LongNumber() {
  std::uint64_t value = 0;
  // Ten bytes at most, with shifts 0 to 63; a tenth byte that still announces another ends in the
  // exception.
  for (int shift = 0; shift < 64; shift += 7) {
    if (at_ == end_) break;
    const auto byte = static_cast<unsigned char>(*at_++);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
  throw std::logic_error("event buffer: number cut off");
}

inline std::string_view EventChunkReader::Piece() {
  const std::uint64_t size = Number();
  // Compared with the bytes left, not by advancing at_ first, so that a huge damaged length cannot
  // carry the pointer past the buffer.
  if (size > static_cast<std::uint64_t>(end_ - at_)) throw std::logic_error("event buffer: text cut off");
  const std::string_view piece(at_, size);
  at_ += size;
  return piece;
}

bool EventChunkReader::Next(RecordedEvent& event, Attributes& attributes) {
  if (at_ == end_) return false;
  // Any byte fits the enum's underlying type; one that matches no kind reaches the default branch.
  // Fields the kind does not use keep what an earlier event left in them.
  event.kind = static_cast<RecordedKind>(*at_++);
  switch (event.kind) {
    case RecordedKind::StartElement: {
      // Wrapping arithmetic: a damaged buffer gives a wrong line, never an overflow.
      lastLine_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(lastLine_) +
                                            static_cast<std::uint64_t>(FromZigZag(Number())));
      event.line = static_cast<int>(lastLine_);
      event.name = Piece();
      attributes.Clear();
      for (std::uint64_t count = Number(); count > 0; --count) {
        // Read in separate statements because C++ leaves the evaluation order of call arguments
        // open, and the name comes first in the buffer.
        const std::string_view name = Piece();
        const std::string_view value = Piece();
        attributes.Add(std::string(name), std::string(value));
      }
      break;
    }
    case RecordedKind::EndElement:
    case RecordedKind::Text:
    case RecordedKind::RefusedEntity: event.name = Piece(); break;
    case RecordedKind::XmlError:
    case RecordedKind::ValidityError:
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
    default: throw std::logic_error("event buffer: unknown event");
  }
  return true;
}

}  // namespace zorvan::bmecat
