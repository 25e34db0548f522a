// Checks of the reference reader and writer against the byte layout itself. Expected
// bytes are computed here as NOT (b XOR k), the second form of the transform, not by
// calling the code under test.
#include "reference_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using reference::File;
using reference::ReadArchive;
using reference::ReadResult;
using reference::ReadStatus;
using reference::WriteArchive;
using Bytes = std::vector<unsigned char>;

// Exactly four characters without a terminating zero, so it must not be used as a C string.
const char kTag[4] = {'Q', 'z', '7', 'a'};

// For 0x41 at index 1 of "Kx9" the key byte is 'x' = 0x78: 0x41 XOR 0x78 is 0x39, and its
// complement is 0xC6.
unsigned char Expect(unsigned char b, std::size_t i, const std::string& key) {
  return static_cast<unsigned char>(~(b ^ static_cast<unsigned char>(key[i % key.size()])));
}

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Every value occurs once, so some byte turns into 0x00 under whatever key is used, and data must
// not end there. The counter is an int because an unsigned char would never reach 256.
Bytes AllByteValues() {
  Bytes b;
  for (int i = 0; i < 256; ++i) b.push_back(static_cast<unsigned char>(i));
  return b;
}

// The caller must make sure that four bytes are present at off. Values above 0x7FFFFFFF have 2 to
// the 32nd subtracted in 64 bits, so FF FF FF FF gives -1.
int32_t Int32At(const Bytes& a, std::size_t off) {
  uint32_t u = static_cast<uint32_t>(a[off]) | (static_cast<uint32_t>(a[off + 1]) << 8) |
               (static_cast<uint32_t>(a[off + 2]) << 16) | (static_cast<uint32_t>(a[off + 3]) << 24);
  return static_cast<int32_t>(static_cast<int64_t>(u) - (u > 0x7FFFFFFFu ? 4294967296LL : 0));
}

TEST(ReferenceArchive, ThreeByteFileNamedATxtTakes267Bytes) {
  const std::string key = "Kx9";
  const Bytes data = {0x00, 0x41, 0xFF};
  Bytes a = WriteArchive({{"a.txt", data}}, 1, key, kTag);

  // 267 is 260 for the name field, 4 for the size and 3 for the data. This is an ASSERT because
  // the checks below index into the vector.
  ASSERT_EQ(a.size(), 16u + 267u);
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(a[i], Expect(static_cast<unsigned char>(kTag[i]), i, key)) << "magic byte " << i;
  // The count 1 and the first entry's offset 16, both stored untransformed.
  EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 16), (Bytes{1, 0, 0, 0, 16, 0, 0, 0}));

  const std::size_t e = 16;
  const std::string name = "a.txt";
  for (std::size_t i = 0; i < name.size(); ++i)
    EXPECT_EQ(a[e + i], Expect(static_cast<unsigned char>(name[i]), i, key)) << "name byte " << i;
  // The first byte after the five of the name is a plain zero, not a transformed one.
  EXPECT_EQ(a[e + 5], 0x00);
  EXPECT_EQ(Bytes(a.begin() + e + 260, a.begin() + e + 264), (Bytes{3, 0, 0, 0}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(a[e + 264 + i], Expect(data[i], i, key)) << "data byte " << i;
}

TEST(ReferenceArchive, HeaderIntegersAreLittleEndianTwosComplement) {
  const struct {
    int32_t count;
    Bytes bytes;
  } cases[] = {
      {0, {0, 0, 0, 0}},
      {3, {3, 0, 0, 0}},
      {0x01020304, {4, 3, 2, 1}},
      {-1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {-2, {0xFE, 0xFF, 0xFF, 0xFF}},
      {INT32_MIN, {0, 0, 0, 0x80}},
      {INT32_MAX, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    Bytes a = WriteArchive({}, c.count, "k", kTag);
    ASSERT_EQ(a.size(), 16u);
    EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 12), c.bytes) << c.count;
    // The count comes back unchanged even when it is negative or far above the number of entries.
    // With INT32_MAX the reader still ends at once, as position 16 is already the end.
    EXPECT_EQ(ReadArchive(a, "k", kTag).fileCount, c.count);
  }
}

TEST(ReferenceArchive, TransformTurnsZeroKeyByteAndComplementIntoKnownBytes) {
  const unsigned char k = 0x5A;
  const std::string key(1, static_cast<char>(k));
  Bytes a = WriteArchive({{"n", {0x00, k, static_cast<unsigned char>(~k)}}}, 1, key, kTag);
  ASSERT_EQ(a.size(), 16u + 264u + 3u);
  // Data begins at 280, after 16 header and 264 entry header bytes. Under 0x5A the three bytes
  // become A5, FF and 00.
  EXPECT_EQ(Bytes(a.begin() + 280, a.end()), (Bytes{static_cast<unsigned char>(~k), 0xFF, 0x00}));
}

TEST(ReferenceArchive, EveryRunStartsAtIndexZero) {
  const std::string key = "abcdefg";  // longer than the runs, so an index carried over shows
  const File f{"x.bin", {1, 2, 3}};
  Bytes a = WriteArchive({f, f}, 2, key, kTag);
  const std::size_t first = 16, second = 16 + 264 + 3;
  ASSERT_EQ(a.size(), second + 264 + 3);
  // Equal files must give equal entries. An index running on through the first entry's 267 bytes
  // would start the second at 267 % 7 = 1, with 'b' instead of 'a'.
  EXPECT_EQ(Bytes(a.begin() + first, a.begin() + first + 267), Bytes(a.begin() + second, a.begin() + second + 267));
  EXPECT_EQ(a[first], Expect('x', 0, key));
  // An index carried over from the five-byte name would use key[5] here.
  EXPECT_EQ(a[first + 264], Expect(1, 0, key));
}

TEST(ReferenceArchive, NameOf259BytesEndsInLastByteOfField) {
  const std::string name(259, 'n');
  Bytes a = WriteArchive({{name, {7}}}, 1, "key", kTag);
  // No byte of this key is the complement of 'n', so a zero here could not come from the
  // transform.
  EXPECT_NE(a[16 + 258], 0x00);
  EXPECT_EQ(a[16 + 259], 0x00);
  ReadResult r = ReadArchive(a, "key", kTag);
  ASSERT_EQ(r.status, ReadStatus::Ok);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].storedName, name);
}

// The key of 0xE4 bytes and the name starting with 0xFC show that characters which are negative as
// signed char survive. That name is split into two literals because "be" would otherwise be read
// as more hex digits of \xFC.
TEST(ReferenceArchive, RoundTripKeepsNamesAndContents) {
  const struct {
    const char* what;
    std::string key;
    std::vector<File> files;
  } cases[] = {
      {"one-byte key", "\x01", {{"a.txt", Of("hello")}, {"Ordner\\b.dat", AllByteValues()}}},
      {"four-byte key", "Geheim!", {{"x", {0xFF}}, {"y\\z\\w.bin", Bytes(1000, 0x00)}}},
      {"126-byte key",
       std::string(126, '\xE4'),
       {{"\xFC"
         "ber.txt",
         AllByteValues()}}},
      {"no files", "k", {}},
  };
  for (const auto& c : cases) {
    Bytes a = WriteArchive(c.files, static_cast<int32_t>(c.files.size()), c.key, kTag);
    ReadResult r = ReadArchive(a, c.key, kTag);
    ASSERT_EQ(r.status, ReadStatus::Ok) << c.what;
    EXPECT_EQ(r.fileCount, static_cast<int32_t>(c.files.size())) << c.what;
    ASSERT_EQ(r.files.size(), c.files.size()) << c.what;
    // Names and data are compared by position, so the order of the files counts too.
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(r.files[i].storedName, c.files[i].storedName) << c.what;
      EXPECT_EQ(r.files[i].data, c.files[i].data) << c.what;
    }
  }
}

TEST(ReferenceArchive, WrongKeyIsJudgedByMagicAlone) {
  // The key has seven bytes, so the four that the magic uses are a true part of it and the rest
  // can differ unnoticed.
  const Bytes good = WriteArchive({{"a", {1}}}, 1, "abcdXYZ", kTag);
  // The 15-byte archive is one byte short of a header and is refused although its magic would
  // match. "Qz7b" differs from kTag in its last character, so all four magic bytes have to be
  // compared.
  const struct {
    const char* what;
    Bytes archive;
    std::string key;
    ReadStatus status;
  } cases[] = {
      {"right key", good, "abcdXYZ", ReadStatus::Ok},
      {"differs at position 2", good, "abXdXYZ", ReadStatus::WrongKey},
      {"same first four bytes", good, "abcdQ", ReadStatus::Ok},
      {"other tag", WriteArchive({}, 0, "abcdXYZ", "Qz7b"), "abcdXYZ", ReadStatus::WrongKey},
      {"15 bytes", Bytes(good.begin(), good.begin() + 15), "abcdXYZ", ReadStatus::WrongKey},
      {"empty file", Bytes(), "abcdXYZ", ReadStatus::WrongKey},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadArchive(c.archive, c.key, kTag).status, c.status) << c.what;
}

TEST(ReferenceArchive, KeyAgreeingAtPositionsZeroToThreeModLengthPasses) {
  // "abab" repeats "ab" at every index, so it reads everything right.
  const File f{"name.txt", Of("contents")};
  ReadResult r = ReadArchive(WriteArchive({f}, 1, "ab", kTag), "abab", kTag);
  ASSERT_EQ(r.status, ReadStatus::Ok);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].storedName, f.storedName);
  EXPECT_EQ(r.files[0].data, f.data);

  // A Key that only begins like the right one passes, then turns names into other bytes.
  r = ReadArchive(WriteArchive({f}, 1, "abcdXYZ", kTag), "abcdQ", kTag);
  ASSERT_EQ(r.status, ReadStatus::Ok);
  // The entry is still found, since the size is not transformed and the name's end is sought in
  // the stored bytes.
  ASSERT_EQ(r.files.size(), 1u);
  // The first four characters come out right. At index 4 the keys have 'X' and 'Q', so '.' (0x2E)
  // turns into 0x27, an apostrophe.
  EXPECT_NE(r.files[0].storedName, f.storedName);
}

TEST(ReferenceArchive, ReservedBytesAndOffsetAreHonoured) {
  const std::string key = "k3y";
  Bytes a = WriteArchive({{"a", {1, 2}}}, 1, key, kTag);
  // Reserved bytes other than zero must not change the result.
  for (std::size_t i = 4; i < 8; ++i) a[i] = 0xC3;
  ReadResult r = ReadArchive(a, key, kTag);
  ASSERT_EQ(r.status, ReadStatus::Ok);
  ASSERT_EQ(r.files.size(), 1u);

  // Five stray bytes between header and first entry, with firstEntryOffset 21.
  Bytes moved(a.begin(), a.begin() + 16);
  // Byte 12 is the lowest byte of the offset: 16 + 5 = 21, and the three above it stay 0.
  moved[12] = 21;
  moved.insert(moved.end(), 5, 0xEE);
  moved.insert(moved.end(), a.begin() + 16, a.end());
  r = ReadArchive(moved, key, kTag);
  ASSERT_EQ(r.status, ReadStatus::Ok);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].storedName, "a");
  EXPECT_EQ(r.files[0].data, (Bytes{1, 2}));
}

TEST(ReferenceArchive, FileCountBoundsTheEntriesRead) {
  const std::string key = "k";
  const std::vector<File> two = {{"a", {1}}, {"b", {2, 2}}};
  // The field read is the number of entries expected back, which is the smaller of the announced
  // and the stored ones, and 0 for a negative count.
  const struct {
    const char* what;
    int32_t count;
    std::size_t read;
  } cases[] = {
      {"announces three, holds two", 3, 2},
      {"announces the maximum, holds two", INT32_MAX, 2},
      {"announces one", 1, 1},
      {"announces zero", 0, 0},
      {"announces minus one", -1, 0},
  };
  for (const auto& c : cases) {
    ReadResult r = ReadArchive(WriteArchive(two, c.count, key, kTag), key, kTag);
    // A count that is too high is no error: after the second entry the position is at the end and
    // the loop stops. With a count of one, the rest of the archive is left unread, also without an
    // error.
    EXPECT_EQ(r.status, ReadStatus::Ok) << c.what;
    // fileCount repeats the header's number and is not corrected to the entries found.
    EXPECT_EQ(r.fileCount, c.count) << c.what;
    ASSERT_EQ(r.files.size(), c.read) << c.what;
    for (std::size_t i = 0; i < c.read; ++i) EXPECT_EQ(r.files[i].storedName, two[i].storedName);
  }
}

TEST(ReferenceArchive, EmptyDataIsWrittenAsAbsentEntryAndSkipped) {
  const std::string key = "k";
  Bytes a = WriteArchive({{"leer", {}}, {"b", {9}}}, 2, key, kTag);
  ASSERT_EQ(a.size(), 16u + 264u + 264u + 1u);
  // The name "leer" is written all the same; the size 0 alone makes the entry absent.
  EXPECT_EQ(Int32At(a, 16 + 260), 0);
  ReadResult r = ReadArchive(a, key, kTag);
  ASSERT_EQ(r.status, ReadStatus::Ok);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].storedName, "b");

  // A negative size is absent too: its 264 bytes are passed over, nothing more.
  a[16 + 260] = 0xFF;
  a[16 + 261] = 0xFF;
  a[16 + 262] = 0xFF;
  a[16 + 263] = 0xFF;
  r = ReadArchive(a, key, kTag);
  ASSERT_EQ(r.status, ReadStatus::Ok);
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].storedName, "b");
}

TEST(ReferenceArchive, NameByteThatTransformsToZeroEndsTheNameOnly) {
  const std::string key = "kq";
  std::string name = "a";
  // 'q' is 0x71, so this character is 0x8E; its complement XOR 0x71 gives 0.
  name.push_back(static_cast<char>(~key[1]));  // index 1 turns into 0x00
  name += "c";
  Bytes a = WriteArchive({{name, {1}}, {"next", {2, 3}}}, 2, key, kTag);
  EXPECT_EQ(a[16 + 1], 0x00);
  ReadResult r = ReadArchive(a, key, kTag);
  ASSERT_EQ(r.status, ReadStatus::Ok);
  ASSERT_EQ(r.files.size(), 2u);
  // The zero at index 1 cuts the name, and the 'c' behind it is lost.
  EXPECT_EQ(r.files[0].storedName, "a");
  // The name field has a fixed width, so a name that ends early does not shift the size, the data
  // or the next entry.
  EXPECT_EQ(r.files[1].storedName, "next");
  EXPECT_EQ(r.files[1].data, (Bytes{2, 3}));
}

TEST(ReferenceArchive, DamageStopsWhereTheFormatSays) {
  const std::string key = "Schl";
  const std::vector<File> files = {{"a", {1, 2, 3}}, {"b", {4, 5, 6, 7}}};
  const Bytes whole = WriteArchive(files, 2, key, kTag);
  const std::size_t second = 16 + 264 + 3;  // offset of the second EntryHeader
  // Copies the first n of the archive's 551 bytes; n must not exceed that.
  const auto cut = [&](std::size_t n) { return Bytes(whole.begin(), whole.begin() + n); };

  Bytes noZero = whole;
  // Only the second name field is overwritten. Its size stays 4, which matters because an entry
  // with size 0 would be skipped before its name is looked at.
  std::fill(noZero.begin() + second, noZero.begin() + second + 260, 0x41);

  // A cut at second + 100 leaves the size at 0, so the entry is absent and the status Ok. At
  // second + 261 the lowest size byte is there and the missing three read as zero: the size is 4
  // with no data behind it, hence CutOffData. At second + 266 two of the four data bytes are left.
  const struct {
    const char* what;
    Bytes archive;
    ReadStatus status;
    std::vector<File> files;
  } cases[] = {
      {"whole", whole, ReadStatus::Ok, files},
      {"ends after first entry", cut(second), ReadStatus::Ok, {files[0]}},
      {"cut inside second name field", cut(second + 100), ReadStatus::Ok, {files[0]}},
      {"cut inside second size", cut(second + 261), ReadStatus::CutOffData, {files[0], {"b", {}}}},
      {"cut after second size", cut(second + 264), ReadStatus::CutOffData, {files[0], {"b", {}}}},
      {"cut inside second data", cut(second + 266), ReadStatus::CutOffData, {files[0], {"b", {4, 5}}}},
      {"cut inside first data", cut(16 + 265), ReadStatus::CutOffData, {{"a", {1}}}},
      {"second name without zero", noZero, ReadStatus::DamagedName, {files[0]}},
  };
  for (const auto& c : cases) {
    ReadResult r = ReadArchive(c.archive, key, kTag);
    EXPECT_EQ(r.status, c.status) << c.what;
    ASSERT_EQ(r.files.size(), c.files.size()) << c.what;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(r.files[i].storedName, c.files[i].storedName) << c.what;
      // For cut-off data this also checks that the bytes before the cut are kept and correctly
      // transformed.
      EXPECT_EQ(r.files[i].data, c.files[i].data) << c.what;
    }
  }
}

TEST(ReferenceArchive, NameOf260BytesIsWrittenWithoutZero) {
  // 'd' under 'k' is stored as 0xF0, so the full field holds no zero at all.
  Bytes a = WriteArchive({{"ok", {1}}, {std::string(260, 'd'), {2}}}, 2, "k", kTag);
  ReadResult r = ReadArchive(a, "k", kTag);
  EXPECT_EQ(r.status, ReadStatus::DamagedName);
  // The entry before the damaged one is kept, while the damaged one is not added.
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].storedName, "ok");
}

}  // namespace
