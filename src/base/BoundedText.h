#pragma once
// A text field with a capacity counted in UTF-16 units, as nvarchar(n) counts.
// Appending never goes past the capacity: the rest is cut at a character
// boundary, and the first cut of a field (until Clear) is logged as a warning,
// followed by a line of the field's owner that names the record and shows the
// stored text. A key field logs nothing: cutting would merge distinct keys, so
// its owner refuses the record instead (overlong()).
#include <cstddef>
#include <string>
#include <string_view>

#include "base/Unicode.h"

namespace zorvan {

class UploadLog;

// The record a field belongs to, for the line that follows its cut warning:
// `message` takes the record's key (when `recordKey` is set), the element and
// the stored text, in this order.
struct FieldOwner {
  int message = 0;
  const std::string* recordKey = nullptr;
  // For a stored text too long to be shown whole (longer than
  // kShownStoredBytes: a field of a column without a width) this line
  // replaces `message`: it takes the record's key (when set), the element,
  // the stored length in characters and in bytes, the end of the stored text
  // and the start of the text cut off. 0: `message` all the same.
  int cutMessage = 0;
};

// The longest stored text the owner's line shows whole.
inline constexpr std::size_t kShownStoredBytes = 320;

// What a field does with a text longer than its capacity.
enum class Overflow {
  Cut,     // keeps what fits and logs the cut
  Refuse,  // a key: keeps what fits, logs nothing; the owner refuses the record
};

class BoundedText {
 public:
  // A capacity below 0 means "no limit".
  static constexpr int kUnlimited = -1;

  explicit BoundedText(int capacity = kUnlimited, Overflow overflow = Overflow::Cut)
      : capacity_(capacity), overflow_(overflow) {}

  // Appends a UTF-8 piece. When it does not fit, keeps what fits and, once per
  // field until Clear(), logs message 157 naming `element` and the start of
  // the text, then the owner's line (when an owner is set). A key field logs
  // nothing. Returns false when something was cut.
  bool Append(std::string_view piece, UploadLog& log, std::string_view element);
  // Replaces the content (same cutting rule).
  bool Assign(std::string_view text, UploadLog& log, std::string_view element);
  void Clear();
  // The record the field belongs to; the owner outlives the field's use.
  void SetOwner(const FieldOwner* owner) { owner_ = owner; }

  const std::string& str() const { return text_; }
  // Whether the text given was longer than the capacity (and was cut).
  bool overlong() const { return truncated_; }
  // The text as given, for a message: the stored text followed by the start
  // of what was dropped ("..." when more was dropped than is kept).
  std::string given() const;
  bool empty() const { return text_.empty(); }
  int capacity() const { return capacity_; }
  // Length in UTF-16 units.
  std::size_t units() const { return units_; }

 private:
  // Keeps the start of a dropped piece for given().
  void KeepDropped(std::string_view piece);
  // The owner's line after the cut warning.
  void WriteOwnerLine(UploadLog& log, std::string_view element) const;

  std::string text_;
  int capacity_;
  Overflow overflow_;
  const FieldOwner* owner_ = nullptr;
  std::string dropped_;  // the start of the text that did not fit
  bool droppedMore_ = false;  // more was dropped than dropped_ holds
  std::size_t units_ = 0;
  bool truncated_ = false;  // the content was cut; later pieces are dropped
  bool cutLogged_ = false;
};

}  // namespace zorvan
