#pragma once
// The image of a record (an article, a catalog group, the header): the source
// of the first MIME block whose type is an image. One file name is stored;
// the sources of later image blocks are told apart so that the record can
// log them instead of running them into one name ("one.jpgtwo.gif").
#include <string_view>

namespace zorvan {
class BoundedText;
class UploadLog;
}  // namespace zorvan

namespace zorvan::bmecat {

// Whether a MIME_TYPE text names an image: image/jpeg, image/jpg, image/gif
// or image/png, compared exactly.
bool IsImageMimeType(std::string_view type);

class FirstImage {
 public:
  // What became of a piece of MIME_SOURCE text.
  enum class Source {
    Taken,       // appended to the record's field: the first image's source
    NotImage,    // its block's type is no image (or none came before it)
    LaterImage,  // the source of an image after the first: not stored
  };

  // A MIME_TYPE text.
  void TakeType(std::string_view type) { isImage_ = IsImageMimeType(type); }
  // A piece of MIME_SOURCE text: appended to `field` while the first image's
  // source is read (cut to its capacity as every bounded field is).
  Source TakeSource(std::string_view text, BoundedText& field, UploadLog& log, std::string_view element);
  // The end of a MIME_SOURCE: once the field holds a source, later image
  // sources are not appended to it.
  void EndSource(const BoundedText& field);
  // The record is emptied.
  void Reset() {
    isImage_ = false;
    complete_ = false;
  }

  bool isImage() const { return isImage_; }

 private:
  bool isImage_ = false;
  bool complete_ = false;
};

}  // namespace zorvan::bmecat
