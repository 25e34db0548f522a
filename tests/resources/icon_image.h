// Reading icons for the resource tests: the directory of an .ico file and the
// device-independent bitmaps it holds (the same bytes that an executable
// carries as its icon images).
//
// An image is a BITMAPINFOHEADER (40 bytes, height = twice the image's),
// for 1 to 8 bits per pixel a colour table of RGBQUADs, the colour bitmap and
// the 1-bit AND mask, each row padded to 4 bytes and stored bottom-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace icontest {

// One entry of an icon directory, with the bytes it points at.
struct IconEntry {
  int width = 0;  // 0 in the directory means 256
  int height = 0;
  int colourCount = 0;
  int reserved = 0;
  int planes = 0;
  int bitCount = 0;
  std::string bytes;
};

// The header of an .ico file and its entries; false with a reason if the
// file is not a well-formed icon file (bad header, entries outside the file,
// overlapping images).
bool ReadIconFile(const std::string& file, std::vector<IconEntry>* entries, std::string* error);

bool ReadWholeFile(const std::string& path, std::string* contents);

struct Rgba {
  uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

// A decoded image, top row first.
struct IconBitmap {
  int width = 0;
  int height = 0;
  int planes = 0;
  int bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  std::vector<Rgba> palette;      // the colour table, reserved byte in alpha
  std::vector<Rgba> pixels;       // width * height; alpha only for 32 bits
  std::vector<int> indices;       // width * height, for paletted images
  std::vector<bool> transparent;  // the AND mask, width * height
};

// Decodes one image; false with a reason if the header is not that of an icon
// image or the bytes do not match the header's size exactly.
bool DecodeIconBitmap(const std::string& bytes, IconBitmap* bitmap, std::string* error);

}  // namespace icontest
