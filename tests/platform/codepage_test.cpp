#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The C library's own conversion table is the independent reference.
TEST(CodepageTest, AgreesWithTheCLibraryForEveryCode) {
  iconv_t cd = iconv_open("UTF-32LE", "CP850");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int code = 0; code < 256; ++code) {
    char in = static_cast<char>(code);
    char32_t out = 0;
    char* in_p = &in;
    char* out_p = reinterpret_cast<char*>(&out);
    size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1)) << code;
    EXPECT_EQ(pc::cp850_from_unicode(out), code) << "U+" << std::hex << static_cast<uint32_t>(out);
  }
  iconv_close(cd);
}

TEST(CodepageTest, CharactersTheCodePageLacksHaveNoCode) {
  for (char32_t c : {char32_t{0x20AC}, char32_t{0x0100}, char32_t{0x4E2D}, char32_t{0x1F600}}) {
    EXPECT_FALSE(pc::cp850_from_unicode(c).has_value()) << static_cast<uint32_t>(c);
  }
}

}  // namespace
