/*
 * Wraps the system's open and save dialogs and takes the chosen paths apart. The constructor fills
 * m_ofn with pointers into the object's own buffers, DoModal lets the system write the choice into
 * file_, and the getters read it from there. With multiple selection the buffer holds the folder
 * followed by the names, and GetStartPosition with GetNextPathName walks them.
 */
#include <Mfc/CFileDialog.h>
#include <Mfc/CWinApp.h>

#include <Win32/StringApi.h>

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                         CWnd* parent, DWORD size)
    : m_bOpenFileDialog(openFileDialog), m_pParentWnd(parent), file_(4096, 0) {
  (void)size;
  m_ofn.lStructSize = sizeof(m_ofn);
  m_ofn.Flags = flags | OFN_EXPLORER;
  m_ofn.hInstance = AfxGetResourceHandle();
  if (defaultExtension) {
    defaultExtension_ = defaultExtension;
    // The dialog wants the extension without its dot.
    if (defaultExtension_.GetLength() > 0 && defaultExtension_[0] == L'.') defaultExtension_ = defaultExtension_.Mid(1);
    m_ofn.lpstrDefExt = defaultExtension_;
  }
  // A longer name is cut to 4095 characters, leaving room for the terminator.
  if (fileName) lstrcpynW(file_.data(), fileName, static_cast<int>(file_.size()));
  m_ofn.lpstrFile = file_.data();
  m_ofn.nMaxFile = static_cast<DWORD>(file_.size());
  m_ofn.lpstrFileTitle = title_;
  m_ofn.nMaxFileTitle = MAX_PATH;
  if (filter) {
    // "|" separates the pairs; the list ends with "||".
    for (const WCHAR* p = filter; *p; ++p) filter_.push_back(*p == L'|' ? L'\0' : *p);
    // The two extra terminators close the list even when the caller left out the final "||". The
    // pointer is taken after them because push_back can move the buffer.
    filter_.push_back(L'\0');
    filter_.push_back(L'\0');
    m_ofn.lpstrFilter = filter_.data();
  }
}

INT_PTR CFileDialog::DoModal() {
  m_ofn.hwndOwner = m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr;
  if (!m_ofn.hwndOwner) {
    CWnd* main = AfxGetMainWnd();
    m_ofn.hwndOwner = main ? main->GetSafeHwnd() : nullptr;
  }
  if (m_ofn.hwndOwner) m_ofn.hwndOwner = ::GetAncestor(m_ofn.hwndOwner, GA_ROOT);
  BOOL chosen = m_bOpenFileDialog ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
  // A zero answer covers failure as well as cancelling, and both come back as IDCANCEL.
  return chosen ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const {
  if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
    // Several names: the folder comes first, then the names.
    const WCHAR* second = m_ofn.lpstrFile + lstrlenW(m_ofn.lpstrFile) + 1;
    // With folder "C:/d" and names "a.txt" and "b.txt" this yields "C:/d/a.txt". A single choice
    // is stored as one full path with nothing behind it, and is returned as it stands below.
    if (*second) {
      POSITION pos = GetStartPosition();
      return GetNextPathName(pos);
    }
  }
  return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const {
  CString path = GetPathName();
  path.Replace(L'\\', L'/');
  // ReverseFind gives -1 when there is no slash, so Mid(0) returns the whole name.
  return path.Mid(path.ReverseFind(L'/') + 1);
}

CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(L'.');
  // Only the last dot counts: "a.tar.gz" has the extension "gz", and GetFileTitle gives "a.tar".
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind(L'.');
  return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const {
  CString path = GetPathName();
  path.Replace(L'\\', L'/');
  int slash = path.ReverseFind(L'/');
  return slash < 0 ? CString() : path.Left(slash);
}

POSITION CFileDialog::GetStartPosition() const {
  return m_ofn.lpstrFile[0] ? reinterpret_cast<POSITION>(m_ofn.lpstrFile) : nullptr;
}

// The position is a pointer into the file buffer, so it must not be null and does not survive
// another DoModal. It becomes null after the last name.
CString CFileDialog::GetNextPathName(POSITION& pos) const {
  const WCHAR* at = reinterpret_cast<const WCHAR*>(pos);
  const WCHAR* folderEnd = m_ofn.lpstrFile + lstrlenW(m_ofn.lpstrFile);
  bool multi = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && folderEnd[1] != 0;
  if (!multi) {
    pos = nullptr;
    return CString(m_ofn.lpstrFile);
  }
  // The first position points at the folder, which is not a choice itself, so the walk starts at
  // the name behind it.
  if (at == m_ofn.lpstrFile) at = folderEnd + 1;
  CString path(m_ofn.lpstrFile);
  if (path.Right(1) != L"/") path += L'/';
  path += at;
  const WCHAR* next = at + lstrlenW(at) + 1;
  pos = *next ? reinterpret_cast<POSITION>(const_cast<WCHAR*>(next)) : nullptr;
  return path;
}
