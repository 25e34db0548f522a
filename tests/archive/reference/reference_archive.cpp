/*
 * Builds and reads archives held completely in memory, moving strictly forward. The writer appends
 * header, name fields, sizes and data in their final order and never goes back to patch a value.
 * The reader checks the magic before it uses any header number, then moves one position through
 * the entries until the count, the end of the archive or damage stops it. Both directions share
 * one transform, whose index restarts for the magic, each name and each data run.
 */
#include "reference_archive.h"

#include <cstddef>

namespace reference {

namespace {

const std::size_t kHeaderSize = 16;
const std::size_t kNameFieldSize = 260;
const std::size_t kEntryHeaderSize = 264;

// key must not be empty, or the modulo divides by zero; both callers turn an empty key away first.
// ~b is computed as an int, and the cast keeps its low byte.
unsigned char Transform(unsigned char b, std::size_t index, const std::string& key) {
  unsigned char k = static_cast<unsigned char>(key[index % key.size()]);
  return static_cast<unsigned char>(~b ^ k);
}

void PutInt32(std::vector<unsigned char>& out, int32_t value) {
  // Shifting the unsigned value is well defined for negative numbers too: -2 gives FE FF FF FF.
  uint32_t u = static_cast<uint32_t>(value);
  out.push_back(static_cast<unsigned char>(u & 0xFFu));
  out.push_back(static_cast<unsigned char>((u >> 8) & 0xFFu));
  out.push_back(static_cast<unsigned char>((u >> 16) & 0xFFu));
  out.push_back(static_cast<unsigned char>((u >> 24) & 0xFFu));
}

int32_t GetInt32(const unsigned char* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24);
  // Two's complement without relying on an implementation-defined conversion.
  if (u <= 0x7FFFFFFFu) return static_cast<int32_t>(u);
  // For example 0xFFFFFFFE is 4294967294, less 4294967296 gives -2.
  return static_cast<int32_t>(static_cast<int64_t>(u) - 4294967296LL);
}

}  // namespace

std::vector<unsigned char> WriteArchive(const std::vector<File>& files, int32_t announcedCount, const std::string& key,
                                        const char typeTag[4]) {
  std::vector<unsigned char> out;
  if (key.empty()) return out;

  for (std::size_t i = 0; i < 4; ++i) out.push_back(Transform(static_cast<unsigned char>(typeTag[i]), i, key));
  PutInt32(out, 0);  // reserved
  PutInt32(out, announcedCount);
  PutInt32(out, static_cast<int32_t>(kHeaderSize));

  for (const File& file : files) {
    // Padding is written as raw 0x00, not transformed, because the reader looks for the end of the
    // name in the stored bytes.
    for (std::size_t i = 0; i < kNameFieldSize; ++i) {
      if (i < file.storedName.size())
        out.push_back(Transform(static_cast<unsigned char>(file.storedName[i]), i, key));
      else
        out.push_back(0x00);  // the terminating zero and the unused rest
    }
    PutInt32(out, static_cast<int32_t>(file.data.size()));
    for (std::size_t i = 0; i < file.data.size(); ++i) out.push_back(Transform(file.data[i], i, key));
  }
  return out;
}

ReadResult ReadArchive(const std::vector<unsigned char>& archive, const std::string& key, const char typeTag[4]) {
  ReadResult result;
  result.status = ReadStatus::WrongKey;
  result.fileCount = 0;
  // The size check also keeps the reads at offsets 8 and 12 inside the vector.
  if (key.empty() || archive.size() < kHeaderSize) return result;

  for (std::size_t i = 0; i < 4; ++i) {
    if (Transform(archive[i], i, key) != static_cast<unsigned char>(typeTag[i])) return result;
  }

  result.fileCount = GetInt32(&archive[8]);
  int32_t firstEntryOffset = GetInt32(&archive[12]);
  result.status = ReadStatus::Ok;

  // Nothing can be read at a negative position: treat it as the end of the archive.
  std::size_t pos = firstEntryOffset < 0 ? archive.size() : static_cast<std::size_t>(firstEntryOffset);

  for (int32_t entry = 0; entry < result.fileCount; ++entry) {
    // Past the end every further entry reads as all zero, i.e. absent: no need to go on.
    if (pos >= archive.size()) break;

    unsigned char record[kEntryHeaderSize] = {};
    // A header cut off by the end keeps zeros in its missing bytes. If the cut lies before the
    // size field, the size is 0 and the entry counts as absent.
    for (std::size_t i = 0; i < kEntryHeaderSize && pos < archive.size(); ++i, ++pos) record[i] = archive[pos];

    int32_t size = GetInt32(&record[kNameFieldSize]);
    if (size <= 0) continue;

    std::size_t nameLength = kNameFieldSize;
    for (std::size_t i = 0; i < kNameFieldSize; ++i) {
      // The test is on the stored byte, so where a name ends does not depend on the key.
      if (record[i] == 0x00) {
        nameLength = i;
        break;
      }
    }
    if (nameLength == kNameFieldSize) {
      result.status = ReadStatus::DamagedName;
      return result;
    }

    File file;
    for (std::size_t i = 0; i < nameLength; ++i)
      file.storedName.push_back(static_cast<char>(Transform(record[i], i, key)));

    std::size_t wanted = static_cast<std::size_t>(size);
    // The data grows with the bytes present, so a huge announced size in a small archive does not
    // reserve that much memory.
    for (std::size_t i = 0; i < wanted && pos < archive.size(); ++i, ++pos)
      file.data.push_back(Transform(archive[pos], i, key));

    bool cutOff = file.data.size() < wanted;
    result.files.push_back(file);
    if (cutOff) {
      result.status = ReadStatus::CutOffData;
      return result;
    }
  }
  return result;
}

}  // namespace reference
