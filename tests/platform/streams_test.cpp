// C streams on Windows paths (fopen is routed to standin::OpenStream), with
// the Windows C runtime's text translation.
#include <cerrno>
#include <string>
#include <vector>

#include "temp_drive.h"

namespace {

// Opens streams by Windows path and compares what passes through them with the bytes on the host.
// For reading, MakeFile stores raw bytes and a stream gives them back; for writing, a stream is
// filled and closed, and ReadHost shows what was stored. Text mode turns LF into CR LF on the way
// out, and on the way in turns CR LF into LF and ends at Ctrl-Z, while binary mode passes bytes
// unchanged. Writes are buffered, so a check of the host file has to come after fclose or fflush.
class StreamsTest : public TempDriveTest {
 protected:
  void SetUp() override {
    TempDriveTest::SetUp();
    MakeFolder("Daten");
  }

  // Everything a stream gives until its end, read with fread.
  static std::string ReadAll(FILE* stream) {
    std::string content;
    // Smaller than many of the files read, so the content arrives in several pieces. Each is
    // appended by its count, so zero bytes would not cut it short.
    char buffer[1000];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), stream)) > 0) content.append(buffer, count);
    return content;
  }

  // Stores raw as the whole content of one fixed file and returns what a stream opened in the
  // given mode makes of it.
  std::string ReadThrough(const std::string& raw, const char* mode) {
    MakeFile("Daten/in.txt", raw);
    FILE* stream = fopen("C:\\Daten\\in.txt", mode);
    EXPECT_NE(stream, nullptr);
    // Returns a marker, so the caller's comparison fails with a readable text and ReadAll never
    // gets a null stream.
    if (stream == nullptr) return "<not opened>";
    const std::string content = ReadAll(stream);
    EXPECT_EQ(fclose(stream), 0);
    return content;
  }
};

TEST_F(StreamsTest, WritingInTextModeEndsLinesWithCrLf) {
  // Each LF gets a CR in front without a look at the character before it, so a written "\r\n" is
  // stored as "\r\r\n".
  struct {
    const char* mode;
    std::string written;
    std::string stored;
  } cases[] = {
      {"wt", "a\nb\n", "a\r\nb\r\n"},
      {"w", "a\nb", "a\r\nb"},
      {"w+", "\n\n", "\r\n\r\n"},
      {"wt", "\r\n", "\r\r\n"},
      {"wt", "", ""},
      {"wb", "a\nb\n", "a\nb\n"},
      {"w+b", std::string("z\x1a\n", 3), std::string("z\x1a\n", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    FILE* stream = fopen("C:\\Daten\\out.txt", c.mode);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fputs(c.written.c_str(), stream) >= 0, true);
    EXPECT_EQ(fclose(stream), 0);
    EXPECT_EQ(ReadHost("Daten/out.txt"), c.stored);
  }
}

TEST_F(StreamsTest, ReadingInTextModeTurnsCrLfIntoLfAndStopsAtCtrlZ) {
  // Only a CR directly before an LF is dropped: "a\r\r\nb" keeps its first CR, and "ab\r" before
  // Ctrl-Z keeps its own. The literals are split after \x1a because the letters c and d would
  // otherwise count as further hex digits.
  struct {
    std::string raw;
    const char* mode;
    std::string read;
  } cases[] = {
      {"a\r\nb\r\n", "rt", "a\nb\n"},
      {"a\r\nb\r\n", "r", "a\nb\n"},
      {"a\r\nb\r\n", "rb", "a\r\nb\r\n"},
      {"a\nb", "rt", "a\nb"},
      {"a\rb", "rt", "a\rb"},
      {"a\r\r\nb", "rt", "a\r\nb"},
      {"a\r", "rt", "a\r"},
      {"\r\n\r\n", "rt", "\n\n"},
      {"ab\x1a"
       "cd",
       "rt", "ab"},
      {"\x1a", "rt", ""},
      {"ab\r\x1a\r\n", "rt", "ab\r"},
      {"ab\x1a"
       "cd",
       "rb",
       "ab\x1a"
       "cd"},
      {"", "rt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.raw) + " " + c.mode);
    EXPECT_EQ(ReadThrough(c.raw, c.mode), c.read);
  }
}

TEST_F(StreamsTest, CrLfAcrossTheStreamBufferIsStillOneLineEnd) {
  // The CR stands at offset before and the LF one further. With blocks of 4096 bytes, 4095 puts
  // the CR last in one block and the LF first in the next, and 8191 does so at the second border;
  // a translation that looks at one block alone would leave the CR in.
  for (size_t before : {4094u, 4095u, 4096u, 8190u, 8191u, 8192u, 8193u}) {
    SCOPED_TRACE(before);
    const std::string raw = std::string(before, 'x') + "\r\ny\r\n";
    EXPECT_EQ(ReadThrough(raw, "rt"), std::string(before, 'x') + "\ny\n");
  }
}

TEST_F(StreamsTest, LinesReadWithFgetsEndInOneLineFeed) {
  // A list file as the system writes it, then one with a 300-character line.
  MakeFile("Daten/liste.lst", "C:\\Daten\\\r\nC:\\Texte\\brief.txt");
  FILE* stream = fopen("C:\\Daten\\liste.lst", "rt");
  ASSERT_NE(stream, nullptr);
  // Holds 259 characters and the zero, so the line of 300 further down comes in two pieces: 259,
  // then 41 with the line feed.
  char line[260];
  ASSERT_NE(fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "C:\\Daten\\\n");
  ASSERT_NE(fgets(line, sizeof(line), stream), nullptr);
  // The last line has no line end in the file, and fgets adds none.
  EXPECT_STREQ(line, "C:\\Texte\\brief.txt");
  EXPECT_EQ(fgets(line, sizeof(line), stream), nullptr);
  EXPECT_TRUE(feof(stream));
  EXPECT_EQ(fclose(stream), 0);

  MakeFile("Daten/lang.lst", std::string(300, 'p') + "\r\nq");
  stream = fopen("C:\\Daten\\lang.lst", "rt");
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(fgets(line, sizeof(line), stream), nullptr);
  EXPECT_EQ(std::string(line), std::string(259, 'p'));
  ASSERT_NE(fgets(line, sizeof(line), stream), nullptr);
  EXPECT_EQ(std::string(line), std::string(41, 'p') + "\n");
  ASSERT_NE(fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "q");
  EXPECT_EQ(fclose(stream), 0);
}

TEST_F(StreamsTest, NothingFollowsACtrlZ) {
  MakeFile("Daten/z.txt",
           "ab\x1a"
           "cd\r\nef");
  FILE* stream = fopen("C:\\Daten\\z.txt", "rt");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(fgetc(stream), 'a');
  EXPECT_EQ(fgetc(stream), 'b');
  EXPECT_EQ(fgetc(stream), EOF);
  EXPECT_TRUE(feof(stream));
  // Clears the end-of-file flag, so the next fgetc has to ask the stream again and still may not
  // get the "c" behind the Ctrl-Z.
  clearerr(stream);
  EXPECT_EQ(fgetc(stream), EOF);
  // From the start again, the same.
  rewind(stream);
  EXPECT_EQ(ReadAll(stream), "ab");
  EXPECT_EQ(fclose(stream), 0);
}

TEST_F(StreamsTest, LargeTextWritesKeepEveryByte) {
  std::string written, stored;
  // Builds 1,188,890 characters of text and the stored form with 100,000 more for the CRs, far
  // more than one stream buffer holds.
  for (int i = 0; i < 100000; ++i) {
    const std::string line = "Zeile " + std::to_string(i);
    written += line + "\n";
    stored += line + "\r\n";
  }
  FILE* stream = fopen("C:\\Daten\\gross.txt", "w");
  ASSERT_NE(stream, nullptr);
  // The count returned is that of the characters passed in; the CRs added on the way do not show
  // in it. The same goes for fprintf below: "Ende" and its LF count as 5, though 6 bytes are
  // stored.
  EXPECT_EQ(fwrite(written.data(), 1, written.size(), stream), written.size());
  EXPECT_EQ(fprintf(stream, "%s\n", "Ende"), 5);
  EXPECT_EQ(fclose(stream), 0);
  EXPECT_EQ(ReadHost("Daten/gross.txt"), stored + "Ende\r\n");
  EXPECT_EQ(ReadThrough(stored, "r"), written);
}

TEST_F(StreamsTest, AppendingAddsAtTheEnd) {
  MakeFile("Daten/log.txt", "x\r\n");
  // Each mode adds one line to the same file: "at" and "a+" are text and store "y\r\n", "ab"
  // stores "y\n".
  for (const char* mode : {"at", "ab", "a+"}) {
    FILE* stream = fopen("C:\\Daten\\log.txt", mode);
    ASSERT_NE(stream, nullptr) << mode;
    fputs("y\n", stream);
    EXPECT_EQ(fclose(stream), 0);
  }
  EXPECT_EQ(ReadHost("Daten/log.txt"), "x\r\ny\r\ny\ny\r\n");
}

TEST_F(StreamsTest, WritingReplacesAnExistingFile) {
  MakeFile("Daten/alt.txt", "old content, long");
  FILE* stream = fopen("C:\\Daten\\alt.txt", "wt");
  ASSERT_NE(stream, nullptr);
  // Shorter than the old content, so a file that was not emptied on opening would show the old
  // tail.
  fputs("neu", stream);
  EXPECT_EQ(fclose(stream), 0);
  EXPECT_EQ(ReadHost("Daten/alt.txt"), "neu");
}

TEST_F(StreamsTest, FailedOpensSetErrno) {
  MakeFile("Daten/da.txt", "x");
  // A folder is refused with EACCES for reading as for writing. A missing drive and a network path
  // count as not found, "rbt" asks for binary and text at once, and "wx" insists on a new file
  // although da.txt exists.
  struct {
    const char* path;
    const char* mode;
    int error;
  } cases[] = {
      {"C:\\Daten\\fehlt.txt", "rt", ENOENT},
      {"C:\\Daten\\fehlt.txt", "rb", ENOENT},
      {"C:\\Nope\\neu.txt", "w", ENOENT},
      {"C:\\Daten", "r", EACCES},
      {"C:\\Daten", "wb", EACCES},
      {"Q:\\x.txt", "w", ENOENT},
      {"\\\\server\\share\\x.txt", "w", ENOENT},
      {"C:\\Daten\\a|b.txt", "w", EINVAL},
      {"C:\\Daten\\da.txt", "q", EINVAL},
      {"C:\\Daten\\da.txt", "rbt", EINVAL},
      {"C:\\Daten\\da.txt", "wx", EEXIST},
      {"C:\\Daten\\da.txt", "", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.mode);
    // Successful calls do not reset errno, so the value of the row before has to be cleared.
    errno = 0;
    FILE* stream = fopen(c.path, c.mode);
    EXPECT_EQ(stream, nullptr);
    if (stream != nullptr) {
      fclose(stream);
    }
    EXPECT_EQ(errno, c.error);
  }
  // None of the refused opens, those for writing included, may have emptied the file.
  EXPECT_EQ(ReadHost("Daten/da.txt"), "x");
}

TEST_F(StreamsTest, PathsOpenInEveryForm) {
  MakeFile("Daten/a.txt", "A");
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\Daten"));
  const std::string linuxPath = Host("Daten/a.txt");
  struct {
    std::string path;
    bool defaultDirectory;  // the current directory reset to Z:\...
  } cases[] = {
      {"C:\\Daten\\a.txt", false}, {"c:/Daten/a.txt", false}, {"a.txt", false},
      {"C:a.txt", false},          {"\\Daten\\a.txt", false}, {linuxPath, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The host path needs Z: as the current drive. The reset gives up the current directory
    // C:\Daten, on which "a.txt" and "C:a.txt" rely, so this row comes last.
    if (c.defaultDirectory) {
      standin::ResetDrives();
      ASSERT_TRUE(standin::MapDrive('C', root_));
    }
    FILE* stream = fopen(c.path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadAll(stream), "A");
    EXPECT_EQ(fclose(stream), 0);
  }
  // The null device swallows what is written.
  FILE* null = fopen("NUL", "w");
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(fputs("weg\n", null) >= 0, true);
  EXPECT_EQ(fclose(null), 0);
}

TEST_F(StreamsTest, UpdateModeReadsBackWhatItWrote) {
  FILE* stream = fopen("C:\\Daten\\rw.txt", "w+t");
  ASSERT_NE(stream, nullptr);
  fputs("eins\nzwei\n", stream);
  // C requires a repositioning or a flush between writing and reading on one stream; rewind does
  // this and also goes back to the first line.
  rewind(stream);
  char line[32];
  ASSERT_NE(fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "eins\n");
  ASSERT_NE(fgets(line, sizeof(line), stream), nullptr);
  EXPECT_STREQ(line, "zwei\n");
  EXPECT_EQ(fclose(stream), 0);
  EXPECT_EQ(ReadHost("Daten/rw.txt"), "eins\r\nzwei\r\n");
}

}  // namespace

// The handle beneath a stream tells which file the stream writes, as a
// handle of CreateFileA does, and stays the stream's own.
TEST_F(StreamsTest, StreamFileHandleIdentifiesTheStreamsFile) {
  MakeFile("Daten/other.bin", "x");
  FILE* stream = fopen("C:\\Daten\\out.bin", "wb");
  ASSERT_NE(stream, nullptr);
  const HANDLE handle = StreamFileHandle(stream);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(StreamFileHandle(stream), handle);
  ASSERT_EQ(fwrite("abc", 1, 3, stream), 3u);
  // Moves the three bytes from the stream's buffer to the file, so that the file size read below
  // counts them.
  ASSERT_EQ(fflush(stream), 0);

  // Volume serial number and file index together identify a file, whichever handle or path led to
  // it; the size is compared as well.
  auto identity = [](HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information = {};
    EXPECT_NE(GetFileInformationByHandle(file, &information), FALSE);
    return std::vector<DWORD>{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                              information.nFileIndexLow, information.nFileSizeLow};
  };
  for (const char* path : {"C:\\Daten\\out.bin", "C:\\Daten\\other.bin"}) {
    SCOPED_TRACE(path);
    // Access 0 asks for neither reading nor writing, which is enough to query the file's
    // information while the stream has it open for writing.
    const HANDLE opened = CreateFileA(path, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    // The second path must give a different identity; otherwise one that is equal for all files
    // would pass too.
    const bool same = std::string(path).find("out.bin") != std::string::npos;
    EXPECT_EQ(identity(opened) == identity(handle), same);
    EXPECT_NE(CloseHandle(opened), FALSE);
  }
  // Not the caller's to close: the stream goes on writing.
  EXPECT_EQ(CloseHandle(handle), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The refused CloseHandle must have left the stream's file open: this byte lands after "abc".
  EXPECT_EQ(fwrite("d", 1, 1, stream), 1u);
  EXPECT_EQ(fclose(stream), 0);
  EXPECT_EQ(ReadHost("Daten/out.bin"), "abcd");
}
