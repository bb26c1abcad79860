// A folder with a list of files: the base of a recovery session and of a bug report.
#pragma once

#include <Recovery/FilesList.h>

class CRecoveryTarget {
 public:
  explicit CRecoveryTarget(LPCWSTR folder);
  CRecoveryTarget(const CRecoveryTarget&) = delete;
  CRecoveryTarget& operator=(const CRecoveryTarget&) = delete;

  virtual void ClearFiles();
  // Deletes everything in the folder and clears the list.
  virtual void DeleteFiles();
  // With copy, copies path into the folder and records the copy; FALSE when the copy fails or the
  // path is already listed.
  virtual BOOL AddFile(LPCWSTR path, BOOL copy);
  virtual ~CRecoveryTarget();

  // Replaces the folder, creates it and clears the list (null clears the folder).
  void SetFolder(LPCWSTR folder);
  // DeleteFiles, then removes the folder when empty.
  BOOL DeleteFolder();
  LPCWSTR GetFolder() const { return m_folder; }
  const CFilesList& GetFiles() const { return m_files; }

 protected:
  LPWSTR m_folder;
  CFilesList m_files;
};
