/*
 * Gives a report an ID of its own and ties its folder to the object's lifetime, with the file list
 * saved and loaded as XML.
 */
#include <Recovery/BugReport.h>

#include <Com/Com.h>
#include <Win32/FileApi.h>
#include <Win32/StringApi.h>

CBugReport::CBugReport(LPCWSTR folder, LPCWSTR sessionId) : CRecoveryTarget(folder), m_sessionId(), m_reportId() {
  if (sessionId != nullptr) lstrcpynW(m_sessionId, sessionId, 100);
  // Stays as the report ID if no GUID can be made.
  lstrcpynW(m_reportId, m_sessionId, 100);
  GUID guid;
  HRESULT hr;
  while ((hr = CoCreateGuid(&guid)) == CO_E_NOTINITIALIZED) CoInitialize(nullptr);
  if (SUCCEEDED(hr)) StringFromGUID2(guid, m_reportId, 100);
}

CBugReport::~CBugReport() {
  DeleteFiles();
  if (m_folder != nullptr) RemoveDirectoryW(m_folder);
}

BOOL CBugReport::SaveFilesList(LPCWSTR path) { return SUCCEEDED(m_files.Save(path)); }

// Stricter than saving: S_FALSE counts as failure.
BOOL CBugReport::LoadFilesList(LPCWSTR path) { return m_files.Load(path) == S_OK; }
