/*
 * Ties a folder on disk to a list of file paths. SetFolder creates the folder and starts with an
 * empty list, AddFile records a path as given or copies the file in and records the copy, and
 * DeleteFolder empties the folder before removing it.
 */
#include <Recovery/RecoveryTarget.h>

#include <Recovery/FileOperations.h>
#include <Win32/FileApi.h>

#include <cwchar>
#include <string>

CRecoveryTarget::CRecoveryTarget(LPCWSTR folder) : m_folder(nullptr) { SetFolder(folder); }

CRecoveryTarget::~CRecoveryTarget() { delete[] m_folder; }

void CRecoveryTarget::SetFolder(LPCWSTR folder) {
  delete[] m_folder;
  m_folder = nullptr;
  if (folder != nullptr) {
    size_t length = wcslen(folder);
    m_folder = new WCHAR[length + 1]();
    wmemcpy(m_folder, folder, length);
    CreateDirectoryRecursive(m_folder);
  }
  m_files.Clear();
}

void CRecoveryTarget::ClearFiles() { m_files.Clear(); }

void CRecoveryTarget::DeleteFiles() {
  DeleteFolderContents(m_folder);
  ClearFiles();
}

BOOL CRecoveryTarget::AddFile(LPCWSTR path, BOOL copy) {
  if (path == nullptr) return FALSE;
  std::wstring recorded = path;
  if (copy) {
    if (m_folder == nullptr || !CopyFileToFolder(nullptr, path, m_folder)) return FALSE;
    std::wstring name = path;
    size_t cut = name.find_last_of(L"\\/");
    if (cut != std::wstring::npos) name = name.substr(cut + 1);
    recorded = m_folder;
    if (recorded.back() != L'\\' && recorded.back() != L'/') recorded += L'/';
    recorded += name;
    if (!FileExists(recorded.c_str())) return FALSE;
  }
  // The recorded path is compared, not the source: with copy set, "C:/a/x.txt" is looked up as
  // x.txt inside m_folder.
  if (m_files.IndexOf(recorded.c_str()) >= 0) return FALSE;
  m_files.Add(recorded.c_str());
  return TRUE;
}

BOOL CRecoveryTarget::DeleteFolder() {
  DeleteFiles();
  // RemoveDirectoryW takes only an empty folder, hence DeleteFiles first.
  return m_folder != nullptr && RemoveDirectoryW(m_folder);
}
