#include "archive/keyed_transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

// A linear congruential generator whose unsigned product wraps on purpose. The shift takes bits 23
// to 30, since the low bits of such a generator repeat after a short period. The same seed gives
// the same bytes, and a shorter sample is the start of a longer one.
std::vector<unsigned char> Sample(size_t size, unsigned seed) {
  std::vector<unsigned char> data(size);
  for (unsigned char& b : data) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 23);
  return data;
}

// The byte form, run by run, as the reference for the block form.
std::vector<unsigned char> ByteByByte(std::vector<unsigned char> data, uint32_t firstIndex,
                                      const std::vector<unsigned char>& key) {
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = KeyedTransform(data[i], firstIndex + static_cast<uint32_t>(i), key.data(), key.size());
  }
  return data;
}

Keystream Prepared(const std::vector<unsigned char>& key) {
  Keystream stream;
  EXPECT_TRUE(PrepareKeystream(&stream, key.data(), key.size()));
  return stream;
}

TEST(KeyedTransform, SingleBytes) {
  struct Case {
    unsigned char byte, keyByte, expected;
    const char* why;
  };
  const Case cases[] = {
      {0x00, 0x5A, 0xA5, "0x00 turns into the complement of its key byte"},
      {0x5A, 0x5A, 0xFF, "a byte equal to its key byte turns into 0xFF"},
      {0xA5, 0x5A, 0x00, "a byte equal to the complement of its key byte turns into 0x00"},
      {0xFF, 0x00, 0x00, "0xFF under key byte 0x00"},
      {0x12, 0x34, 0xD9, "NOT 0x12 = 0xED, XOR 0x34"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyedTransform(c.byte, 0, &c.keyByte, 1), c.expected) << c.why;
  }
}

TEST(KeyedTransform, KeyByteIsTakenAtIndexModuloKeyLength) {
  const std::vector<unsigned char> key = Bytes("abc");
  // A 0x00 byte turns into the complement of its key byte, so the result tells which key byte was
  // used: 299 % 3 is 2, hence 'c'. The last two indices catch signed arithmetic, as 0xFFFFFFFF
  // read as -1 would give a negative remainder instead of 0.
  for (uint32_t index : {0u, 1u, 2u, 3u, 4u, 299u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_EQ(KeyedTransform(0x00, index, key.data(), key.size()), static_cast<unsigned char>(~key[index % 3]))
        << "index " << index;
  }
}

// The transform undoes itself: under 0x34, 0x12 turns into 0xD9, and NOT 0xD9 = 0x26, XOR 0x34, is
// 0x12 again. Both passes must use the same first index.
TEST(KeyedTransform, TwiceIsIdentityForEveryKeyLength) {
  for (size_t keyLength : {1u, 2u, 3u, 4u, 7u, 64u, 125u, 126u}) {
    const std::vector<unsigned char> key = Sample(keyLength, static_cast<unsigned>(keyLength));
    const Keystream stream = Prepared(key);
    const std::vector<unsigned char> original = Sample(10000, 7);
    for (uint32_t firstIndex : {0u, 1u, 5u, 4095u, 123456u}) {
      std::vector<unsigned char> data = original;
      TransformBlock(stream, firstIndex, data.data(), data.size());
      // Without this check a transform that changes nothing would pass as well.
      EXPECT_NE(data, original);
      TransformBlock(stream, firstIndex, data.data(), data.size());
      EXPECT_EQ(data, original) << "key length " << keyLength << ", first index " << firstIndex;
    }
  }
}

TEST(KeyedTransform, OneByteKeyTransformsEveryByteWithThatByte) {
  const std::vector<unsigned char> key = {0x3C};
  const Keystream stream = Prepared(key);
  std::vector<unsigned char> data = Sample(5000, 3);
  const std::vector<unsigned char> original = data;
  // With a single key byte the first index 17 must have no effect.
  TransformBlock(stream, 17, data.data(), data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    ASSERT_EQ(data[i], static_cast<unsigned char>(~original[i] ^ 0x3C)) << "byte " << i;
  }
}

TEST(KeyedTransform, BlockFormEqualsByteFormForEverySplitOfARun) {
  // Every split of a run into two blocks, for Key lengths that divide the
  // pattern evenly and that don't.
  for (size_t keyLength : {1u, 3u, 4u, 126u}) {
    const std::vector<unsigned char> key = Sample(keyLength, 11);
    const Keystream stream = Prepared(key);
    const std::vector<unsigned char> run = Sample(300, 5);
    const std::vector<unsigned char> expected = ByteByByte(run, 0, key);
    // The range includes 0 and 300, so an empty first block and an empty last block are covered
    // too; both must leave the data alone.
    for (size_t split = 0; split <= run.size(); ++split) {
      std::vector<unsigned char> data = run;
      TransformBlock(stream, 0, data.data(), split);
      // The second block goes on at index split: with 3 key bytes and a split at 100 it begins
      // with key[1].
      TransformBlock(stream, static_cast<uint32_t>(split), data.data() + split, run.size() - split);
      ASSERT_EQ(data, expected) << "key length " << keyLength << ", split at " << split;
    }
  }
}

TEST(KeyedTransform, BlocksAcrossThePatternsEnd) {
  // 126 does not divide the pattern's capacity: the pattern is 4032 bytes, so
  // runs longer than that wrap it, at odd block sizes and offsets.
  const std::vector<unsigned char> key = Sample(126, 99);
  const Keystream stream = Prepared(key);
  // The pattern must hold whole repeats of the key, here 32 of them, or the key would jump where
  // the pattern wraps.
  EXPECT_EQ(stream.size % 126, 0u);
  const std::vector<unsigned char> run = Sample(3 * 65536 + 17, 1);
  const std::vector<unsigned char> expected = ByteByByte(run, 0, key);
  // Blocks of 4031 and 4033 bytes start one byte further back or ahead in the pattern each time,
  // while blocks of 4032 start at its beginning.
  for (size_t block : {1u, 127u, 4031u, 4032u, 4033u, 65536u}) {
    std::vector<unsigned char> data = run;
    for (size_t at = 0; at < data.size(); at += block) {
      // The last block is shorter when the size does not divide the run: blocks of 65536 leave 17
      // bytes.
      size_t n = std::min(block, data.size() - at);
      TransformBlock(stream, static_cast<uint32_t>(at), data.data() + at, n);
    }
    ASSERT_EQ(data, expected) << "blocks of " << block;
  }
}

TEST(KeyedTransform, RefusesEmptyAndOverlongKeys) {
  Keystream stream;
  const std::vector<unsigned char> key = Sample(127, 1);
  EXPECT_FALSE(PrepareKeystream(&stream, key.data(), 0));
  EXPECT_FALSE(PrepareKeystream(&stream, key.data(), 127));
  // The longest accepted key, given to the same object after two refusals.
  EXPECT_TRUE(PrepareKeystream(&stream, key.data(), 126));
}

TEST(KeyedTransform, WipeClearsTheKeystream) {
  const Keystream prepared = Prepared(Bytes("geheim"));
  Keystream stream = prepared;
  WipeKeystream(&stream);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&stream);
  // The whole object is compared, not just the used part of the pattern, so a wipe that stops at
  // the key's or pattern's length fails here.
  for (size_t i = 0; i < sizeof(stream); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

// The typed Key goes into the keystream and leaves its buffer, whether or
// not it can be used.
TEST(KeyedTransform, ATakenKeyIsInTheKeystreamAloneAndItsBufferWiped) {
  const Keystream expected = Prepared(Bytes("geheim"));
  char typed[kMaxKeyLength + 2] = "geheim";
  Keystream stream;
  ASSERT_TRUE(TakeKeyIntoKeystream(&stream, typed, sizeof(typed)));
  EXPECT_EQ(stream.keyLength, expected.keyLength);
  ASSERT_EQ(stream.size, expected.size);
  EXPECT_EQ(std::memcmp(stream.pattern, expected.pattern, stream.size), 0);
  for (size_t i = 0; i < sizeof(typed); ++i) ASSERT_EQ(typed[i], 0) << "byte " << i;

  char empty[8] = {};
  EXPECT_FALSE(TakeKeyIntoKeystream(&stream, empty, sizeof(empty)));
  char overlong[kMaxKeyLength + 2] = {};
  std::memset(overlong, 'k', kMaxKeyLength + 1);
  EXPECT_FALSE(TakeKeyIntoKeystream(&stream, overlong, sizeof(overlong)));
  for (size_t i = 0; i < sizeof(overlong); ++i) ASSERT_EQ(overlong[i], 0) << "byte " << i << " of a refused Key";
}

}  // namespace
