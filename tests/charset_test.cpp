// The text rule of both builds: sources are UTF-8, and narrow literals reach
// the program as Windows-1252 bytes, as on the German systems it is made for.
#include <gtest/gtest.h>

#include <string>

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(Charset, GermanLiteralsAreWindows1252Bytes) {
  struct Case {
    const char* literal;
    const char* bytes;
  };
  const Case cases[] = {
      {"Lösche", "4c f6 73 63 68 65"},
      {"Schließen", "53 63 68 6c 69 65 df 65 6e"},
      {"Öffnen...", "d6 66 66 6e 65 6e 2e 2e 2e"},
      {"Verschlüsseln", "56 65 72 73 63 68 6c fc 73 73 65 6c 6e"},
      {"Ää Üü", "c4 e4 20 dc fc"},
      // Characters that Windows-1252 has and Latin-1 has not.
      {"€ „“ –", "80 20 84 93 20 96"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hex(c.literal), c.bytes) << "literal " << c.literal;
  }
}

TEST(Charset, EscapesAndPlaceholdersStayAsWritten) {
  EXPECT_EQ(Hex("Füge \"%s\" hinzu...\n"), "46 fc 67 65 20 22 25 73 22 20 68 69 6e 7a 75 2e 2e 2e 0a");
}

}  // namespace
