#include "archive/keyed_transform.h"

#include <cstring>

#include "kryvon_win32.h"

unsigned char KeyedTransform(unsigned char byte, uint32_t index, const unsigned char* key, size_t keyLength) {
  return static_cast<unsigned char>(~byte ^ key[index % keyLength]);
}

bool PrepareKeystream(Keystream* stream, const unsigned char* key, size_t keyLength) {
  if (keyLength == 0 || keyLength > kMaxKeyLength) return false;
  stream->keyLength = keyLength;
  stream->size = Keystream::kCapacity - Keystream::kCapacity % keyLength;
  for (size_t j = 0; j < stream->size; ++j) {
    stream->pattern[j] = static_cast<unsigned char>(~key[j % keyLength]);
  }
  return true;
}

void WipeKeystream(Keystream* stream) { SecureZeroMemory(stream, sizeof(*stream)); }

bool TakeKeyIntoKeystream(Keystream* stream, char* key, size_t keySize) {
  const bool prepared = PrepareKeystream(stream, reinterpret_cast<const unsigned char*>(key), std::strlen(key));
  SecureZeroMemory(key, keySize);
  return prepared;
}

namespace {

// One straight XOR of two buffers; no aliasing, so it vectorises.
void XorInto(unsigned char* __restrict data, const unsigned char* __restrict pattern, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] ^= pattern[i];
}

}  // namespace

void TransformBlock(const Keystream& stream, uint32_t firstIndex, unsigned char* data, size_t count) {
  // The pattern holds whole Key periods, so its start lines up with index 0
  // again after every `size` bytes; only the first piece starts mid-pattern.
  size_t offset = firstIndex % stream.keyLength;
  while (count > 0) {
    size_t piece = stream.size - offset;
    if (piece > count) piece = count;
    XorInto(data, stream.pattern + offset, piece);
    data += piece;
    count -= piece;
    offset = 0;
  }
}
