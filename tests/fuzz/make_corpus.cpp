// Writes the fuzz target's seed archives into a folder, with the reference
// writer of tests/archive/reference/:
//   kryvon_fuzz_corpus tests/fuzz/corpus
// The files are kept in the repository; run it again after a change here.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/fuzz/fuzz_setting.h"

namespace {

using Bytes = std::vector<unsigned char>;

const char* TypeTag() { return reinterpret_cast<const char*>(kArchiveTypeTag); }

reference::File File(const std::string& name, const std::string& data) {
  return {name, Bytes(data.begin(), data.end())};
}

// A negative `announced` means the true number of files, so a header with a negative count cannot
// be asked for here; that seed is made by patching the count with WithInt. Another `key` gives an
// archive that the target, reading with kFuzzKey, has the wrong Key for.
Bytes Archive(const std::vector<reference::File>& files, int announced = -1, const std::string& key = kFuzzKey) {
  return reference::WriteArchive(files, announced < 0 ? static_cast<int32_t>(files.size()) : announced, key, TypeTag());
}

// Works on its own copy, so one archive can serve several seeds. `length` has to be below the
// archive's size: resize would otherwise append zero bytes instead of cutting.
Bytes Cut(Bytes archive, size_t length) {
  archive.resize(length);
  return archive;
}

// Overwrites four bytes, lowest first, in a copy of the archive; -3 becomes fd ff ff ff. The
// shifts are done on the unsigned value, and `offset` + 4 must lie within the archive, as nothing
// checks it.
Bytes WithInt(Bytes archive, size_t offset, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) archive[offset + i] = static_cast<unsigned char>(bits >> (8 * i));
  return archive;
}

// The file is closed even after a short write, because fclose stands first in the condition; its
// result counts too, since buffered bytes may fail to reach the disk only then.
bool Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  const std::string path = folder + "/" + name;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && whole;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kryvon_fuzz_corpus FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  // The longest name that still leaves room for a terminating zero in a name field of 260 bytes.
  const std::string longName = std::string(255, 'n') + ".txt";  // 259 bytes
  const Bytes tree =
      Archive({File("sub\\a.txt", "eins"), File("sub\\deeper\\b.bin", "zwei\x01\x02"), File("c.txt", "drei")});
  const Bytes one = Archive({File("a.txt", "Inhalt der Datei")});
  // The cuts of `tree` follow its layout: 16 bytes of header, then for an entry 260 of name, 4 of
  // size and the data. The first data thus begins at 16 + 264 = 280, and its four bytes "eins" end
  // at 284, where the cut falls exactly between two entries. Offsets 8 and 12 lie in the header.
  // The name of 260 letters fills its field and leaves no place for a terminating zero.
  const struct {
    const char* name;
    Bytes bytes;
  } seeds[] = {
      {"valid-one-file.kvn", one},
      {"valid-tree.kvn", tree},
      {"valid-empty-file-entry.kvn", Archive({File("leer.txt", ""), File("voll.txt", "x")})},
      {"valid-absent-entries.kvn", Archive({File("a.txt", "eins"), File("b.txt", "zwei")}, 5)},
      {"valid-count-zero.kvn", Archive({}, 0)},
      {"valid-count-negative.kvn", WithInt(Archive({}, 0), 8, -3)},
      {"valid-same-file-twice.kvn", Archive({File("a.txt", "abc"), File("b.txt", "abc")})},
      {"offset-negative.kvn", WithInt(one, 12, -16)},
      {"truncated-in-header.kvn", Cut(one, 10)},
      {"truncated-in-name.kvn", Cut(tree, 16 + 5)},
      {"truncated-in-size.kvn", Cut(tree, 16 + 262)},
      {"truncated-in-data.kvn", Cut(tree, 16 + 264 + 2)},
      {"truncated-at-entry.kvn", Cut(tree, 16 + 264 + 4)},
      {"wrong-key.kvn", Archive({File("a.txt", "eins")}, -1, "falsch")},
      {"key-agreeing-in-four.kvn", Archive({File("a.txt", "eins"), File("b\\c.txt", "zwei")}, -1, "gehe")},
      {"damaged-name.kvn", Archive({File("a.txt", "eins"), File(std::string(260, 'd'), "zwei")})},
      {"hostile-dotdot.kvn", Archive({File("..\\x", "x"), File("ok.txt", "ok")})},
      {"hostile-dotdot-twice.kvn", Archive({File("a\\..\\..\\x", "x"), File("..\\..\\x", "y")})},
      {"hostile-drive.kvn", Archive({File("C:\\x", "x"), File("C:x", "y")})},
      {"hostile-unc.kvn", Archive({File("\\\\server\\share\\x", "x"), File("\\\\?\\C:\\x", "y")})},
      {"hostile-rooted.kvn", Archive({File("\\x", "x"), File("/x", "y"), File("sub/../../x", "z")})},
      {"hostile-devices.kvn", Archive({File("CON", "x"), File("NUL", "y"), File("COM1.txt", "z")})},
      {"hostile-stream.kvn", Archive({File("a.txt:strom", "x"), File("b. ", "y")})},
      {"hostile-long-name.kvn", Archive({File(longName, "lang")})},
      {"hostile-file-then-folder.kvn", Archive({File("a", "datei"), File("a\\b", "darunter")})},
      {"hostile-same-name-twice.kvn", Archive({File("a.txt", "erste"), File("a.txt", "zweite, laenger")})},
      // the target restores into the archive's own folder, where it lies as archiv.kvn
      {"hostile-archive-itself.kvn",
       Archive({File("a.txt", "eins"), File("archiv.kvn", "ueber das Archiv"), File("b.txt", "zwei")})},
      {"hostile-archive-itself-in-case.kvn", Archive({File("ARCHIV.KVN", "x"), File("sub\\..\\archiv.kvn", "y")})},
      {"hostile-free-names.kvn", Archive({File("a.txt", "1"), File("a.txt", "2"), File("a (2).txt", "3"),
                                          File("b (2)\\x", "4"), File("b", "5"), File("b", "6"), File("B", "7")})},
      {"hostile-free-name-too-long.kvn", Archive({File(longName.substr(0, 255 - 11), "1"),
                                                  File(longName.substr(0, 255 - 11), "2")})},
      {"hostile-output-folder-itself.kvn", Archive({File(".", "x"), File("a\\..", "y"), File("\\\\", "z")})},
  };
  // Stops at the first seed that cannot be written and leaves the earlier ones in place. The
  // folder must exist already, as fopen creates none; seeds of the same name are overwritten, and
  // files no longer in the table stay there until removed by hand.
  for (const auto& seed : seeds) {
    if (!Write(folder, seed.name, seed.bytes)) {
      std::fprintf(stderr, "kryvon_fuzz_corpus: cannot write %s/%s\n", folder.c_str(), seed.name);
      return 1;
    }
  }
  return 0;
}
