// The type of bytes as their content shows it, whatever a name or a browser claims.
#include "platform/file_type.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(FileTypeTest, TypesFromTheBytes) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 33);
  EXPECT_EQ(FileTypeOf(png), "image/png");
  EXPECT_EQ(FileTypeOf(std::string("GIF89a\x01\0\x01\0\x80\0\0", 13)), "image/gif");
  EXPECT_EQ(FileTypeOf(std::string("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20)), "image/jpeg");
  EXPECT_EQ(FileTypeOf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n"), "application/pdf");
  EXPECT_EQ(FileTypeOf("<% Response.Write(\"x\") %>\n"), "text/plain");
  EXPECT_EQ(FileTypeOf("<html><body><script>alert(1)</script></body></html>\n"), "text/html");
  EXPECT_EQ(FileTypeOf(""), "application/x-empty");
}

}  // namespace
}  // namespace velmora
