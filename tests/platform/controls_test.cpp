// The built-in controls, driven by messages on the test thread: texts and
// their copying limits, edit limits, the list box, the progress bar, icons.
#include <cstring>
#include <string>
#include <utility>

#include "desktop_gtest.h"

namespace {

const int kName = 100;
const int kPassword = 101;
const int kList = 102;
const int kSortedList = 103;
const int kBar = 104;
const int kLabel = 105;

// TRUE for WM_INITDIALOG leaves the initial focus to the dialog manager; FALSE for the rest leaves
// each message to the default dialog handling, so the tests see the controls' own behaviour.
INT_PTR CALLBACK PlainProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Owns one dialog per test. The base fixture is set up before the dialog is made and torn down
// after it has gone, so the dialog lives wholly inside the desktop's lifetime.
class ControlsTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    // The tests rely on these styles and texts: kName starts with 12 characters, kPassword alone
    // has ES_PASSWORD, and kList lacks LBS_SORT, so it keeps the order in which items are added.
    dialog_ = standin::CreateDialogFromTemplate(
        MakeDialog(900, "Controls",
                   {MakeControl(kName, "Edit", "Beispieltext", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 7, 100, 14),
                    MakeControl(kPassword, "Edit", "", ES_PASSWORD | WS_TABSTOP, 7, 25, 100, 14),
                    MakeControl(kList, "ListBox", "", LBS_NOTIFY | WS_TABSTOP, 7, 43, 100, 40),
                    MakeControl(kSortedList, "ListBox", "", LBS_SORT, 110, 43, 100, 40),
                    MakeControl(kBar, "msctls_progress32", "", WS_BORDER, 7, 85, 100, 12),
                    MakeControl(kLabel, "Static", "Status", SS_LEFT, 110, 7, 100, 8)}),
        nullptr, PlainProc, 0);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    // Null when creation failed or when a test has destroyed the dialog itself and cleared the
    // member.
    if (dialog_) DestroyWindow(dialog_);
    DesktopTest::TearDown();
  }
  LRESULT Send(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessageA(dialog_, id, message, wParam, lParam);
  }
  LRESULT AddString(int id, const char* text) { return Send(id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  // The buffer starts zeroed, so an index that the list refuses gives an empty string. LB_GETTEXT
  // is told no buffer size: item texts must stay below 256 characters.
  std::string ItemText(int id, int index) {
    char buffer[256] = {};
    Send(id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }

  // A test that destroys the dialog early must set this back to null, or TearDown destroys it a
  // second time.
  HWND dialog_ = nullptr;
};

// ---- texts ------------------------------------------------------------------

struct CopyCase {
  // The buffer size told to the call, the zero included. It must stay below 32, since the test
  // also reads the byte at this index of its real buffer.
  int maxCount;
  const char* expected;
  // Characters copied, without the zero.
  UINT returned;
};

class TextCopyTest : public ControlsTest, public ::testing::WithParamInterface<CopyCase> {};

// "Beispieltext" has 12 characters: at most maxCount - 1 of them and a zero.
TEST_P(TextCopyTest, GetDlgItemTextCopiesAtMostOneLessThanTheBufferAndAZero) {
  const CopyCase& copy = GetParam();
  char buffer[32];
  // The filler shows how far the call wrote. With maxCount 5, "Beis" fills bytes 0 to 3 and the
  // zero byte 4, so byte 5 must still be '#'.
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetDlgItemTextA(dialog_, kName, buffer, copy.maxCount), copy.returned);
  EXPECT_STREQ(buffer, copy.expected);
  EXPECT_EQ(buffer[copy.maxCount], '#') << "wrote past the buffer";

  // Filled again, so that the second call cannot pass on what the first one left.
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(GetWindowTextA(GetDlgItem(dialog_, kName), buffer, copy.maxCount), static_cast<int>(copy.returned));
  EXPECT_STREQ(buffer, copy.expected);
}

// The sizes around the 12 characters: room for the zero alone, a cut in the middle, one too few
// (12), an exact fit (13) and room to spare (20).
INSTANTIATE_TEST_SUITE_P(Sizes, TextCopyTest,
                         ::testing::Values(CopyCase{1, "", 0}, CopyCase{5, "Beis", 4}, CopyCase{12, "Beispieltex", 11},
                                           CopyCase{13, "Beispieltext", 12}, CopyCase{20, "Beispieltext", 12}));

TEST_F(ControlsTest, SetDlgItemTextReplacesTheTextOfAnyControl) {
  EXPECT_TRUE(SetDlgItemTextA(dialog_, kLabel, "Fertig"));
  char buffer[16];
  EXPECT_EQ(GetDlgItemTextA(dialog_, kLabel, buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "Fertig");
  EXPECT_EQ(GetWindowTextLengthA(GetDlgItem(dialog_, kLabel)), 6);
  EXPECT_FALSE(SetDlgItemTextA(dialog_, 4711, "x")) << "no such control";
  EXPECT_EQ(GetDlgItemTextA(dialog_, 4711, buffer, sizeof buffer), 0u);
  // The buffer still held "Fertig", so the empty string shows that the failed call wrote a zero.
  EXPECT_STREQ(buffer, "");
}

TEST_F(ControlsTest, PasswordFieldKeepsItsTextForTheProgram) {
  SetDlgItemTextA(dialog_, kPassword, "geheim");
  char buffer[16];
  EXPECT_EQ(GetDlgItemTextA(dialog_, kPassword, buffer, sizeof buffer), 6u);
  EXPECT_STREQ(buffer, "geheim");
  // The mask character concerns the display only; zero means that the edit shows its text as it
  // is.
  EXPECT_EQ(Send(kPassword, EM_GETPASSWORDCHAR), '*');
  EXPECT_EQ(Send(kName, EM_GETPASSWORDCHAR), 0);
}

// ---- edit limits ----------------------------------------------------------------

TEST_F(ControlsTest, EditLimitStartsAt32767AndZeroMeansTheMaximum) {
  EXPECT_EQ(Send(kName, EM_GETLIMITTEXT), 32767);
  Send(kName, EM_LIMITTEXT, 127);
  EXPECT_EQ(Send(kName, EM_GETLIMITTEXT), 127);
  Send(kName, EM_SETLIMITTEXT, 0);
  EXPECT_EQ(Send(kName, EM_GETLIMITTEXT), 0x7FFFFFFE);
}

TEST_F(ControlsTest, SetTextIsNotCutByTheLimit) {
  // The limit binds typing and EM_REPLACESEL, not a text set by the program.
  Send(kName, EM_LIMITTEXT, 5);
  SetDlgItemTextA(dialog_, kName, "mehr als fünf");
  char buffer[32];
  GetDlgItemTextA(dialog_, kName, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "mehr als fünf");
}

// ---- edit selection, replacement and undo ------------------------------------------

TEST_F(ControlsTest, ReplaceSelReplacesTheSelectionAndOnlyAnUndoableChangeCanBeUndone) {
  auto text = [this] {
    char buffer[64];
    GetDlgItemTextA(dialog_, kName, buffer, sizeof buffer);
    return std::string(buffer);
  };
  auto selection = [this] {
    // 99 is no position in these texts, so an answer that was never written would show up.
    DWORD start = 99, end = 99;
    Send(kName, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return std::make_pair(start, end);
  };
  EXPECT_FALSE(Send(kName, EM_CANUNDO)) << "the template's text cannot be undone";
  Send(kName, EM_SETSEL, 4, 0);  // reversed: the same as 0, 4
  EXPECT_EQ(selection(), std::make_pair(DWORD{0}, DWORD{4}));
  // Characters 0 to 3, "Beis", give way to "Kurz" and "pieltext" stays. TRUE asks for the change
  // to be undoable.
  Send(kName, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("Kurz"));
  EXPECT_EQ(text(), "Kurzpieltext");
  EXPECT_EQ(selection(), std::make_pair(DWORD{4}, DWORD{4})) << "the caret after the inserted text";
  ASSERT_TRUE(Send(kName, EM_CANUNDO));
  EXPECT_TRUE(Send(kName, EM_UNDO));
  EXPECT_EQ(text(), "Beispieltext");
  EXPECT_TRUE(Send(kName, EM_UNDO)) << "an undo is undone in turn";
  EXPECT_EQ(text(), "Kurzpieltext");

  Send(kName, EM_SETSEL, 0, -1);  // all
  Send(kName, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("neu"));
  EXPECT_EQ(text(), "neu");
  EXPECT_FALSE(Send(kName, EM_CANUNDO)) << "a change made without undo empties the undo";
  EXPECT_FALSE(Send(kName, EM_UNDO));
  Send(kName, EM_SETSEL, -1, 0);  // no selection, the caret stays at the end
  Send(kName, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("er Text"));
  EXPECT_EQ(text(), "neuer Text");
  Send(kName, EM_EMPTYUNDOBUFFER);
  EXPECT_FALSE(Send(kName, EM_CANUNDO));

  // "neuer Text" has 10 characters, so a limit of 14 leaves room for 4: of "ein sehr " only "ein "
  // goes in.
  Send(kName, EM_LIMITTEXT, 14);
  Send(kName, EM_SETSEL, 0, 0);
  Send(kName, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("ein sehr "));
  EXPECT_EQ(text(), "ein neuer Text") << "what exceeds the limit is dropped";
  SetDlgItemTextA(dialog_, kName, "gesetzt");
  EXPECT_FALSE(Send(kName, EM_CANUNDO)) << "WM_SETTEXT cannot be undone";
}

// ---- edit memory ---------------------------------------------------------------------

// The bytes of `text` in UTF-16, as an edit holds them: the test's texts
// have characters below U+0080 and ü alone, whose Windows-1252 byte is its
// code point.
std::string Utf16(const std::string& text) {
  // Puts a zero after each byte, which is little-endian UTF-16 for characters below U+0100: "ab"
  // becomes 61 00 62 00. No terminating zero is added, so the result can also be found in the
  // middle of a longer text.
  std::string bytes;
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}
bool Holds(const std::string& block, const std::string& text) { return block.find(Utf16(text)) != std::string::npos; }

// Follows one password field through its whole life, reading its memory after each kind of change.
// The steps build on one another: what a step finds behind the zero was left there by the text
// before it.
TEST_F(ControlsTest, AnEditKeepsItsTextInPlaceAndWhatAShorterTextLeavesAfterItsZero) {
  HWND field = GetDlgItem(dialog_, kPassword);
  SetDlgItemTextA(dialog_, kPassword, "geheimer Schlüssel");
  standin::EditMemoryBytes memory;
  ASSERT_TRUE(standin::EditMemoryOf(field, &memory));
  // 18 characters of two bytes each and a two-byte zero make 38.
  EXPECT_EQ(memory.block.substr(0, 38), Utf16("geheimer Schlüssel") + std::string(2, '\0'));

  SetDlgItemTextA(dialog_, kPassword, "kurz");
  ASSERT_TRUE(standin::EditMemoryOf(field, &memory));
  EXPECT_EQ(memory.block.substr(0, 10), Utf16("kurz") + std::string(2, '\0'));
  // "kurz" and its zero overwrite the first five characters, "gehei"; "mer Schlüssel" is left, and
  // the text looked for lies within it.
  EXPECT_TRUE(Holds(memory.block, "r Schlüssel")) << "the longer text's rest after the zero";

  // Typed over with undo: the deleted text goes to the undo block.
  Send(kPassword, EM_SETSEL, 0, -1);
  Send(kPassword, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("neu"));
  ASSERT_TRUE(standin::EditMemoryOf(field, &memory));
  EXPECT_TRUE(Holds(memory.undoBlock, "kurz"));
  Send(kPassword, EM_EMPTYUNDOBUFFER);
  ASSERT_TRUE(standin::EditMemoryOf(field, &memory));
  EXPECT_FALSE(Holds(memory.undoBlock, "kurz"));

  // The same number of other characters, in place and without undo, leaves
  // nothing of the text; emptying the field then leaves the filler.
  SetDlgItemTextA(dialog_, kPassword, "geheimer Schlüssel");
  Send(kPassword, EM_SETSEL, 0, -1);
  Send(kPassword, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("******************"));
  // Emptying writes just a zero over the first of the 18 asterisks, so 17 remain to be found.
  SetDlgItemTextA(dialog_, kPassword, "");
  ASSERT_TRUE(standin::EditMemoryOf(field, &memory));
  EXPECT_FALSE(Holds(memory.block, "Schl"));
  EXPECT_TRUE(Holds(memory.block, "*****************")) << "the filler's rest after the zero";

  // A text that outgrows the block moves; the old block is given up as it was.
  const std::string longer(300, 'L');
  SetDlgItemTextA(dialog_, kPassword, "vorher");
  ASSERT_TRUE(standin::EditMemoryOf(field, &memory));
  // Compared with the count from before, so the check does not depend on blocks given up by
  // earlier steps.
  const size_t releasedBefore = memory.released.size();
  SetDlgItemTextA(dialog_, kPassword, longer.c_str());
  ASSERT_TRUE(standin::EditMemoryOf(field, &memory));
  ASSERT_EQ(memory.released.size(), releasedBefore + 1);
  EXPECT_TRUE(Holds(memory.released.back(), "vorher"));
  EXPECT_TRUE(Holds(memory.block, longer));

  // Once the dialog is gone: what the field held when it was destroyed.
  SetDlgItemTextA(dialog_, kPassword, "zuletzt");
  DestroyWindow(dialog_);
  dialog_ = nullptr;
  EXPECT_FALSE(IsWindow(field));
  ASSERT_TRUE(standin::EditMemoryOf(field, &memory));
  EXPECT_TRUE(Holds(memory.block, "zuletzt"));
  EXPECT_FALSE(standin::EditMemoryOf(reinterpret_cast<HWND>(0x1), &memory)) << "never an edit";
}

// ---- list box ----------------------------------------------------------------------

TEST_F(ControlsTest, AddStringAppendsAndReturnsTheNewIndex) {
  EXPECT_EQ(AddString(kList, "C:\\b.txt"), 0);
  EXPECT_EQ(AddString(kList, "C:\\a.txt"), 1);
  EXPECT_EQ(AddString(kList, "C:\\b.txt"), 2) << "duplicates are kept";
  EXPECT_EQ(Send(kList, LB_GETCOUNT), 3);
  EXPECT_EQ(ItemText(kList, 1), "C:\\a.txt");
  EXPECT_EQ(Send(kList, LB_GETTEXTLEN, 1), 8);
}

TEST_F(ControlsTest, SortedListInsertsInOrderIgnoringCase) {
  EXPECT_EQ(AddString(kSortedList, "Zebra"), 0);
  // By plain byte values "apfel" would follow "Zebra", as small letters come after capitals; index
  // 0 proves that case is ignored.
  EXPECT_EQ(AddString(kSortedList, "apfel"), 0);
  EXPECT_EQ(AddString(kSortedList, "Birne"), 1);
  EXPECT_EQ(ItemText(kSortedList, 2), "Zebra");
}

TEST_F(ControlsTest, ItemDataStaysWithItsItemWhenOthersGo) {
  // The addresses of two locals serve as distinct item data; the numbers themselves are not read.
  int first = 11, second = 22;
  AddString(kList, "eins");
  AddString(kList, "zwei");
  EXPECT_NE(Send(kList, LB_SETITEMDATA, 0, reinterpret_cast<LPARAM>(&first)), LB_ERR);
  EXPECT_NE(Send(kList, LB_SETITEMDATA, 1, reinterpret_cast<LPARAM>(&second)), LB_ERR);
  EXPECT_EQ(Send(kList, LB_SETITEMDATA, 2, 0), LB_ERR);
  EXPECT_EQ(Send(kList, LB_DELETESTRING, 0), 1) << "returns the count left";
  // "zwei" has moved up to index 0 and brought its data along; index 1 no longer exists.
  EXPECT_EQ(Send(kList, LB_GETITEMDATA, 0), reinterpret_cast<LPARAM>(&second));
  EXPECT_EQ(Send(kList, LB_GETITEMDATA, 1), LB_ERR);
}

TEST_F(ControlsTest, ErrSpaceKnobFailsTheNextAddsOnly) {
  standin::FailNextListBoxAdds(2);
  EXPECT_EQ(AddString(kList, "a"), LB_ERRSPACE);
  // Index -1 appends. The refusals are counted across both messages, so this uses up the second
  // one and the next add succeeds.
  EXPECT_EQ(Send(kList, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("b")), LB_ERRSPACE);
  EXPECT_EQ(Send(kList, LB_GETCOUNT), 0) << "a refused item is not there";
  EXPECT_EQ(AddString(kList, "c"), 0);
  EXPECT_EQ(ItemText(kList, 0), "c");
}

TEST_F(ControlsTest, SelectionFollowsDeletesAndResets) {
  for (const char* text : {"a", "b", "c", "d"}) AddString(kList, text);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), LB_ERR) << "nothing selected at first";
  EXPECT_EQ(Send(kList, LB_SETCURSEL, 2), 2);
  EXPECT_EQ(Send(kList, LB_DELETESTRING, 0), 3);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), 1) << "the selected item moved up";
  EXPECT_EQ(ItemText(kList, 1), "c");
  EXPECT_EQ(Send(kList, LB_DELETESTRING, 1), 2);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), LB_ERR) << "deleting the selected item clears the selection";
  EXPECT_EQ(Send(kList, LB_SETCURSEL, 7), LB_ERR);
  EXPECT_EQ(Send(kList, LB_SETCURSEL, 0), 0);
  // LB_ERR is no failure here: -1 clears the selection, as the next line checks.
  EXPECT_EQ(Send(kList, LB_SETCURSEL, static_cast<WPARAM>(-1)), LB_ERR) << "as documented for -1";
  EXPECT_EQ(Send(kList, LB_GETCURSEL), LB_ERR);
  // "b" and "d" are left, so this selects "d"; the reset must then drop the selection along with
  // the items.
  Send(kList, LB_SETCURSEL, 1);
  Send(kList, LB_RESETCONTENT);
  EXPECT_EQ(Send(kList, LB_GETCOUNT), 0);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), LB_ERR);
  EXPECT_EQ(Send(kList, LB_DELETESTRING, 0), LB_ERR);
  EXPECT_EQ(Send(kList, LB_GETTEXT, 0, 0), LB_ERR);
}

TEST_F(ControlsTest, InsertStringPlacesAtTheIndexAndRefusesBeyondTheEnd) {
  AddString(kList, "a");
  AddString(kList, "c");
  Send(kList, LB_SETCURSEL, 1);
  EXPECT_EQ(Send(kList, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("b")), 1);
  EXPECT_EQ(Send(kList, LB_GETCURSEL), 2) << "the selection moves with its item";
  EXPECT_EQ(Send(kList, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
  // Read past the messages: the joined texts prove the order and that the refused "x" left nothing
  // behind.
  std::vector<standin::ListBoxItem> items = standin::ListItemsOf(GetDlgItem(dialog_, kList));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text + items[1].text + items[2].text, "abc");
}

// ---- progress bar ----------------------------------------------------------------------

TEST_F(ControlsTest, ProgressBarReturnsPreviousValuesAndClampsThePosition) {
  HWND bar = GetDlgItem(dialog_, kBar);
  // TRUE asks for the low limit, FALSE for the high one.
  EXPECT_EQ(Send(kBar, PBM_GETRANGE, TRUE), 0);
  EXPECT_EQ(Send(kBar, PBM_GETRANGE, FALSE), 100);
  EXPECT_EQ(Send(kBar, PBM_SETPOS, 40), 0);
  EXPECT_EQ(Send(kBar, PBM_SETRANGE32, 0, 70000), MAKELRESULT(0, 100)) << "the previous range";
  // 70000 - 65536 = 4464 is what the high word can hold of the old limit.
  EXPECT_EQ(Send(kBar, PBM_SETRANGE32, 10, 20), MAKELRESULT(0, static_cast<WORD>(70000)))
      << "a 32-bit limit comes back as its low word";
  // The position was 40, above the new range 10 to 20, and is drawn down to 20. Setting 5 next is
  // raised to 10 in the same way.
  EXPECT_EQ(Send(kBar, PBM_GETPOS), 20) << "the position follows the new range";
  EXPECT_EQ(Send(kBar, PBM_SETPOS, 5), 20);
  EXPECT_EQ(Send(kBar, PBM_GETPOS), 10);
  PBRANGE range = {};
  Send(kBar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
  EXPECT_EQ(range.iLow, 10);
  EXPECT_EQ(range.iHigh, 20);
  Send(kBar, PBM_SETRANGE, 0, MAKELPARAM(0, 50000));
  // Read as a signed 16-bit number, 50000 would come back as -15536.
  EXPECT_EQ(Send(kBar, PBM_GETRANGE, FALSE), 50000) << "PBM_SETRANGE takes unsigned 16-bit limits";
  Send(kBar, PBM_SETRANGE32, 0, 1000);
  Send(kBar, PBM_SETPOS, 999);
  standin::ProgressState state = standin::ProgressOf(bar);
  EXPECT_EQ(state.low, 0);
  EXPECT_EQ(state.high, 1000);
  EXPECT_EQ(state.position, 999);
}

// ---- icons and repaints ----------------------------------------------------------------

TEST_F(ControlsTest, SetIconKeepsOneIconPerSizeAndReturnsThePrevious) {
  // Made-up handle values: the test only compares them and never draws an icon.
  HICON first = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x1230));
  HICON second = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x4560));
  EXPECT_EQ(SendMessageA(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(first)), 0);
  EXPECT_EQ(SendMessageA(dialog_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(second)), 0);
  EXPECT_EQ(SendMessageA(dialog_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(second)),
            reinterpret_cast<LRESULT>(first));
  EXPECT_EQ(SendMessageA(dialog_, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(second));
  EXPECT_EQ(standin::IconOf(dialog_, ICON_SMALL), second);
}

TEST_F(ControlsTest, UpdateWindowCountsRepaints) {
  HWND bar = GetDlgItem(dialog_, kBar);
  EXPECT_EQ(standin::RepaintCount(bar), 0);
  EXPECT_TRUE(UpdateWindow(bar));
  EXPECT_TRUE(UpdateWindow(bar));
  EXPECT_EQ(standin::RepaintCount(bar), 2);
  // Repaints are counted per window: those of the bar do not add to its parent's count.
  EXPECT_EQ(standin::RepaintCount(dialog_), 0);
}

}  // namespace
