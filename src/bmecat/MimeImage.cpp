/*
 * Sorts source texts by the latest type seen and keeps the first image's source, which may arrive
 * in several pieces until EndSource closes it.
 */
#include "bmecat/MimeImage.h"

#include "base/BoundedText.h"

namespace zorvan::bmecat {

bool IsImageMimeType(std::string_view type) {
  return type == "image/jpeg" || type == "image/jpg" || type == "image/gif" || type == "image/png";
}

FirstImage::Source FirstImage::TakeSource(std::string_view text, BoundedText& field, UploadLog& log,
                                          std::string_view element) {
  if (!isImage_) return Source::NotImage;
  if (complete_) return Source::LaterImage;
  field.Append(text, log, element);
  return Source::Taken;
}

// An empty source leaves the field open for the next image.
void FirstImage::EndSource(const BoundedText& field) { complete_ = !field.empty(); }

}  // namespace zorvan::bmecat
