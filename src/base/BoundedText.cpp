#include "base/BoundedText.h"

#include "base/Unicode.h"
#include "base/UploadLog.h"

namespace zorvan {
namespace {

// The first characters of a cut text, for the warning.
std::string Preview(std::string_view text) { return std::string(text.substr(0, PrefixOfCharacters(text, 40))); }

// The last characters of a stored text, for the line of a long cut text.
std::string Ending(std::string_view text) { return std::string(text.substr(StartOfLastCharacters(text, 40))); }

}  // namespace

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
  std::size_t units = 0;
  const std::size_t pos = PrefixWithinUnits(piece, units_ < capacity ? capacity - units_ : 0, &units);
  text_.append(piece.substr(0, pos));
  units_ += units;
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
  dropped_.append(piece.substr(0, PrefixWithinBytes(piece, kKept - dropped_.size())));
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
