#include "archive/archive_format.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

Keystream Key(const std::string& text) {
  Keystream key;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
  // after a failure the test goes on with the key as it is.
  EXPECT_TRUE(PrepareKeystream(&key, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  return key;
}

// A temporary stream; the file is gone when it is closed.
struct TempStream {
  FILE* file = OpenScratchStream();
  ~TempStream() {
    if (file) std::fclose(file);
  }
  Bytes Contents() {
    // A stream that was just written must be flushed or repositioned before it is read. The
    // reading leaves the position at the end.
    std::fflush(file);
    std::rewind(file);
    Bytes out;
    int c;
    while ((c = std::fgetc(file)) != EOF) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  void Fill(const Bytes& bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    // Puts the position back to byte 0, where the reading steps expect the header.
    std::rewind(file);
  }
};

struct StoredFile {
  std::string name;
  Bytes data;
};

// Writes an archive through the writing steps, as the encryption job will.
Bytes WriteArchive(const std::vector<StoredFile>& files, const Keystream& key, int32_t fileCount) {
  TempStream archive;
  EXPECT_NE(archive.file, nullptr);
  ArchiveHeader header;
  // The count is a parameter of its own, so that a test can announce more or fewer entries than it
  // stores.
  FillArchiveHeader(&header, fileCount, key);
  EXPECT_TRUE(WriteArchiveHeader(archive.file, header));
  for (const StoredFile& file : files) {
    EntryHeader entry;
    EXPECT_TRUE(FillEntryHeader(&entry, file.name.c_str(), static_cast<int32_t>(file.data.size()), key));
    EXPECT_TRUE(WriteEntryHeader(archive.file, entry));
    // A copy is handed over, so the caller's plain bytes stay available for comparison.
    Bytes data = file.data;
    // The index starts at 0 for each file, and ReadArchive must use the same start to get the data
    // back.
    EXPECT_TRUE(WriteTransformedData(archive.file, key, 0, data.data(), data.size()));
  }
  return archive.Contents();
}

struct ReadResult {
  bool magicOk = false;
  bool damagedName = false;
  bool cutOff = false;
  std::vector<StoredFile> files;
};

// Reads an archive through the reading steps, as the decryption job will.
ReadResult ReadArchive(const Bytes& bytes, const Keystream& key) {
  TempStream archive;
  archive.Fill(bytes);
  ReadResult result;
  ArchiveHeader header;
  // A short header and a failed key check look the same to the caller: magicOk stays false and no
  // entry is read.
  if (!ReadArchiveHeader(archive.file, &header) || !MagicMatches(header, key)) return result;
  result.magicOk = true;
  EXPECT_TRUE(SeekFirstEntry(archive.file, header));
  for (int32_t i = 0; i < header.fileCount; ++i) {
    EntryHeader entry;
    size_t got = ReadEntryHeader(archive.file, &entry);
    // An absent entry is passed over rather than ending the loop, so the remaining announced
    // entries are still tried.
    if (!EntryIsPresent(entry)) continue;
    char name[kNameFieldSize];
    if (!DecodeStoredName(entry, key, name)) {
      result.damagedName = true;
      return result;
    }
    Bytes data(entry.size);
    size_t n = std::fread(data.data(), 1, data.size(), archive.file);
    TransformBlock(key, 0, data.data(), data.size());
    result.files.push_back({name, data});
    // The file was added before this check, so a cut-off file is still in the result, at its
    // announced length.
    if (got < sizeof(entry) || n < data.size()) {
      result.cutOff = true;
      return result;
    }
  }
  return result;
}

// Works from the Key's own bytes instead of a prepared Keystream, which gives the tests a second
// way to reach each expected byte.
unsigned char T(unsigned char byte, uint32_t index, const std::string& key) {
  return KeyedTransform(byte, index, reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

TEST(ArchiveFormat, ThreeByteFileNamedATxtTakes267BytesAsLaidOut) {
  const std::string k = "Kx9";
  const Bytes archive = WriteArchive({{"a.txt", B("xyz")}}, Key(k), 1);
  // 267 is 260 bytes of name field, 4 of size and 3 of data; the 16 before it are the archive
  // header.
  ASSERT_EQ(archive.size(), 16u + 267u);

  // ArchiveHeader.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(archive[i], T(kArchiveTypeTag[i], i, k)) << "magic " << i;
  // Four reserved bytes, the file count 1 and the first entry's offset 16, the numbers with their
  // low byte first.
  const Bytes rest = {0, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0};
  EXPECT_EQ(Bytes(archive.begin() + 4, archive.begin() + 16), rest);

  // EntryHeader and data.
  const unsigned char* entry = archive.data() + 16;
  const std::string name = "a.txt";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entry[i], T(name[i], i, k)) << "name " << i;
  // From the name's end on, the field holds plain zeros, not transformed ones.
  for (int i = 5; i < 260; ++i) ASSERT_EQ(entry[i], 0) << "name field byte " << i;
  EXPECT_EQ(Bytes(entry + 260, entry + 264), (Bytes{3, 0, 0, 0}));
  // The data is transformed from index 0 again, not from where the name stopped.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entry[264 + i], T("xyz"[i], i, k)) << "data " << i;
}

TEST(ArchiveFormat, LengthIsHeaderPlusEntriesPlusSizes) {
  const Keystream key = Key("k");
  struct Case {
    std::vector<StoredFile> files;
  };
  const Case cases[] = {
      {{}},
      {{{"x", Bytes(1, 7)}}},
      {{{"a", Bytes(10, 1)}, {"dir\\b", Bytes(70000, 2)}, {"c", Bytes(3, 3)}}},
  };
  for (const Case& c : cases) {
    size_t sizes = 0;
    for (const StoredFile& f : c.files) sizes += f.data.size();
    const Bytes archive = WriteArchive(c.files, key, static_cast<int32_t>(c.files.size()));
    // The three cases come to 16, 281 and 70821 bytes; the last is 16 + 3 * 264 + 70013.
    EXPECT_EQ(archive.size(), 16 + 264 * c.files.size() + sizes) << c.files.size() << " entries";
  }
}

TEST(ArchiveFormat, RoundTripRestartsIndexForEveryRun) {
  const Keystream key = Key("abc");
  const std::vector<StoredFile> files = {{"same.bin", B("payload")}, {"same.bin", B("payload")}};
  const Bytes archive = WriteArchive(files, key, 2);
  // The same file stored twice gives two identical data runs.
  const size_t first = 16 + 264, second = first + 7 + 264;
  // The runs start at 280 and 551. Had the index run on from the first run, the second would begin
  // at 7, which in a 3-byte Key falls on 'b' instead of 'a'.
  EXPECT_EQ(Bytes(archive.begin() + first, archive.begin() + first + 7),
            Bytes(archive.begin() + second, archive.begin() + second + 7));
  const ReadResult read = ReadArchive(archive, key);
  ASSERT_TRUE(read.magicOk);
  ASSERT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.files[1].name, "same.bin");
  EXPECT_EQ(read.files[1].data, B("payload"));
}

TEST(ArchiveFormat, ThreeAnnouncedTwoStoredEndingAtABoundaryReadsComplete) {
  const Keystream key = Key("key");
  // The third pass meets the end of the stream exactly where an entry would begin, so it finds
  // nothing present and does not count as a cut.
  const ReadResult read = ReadArchive(WriteArchive({{"a", B("1")}, {"b", B("22")}}, key, 3), key);
  ASSERT_TRUE(read.magicOk);
  EXPECT_FALSE(read.cutOff);
  ASSERT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.files[0].name, "a");
  EXPECT_EQ(read.files[1].data, B("22"));
}

TEST(ArchiveFormat, EntryBeyondTheEndReadsAsAbsent) {
  TempStream empty;
  EntryHeader entry;
  // Filled with a nonzero pattern first, so that a size of 0 can only come from the read itself.
  std::memset(&entry, 0xEE, sizeof(entry));
  EXPECT_EQ(ReadEntryHeader(empty.file, &entry), 0u);
  EXPECT_EQ(entry.size, 0);
  EXPECT_FALSE(EntryIsPresent(entry));
}

TEST(ArchiveFormat, ZeroOrNegativeFileCountReadsNoEntry) {
  const Keystream key = Key("key");
  // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
  // and the list needs one common type.
  for (int32_t count : {0, -1, -2147483647 - 1}) {
    const ReadResult read = ReadArchive(WriteArchive({{"a", B("1")}}, key, count), key);
    EXPECT_TRUE(read.magicOk);
    EXPECT_TRUE(read.files.empty()) << "fileCount " << count;
  }
}

TEST(ArchiveFormat, HeaderShorterThan16BytesFailsTheKeyCheck) {
  const Keystream key = Key("key");
  const Bytes whole = WriteArchive({}, key, 0);
  // With 15 bytes the four magic bytes are all there, yet the header must still be refused.
  for (size_t length : {0u, 1u, 4u, 15u}) {
    TempStream archive;
    archive.Fill(Bytes(whole.begin(), whole.begin() + length));
    ArchiveHeader header;
    EXPECT_FALSE(ReadArchiveHeader(archive.file, &header)) << length << " bytes";
  }
  // The full 16 bytes pass even without entries, so the failures above are due to length alone.
  EXPECT_TRUE(ReadArchive(whole, key).magicOk);
}

TEST(ArchiveFormat, ReservedBytesAreIgnored) {
  const Keystream key = Key("key");
  Bytes archive = WriteArchive({{"a", B("data")}}, key, 1);
  // Sets bytes 4 to 7 to 0xA4 to 0xA7.
  for (int i = 4; i < 8; ++i) archive[i] = static_cast<unsigned char>(0xA0 + i);
  const ReadResult read = ReadArchive(archive, key);
  ASSERT_TRUE(read.magicOk);
  ASSERT_EQ(read.files.size(), 1u);
  EXPECT_EQ(read.files[0].data, B("data"));
}

TEST(ArchiveFormat, ReaderPositionsAtFirstEntryOffset) {
  const Keystream key = Key("key");
  Bytes archive = WriteArchive({{"a", B("data")}}, key, 1);
  // Five stray bytes move the first entry from 16 to 21, and the low byte of the offset field is
  // set to match. A reader that simply went on after the header would take them for the start of
  // the name.
  archive.insert(archive.begin() + 16, {0xDE, 0xAD, 0xBE, 0xEF, 0x55});
  archive[12] = 21;
  const ReadResult read = ReadArchive(archive, key);
  ASSERT_EQ(read.files.size(), 1u);
  EXPECT_EQ(read.files[0].name, "a");
}

TEST(ArchiveFormat, NameOf259BytesEndsAtTheFieldsLastByte) {
  const Keystream key = Key("k");
  const std::string name(259, 'n');
  EntryHeader entry;
  ASSERT_TRUE(FillEntryHeader(&entry, name.c_str(), 1, key));
  // The name fills indexes 0 to 258, which leaves exactly one byte, index 259, for the zero.
  EXPECT_EQ(entry.name[258], T('n', 258, "k"));
  EXPECT_EQ(entry.name[259], 0);
  char decoded[kNameFieldSize];
  ASSERT_TRUE(DecodeStoredName(entry, key, decoded));
  EXPECT_EQ(std::string(decoded), name);

  EXPECT_FALSE(FillEntryHeader(&entry, std::string(260, 'n').c_str(), 1, key));
}

TEST(ArchiveFormat, NameByteThatTransformsToZeroEndsTheNameButNotTheLayout) {
  // A byte equal to the complement of its key byte turns into 0x00: here the
  // third name byte, under the key byte 'z'. This writer refuses such a
  // name; another writer may store it, and the reader then ends the name at
  // that byte and still finds the next entry.
  const std::string k = "xyz";
  const Keystream key = Key(k);
  const char bad = static_cast<char>(~'z');
  const std::string name = std::string("ab") + bad + "cd";
  EntryHeader entry;
  EXPECT_FALSE(FillEntryHeader(&entry, name.c_str(), 1, key));
  Bytes archive = WriteArchive({{"abccd", B("1")}, {"next", B("2")}}, key, 2);
  archive[16 + 2] = T(static_cast<unsigned char>(bad), 2, k);
  EXPECT_EQ(archive[16 + 2], 0);
  const ReadResult read = ReadArchive(archive, key);
  ASSERT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.files[0].name, "ab");
  EXPECT_EQ(read.files[1].name, "next");
  EXPECT_EQ(read.files[1].data, B("2"));
}

// With Keys of ordinary characters, ordinary characters of German names are
// cut: each pair is a name's character and the Key character whose
// complement it is. Wherever the character stands, the writer refuses the
// name and tells the place; one place further (under another Key byte) the
// same name is stored and reads back whole.
TEST(ArchiveFormat, ANameThatTheKeyWouldCutShortIsNeverFilled) {
  const struct {
    unsigned char character;  // Windows-1252
    char keyCharacter;
    const char* what;
  } pairs[] = {
      {0xDF, ' ', "ß against a blank"},
      {0xC4, ';', "Ä"},
      {0xD6, ')', "Ö"},
      {0xDC, '#', "Ü"},
      {0x96, 'i', "en dash"},
      {0x97, 'h', "em dash"},
      {0x92, 'm', "’"},
      {0x91, 'n', "‘"},
      {0x93, 'l', "“"},
      {0x94, 'k', "”"},
      {0xA0, '_', "no-break space"},
      {0xBD, 'B', "½"},
      {0xB2, 'M', "²"},
      {0xB3, 'L', "³"},
      {0xB0, 'O', "°"},
      {0xA7, 'X', "§"},
      {0xAB, 'T', "«"},
      {0xBB, 'D', "»"},
  };
  // The filler is ASCII: under an ASCII Key no ASCII byte transforms to 0x00.
  const struct {
    std::string name;  // '#' marks the place of the character
    const char* where;
  } places[] = {
      {"#angebot.txt", "the first byte"},
      {std::string(258, 'n') + "#", "the last byte of a 259-byte name"},
      {"Ordner\\#Entwurf.docx", "right after a backslash"},
      {"Angebot # Entwurf.docx", "in the middle"},
  };
  const std::string keyBase = "0123456789+";  // 11 bytes, none of them a Key character above
  for (const auto& pair : pairs) {
    for (const auto& place : places) {
      const size_t at = place.name.find('#');
      std::string name = place.name;
      name[at] = static_cast<char>(pair.character);
      std::string cutting = keyBase;
      cutting[at % cutting.size()] = pair.keyCharacter;
      EntryHeader entry;
      EXPECT_FALSE(FillEntryHeader(&entry, name.c_str(), 1, Key(cutting))) << pair.what << ", " << place.where;
      EXPECT_EQ(KeyCutPosition(name.c_str(), Key(cutting)), at) << pair.what << ", " << place.where;

      std::string other = keyBase;
      other[(at + 1) % other.size()] = pair.keyCharacter;
      ASSERT_TRUE(FillEntryHeader(&entry, name.c_str(), 1, Key(other))) << pair.what << ", " << place.where;
      EXPECT_EQ(KeyCutPosition(name.c_str(), Key(other)), kNameNotCut);
      char decoded[kNameFieldSize];
      ASSERT_TRUE(DecodeStoredName(entry, Key(other), decoded));
      EXPECT_EQ(std::string(decoded), name) << pair.what << ", " << place.where;
    }
  }
  // The Key of the report that found it, on the names it met.
  const Keystream key = Key("mein geheimer key");
  EntryHeader entry;
  for (const char* name : {"Straße.txt", "Straßenbahn Fahrplan.pdf"}) {
    EXPECT_FALSE(FillEntryHeader(&entry, name, 1, key)) << name;
    EXPECT_EQ(KeyCutPosition(name, key), 4u) << name;
  }
  EXPECT_TRUE(FillEntryHeader(&entry, "Strasse.txt", 1, key));
  EXPECT_FALSE(FillEntryHeader(&entry, "", 1, key)) << "no name at all";
}

TEST(ArchiveFormat, NameFieldWithoutZeroIsDamaged) {
  const Keystream key = Key("k");
  Bytes archive = WriteArchive({{"a", B("1")}}, key, 1);
  // Overwrites the padding zeros too, so no terminator is left in the field. ReadArchive then
  // stops before the entry's data, which is why no file is reported.
  for (int i = 16; i < 16 + 260; ++i) archive[i] = 'Q';
  const ReadResult read = ReadArchive(archive, key);
  EXPECT_TRUE(read.damagedName);
  EXPECT_TRUE(read.files.empty());
}

TEST(ArchiveFormat, ArchiveCutInsideDataIsNoticed) {
  const Keystream key = Key("k");
  Bytes archive = WriteArchive({{"a", B("0123456789")}}, key, 1);
  // Leaves 6 of the 10 data bytes behind a complete entry header, so it is the data read that
  // comes up short.
  archive.resize(archive.size() - 4);
  const ReadResult read = ReadArchive(archive, key);
  EXPECT_TRUE(read.cutOff);
}

TEST(ArchiveFormat, KeyCheckComparesOnlyPositionsZeroToThreeModuloKeyLength) {
  struct Case {
    const char* right;
    const char* typed;
    bool passes;
  };
  const Case cases[] = {
      {"abcdef", "abcdef", true}, {"abcdef", "abcdXYZ", true},  // same first four bytes
      {"abcdef", "abcX", false},  {"abcdef", "Abcdef", false},  // case differs
      {"ab", "abab", true},                                     // b at 1 and 3 mod 4 = b at 1 and 3 mod 2
      {"aa", "a", true},                                        // a 1-byte Key repeating what "aa" repeats
      {"abc", "abcd", false},                                   // index 3: 'd' against 'a'
      {"abc", "abca", true},
  };
  for (const Case& c : cases) {
    // No entries are needed, since magicOk is settled by the header alone. At index 3 the Key
    // "abc" wraps round to 'a', which is why "abca" passes and "abcd" does not.
    const Bytes archive = WriteArchive({}, Key(c.right), 0);
    EXPECT_EQ(ReadArchive(archive, Key(c.typed)).magicOk, c.passes) << "right " << c.right << ", typed " << c.typed;
  }
}

}  // namespace
