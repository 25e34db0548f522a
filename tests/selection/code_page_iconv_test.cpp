// The published Windows-1252 table of the tests (tests/support/
// windows1252_table.h), checked once against the host's own CP1252, that of
// iconv (the C library's, which the iconv program uses), both ways: every
// byte, and every character of Unicode. glibc's CP1252 refuses the five
// undefined bytes both ways (EILSEQ), where Windows and the program map each
// byte to the control character of its own value; the test takes either of
// those two answers for them and nothing else. Every character outside the
// table is refused (EILSEQ), but for the tag characters U+E0000..U+E007F,
// which glibc drops without a byte.
#include <errno.h>
#include <iconv.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "tests/support/windows1252_table.h"

namespace {

class Iconv {
 public:
  Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Iconv() {
    if (Open()) iconv_close(handle_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Open() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // `in` converted whole into `out`; false (with errno) when iconv refuses it.
  bool Convert(const char* in, size_t inSize, char* out, size_t outSize, size_t* written) {
    iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char* inAt = const_cast<char*>(in);
    char* outAt = out;
    size_t inLeft = inSize, outLeft = outSize;
    if (iconv(handle_, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) return false;
    *written = outSize - outLeft;
    return inLeft == 0;
  }

 private:
  iconv_t handle_;
};

uint32_t FromUtf32Be(const unsigned char* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

TEST(CodePageTable, EveryByteIsIconvsCp1252) {
  Iconv decode("UTF-32BE", "CP1252");
  ASSERT_TRUE(decode.Open()) << "this host's iconv has no CP1252";
  int undefinedRefused = 0;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    unsigned char out[8];
    size_t written = 0;
    errno = 0;
    const bool converted = decode.Convert(&in, 1, reinterpret_cast<char*>(out), sizeof(out), &written);
    if (IsUndefinedInWindows1252(byte)) {
      if (!converted) {
        EXPECT_EQ(errno, EILSEQ) << "byte 0x" << std::hex << byte;
        ++undefinedRefused;
      } else {
        ASSERT_EQ(written, 4u);
        EXPECT_EQ(FromUtf32Be(out), byte) << "an undefined byte, if converted, is its own control character";
      }
      continue;
    }
    ASSERT_TRUE(converted) << "byte 0x" << std::hex << byte << " refused, errno " << std::dec << errno;
    ASSERT_EQ(written, 4u);
    EXPECT_EQ(FromUtf32Be(out), kWindows1252[byte]) << "byte 0x" << std::hex << byte;
  }
  std::printf("iconv's CP1252 refuses %d of the 5 undefined bytes\n", undefinedRefused);
}

TEST(CodePageTable, EveryCharacterOfIconvsCp1252IsInTheTableAndNoOther) {
  Iconv encode("CP1252", "UTF-32BE");
  ASSERT_TRUE(encode.Open()) << "this host's iconv has no CP1252";
  const std::map<uint32_t, unsigned char> bytes = Windows1252Bytes();
  int found = 0;
  for (uint32_t codePoint = 0; codePoint < kPastUnicode; ++codePoint) {
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) continue;  // no characters, and no UTF-32
    const unsigned char in[4] = {static_cast<unsigned char>(codePoint >> 24), static_cast<unsigned char>(codePoint >> 16),
                                 static_cast<unsigned char>(codePoint >> 8), static_cast<unsigned char>(codePoint)};
    char out[8];
    size_t written = 0;
    errno = 0;
    const bool converted = encode.Convert(reinterpret_cast<const char*>(in), 4, out, sizeof(out), &written);
    const auto published = bytes.find(codePoint);
    if (published == bytes.end()) {
      const bool undefinedsOwn = codePoint < 256 && IsUndefinedInWindows1252(codePoint);
      if (converted && undefinedsOwn) {
        EXPECT_EQ(written, 1u);
        EXPECT_EQ(static_cast<unsigned char>(out[0]), codePoint) << "U+" << std::hex << codePoint;
      } else if (converted && codePoint >= 0xE0000 && codePoint <= 0xE007F) {
        // glibc drops the tag characters on their way to a code page
        // without them: no byte, which is a refusal as well.
        EXPECT_EQ(written, 0u) << "U+" << std::hex << codePoint;
      } else {
        EXPECT_FALSE(converted) << "U+" << std::hex << codePoint << " is no character of the table";
        EXPECT_EQ(errno, EILSEQ) << "U+" << std::hex << codePoint;
      }
      continue;
    }
    ASSERT_TRUE(converted) << "U+" << std::hex << codePoint << " refused, errno " << std::dec << errno;
    ASSERT_EQ(written, 1u);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), published->second) << "U+" << std::hex << codePoint;
    ++found;
  }
  EXPECT_EQ(found, 251);
}

}  // namespace
