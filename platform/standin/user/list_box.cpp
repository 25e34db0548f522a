// Stand-in: the list box (single selection, strings with item data).
#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

// Adds that fail with LB_ERRSPACE, as when memory runs out (the desktop's knob).
int failingAdds = 0;

// Maps a capital to its small form, which lies 32 higher in both ranges: 'A' (65) gives 'a' (97),
// 0xC4 gives 0xE4. Other bytes come back unchanged.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // Windows-1252 capitals À..Þ (without ×) and their small forms.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

// Orders by folded byte value, and a string that is the start of the other comes first: "ab"
// against "ABC" gives -1, "AB" against "ab" gives 0.
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
    unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool ValidIndex(const Window& list, int index) { return index >= 0 && index < static_cast<int>(list.items.size()); }

// Both ways of adding end here. The caller must pass an index from 0 to items.size(). A simulated
// failure leaves the items and the selection as they were.
LRESULT InsertLocked(Window& list, int index, LPARAM text) {
  if (failingAdds > 0) {
    --failingAdds;
    return LB_ERRSPACE;
  }
  ListItem item;
  item.text = text ? reinterpret_cast<const char*>(text) : "";
  list.items.insert(list.items.begin() + index, item);
  // Keeps the same item selected when one goes in at or before it: selection 2 becomes 3 after an
  // insert at 2. With no selection, -1 is below the index and stays.
  if (list.selection >= index) ++list.selection;
  return index;
}

}  // namespace

// The new count replaces whatever is left of an earlier one.
void SetFailingListBoxAddsLocked(int count) { failingAdds = count; }

LRESULT ListBoxMessageLocked(Window& list, UINT message, WPARAM wParam, LPARAM lParam) {
  // The cast turns a WPARAM of -1 back into the int -1, which means the end for LB_INSERTSTRING
  // and no selection for LB_SETCURSEL.
  int index = static_cast<int>(wParam);
  int count = static_cast<int>(list.items.size());
  LRESULT result = 0;
  switch (message) {
    case LB_ADDSTRING: {
      int at = count;
      if (list.style & LBS_SORT) {
        std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // The scan goes past equal strings too, so duplicates keep the order in which they were
        // added: "ALPHA" goes to 1 in a list of "Alpha", "Beta".
        at = 0;
        while (at < count && CompareNoCase(list.items[at].text, text) <= 0) ++at;
      }
      result = InsertLocked(list, at, lParam);
      break;
    }
    case LB_INSERTSTRING:
      if (index == -1) index = count;
      if (index < 0 || index > count) return LB_ERR;
      result = InsertLocked(list, index, lParam);
      break;
    case LB_DELETESTRING:
      if (!ValidIndex(list, index)) return LB_ERR;
      list.items.erase(list.items.begin() + index);
      // Deleting the selected item leaves no selection; deleting one before it moves the index
      // down, so selection 3 becomes 2 after item 1 goes.
      if (list.selection == index) {
        list.selection = -1;
      } else if (list.selection > index) {
        --list.selection;
      }
      result = static_cast<LRESULT>(list.items.size());
      break;
    case LB_INITSTORAGE:
      // Room for `wParam` more items; the strings' bytes (lParam) are not kept apart.
      list.items.reserve(static_cast<size_t>(count) + wParam);
      return static_cast<LRESULT>(count + static_cast<int>(wParam));
    case WM_SETREDRAW: return 0;  // nothing is painted here
    case LB_RESETCONTENT:
      list.items.clear();
      list.selection = -1;
      break;
    case LB_GETCOUNT: return count;
    case LB_GETTEXT:
      if (!ValidIndex(list, index)) return LB_ERR;
      // The caller's buffer must have room for the text and its final zero, which the returned
      // length leaves out.
      if (lParam) {
        const std::string& text = list.items[index].text;
        memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      }
      return static_cast<LRESULT>(list.items[index].text.size());
    case LB_GETTEXTLEN:
      if (!ValidIndex(list, index)) return LB_ERR;
      return static_cast<LRESULT>(list.items[index].text.size());
    case LB_SETITEMDATA:
      if (!ValidIndex(list, index)) return LB_ERR;
      list.items[index].data = lParam;
      break;
    case LB_GETITEMDATA:
      if (!ValidIndex(list, index)) return LB_ERR;
      return list.items[index].data;
    case LB_SETCURSEL:
      if (index == -1) {
        list.selection = -1;
        result = LB_ERR;  // as documented, also without an error
        break;
      }
      if (!ValidIndex(list, index)) return LB_ERR;
      list.selection = index;
      result = index;
      break;
    case LB_GETCURSEL: return list.selection;
    case LB_FINDSTRINGEXACT: {
      std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // The search begins after `index` and wraps round, so that item comes last: with 3 items and
      // index 1 the order is 2, 0, 1. An invalid index such as -1 starts at 0. An empty list skips
      // the loop, so there is no modulo by zero.
      int start = ValidIndex(list, index) ? index + 1 : 0;
      for (int n = 0; n < count; ++n) {
        int at = (start + n) % count;
        if (CompareNoCase(list.items[at].text, text) == 0) return at;
      }
      return LB_ERR;
    }
    default: return 0;
  }
  // Cases that can change the list break out to here and wake whoever waits for a window change;
  // the queries return earlier.
  WindowsChanged().notify_all();
  return result;
}

}  // namespace windows

void FailNextListBoxAdds(int count) {
  windows::Guard guard(windows::WindowLock());
  windows::SetFailingListBoxAddsLocked(count);
}

}  // namespace standin
