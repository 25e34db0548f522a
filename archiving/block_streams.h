// File data moves through the streams in blocks of kDataBlockSize
// (archive/archive_format.h), one read and one write call each: a stream's
// own buffer (a few KiB) would only split every block into two calls and
// copy it once more, so the jobs and kvn unbuffer their streams right after
// opening them, before the first use.
#pragma once

#include <cstdio>

inline void UnbufferStream(FILE* stream) { std::setvbuf(stream, nullptr, _IONBF, 0); }
