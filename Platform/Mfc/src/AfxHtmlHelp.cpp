// Help: the program's help opened through the shell (when the shell layer is built). The help file may
// be a folder of HTML pages (the compiled file's pages, unpacked under its name): a topic is a page of
// that folder and opens with the desktop's browser. A help file proper opens with the desktop's viewer
// for it, at its start.
#include <Mfc/CWinApp.h>

#include <Win32/FileApi.h>

#include <string>

#ifdef MC_MFC_WITH_SHELL
#include <Shell/ShellApi.h>
#endif

namespace {
// Opens the target through the shell; on failure, why (a line for the operator).
bool OpenWithShell(HWND owner, const std::wstring& target, std::wstring* reason) {
#ifdef MC_MFC_WITH_SHELL
  const INT_PTR result =
      reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return true;
  switch (result) {
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
      *reason = L"No program of this desktop opens " + target +
                L": the help opens in a web browser through xdg-open (package xdg-utils).";
      break;
    case SE_ERR_FNF:
    case SE_ERR_PNF: *reason = L"The help page was not found: " + target; break;
    case SE_ERR_ACCESSDENIED: *reason = L"The help page may not be opened: " + target; break;
    default: *reason = L"The desktop could not open " + target + L" (error " + std::to_wstring(result) + L")."; break;
  }
  return false;
#else
  (void)owner;
  *reason = L"This program was built without the desktop's opener; the help is at " + target;
  return false;
#endif
}

// What the shell should open for the topic (empty for the file's start); empty with the reason when
// nothing can be.
std::wstring HelpTarget(std::wstring file, std::wstring topic, std::wstring* reason) {
  // "file::/topic" names a topic inside the file.
  const size_t separator = file.find(L"::");
  if (separator != std::wstring::npos) {
    if (topic.empty()) topic = file.substr(separator + 2);
    file.erase(separator);
  }
  if (file.empty()) {
    *reason = L"The program names no help file.";
    return std::wstring();
  }
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *reason = L"The help was not found: " + file;
    return std::wstring();
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return file;
  // A folder: the topic's page, without its anchor; the folder's index page without a topic.
  const size_t anchor = topic.find(L'#');
  if (anchor != std::wstring::npos) topic.erase(anchor);
  while (!topic.empty() && (topic[0] == L'/' || topic[0] == L'\\')) topic.erase(0, 1);
  if (topic.empty()) topic = L"index.htm";
  for (wchar_t& c : topic)
    if (c == L'\\') c = L'/';
  if (file.back() != L'/' && file.back() != L'\\') file += L'/';
  const std::wstring page = file + topic;
  const DWORD pageAttributes = ::GetFileAttributesW(page.c_str());
  if (pageAttributes == INVALID_FILE_ATTRIBUTES || (pageAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *reason = L"The help page was not found: " + page;
    return std::wstring();
  }
  return page;
}
}  // namespace

void CWinApp::HtmlHelp(DWORD_PTR data, UINT command) {
  CWnd* main = AfxGetMainWnd();
  HWND owner = main ? main->GetSafeHwnd() : nullptr;
  // HH_DISPLAY_TOPIC carries the topic's text (or nothing for the default topic).
  std::wstring topic;
  if (command == HH_DISPLAY_TOPIC && data) topic = reinterpret_cast<LPCWSTR>(data);
  std::wstring reason;
  const std::wstring target = HelpTarget(m_pszHelpFilePath ? m_pszHelpFilePath : L"", topic, &reason);
  // The framework's message, and on its next line why.
  if (target.empty() || !OpenWithShell(owner, target, &reason))
    AfxMessageBox((L"Failed to launch help.\n" + reason).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void CWnd::HtmlHelp(DWORD_PTR data, UINT command) {
  if (CWinApp* app = AfxGetApp()) app->HtmlHelp(data, command);
}
