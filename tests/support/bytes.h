// Bytes for the tests, and data that shows a misplaced byte: a linear
// congruential sequence, each byte the bits 23 to 30 of the next state, so
// that no run repeats short of 251 bytes. Tests differ only in where the
// sequence starts; each keeps its own start, so its data stays what it was.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

inline unsigned char NextPatternByte(unsigned& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<unsigned char>(state >> 23);
}

inline std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The sequence from the state `seed` itself.
inline Bytes Pattern(size_t size, unsigned seed) {
  Bytes data(size);
  for (unsigned char& b : data) b = NextPatternByte(seed);
  return data;
}

// The sequence from a state spread out from the seed, seed * 2654435761 +
// `offset`, so that neighbouring seeds start far apart.
inline Bytes SpreadPattern(size_t size, unsigned seed, unsigned offset) {
  return Pattern(size, seed * 2654435761u + offset);
}

// The same bytes as text, for tests that handle files as strings.
inline std::string PatternText(size_t size, unsigned seed) { return Text(Pattern(size, seed)); }
inline std::string SpreadPatternText(size_t size, unsigned seed, unsigned offset) {
  return PatternText(size, seed * 2654435761u + offset);
}
