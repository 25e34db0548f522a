// The icon files of resources/, as windres takes them into the program: the
// sizes and colour depths of each group, well-formed bitmaps whose AND mask
// and colours agree, and the same upright padlock in every image.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "icon_image.h"

#ifndef KRYVON_RESOURCES_DIR
#error "KRYVON_RESOURCES_DIR must name the resources folder"
#endif

namespace {

using icontest::IconBitmap;
using icontest::IconEntry;
using icontest::Rgba;

struct Format {
  int size;
  int bitCount;
};

struct IconFile {
  const char* name;
  std::vector<Format> formats;  // directory order
};

const IconFile kIconFiles[] = {
    // Group 110, the program's icon in the shell.
    {"kryvon.ico", {{16, 32}, {16, 8}, {32, 24}, {32, 4}}},
    // Group 112, the main window's own icon.
    {"kryvon_small.ico", {{16, 4}, {16, 32}}},
};

// The 16 colours of a 16-colour display.
const std::set<std::tuple<int, int, int>> kSystemColours = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

std::string PathOf(const char* name) { return std::string(KRYVON_RESOURCES_DIR) + "/" + name; }

bool LoadEntries(const IconFile& file, std::vector<IconEntry>* entries) {
  std::string bytes, error;
  if (!icontest::ReadWholeFile(PathOf(file.name), &bytes)) {
    ADD_FAILURE() << "cannot read " << PathOf(file.name);
    return false;
  }
  if (!icontest::ReadIconFile(bytes, entries, &error)) {
    ADD_FAILURE() << file.name << ": " << error;
    return false;
  }
  return true;
}

bool Decode(const IconEntry& entry, const std::string& where, IconBitmap* bitmap) {
  std::string error;
  if (!icontest::DecodeIconBitmap(entry.bytes, bitmap, &error)) {
    ADD_FAILURE() << where << ": " << error;
    return false;
  }
  return true;
}

std::string Describe(const IconFile& file, size_t index) {
  return std::string(file.name) + " image " + std::to_string(index + 1) + " (" +
         std::to_string(file.formats[index].size) + "x" + std::to_string(file.formats[index].size) + ", " +
         std::to_string(file.formats[index].bitCount) + " bits)";
}

TEST(IconFiles, DirectoryListsTheSizesAndDepthsOfEachGroup) {
  for (const IconFile& file : kIconFiles) {
    std::vector<IconEntry> entries;
    if (!LoadEntries(file, &entries)) continue;
    ASSERT_EQ(entries.size(), file.formats.size()) << file.name;
    for (size_t i = 0; i < entries.size(); ++i) {
      const Format& format = file.formats[i];
      const IconEntry& entry = entries[i];
      std::string where = Describe(file, i);
      EXPECT_EQ(entry.width, format.size) << where;
      EXPECT_EQ(entry.height, format.size) << where;
      EXPECT_EQ(entry.bitCount, format.bitCount) << where;
      // The colour count is the table's size below 8 bits, else 0.
      EXPECT_EQ(entry.colourCount, format.bitCount < 8 ? 1 << format.bitCount : 0) << where;
      EXPECT_EQ(entry.reserved, 0) << where;
      EXPECT_EQ(entry.planes, 1) << where;
    }
  }
}

TEST(IconFiles, EachImageIsAnIconBitmapOfItsEntry) {
  for (const IconFile& file : kIconFiles) {
    std::vector<IconEntry> entries;
    if (!LoadEntries(file, &entries)) continue;
    for (size_t i = 0; i < entries.size() && i < file.formats.size(); ++i) {
      std::string where = Describe(file, i);
      IconBitmap bitmap;
      if (!Decode(entries[i], where, &bitmap)) continue;
      EXPECT_EQ(bitmap.width, file.formats[i].size) << where;
      EXPECT_EQ(bitmap.height, file.formats[i].size) << where;
      EXPECT_EQ(bitmap.bitCount, file.formats[i].bitCount) << where;
      EXPECT_EQ(bitmap.planes, 1) << where;
      EXPECT_EQ(bitmap.compression, 0u) << where << ": not BI_RGB";
      // 0 is allowed for BI_RGB; anything else must be the bitmaps' size.
      uint32_t headerAndTable = 40 + 4 * static_cast<uint32_t>(bitmap.palette.size());
      if (bitmap.sizeImage != 0) {
        EXPECT_EQ(bitmap.sizeImage, entries[i].bytes.size() - headerAndTable) << where;
      }
    }
  }
}

TEST(IconFiles, ColourTablesSuitTheirDepth) {
  for (const IconFile& file : kIconFiles) {
    std::vector<IconEntry> entries;
    if (!LoadEntries(file, &entries)) continue;
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string where = Describe(file, i);
      IconBitmap bitmap;
      if (!Decode(entries[i], where, &bitmap)) continue;
      if (bitmap.bitCount > 8) {
        EXPECT_TRUE(bitmap.palette.empty()) << where;
        continue;
      }
      ASSERT_EQ(bitmap.palette.size(), 1u << bitmap.bitCount) << where;
      std::set<std::tuple<int, int, int>> colours;
      for (const Rgba& entry : bitmap.palette) {
        EXPECT_EQ(entry.alpha, 0) << where << ": reserved byte of a colour table entry";
        colours.insert(std::make_tuple(entry.red, entry.green, entry.blue));
      }
      EXPECT_EQ(colours.size(), bitmap.palette.size()) << where << ": repeated colours";
      if (bitmap.bitCount == 4) {
        EXPECT_EQ(colours, kSystemColours) << where << ": not the 16 system colours";
      }
    }
  }
}

// Where the AND mask makes a pixel transparent, the colour bitmap must be
// black, or XOR would tint the background there; 32-bit images carry the
// same outline in their alpha channel.
TEST(IconFiles, MaskAndColoursAgree) {
  for (const IconFile& file : kIconFiles) {
    std::vector<IconEntry> entries;
    if (!LoadEntries(file, &entries)) continue;
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string where = Describe(file, i);
      IconBitmap bitmap;
      if (!Decode(entries[i], where, &bitmap)) continue;
      size_t opaque = 0, tinted = 0, alphaDisagrees = 0;
      for (size_t p = 0; p < bitmap.pixels.size(); ++p) {
        const Rgba& pixel = bitmap.pixels[p];
        bool transparent = bitmap.transparent[p];
        if (!transparent) ++opaque;
        if (bitmap.bitCount == 32) {
          if (transparent != (pixel.alpha < 128)) ++alphaDisagrees;
        } else if (transparent && (pixel.red || pixel.green || pixel.blue)) {
          ++tinted;
        }
      }
      EXPECT_GT(opaque, 0u) << where << ": nothing drawn";
      EXPECT_LT(opaque, bitmap.pixels.size()) << where << ": no transparent pixel";
      EXPECT_EQ(tinted, 0u) << where << ": transparent pixels that are not black";
      EXPECT_EQ(alphaDisagrees, 0u) << where << ": alpha and AND mask disagree";
    }
  }
}

// The same drawing at every depth: all images of one size, in both files,
// have one outline; and it stands upright, the wide body below the shackle.
TEST(IconFiles, EveryImageShowsTheSameUprightPadlock) {
  std::map<int, std::vector<bool>> outlineBySize;
  std::map<int, std::string> firstOfSize;
  for (const IconFile& file : kIconFiles) {
    std::vector<IconEntry> entries;
    if (!LoadEntries(file, &entries)) continue;
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string where = Describe(file, i);
      IconBitmap bitmap;
      if (!Decode(entries[i], where, &bitmap)) continue;

      auto known = outlineBySize.find(bitmap.width);
      if (known == outlineBySize.end()) {
        outlineBySize[bitmap.width] = bitmap.transparent;
        firstOfSize[bitmap.width] = where;
      } else {
        EXPECT_TRUE(known->second == bitmap.transparent)
            << where << " has another outline than " << firstOfSize[bitmap.width];
      }

      // Upright: more is drawn in the lower half (the body) than in the
      // upper half (the shackle), and the top row is narrower than the body.
      std::vector<int> opaquePerRow(bitmap.height, 0);
      for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
          if (!bitmap.transparent[static_cast<size_t>(y) * bitmap.width + x]) ++opaquePerRow[y];
      int half = bitmap.height / 2;
      int upper = std::accumulate(opaquePerRow.begin(), opaquePerRow.begin() + half, 0);
      int lower = std::accumulate(opaquePerRow.begin() + half, opaquePerRow.end(), 0);
      EXPECT_GT(lower, upper) << where << ": drawn upside down";
      auto top = std::find_if(opaquePerRow.begin(), opaquePerRow.end(), [](int count) { return count > 0; });
      ASSERT_NE(top, opaquePerRow.end()) << where;
      EXPECT_LT(*top, *std::max_element(opaquePerRow.begin(), opaquePerRow.end()))
          << where << ": the top row is as wide as the body";
    }
  }
}

}  // namespace
