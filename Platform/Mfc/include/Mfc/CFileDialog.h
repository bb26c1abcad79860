// The common open and save dialogs with the framework's filter form: "Text (*.txt)|*.txt|All|*.*||".
#pragma once

#include <Mfc/CWnd.h>

#include <Shell/CommDlg.h>

#include <vector>

class CFileDialog : public CObject {
 public:
  CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension = nullptr, LPCTSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr,
              DWORD size = 0);

  // IDOK when a file was chosen, IDCANCEL otherwise (also on an error; see CommDlgExtendedError).
  virtual INT_PTR DoModal();

  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFileTitle() const;
  CString GetFolderPath() const;
  // Multiple selection: a position walking the chosen paths.
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& pos) const;

  // Set before DoModal: lpstrInitialDir, lpstrTitle, Flags, nFilterIndex...
  OPENFILENAME m_ofn{};
  BOOL m_bOpenFileDialog;

 protected:
  CWnd* m_pParentWnd;

 private:
  std::vector<WCHAR> filter_;
  std::vector<WCHAR> file_;
  WCHAR title_[MAX_PATH]{};
  CString defaultExtension_;
};
