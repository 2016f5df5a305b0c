// Which MIME types give a record its image.
#include <gtest/gtest.h>

#include "bmecat/MimeImage.h"

namespace zorvan::bmecat {
namespace {

TEST(MimeImage, JpegJpgGifAndPngAreImages) {
  for (const char* type : {"image/jpeg", "image/jpg", "image/gif", "image/png"}) EXPECT_TRUE(IsImageMimeType(type));
  for (const char* type : {"application/pdf", "image/PNG", "", "url", "image/png "})
    EXPECT_FALSE(IsImageMimeType(type)) << type;
}

}  // namespace
}  // namespace zorvan::bmecat
