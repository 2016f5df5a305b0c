#include "base/BoundedText.h"

#include "base/UploadLog.h"

namespace zorvan {
namespace {

// Length in bytes of the UTF-8 sequence that starts with `lead`, and the
// number of UTF-16 units it makes. Invalid lead bytes count as one byte, one unit.
void SequenceOf(unsigned char lead, std::size_t& bytes, std::size_t& units) {
  if (lead < 0x80) {
    bytes = 1; units = 1;
  } else if ((lead & 0xE0) == 0xC0) {
    bytes = 2; units = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    bytes = 3; units = 1;
  } else if ((lead & 0xF8) == 0xF0) {
    bytes = 4; units = 2;
  } else {
    bytes = 1; units = 1;
  }
}

// Whether every byte is below 0x80: then each byte is one character of one
// UTF-16 unit, and the character walk below is not needed.
bool IsAscii(std::string_view text) {
  unsigned char seen = 0;
  for (const char c : text) seen |= static_cast<unsigned char>(c);
  return seen < 0x80;
}

// The first characters of a cut text, for the warning.
std::string Preview(std::string_view text) {
  constexpr std::size_t kChars = 40;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < kChars && pos < text.size(); ++n) {
    std::size_t bytes = 0, units = 0;
    SequenceOf(static_cast<unsigned char>(text[pos]), bytes, units);
    pos += bytes;
  }
  if (pos > text.size()) pos = text.size();
  return std::string(text.substr(0, pos));
}

// The last characters of a stored text, for the line of a long cut text.
std::string Ending(std::string_view text) {
  constexpr std::size_t kChars = 40;
  std::size_t start = text.size();
  for (std::size_t n = 0; n < kChars && start > 0; ++n) {
    --start;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  }
  return std::string(text.substr(start));
}

}  // namespace

std::size_t Utf16Length(std::string_view utf8) {
  if (IsAscii(utf8)) return utf8.size();
  std::size_t total = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    std::size_t bytes = 0, units = 0;
    SequenceOf(static_cast<unsigned char>(utf8[pos]), bytes, units);
    pos += bytes;
    total += units;
  }
  return total;
}

bool BoundedText::Append(std::string_view piece, UploadLog& log, std::string_view element) {
  if (capacity_ < 0) {
    text_.append(piece);
    units_ += Utf16Length(piece);
    return true;
  }
  // Once something was cut, later pieces are dropped too: the field keeps a
  // prefix of the text, never a text with a piece missing in its middle.
  if (truncated_) {
    KeepDropped(piece);
    return piece.empty();
  }
  const auto capacity = static_cast<std::size_t>(capacity_);
  // Most pieces are ASCII and fit: one unit per byte, nothing to cut.
  if (units_ + piece.size() <= capacity && IsAscii(piece)) {
    text_.append(piece);
    units_ += piece.size();
    return true;
  }
  // Finds how much of the piece fits, then appends that much at once.
  std::size_t pos = 0;
  std::size_t units = units_;
  while (pos < piece.size()) {
    std::size_t bytes = 0, width = 0;
    SequenceOf(static_cast<unsigned char>(piece[pos]), bytes, width);
    if (pos + bytes > piece.size()) bytes = piece.size() - pos;
    if (units + width > capacity) break;
    units += width;
    pos += bytes;
  }
  text_.append(piece.substr(0, pos));
  units_ = units;
  if (pos == piece.size()) return true;
  truncated_ = true;
  KeepDropped(piece.substr(pos));
  if (overflow_ == Overflow::Refuse) return false;
  if (!cutLogged_) {
    cutLogged_ = true;
    // With an owner, its line of the stored text completes the cut warning.
    const std::string cutText = Preview(text_ + std::string(piece.substr(pos, 160)));
    if (owner_ != nullptr)
      log.WriteLeadingMessageAbout(element, kWarning, 157, std::string(element), capacity_, cutText);
    else
      log.WriteMessageAbout(element, kWarning, 157, std::string(element), capacity_, cutText);
    if (owner_ != nullptr) WriteOwnerLine(log, element);
  }
  return false;
}

void BoundedText::WriteOwnerLine(UploadLog& log, std::string_view element) const {
  if (owner_->cutMessage != 0 && text_.size() > kShownStoredBytes) {
    const long characters = static_cast<long>(units_);
    const long bytes = static_cast<long>(text_.size());
    const std::string end = Ending(text_);
    const std::string cutOff = Preview(dropped_);
    if (owner_->recordKey != nullptr)
      log.WriteMessageAbout(element, kWarning, owner_->cutMessage, *owner_->recordKey, std::string(element),
                            characters, bytes, end, cutOff);
    else
      log.WriteMessageAbout(element, kWarning, owner_->cutMessage, std::string(element), characters, bytes, end,
                            cutOff);
    return;
  }
  if (owner_->recordKey != nullptr)
    log.WriteMessageAbout(element, kWarning, owner_->message, *owner_->recordKey, std::string(element), text_);
  else
    log.WriteMessageAbout(element, kWarning, owner_->message, std::string(element), text_);
}

void BoundedText::KeepDropped(std::string_view piece) {
  constexpr std::size_t kKept = 200;  // bytes
  if (droppedMore_) return;
  if (dropped_.size() + piece.size() <= kKept) {
    dropped_.append(piece);
    return;
  }
  // As much as fits, never splitting a character.
  std::size_t end = kKept - dropped_.size();
  while (end > 0 && (static_cast<unsigned char>(piece[end]) & 0xC0) == 0x80) --end;
  dropped_.append(piece.substr(0, end));
  droppedMore_ = true;
}

std::string BoundedText::given() const {
  std::string text = text_ + dropped_;
  if (droppedMore_) text += "...";
  return text;
}

bool BoundedText::Assign(std::string_view text, UploadLog& log, std::string_view element) {
  text_.clear();
  units_ = 0;
  truncated_ = false;
  dropped_.clear();
  droppedMore_ = false;
  return Append(text, log, element);
}

void BoundedText::Clear() {
  text_.clear();
  units_ = 0;
  truncated_ = false;
  cutLogged_ = false;
  if (!dropped_.empty() || droppedMore_) {
    dropped_.clear();
    droppedMore_ = false;
  }
}

}  // namespace zorvan
