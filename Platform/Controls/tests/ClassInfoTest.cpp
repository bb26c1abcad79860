/*
 * Registers window classes and reads them back through GetClassInfoW and GetClassInfoExW, by name
 * and by atom, including lookups that must fail. It also checks the standard control classes,
 * builds a superclass from the button class, and looks up the dialog class once a dialog exists.
 * The superclass test shares g_buttonProc and g_superMessages with its window procedure, which has
 * no other way to receive them.
 */
#include <gtest/gtest.h>

#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>
#include <Win32/Resources.h>

#include "ControlHost.h"

namespace {
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Must be set before a window of the superclass is made, because SuperButtonProc hands messages on
// to it from creation onwards.
WNDPROC g_buttonProc = nullptr;
int g_superMessages = 0;
LRESULT CALLBACK SuperButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ++g_superMessages;
  return CallWindowProcW(g_buttonProc, hwnd, msg, wParam, lParam);
}
}  // namespace

TEST(ClassInfoTest, AnswersWhatWasRegistered) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
  HCURSOR cursor = LoadCursorW(nullptr, IDC_CROSS);
  WNDCLASSEXW wc{sizeof(wc)};
  wc.style = CS_DBLCLKS | CS_HREDRAW;
  wc.lpfnWndProc = PlainProc;
  wc.cbClsExtra = 8;
  wc.cbWndExtra = 24;
  wc.hInstance = instance;
  wc.hCursor = cursor;
  wc.hbrBackground = brush;
  wc.lpszMenuName = L"MainMenu";
  wc.lpszClassName = L"McClassInfoNamed";
  const ATOM atom = RegisterClassExW(&wc);
  ASSERT_NE(0, atom);
  wc.lpszClassName = L"McClassInfoNumbered";
  // The menu is now a number carried in the pointer, so the check further down compares pointers;
  // reading it as a string would be invalid.
  wc.lpszMenuName = MAKEINTRESOURCEW(130);
  ASSERT_NE(0, RegisterClassExW(&wc));

  WNDCLASSW info{};
  ASSERT_TRUE(GetClassInfoW(instance, L"mcclassinfonamed", &info)) << "names are case-insensitive";
  EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS | CS_HREDRAW), info.style);
  EXPECT_EQ(&PlainProc, info.lpfnWndProc);
  EXPECT_EQ(8, info.cbClsExtra);
  EXPECT_EQ(24, info.cbWndExtra);
  EXPECT_EQ(instance, info.hInstance);
  EXPECT_EQ(cursor, info.hCursor);
  EXPECT_EQ(brush, info.hbrBackground);
  EXPECT_STREQ(L"MainMenu", info.lpszMenuName);
  EXPECT_STREQ(L"mcclassinfonamed", info.lpszClassName) << "the name asked for";

  WNDCLASSEXW ex{};
  EXPECT_EQ(atom, GetClassInfoExW(instance, MAKEINTRESOURCEW(atom), &ex)) << "by atom, answering the atom";
  EXPECT_EQ(&PlainProc, ex.lpfnWndProc);
  // The structure went in zeroed, so this size was written by the call.
  EXPECT_EQ(sizeof(WNDCLASSEXW), ex.cbSize);
  ASSERT_TRUE(GetClassInfoExW(instance, L"McClassInfoNumbered", &ex));
  EXPECT_EQ(MAKEINTRESOURCEW(130), ex.lpszMenuName);

  struct Miss {
    const char* what;
    LPCWSTR name;
  };
  // Covers a name nobody registered, a null name and an atom that names no class. The last error
  // is zeroed before each call so that a code left by the previous one cannot pass the check.
  for (const Miss& miss : {Miss{"unknown", L"McNoSuchClass"}, Miss{"null", nullptr}, Miss{"atom", MAKEINTRESOURCEW(1)}}) {
    SCOPED_TRACE(miss.what);
    SetLastError(0);
    EXPECT_FALSE(GetClassInfoW(instance, miss.name, &info));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST), GetLastError());
    SetLastError(0);
    EXPECT_FALSE(GetClassInfoExW(instance, miss.name, &ex));
    EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST), GetLastError());
  }

  ASSERT_TRUE(UnregisterClassW(L"McClassInfoNamed", instance));
  ASSERT_TRUE(UnregisterClassW(L"McClassInfoNumbered", instance));
  SetLastError(0);
  EXPECT_FALSE(GetClassInfoW(instance, L"McClassInfoNamed", &info));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST), GetLastError());
}

// The standard classes answer once registered, and a class made from one (another name, a procedure that
// hands on to the standard one) behaves as the standard control.
TEST(ClassInfoTest, StandardClassesAndASuperclass) {
  ControlHost host;  // registers the standard controls
  for (LPCWSTR name : {WC_BUTTONW, WC_STATICW, WC_EDITW, WC_LISTBOXW, WC_COMBOBOXW, WC_SCROLLBARW, TRACKBAR_CLASSW,
                       UPDOWN_CLASSW, PROGRESS_CLASSW, WC_LISTVIEWW}) {
    WNDCLASSW info{};
    EXPECT_TRUE(GetClassInfoW(nullptr, name, &info)) << static_cast<const void*>(name);
    EXPECT_NE(nullptr, info.lpfnWndProc);
    EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), name, &info)) << "global classes answer any instance";
  }

  WNDCLASSEXW wc{sizeof(wc)};
  // Starts from the complete button class, so that sizes such as cbWndExtra, which the standard
  // procedure may depend on, carry over; just the procedure, name and style are changed.
  ASSERT_TRUE(GetClassInfoExW(nullptr, WC_BUTTONW, &wc));
  g_buttonProc = wc.lpfnWndProc;
  wc.lpfnWndProc = SuperButtonProc;
  wc.lpszClassName = L"McSuperButton";
  // Without the global flag the new class belongs to its instance alone.
  wc.style &= ~CS_GLOBALCLASS;
  ASSERT_NE(0, RegisterClassExW(&wc));
  HWND check = host.Add(L"McSuperButton", L"Check", BS_AUTOCHECKBOX, 9, RECT{10, 10, 120, 30});
  ASSERT_NE(nullptr, check);
  // Creation already sent messages through SuperButtonProc; resetting here makes the count speak
  // for the click.
  g_superMessages = 0;
  host.Click(check);
  EXPECT_GT(g_superMessages, 0);
  EXPECT_EQ(BST_CHECKED, SendMessageW(check, BM_GETCHECK, 0, 0));
  // A class cannot be unregistered while a window of it exists.
  DestroyWindow(check);
  EXPECT_TRUE(UnregisterClassW(L"McSuperButton", nullptr));
}

TEST(ClassInfoTest, DialogClassOnceADialogWasMade) {
  InitCommonControls();
  // An empty in-memory template: no menu, class or caption.
  struct {
    DLGTEMPLATE head;
    // These words must follow the header directly, as the template is read in sequence; a zero
    // word stands for an absent menu, the default class and an empty caption.
    WORD menu, cls, caption;
  } empty{{WS_POPUP, 0, 0, 0, 0, 100, 50}, 0, 0, 0};
  HWND dialog = CreateDialogIndirectParamW(nullptr, &empty.head, nullptr, nullptr, 0);
  ASSERT_NE(nullptr, dialog);
  WNDCLASSW info{};
  ASSERT_TRUE(GetClassInfoW(nullptr, WC_DIALOG, &info));
  // DLGWINDOWEXTRA is the least a dialog class reserves per window for the dialog's own data; more
  // is allowed.
  EXPECT_GE(info.cbWndExtra, DLGWINDOWEXTRA);
  EXPECT_NE(nullptr, info.lpfnWndProc);
  wchar_t name[16] = {};
  GetClassNameW(dialog, name, 16);
  EXPECT_STREQ(WC_DIALOG, name);
  DestroyWindow(dialog);
}
