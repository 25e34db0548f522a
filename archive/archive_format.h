// The archive file (*.kvn).
//
//   archive      = ArchiveHeader, entry*        (no trailer, no checksum)
//   ArchiveHeader (16 bytes, at offset 0)
//     0   4  magic             kArchiveTypeTag, transformed at run index 0..3
//     4   4  reserved          written as zeros, ignored on reading
//     8   4  fileCount         int32: files the writer planned; <= 0: none
//     12  4  firstEntryOffset  int32: 16; the reader seeks there first
//   entry        = EntryHeader, data
//   EntryHeader (264 bytes)
//     0   260 name  stored name of n bytes (1..259) transformed from index 0,
//                   then 0x00 (not transformed), then zeros; no byte of the
//                   name may transform to 0x00 (see KeyCutPosition)
//     260 4   size  int32: data bytes that follow; <= 0: absent, no data
//   data         = `size` bytes of the file, transformed from index 0
//
// Integers are two's complement, least significant byte first; there is no
// padding anywhere. Nothing but the three kinds of run is transformed.
//
// Reading checks one thing only, the magic (Wrong-key detection: the typed
// Key must agree with the right one at the positions 0..3 mod L). A reader
// reads at most fileCount entries; an archive that ends at an entry boundary
// is complete, while an entry header cut off by the end of the file (read with
// its missing bytes as zeros) is damaged: no writer writes part of one. A name
// field without 0x00 is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/keyed_transform.h"

// The archive's type tag, shared by writer and reader.
constexpr unsigned char kArchiveTypeTag[4] = {'K', 'R', 'Y', 'V'};

constexpr int32_t kFirstEntryOffset = 16;
constexpr size_t kNameFieldSize = 260;
constexpr size_t kMaxStoredNameLength = kNameFieldSize - 1;

struct ArchiveHeader {
  unsigned char magic[4];
  unsigned char reserved[4];
  int32_t fileCount;
  int32_t firstEntryOffset;
};

struct EntryHeader {
  unsigned char name[kNameFieldSize];
  int32_t size;
};

static_assert(sizeof(ArchiveHeader) == 16, "ArchiveHeader is 16 bytes on disk");
static_assert(offsetof(ArchiveHeader, fileCount) == 8, "ArchiveHeader layout");
static_assert(offsetof(ArchiveHeader, firstEntryOffset) == 12, "ArchiveHeader layout");
static_assert(sizeof(EntryHeader) == 264, "EntryHeader is 264 bytes on disk");
static_assert(offsetof(EntryHeader, size) == 260, "EntryHeader layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the records are written as they lie in memory: little-endian only");

// File data moves through the streams in blocks of this size, one read and
// one write call each (archiving/block_streams.h).
constexpr size_t kDataBlockSize = 64 * 1024;

// ---- writing ------------------------------------------------------------------

void FillArchiveHeader(ArchiveHeader* header, int32_t fileCount, const Keystream& key);

// Fills `entry` for a stored name of 1 to 259 bytes. False for an empty or
// longer name, and for one that the Key cuts short (KeyCutPosition): every
// reader would take a shorter name, so such an entry must not be written.
bool FillEntryHeader(EntryHeader* entry, const char* storedName, int32_t size, const Keystream& key);

// A stored-name byte equal to the complement of the Key byte at its position
// transforms to 0x00, and a reader's name ends at the field's first 0x00:
// with an ordinary Key this hits ordinary characters (ß against a blank,
// an en dash against "i"). The index of the first such byte of
// `storedName`, or kNameNotCut.
constexpr size_t kNameNotCut = static_cast<size_t>(-1);
size_t KeyCutPosition(const char* storedName, const Keystream& key);

bool WriteArchiveHeader(FILE* archive, const ArchiveHeader& header);
bool WriteEntryHeader(FILE* archive, const EntryHeader& entry);

// Transforms `count` bytes of a file's data in place, the first at run index
// `firstIndex`, and writes them.
bool WriteTransformedData(FILE* archive, const Keystream& key, uint32_t firstIndex, unsigned char* data, size_t count);

// ---- reading ------------------------------------------------------------------

// Reads the 16 header bytes; false when the file has fewer (which fails the
// Wrong-key detection).
bool ReadArchiveHeader(FILE* archive, ArchiveHeader* header);

// The Wrong-key detection: the magic transformed back equals the type tag.
bool MagicMatches(const ArchiveHeader& header, const Keystream& key);

// Positions the archive at firstEntryOffset.
bool SeekFirstEntry(FILE* archive, const ArchiveHeader& header);

// Clears `entry` and reads the next header into it; bytes the file can no
// longer supply stay zero. Returns how many bytes were read (264 when whole).
size_t ReadEntryHeader(FILE* archive, EntryHeader* entry);

inline bool EntryIsPresent(const EntryHeader& entry) { return entry.size > 0; }

// Takes the stored name up to the field's first 0x00, transformed back, into
// `name` (kNameFieldSize bytes). False when the field holds no 0x00: damaged.
bool DecodeStoredName(const EntryHeader& entry, const Keystream& key, char* name);
