// The popup menu loop driven by injected mouse and keyboard input: messages to the owner, the chosen
// command, and the menu's painted look.
#include <User/InputInjection.h>
#include <User/WindowSurface.h>
#include <gtest/gtest.h>

#include <functional>

#include "MessageLog.h"

namespace {
using Step = std::function<void()>;

const std::vector<UINT> kMenuMessages{WM_ENTERMENULOOP, WM_INITMENU,       WM_INITMENUPOPUP, WM_MENUSELECT,
                                      WM_UNINITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND,       WM_MENUCHAR};

// Queues the press and the release together, so one step can type several keys, as in
// Key(VK_DOWN); Key(VK_RETURN).
void Key(UINT vk) {
  InjectKey(vk, true);
  InjectKey(vk, false);
}

POINT Center(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The move comes first so that the pointer already rests on p when the button goes down.
void Click(POINT p) {
  InjectMouse(WM_MOUSEMOVE, p);
  InjectMouse(WM_LBUTTONDOWN, p);
  InjectMouse(WM_LBUTTONUP, p);
}

// Reads a pixel of the window's surface, with x and y relative to that surface rather than the
// screen. QRgb keeps red in the high colour byte and COLORREF in the low one, so pure red 0xFF0000
// has to become 0x0000FF before it can be compared with GetSysColor.
COLORREF Pixel(HWND top, int x, int y) {
  QRgb c = WindowSurface(top)->Picture().pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}
}  // namespace

// TrackPopupMenu does not return until the menu ends, so a test cannot act on an open menu from
// the outside. The fixture therefore runs the test's steps from inside the loop, one for each
// WM_ENTERIDLE the owner receives. Track() loads the steps and runs menu_; tests that open a menu
// in another way set steps_ and next_ themselves before it opens. Afterwards next_ tells how many
// steps were used and Seen() what the owner was sent.
class MenuLoopTest : public ::testing::Test {
 protected:
  // Pump and Take come after the window and menus exist and before the idle handler is set, so
  // messages from creating them are neither logged for the test nor mistaken for menu activity.
  void SetUp() override {
    RegisterLoggingClass(L"McMenuOwner", 0, GetSysColorBrush(COLOR_WINDOW));
    owner_ = CreateWindowExW(0, L"McMenuOwner", L"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    // Injected keys go to the window with the focus, so the keyboard steps need it on the owner.
    SetFocus(owner_);
    // Open 1, Save 2 (grey, Ctrl+S), separator, Sub (A 10, B 11), Close 3 (checked)
    menu_ = CreatePopupMenu();
    sub_ = CreatePopupMenu();
    // Steps address items by position, and the separator counts: Open 0, Save 1, separator 2, Sub
    // 3, Close 4. Changing this order means changing the indexes and key counts in the tests.
    AppendMenuW(menu_, MF_STRING, 1, L"&Open");
    AppendMenuW(menu_, MF_STRING | MF_GRAYED, 2, L"&Save\tCtrl+S");
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(sub_, MF_STRING, 10, L"&A");
    AppendMenuW(sub_, MF_STRING, 11, L"&B");
    // From here on menu_ owns sub_, which is why TearDown destroys menu_ alone.
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), L"S&ub");
    AppendMenuW(menu_, MF_STRING | MF_CHECKED, 3, L"&Close");
    Pump();
    MessageLog::Get().Take();
    // Each time the menu waits for input, the next step runs; without steps left the menu is ended.
    MessageLog::Get().handlers[WM_ENTERIDLE] = [this](HWND, WPARAM kind, LPARAM window) -> LRESULT {
      EXPECT_EQ(static_cast<WPARAM>(MSGF_MENU), kind);
      // Kept for steps that measure or read the pixels of the open menu, whose window is not
      // otherwise known to the test.
      idleWindow_ = reinterpret_cast<HWND>(window);
      // Cleared before each step, so a step that is not a waiting one counts as done without
      // touching it.
      notYet_ = false;
      if (next_ < steps_.size()) {
        // The count moves on before the step runs because a step may open a nested menu, whose own
        // idle messages enter this handler again and must get the following step, not the same
        // one.
        size_t step = next_++;
        steps_[step]();
        if (notYet_) next_ = step;  // tried again when the menu next waits
      } else {
        // Ends a menu that is still open after the last step, so a test expecting no command gets
        // 0 instead of hanging.
        EndMenu();
      }
      // Wakes the loop for the next step when a step brought no input; a step that waits for the
      // menu's own timer lets it sleep.
      if (!notYet_ && IsWindow(owner_)) PostMessageW(owner_, WM_NULL, 0, 0);
      return 0;
    };
  }
  void TearDown() override {
    // The handlers capture the fixture and test locals, so they go before the window is destroyed
    // and its last messages arrive.
    MessageLog::Get().handlers.clear();
    DestroyMenu(menu_);
    // In the test that destroys the owner itself this handle is already dead, and the call then
    // simply fails.
    DestroyWindow(owner_);
    // Moves the pointer away from where the menus open, so the next test does not start with it
    // resting on an item.
    InjectMouse(WM_MOUSEMOVE, POINT{0, 0});
  }
  // Runs the menu at (150, 150) with the steps; answers what TrackPopupMenu answers.
  BOOL Track(std::vector<Step> steps, UINT flags = TPM_RETURNCMD) {
    // With the default TPM_RETURNCMD the answer is the chosen command id, or 0 when nothing was
    // chosen. With flags of 0 it only tells success, and the choice arrives as a posted
    // WM_COMMAND.
    steps_ = std::move(steps);
    next_ = 0;
    // Drops earlier messages, so that Seen() afterwards covers this run alone. Keys already
    // injected are not touched.
    MessageLog::Get().Take();
    BOOL result = TrackPopupMenu(menu_, flags, 150, 150, 0, owner_, nullptr);
    // Delivers what was posted as the menu closed, above all WM_COMMAND, so that it is in the log
    // before the test looks.
    Pump();
    return result;
  }
  // The rectangle is looked up when the step runs, not when it is made, because the item has no
  // place on the screen until its menu is open. That lets the case tables be built ahead. A failed
  // ASSERT_TRUE leaves only the step; the menu loop goes on.
  Step ClickItem(HMENU menu, UINT index) {
    return [menu, index] {
      RECT r;
      ASSERT_TRUE(GetMenuItemRect(nullptr, menu, index, &r));
      Click(Center(r));
    };
  }
  // Only moves the pointer. A submenu opens after a delay of the menu's own, so a step that needs
  // it must be preceded by Shown().
  Step Hover(HMENU menu, UINT index) {
    return [menu, index] {
      RECT r;
      ASSERT_TRUE(GetMenuItemRect(nullptr, menu, index, &r));
      InjectMouse(WM_MOUSEMOVE, Center(r));
    };
  }
  // Steps that wait until a menu is on the screen, or gone from it.
  Step Shown(HMENU menu) {
    // A menu counts as shown once the rectangle of its first item can be had. Until then notYet_
    // makes the idle handler repeat this step and post no wake-up, so the loop sleeps until the
    // menu's timer fires.
    return [this, menu] {
      RECT r;
      notYet_ = !GetMenuItemRect(nullptr, menu, 0, &r);
    };
  }
  Step Gone(HMENU menu) {
    return [this, menu] {
      RECT r;
      notYet_ = GetMenuItemRect(nullptr, menu, 0, &r) != FALSE;
    };
  }
  // Takes the log, so a second call returns only what came since. Messages outside kMenuMessages,
  // such as WM_ENTERIDLE, are left out; otherwise the exact order could not be compared.
  std::vector<Logged> Seen() {
    std::vector<Logged> out;
    for (const Logged& l : MessageLog::Get().Take())
      if (l.hwnd == owner_ && std::find(kMenuMessages.begin(), kMenuMessages.end(), l.msg) != kMenuMessages.end())
        out.push_back(l);
    return out;
  }

  HWND owner_ = nullptr;
  HMENU menu_ = nullptr, sub_ = nullptr;
  HWND idleWindow_ = nullptr;
  std::vector<Step> steps_;
  // Index of the next step to run. Idle messages after the last step do not raise it, so a value
  // equal to the number of steps proves that the menu stayed open long enough for all of them.
  size_t next_ = 0;
  // Set by Shown() and Gone() while their condition does not hold yet; read by the idle handler
  // right after the step.
  bool notYet_ = false;
};

TEST_F(MenuLoopTest, InputChoosesTheCommandWindowsWould) {
  // The command is the id expected from TPM_RETURNCMD, with 0 both for a cancelled menu and for
  // one ended because the steps ran out.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    UINT command;
  };
  // Nothing is selected when the menu opens, so the first Down lands on Open and the first Up on
  // Close. In "end and home", End selects Close, Up goes to Sub, Home to Open, and Enter gives 1.
  // In the case where Left closes the submenu, Up twice reaches Sub, and the final Enter opens the
  // submenu again rather than choosing, so the menu is ended with 0.
  const std::vector<Case> cases = {
      {"down and enter", {[] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }}, 1},
      {"up wraps to the last item", {[] { Key(VK_UP); }, [] { Key(VK_RETURN); }}, 3},
      {"a grey item is selectable but does nothing; escape cancels",
       {[] { Key(VK_DOWN); }, [] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }, [] { Key(VK_ESCAPE); }}, 0},
      // Open, Save, then Sub: Enter opens its submenu rather than choosing.
      {"down skips the separator", {[] { Key(VK_DOWN); Key(VK_DOWN); Key(VK_DOWN); }, [] { Key(VK_RETURN); }}, 0},
      {"right opens the submenu at its first item",
       {[] { Key(VK_DOWN); Key(VK_DOWN); Key(VK_DOWN); }, [] { Key(VK_RIGHT); }, [] { Key(VK_DOWN); Key(VK_RETURN); }}, 11},
      {"left closes the submenu, escape the menu",
       {[] { Key(VK_UP); Key(VK_UP); }, [] { Key(VK_RIGHT); }, [] { Key(VK_LEFT); }, [] { Key(VK_RETURN); }}, 0},
      {"mnemonic", {[] { Key('C'); }}, 3},
      {"end and home", {[] { Key(VK_END); }, [] { Key(VK_UP); Key(VK_HOME); Key(VK_RETURN); }}, 1},
      {"end", {[] { Key(VK_DOWN); Key(VK_END); Key(VK_RETURN); }}, 3},
      {"mnemonic of a submenu, then of its item", {[] { Key('U'); }, [] { Key('A'); }}, 10},
      {"click", {ClickItem(menu_, 0)}, 1},
      {"click on a grey item, then outside", {ClickItem(menu_, 1), [] { Click(POINT{5, 5}); }}, 0},
      {"click on the separator keeps the menu", {ClickItem(menu_, 2), ClickItem(menu_, 4)}, 3},
      {"resting on an item opens its submenu", {Hover(menu_, 3), Shown(sub_), ClickItem(sub_, 1)}, 11},
      {"resting elsewhere closes it again", {Hover(menu_, 3), Shown(sub_), Hover(menu_, 0), Gone(sub_), [] { Key(VK_RETURN); }},
       1},
      {"crossing another item on the way into the submenu keeps it open",
       {Hover(menu_, 3), Shown(sub_),
        [this] {
          // The move over Close and the click on A are injected in one step, so the pointer never
          // rests on Close long enough for the submenu to be closed.
          RECT close, a;
          GetMenuItemRect(nullptr, menu_, 4, &close);
          GetMenuItemRect(nullptr, sub_, 0, &a);
          InjectMouse(WM_MOUSEMOVE, Center(close));
          Click(Center(a));
        }},
       10},
      {"a click opens a submenu at once", {ClickItem(menu_, 3), ClickItem(sub_, 0)}, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<BOOL>(c.command), Track(c.steps)) << c.name;
    // Catches a menu that gave the right answer but closed before its last steps.
    EXPECT_EQ(next_, c.steps.size()) << c.name;
    // With TPM_RETURNCMD the id is handed back to the caller, so the owner must not get it as
    // WM_COMMAND as well.
    for (const Logged& l : Seen()) EXPECT_NE(static_cast<UINT>(WM_COMMAND), l.msg) << c.name;
  }
}

TEST_F(MenuLoopTest, OwnerHearsTheMenuMessagesInOrder) {
  ASSERT_TRUE(Track({[] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }}, 0));
  std::vector<Logged> seen = Seen();
  std::vector<UINT> order;
  for (const Logged& l : seen) order.push_back(l.msg);
  // The checks below use indexes into this order: 2 is WM_INITMENUPOPUP, 3 the selection of Open,
  // 5 the selection message sent on closing, and 7 the command.
  EXPECT_EQ((std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_UNINITMENUPOPUP,
                               WM_MENUSELECT, WM_EXITMENULOOP, WM_COMMAND}),
            order);
  EXPECT_EQ(reinterpret_cast<WPARAM>(menu_), seen[2].wParam);
  // For a plain item the low word is its command id, here 1 for Open; the high word holds the
  // item's flags.
  EXPECT_EQ(MAKEWPARAM(1, MF_HILITE), seen[3].wParam);
  EXPECT_EQ(reinterpret_cast<LPARAM>(menu_), seen[3].lParam);
  // Flags of 0xFFFF, with a null menu in lParam by the Windows convention, tell the owner that the
  // menu has closed.
  EXPECT_EQ(MAKEWPARAM(0, 0xFFFF), seen[5].wParam);
  EXPECT_EQ(MAKEWPARAM(1, 0), seen[7].wParam);  // posted after the menu closed

  // A submenu: WM_INITMENUPOPUP with its position; selecting it tells its position and MF_POPUP.
  ASSERT_TRUE(Track({Hover(menu_, 3), Shown(sub_), [] { Key(VK_ESCAPE); }, [] { Key(VK_ESCAPE); }}, 0));
  seen = Seen();
  auto popup = std::find_if(seen.begin(), seen.end(), [&](const Logged& l) {
    return l.msg == WM_INITMENUPOPUP && l.wParam == reinterpret_cast<WPARAM>(sub_);
  });
  ASSERT_NE(seen.end(), popup);
  // The low word of lParam is the position of the submenu's item in its parent; Sub is at 3.
  EXPECT_EQ(3, LOWORD(popup->lParam));
  auto select = std::find_if(seen.begin(), seen.end(), [](const Logged& l) { return l.msg == WM_MENUSELECT; });
  // An item that opens a submenu is named by position instead of id. MF_MOUSESELECT is there
  // because Hover() selected it, unlike the keyboard selection above.
  EXPECT_EQ(MAKEWPARAM(3, MF_POPUP | MF_HILITE | MF_MOUSESELECT), select->wParam);
  EXPECT_EQ(0, std::count_if(seen.begin(), seen.end(), [](const Logged& l) { return l.msg == WM_COMMAND; }));

  // Nothing reaches the owner with TPM_NONOTIFY; the keys were typed before the menu opened.
  Key(VK_DOWN);
  Key(VK_RETURN);
  // No steps are given: the waiting Down and Enter choose Open, so the menu does not depend on
  // messages to the owner to finish.
  EXPECT_EQ(1, Track({}, TPM_NONOTIFY | TPM_RETURNCMD));
  EXPECT_TRUE(Seen().empty());
}

TEST_F(MenuLoopTest, PopupKeepsClearOfTheExcludedRectangleAndTheScreenEdge) {
  // An exclude of all zeros excludes nothing: the overlap test below is then false for a popup
  // that starts at or right of x = 0.
  struct Case {
    const char* name;
    UINT flags;
    POINT at;
    RECT exclude;
  };
  // In the first three cases the point lies inside the excluded rectangle, so opening right at the
  // point would fail. In the third the rectangle reaches x = 1920, which leaves the left side as
  // the place expected.
  const Case cases[] = {
      {"beside", TPM_RETURNCMD, {150, 150}, {100, 100, 200, 200}},
      {"below", TPM_RETURNCMD | TPM_VERTICAL, {150, 150}, {100, 100, 200, 200}},
      {"left of it at the right edge", TPM_RETURNCMD, {1900, 150}, {1850, 100, 1920, 200}},
      {"right-aligned at the point", TPM_RETURNCMD | TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {600, 500}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RECT shown{};
    // The popup must be measured while it is open. The step refers to locals of this pass, so
    // steps_ and next_ are set anew on every pass before a menu opens.
    steps_ = {[&] {
      GetWindowRect(idleWindow_, &shown);
      Key(VK_ESCAPE);
    }};
    next_ = 0;
    TPMPARAMS params{sizeof(params), c.exclude};
    EXPECT_EQ(0, TrackPopupMenuEx(menu_, c.flags, c.at.x, c.at.y, owner_, &params)) << c.name;
    // Right and bottom edges are exclusive, so rectangles that only touch do not overlap: a popup
    // starting at x = 200 is clear of one ending at 200, since 200 < 200 is false.
    bool overlap = shown.left < c.exclude.right && c.exclude.left < shown.right && shown.top < c.exclude.bottom &&
                   c.exclude.top < shown.bottom;
    EXPECT_FALSE(overlap) << c.name;
    EXPECT_LE(shown.right, GetSystemMetrics(SM_CXSCREEN)) << c.name;
    EXPECT_GE(shown.left, 0) << c.name;
    if (c.flags & TPM_VERTICAL) EXPECT_EQ(c.exclude.bottom, shown.top) << c.name;
    if (c.flags & TPM_RIGHTALIGN) EXPECT_EQ(c.at.x, shown.right) << c.name;
    if (c.flags & TPM_BOTTOMALIGN) EXPECT_EQ(c.at.y, shown.bottom) << c.name;
  }
}

TEST_F(MenuLoopTest, UnknownMnemonicAsksTheOwner) {
  // The low word of wParam is the typed character, lower case here because Shift is not down. The
  // answer carries an item position in the low word and an action in the high word: position 4
  // with MNC_EXECUTE runs Close, so Track gives 3, while MNC_CLOSE ends the menu with 0.
  MessageLog::Get().handlers[WM_MENUCHAR] = [](HWND, WPARAM wParam, LPARAM) -> LRESULT {
    return LOWORD(wParam) == L'z' ? MAKELRESULT(4, MNC_EXECUTE) : MAKELRESULT(0, MNC_CLOSE);
  };
  EXPECT_EQ(3, Track({[] { Key('Z'); }}));
  EXPECT_EQ(0, Track({[] { Key('Q'); }}));
  EXPECT_EQ(next_, 1u);
}

TEST_F(MenuLoopTest, NestedTrackingNeedsRecurseAndEndsWithTheOwner) {
  // Starts as neither FALSE nor a command id, so a step that never ran cannot pass for a refused
  // call.
  BOOL inner = -1;
  EXPECT_EQ(0, Track({[&] { inner = TrackPopupMenu(sub_, TPM_RETURNCMD, 0, 0, 0, owner_, nullptr); }}));
  EXPECT_FALSE(inner);
  // With TPM_RECURSE the inner menu runs, and the outer one goes on afterwards.
  EXPECT_EQ(0, Track({[&] { inner = TrackPopupMenu(sub_, TPM_RETURNCMD | TPM_RECURSE, 0, 0, 0, owner_, nullptr); },
                      [] { Key(VK_DOWN); Key(VK_RETURN); }, [] { Key(VK_ESCAPE); }}));
  EXPECT_EQ(10, inner);
  // Step 0 opens the inner menu, whose loop takes step 1 and chooses A. Control then returns to
  // step 0, and the outer menu takes step 2, the Escape.
  EXPECT_EQ(3u, next_);
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x99), 0, 0, 0, 0, owner_, nullptr));
  // The owner goes away while its menu is open: the loop ends and its windows go too.
  HWND shown = nullptr;
  // The handler of WM_ENTERIDLE is still running when its owner is destroyed, which is why it
  // checks IsWindow before posting its wake-up message.
  EXPECT_EQ(0, Track({[&] {
    shown = idleWindow_;
    DestroyWindow(owner_);
  }}));
  EXPECT_FALSE(IsWindow(shown));
  // Tracking does not attach the menu to the owner, so it outlives the window and is left for
  // TearDown.
  EXPECT_TRUE(IsMenu(menu_));
}

TEST_F(MenuLoopTest, MenuIsPaintedWithTheStandardLook) {
  std::map<std::string, COLORREF> seen;
  // Runs as a step, since the pixels exist only while the menu is open. It gathers the colours by
  // name, and the test compares them after the menu has closed.
  auto look = [&] {
    HWND w = idleWindow_;
    // GetMenuItemRect answers in screen coordinates, while Pixel() needs them relative to the
    // window. With the client origin at (150, 150), for instance, a left edge at 153 becomes 3.
    auto rect = [&](UINT index) {
      RECT r;
      GetMenuItemRect(nullptr, menu_, index, &r);
      POINT origin{0, 0};
      ClientToScreen(w, &origin);
      r = RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
      return r;
    };
    RECT open = rect(0), save = rect(1), separator = rect(2), sub = rect(3), close = rect(4);
    // The sample points lie near the corners of the items, clear of the labels, so they hit plain
    // background.
    seen["selected background"] = Pixel(w, open.left + 2, open.top + 2);
    seen["background"] = Pixel(w, close.right - 3, close.top + 2);
    seen["border"] = Pixel(w, 0, 0);
    seen["separator line"] = Pixel(w, (separator.left + separator.right) / 2, (separator.top + separator.bottom) / 2 - 1);
    // Text and marks are drawn with blended edges and their exact pixels are not known, so the
    // area is searched for the pixel with the smallest sum of red, green and blue. Where nothing
    // is drawn it gives the background colour.
    auto darkest = [&](RECT r, int from, int to) {
      COLORREF best = RGB(255, 255, 255);
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = from; x < to; ++x) {
          COLORREF c = Pixel(w, x, y);
          if (GetRValue(c) + GetGValue(c) + GetBValue(c) < GetRValue(best) + GetGValue(best) + GetBValue(best)) best = c;
        }
      return best;
    };
    // The samples treat the first 22 pixels of an item as the check mark column, the label as
    // starting after it, and the last 18 pixels as the arrow column. The shortcut is therefore
    // sought between 40 and 18 pixels from the right.
    seen["check mark"] = darkest(close, close.left, close.left + 22);
    seen["no check mark"] = darkest(sub, sub.left, sub.left + 22);
    seen["grey label"] = darkest(save, save.left + 22, save.left + 60);
    seen["grey shortcut at the right"] = darkest(save, save.right - 40, save.right - 18);
    seen["submenu arrow"] = darkest(sub, sub.right - 18, sub.right);
    // The selected item's text is drawn in the highlight text colour: no dark pixels in it.
    seen["selected label"] = darkest(open, open.left + 22, open.left + 60);
    Key(VK_ESCAPE);
  };
  // Down comes in a step of its own so that Open is already drawn as selected when the look is
  // taken at the next wait.
  Track({[] { Key(VK_DOWN); }, look});
  // Thin glyphs may not contain a pixel of the full text colour, so each channel may differ by up
  // to 39: 128 and 167 are near, 128 and 168 are not.
  auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) < 40 && std::abs(GetGValue(a) - GetGValue(b)) < 40 &&
           std::abs(GetBValue(a) - GetBValue(b)) < 40;
  };
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), seen["selected background"]);
  EXPECT_EQ(GetSysColor(COLOR_MENU), seen["background"]);
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), seen["border"]);
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), seen["separator line"]);
  EXPECT_EQ(GetSysColor(COLOR_MENUTEXT), seen["check mark"]);
  EXPECT_EQ(GetSysColor(COLOR_MENU), seen["no check mark"]);
  EXPECT_TRUE(near(GetSysColor(COLOR_GRAYTEXT), seen["grey label"])) << std::hex << seen["grey label"];
  EXPECT_TRUE(near(GetSysColor(COLOR_GRAYTEXT), seen["grey shortcut at the right"]));
  EXPECT_EQ(GetSysColor(COLOR_MENUTEXT), seen["submenu arrow"]);
  EXPECT_FALSE(near(GetSysColor(COLOR_MENUTEXT), seen["selected label"]));
}

TEST_F(MenuLoopTest, MenuBarOpensByClickAltF10AndMnemonics) {
  // The popups become part of the bar and the bar part of the frame, so destroying the frame frees
  // them all.
  HMENU bar = CreateMenu(), file = CreatePopupMenu(), edit = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 1, L"&Open");
  AppendMenuW(file, MF_STRING, 4, L"E&xit");
  AppendMenuW(edit, MF_STRING | MF_GRAYED, 5, L"&Undo");
  AppendMenuW(edit, MF_STRING, 6, L"&Redo");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
  AppendMenuW(bar, MF_STRING, 7, L"&Go");
  // The frame has the same window class as the owner, so its messages are logged and its
  // WM_ENTERIDLE runs the fixture's steps too.
  HWND frame = CreateWindowExW(0, L"McMenuOwner", L"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 400, 300,
                               nullptr, bar, nullptr, nullptr);
  SetFocus(frame);
  // Bar items belong to a window, so the frame is passed here, where the popup items above are
  // looked up with a null window.
  auto barItem = [&](UINT index) {
    RECT r;
    GetMenuItemRect(frame, bar, index, &r);
    return Center(r);
  };
  // Alt stays down while the other key is pressed and released. Releasing it first would make it a
  // lone Alt, which activates the bar.
  auto altWith = [](UINT vk) {
    InjectKey(VK_MENU, true);
    Key(vk);
    InjectKey(VK_MENU, false);
  };
  // The start is injected before any menu loop runs and must open the menu; the steps run inside
  // the loop. Cases without steps are those where the start alone leads to the command.
  struct Case {
    const char* name;
    std::function<void()> start;
    std::vector<Step> steps;
    UINT command;
  };
  // A popup opened from the keyboard has its first item selected. After F10, Right moves from File
  // to Edit, Down opens Edit on the grey Undo, the next Down reaches Redo, and Enter gives 6.
  const std::vector<Case> cases = {
      {"click a bar item, then an item", [&] { Click(barItem(0)); }, {ClickItem(file, 0)}, 1},
      {"a second click on the open item closes it", [&] { Click(barItem(0)); }, {[&] { Click(barItem(0)); }}, 0},
      {"press on the bar, release on an item",
       [&] {
         InjectMouse(WM_MOUSEMOVE, barItem(0));
         InjectMouse(WM_LBUTTONDOWN, barItem(0));
       },
       {[&] {
         RECT r;
         ASSERT_TRUE(GetMenuItemRect(nullptr, file, 1, &r));
         InjectMouse(WM_MOUSEMOVE, Center(r));
         InjectMouse(WM_LBUTTONUP, Center(r));
       }},
       4},
      {"moving along the bar switches popups", [&] { Click(barItem(0)); },
       {[&] { InjectMouse(WM_MOUSEMOVE, barItem(1)); }, ClickItem(edit, 1)}, 6},
      {"a command on the bar itself", [&] { Click(barItem(2)); }, {}, 7},
      {"Alt alone, down, enter", [] { Key(VK_MENU); }, {[] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }}, 1},
      {"F10, right, down to a grey item and on", [] { Key(VK_F10); },
       {[] { Key(VK_RIGHT); }, [] { Key(VK_DOWN); }, [] { Key(VK_DOWN); }, [] { Key(VK_RETURN); }}, 6},
      {"Alt+E opens Edit, its mnemonic chooses", [&] { altWith('E'); }, {[] { Key('R'); }}, 6},
      {"Alt+G runs the bar's command", [&] { altWith('G'); }, {}, 7},
      {"escape closes the popup, then the bar", [&] { altWith('F'); }, {[] { Key(VK_ESCAPE); }, [] { Key(VK_ESCAPE); }}, 0},
      {"right from an open popup opens the next", [&] { altWith('F'); },
       {[] { Key(VK_RIGHT); }, [] { Key(VK_DOWN); Key(VK_RETURN); }}, 6},
  };
  for (const Case& c : cases) {
    steps_ = c.steps;
    next_ = 0;
    MessageLog::Get().Take();
    c.start();
    // Dispatching the injected input enters the menu loop, so all steps run inside this call. The
    // second Pump delivers whatever is still queued afterwards.
    Pump();
    Pump();
    UINT command = 0;
    int loops = 0;
    for (const Logged& l : MessageLog::Get().Take()) {
      if (l.hwnd == frame && l.msg == WM_COMMAND) command = LOWORD(l.wParam);
      if (l.hwnd == frame && l.msg == WM_INITMENU) {
        // WM_INITMENU comes once for a whole stay in the bar and names the bar, even when several
        // popups are opened on the way.
        ++loops;
        EXPECT_EQ(reinterpret_cast<WPARAM>(bar), l.wParam) << c.name;
      }
    }
    EXPECT_EQ(c.command, command) << c.name;
    EXPECT_EQ(1, loops) << c.name;
    EXPECT_EQ(c.steps.size(), next_) << c.name;
  }
  // Alt+Space opens the window menu; its choices come as WM_SYSCOMMAND, Close closes the window.
  steps_ = {[] { Key('C'); }};
  next_ = 0;
  MessageLog::Get().Take();
  altWith(VK_SPACE);
  Pump();
  bool closed = false;
  for (const Logged& l : MessageLog::Get().Take()) {
    if (l.hwnd == frame && l.msg == WM_INITMENUPOPUP) EXPECT_EQ(1, HIWORD(l.lParam));  // the window menu
    if (l.hwnd == frame && l.msg == WM_SYSCOMMAND && l.wParam == SC_CLOSE) closed = true;
  }
  EXPECT_TRUE(closed);
  // The logged WM_SYSCOMMAND also reaches the default handling, which closes the frame, so a new
  // one is needed for the last part.
  EXPECT_FALSE(IsWindow(frame));
  frame = CreateWindowExW(0, L"McMenuOwner", L"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 400, 300, nullptr,
                          CreateMenu(), nullptr, nullptr);
  SetFocus(frame);
  // Alt with a letter no item has opens nothing.
  MessageLog::Get().Take();
  altWith('Q');
  Pump();
  for (const Logged& l : MessageLog::Get().Take()) EXPECT_NE(static_cast<UINT>(WM_COMMAND), l.msg);
  DestroyWindow(frame);
}

TEST_F(MenuLoopTest, RightClickOnAChildBringsTheParentsContextMenu) {
  // The owner's corner is at (100, 100), so the child covers 110 to 160 on the screen in both
  // directions, and the click at (130, 130) hits it.
  HWND child = CreateWindowExW(0, L"McMenuOwner", L"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, owner_, nullptr, nullptr,
                               nullptr);
  std::vector<std::pair<HWND, LPARAM>> asked;
  UINT chosen = 0;
  MessageLog::Get().handlers[WM_CONTEXTMENU] = [&](HWND hwnd, WPARAM from, LPARAM at) -> LRESULT {
    asked.push_back({hwnd, at});
    // The default handling of a child passes WM_CONTEXTMENU on to its parent, which enters this
    // handler a second time. Hence two entries in asked, child first, with the child still named
    // as the source in both.
    if (hwnd != owner_) return DefWindowProcW(hwnd, WM_CONTEXTMENU, from, at);
    EXPECT_EQ(reinterpret_cast<WPARAM>(child), from);
    // The GET_X and GET_Y macros keep the sign, which LOWORD would lose: the keyboard's -1 would
    // read as 65535.
    POINT p{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (p.x == -1 && p.y == -1) return 0;  // from the keyboard
    // TPM_RIGHTBUTTON lets the right button choose an item as well, which the step relies on.
    chosen = static_cast<UINT>(TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_RIGHTBUTTON, p.x, p.y, 0, owner_, nullptr));
    return 0;
  };
  steps_ = {[this] {
    RECT r;
    GetMenuItemRect(nullptr, menu_, 4, &r);
    InjectMouse(WM_MOUSEMOVE, Center(r));
    InjectMouse(WM_RBUTTONDOWN, Center(r));
    InjectMouse(WM_RBUTTONUP, Center(r));
  }};
  next_ = 0;
  InjectMouse(WM_MOUSEMOVE, POINT{130, 130});
  InjectMouse(WM_RBUTTONDOWN, POINT{130, 130});
  InjectMouse(WM_RBUTTONUP, POINT{130, 130});
  Pump();
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ(child, asked[0].first);
  EXPECT_EQ(owner_, asked[1].first);
  EXPECT_EQ(MAKELPARAM(130, 130), asked[1].second);
  EXPECT_EQ(3u, chosen);
  // Shift+F10 asks from the keyboard, with the point (-1, -1).
  asked.clear();
  SetFocus(child);
  InjectKey(VK_SHIFT, true);
  Key(VK_F10);
  InjectKey(VK_SHIFT, false);
  Pump();
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ(MAKELPARAM(-1, -1), asked[1].second);
}

TEST_F(MenuLoopTest, MenusTallerThanTheScreenGoOnInColumns) {
  HMENU tall = CreatePopupMenu();
  // The ids run from 100 to 219, so the last item, at position 119, answers 219.
  for (UINT i = 0; i < 120; ++i) AppendMenuW(tall, MF_STRING, 100 + i, (L"Sample " + std::to_wstring(i)).c_str());
  RECT shown{}, first{}, last{};
  steps_ = {[&] {
    GetWindowRect(idleWindow_, &shown);
    GetMenuItemRect(nullptr, tall, 0, &first);
    GetMenuItemRect(nullptr, tall, 119, &last);
    Key(VK_UP);  // wraps to the last item, in the last column
  }, [] { Key(VK_RETURN); }};
  next_ = 0;
  EXPECT_EQ(219, TrackPopupMenu(tall, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr));
  EXPECT_LE(shown.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GE(shown.top, 0);
  // The last item must start at or beyond the right edge of the first, which means it lies in
  // another column.
  EXPECT_GT(last.left, first.right - 1);
  EXPECT_LT(last.top, shown.bottom);

  MENUINFO limit{sizeof(limit), MIM_MAXHEIGHT};
  // The limit is in pixels and applies to the menu's whole window, as the check on its height
  // below requires.
  limit.cyMax = 200;
  SetMenuInfo(tall, &limit);
  steps_ = {[&] {
    GetWindowRect(idleWindow_, &shown);
    Key(VK_ESCAPE);
  }};
  next_ = 0;
  EXPECT_EQ(0, TrackPopupMenu(tall, TPM_RETURNCMD, 10, 10, 0, owner_, nullptr));
  EXPECT_LE(shown.bottom - shown.top, 200);
  // This menu is attached to no window or other menu, so the test has to destroy it.
  DestroyMenu(tall);
}

namespace {
std::vector<std::pair<UINT, WPARAM>> dialogSeen;
// Borrowed from the running test, which must set it before a menu opens in the dialog. The state
// is global because a dialog procedure is a plain function and cannot capture anything.
std::vector<Step>* dialogSteps = nullptr;
size_t dialogNext = 0;

// Plays the part of the fixture's idle handler for a dialog. It returns FALSE even for the
// messages it notes, so the dialog's default handling still takes place.
INT_PTR CALLBACK MenuDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND || msg == WM_INITMENUPOPUP) dialogSeen.push_back({msg, wParam});
  if (msg == WM_ENTERIDLE && wParam == MSGF_MENU) {
    if (dialogNext < dialogSteps->size()) (*dialogSteps)[dialogNext++]();
    else EndMenu();
    PostMessageW(dialog, WM_NULL, 0, 0);
  }
  return FALSE;
}
}  // namespace

TEST_F(MenuLoopTest, DialogWithAMenuBarOpensItFromTheKeyboard) {
  // A dialog template naming menu 130.
  std::vector<WORD> t;
  // A dialog template is read as 16-bit words, and a 32-bit value has its low word first.
  auto dword = [&](DWORD v) {
    t.push_back(LOWORD(v));
    t.push_back(HIWORD(v));
  };
  dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  dword(0);
  // No controls, then position (10, 10) and size 150 by 60 in dialog units. 0xFFFF announces that
  // the menu is given by number, 130; the next 0 selects the standard dialog class, and the title
  // is "M".
  t.insert(t.end(), {0, 10, 10, 150, 60, 0xFFFF, 130, 0, 'M', 0});
  std::vector<Step> steps = {[] { Key(VK_RETURN); }};
  dialogSteps = &steps;
  dialogNext = 0;
  dialogSeen.clear();
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.data()), nullptr,
                                           MenuDialogProc, 0);
  ASSERT_NE(nullptr, dialog);
  ASSERT_NE(nullptr, GetMenu(dialog));
  SetFocus(dialog);
  InjectKey(VK_MENU, true);
  Key('F');
  InjectKey(VK_MENU, false);
  MSG msg;
  // Messages go through IsDialogMessageW first, as in a program with a modeless dialog, to check
  // that it lets Alt+F through to the menu bar. The loop ends when the queue is empty.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  EXPECT_EQ(1u, dialogNext);
  bool chose = std::find(dialogSeen.begin(), dialogSeen.end(), std::make_pair(UINT(WM_COMMAND), WPARAM(32777))) !=
               dialogSeen.end();
  EXPECT_TRUE(chose);
  DestroyWindow(dialog);
}
