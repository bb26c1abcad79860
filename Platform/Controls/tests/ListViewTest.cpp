/*
 * Exercises a report-mode list view and compares the notifications its parent receives, item by
 * item and in order, along with item data, hit tests, scrolling and painted pixels. ListFixture
 * builds the control in a host, fills it, and only then hooks the parent's callback, which appends
 * an Event for each recorded notification and supplies the parent's answers. Tests act through the
 * fixture's input helpers, then call Take, which pumps and empties the record, so anything done as
 * preparation has to be taken out first. Expected sequences are put together with Change and Join.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "ControlHost.h"

namespace {
LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, msg, w, l); }

// A state image index sits in bits 12 to 15 of the item state: index 1 (0x1000) is the empty box,
// index 2 (0x2000) the ticked one.
constexpr UINT kChecked = INDEXTOSTATEIMAGEMASK(2);
constexpr UINT kUnchecked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kSelFocus = LVIS_SELECTED | LVIS_FOCUSED;

// One notification as the parent saw it.
struct Event {
  UINT code;
  // For LVN_KEYDOWN this holds the virtual key instead of an item, and -1 stands for no item.
  int item;
  UINT oldState = 0;
  UINT newState = 0;
  int subItem = 0;
};

// States count just for the two item-change codes and the sub-item just for column clicks. An
// expected {NM_CLICK, 1} therefore matches a click on item 1 in whichever column it landed.
bool operator==(const Event& a, const Event& b) {
  if (a.code != b.code || a.item != b.item) return false;
  if (a.code == LVN_ITEMCHANGING || a.code == LVN_ITEMCHANGED) return a.oldState == b.oldState && a.newState == b.newState;
  if (a.code == LVN_COLUMNCLICK) return a.subItem == b.subItem;
  return true;
}

// Lets a failed comparison print readable events. Notification codes are negative numbers held in
// an unsigned type, hence the cast, and the stream returns to decimal before the sub-item.
std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "{code " << static_cast<int>(e.code) << ", item " << e.item << ", " << std::hex << e.oldState << "->"
             << e.newState << std::dec << ", sub " << e.subItem << "}";
}

// A list view in report mode with two columns inside a host that records the notifications.
struct ListFixture {
  // The control is 280 by 180. Column 0 covers x 0 to 99, column 1 x 100 to 179, and the space
  // right of that belongs to no column. Item i has data 100 + i and the text i * 10 in column 1.
  explicit ListFixture(DWORD style = 0, DWORD exStyle = 0, int items = 5) {
    list = host.Add(WC_LISTVIEW, L"", LVS_REPORT | style, 7, RECT{10, 10, 290, 190});
    Send(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, exStyle);
    AddColumn(0, L"Name", 100);
    AddColumn(1, L"Size", 80);
    for (int i = 0; i < items; ++i) {
      AddItem(i, (L"item " + std::to_wstring(i)).c_str(), 100 + i);
      SetText(i, 1, std::to_wstring(i * 10).c_str());
    }
    // Hooked after the items went in, so filling the list leaves no events. The callback captures
    // this, so a fixture must stay where it was built.
    host.notify = [this](const NMHDR& header) -> LRESULT {
      if (header.hwndFrom != list) return 0;
      // Custom draw and text requests go to the test's own callbacks and are not recorded, as
      // their number depends on how often the list paints.
      if (header.code == NM_CUSTOMDRAW) return customDraw ? customDraw(reinterpret_cast<const NMLVCUSTOMDRAW&>(header)) : 0;
      if (header.code == LVN_GETDISPINFOW) {
        // The parent answers by writing into the structure it was sent, so the const has to go.
        if (dispInfo) dispInfo(const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header)));
        return 0;
      }
      // Codes without a case below, such as the focus ones, keep -1 as their item.
      Event e{header.code, -1};
      switch (header.code) {
        case LVN_ITEMCHANGING:
        case LVN_ITEMCHANGED:
        case LVN_INSERTITEM:
        case LVN_DELETEITEM:
        case LVN_DELETEALLITEMS:
        case LVN_COLUMNCLICK: {
          const auto& nm = reinterpret_cast<const NMLISTVIEW&>(header);
          e = Event{header.code, nm.iItem, nm.uOldState, nm.uNewState, nm.iSubItem};
          break;
        }
        case NM_CLICK:
        case NM_DBLCLK:
        case NM_RCLICK:
        case LVN_ITEMACTIVATE:
          e.item = reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
          e.subItem = reinterpret_cast<const NMITEMACTIVATE&>(header).iSubItem;
          break;
        case LVN_KEYDOWN:
          e.item = reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey;
          break;
        default:
          break;
      }
      events.push_back(e);
      // Returning TRUE to LVN_ITEMCHANGING forbids the change. The event is stored first, so a
      // refused attempt still shows up in the record, without a matching LVN_ITEMCHANGED.
      if (header.code == LVN_ITEMCHANGING && refuse == e.item) return TRUE;
      // TRUE here tells the list to skip the LVN_DELETEITEM for each item.
      if (header.code == LVN_DELETEALLITEMS) return quietDelete;
      return 0;
    };
    host.Pump();
  }
  // Members are destroyed in reverse order, so events and the callbacks go before host. Without
  // this reset, the notifications sent while the host goes down would reach members that no longer
  // exist.
  ~ListFixture() {
    // The list tells its parent about its items while it is destroyed; nobody listens any more.
    host.notify = nullptr;
    host.draw = nullptr;
  }
  void AddColumn(int index, const wchar_t* text, int cx, int fmt = LVCFMT_LEFT) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    c.pszText = const_cast<wchar_t*>(text);
    c.cx = cx;
    c.fmt = fmt;
    Send(list, LVM_INSERTCOLUMN, index, reinterpret_cast<LPARAM>(&c));
  }
  // Returns the index the item really got, which differs from the requested one in a sorted list
  // or when index is past the end.
  int AddItem(int index, const wchar_t* text, LPARAM data) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = index;
    item.pszText = const_cast<wchar_t*>(text);
    item.lParam = data;
    return static_cast<int>(Send(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
  }
  // The row travels in the message's wParam, the column inside the structure.
  BOOL SetText(int i, int sub, const wchar_t* text) {
    LVITEMW item{};
    item.iSubItem = sub;
    item.pszText = const_cast<wchar_t*>(text);
    return static_cast<BOOL>(Send(list, LVM_SETITEMTEXT, i, reinterpret_cast<LPARAM>(&item)));
  }
  // Reads up to 63 characters; a call that writes nothing gives an empty string.
  std::wstring Text(int i, int sub = 0) {
    wchar_t buffer[64] = {};
    LVITEMW item{};
    item.iSubItem = sub;
    item.pszText = buffer;
    item.cchTextMax = 64;
    Send(list, LVM_GETITEMTEXT, i, reinterpret_cast<LPARAM>(&item));
    return buffer;
  }
  // Only the bits in mask change, so selecting an item can leave its focus and check box as they
  // are.
  void SetState(int i, UINT state, UINT mask) {
    LVITEMW item{};
    item.state = state;
    item.stateMask = mask;
    Send(list, LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&item));
  }
  UINT State(int i, UINT mask = ~0u) { return static_cast<UINT>(Send(list, LVM_GETITEMSTATE, i, mask)); }
  RECT ItemRect(int i, int code = LVIR_BOUNDS) {
    // LVM_GETITEMRECT reads from left which part of the item is wanted, then overwrites the whole
    // rectangle.
    RECT r{code, 0, 0, 0};
    Send(list, LVM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // Middle of a cell of item i: column 0 label or a sub-item.
  POINT CellPoint(int i, int column) {
    const RECT r = ItemRect(i);
    // 60 lies in column 0, right of a check box and small icon; 140 lies in column 1.
    return POINT{column == 0 ? 60 : 140, (r.top + r.bottom) / 2};
  }
  // Both events are queued before the pump, so the list handles the press and its release in one
  // go. Other button messages can be passed for a right click.
  void Click(POINT p, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP) {
    InjectMouse(down, ControlHost::At(list, p.x, p.y));
    InjectMouse(up, ControlHost::At(list, p.x, p.y));
    host.Pump();
  }
  void Key(UINT vk) {
    InjectKey(vk, true);
    InjectKey(vk, false);
    host.Pump();
  }
  // Pumps first so that input still waiting is included, then swaps the record out, leaving it
  // empty for the next step.
  std::vector<Event> Take() {
    host.Pump();
    std::vector<Event> out;
    out.swap(events);
    return out;
  }
  // Goes through Take, so events of other kinds are lost as well.
  std::vector<Event> Changes() {
    std::vector<Event> out;
    for (const Event& e : Take())
      if (e.code == LVN_ITEMCHANGING || e.code == LVN_ITEMCHANGED) out.push_back(e);
    return out;
  }
  // Takes coordinates of the list; the list stands at 10, 10 in the host.
  unsigned Pixel(int x, int y) { return host.Pixel(x + 10, y + 10); }
  void Repaint() {
    InvalidateRect(list, nullptr, TRUE);
    host.Pump();
  }

  ControlHost host;
  HWND list = nullptr;
  std::vector<Event> events;
  // -2 matches no item, nor the -1 that stands for none, so by default nothing is refused.
  int refuse = -2;
  LRESULT quietDelete = FALSE;
  std::function<LRESULT(const NMLVCUSTOMDRAW&)> customDraw;
  std::function<void(NMLVDISPINFOW&)> dispInfo;
};

Event Changing(int i, UINT from, UINT to) { return Event{LVN_ITEMCHANGING, i, from, to}; }
Event Changed(int i, UINT from, UINT to) { return Event{LVN_ITEMCHANGED, i, from, to}; }
// An accepted change is a pair, asked first and reported after; a refused one is Changing alone.
std::vector<Event> Change(int i, UINT from, UINT to) { return {Changing(i, from, to), Changed(i, from, to)}; }
std::vector<Event> Join(std::initializer_list<std::vector<Event>> parts) {
  std::vector<Event> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
}  // namespace

TEST(ListViewTest, ItemsSubItemsColumnsAndQueries) {
  ListFixture f(0, 0, 0);
  EXPECT_EQ(0, f.AddItem(0, L"pear", 1));
  EXPECT_EQ(1, f.AddItem(5, L"Apple", 2));  // past the end appends
  // The order is now pear, fig, Apple, with data 1, 3, 2.
  EXPECT_EQ(1, f.AddItem(1, L"fig", 3));
  EXPECT_EQ(3, Send(f.list, LVM_GETITEMCOUNT));
  ASSERT_TRUE(f.SetText(2, 1, L"red"));
  EXPECT_FALSE(f.SetText(2, 2, L"none"));  // no such column
  EXPECT_FALSE(f.SetText(9, 0, L"none"));
  EXPECT_EQ(L"red", f.Text(2, 1));
  EXPECT_EQ(L"", f.Text(0, 1));
  const std::vector<Event> inserted = f.Take();
  // Three insertions and nothing else: setting the sub-item's text left no event. The second
  // reports index 1, where the item went, not the 5 that was asked for.
  ASSERT_EQ(3u, inserted.size());
  EXPECT_EQ((Event{LVN_INSERTITEM, 1}), inserted[1]);

  // The item's own text changing is an item change the parent hears about; a sub-item's is not.
  EXPECT_TRUE(f.SetText(1, 0, L"Fig"));
  // One LVN_ITEMCHANGING and one LVN_ITEMCHANGED.
  EXPECT_EQ(2u, f.Take().size());

  LVITEMW item{};
  wchar_t buffer[3] = {};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  item.iItem = 2;
  item.pszText = buffer;
  // Room for three characters including the terminator, so "Apple" comes back as "Ap".
  item.cchTextMax = 3;
  item.stateMask = ~0u;
  ASSERT_TRUE(Send(f.list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(L"Ap", std::wstring(buffer));  // cut to the buffer
  EXPECT_EQ(2, item.lParam);
  item.iItem = 3;
  EXPECT_FALSE(Send(f.list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)));

  struct Find {
    UINT flags;
    const wchar_t* text;
    LPARAM data;
    int start;
    int found;
  };
  const Find finds[] = {
      {LVFI_STRING, L"apple", 0, -1, 2},          // whole text, any case
      {LVFI_STRING, L"app", 0, -1, -1},
      {LVFI_PARTIAL | LVFI_STRING, L"FI", 0, -1, 1},
      {LVFI_PARAM, nullptr, 1, -1, 0},
      {LVFI_PARAM, nullptr, 1, 0, -1},            // starts after the given item
      {LVFI_PARAM | LVFI_WRAP, nullptr, 1, 0, 0},  // and wraps when asked
  };
  // start is the item after which the search begins, with -1 for the top. Data 1 belongs to item
  // 0, so a search starting after item 0 finds it only with LVFI_WRAP.
  for (const Find& q : finds) {
    LVFINDINFOW info{};
    info.flags = q.flags;
    info.psz = q.text;
    info.lParam = q.data;
    EXPECT_EQ(q.found, Send(f.list, LVM_FINDITEM, q.start, reinterpret_cast<LPARAM>(&info))) << q.flags;
  }

  f.SetState(0, LVIS_SELECTED, LVIS_SELECTED);
  f.SetState(2, kSelFocus, kSelFocus);
  EXPECT_EQ(2, Send(f.list, LVM_GETSELECTEDCOUNT));
  EXPECT_EQ(0, Send(f.list, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
  // The search begins after the given item, so 0 is skipped and 2 is found. With LVNI_ABOVE it
  // runs upwards instead, and after the last item there is nothing left.
  EXPECT_EQ(2, Send(f.list, LVM_GETNEXTITEM, 0, LVNI_SELECTED));
  EXPECT_EQ(2, Send(f.list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
  EXPECT_EQ(0, Send(f.list, LVM_GETNEXTITEM, 2, LVNI_SELECTED | LVNI_ABOVE));
  EXPECT_EQ(-1, Send(f.list, LVM_GETNEXTITEM, 2, LVNI_ALL));

  // Sorting by item data keeps states with their items.
  auto byDataDown = [](LPARAM a, LPARAM b, LPARAM) -> int { return static_cast<int>(b - a); };
  // The plus turns the lambda into a plain function pointer, which can then be cast to LPARAM.
  // Descending data 3, 2, 1 gives Fig, Apple, pear, so Apple takes its focus and its "red" from
  // index 2 to 1.
  EXPECT_TRUE(Send(f.list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(+byDataDown)));
  EXPECT_EQ(L"Fig", f.Text(0));
  EXPECT_EQ(L"pear", f.Text(2));
  EXPECT_EQ(1, Send(f.list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
  EXPECT_EQ(L"red", f.Text(1, 1));

  // Columns.
  LVCOLUMNW column{};
  wchar_t name[16] = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.pszText = name;
  column.cchTextMax = 16;
  ASSERT_TRUE(Send(f.list, LVM_GETCOLUMN, 1, reinterpret_cast<LPARAM>(&column)));
  EXPECT_EQ(L"Size", std::wstring(name));
  EXPECT_EQ(80, column.cx);
  EXPECT_TRUE(Send(f.list, LVM_SETCOLUMNWIDTH, 1, 55));
  EXPECT_EQ(55, Send(f.list, LVM_GETCOLUMNWIDTH, 1));
  EXPECT_FALSE(Send(f.list, LVM_GETCOLUMN, 2, reinterpret_cast<LPARAM>(&column)));
  EXPECT_TRUE(Send(f.list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE));
  // The short names need less than the 100 pixels the column had, but more than none.
  EXPECT_GT(Send(f.list, LVM_GETCOLUMNWIDTH, 0), 0);
  EXPECT_LT(Send(f.list, LVM_GETCOLUMNWIDTH, 0), 100);
  EXPECT_TRUE(Send(f.list, LVM_DELETECOLUMN, 1));
  EXPECT_FALSE(Send(f.list, LVM_DELETECOLUMN, 1));

  // Deleting: one notification per item, or one for all when the parent asks for that.
  f.Take();
  // Item 1 is Apple, which holds the focus; the focus is not handed on to a neighbour.
  EXPECT_TRUE(Send(f.list, LVM_DELETEITEM, 1));
  EXPECT_FALSE(Send(f.list, LVM_DELETEITEM, 5));
  EXPECT_EQ(-1, Send(f.list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));  // the focused item went
  EXPECT_EQ((std::vector<Event>{{LVN_DELETEITEM, 1}}), f.Take());
  f.quietDelete = TRUE;
  EXPECT_TRUE(Send(f.list, LVM_DELETEALLITEMS));
  EXPECT_EQ((std::vector<Event>{{LVN_DELETEALLITEMS, -1}}), f.Take());
  EXPECT_EQ(0, Send(f.list, LVM_GETITEMCOUNT));
}

TEST(ListViewTest, SortedStyleCallbackTextAndCheckBoxStates) {
  ListFixture f(LVS_SORTASCENDING, LVS_EX_CHECKBOXES, 0);
  // The style sorts without regard to case and overrides the requested index, so b, C, a end up as
  // a, b, C.
  f.AddItem(0, L"b", 0);
  f.AddItem(0, L"C", 0);
  f.AddItem(9, L"a", 0);
  EXPECT_EQ(L"a", f.Text(0));
  EXPECT_EQ(L"C", f.Text(2));
  EXPECT_EQ(kUnchecked, f.State(0, LVIS_STATEIMAGEMASK));  // every item gets an empty box
  EXPECT_EQ(0u, ListView_GetCheckState(f.list, 0));
  ListView_SetCheckState(f.list, 1, TRUE);
  EXPECT_EQ(1u, ListView_GetCheckState(f.list, 1));
  // The first argument picks the style bits to change and the second gives their value, so this
  // switches the check boxes off and the state images go with them.
  Send(f.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, 0);
  EXPECT_EQ(0u, f.State(1, LVIS_STATEIMAGEMASK));

  // Text the parent gives when asked.
  int asked = 0;
  f.dispInfo = [&](NMLVDISPINFOW& info) {
    ++asked;
    if (info.item.mask & LVIF_TEXT) wcsncpy(info.item.pszText, info.item.iItem == 0 ? L"late" : L"x", info.item.cchTextMax);
  };
  // A marker value instead of a string: the list stores no text for this item and asks the parent
  // each time it needs it.
  EXPECT_TRUE(f.SetText(0, 0, LPSTR_TEXTCALLBACK));
  EXPECT_EQ(L"late", f.Text(0));
  LVFINDINFOW find{LVFI_STRING, L"LATE"};
  EXPECT_EQ(0, Send(f.list, LVM_FINDITEM, -1, reinterpret_cast<LPARAM>(&find)));
  // Reading the text asks once and the search must ask again, as it cannot match text it does not
  // hold.
  EXPECT_GE(asked, 2);
}

TEST(ListViewTest, InputSequencesGiveTheNotificationsInOrder) {
  struct Case {
    const char* name;
    DWORD style;
    DWORD exStyle;
    // before prepares the list and its events are thrown away; act is the input under test. before
    // may be empty.
    std::function<void(ListFixture&)> before;
    std::function<void(ListFixture&)> act;
    std::vector<Event> expected;
  };
  // Ctrl with item 3 while item 1 has selection and focus gives three pairs: 3 is selected, 1
  // gives up the focus, 3 receives it. Items that lose something are reported before the one that
  // gains the focus, and the click itself comes last.
  const std::vector<Case> cases = {
      {"click an item", 0, 0, nullptr, [](ListFixture& f) { f.Click(f.CellPoint(1, 0)); },
       Join({Change(1, 0, kSelFocus), {{NM_CLICK, 1}}})},
      {"click moves the selection", 0, 0, [](ListFixture& f) { f.SetState(0, kSelFocus, kSelFocus); },
       [](ListFixture& f) { f.Click(f.CellPoint(2, 0)); },
       Join({Change(0, kSelFocus, 0), Change(2, 0, kSelFocus), {{NM_CLICK, 2}}})},
      {"ctrl+click adds to the selection", 0, 0, [](ListFixture& f) { f.SetState(1, kSelFocus, kSelFocus); },
       [](ListFixture& f) {
         // SetState gave no keyboard focus, so the Ctrl press goes unheard and no LVN_KEYDOWN is
         // expected.
         InjectKey(VK_CONTROL, true);
         f.Click(f.CellPoint(3, 0));
         InjectKey(VK_CONTROL, false);
       },
       Join({Change(3, 0, LVIS_SELECTED), Change(1, kSelFocus, LVIS_SELECTED), Change(3, LVIS_SELECTED, kSelFocus),
             {{NM_CLICK, 3}}})},
      {"shift+click selects a range from the mark", 0, 0, [](ListFixture& f) { f.Click(f.CellPoint(1, 0)); },
       [](ListFixture& f) {
         // The first click set the mark at 1, so the range is 1 to 3. Item 2 in between is
         // selected first, then the focus moves from 1 to 3.
         InjectKey(VK_SHIFT, true);
         f.Click(f.CellPoint(3, 0));
         InjectKey(VK_SHIFT, false);
       },
       Join({{{LVN_KEYDOWN, VK_SHIFT}},  // the list has the focus since the first click
             Change(2, 0, LVIS_SELECTED), Change(1, kSelFocus, LVIS_SELECTED), Change(3, 0, kSelFocus), {{NM_CLICK, 3}}})},
      {"ctrl+click in a single-selection list", LVS_SINGLESEL, 0, [](ListFixture& f) { f.Click(f.CellPoint(1, 0)); },
       [](ListFixture& f) {
         // In a single-selection list Ctrl adds nothing: item 1 loses both states before item 3
         // gets them.
         InjectKey(VK_CONTROL, true);
         f.Click(f.CellPoint(3, 0));
         InjectKey(VK_CONTROL, false);
       },
       Join({{{LVN_KEYDOWN, VK_CONTROL}}, Change(1, kSelFocus, 0), Change(3, 0, kSelFocus), {{NM_CLICK, 3}}})},
      {"click on the check box", 0, LVS_EX_CHECKBOXES, nullptr, [](ListFixture& f) { f.Click(POINT{8, f.CellPoint(1, 0).y}); },
       Join({Change(1, kUnchecked, kChecked), {{NM_CLICK, 1}}})},
      {"space bar toggles the focused item's box", 0, LVS_EX_CHECKBOXES,
       [](ListFixture& f) {
         f.SetState(2, kSelFocus, kSelFocus);
         // Keys go to the focused window, and focusing an item in the list is not the same as
         // focusing the list.
         SetFocus(f.list);
       },
       [](ListFixture& f) { f.Key(VK_SPACE); },
       Join({{{LVN_KEYDOWN, VK_SPACE}}, Change(2, kUnchecked | kSelFocus, kChecked | kSelFocus)})},
      {"double click on an item", 0, 0, nullptr,
       [](ListFixture& f) { f.Click(f.CellPoint(1, 0)), f.Click(f.CellPoint(1, 0)); },
       Join({Change(1, 0, kSelFocus), {{NM_CLICK, 1}, {NM_DBLCLK, 1}, {LVN_ITEMACTIVATE, 1}}})},
      {"double click below the last item", 0, 0, nullptr,
       [](ListFixture& f) { f.Click(POINT{60, 170}), f.Click(POINT{60, 170}); }, {{NM_CLICK, -1}, {NM_DBLCLK, -1}}},
      {"column click", 0, 0, nullptr, [](ListFixture& f) { f.Click(POINT{130, 5}); },
       {{LVN_COLUMNCLICK, -1, 0, 0, 1}}},
      {"no column click without sort header", LVS_NOSORTHEADER, 0, nullptr, [](ListFixture& f) { f.Click(POINT{130, 5}); },
       {}},
      {"refused change", 0, 0, [](ListFixture& f) { f.refuse = 2; }, [](ListFixture& f) { f.Click(f.CellPoint(2, 0)); },
       {Changing(2, 0, kSelFocus), {NM_CLICK, 2}}},
      {"right click", 0, 0, nullptr, [](ListFixture& f) { f.Click(f.CellPoint(1, 0), WM_RBUTTONDOWN, WM_RBUTTONUP); },
       Join({Change(1, 0, kSelFocus), {{NM_RCLICK, 1}}})},
      {"sub-item click without full-row select hits nothing", 0, 0, [](ListFixture& f) { f.SetState(0, kSelFocus, kSelFocus); },
       [](ListFixture& f) { f.Click(f.CellPoint(1, 1)); }, Join({Change(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_FOCUSED), {{NM_CLICK, -1}}})},
      {"sub-item click with full-row select", 0, LVS_EX_FULLROWSELECT, nullptr, [](ListFixture& f) { f.Click(f.CellPoint(1, 1)); },
       Join({Change(1, 0, kSelFocus), {{NM_CLICK, 1}}})},
      {"down arrow", 0, 0,
       [](ListFixture& f) {
         // Selection and focus both have to start on item 0, since the arrow moves on from the
         // focused item.
         f.SetState(0, kSelFocus, kSelFocus);
         SetFocus(f.list);
       },
       [](ListFixture& f) { f.Key(VK_DOWN); },
       Join({{{LVN_KEYDOWN, VK_DOWN}}, Change(0, kSelFocus, 0), Change(1, 0, kSelFocus)})},
      {"shift+down extends", 0, 0, [](ListFixture& f) { f.Click(f.CellPoint(1, 0)); },
       [](ListFixture& f) {
         // Shift is a key press of its own, so it is reported before Down. Item 1 stays selected
         // and gives up just the focus.
         InjectKey(VK_SHIFT, true);
         f.Key(VK_DOWN);
         InjectKey(VK_SHIFT, false);
       },
       Join({{{LVN_KEYDOWN, VK_SHIFT}, {LVN_KEYDOWN, VK_DOWN}}, Change(1, kSelFocus, LVIS_SELECTED), Change(2, 0, kSelFocus)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f(c.style, c.exStyle);
    f.host.Settle();
    if (c.before) c.before(f);
    // Keeps a click made in before from pairing with the click in act as a double click.
    f.host.Settle();
    f.Take();
    c.act(f);
    std::vector<Event> seen;
    // Whether the list gains the keyboard focus depends on the preparation, so those codes are
    // left out of the comparison.
    for (const Event& e : f.Take())
      if (e.code != NM_SETFOCUS && e.code != NM_KILLFOCUS) seen.push_back(e);
    EXPECT_EQ(c.expected, seen);
  }
}

TEST(ListViewTest, RefusedChangeKeepsStateAndFocusNotificationsFollowTheKeyboardFocus) {
  ListFixture f;
  f.refuse = 1;
  f.Click(f.CellPoint(1, 0));
  // The click asked for selection and focus, and the refusal has to keep out both.
  EXPECT_EQ(0u, f.State(1));
  EXPECT_EQ(0, Send(f.list, LVM_GETSELECTEDCOUNT));
  f.Take();
  HWND other = f.host.Add(WC_BUTTON, L"x", 0, 8, RECT{0, 0, 5, 5});
  // The click had already given the list the focus, so it must lose it before it can report
  // gaining it.
  SetFocus(other);
  SetFocus(f.list);
  const std::vector<Event> seen = f.Take();
  EXPECT_EQ((std::vector<Event>{{NM_KILLFOCUS, -1}, {NM_SETFOCUS, -1}}), seen);
}

TEST(ListViewTest, CustomDrawStagesComeInWindowsOrderAndColoursApply) {
  ListFixture f(0, 0, 3);
  struct Stage {
    DWORD stage;
    DWORD_PTR item;
    int subItem;
  };
  std::vector<Stage> stages;
  f.customDraw = [&](const NMLVCUSTOMDRAW& cd) -> LRESULT {
    stages.push_back({cd.nmcd.dwDrawStage, cd.nmcd.dwItemSpec, cd.iSubItem});
    // The list reads colours and item state back from the structure after the callback returns, so
    // changes are written into it.
    auto& draw = const_cast<NMLVCUSTOMDRAW&>(cd);
    switch (cd.nmcd.dwDrawStage) {
      case CDDS_PREPAINT:
        // Later stages come just for what an earlier answer asked for: item stages need
        // CDRF_NOTIFYITEMDRAW here, and the closing stage needs CDRF_NOTIFYPOSTPAINT.
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
      case CDDS_ITEMPREPAINT:
        if (cd.nmcd.dwItemSpec == 0) return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        // The list draws nothing for item 1 and sends no further stage for it.
        if (cd.nmcd.dwItemSpec == 1) return CDRF_SKIPDEFAULT;
        draw.nmcd.uItemState &= ~CDIS_SELECTED;  // the parent's colours also on the selected item
        draw.clrText = RGB(255, 0, 0);
        draw.clrTextBk = RGB(0, 200, 0);
        return CDRF_DODEFAULT;
      case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
        return cd.iSubItem == 1 ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
      default:
        return CDRF_DODEFAULT;
    }
  };
  // Selected, so that clearing CDIS_SELECTED in the callback makes a visible difference.
  f.SetState(2, LVIS_SELECTED, LVIS_SELECTED);
  SetFocus(f.list);
  // Forgets stages from earlier paints; the comparison covers one full repaint.
  stages.clear();
  f.Repaint();
  // The second number is the sub-item for sub-item stages and the item otherwise; -1 marks stages
  // where it is not compared.
  const std::vector<std::pair<DWORD, int>> expected = {
      {CDDS_PREPAINT, -1},
      {CDDS_ITEMPREPAINT, 0},
      {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 0},
      {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 1},
      {CDDS_SUBITEM | CDDS_ITEMPOSTPAINT, 1},
      {CDDS_ITEMPOSTPAINT, 0},
      {CDDS_ITEMPREPAINT, 1},
      {CDDS_ITEMPREPAINT, 2},
      {CDDS_POSTPAINT, -1},
  };
  ASSERT_EQ(expected.size(), stages.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(expected[k].first, stages[k].stage) << k;
    if (expected[k].first & CDDS_SUBITEM) EXPECT_EQ(expected[k].second, stages[k].subItem) << k;
    else if (expected[k].second >= 0) EXPECT_EQ(static_cast<DWORD_PTR>(expected[k].second), stages[k].item) << k;
  }
  // Item 2 in the parent's colours; item 1 left undrawn (only the erased background).
  const RECT row2 = f.ItemRect(2), row1 = f.ItemRect(1);
  // Pixels read as 0xRRGGBB, so RGB(0, 200, 0) is 0x00C800. One pixel below the row's top is above
  // the text.
  EXPECT_EQ(0x00C800u, f.Pixel(150, row2.top + 1));
  bool red = false, dark = false;
  for (int x = 2; x < 60; ++x) {
    for (int y = row2.top; y < row2.bottom; ++y) {
      const unsigned p = f.Pixel(x, y);
      // Smoothed letters have mixed edge colours, so a pixel counts as red with a strong red part
      // and weak green and blue, not just at full red.
      red |= (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
    }
    for (int y = row1.top; y < row1.bottom; ++y) dark |= Dark(f.Pixel(x, y));
  }
  EXPECT_TRUE(red);
  EXPECT_FALSE(dark);
}

TEST(ListViewTest, ParentEmptyingTheListWhileItDrawsIsSafe) {
  ListFixture f(0, 0, 4);
  f.customDraw = [&](const NMLVCUSTOMDRAW& cd) -> LRESULT {
    if (cd.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd.nmcd.dwItemSpec == 1) {
      // The parent removes all four items while item 1 is about to be drawn, so items 2 and 3 are
      // gone before the painting would reach them.
      f.quietDelete = TRUE;
      Send(f.list, LVM_DELETEALLITEMS);
    }
    return CDRF_DODEFAULT;
  };
  f.Repaint();
  EXPECT_EQ(0, Send(f.list, LVM_GETITEMCOUNT));
}

TEST(ListViewTest, HitTestsFindItemsSubItemsAndCheckBoxes) {
  ListFixture f(0, LVS_EX_CHECKBOXES, 3);
  // Holds no images, but its 16-pixel size is enough to make the list reserve room for an icon.
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  Send(f.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  const RECT row = f.ItemRect(1);
  const int y = (row.top + row.bottom) / 2;
  // left carries the wanted part into the message and the result replaces it.
  RECT label{LVIR_LABEL, 0, 0, 0}, icon{LVIR_ICON, 0, 0, 0};
  Send(f.list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label));
  Send(f.list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&icon));
  EXPECT_EQ(16, icon.left);  // after the check box
  EXPECT_EQ(32, label.left);
  EXPECT_EQ(100, label.right);
  // Here left is the wanted part and top the sub-item number, both overwritten by the result.
  RECT sub{LVIR_BOUNDS, 1, 0, 0};
  ASSERT_TRUE(Send(f.list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(100, sub.left);
  EXPECT_EQ(180, sub.right);
  EXPECT_EQ(row.top, sub.top);
  EXPECT_GT(row.top, 0);  // below the header

  struct Probe {
    POINT p;
    // Chooses between LVM_SUBITEMHITTEST and LVM_HITTEST.
    bool subItems;
    int item;
    UINT flags;
    int subItem;
  };
  // Column 0 is split into check box up to 16, icon up to 32 and label up to 100. At x 150 the
  // plain test finds nothing, while the sub-item test finds column 1. x 250 is past the last
  // column, which ends at 180.
  const Probe probes[] = {
      {{8, y}, false, 1, LVHT_ONITEMSTATEICON, 0},
      {{20, y}, false, 1, LVHT_ONITEMICON, 0},
      {{50, y}, false, 1, LVHT_ONITEMLABEL, 0},
      {{150, y}, false, -1, LVHT_NOWHERE, 0},
      {{150, y}, true, 1, LVHT_ONITEMLABEL, 1},
      {{250, y}, true, -1, LVHT_NOWHERE, 0},
      {{50, 170}, false, -1, LVHT_NOWHERE, 0},  // below the last item
      {{50, 5}, false, -1, LVHT_NOWHERE, 0},    // on the header
      {{-5, y}, false, -1, LVHT_TOLEFT, 0},
      {{50, 400}, false, -1, LVHT_BELOW, 0},
  };
  for (const Probe& p : probes) {
    LVHITTESTINFO info{p.p};
    EXPECT_EQ(p.item, Send(f.list, p.subItems ? LVM_SUBITEMHITTEST : LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)))
        << p.p.x << "," << p.p.y;
    EXPECT_EQ(p.flags, info.flags) << p.p.x << "," << p.p.y;
    EXPECT_EQ(p.item, info.iItem);
    EXPECT_EQ(p.subItem, info.iSubItem);
  }
  // The mask limits the change to this bit, so the check boxes stay. With it the whole row counts
  // as the item, and x 150 now hits.
  Send(f.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  LVHITTESTINFO info{{150, y}};
  EXPECT_EQ(1, ListView_HitTest(f.list, &info));
  info.pt = POINT{150, 170};
  EXPECT_EQ(-1, ListView_HitTest(f.list, &info));
  // Detached first, so that the list does not keep a handle to a destroyed image list.
  Send(f.list, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
  ImageList_Destroy(images);
}

TEST(ListViewTest, ScrollsByKeysWheelBarAndMessages) {
  ListFixture f(0, 0, 30);
  // How many rows fit depends on the font, so positions below are written in terms of perPage.
  const int perPage = static_cast<int>(Send(f.list, LVM_GETCOUNTPERPAGE));
  ASSERT_GT(perPage, 3);
  ASSERT_LT(perPage, 30);
  const RECT first = f.ItemRect(0);
  const int h = first.bottom - first.top;
  SCROLLINFO info{sizeof(info), SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(f.list, SB_VERT, &info));
  EXPECT_EQ(0, info.nMin);
  EXPECT_EQ(29, info.nMax);
  EXPECT_EQ(static_cast<UINT>(perPage), info.nPage);
  EXPECT_EQ(0, info.nPos);
  EXPECT_FALSE(GetScrollInfo(f.host.hwnd, SB_VERT, &info));  // a window without its own bar

  SetFocus(f.list);
  f.Key(VK_END);
  EXPECT_EQ(30 - perPage, Send(f.list, LVM_GETTOPINDEX));
  EXPECT_EQ(29, Send(f.list, LVM_GETNEXTITEM, -1, LVNI_FOCUSED));
  EXPECT_EQ(30 - perPage, GetScrollPos(f.list, SB_VERT));
  // Item rectangles follow the view.
  EXPECT_EQ(first.top + (29 - (30 - perPage)) * h, f.ItemRect(29).top);

  InjectMouse(WM_MOUSEWHEEL, ControlHost::At(f.list, 50, 80), WHEEL_DELTA);
  f.host.Pump();
  EXPECT_EQ(30 - perPage - 3, Send(f.list, LVM_GETTOPINDEX));
  // LVM_SCROLL counts in pixels, so two row heights upwards move two items; with the wheel's three
  // that makes five.
  Send(f.list, LVM_SCROLL, 0, -2 * h);
  EXPECT_EQ(30 - perPage - 5, Send(f.list, LVM_GETTOPINDEX));
  // The thumb position travels in the high word, next to the scroll code.
  Send(f.list, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 4), 0);
  EXPECT_EQ(4, Send(f.list, LVM_GETTOPINDEX));
  EXPECT_TRUE(Send(f.list, LVM_ENSUREVISIBLE, 0, FALSE));
  EXPECT_EQ(0, Send(f.list, LVM_GETTOPINDEX));
  RECT client;
  GetClientRect(f.list, &client);
  // Used both as the bar's width and as the height of its arrows.
  const int b = GetSystemMetrics(SM_CXVSCROLL);
  // The bar is drawn inside the control: thumb at the top, track below it.
  f.Repaint();
  // Just above the lower arrow, which the thumb does not reach while the list is at the top.
  EXPECT_EQ(Rgb(GetSysColor(COLOR_SCROLLBAR)), f.Pixel(client.right - b / 2, client.bottom - b - 3));
  EXPECT_EQ(Rgb(GetSysColor(COLOR_BTNFACE)), f.Pixel(client.right - b / 2, b + 5));

  // Its arrows and track scroll, and take no selection.
  f.Take();
  // The clicks go from 0 to 1 by the lower arrow, on by a full page to 1 + perPage, and back to
  // perPage by the upper arrow.
  f.Click(POINT{client.right - b / 2, client.bottom - b / 2});
  EXPECT_EQ(1, Send(f.list, LVM_GETTOPINDEX));
  f.host.Settle();
  f.Click(POINT{client.right - b / 2, client.bottom - b - 3});
  EXPECT_EQ(1 + perPage, Send(f.list, LVM_GETTOPINDEX));
  f.host.Settle();
  f.Click(POINT{client.right - b / 2, b / 2});
  EXPECT_EQ(perPage, Send(f.list, LVM_GETTOPINDEX));
  // Dragging the thumb to the end of the track shows the last page while it moves.
  f.host.Settle();
  SCROLLINFO pos{sizeof(pos), SIF_POS};
  GetScrollInfo(f.list, SB_VERT, &pos);
  const int trackLength = client.bottom - 2 * b;
  // The thumb starts at the position's share of the track, and 3 more pixels land inside it. For b
  // 17, height 180 and position 8, the track is 146 and the point 17 + 38 + 3 = 58.
  const int thumbY = b + pos.nPos * trackLength / 30 + 3;
  InjectMouse(WM_LBUTTONDOWN, ControlHost::At(f.list, client.right - b / 2, thumbY));
  f.host.Pump();
  InjectMouse(WM_MOUSEMOVE, ControlHost::At(f.list, client.right - b / 2, client.bottom + 30));  // held beyond the edge
  f.host.Pump();
  // Read before the button is released, so the list has to follow the thumb during the drag.
  EXPECT_EQ(30 - perPage, Send(f.list, LVM_GETTOPINDEX));
  InjectMouse(WM_LBUTTONUP, ControlHost::At(f.list, client.right - b / 2, client.bottom));
  f.host.Pump();
  EXPECT_EQ(30 - perPage, GetScrollPos(f.list, SB_VERT));
  // Nothing since the last Take changed an item, so neither the bar's clicks nor the drag selected
  // anything.
  EXPECT_TRUE(f.Changes().empty());
}

TEST(ListViewTest, PaintsSelectionGridLinesCheckBoxesAndHeader) {
  ListFixture f(LVS_SHOWSELALWAYS, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES, 3);
  ListView_SetCheckState(f.list, 0, TRUE);
  f.SetState(1, LVIS_SELECTED, LVIS_SELECTED);
  SetFocus(f.list);
  f.Repaint();
  const RECT row0 = f.ItemRect(0), row1 = f.ItemRect(1), row2 = f.ItemRect(2);
  const int mid1 = (row1.top + row1.bottom) / 2;
  // x 170 is in column 1 to the right of its short text, so the pixel shows the row's background.
  EXPECT_EQ(Rgb(GetSysColor(COLOR_HIGHLIGHT)), f.Pixel(170, mid1));  // the whole row, in the sub-item too
  EXPECT_EQ(Rgb(GetSysColor(COLOR_WINDOW)), f.Pixel(170, (row2.top + row2.bottom) / 2));
  // Grid lines under the rows and right of the columns, also below the items.
  const unsigned grid = Rgb(GetSysColor(COLOR_BTNFACE));
  // The last pixel line of a row and the last pixel column of a column, 99, belong to the grid.
  EXPECT_EQ(grid, f.Pixel(150, row0.bottom - 1));
  EXPECT_EQ(grid, f.Pixel(99, (row2.top + row2.bottom) / 2));
  EXPECT_EQ(grid, f.Pixel(99, row2.bottom + 20));
  // Check boxes: a frame in both, a tick only in the checked one.
  auto darkIn = [&](const RECT& row) {
    int n = 0;
    const int cy = (row.top + row.bottom) / 2;
    // Looks at the 8 by 8 middle of the box, so the frame is left out and just a tick can add dark
    // pixels.
    for (int x = 4; x < 12; ++x)
      for (int y = cy - 4; y < cy + 4; ++y) n += Dark(f.Pixel(x, y));
    return n;
  };
  EXPECT_GT(darkIn(row0), 8);
  EXPECT_EQ(0, darkIn(row2));
  EXPECT_EQ(Rgb(GetSysColor(COLOR_3DDKSHADOW)), f.Pixel(1, (row2.top + row2.bottom) / 2));
  // The header row in the face colour with its caption.
  EXPECT_EQ(grid, f.Pixel(175, 4));
  int captionInk = 0;
  // Scans the header above column 1, leaving out its top and bottom edge lines so that they do not
  // count as text.
  for (int x = 100; x < 180; ++x)
    for (int y = 1; y < row0.top - 1; ++y) captionInk += Dark(f.Pixel(x, y));
  EXPECT_GT(captionInk, 5);

  // Without the focus a selection shows only with LVS_SHOWSELALWAYS, in the face colour.
  SetFocus(f.host.hwnd);
  f.Repaint();
  EXPECT_EQ(Rgb(GetSysColor(COLOR_BTNFACE)), f.Pixel(170, mid1));

  // The list's own colours: background below the items, text background behind the rows.
  Send(f.list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, 0);
  Send(f.list, LVM_SETBKCOLOR, 0, RGB(10, 20, 30));
  Send(f.list, LVM_SETTEXTBKCOLOR, 0, RGB(200, 0, 0));
  EXPECT_EQ(static_cast<LRESULT>(RGB(10, 20, 30)), Send(f.list, LVM_GETBKCOLOR));
  f.Repaint();
  // RGB(10, 20, 30) reads as 0x0A141E, and 200 red as 0xC80000.
  EXPECT_EQ(0x0A141Eu, f.Pixel(150, row2.bottom + 10));
  EXPECT_EQ(0xC80000u, f.Pixel(170, (row2.top + row2.bottom) / 2));
}

TEST(ListViewTest, SmallIconsAndHorizontalScrolling) {
  ListFixture f(0, 0, 3);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 2, 1);
  BITMAPINFO bmi{};
  bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -16, 1, 32, BI_RGB};
  void* bits = nullptr;
  HBITMAP strip = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT first{0, 0, 16, 16}, second{16, 0, 32, 16};
  FillRect(dc, &first, red);
  FillRect(dc, &second, blue);
  // The strip has to leave the device context before the image list can copy from it.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(red);
  DeleteObject(blue);
  // The strip is 32 wide and becomes two 16-pixel images; the result is the index of the first.
  ASSERT_EQ(0, ImageList_Add(images, strip, nullptr));
  DeleteObject(strip);
  Send(f.list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  LVITEMW item{};
  // With this mask just the image changes and the item's text stays. Item 0 is not touched and
  // shows image 0, the red one.
  item.mask = LVIF_IMAGE;
  item.iItem = 1;
  item.iImage = 1;
  Send(f.list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
  item.iItem = 2;
  // Makes the list ask the parent for the image, which dispInfo answers with 1, the blue one.
  item.iImage = I_IMAGECALLBACK;
  Send(f.list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
  f.dispInfo = [](NMLVDISPINFOW& info) {
    if (info.item.mask & LVIF_IMAGE) info.item.iImage = 1;
  };
  f.Repaint();
  auto iconPixel = [&](int i) {
    const RECT r = f.ItemRect(i);
    // x 8 is the middle of the icon, which starts at the left edge as there are no check boxes.
    return f.Pixel(8, (r.top + r.bottom) / 2);
  };
  EXPECT_EQ(0xFF0000u, iconPixel(0));
  EXPECT_EQ(0x0000FFu, iconPixel(1));
  EXPECT_EQ(0x0000FFu, iconPixel(2));  // asked of the parent
  Send(f.list, LVM_SETIMAGELIST, LVSIL_SMALL, 0);
  ImageList_Destroy(images);

  // Columns wider than the list scroll sideways, header and rows together.
  SCROLLINFO info{sizeof(info), SIF_ALL};
  // The columns take 180 of 280 pixels, so either there is no bar or its page covers the whole
  // range.
  EXPECT_FALSE(GetScrollInfo(f.list, SB_HORZ, &info) && info.nMax + 1 > static_cast<int>(info.nPage));
  Send(f.list, LVM_SETCOLUMNWIDTH, 1, 400);
  ASSERT_TRUE(GetScrollInfo(f.list, SB_HORZ, &info));
  // Columns of 100 and 400 make 500 pixels, numbered 0 to 499.
  EXPECT_EQ(499, info.nMax);
  EXPECT_GT(info.nMax + 1, static_cast<int>(info.nPage));
  // Scrolls by pixels, so item rectangles start at -30 and x 75 in the window falls into column 1,
  // which begins at 100 in the content.
  Send(f.list, LVM_SCROLL, 30, 0);
  EXPECT_EQ(-30, f.ItemRect(0).left);
  EXPECT_EQ(30, GetScrollPos(f.list, SB_HORZ));
  LVHITTESTINFO hit{{75, (f.ItemRect(0).top + f.ItemRect(0).bottom) / 2}};
  EXPECT_EQ(0, Send(f.list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  EXPECT_EQ(1, hit.iSubItem);  // x 105 in the content
  Send(f.list, WM_HSCROLL, SB_LEFT, 0);
  EXPECT_EQ(0, f.ItemRect(0).left);
}

TEST(ListViewTest, OwnerDrawnRowsAreMeasuredAndDrawnByTheParent) {
  ListFixture f(LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER, LVS_EX_FULLROWSELECT, 0);
  f.host.measureHeight = 21;
  // The style is read when the list lays itself out again, as after a subclass adds it.
  Send(f.list, WM_SETFONT, 0, TRUE);
  f.AddItem(0, L"a", 1);
  f.AddItem(1, L"b", 0);
  f.SetState(1, LVIS_SELECTED, LVIS_SELECTED);
  std::vector<DRAWITEMSTRUCT> drawn;
  // Keeps copies, of which just the plain fields are read after the paint has ended.
  f.host.draw = [&](const DRAWITEMSTRUCT& d) { drawn.push_back(d); };
  SetFocus(f.list);
  f.Repaint();
  const RECT row = f.ItemRect(1);
  EXPECT_EQ(21, row.bottom - row.top);
  // Item 0 starts at the very top without a header, so item 1 starts one row height down.
  EXPECT_EQ(21, row.top);  // no header row
  ASSERT_EQ(2u, drawn.size());
  EXPECT_EQ(static_cast<UINT>(ODT_LISTVIEW), drawn[0].CtlType);
  // The item's data is the lParam it was added with.
  EXPECT_EQ(1u, drawn[0].itemData);
  EXPECT_EQ(0u, drawn[0].itemState & ODS_SELECTED);
  EXPECT_EQ(1u, drawn[1].itemID);
  EXPECT_NE(0u, drawn[1].itemState & ODS_SELECTED);
  EXPECT_EQ(row.top, drawn[1].rcItem.top);

  // A double click below the items reaches the parent with no item.
  f.Take();
  // Two rows of 21 pixels end at 42, so y 150 is far below them.
  f.Click(POINT{50, 150});
  f.Click(POINT{50, 150});
  const std::vector<Event> seen = f.Take();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ((Event{NM_DBLCLK, -1}), seen.back());
}
