/*
 * Reads an icon file in two steps: ReadWholeFile gives the bytes, ReadIconFile cuts them into one
 * byte string for each directory entry, and DecodeIconBitmap turns such a string into pixels and a
 * mask. Nothing is shared between the calls but the strings and structs the caller passes on. The
 * parsers check sizes before they read fields, and report a failure as false with a reason in
 * *error. Numbers are put together byte by byte, low byte first, through Word and Dword.
 */
#include "icon_image.h"

#include <cstdio>

namespace icontest {

namespace {

// The casts come first because char may be signed: a byte of 0xFF would otherwise widen to -1 and
// set all the higher bits.
uint32_t Word(const std::string& bytes, size_t at) {
  return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8;
}

uint32_t Dword(const std::string& bytes, size_t at) { return Word(bytes, at) | Word(bytes, at + 2) << 16; }

// Bytes in a row, rounded up to whole 32-bit units: 16 pixels at 1 bit need 2 bytes but take 4,
// and at 24 bits they take 48.
size_t RowStride(int width, int bitCount) { return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4; }

// The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12, so byte 1 is
// shifted by 0 and gives its low half. Works for depths of 1, 4 and 8, where no pixel crosses a
// byte.
int BitsAt(const std::string& bytes, size_t rowStart, int x, int bitCount) {
  size_t bit = static_cast<size_t>(x) * bitCount;
  uint8_t byte = static_cast<uint8_t>(bytes[rowStart + bit / 8]);
  int shift = 8 - bitCount - static_cast<int>(bit % 8);
  return (byte >> shift) & ((1 << bitCount) - 1);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* contents) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  contents->clear();
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) contents->append(buffer, got);
  // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and must
  // be asked before fclose.
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

// Entries read before a failure stay in the vector, so use it only after true. A count of 0 passes
// if the file ends right after its 6 bytes.
bool ReadIconFile(const std::string& file, std::vector<IconEntry>* entries, std::string* error) {
  entries->clear();
  if (file.size() < 6) {
    *error = "shorter than the icon directory's header";
    return false;
  }
  if (Word(file, 0) != 0 || Word(file, 2) != 1) {
    *error = "not an icon directory (reserved 0, type 1)";
    return false;
  }
  size_t count = Word(file, 4);
  size_t dataStart = 6 + 16 * count;
  if (file.size() < dataStart) {
    *error = "directory entries run past the end of the file";
    return false;
  }
  size_t expectedOffset = dataStart;
  for (size_t i = 0; i < count; ++i) {
    size_t at = 6 + 16 * i;
    IconEntry entry;
    entry.width = static_cast<uint8_t>(file[at]);
    entry.height = static_cast<uint8_t>(file[at + 1]);
    entry.colourCount = static_cast<uint8_t>(file[at + 2]);
    entry.reserved = static_cast<uint8_t>(file[at + 3]);
    entry.planes = static_cast<int>(Word(file, at + 4));
    entry.bitCount = static_cast<int>(Word(file, at + 6));
    size_t size = Dword(file, at + 8);
    size_t offset = Dword(file, at + 12);
    // Images follow one another in directory order, without gaps or overlaps.
    if (offset != expectedOffset || offset + size > file.size()) {
      *error = "image " + std::to_string(i + 1) + " is not where the directory says";
      return false;
    }
    entry.bytes = file.substr(offset, size);
    expectedOffset = offset + size;
    entries->push_back(entry);
  }
  if (expectedOffset != file.size()) {
    *error = "bytes after the last image";
    return false;
  }
  return true;
}

bool DecodeIconBitmap(const std::string& bytes, IconBitmap* bitmap, std::string* error) {
  if (bytes.size() < 40 || Dword(bytes, 0) != 40) {
    *error = "no BITMAPINFOHEADER";
    return false;
  }
  int32_t width = static_cast<int32_t>(Dword(bytes, 4));
  int32_t doubledHeight = static_cast<int32_t>(Dword(bytes, 8));
  bitmap->planes = static_cast<int>(Word(bytes, 12));
  bitmap->bitCount = static_cast<int>(Word(bytes, 14));
  bitmap->compression = Dword(bytes, 16);
  bitmap->sizeImage = Dword(bytes, 20);
  uint32_t coloursUsed = Dword(bytes, 32);
  // The stored height covers colours and mask together, so it must be even: 32 means an image 16
  // high. Negative heights, which mean top-down rows, are refused.
  if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight % 2 != 0 || doubledHeight / 2 > 256) {
    *error = "implausible size " + std::to_string(width) + " x " + std::to_string(doubledHeight);
    return false;
  }
  int bitCount = bitmap->bitCount;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
    *error = "unsupported bit count " + std::to_string(bitCount);
    return false;
  }
  bitmap->width = width;
  bitmap->height = doubledHeight / 2;
  int height = bitmap->height;

  size_t paletteSize = 0;
  // A count of 0 in the header means a full table, 16 colours at 4 bits.
  if (bitCount <= 8) paletteSize = coloursUsed != 0 ? coloursUsed : (1u << bitCount);
  size_t colourStride = RowStride(width, bitCount);
  size_t maskStride = RowStride(width, 1);
  size_t colourStart = 40 + 4 * paletteSize;
  size_t maskStart = colourStart + colourStride * height;
  size_t end = maskStart + maskStride * height;
  // For 16x16 at 4 bits: colours start at 40 + 64 = 104, the mask at 104 + 128 = 232, and the end
  // is 232 + 64 = 296.
  if (bytes.size() != end) {
    *error = "the image has " + std::to_string(bytes.size()) + " bytes, its header asks for " + std::to_string(end);
    return false;
  }

  bitmap->palette.clear();
  for (size_t i = 0; i < paletteSize; ++i) {
    size_t at = 40 + 4 * i;
    Rgba entry;
    entry.blue = static_cast<uint8_t>(bytes[at]);
    entry.green = static_cast<uint8_t>(bytes[at + 1]);
    entry.red = static_cast<uint8_t>(bytes[at + 2]);
    entry.alpha = static_cast<uint8_t>(bytes[at + 3]);
    bitmap->palette.push_back(entry);
  }

  bitmap->pixels.assign(static_cast<size_t>(width) * height, Rgba());
  // -1 remains for 24 and 32 bits, which have no colour table.
  bitmap->indices.assign(static_cast<size_t>(width) * height, -1);
  bitmap->transparent.assign(static_cast<size_t>(width) * height, false);
  for (int y = 0; y < height; ++y) {
    size_t stored = static_cast<size_t>(height - 1 - y);  // bottom-up
    size_t colourRow = colourStart + stored * colourStride;
    size_t maskRow = maskStart + stored * maskStride;
    for (int x = 0; x < width; ++x) {
      size_t pixel = static_cast<size_t>(y) * width + x;
      Rgba& out = bitmap->pixels[pixel];
      if (bitCount <= 8) {
        int index = BitsAt(bytes, colourRow, x, bitCount);
        bitmap->indices[pixel] = index;
        // A table may be shorter than the depth allows: with 10 colours at 4 bits, index 12 fails
        // here and leaves the bitmap partly filled.
        if (static_cast<size_t>(index) >= paletteSize) {
          *error = "pixel " + std::to_string(x) + "," + std::to_string(y) + " uses colour " + std::to_string(index) +
                   " beyond the colour table";
          return false;
        }
        out = bitmap->palette[index];
        // The table's reserved byte is not alpha; it is kept in the palette only.
        out.alpha = 0;
      } else {
        size_t at = colourRow + static_cast<size_t>(x) * (bitCount / 8);
        out.blue = static_cast<uint8_t>(bytes[at]);
        out.green = static_cast<uint8_t>(bytes[at + 1]);
        out.red = static_cast<uint8_t>(bytes[at + 2]);
        out.alpha = bitCount == 32 ? static_cast<uint8_t>(bytes[at + 3]) : 0;
      }
      bitmap->transparent[pixel] = BitsAt(bytes, maskRow, x, 1) != 0;
    }
  }
  return true;
}

}  // namespace icontest
