#pragma once
// A text field with a capacity counted in UTF-16 units, as nvarchar(n) counts.
// Appending never goes past the capacity: the rest is cut at a character
// boundary, and the first cut of a field (until Clear) is logged as a warning.
#include <cstddef>
#include <string>
#include <string_view>

namespace zorvan {

class UploadLog;

class BoundedText {
 public:
  // A capacity below 0 means "no limit".
  static constexpr int kUnlimited = -1;

  explicit BoundedText(int capacity = kUnlimited) : capacity_(capacity) {}

  // Appends a UTF-8 piece. When it does not fit, keeps what fits and, once per
  // field until Clear(), logs message 157 naming `element` and the start of
  // the text. Returns false when something was cut.
  bool Append(std::string_view piece, UploadLog& log, std::string_view element);
  // Replaces the content (same cutting rule).
  bool Assign(std::string_view text, UploadLog& log, std::string_view element);
  void Clear();

  const std::string& str() const { return text_; }
  bool empty() const { return text_.empty(); }
  int capacity() const { return capacity_; }
  // Length in UTF-16 units.
  std::size_t units() const { return units_; }

 private:
  std::string text_;
  int capacity_;
  std::size_t units_ = 0;
  bool truncated_ = false;  // the content was cut; later pieces are dropped
  bool cutLogged_ = false;
};

// The number of UTF-16 units of a UTF-8 text (invalid bytes count one each).
std::size_t Utf16Length(std::string_view utf8);

}  // namespace zorvan
