// Helpers of the main dialog's tests: the content list's sets, message boxes answered without showing
// them, and a modal run of the dialog driven by steps.
#pragma once

#include <Registry/Registry.h>
#include <User/WinUser.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BrowserMessages.h"
#include "CAppDlg.h"

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Set(const std::string& name, const std::string& type, const std::string& link, const std::string& image) {
  return "<set name=\"" + name + "\" type=\"" + type + "\" id=\"" + name + "\" version=\"1.0\"><description>The " +
         name + " set</description><link>" + link + "</link>" + image + "</set>\n";
}

// Message boxes answered without showing them; their texts are kept.
struct Boxes {
  std::vector<std::wstring> texts;
  static int Hook(HWND, LPCWSTR text, LPCWSTR, UINT, void* context) {
    static_cast<Boxes*>(context)->texts.emplace_back(text ? text : L"");
    return IDOK;
  }
};

// Runs the dialog modally; step runs from a timer in whichever loop is active until it returns
// false. The bound ends a stuck dialog instead of hanging the test.
inline INT_PTR RunDialog(CAppDlg& dialog, std::function<bool(CAppDlg&)> step, ULONGLONG boundMs = 60000) {
  static std::function<bool(CAppDlg&)>* current = nullptr;
  static CAppDlg* target = nullptr;
  static ULONGLONG deadline = 0;
  static bool inside = false;
  current = &step;
  target = &dialog;
  deadline = ::GetTickCount64() + boundMs;
  UINT_PTR timer = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    if (inside || !current || !::IsWindow(target->m_hWnd)) return;
    inside = true;
    if (::GetTickCount64() > deadline) {
      ADD_FAILURE() << "the dialog did not finish in time";
      current = nullptr;
      ::PostMessageW(target->m_hWnd, WM_APP_QUIT, 0, 0);
    } else if (!(*current)(*target)) {
      current = nullptr;
    }
    inside = false;
  });
  INT_PTR result = dialog.DoModal();
  ::KillTimer(nullptr, timer);
  current = nullptr;
  return result;
}

// A value of HKEY_LOCAL_MACHINE\SOFTWARE\Mattecraft; null removes it.
inline void SetProductValue(LPCWSTR name, LPCWSTR value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Mattecraft", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  if (value)
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
  else
    RegDeleteValueW(key, name);
  RegCloseKey(key);
}
