// CRecoverySession::CreateBugReport: gathers the parts of a report into the session's "Report" folder.
#include <Recovery/BugReport.h>
#include <Recovery/FileOperations.h>
#include <Recovery/RecoverySession.h>
#include <Recovery/SystemInfo.h>
#include <Win32/FileApi.h>
#include <Win32/StringApi.h>

#include <string>

// Returns null when the session has no id or no part is asked for. Otherwise it hands out a report
// made with new, which it keeps no pointer to. A part that cannot be produced is left out without
// an error, so a non-null result does not mean that each requested part is in it.
CBugReport* CRecoverySession::CreateBugReport(DWORD flags, LPCWSTR file, LPCWSTR details) {
  if (m_id[0] == 0 || flags == 0) return nullptr;
  std::wstring folder = m_folder;
  CBugReport* report = new CBugReport((folder + L"Report/").c_str(), m_id);
  if (flags & BUGREPORT_LOG) report->AddFile((folder + L"Session.log").c_str(), TRUE);
  if (flags & BUGREPORT_SESSION) {
    // The session is saved before its file is added, so that the report does not carry an older
    // state.
    SaveSessionFile();
    report->AddFile((folder + L"Session.xml").c_str(), TRUE);
    report->AddFile((folder + L"Backup.tmp").c_str(), TRUE);
  }
  if (flags & BUGREPORT_SYSTEMINFO) {
    CSystemInfo info;
    std::wstring path = folder + L"SystemInfo.xml";
    if (SUCCEEDED(info.Save(path.c_str()))) report->AddFile(path.c_str(), TRUE);
  }
  if (flags & BUGREPORT_MEDIAINFO) {
    CMediaFilesInfo media(&m_files);
    std::wstring path = folder + L"MediaInfo.xml";
    if (SUCCEEDED(media.Save(path.c_str()))) report->AddFile(path.c_str(), TRUE);
  }
  if ((flags & BUGREPORT_FILE) && FileExists(file)) report->AddFile(file, FALSE);
  if ((flags & BUGREPORT_DETAILS) && details != nullptr) {
    std::wstring path = folder + L"Report/details.txt";
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
      // The length -1 makes the size count the terminating zero: "abc" gives 4, and the resize
      // below cuts the text back to 3, keeping the zero out of the file.
      int size = WideCharToMultiByte(CP_ACP, 0, details, -1, nullptr, 0, nullptr, nullptr);
      std::string text(size > 0 ? size : 1, '\0');
      if (size > 0) WideCharToMultiByte(CP_ACP, 0, details, -1, &text[0], size, nullptr, nullptr);
      text.resize(size > 0 ? size - 1 : 0);
      DWORD written = 0;
      bool ok = text.empty() || (WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                                 written == text.size());
      // CloseHandle stands first so that it runs even after a failed write.
      if (CloseHandle(out) && ok) report->AddFile(path.c_str(), FALSE);
    }
  }
  return report;
}
