// Our records against a second reader and writer (tests/archive/reference/),
// written from the archive layout alone by someone who never saw
// archive/: each reads what the other writes, and for the same files and Key
// both write the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "tests/support/test_folder.h"
#include "tests/archive/reference/reference_archive.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// The reference functions take the tag as plain char, read four bytes and cast them to unsigned
// char, so the sign of char makes no difference.
const char* Tag() { return reinterpret_cast<const char*>(kArchiveTypeTag); }

Keystream Key(const std::string& text) {
  Keystream key;
  EXPECT_TRUE(PrepareKeystream(&key, reinterpret_cast<const unsigned char*>(text.data()), text.size()));
  return key;
}

// count is separate from files.size() so that a test can announce more entries than the archive
// holds.
Bytes OurArchive(const std::vector<reference::File>& files, int32_t count, const std::string& keyText) {
  const Keystream key = Key(keyText);
  FILE* out = OpenScratchStream();
  ArchiveHeader header;
  FillArchiveHeader(&header, count, key);
  WriteArchiveHeader(out, header);
  for (const reference::File& file : files) {
    EntryHeader entry;
    FillEntryHeader(&entry, file.storedName.c_str(), static_cast<int32_t>(file.data.size()), key);
    WriteEntryHeader(out, entry);
    // WriteTransformedData takes a pointer to writable bytes, so it gets a copy and the caller's
    // file stays plain for the later comparison.
    Bytes data = file.data;
    WriteTransformedData(out, key, 0, data.data(), data.size());
  }
  // A stream that was just written must be repositioned before it is read.
  std::rewind(out);
  Bytes bytes;
  // c is an int so that a data byte 0xFF stays distinct from EOF.
  for (int c; (c = std::fgetc(out)) != EOF;) bytes.push_back(static_cast<unsigned char>(c));
  std::fclose(out);
  return bytes;
}

std::vector<reference::File> OurReading(const Bytes& archive, const std::string& keyText) {
  const Keystream key = Key(keyText);
  FILE* in = OpenScratchStream();
  if (!archive.empty()) std::fwrite(archive.data(), 1, archive.size(), in);
  std::rewind(in);
  std::vector<reference::File> files;
  ArchiveHeader header;
  // The order matters: the first entry is sought after the magic has matched, and a failure in any
  // of the three steps gives an empty list.
  if (ReadArchiveHeader(in, &header) && MagicMatches(header, key) && SeekFirstEntry(in, header)) {
    for (int32_t i = 0; i < header.fileCount; ++i) {
      EntryHeader entry;
      ReadEntryHeader(in, &entry);
      if (!EntryIsPresent(entry)) continue;
      char name[kNameFieldSize];
      if (!DecodeStoredName(entry, key, name)) break;
      Bytes data(entry.size);
      // fread may deliver fewer bytes than the entry announces; the vector then shrinks to what
      // was there.
      data.resize(std::fread(data.data(), 1, data.size(), in));
      TransformBlock(key, 0, data.data(), data.size());
      files.push_back({name, data});
    }
  }
  std::fclose(in);
  return files;
}

struct Case {
  const char* name;
  std::string key;
  std::vector<reference::File> files;
};

// No file here is empty, because the reference reader skips entries of size 0 and the counts would
// then differ. The 259-byte name is the longest that leaves room for a zero in its field.
std::vector<Case> Cases() {
  Bytes big(300000);
  // i * 7 alone repeats every 256 bytes; i >> 9 adds one more every 512, so big[0] is 0 and
  // big[512] is 1.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
  return {
      {"NoFiles", "k", {}},
      {"OneSmall", "Kx9", {{"a.txt", {'x', 'y', 'z'}}}},
      {"SubFolders", "geheim", {{"Bilder\\Alt\\c.jpg", {1, 2, 3, 4}}, {"z.doc", {0, 0xFF, 0x80}}}},
      {"GermanName", "Schlüssel", {{"Übersicht für März.txt", {'o', 'k'}}}},
      {"LongKeyLongName", std::string(126, 'Q'), {{std::string(259, 'n'), big}}},
      {"SameNameTwice", "ab", {{"same", {9}}, {"same", {9}}}},
  };
}

TEST(ArchiveInterop, BothWritersWriteTheSameBytes) {
  for (const Case& c : Cases()) {
    const int32_t count = static_cast<int32_t>(c.files.size());
    EXPECT_EQ(OurArchive(c.files, count, c.key), reference::WriteArchive(c.files, count, c.key, Tag())) << c.name;
  }
}

TEST(ArchiveInterop, TheReferenceReadsWhatWeWrite) {
  for (const Case& c : Cases()) {
    // One entry more than written is announced, so the reader has to stop at the archive's end and
    // still report Ok.
    const Bytes archive = OurArchive(c.files, static_cast<int32_t>(c.files.size()) + 1, c.key);
    const reference::ReadResult read = reference::ReadArchive(archive, c.key, Tag());
    EXPECT_EQ(read.status, reference::ReadStatus::Ok) << c.name;
    ASSERT_EQ(read.files.size(), c.files.size()) << c.name;
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(read.files[i].storedName, c.files[i].storedName) << c.name;
      EXPECT_EQ(read.files[i].data, c.files[i].data) << c.name;
    }
    // "Kx9!" has '!' at position 3, where "Kx9" wraps round to 'K', so the magic fails. "geheim!"
    // agrees with "geheim" at positions 0 to 3 and passes.
    EXPECT_EQ(reference::ReadArchive(archive, c.key + "!", Tag()).status,
              c.key.size() >= 4 ? reference::ReadStatus::Ok : reference::ReadStatus::WrongKey)
        << c.name << ": only the Key's first four positions are checked";
  }
}

TEST(ArchiveInterop, WeReadWhatTheReferenceWrites) {
  for (const Case& c : Cases()) {
    const Bytes archive = reference::WriteArchive(c.files, static_cast<int32_t>(c.files.size()), c.key, Tag());
    const std::vector<reference::File> read = OurReading(archive, c.key);
    ASSERT_EQ(read.size(), c.files.size()) << c.name;
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(read[i].storedName, c.files[i].storedName) << c.name;
      EXPECT_EQ(read[i].data, c.files[i].data) << c.name;
    }
  }
}

}  // namespace
