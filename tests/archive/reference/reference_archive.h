// A second, independent reader and writer of the archive layout, written from the
// layout alone and kept apart from archive/, so that a test can show that
// each reads what the other writes. Simple on purpose: a byte at a time, integers
// assembled byte by byte, standard library only.
//
// Layout (all integers 32 bits, two's complement, least significant byte first):
//   header, 16 bytes: magic[4] (type tag, transformed at index 0..3), reserved[4],
//                     fileCount, firstEntryOffset (16)
//   per entry:        name[260] (stored name transformed from index 0, then 0x00),
//                     size, then size data bytes (transformed from index 0)
//   transform:        out = (NOT b) XOR key[i mod L], i counted from 0 in every run
#ifndef KRYVON_TESTS_REFERENCE_ARCHIVE_H
#define KRYVON_TESTS_REFERENCE_ARCHIVE_H

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct File {
  std::string storedName;
  std::vector<unsigned char> data;
};

// Writes the whole archive: the header with fileCount = announcedCount, then one entry
// per file in the given order, empty ones included (their size is 0). The reserved bytes
// and the unused rest of each name field are zero. A storedName of 260 bytes fills the
// field with no 0x00 (a damaged entry, for tests); longer names are cut at 260 bytes.
// Key: 1..126 bytes; an empty Key gives an empty vector.
std::vector<unsigned char> WriteArchive(const std::vector<File>& files, int32_t announcedCount, const std::string& key,
                                        const char typeTag[4]);

enum class ReadStatus { Ok, WrongKey, DamagedName, CutOffData };

struct ReadResult {
  ReadStatus status;
  int32_t fileCount;        // as the header holds it; 0 when the header is not read
  std::vector<File> files;  // the entries read; with CutOffData the last one holds its data so far
};

// Reads in the order of the reading steps: a header of fewer than 16 bytes or a magic
// that does not turn back into typeTag is WrongKey; then positions at firstEntryOffset
// and reads at most fileCount entries. Missing bytes of an entry header read as zero;
// size <= 0 is an absent entry and is skipped; the name is the run before the first 0x00
// of the 260-byte field, and a field without 0x00 is DamagedName (stop); data cut off by
// the end of the archive is CutOffData (stop). A negative firstEntryOffset is a position
// at which nothing can be read, so every entry reads as absent. An empty Key is WrongKey.
ReadResult ReadArchive(const std::vector<unsigned char>& archive, const std::string& key, const char typeTag[4]);

}  // namespace reference

#endif
