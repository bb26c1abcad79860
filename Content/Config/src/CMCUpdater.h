// The MCConfig engine: reads the offered program version, downloads and unpacks the installer
// package, asks running instances to quit, waits until nothing runs from the installed folder and
// starts the installer once its signature is checked.
#pragma once

#include <Content/CContentService.h>

class CMCUpdater : public CContentService {
 public:
  enum WaitOutcome { Free, Cancelled, BroadcastFailed, TimedOut };
  struct Version {
    WORD part[4];
    ULONGLONG Value() const {
      return (((static_cast<ULONGLONG>(part[0]) << 16 | part[1]) << 16 | part[2]) << 16) | part[3];
    }
  };

  CMCUpdater();
  ~CMCUpdater() override;

  HRESULT LoadContentList();
  HRESULT GetSoftwareVersion(wchar_t* buffer, int* size);
  HRESULT CheckAndUpdate(HANDLE handle, const wchar_t* installed, HWND owner);
  HRESULT Update(HANDLE handle);
  WaitOutcome WaitForInstalledFolder(HANDLE handle);
  HRESULT StartInstaller(const wchar_t* path);
  static Version ParseVersion(const wchar_t* text);

  // Whether another process has loaded a module from inside the folder (this process is not counted).
  bool IsFolderInUse(const wchar_t* folder, HANDLE handle);
  // Removes the folder and what it holds; links are removed, never followed.
  static bool RemoveFolder(const wchar_t* path);
  // Waits (bounded) until nothing runs from a folder inside the temporary folder, then removes it.
  void CleanupFolder(const wchar_t* path);
  LONG ParseOutputFolderSwitches(const wchar_t* commandLine);

  // Rounds of one second that the waits for the installed folder and for cleanup last at most.
  void SetWaitLimit(int seconds) { m_waitLimit = seconds; }
  const wchar_t* PackageUrl() const { return m_szPackageUrl; }
  const wchar_t* OutputFolder() const { return m_szOutputFolder; }
  UINT QuitMessage() const { return m_quitMessage; }

 protected:
  HRESULT RunOperation(CALLBACK_INFO* info) override;

 private:
  HRESULT UpdateInline(HANDLE handle);

  WCHAR m_szPackageUrl[1024];
  BOOL m_bListLoaded;
  WCHAR m_szOutputFolder[1024];
  UINT m_quitMessage;
  int m_waitLimit;
};
