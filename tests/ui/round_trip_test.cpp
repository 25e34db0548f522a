// The whole program from start to finish, as a user at the desktop: build a
// selection in the editor and save it, encrypt it into an archive, choose
// that archive with "Öffnen...", decrypt it into another folder, and find the
// tree restored byte for byte. The real entry point with the real jobs.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "resources/resource.h"
#include "standin/testing/desktop.h"
#include "tests/support/bytes.h"
#include "tests/support/program_desk.h"
#include "tests/support/test_folder.h"

namespace {

using namespace standin;

// Polls what the pane shows until its status reads `last`: the distinct
// status texts in the order seen, and the distinct total bar positions.
struct Watched {
  std::vector<std::string> statuses;
  std::vector<int> totalPositions;
};
Watched WatchUntil(HWND main, int statusId, int totalBarId, const std::string& last) {
  Watched seen;
  WaitUntil(
      [&] {
        const std::string status = TextOf(Control(main, statusId));
        if (seen.statuses.empty() || seen.statuses.back() != status) seen.statuses.push_back(status);
        const int position = ProgressOf(Control(main, totalBarId)).position;
        if (seen.totalPositions.empty() || seen.totalPositions.back() != position) {
          seen.totalPositions.push_back(position);
        }
        return status == last;
      },
      "the status \"" + last + "\"", 60000);
  return seen;
}

// Whether `texts` holds `wanted` in this order (others may come between).
bool InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted) {
  size_t next = 0;
  for (const std::string& text : texts) {
    if (next < wanted.size() && text == wanted[next]) ++next;
  }
  return next == wanted.size();
}

class RoundTrip : public ProgramDesk {
 protected:
  RoundTrip() : ProgramDesk(0.02) {}
};

TEST_F(RoundTrip, EncryptedSelectionComesBackByteForByte) {
  const std::string c = folder_.path;
  // The tree, relative to the folder that is selected, and a single file.
  const std::vector<std::pair<std::string, std::string>> tree = {
      {"a.txt", "Hallo, Welt!\r\n"},
      {"Unter\\b.bin", SpreadPatternText(300000, 2, 7)},
      {"Unter\\Tief\\c.txt", SpreadPatternText(1000, 3, 7)},
  };
  const std::string single = SpreadPatternText(150000, 4, 7);
  for (const char* made : {"Quelle", "Quelle\\Unter", "Quelle\\Unter\\Tief", "Einzeln", "Ziel"}) {
    ASSERT_TRUE(MakeTestSubfolder(c + made));
  }
  for (const auto& file : tree) ASSERT_TRUE(WriteTestFile(c + "Quelle\\" + file.first, file.second));
  ASSERT_TRUE(WriteTestFile(c + "Quelle\\leer.txt", ""));  // announced, never stored
  ASSERT_TRUE(WriteTestFile(c + "Einzeln\\brief.txt", single));

  ThreadRun program = RunProgram();
  HWND main = WaitForWindow(DialogWithId(IDD_MAIN));
  ASSERT_NE(main, nullptr);

  // The editor: a file, a folder, the list saved.
  ASSERT_TRUE(Click(Control(main, IDC_EDIT_LIST)));
  HWND editor = WaitForWindow(DialogWithId(IDD_FILE_LIST));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(Click(Control(editor, IDC_ADD_FILES)));
  ASSERT_TRUE(AnswerFileDialog(WaitForWindow(WindowOfKind(WindowKind::OpenDialog)), c + "Einzeln\\brief.txt"));
  ASSERT_TRUE(Click(Control(editor, IDC_ADD_FOLDER)));
  ASSERT_TRUE(AnswerFolderBrowser(WaitForWindow(WindowOfKind(WindowKind::FolderBrowser)), c + "Quelle"));
  ASSERT_TRUE(Click(Control(editor, IDC_SAVE_LIST)));
  ASSERT_TRUE(AnswerFileDialog(WaitForWindow(WindowOfKind(WindowKind::SaveDialog)), c + "auswahl"));
  ASSERT_TRUE(Click(Control(editor, IDC_EDITOR_CLOSE)));
  ASSERT_TRUE(WaitForWindowGone(editor));
  std::string list;
  ASSERT_TRUE(ReadTestFile(c + "auswahl.lst", &list));
  EXPECT_EQ(list, c + "Einzeln\\brief.txt\r\n" + c + "Quelle\\");

  // Encryption: the archive's name, the Key twice.
  ASSERT_TRUE(Click(Control(main, IDC_ENC_START)));
  EXPECT_FALSE(IsEnabledNow(Control(main, IDC_EDIT_LIST)));
  ASSERT_TRUE(AnswerFileDialog(WaitForWindow(WindowOfKind(WindowKind::SaveDialog)), c + "archiv"));
  HWND keyTwice = WaitForWindow(DialogWithId(IDD_KEY_TWICE));
  ASSERT_NE(keyTwice, nullptr);
  ASSERT_TRUE(Type(Control(keyTwice, IDC_KEY), "Geheim 42"));
  ASSERT_TRUE(Type(Control(keyTwice, IDC_KEY_REPEAT), "Geheim 42"));
  ASSERT_TRUE(Click(Control(keyTwice, IDOK)));
  Watched encrypting = WatchUntil(main, IDC_ENC_STATUS, IDC_ENC_TOTAL_BAR, "Fertig");
  EXPECT_TRUE(
      InOrder(encrypting.statuses, {"Bereite Generierung der Dateiliste vor...", "5 Datei(en) gefunden", "Fertig"}))
      << testing::PrintToString(encrypting.statuses);
  EXPECT_GE(encrypting.totalPositions.size(), 2u) << "the total bar moved";
  EXPECT_TRUE(WaitUntil([&] { return IsEnabledNow(Control(main, IDC_ENC_START)); }, "the encryption pane idle"));
  EXPECT_TRUE(IsEnabledNow(Control(main, IDC_EDIT_LIST)));
  ProgressState total = ProgressOf(Control(main, IDC_ENC_TOTAL_BAR));
  EXPECT_EQ(total.high, 5) << "five files collected, the empty one among them";
  EXPECT_EQ(total.position, 5) << "one above the four files written";

  // Decryption: the archive chosen with "Öffnen...", the output folder, the Key once.
  ASSERT_TRUE(Click(Control(main, IDC_OPEN_ARCHIVE)));
  ASSERT_TRUE(AnswerFileDialog(WaitForWindow(WindowOfKind(WindowKind::OpenDialog)), c + "archiv.kvn"));
  ASSERT_TRUE(WaitUntil([&] { return TextOf(Control(main, IDC_ARCHIVE_PATH)) == c + "archiv.kvn"; },
                        "the archive's path in field 1018"));
  ASSERT_TRUE(Click(Control(main, IDC_DEC_START)));
  EXPECT_TRUE(IsEnabledNow(Control(main, IDC_EDIT_LIST))) << "the decryption job leaves 1007 alone";
  ASSERT_TRUE(AnswerFolderBrowser(WaitForWindow(WindowOfKind(WindowKind::FolderBrowser)), c + "Ziel"));
  HWND keyOnce = WaitForWindow(DialogWithId(IDD_KEY_ONCE));
  ASSERT_NE(keyOnce, nullptr);
  ASSERT_TRUE(Type(Control(keyOnce, IDC_KEY), "Geheim 42"));
  ASSERT_TRUE(PressEnter(keyOnce));
  Watched decrypting = WatchUntil(main, IDC_DEC_STATUS, IDC_DEC_TOTAL_BAR, "Fertig");
  EXPECT_TRUE(WaitUntil([&] { return IsEnabledNow(Control(main, IDC_DEC_START)); }, "the decryption pane idle"));

  for (const auto& file : tree) {
    std::string restored;
    EXPECT_TRUE(ReadTestFile(c + "Ziel\\" + file.first, &restored)) << file.first;
    EXPECT_TRUE(restored == file.second) << file.first << " differs";
  }
  std::string restored;
  EXPECT_TRUE(ReadTestFile(c + "Ziel\\brief.txt", &restored));
  EXPECT_TRUE(restored == single) << "brief.txt differs";
  EXPECT_FALSE(ReadTestFile(c + "Ziel\\leer.txt", &restored)) << "an empty file is not stored";

  ASSERT_TRUE(Click(Control(main, IDC_QUIT)));
  INT_PTR exitCode = -5;
  EXPECT_TRUE(JoinThread(program, kDefaultWaitMs, &exitCode));
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
