// The keyed transform of the archive.
//
// A byte b at run index i becomes (NOT b) XOR Key[i mod L], L being the Key's
// length (1 to 126 bytes, without its terminating zero). The transform is its
// own inverse. Every run of an archive (the magic, each stored name, each
// file's data) starts again at index 0.
//
// The block form works on a Keystream: the complemented Key repeated to a
// whole number of Key lengths, so that a block is one XOR with a sliding
// window of it, which the compiler vectorises. A Keystream is as secret as the
// Key it was made from: WipeKeystream clears it.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest Key that key entry delivers.
constexpr size_t kMaxKeyLength = 126;

unsigned char KeyedTransform(unsigned char byte, uint32_t index, const unsigned char* key, size_t keyLength);

struct Keystream {
  static constexpr size_t kCapacity = 4096;
  unsigned char pattern[kCapacity];  // NOT Key[j mod L] for j < size
  size_t keyLength;                  // L
  size_t size;                       // a multiple of L, at most kCapacity
};

// Prepares `stream` for a Key of 1 to kMaxKeyLength bytes; false (and nothing
// prepared) for an empty or longer Key, so that no transform can run with it.
bool PrepareKeystream(Keystream* stream, const unsigned char* key, size_t keyLength);
void WipeKeystream(Keystream* stream);
// Prepares `stream` from the Key as it was typed, the text in `key` (a
// buffer of `keySize` bytes), and wipes that buffer whether or not the Key
// can be used: from then on the Key lies in the keystream alone, which the
// run wipes when it ends.
bool TakeKeyIntoKeystream(Keystream* stream, char* key, size_t keySize);

// Transforms `count` bytes in place; data[0] has the run index `firstIndex`.
void TransformBlock(const Keystream& stream, uint32_t firstIndex, unsigned char* data, size_t count);
